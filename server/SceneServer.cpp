/*
 * Runs the scene's HTTP and WebSocket server on two network threads and one publisher thread. Each
 * accepted socket becomes an HttpExchange, which answers with a page file or hands a WebSocket
 * upgrade back to SceneServer, where it becomes a ClientConnection. Frames take another path: take
 * leaves the newest of each camera in waiting_, and the publisher thread encodes it and passes it
 * to the clients. mutex_ guards the clients, the waiting frames and the stop flag, and is released
 * for encoding and for joining threads.
 */
#include "SceneServer.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Requests to the page are small: anything larger is not one.
constexpr std::uint32_t requestLimit = 64 * 1024;

// An HTTP request on its way to an answer: the page's files, 404 for anything else, or the
// hand-over of a WebSocket upgrade.
class HttpExchange : public std::enable_shared_from_this<HttpExchange> {
public:
    using Upgrade = std::function<void(tcp::socket, ClientConnection::Request)>;

    // The page is kept by reference, so it must outlive the exchange; SceneServer passes its own
    // member.
    HttpExchange(tcp::socket socket, const PageFiles& page, Upgrade upgrade)
        : stream_(std::move(socket)), page_(page), upgrade_(std::move(upgrade))
    {
    }

    // The handler's shared pointer is what keeps the exchange alive once the caller's temporary is
    // gone, so this must be called on an object held by a shared_ptr. The 30 seconds also cover
    // the writing of a page answer, as the deadline is not set anew there.
    void start()
    {
        parser_.body_limit(requestLimit);
        stream_.expires_after(std::chrono::seconds(30));
        http::async_read(stream_, buffer_, parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) {
                self->answer();
            }
        });
    }

private:
    void answer()
    {
        ClientConnection::Request request = parser_.release();
        if (beast::websocket::is_upgrade(request)) {
            // The deadline belongs to this HTTP exchange and is lifted before the socket passes to
            // its new owner.
            stream_.expires_never();
            upgrade_(stream_.release_socket(), std::move(request));
            return;
        }
        // async_write only refers to the response, so the handler holds it until the write is
        // done.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->set(http::field::server, "depth-cloud-viewer");
        const std::optional<PageFile> file = request.method() == http::verb::get || request.method() == http::verb::head
                                                 ? page_.at(std::string(request.target()))
                                                 : std::nullopt;
        if (file) {
            response->result(http::status::ok);
            response->set(http::field::content_type, file->type);
            response->body() = request.method() == http::verb::head ? std::string() : file->content;
        } else {
            response->result(http::status::not_found);
            response->set(http::field::content_type, "text/plain");
            response->body() = "Not found\n";
        }
        // One request per connection: the answer says close, and the sending side is shut down
        // after the write. prepare_payload has to come after the body is set, since it derives the
        // Content-Length from it.
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request_parser<http::string_body> parser_;
    const PageFiles& page_;
    Upgrade upgrade_;
};

// The 17th client's answer: refused, with the reason.
void refuse(tcp::socket socket, const ClientConnection::Request& request)
{
    auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
    auto response =
        std::make_shared<http::response<http::string_body>>(http::status::service_unavailable, request.version());
    response->set(http::field::content_type, "text/plain");
    response->body() = "Refused: the server takes at most " + std::to_string(SceneServer::clientLimit) + " clients\n";
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(*stream, *response, [stream, response](beast::error_code, std::size_t) {
        beast::error_code ignored;
        stream->socket().shutdown(tcp::socket::shutdown_send, ignored);
    });
}

}  // namespace

// The later members are built from cameras_, facts_ and channels_, not from the parameters, which
// are already moved from. That relies on the order in which the header declares them.
SceneServer::SceneServer(std::vector<std::string> cameras, std::vector<SourceFacts> facts)
    : cameras_(std::move(cameras)),
      facts_(std::move(facts)),
      channels_(channelsOf(cameras_)),
      serverInfo_(serverInfoMessage(cameras_, facts_)),
      advertise_(advertiseMessage(channels_))
{
    for (const Channel& channel : channels_) {
        // Every channel gets its count up front, because publish looks it up with at(), which
        // throws for an unknown id.
        subscribers_[channel.id] = 0;
    }
}

SceneServer::~SceneServer()
{
    // The threads must be joined before the members they use are destroyed; destroying a
    // std::thread that is still joinable would also end the program.
    stop();
}

// Each step runs only if the one before it succeeded, and the first error is returned as text with
// the acceptor removed again. No thread is started in that case.
std::string SceneServer::start(const ServerAddress& address)
{
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::make_address(address.host, error), address.port);
    if (error) {
        return error.message();
    }
    // On a strand of its own, so that the close at the stop never meets an accept.
    acceptor_.emplace(asio::make_strand(io_));
    acceptor_->open(endpoint.protocol(), error);
    if (!error) {
        // Has to be set before the bind: it lets a restarted server take its port while old
        // connections still linger in the system.
        acceptor_->set_option(asio::socket_base::reuse_address(true), error);
    }
    if (!error) {
        acceptor_->bind(endpoint, error);
    }
    if (!error) {
        acceptor_->listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        acceptor_.reset();
        return error.message();
    }
    port_ = acceptor_->local_endpoint().port();
    // Comes before the threads, because io_.run() returns at once when there is no work; the
    // pending accept is that work.
    accept();
    for (int i = 0; i < 2; ++i) {
        threads_.emplace_back([this] { io_.run(); });
    }
    publisher_ = std::thread([this] { publishFrames(); });
    return {};
}

