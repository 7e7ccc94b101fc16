/*
 * Reads a recording's facts, then prints either one refusal or the description, both on standard
 * output.
 */
#include "DescribeRecording.h"

#include "Console.h"
#include "DepthCamera.h"
#include "RecordingInfo.h"
#include "RecordingInfoText.h"
#include "SettingsFile.h"
#include "StartupText.h"

#include <filesystem>
#include <iostream>

int describeRecording(const std::string& file)
{
    const RecordingInfo info = readRecordingInfo(file);
    // Other check states are still described, and return 0.
    if (info.check.state == RecordingCheck::State::unreadable
        || info.check.state == RecordingCheck::State::notRecording) {
        // The plain notARecording note stands in when refusalOf gives none.
        const StartNote refusal = refusalOf(info.check).value_or(StartNote{StartStep::notARecording, {}});
        printError(std::cout, message::startNote(refusal, {}, file));
        return 1;
    }
    const std::filesystem::path settings = settingsFileOf(file);
    // With an error code, a failed lookup counts as no settings file instead of throwing.
    std::error_code code;
    const bool settingsBeside = std::filesystem::is_regular_file(settings, code);
    for (const std::string& line : message::recordingInfo(
             file, info, settingsBeside ? std::optional<std::string>(settings.string()) : std::nullopt)) {
        printLine(std::cout, line);
    }
    return 0;
}
