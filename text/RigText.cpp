/*
 * Words what a scene of several cameras reports: aligning them, their poses file, recording them
 * together, their frame rates and their place in playback. The functions only build strings from
 * their arguments, and the caller prints or shows them. Camera and file names are joined on with +
 * or passed as %s arguments, never put into a format string, so a '%' in a name stays plain text.
 */
#include "RigText.h"

#include "Join.h"
#include "RecordingInfoText.h"

#include <opencv2/core/utility.hpp>

namespace message {

std::string cameraPrefix(const std::string& camera)
{
    // The closing space is part of the prefix, so the text of the line can follow directly.
    return "[" + camera + "] ";
}

std::string severalCamerasOnly()
{
    return "That key is for a scene of several cameras";
}

std::string noDevicesFound()
{
    return "No device found";
}

std::string cannotReadExtrinsics(const std::string& file, const std::string& reason)
{
    // The reason is added as it comes, so it should read as the end of a sentence.
    return "Cannot read the extrinsics file " + file + ": " + reason;
}

std::string noPoseFor(const std::string& camera, const std::string& file)
{
    // Not worded as an error: the camera is still shown, at the first camera's place.
    return file + " holds no pose of " + camera + "; it stands where the first camera does until aligned";
}

std::string extrinsicsWritten(const std::string& file)
{
    return "Wrote where the cameras stand to " + file;
}

std::string cannotWriteExtrinsics(const std::string& file, const std::string& reason)
{
    return "Cannot write the extrinsics file " + file + ": " + reason;
}

std::string cameraColors(bool own)
{
    return own ? "Each camera in a colour of its own" : "Each camera in its own colours";
}

namespace {

std::string fit(const Alignment& alignment)
{
    // Shared by the progress, success and failure lines, so their figures compare directly. Metres
    // become millimetres and the overlap, a fraction, becomes a percentage: 0.0029 and 0.7 give
    // "RMS 2.9 mm over 70 % of its points".
    return cv::format("RMS %.1f mm over %.0f %% of its points", alignment.rmsMetres * 1000.0,
                      alignment.overlap * 100.0);
}

}  // namespace

std::string aligning(const std::string& camera, int frame, int frames, const Alignment& alignment)
{
    // The frame number is printed as given, so it has to count from 1 for the last to read "5 of
    // 5".
    return "Aligning " + camera + cv::format(": frame %d of %d, ", frame, frames) + fit(alignment);
}

std::string aligned(const std::string& camera, const Alignment& alignment, const cv::Affine3d& moved)
{
    // The shift is in metres and only its length is told, not its direction: (0.003, 0.004, 0)
    // reads "moved 5.0 mm".
    const cv::Vec3d shift = moved.translation();
    return "Aligned " + camera + ": " + fit(alignment)
           + cv::format(", moved %.1f mm and turned %.2f degrees", cv::norm(shift) * 1000.0, rotationDegrees(moved));
}

std::string notAligned(const std::string& camera, const Alignment& alignment)
{
    // The fit is told even on failure, to show how far off it was. The text promises an unchanged
    // pose, so the caller must not apply the result.
    return "Not aligned " + camera + ": it did not converge (" + fit(alignment) + "); it stays where it was";
}

std::string alignmentNeedsFrames()
{
    return "Aligning needs a frame of every camera";
}

std::string noJointRecording()
{
    return "these cameras cannot be recorded together";
}

std::string cameraGone(const std::string& camera)
{
    return camera + " is gone";
}

std::string recordingEndsForLoss()
{
    return "A camera is gone: the recording of every camera is finished";
}

std::string cannotSplit(const std::string& file, const std::string& reason)
{
    // The reason stands in brackets mid-sentence, so it should not end with a full stop.
    return "Cannot write a file per camera (" + reason + "): every camera's frames stay in " + file;
}

std::string alignmentStopped()
{
    return "Alignment stopped: each camera stays where it stands";
}

std::string rigFigures(const std::vector<CameraRate>& rates, double apartMs, double shownFps)
{
    std::vector<std::string> parts;
    for (const CameraRate& rate : rates) {
        // A camera that is gone keeps its place in the list, so the position still tells which
        // camera a rate belongs to. Its fps is then ignored.
        parts.push_back(rate.gone ? "gone" : cv::format("%.1f", rate.fps));
    }
    return "Frames: cameras " + join(parts, " + ")
           + cv::format(" fps, shown %.1f fps, %.0f ms apart", shownFps, apartMs);
}

std::string cameraSelected(const std::string& camera)
{
    return "camera: " + camera;
}

std::string positionOfSeveral(std::uint64_t sinceFirst, std::uint64_t length, const std::vector<RecordingPlace>& places)
{
    // Both times are lengths in microseconds, not raw timestamps of a recording.
    std::string line = minutesAndSeconds(sinceFirst) + " of " + minutesAndSeconds(length);
    for (const RecordingPlace& place : places) {
        // cv::format takes its arguments as printf does, so the name goes in as a C string. With
        // no places the line holds just the times.
        line += cv::format(", %s frame %d of %d", place.file.c_str(), place.frame, place.frames);
    }
    return line;
}

}  // namespace message
