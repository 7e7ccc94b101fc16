/*
 * Starts and ends the recording that the frame source writes, and prints a line for what came of
 * it. Whether one runs is asked of the source every time, while file_ keeps the name so that the
 * closing lines can still give it. toggle() and stopOnFault() stop the feed before the recorder is
 * attached or finished; stop() and stopForChange() leave the feed as it is.
 */
#include "SessionRecording.h"

#include "Console.h"
#include "FileNames.h"
#include "SessionText.h"

SessionRecording::SessionRecording(FrameSource& source, FrameFeed& feed, std::ostream& console,
                                   std::filesystem::path folder, std::string nameEnd)
    : source_(source), feed_(feed), console_(console), folder_(std::move(folder)), nameEnd_(std::move(nameEnd))
{
}

void SessionRecording::toggle(const SourceFacts& facts, const ViewSettings& settings)
{
    // The recorder attaches to the streams, and finishing it restarts them.
    feed_.stop();
    if (source_.recording()) {
        stop();
    } else {
        start(facts, settings);
    }
}

void SessionRecording::start(const SourceFacts& facts, const ViewSettings& settings)
{
    file_ = freshName(folder_, timestampedFileName("recording-", false, (nameEnd_ + ".oni").c_str())).string();
    const std::string error = source_.startRecording(file_);
    // Leaves before the settings are written, so that no settings file lies beside a recording
    // that never began.
    if (!error.empty()) {
        printError(console_, message::cannotRecord(file_, error));
        return;
    }
    printLine(console_, message::recordingTo(file_));
    // Only settings of the user's own go beside the recording: a recording of the defaults is
    // converted as it always was.
    if (settings != ViewSettings{}) {
        const std::filesystem::path settingsFile = settingsFileOf(file_);
        const std::string settingsError = writeSettingsFile(settingsFile, settingsLines(facts, settings));
        // The recording runs on without its settings file.
        if (!settingsError.empty()) {
            printError(console_, message::cannotWriteSettings(settingsFile.string(), settingsError));
        }
    }
}

void SessionRecording::stop()
{
    if (source_.recording()) {
        printLine(console_, message::recorded(source_.stopRecording(), file_));
    }
}

void SessionRecording::stopForChange()
{
    if (source_.recording()) {
        printLine(console_, message::recordingEndsForChange());
        stop();
    }
}

void SessionRecording::stopOnFault()
{
    // The fault is fetched before the recorder is finished, as the message gives both it and what
    // stopRecording() returns.
    if (const auto fault = source_.recordingFault()) {
        feed_.stop();
        const FinishedRecording finished = source_.stopRecording();
        printError(console_, message::recordingStopped(*fault, finished, file_));
    }
}
