/*
 * Serves one WebSocket client: after the handshake it sends two greeting texts, then reads one
 * message after another and applies or answers it. Answers and published frames share one queue,
 * whose front is sent by a single write at a time. The queue and the flags have no lock, so
 * publish() and close() first hop to the socket's executor, where the other handlers run. Pending
 * operations hold a shared pointer to the connection, which therefore has to be owned by one
 * before start(). The first failure closes the socket and reports the connection gone.
 */
#include "ClientConnection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <set>

namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t messageLimit = 1 << 20;
constexpr std::size_t framesQueuedLimit = 3;
constexpr std::size_t answersQueuedLimit = 64;
// Foxglove's binary message to a client: a frame of a channel.
constexpr unsigned char messageDataOpcode = 0x01;

// Appends the low `bytes` bytes of the value, lowest first: 258 in 4 bytes becomes 02 01 00 00.
void putLittleEndian(std::vector<unsigned char>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

}  // namespace

// The channels and the subscriber counts are kept by reference, so both must outlive the
// connection.
ClientConnection::ClientConnection(boost::asio::ip::tcp::socket socket, const std::vector<Channel>& channels,
                                   std::string serverInfo, std::string advertise, Subscribers& subscribers, Gone gone)
    : ws_(std::move(socket)),
      channels_(channels),
      serverInfo_(std::move(serverInfo)),
      advertise_(std::move(advertise)),
      subscribers_(subscribers),
      gone_(std::move(gone))
{
}

// Gives back the counts of subscriptions still held. This happens when the last pending handler
// lets go, which can be later than the close.
ClientConnection::~ClientConnection()
{
    for (const auto& [subscription, channel] : subscriptions_) {
        --subscribers_.at(channel);
    }
}

void ClientConnection::start(Request request)
{
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // Messages over the limit are read, passed over and refused; far larger ones end the connection.
    ws_.read_message_max(64 * messageLimit);
    // A client may offer several subprotocols in one header, so the name is searched for within
    // it, and echoed only when it was offered.
    const bool asksFoxglove =
        request[beast::http::field::sec_websocket_protocol].find(foxgloveSubprotocol) != beast::string_view::npos;
    ws_.set_option(websocket::stream_base::decorator([asksFoxglove](websocket::response_type& response) {
        response.set(beast::http::field::server, "depth-cloud-viewer");
        if (asksFoxglove) {
            response.set(beast::http::field::sec_websocket_protocol, foxgloveSubprotocol);
        }
    }));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
        if (error) {
            self->fail();
            return;
        }
        // Queued before the first read, so both texts precede any answer to the client.
        self->sendText(self->serverInfo_);
        self->sendText(self->advertise_);
        self->read();
    });
}

void ClientConnection::read()
{
    // At most 64 KiB a call, so one message may arrive in several pieces that gather in the
    // buffer.
    ws_.async_read_some(buffer_, 64 * 1024, [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
        self->onRead(error, bytes);
    });
}

void ClientConnection::onRead(beast::error_code error, std::size_t bytes)
{
    if (error) {
        fail();
        return;
    }
    // The count goes on after the buffer is emptied, so every later piece of an oversized message
    // is discarded too.
    messageBytes_ += bytes;
    if (messageBytes_ > messageLimit) {
        buffer_.consume(buffer_.size());  // what is over the limit is not kept
    }
    if (!ws_.is_message_done()) {
        read();
        return;
    }
    const bool binary = ws_.got_binary();
    const bool tooLarge = messageBytes_ > messageLimit;
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    messageBytes_ = 0;
    if (tooLarge) {
        sendText(statusMessage(StatusLevel::error, "a message over 1 MB is not read"));
    } else if (binary) {
        sendText(
            statusMessage(StatusLevel::error, "this server only publishes: a client's binary message is not taken"));
    } else {
        take(text);
    }
    // Only now is the next read started, which keeps a single read pending at a time.
    read();
}

void ClientConnection::take(const std::string& text)
{
    const ClientRequest request = parseClientMessage(text);
    switch (request.kind) {
    case ClientRequest::Kind::subscribe:
        subscribe(request);
        return;
    case ClientRequest::Kind::unsubscribe:
        unsubscribe(request);
        return;
    case ClientRequest::Kind::refused:
        sendText(statusMessage(StatusLevel::error, request.problem));
        return;
    }
}

