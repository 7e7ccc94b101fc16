#pragma once

#include <optional>
#include <string>

// Where the server listens: `[HOST:]PORT`, the host 127.0.0.1 unless one is named (0.0.0.0 for
// every interface), the port from 0 (any free one) to 65535.
struct ServerAddress {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
};

std::optional<ServerAddress> parseServerAddress(const std::string& text);
