#pragma once

#include <string>

// The server's lines.
namespace message {
// "Page: http://127.0.0.1:8765/"
std::string servedPage(const std::string& host, unsigned short port);
// "WebSocket (Foxglove): ws://127.0.0.1:8765/"
std::string servedWebSocket(const std::string& host, unsigned short port);
std::string cannotServe(const std::string& host, unsigned short port, const std::string& reason);
}  // namespace message
