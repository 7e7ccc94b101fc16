/*
 * Writes what is on screen to files in the session's folder and reports each result on the
 * console. With one camera, its cloud or its whole frame is saved with comments on settings, stamp
 * and measurements. With several, both keys lead to saveClouds(), which saves the clouds placed in
 * the first camera's coordinates, as one file or as one for each camera.
 */
#include "SceneSession.h"

#include "CloudFile.h"
#include "CloudPlacement.h"
#include "Console.h"
#include "FileCommandText.h"
#include "FileNames.h"
#include "FrameSnapshot.h"
#include "Join.h"
#include "SessionText.h"

// Reads the first camera's shown frame without checking it, so callers must first make sure that
// it is not empty, as both save methods do.
std::vector<std::string> SceneSession::savedComments() const
{
    const CameraChannel& channel = *channels_.front();
    const FrameStamp stamp = channel.shown().pixels().stamp;
    std::vector<std::string> comments =
        cloudComments(channel.cameraKeys().facts(), viewKeys_.settings(), stamp.timestamp, stamp.index);
    for (const std::vector<std::string>& measured : {measuring_.points.lines(), measuring_.box.lines()}) {
        comments.insert(comments.end(), measured.begin(), measured.end());
    }
    return comments;
}

void SceneSession::saveCloud()
{
    if (several()) {
        saveClouds(true);
        return;
    }
    const ShownFrame& shown = channels_.front()->shown();
    if (shown.empty()) {
        return;
    }
    const std::string file = freshName(options_.folder, timestampedFileName("cloud-", true, ".ply")).string();
    const CloudWrite written = writeCloudPly(file, shown.cloud().cloud, shown.cloud().color, savedComments());
    if (written.error.empty()) {
        printLine(console_, message::saved(written.points, file));
    } else {
        printError(console_, message::cannotSave(file, written.error));
    }
}

void SceneSession::saveFrame()
{
    if (several()) {
        saveClouds(false);
        return;
    }
    const CameraChannel& channel = *channels_.front();
    if (channel.shown().empty()) {
        return;
    }
    // The set is named after its cloud file, which overwrites none.
    std::filesystem::path base = freshName(options_.folder, timestampedFileName("frame-", true, ".ply"));
    // The extension served only to find a free name; the snapshot's files are named from the base
    // without it.
    base.replace_extension();
    const SnapshotWrite written =
        writeFrameSnapshot(base, channel.shown(), channel.cameraKeys().facts(), viewKeys_.settings(), savedComments());
    // Both reports can appear for one save: files already written are listed even when a later one
    // failed.
    if (!written.files.empty()) {
        printLine(console_, message::savedFrame(written.files));
    }
    if (!written.error.empty()) {
        printError(console_, message::cannotWriteFile(written.failedFile, written.error));
    }
}

void SceneSession::saveClouds(bool oneFile)
{
    std::vector<cv::Mat> colors;
    std::vector<std::string> names;
    // Colours and names are filled in step with the clouds, so one index fits all three; cameras
    // without a cloud in the scene are in none of them.
    const std::vector<cv::Mat> clouds = placedClouds(&colors, &names);
    if (clouds.empty()) {
        return;
    }
    // Each file names the cameras whose points it holds.
    const auto save = [&](const std::string& file, const cv::Mat& cloud, const cv::Mat& color,
                          const std::vector<std::string>& cameras) {
        const std::vector<std::string> comments{"cameras: " + join(cameras, ", "),
                                                "coordinates: " + channels_.front()->name() + "'s"};
        const CloudWrite written = writeCloudPly(file, cloud, color, comments);
        if (written.error.empty()) {
            printLine(console_, message::saved(written.points, file));
        } else {
            printError(console_, message::cannotSave(file, written.error));
        }
    };
    if (oneFile) {
        save(freshName(options_.folder, timestampedFileName("cloud-", true, ".ply")).string(), stackedPixels(clouds),
             stackedPixels(colors), names);
        return;
    }
    // Taken once before the loop, so that all files of one save carry the same stamp.
    const std::string stamp = timestampedFileName("", true, "");
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        // Only the file name uses the name as fileNamePartOf() gives it; the comment inside the
        // file keeps the camera's name unchanged.
        const std::string name = "cloud-" + stamp + "-" + fileNamePartOf(names[i]) + ".ply";
        save(freshName(options_.folder, name).string(), clouds[i], colors[i], {names[i]});
    }
}
