/*
 * Writes one shown frame as a set of files that share a base path: depth, colour when the frame
 * has any, intrinsics, then the cloud. Each write goes through one small helper that files its
 * outcome in the result, and the first failure ends the run, so later files are not tried while
 * those already written stay and remain listed.
 */
#include "FrameSnapshot.h"

#include "CloudFile.h"
#include "DepthScale.h"
#include "ImageFile.h"
#include "Intrinsics.h"

namespace fs = std::filesystem;

namespace {

// `+=` appends the text as it is, where `/` would add a separator and replace_extension() would
// cut at the last dot: "frame-1.5" with ".ply" gives "frame-1.5.ply".
fs::path withEnding(const fs::path& base, const std::string& ending)
{
    fs::path path = base;
    path += ending;
    return path;
}

}  // namespace

SnapshotWrite writeFrameSnapshot(const fs::path& base, const ShownFrame& frame, const SourceFacts& facts,
                                 const ViewSettings& settings, const std::vector<std::string>& comments)
{
    SnapshotWrite result;
    // An empty error text means success. The answer tells the caller whether to go on to the next
    // file.
    const auto written = [&result](const fs::path& path, const std::string& error) {
        if (!error.empty()) {
            result.failedFile = path.string();
            result.error = error;
            return false;
        }
        result.files.push_back(path.string());
        return true;
    };
    // The cloud keeps each pixel's depth as its Z.
    const cv::Mat depth = depthOfCloud(frame.cloud().cloud);
    const fs::path depthFile = withEnding(base, "-depth.png");
    if (!written(depthFile, writeImageFile(depthFile, depthInSteps(depth, facts.millimetresPerUnit, 1000.0)))) {
        return result;
    }
    if (!frame.pixels().color.empty()) {
        // Copying a cv::Mat copies its header and shares its pixels; the fitting works on this
        // local header because the frame is const.
        cv::Mat color = frame.pixels().color;  // blue-green-red, as the cloud is coloured
        fitColorToDepth(color, depth.size());
        const fs::path colorFile = withEnding(base, "-color.jpg");
        if (!written(colorFile, writeImageFile(colorFile, color))) {
            return result;
        }
    }
    const fs::path intrinsicsFile = withEnding(base, "-intrinsic.json");
    const PinholeIntrinsics intrinsics =
        intrinsicsOf({facts.width, facts.height}, facts.hfov, facts.vfov, settings.decimation, depth.size());
    if (!written(intrinsicsFile, writeIntrinsicsFile(intrinsicsFile, intrinsics))) {
        return result;
    }
    const fs::path cloudFile = withEnding(base, ".ply");
    // The answer is not needed here: nothing follows this file, and a failure is already in the
    // result.
    written(cloudFile, writeCloudPly(cloudFile.string(), frame.cloud().cloud, frame.cloud().color, comments).error);
    return result;
}
