/*
 * Saves converted frames as numbered PLY files in a folder. saveClouds hands convertFrames a maker
 * of NumberedClouds writers. A writer's write() names the file, gathers its header comments and
 * passes both to writeFrameCloud, which turns the error text of writeCloudPly into a FileFault, or
 * into nothing when there is none.
 */
#include "SaveClouds.h"

#include "CloudFile.h"
#include "SessionText.h"

#include <iomanip>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The width is a least one, not a limit: 42 gives frame-000042.ply and 1000000 gives
// frame-1000000.ply, which sorts by name before frame-999999.ply.
std::string frameFileName(int number)
{
    std::ostringstream name;
    name << "frame-" << std::setw(6) << std::setfill('0') << number << ".ply";
    return name.str();
}

class NumberedClouds : public FrameWriter {
public:
    NumberedClouds(fs::path folder, SourceFacts facts, ViewSettings settings)
        : folder_(std::move(folder)), facts_(std::move(facts)), settings_(settings)
    {
    }

    std::optional<FileFault> write(const ConvertedFrame& frame) override
    {
        // Position 0 becomes frame-000001.ply.
        const std::string name = frameFileName(frame.position + 1);
        std::vector<std::string> comments = cloudComments(facts_, settings_, frame.depthTimestamp, frame.depthIndex);
        comments.insert(comments.end(), frame.comments.begin(), frame.comments.end());
        std::optional<FileFault> fault = writeFrameCloud((folder_ / name).string(), frame, comments);
        if (!fault) {
            // Set only after a successful write, so a failed frame leaves the name of the last
            // file that was written.
            lastFile_ = name;
        }
        return fault;
    }
    std::string lastFile() const override { return lastFile_; }

    std::string summary(int) const override { return {}; }
    std::string faultLine(const FileFault& fault) const override
    {
        return message::cannotSave(fault.file, fault.reason);
    }

private:
    fs::path folder_;
    SourceFacts facts_;
    ViewSettings settings_;
    std::string lastFile_;
};

}  // namespace

std::optional<FileFault> writeFrameCloud(const fs::path& path, const ConvertedFrame& frame,
                                         const std::vector<std::string>& comments)
{
    const CloudWrite write = writeCloudPly(path.string(), frame.cloud.cloud, frame.cloud.color, comments);
    if (!write.error.empty()) {
        return FileFault{path.string(), write.error};
    }
    return std::nullopt;
}

int saveClouds(const ConversionRequest& request)
{
    return convertFrames(request, [](const std::string& to, const SourceFacts& facts, const ViewSettings& view) {
        return std::make_unique<NumberedClouds>(to, facts, view);
    });
}
