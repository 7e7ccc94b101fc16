/*
 * Words what one camera's session reports: changed settings, recording, playback, saving, lost and
 * returning frames, and the status line of the view. Each function turns its arguments into one
 * string and keeps nothing between calls, so the caller decides when an event is worth telling and
 * where it goes. Several failures start with "ERROR:", while a thing the device simply does not
 * offer is told without it. Times are worded by minutesAndSeconds, so they look the same here as
 * in the description of a recording.
 */
#include "SessionText.h"

#include "Join.h"
#include "PointCloud.h"
#include "RecordingInfoText.h"
#include "VideoModeText.h"

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <vector>

namespace {

std::string infraredColoring(InfraredSpan span)
{
    // The two ends of the span are the infrared values between which the grey scale runs.
    return cv::format("colour: infrared, grey from %d to %d", span.low, span.high);
}

std::string infraredInsteadOfColor()
{
    return "the device cannot stream infrared and colour at once, so colour is off while infrared is on";
}

}  // namespace

namespace message {

std::string mirroringNow(bool on)
{
    return std::string("Mirroring ") + (on ? "on" : "off");
}

std::string registrationNow(bool on)
{
    // The text ties the colouring to registration: on means the camera's colours, off means depth.
    return on ? "Registration on: coloured by the colour camera" : "Registration off: coloured by depth";
}

std::string depthModeNow(const VideoMode& mode)
{
    return "Depth mode " + modeText(mode);
}

std::string cannotChange(const std::string& what, SettingChange change)
{
    // Any value but unsupported is worded as a refusal, so call this only when the change did not
    // take place.
    return change == SettingChange::unsupported ? "The device cannot change " + what
                                                : "ERROR: The device refused to change " + what;
}

std::string recordingEndsForChange()
{
    return "The recording is finished first: its file keeps one mode";
}

std::string recordingTo(const std::string& file)
{
    return "Recording to " + file;
}

std::string recorded(const FinishedRecording& finished, const std::string& file)
{
    // No count means the file could not be read back. That is kept apart from a count of zero,
    // which reads "Recorded 0 frames".
    if (!finished.depthFrames) {
        return "Recorded to " + file + ", but its frames cannot be counted: the file cannot be read back";
    }
    const std::string line = cv::format("Recorded %d frames to ", *finished.depthFrames) + file;
    // An incomplete file still has its frames counted, and the missing ending is added to the same
    // line.
    return finished.complete ? line : line + ", without the ending the recorder could not write";
}

std::string recordingStopped(const RecordingFault& fault, const FinishedRecording& finished, const std::string& file)
{
    // MB here is 1024 * 1024 bytes, unlike the million used for a recording's size: 52428800 free
    // bytes read "50.0 MB left". Any other kind of fault is told as a failed write, and freeBytes
    // is not used.
    const std::string reason = fault.kind == RecordingFault::Kind::diskNearlyFull
                                   ? cv::format("the disk is nearly full (%.1f MB left)",
                                                static_cast<double>(fault.freeBytes) / (1024.0 * 1024.0))
                                   : "nothing more could be written to the file";
    // Tells what can be kept of the stopped recording. The wording continues the sentence after
    // the file's name: "a.oni holds 120 frames".
    const std::string held =
        finished.depthFrames ? cv::format("holds %d frames", *finished.depthFrames) : "cannot be read back";
    return "ERROR: Recording stopped: " + reason + "; " + file + " " + held;
}

std::string cannotRecord(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot record to " + file + ": " + reason;
}

std::string saved(int points, const std::string& file)
{
    return cv::format("Saved %d points to ", points) + file;
}

std::string playbackPosition(int frame, int frames, std::uint64_t sinceFirst, std::uint64_t length)
{
    // sinceFirst counts from the recording's first frame, so the start reads "00:00.000" whatever
    // its first timestamp was.
    return cv::format("frame %d of %d, ", frame, frames) + minutesAndSeconds(sinceFirst) + " of "
           + minutesAndSeconds(length);
}

std::string cannotMove(bool recording)
{
    // Two causes share this message: a recording in progress, which ends, and a file whose frames
    // cannot be read, which does not change by waiting.
    return recording ? "ERROR: Cannot move in the recording while recording it"
                     : "ERROR: Cannot move in the recording: its frames cannot be read from its file";
}

std::string speedName(float speed)
{
    // Zero is not a standstill but playback without a pace, so it is caught before it could print
    // as "speed 0x".
    if (speed == 0.0f) {
        return "as fast as it can";
    }
    // Comparing floats with == is exact here, as 0.25 and 0.5 have exact binary values. Other
    // speeds go through %g, which drops trailing zeros: 2 gives "speed 2x" and 1.5 gives "speed
    // 1.5x".
    return speed == 0.25f  ? "speed 1/4"
           : speed == 0.5f ? "speed 1/2"
                           : cv::format("speed %gx", static_cast<double>(speed));
}

std::string playbackSpeed(float speed)
{
    // Normal speed is named here and not in speedName, which would say "speed 1x" for it.
    return "Playing " + (speed == 1.0f ? std::string("at normal speed") : speedName(speed));
}

std::string savedFrame(const std::vector<std::string>& files)
{
    // One frame can be saved as several files, and they are told in one line.
    return "Saved the frame to " + join(files, ", ");
}

std::string cannotSave(const std::string& file, const std::string& reason)
{
    return "ERROR: Cannot save the cloud to " + file + ": " + reason;
}

std::string cannotWriteFrameReport(const std::string& file)
{
    return "ERROR: Cannot write the frame report to " + file;
}

std::string cameraDisconnected()
{
    return "Camera disconnected - waiting for it";
}

std::string cameraReconnected()
{
    return "Camera reconnected";
}

std::string cameraQuiet(long seconds)
{
    // %ld matches the long argument; a change of its type needs a change here too.
    return cv::format("No frames from the camera for %ld s", seconds);
}

std::string framesAgain()
{
    return "Frames from the camera again";
}

std::string frameFigures(const std::optional<FrameRates>& rates, const std::string& renderer)
{
    // No rates means too few frames to measure, which is not the same as a rate of zero. The
    // renderer is known anyway and is still named.
    if (!rates) {
        return "Frames: too few shown yet, renderer " + renderer;
    }
    // The share is a fraction, so 0.25 is printed as 25.0 %. The arguments must keep the order and
    // types of the format, as printf rules apply.
    return cv::format("Frames: camera %.1f fps, shown %.1f fps, passed over %ld (%.1f %%), age %.0f ms (at most "
                      "%.0f ms), renderer %s",
                      rates->cameraFps, rates->shownFps, rates->passedOver, rates->passedOverShare * 100.0,
                      rates->meanAgeMs, rates->maxAgeMs, renderer.c_str());
}

std::string viewSettings(const ViewSettings& settings, bool byDepth, bool withRangeAndColor,
                         std::optional<InfraredSpan> infrared)
{
    std::vector<std::string> parts;
    if (withRangeAndColor) {
        const DepthRange& range = settings.range;
        // An infinite far end means no far limit, so only the near one is told: "range from 0.50
        // m".
        parts.push_back(std::isfinite(range.farMetres)
                            ? cv::format("range %.2f to %.2f m", range.nearMetres, range.farMetres)
                            : cv::format("range from %.2f m", range.nearMetres));
        // Colouring by depth wins over infrared, and the camera's colours are named only without
        // infrared. The case left over, infrared without depth colouring, gets its part further
        // down.
        if (byDepth || !infrared) {
            parts.push_back(byDepth ? "colour: depth, " + std::string(colorMapName(settings.colorMap))
                                    : "colour: camera");
        }
    }
    // Outside the range and colour block on purpose of the flag: the grey span is told even when
    // withRangeAndColor is false.
    if (infrared && !byDepth) {
        parts.push_back(infraredColoring(*infrared));
    }
    // A decimation of 1 keeps every pixel, so it counts as off, as do zero pixels of hole filling
    // below. With no filter on and nothing else to tell, the list stays empty.
    if (settings.decimation > 1) {
        parts.push_back(cv::format("decimation %d", settings.decimation));
    }
    if (settings.temporal) {
        parts.emplace_back("temporal smoothing");
    }
    if (settings.holeFillPixels > 0) {
        parts.push_back(cv::format("hole filling %d px", settings.holeFillPixels));
    }
    return join(parts, " | ");
}

std::string infraredNow(InfraredChange change)
{
    switch (change) {
    case InfraredChange::on:
        return "Infrared on: the points are coloured by the infrared camera";
    case InfraredChange::insteadOfColor:
        // Says why colour went away, so that its loss is not taken for a fault.
        return "Infrared on: " + infraredInsteadOfColor();
    case InfraredChange::off:
        return "Infrared off";
    case InfraredChange::colorAgain:
        return "Infrared off: colour again";
    case InfraredChange::unsupported:
        return "The device cannot show infrared";
    case InfraredChange::failed:
        // A failure leaves the switch for the error at the end, which also covers a value that
        // matches no case.
        break;
    }
    return "ERROR: The device refused to start its infrared camera";
}

std::string emitterNow(bool on)
{
    // The longer text for off explains why the depth picture goes empty once the projector is
    // dark.
    return on ? "Emitter on" : "Emitter off: the projector is dark, so the camera measures no depth";
}

std::string emitterOffMark()
{
    return "emitter off";
}

std::string cannotWriteSettings(const std::string& file, const std::string& reason)
{
    // The reason ends the line unchanged, as in the other messages that take one.
    return "ERROR: Cannot write the view settings to " + file + ": " + reason;
}

}  // namespace message