void SceneServer::accept()
{
    // Each connection gets a strand of its own, so its handlers do not overlap although two
    // threads run them. The next accept is only asked for once this socket is handed on.
    acceptor_->async_accept(asio::make_strand(io_), [this](beast::error_code error, tcp::socket socket) {
        if (error) {
            return;  // closed
        }
        serve(std::move(socket));
        accept();
    });
}

void SceneServer::serve(tcp::socket socket)
{
    // Each frame is sent at once: with Nagle's algorithm a frame's last segment waited for the
    // client's delayed acknowledgement of the one before, some 33 ms a frame.
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<HttpExchange>(std::move(socket), page_,
                                   [this](tcp::socket upgraded, ClientConnection::Request request) {
                                       // The checks and the insert happen under one lock: two
                                       // upgrades at the same moment cannot both become the last
                                       // client allowed, and none is added after stop has copied
                                       // the set.
                                       const std::lock_guard<std::mutex> lock(mutex_);
                                       if (stopping_) {
                                           return;
                                       }
                                       if (clients_.size() >= clientLimit) {
                                           refuse(std::move(upgraded), request);
                                           return;
                                       }
                                       auto client = std::make_shared<ClientConnection>(
                                           std::move(upgraded), channels_, serverInfo_, advertise_, subscribers_,
                                           [this](const ClientConnection* gone) {
                                               const std::lock_guard<std::mutex> goneLock(mutex_);
                                               for (auto it = clients_.begin(); it != clients_.end(); ++it) {
                                                   if (it->get() == gone) {
                                                       // The count is saved before the client goes, so the
                                                       // total in framesDropped does not fall when a client
                                                       // leaves.
                                                       droppedByGone_ += gone->framesDropped();
                                                       clients_.erase(it);
                                                       return;
                                                   }
                                               }
                                           });
                                       clients_.insert(client);
                                       client->start(std::move(request));
                                   })
        ->start();
}

// A frame still waiting is overwritten by a newer one of its camera: if three arrive while the
// publisher is busy, only the third is sent. Those replaced are not counted in framesDropped.
void SceneServer::take(SunkFrame frame)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || !publisher_.joinable()) {
            return;
        }
        waiting_[frame.camera] = std::move(frame);
    }
    frameCame_.notify_all();
}

// Takes all waiting frames in one swap and encodes them with the lock released, so that take is
// not held up by the encoding. The serial rises by one per frame, and all messages made from that
// frame share it.
void SceneServer::publishFrames()
{
    std::uint64_t serial = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        frameCame_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        std::map<std::size_t, SunkFrame> frames;
        frames.swap(waiting_);
        lock.unlock();
        for (const auto& [camera, frame] : frames) {
            publish(frame, ++serial);
        }
        lock.lock();
    }
}

// Works on a copy of the client set: the shared pointers keep a client alive even if it leaves
// meanwhile, and mutex_ is free during the encoding. facts_ and cameras_ are both indexed by the
// frame's camera but only facts_ is checked, so the two have to be equally long.
void SceneServer::publish(const SunkFrame& frame, std::uint64_t serial)
{
    std::vector<std::shared_ptr<ClientConnection>> clients;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        clients.assign(clients_.begin(), clients_.end());
    }
    if (clients.empty() || frame.camera >= facts_.size()) {
        return;
    }
    const std::uint64_t nanoseconds = frameNanoseconds(frame);
    for (const Channel& channel : channels_) {
        // The transforms channel takes the frames of every camera, whatever its own camera index
        // says.
        const bool ofThisCamera = channel.kind == ChannelKind::transforms || channel.camera == frame.camera;
        if (!ofThisCamera || subscribers_.at(channel.id) <= 0) {
            continue;
        }
        std::string message = frameMessage(channel, frame, facts_[frame.camera], topicNameOf(cameras_[frame.camera]));
        if (message.empty()) {
            continue;
        }
        // One text shared by all clients, so more clients cost no more encoding. The loop hands it
        // to each of them without asking which one subscribed.
        const auto payload = std::make_shared<const std::string>(std::move(message));
        for (const auto& client : clients) {
            client->publish(channel.id, nanoseconds, payload, serial);
        }
    }
}

std::size_t SceneServer::clients() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return clients_.size();
}

long SceneServer::framesDropped() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Clients that left and those still here: 5 from the former and 2 and 3 from two of the latter
    // make 10.
    long dropped = droppedByGone_;
    for (const auto& client : clients_) {
        dropped += client->framesDropped();
    }
    return dropped;
}

// Both calls lock mutex_ themselves, so it must not be held here. The two figures may come from
// slightly different moments.
std::string SceneServer::figuresLine() const
{
    return "Served: " + std::to_string(clients()) + " clients, " + std::to_string(framesDropped())
           + " frames dropped for slow ones";
}

// Joins the network threads and the publisher, so it must not be called from any of them. A second
// call returns at once, and as stopping_ is not set back, a stopped server cannot be started
// again.
void SceneServer::stop()
{
    std::set<std::shared_ptr<ClientConnection>> clients;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
        // The clients are closed from a copy, outside the lock, because a client that goes away
        // may need mutex_ for its removal from the set.
        clients = clients_;
    }
    frameCame_.notify_all();
    if (publisher_.joinable()) {
        // Joined without mutex_, which the publisher needs in order to wake up and see the flag.
        // From here on no frame reaches a client.
        publisher_.join();
    }
    if (acceptor_) {
        asio::post(acceptor_->get_executor(), [this] {
            beast::error_code ignored;
            acceptor_->close(ignored);
        });
    }
    for (const auto& client : clients) {
        client->close();
    }
    io_.stop();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    // Locked only after the joins, since a handler on a network thread could be waiting for mutex_
    // and would then never finish.
    const std::lock_guard<std::mutex> lock(mutex_);
    clients_.clear();
}
