#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace virtualcam {

// A property value as the log shows it: 4-byte values as a number, others by their size.
inline std::string describePropertyValue(const void* data, int dataSize)
{
    if (data != nullptr && dataSize == static_cast<int>(sizeof(std::int32_t))) {
        std::int32_t value = 0;
        std::memcpy(&value, data, sizeof value);
        return std::to_string(value);
    }
    return "size " + std::to_string(dataSize);
}

// One line per driver event, flushed at once so that a test still finds every line when the
// program under test dies.
class EventLog {
public:
    EventLog() = default;
    explicit EventLog(const std::string& path)
    {
        if (!path.empty()) {
            file_.open(path, std::ios::app);
        }
    }

    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    bool isOpen() const { return file_.is_open(); }

    void write(const std::string& line)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (file_.is_open()) {
            file_ << line << '\n' << std::flush;
        }
    }

private:
    std::mutex mutex_;
    std::ofstream file_;
};

}  // namespace virtualcam
