#pragma once

#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

// A stream that writes each of its lines to `out` after `prefix`: what one of several cameras
// says, each line saying which camera it is about. Each line goes to `out` whole, at its end, so
// that streams of several threads onto one `out` never mix their lines.
class PrefixedLines : public std::ostream {
public:
    PrefixedLines(std::ostream& target, std::string prefix) : std::ostream(&buffer_), buffer_(target, std::move(prefix))
    {
    }
    ~PrefixedLines() override { flush(); }

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(std::ostream& target, std::string prefix) : out_(target), prefix_(std::move(prefix)) {}

    protected:
        int_type overflow(int_type character) override
        {
            if (traits_type::eq_int_type(character, traits_type::eof())) {
                return traits_type::not_eof(character);
            }
            if (line_.empty() && atLineStart_) {
                line_ = prefix_;
            }
            line_ += traits_type::to_char_type(character);
            if (traits_type::to_char_type(character) == '\n') {
                writeLine();
            }
            return character;
        }
        int sync() override
        {
            writeLine();
            return 0;
        }

    private:
        void writeLine()
        {
            static std::mutex writing;
            const std::lock_guard<std::mutex> lock(writing);
            if (!line_.empty()) {
                atLineStart_ = line_.back() == '\n';
                out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
                line_.clear();
            }
            out_.flush();
        }

        std::ostream& out_;
        std::string prefix_;
        std::string line_;  // of this stream, not yet written
        bool atLineStart_ = true;
    };

    Buffer buffer_;
};
