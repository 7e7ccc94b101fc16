#pragma once

#include "FoxgloveMessages.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One WebSocket client of the server, on the server's threads (its own strand): told the server's
// info and channels once it is accepted, taking its subscriptions, sent the messages of the
// channels it subscribed to. What it sends that is not a subscription, or that is malformed or
// over 1 MB, is answered with an error status. Its queue holds at most three frames: a client
// that reads too slowly has the newer frames dropped, and counted, for it alone.
class ClientConnection : public std::enable_shared_from_this<ClientConnection> {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    // How many clients subscribe to each channel, by its id; kept by the server.
    using Subscribers = std::map<std::uint32_t, std::atomic<int>>;
    using Gone = std::function<void(const ClientConnection*)>;

    ClientConnection(boost::asio::ip::tcp::socket socket, const std::vector<Channel>& channels, std::string serverInfo,
                     std::string advertise, Subscribers& subscribers, Gone gone);
    ~ClientConnection();

    // Accepts the upgrade `request` and starts reading.
    void start(Request request);
    // A frame's message on `channelId`, from any thread; `frame` tells one frame's messages from
    // the next.
    void publish(std::uint32_t channelId, std::uint64_t nanoseconds, std::shared_ptr<const std::string> payload,
                 std::uint64_t frame);
    void close();
    long framesDropped() const { return dropped_; }

private:
    struct Outgoing {
        std::shared_ptr<const std::string> payload;
        std::vector<unsigned char> header;  // of a binary message; empty: a text message
        std::uint64_t frame = 0;            // 0: not a frame's
    };

    void read();
    void onRead(boost::beast::error_code error, std::size_t bytes);
    void take(const std::string& text);
    void subscribe(const ClientRequest& request);
    void unsubscribe(const ClientRequest& request);
    void sendText(std::string text);
    void queue(Outgoing outgoing);
    void write();
    void fail();
    std::size_t framesQueued() const;

    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    const std::vector<Channel>& channels_;
    std::string serverInfo_;
    std::string advertise_;
    Subscribers& subscribers_;
    Gone gone_;
    boost::beast::flat_buffer buffer_;
    std::size_t messageBytes_ = 0;                          // of the message being read
    std::map<std::uint32_t, std::uint32_t> subscriptions_;  // subscription id to channel id
    std::deque<Outgoing> queue_;
    bool writing_ = false;
    bool closed_ = false;
    std::uint64_t lastDroppedFrame_ = 0;
    std::atomic<long> dropped_{0};
};
