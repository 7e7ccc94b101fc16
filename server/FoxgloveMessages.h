#pragma once

#include "FrameSink.h"
#include "SettingsFile.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The Foxglove WebSocket protocol's messages (foxglove.websocket.v1), JSON-encoded: what the
// server says, the channels it publishes a scene's cameras on, each frame's message on each
// channel, and what a client asks for.

constexpr const char* foxgloveSubprotocol = "foxglove.websocket.v1";

enum class ChannelKind { depth, color, infrared, calibration, points, transforms };

struct Channel {
    std::uint32_t id = 0;
    std::string topic;  // "/<camera>/depth", "/tf"
    ChannelKind kind = ChannelKind::depth;
    std::size_t camera = 0;  // of the scene; every camera for the transforms
    const char* schemaName = "";
};

// A camera's name in its topics: its URI's part for a file name ("virtualcam://1": "virtualcam-1").
std::string topicNameOf(const std::string& camera);
// Per camera its depth, colour, infrared, calibration and points, then /tf for all.
std::vector<Channel> channelsOf(const std::vector<std::string>& cameras);

std::string serverInfoMessage(const std::vector<std::string>& cameras, const std::vector<SourceFacts>& facts);
std::string advertiseMessage(const std::vector<Channel>& channels);
enum class StatusLevel { info = 0, warning = 1, error = 2 };
std::string statusMessage(StatusLevel level, const std::string& message);

// The frame's message on `channel`, as JSON; empty when the frame has nothing for it (no colour
// on the colour channel, say). `facts` are its camera's, `frameId` its camera's topic name.
std::string frameMessage(const Channel& channel, const SunkFrame& frame, const SourceFacts& facts,
                         const std::string& frameId);
// The frame's time, nanoseconds.
std::uint64_t frameNanoseconds(const SunkFrame& frame);

// What a client's text message asks. The server only publishes: anything else is refused.
struct ClientRequest {
    enum class Kind { subscribe, unsubscribe, refused } kind = Kind::refused;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> subscriptions;  // subscription id, channel id
    std::vector<std::uint32_t> unsubscriptions;
    std::string problem;  // why refused
};
ClientRequest parseClientMessage(const std::string& text);
