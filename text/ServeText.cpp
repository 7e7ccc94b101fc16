/*
 * Builds the lines that say where the server is reached or why it cannot serve. The address in
 * each comes from one helper, so host and port are joined the same way throughout.
 */
#include "ServeText.h"

namespace message {

namespace {

std::string hostPort(const std::string& host, unsigned short port)
{
    return host + ":" + std::to_string(port);
}

}  // namespace

std::string servedPage(const std::string& host, unsigned short port)
{
    return "Page: http://" + hostPort(host, port) + "/";
}

std::string servedWebSocket(const std::string& host, unsigned short port)
{
    return "WebSocket (Foxglove): ws://" + hostPort(host, port) + "/";
}

std::string cannotServe(const std::string& host, unsigned short port, const std::string& reason)
{
    return "Cannot serve at " + hostPort(host, port) + ": " + reason;
}

}  // namespace message
