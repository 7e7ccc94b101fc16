/*
 * Stops a recording's streams ahead of their destruction, on library versions that need it.
 */
#include "FilePlayerWorkaround.h"

#include <chrono>
#include <initializer_list>
#include <thread>

bool filePlayerWalksItsStreamsUnlocked(const OniVersion& version)
{
    // 2.2 and 1.9 give true, 2.3 and 3.0 false.
    return version.major < 2 || (version.major == 2 && version.minor <= 2);
}

void letThePlayerSeeItsStreamsStop(OniStreamHandle depth, OniStreamHandle color, OniStreamHandle infrared)
{
    if (!filePlayerWalksItsStreamsUnlocked(oniGetVersion())) {
        return;
    }
    for (OniStreamHandle stream : {depth, color, infrared}) {
        if (stream != nullptr) {
            oniStreamStop(stream);
        }
    }
    // One wait after the last stop serves all the streams.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}
