#pragma once

#include "ClientConnection.h"
#include "FoxgloveMessages.h"
#include "FrameSink.h"
#include "PageFiles.h"
#include "ServerAddress.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// The scene served on one port: our page and its files over HTTP, every camera's frames over
// WebSocket in Foxglove's protocol. It runs on threads of its own: the session hands it each new
// frame, and a frame is encoded only for the channels some client subscribed to, once for all of
// them. It only publishes, takes at most 16 clients, and never prints.
class SceneServer : public FrameSink {
public:
    static constexpr std::size_t clientLimit = 16;

    // The cameras of the scene by their names, and their facts.
    SceneServer(std::vector<std::string> cameras, std::vector<SourceFacts> facts);
    // Stops it.
    ~SceneServer() override;
    SceneServer(const SceneServer&) = delete;
    SceneServer& operator=(const SceneServer&) = delete;

    // Listens at `address`; empty, or why it cannot.
    std::string start(const ServerAddress& address);
    // The port it listens on (the one found when 0 was asked).
    unsigned short port() const { return port_; }
    // Every client closed and every thread joined.
    void stop();

    void take(SunkFrame frame) override;
    // "Served: 2 clients, 14 frames dropped for slow ones"
    std::string figuresLine() const override;

    // The clients there are now, and the frames dropped for slow ones since the start.
    std::size_t clients() const;
    long framesDropped() const;

private:
    void accept();
    void serve(boost::asio::ip::tcp::socket socket);
    void publishFrames();
    void publish(const SunkFrame& frame, std::uint64_t serial);

    std::vector<std::string> cameras_;
    std::vector<SourceFacts> facts_;
    std::vector<Channel> channels_;
    ClientConnection::Subscribers subscribers_;
    std::string serverInfo_;
    std::string advertise_;
    PageFiles page_;
    boost::asio::io_context io_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    unsigned short port_ = 0;
    std::vector<std::thread> threads_;

    mutable std::mutex mutex_;  // the clients, the frames waiting and the stop
    std::set<std::shared_ptr<ClientConnection>> clients_;
    long droppedByGone_ = 0;
    std::map<std::size_t, SunkFrame> waiting_;  // the newest of each camera
    std::condition_variable frameCame_;
    bool stopping_ = false;
    std::thread publisher_;
};