void ClientConnection::subscribe(const ClientRequest& request)
{
    // Each pair is judged alone, and a refused one does not stop the rest: with 1 and 2 both
    // asking for channel 5, 1 is taken and 2 refused.
    for (const auto& [subscription, channel] : request.subscriptions) {
        const bool known = std::any_of(channels_.begin(), channels_.end(),
                                       [channel = channel](const Channel& c) { return c.id == channel; });
        if (!known) {
            sendText(statusMessage(StatusLevel::error, "no channel " + std::to_string(channel)));
        } else if (subscriptions_.count(subscription) > 0) {
            sendText(statusMessage(StatusLevel::error, "subscription " + std::to_string(subscription) + " is taken"));
        } else if (std::any_of(subscriptions_.begin(), subscriptions_.end(),
                               [channel = channel](const auto& taken) { return taken.second == channel; })) {
            sendText(
                statusMessage(StatusLevel::error, "channel " + std::to_string(channel) + " is subscribed to already"));
        } else {
            subscriptions_[subscription] = channel;
            ++subscribers_.at(channel);
        }
    }
}

void ClientConnection::unsubscribe(const ClientRequest& request)
{
    for (const std::uint32_t subscription : request.unsubscriptions) {
        const auto found = subscriptions_.find(subscription);
        if (found == subscriptions_.end()) {
            sendText(statusMessage(StatusLevel::error, "no subscription " + std::to_string(subscription)));
            continue;
        }
        // Lowered before the erase, which ends the entry that names the channel.
        --subscribers_.at(found->second);
        subscriptions_.erase(found);
    }
}

void ClientConnection::publish(std::uint32_t channelId, std::uint64_t nanoseconds,
                               std::shared_ptr<const std::string> payload, std::uint64_t frame)
{
    // The payload is shared between clients; only the 13-byte header (opcode, 4 of subscription, 8
    // of time) is made for each. `frame` must not be 0, which marks texts.
    boost::asio::dispatch(ws_.get_executor(), [self = shared_from_this(), channelId, nanoseconds,
                                               payload = std::move(payload), frame]() mutable {
        for (const auto& [subscription, channel] : self->subscriptions_) {
            if (channel != channelId) {
                continue;
            }
            Outgoing outgoing{payload, {messageDataOpcode}, frame};
            putLittleEndian(outgoing.header, subscription, 4);
            putLittleEndian(outgoing.header, nanoseconds, 8);
            self->queue(std::move(outgoing));
        }
    });
}

// Counts distinct frames, not messages, and includes the one being written, which stays at the
// front until it is sent.
std::size_t ClientConnection::framesQueued() const
{
    std::set<std::uint64_t> frames;
    for (const Outgoing& outgoing : queue_) {
        if (outgoing.frame != 0) {
            frames.insert(outgoing.frame);
        }
    }
    return frames.size();
}

void ClientConnection::sendText(std::string text)
{
    // A client that sends and never reads its answers is let go.
    const auto answers =
        std::count_if(queue_.begin(), queue_.end(), [](const Outgoing& queued) { return queued.frame == 0; });
    if (answers >= static_cast<long>(answersQueuedLimit)) {
        fail();
        return;
    }
    queue({std::make_shared<const std::string>(std::move(text)), {}, 0});
}

void ClientConnection::queue(Outgoing outgoing)
{
    if (closed_) {
        return;
    }
    if (outgoing.frame != 0) {
        // With frames 7, 8 and 9 queued, another message of 9 still goes in, while one of 10 is
        // dropped. Several dropped messages of 10 in a row count as one frame.
        const bool frameQueued = std::any_of(queue_.begin(), queue_.end(),
                                             [&](const Outgoing& queued) { return queued.frame == outgoing.frame; });
        if (!frameQueued && framesQueued() >= framesQueuedLimit) {
            if (outgoing.frame != lastDroppedFrame_) {
                lastDroppedFrame_ = outgoing.frame;
                ++dropped_;
            }
            return;
        }
    }
    queue_.push_back(std::move(outgoing));
    write();
}

void ClientConnection::write()
{
    if (writing_ || queue_.empty() || closed_) {
        return;
    }
    // The stream allows one write at a time. The buffers point into the front message, so it is
    // popped only in the handler; appending to a deque leaves it in place.
    writing_ = true;
    const Outgoing& next = queue_.front();
    ws_.binary(!next.header.empty());
    const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(next.header),
                                                           boost::asio::buffer(*next.payload)};
    ws_.async_write(buffers, [self = shared_from_this()](beast::error_code error, std::size_t) {
        self->writing_ = false;
        if (error || self->closed_) {
            self->fail();
            // After an earlier fail() the call above does nothing, so the queue that it had to
            // leave is cleared here.
            self->queue_.clear();
            return;
        }
        self->queue_.pop_front();
        self->write();
    });
}

void ClientConnection::fail()
{
    if (closed_) {
        return;
    }
    // Set before the socket closes, so that handlers ending with an error find it and gone_ is
    // called just once.
    closed_ = true;
    // A write under way still reads the message at the front.
    if (!writing_) {
        queue_.clear();
    }
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    gone_(this);
}

void ClientConnection::close()
{
    // Posted rather than dispatched, so gone_ never runs inside the call to close(), even on the
    // executor itself.
    boost::asio::post(ws_.get_executor(), [self = shared_from_this()] { self->fail(); });
}
