#pragma once

#include <OniCAPI.h>

// OpenNI2 2.2's file player (PlayerDevice::MainLoop in Drivers/OniFile) walks its list of
// streams without the lock that destroying a stream takes, so closing a recording that had
// played to its end crashed now and then (1 to 3 closes in 24 to 60). With both streams stopped
// and its loop given 50 ms to see it before either is destroyed, none of 50 closes under load
// did. To be removed with a file player that locks its list.

// The library versions whose file player does that: 2.2 (the last release) and before.
bool filePlayerWalksItsStreamsUnlocked(const OniVersion& version);

// Before a playing recording's streams are destroyed (any may be null): where the loaded
// library's file player needs it, stops them and gives it time to see that.
void letThePlayerSeeItsStreamsStop(OniStreamHandle depth, OniStreamHandle color, OniStreamHandle infrared);

// The same file player, played frame by frame (speed -1), takes a frame of a stream that was
// created but not started as handed on, and then waits for a trigger no read gives: a conversion
// of a recording of depth, colour and infrared without infrared shown stalled after its first
// frame. Played so, every stream created on it is started (see CameraDevice::startStreams), read
// or not. Also 2.2 and before.
