/*
 * Writes the joint position line and timeline of several recordings, with time and speed from the
 * lead and a frame from each recording whose position is known; if the lead's is unknown, the
 * window stays as it was.
 */
#include "ScenePosition.h"

#include "RigText.h"
#include "SessionText.h"

#include <filesystem>

void ScenePosition::show(const std::vector<std::unique_ptr<CameraChannel>>& channels, const CameraChannel& lead)
{
    const PlaybackPosition& leading = lead.position();
    if (!leading.known()) {
        return;
    }
    std::vector<message::RecordingPlace> places;
    for (const auto& channel : channels) {
        const PlaybackPosition& position = channel->position();
        if (position.known()) {
            // Places count from 0, the frames shown from 1.
            places.push_back(
                {std::filesystem::path(channel->name()).filename().string(), position.place() + 1, position.frames()});
        }
    }
    std::string line = message::positionOfSeveral(leading.sinceFirst(), leading.length(), places);
    if (lead.speed() != 1.0f) {
        line += ", " + message::speedName(lead.speed());
    }
    if (line != shown_) {
        view_.showPosition(line);
        const int frames = leading.frames();
        // Place 50 of 101 frames gives 50 / 100 = 0.5; a single frame gives 1.0, which avoids
        // dividing by zero.
        view_.showTimeline(frames > 1 ? static_cast<double>(leading.place()) / (frames - 1) : 1.0);
        shown_ = line;
    }
}
