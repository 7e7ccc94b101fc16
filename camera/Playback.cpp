/*
 * Controls OpenNI2's file player and settles which file it is to open. playableFile has the
 * recording checked, notes what refusalOf turns away, passes a complete file on as it is, and has
 * one that ends early mended into a temporary copy, which travels with its path in the result.
 */
#include "Playback.h"

#include "RecordingFile.h"

#include <cerrno>
#include <cstring>

std::optional<FilePlayer> FilePlayer::of(OniDeviceHandle device)
{
    if (!oniDeviceIsPropertySupported(device, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED)
        || !oniDeviceIsPropertySupported(device, ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED)) {
        return std::nullopt;
    }
    return FilePlayer(device);
}

bool FilePlayer::setSpeed(float speed) const
{
    return oniDeviceSetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, sizeof speed) == ONI_STATUS_OK;
}

float FilePlayer::speed() const
{
    // The answer when the property cannot be read and nothing is written here.
    float speed = 1.0f;
    int size = sizeof speed;
    oniDeviceGetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, &size);
    return speed;
}

bool FilePlayer::playEachFrameOnce() const
{
    const OniBool repeat = FALSE;
    // Speed comes first; if it is refused, repeat is left as it was.
    return setSpeed(-1.0f)
           && oniDeviceSetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED, &repeat, sizeof repeat)
                  == ONI_STATUS_OK;
}

std::optional<int> framesInRecording(OniStreamHandle stream)
{
    // Stays negative if the call writes nothing, which then counts as no answer.
    int frames = -1;
    int size = sizeof frames;
    if (oniStreamGetProperty(stream, ONI_STREAM_PROPERTY_NUMBER_OF_FRAMES, &frames, &size) != ONI_STATUS_OK
        || frames < 0) {
        return std::nullopt;
    }
    return frames;
}

std::optional<StartNote> refusalOf(const RecordingCheck& check)
{
    switch (check.state) {
    case RecordingCheck::State::unreadable:
        return StartNote{StartStep::recordingUnreadable, std::strerror(check.error)};
    case RecordingCheck::State::notRecording:
        return StartNote{StartStep::notARecording, {}};
    case RecordingCheck::State::endsEarly:
        // Only an early end without a whole frame is refused; with one or more, playableFile goes
        // on to mend the file.
        if (check.depthFrames == 0) {
            return StartNote{StartStep::recordingNotMended, "it holds no whole frame"};
        }
        return std::nullopt;
    case RecordingCheck::State::complete:
        return std::nullopt;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return StartNote{StartStep::notARecording, {}};
}

std::optional<PlayableFile> playableFile(const std::string& recording, StartReport& report)
{
    const RecordingCheck check = checkRecording(recording);
    if (auto refusal = refusalOf(check)) {
        report.notes.push_back(std::move(*refusal));
        return std::nullopt;
    }
    if (check.state == RecordingCheck::State::complete) {
        return PlayableFile{recording, {}};
    }
    TemporaryFile copy = TemporaryFile::named(".oni");
    const MendResult mended = mendRecording(recording, copy.path().string());
    if (mended.state != MendResult::State::written) {
        // The error number is read only when writing failed; otherwise the reason is the lack of a
        // whole frame.
        const bool unwritten = mended.state == MendResult::State::cannotWrite;
        report.notes.push_back(
            {StartStep::recordingNotMended, unwritten ? std::strerror(mended.error) : "it holds no whole frame"});
        return std::nullopt;
    }
    report.notes.push_back({StartStep::recordingEndsEarly, {}, check.depthFrames});
    // Taken before `copy` is moved into the result.
    const std::string path = copy.path().string();
    return PlayableFile{path, std::move(copy)};
}
