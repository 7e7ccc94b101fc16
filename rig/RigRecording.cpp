/*
 * Records several cameras at once through one joint recording and splits it into a file for each
 * when it stops. The names are chosen at the start and kept until the stop, which matches them to
 * the channels by position, so the list must keep its order in between. follow is to be called
 * regularly while a recording runs, as it is what ends one on a fault or a lost device.
 */
#include "RigRecording.h"

#include "CameraPoses.h"
#include "Console.h"
#include "FileNames.h"
#include "RigText.h"
#include "SafeFile.h"
#include "SessionText.h"
#include "SettingsFile.h"

#include <algorithm>

RigRecording::RigRecording(std::unique_ptr<JointRecording> recording, std::ostream& console,
                           std::filesystem::path folder)
    : recording_(std::move(recording)), console_(console), folder_(std::move(folder))
{
}

void RigRecording::toggle(const Channels& channels, const ViewSettings& settings)
{
    if (running()) {
        stop(channels);
    } else {
        start(channels, settings);
    }
}

void RigRecording::follow(const Channels& channels)
{
    if (!running()) {
        return;
    }
    // A fault is looked at first, so that its reason reaches each camera's line. A lost device
    // passes none: the cameras then report an ordinary end, after the one line that tells why.
    if (const auto fault = recording_->fault()) {
        stop(channels, fault);
    } else if (std::any_of(channels.begin(), channels.end(),
                           [](const auto& channel) { return channel->deviceLost(); })) {
        printLine(console_, message::recordingEndsForLoss());
        stop(channels);
    }
}

void RigRecording::frameRecorded()
{
    if (running()) {
        recording_->frameRecorded();
    }
}

void RigRecording::start(const Channels& channels, const ViewSettings& settings)
{
    const std::filesystem::path joint = freshName(folder_, timestampedFileName("recording-", false, ".oni"));
    if (!recording_) {
        printError(console_, message::cannotRecord(joint.string(), message::noJointRecording()));
        return;
    }
    for (const auto& channel : channels) {
        // One camera gone refuses the whole recording, before any feed is stopped or any name
        // kept.
        if (channel->gone()) {
            printError(console_, message::cannotRecord(joint.string(), message::cameraGone(channel->name())));
            return;
        }
    }
    std::vector<std::string> files;
    std::vector<std::string> names;
    for (const auto& channel : channels) {
        // A joint file recording-X.oni and a camera whose name part is cam give
        // recording-X-cam.oni.
        const std::string name = joint.stem().string() + "-" + fileNamePartOf(channel->name()) + ".oni";
        files.push_back(freshName(folder_, name).string());
        // Taken from the path freshName returned, not from the name asked for, so that the poses
        // file names the recording as it is on disk, without its folder.
        names.push_back(std::filesystem::path(files.back()).filename().string());
    }
    // The recorder attaches to the streams, and finishing it restarts them.
    for (auto& channel : channels) {
        channel->stopFeed();
    }
    if (const std::string error = recording_->start(joint.string()); !error.empty()) {
        printError(console_, message::cannotRecord(joint.string(), error));
        return;
    }
    // Set only once the recording has started, so a failed start leaves the earlier names as they
    // were.
    jointFile_ = joint.string();
    files_ = files;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        channels[i]->say(message::recordingTo(files[i]));
        // Only settings of the user's own go beside a recording, as with one camera.
        if (settings != ViewSettings{}) {
            const std::filesystem::path settingsFile = settingsFileOf(files[i]);
            const std::string error = writeSettingsFile(settingsFile, settingsLines(channels[i]->facts(), settings));
            if (!error.empty()) {
                channels[i]->sayError(message::cannotWriteSettings(settingsFile.string(), error));
            }
        }
    }
    // Played back together, the recordings stand where their cameras stood.
    std::filesystem::path extrinsics = joint;
    // Only the last extension goes: recording-X.oni becomes recording-X.extrinsics.txt.
    extrinsics.replace_extension(".extrinsics.txt");
    writeCameraPoses(extrinsics, channels, names, console_);
}

void RigRecording::stop(const Channels& channels, const std::optional<RecordingFault>& fault)
{
    if (!running()) {
        return;
    }
    for (auto& channel : channels) {
        channel->stopFeed();
    }
    const JointRecording::Finished finished = recording_->stop(files_);
    // Bounded by both lists, so a result with fewer files than cameras is not read past its end.
    for (std::size_t i = 0; i < channels.size() && i < finished.files.size(); ++i) {
        if (fault) {
            channels[i]->sayError(message::recordingStopped(*fault, finished.files[i], files_[i]));
        } else {
            channels[i]->say(message::recorded(finished.files[i], files_[i]));
        }
    }
    // Reported once for the joint file, besides the cameras' own lines.
    if (finished.splitError != 0) {
        printError(console_, message::cannotSplit(jointFile_, reasonOf(finished.splitError)));
    }
}
