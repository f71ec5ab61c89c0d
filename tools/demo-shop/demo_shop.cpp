/*
 * Runs a small HTTP shop on the loopback address around httplib's request handling, while the
 * sockets, threads and time limits are its own. Start binds the port and runs AcceptLoop on one
 * thread, which gives each admitted client a detached thread in Serve; that thread wraps the
 * socket in a GuardedStream and passes it to process_request, which calls the routes. A posted
 * order goes through TakeOrder to be read, decided, numbered, logged and answered, and ShowOrder
 * later finds it by its number. One mutex covers the connection table, another the orders. Stop
 * waits until the table is empty, because the serving threads use the shared state until then.
 */
#include "tools/demo-shop/demo_shop.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <map>
#include <thread>
#include <vector>

#include "tools/demo-shop/form_decoding.h"
#include "tools/demo-shop/shop_text.h"

namespace {

const char* const xmlType = "text/xml; charset=utf-8";
const char* const htmlType = "text/html; charset=utf-8";

// Compares without regard to case and lets parameters follow: "application/x-www-form-urlencoded;
// charset=utf-8" passes, while a longer type that merely starts the same way fails on the
// character after the prefix.
bool IsFormBody(const httplib::Request& request)
{
    std::string type = request.get_header_value("Content-Type");
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string form = "application/x-www-form-urlencoded";
    return type.compare(0, form.size(), form) == 0
           && (type.size() == form.size() || type[form.size()] == ';' || type[form.size()] == ' ');
}

// The default text serves statuses set through forcedStatus that have no text of their own, such
// as 503.
const char* RefusalText(int status)
{
    switch (status) {
    case 401: return "Unknown user name or wrong password.";
    case 403: return "This account is blocked.";
    case 413: return "The order is too large.";
    case 415: return "Orders are sent as application/x-www-form-urlencoded.";
    default: return "The demo shop refused this order.";
    }
}

using Clock = std::chrono::steady_clock;

// A slow or endless client must never hold the shop: each request has to arrive
// whole within this time, its head within this size, and each connection gets a
// thread of its own (up to kMaxConnections), so a few tricklers cannot take
// every worker. The library's own read time-out restarts with every byte, and
// its header reader has no size limit, so the shop reads the socket itself.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kMaxConnections = 64;
constexpr int kRequestsPerConnection = 16;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kKeepAliveMs = 1000;

/// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The time left is worked out anew on each pass, so an interrupted poll cannot stretch the
        // wait. The cast drops fractions: with 0.6 ms left the count is 0 and the wait is over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        // The cap keeps the count within poll's int; a longer wait simply goes round the loop
        // again.
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000000)));
        // A hang-up or socket error also counts as ready; the recv or send that follows reports
        // it.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

/// One client connection, read through a buffer that may already hold the
/// start of the next request on a kept-alive connection.
class GuardedStream : public httplib::Stream
{
public:
    explicit GuardedStream(int fd) : fd(fd) {}

    // Has to run before each process_request: it gives the request a fresh deadline and restarts
    // the head count. Buffered bytes are kept, as they may be the start of this very request.
    void StartRequest()
    {
        deadline = Clock::now() + kRequestDeadline;
        headBytes = 0;
        inHead = true;
        headEndMatched = 0;
        headTooLarge = false;
    }
    bool HeadTooLarge() const { return headTooLarge; }
    bool HasBuffered() const { return begin < end; }

    bool is_readable() const override { return begin < end || WaitFor(fd, POLLIN, deadline); }
    bool is_writable() const override
    {
        return WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs));
    }

    // Serves buffered bytes first and goes to the socket only when there are none. A head that has
    // used up its 65536 bytes without reaching its blank line sets headTooLarge and fails the
    // read. A passed deadline, a closed peer and a socket error all come back as -1.
    ssize_t read(char* ptr, size_t size) override
    {
        if (begin == end && !Fill()) return -1;
        size_t n = std::min(size, end - begin);
        if (inHead) {
            if (headBytes >= kMaxHeadBytes) {
                headTooLarge = true;
                return -1;
            }
            // This may also hold back body bytes that arrived together with the head; they stay in
            // the buffer for the next read.
            n = std::min(n, kMaxHeadBytes - headBytes);
            CountHead(buffer + begin, n);
        }
        std::memcpy(ptr, buffer + begin, n);
        begin += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // the library's own answer to a head cut short would be 400; the shop answers 431
        if (headTooLarge || !is_writable()) return -1;
        // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE. Fewer
        // bytes than asked may go out; the return value tells how many.
        return send(fd, ptr, size, MSG_NOSIGNAL);
    }
    // Skips the headTooLarge check that silences write, so that Serve can still send its own 431
    // after the library has given up.
    void WriteRaw(const char* ptr, size_t size) const
    {
        if (WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs)))
            send(fd, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        Address(getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        Address(getsockname, ip, port);
    }
    socket_t socket() const override { return fd; }

private:
    // Refills from the start of the buffer, so it may be called only when begin == end, or unread
    // bytes would be lost. On failure the buffer stays empty.
    bool Fill()
    {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        begin = 0;
        end = static_cast<size_t>(got);
        return true;
    }

    /// Follows the bytes of the head up to its blank line.
    void CountHead(const char* data, size_t n)
    {
        static const char kEnd[] = "\r\n\r\n";
        for (size_t i = 0; i < n && inHead; ++i) {
            ++headBytes;
            // headEndMatched is how much of the end mark the latest bytes match. After a mismatch
            // a \r counts as 1, not 0: in \r\n\r\r\n\r\n the fourth byte breaks the first match
            // but begins the one that succeeds.
            if (data[i] == kEnd[headEndMatched])
                ++headEndMatched;
            else
                headEndMatched = data[i] == '\r' ? 1 : 0;
            if (headEndMatched == 4) inHead = false;
        }
    }

    // query is getpeername or getsockname, which take the same arguments. If it fails, ip comes
    // back empty and port 0.
    template <typename Query>
    void Address(Query query, std::string& ip, int& port) const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        char text[INET_ADDRSTRLEN] = "";
        if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(address.sin_port);
    }

    int fd;
    char buffer[4096];
    // The unread bytes are buffer[begin] up to but not including buffer[end]; equal values mean
    // none.
    size_t begin = 0, end = 0;
    Clock::time_point deadline = Clock::now();
    size_t headBytes = 0;
    bool inHead = true;
    int headEndMatched = 0;
    bool headTooLarge = false;
};

/// The library's request handling, fed from the shop's own connections.
class GuardedServer : public httplib::Server
{
public:
    using httplib::Server::process_request;
};

} // namespace

// Holds what the listener and the serving threads share. No method here holds connectionsMutex and
// mutex at the same time, so there is no lock order to keep; a change that nests them would have
// to set one.
struct DemoShop::Impl
{
    ShopOptions options;
    std::ostream& console;
    GuardedServer server;
    std::thread listener;
    int listenFd = -1;
    int port = 0;
    // Atomic because the loops read it without a lock. Stop still sets it under connectionsMutex,
    // so AcceptLoop cannot test it, miss the change and then sleep through the notification.
    std::atomic<bool> stopping{false};

    std::mutex connectionsMutex;   // guards the two below
    std::condition_variable connectionEnded;
    // sockets of the clients being served, each true while it waits for a request:
    // such a client gives way when the shop is full, so idle ones never keep an order out
    std::map<int, bool> connections;

    std::mutex mutex;              // guards everything below
    std::condition_variable answered;
    std::vector<ShopOrder> orders; // accepted ones, numbered from 1
    int answeredCount = 0;

    Impl(ShopOptions o, std::ostream& out) : options(std::move(o)), console(out) {}

    // The order of the checks matters: a forced status wins over everything, and the login
    // "blocked" gets 403 whatever its password. Only a known account with the right password
    // reaches the count check, where a wrong count still means acceptance, as 206.
    int Decide(const OrderForm& form) const
    {
        if (options.forcedStatus != 0) return options.forcedStatus;
        if (form.login == "blocked") return 403;
        const auto account = options.accounts.find(form.login);
        if (!form.hasLogin || !form.hasPassword || account == options.accounts.end()
            || account->second != form.password)
            return 401;
        return CountMatches(form) ? 200 : 206;
    }

    // TakeOrder calls this with mutex held, which keeps lines from different threads apart and in
    // order. The log is opened afresh for each line; a failed open or write shows at the flush and
    // is only reported, so the order stands.
    void Record(const std::string& line)
    {
        if (!options.quiet) console << line << std::endl;
        if (options.ordersLog.empty()) return;
        std::ofstream log(options.ordersLog, std::ios::app | std::ios::binary);
        log << line << '\n';
        if (!log.flush())
            std::cerr << "korvel-demo-shop: could not write to " << options.ordersLog << std::endl;
    }

    void TakeOrder(const httplib::Request& request, httplib::Response& response,
                   const httplib::ContentReader& reader)
    {
        std::string body;
        const bool read = reader([&](const char* data, size_t length) {
            // The limit itself is still allowed: with the default, a body of 1048576 bytes passes
            // and one more byte stops the reading. Checking before the append keeps body from
            // growing past the limit.
            if (body.size() + length > options.maxRequestBytes) return false;
            body.append(data, length);
            return true;
        });
        // These refusals come before the form is decoded, so they leave no line in the log, but
        // they still count as answered.
        if (!read || !IsFormBody(request)) {
            const int status = !read ? 413 : 415;
            response.status = status;
            response.set_content(ReplyXml("", RefusalText(status)), xmlType);
            Answered();
            return;
        }

        OrderForm form = ReadOrderForm(body);
        ShopOrder order;
        // Decide reads the form's fields, so it has to run before they are moved out. The password
        // is not copied into the order and so reaches neither pages nor logs.
        order.status = Decide(form);
        order.user = std::move(form.login);
        order.barcodeNumber = std::move(form.barcodeNumber);
        order.barcodes = std::move(form.barcodes);

        std::string redirect;
        {
            // Numbering, storing and logging share one lock, so two orders arriving together get
            // different numbers and their log lines follow the number order.
            std::lock_guard<std::mutex> lock(mutex);
            if (order.status == 200 || order.status == 206) {
                // With two orders stored, the next becomes number 3 at index 2, and its address
                // ends in /orders/3. A refused order keeps number 0 and is not stored.
                order.number = static_cast<int>(orders.size()) + 1;
                redirect = BaseUrl() + "/orders/" + std::to_string(order.number);
                orders.push_back(order);
            }
            Record(OrderLogLine(order));
        }
        response.status = order.status;
        // An empty redirect marks a refusal here, so a reply carries either an address or a
        // message.
        response.set_content(ReplyXml(redirect, redirect.empty() ? RefusalText(order.status) : ""),
                             xmlType);
        Answered();
    }

    // Runs before the library has sent the reply, as the handler has yet to return. A caller woken
    // by WaitForOrder therefore needs Stop to let the reply go out.
    void Answered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++answeredCount;
        answered.notify_all();
    }

    void ShowOrder(const std::string& which, httplib::Response& response)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // One past the last order means "not found"; it stays so when there are no orders or the
        // number is too long.
        size_t index = orders.size();
        if (which == "latest") {
            if (!orders.empty()) index = orders.size() - 1;
        } else if (which.size() <= 9) {
            // The route lets only digits through besides "latest", and nine of them at most reach
            // this line, so stoul can neither fail nor overflow.
            index = std::stoul(which) - 1; // 0 wraps round and is not found
        }
        if (index >= orders.size()) {
            response.status = 404;
            response.set_content(NotFoundPage(which == "latest" ? "No order has come in yet."
                                                                : "There is no order " + which + "."),
                                 htmlType);
            return;
        }
        // The page is built under the lock because a new order may make the vector move its
        // elements.
        response.set_content(OrderPage(orders[index]), htmlType);
    }

    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    void SetUpRoutes()
    {
        server.Post("/api/orders", [this](const httplib::Request& request, httplib::Response& response,
                                          const httplib::ContentReader& reader) {
            TakeOrder(request, response, reader);
        });
        server.Get(R"(/orders/(\d+|latest))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       ShowOrder(request.matches[1], response);
                   });
        server.Get("/register", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(RegisterPage(), htmlType);
        });
        server.Get("/lost-password", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(LostPasswordPage(), htmlType);
        });
        // The library calls this for its own errors and for error statuses set by the routes, so a
        // body that is already there, such as a refusal's XML, has to be left alone.
        server.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
            if (response.body.empty())
                response.set_content(NotFoundPage("Nothing here: " + request.method + " "
                                                  + ShowBytes(request.path) + " ("
                                                  + std::to_string(response.status) + ")."),
                                     htmlType);
        });
        server.set_exception_handler(
            [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
                response.status = 500;
                response.set_content(ReplyXml("", "The demo shop failed on this request."), xmlType);
            });
    }

    // Sets the library's own body limit to the same figure that TakeOrder counts against.
    void SetLimits() { server.set_payload_max_length(options.maxRequestBytes); }

    bool Listen(std::string& error)
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // plain SO_REUSEADDR, never SO_REUSEPORT: a second shop must fail, not share the port
        int yes = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(options.port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        errno = 0;
        // The chain stops at the first call that fails. The last one, getsockname, overwrites
        // address with the bound one, which is how a requested port 0 turns into the real port
        // below.
        if (listenFd < 0 || setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0
            || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || listen(listenFd, 64) != 0
            || getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            error = "cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": "
                    + (errno != 0 ? std::strerror(errno) : "bind failed")
                    + "; is another shop running? Choose another port with --port.";
            if (listenFd >= 0) close(listenFd);
            listenFd = -1;
            return false;
        }
        port = ntohs(address.sin_port);
        return true;
    }

    // Takes one client at a time and starts its thread once there is room. It owns a new socket
    // until the thread starts; from then on Serve closes it.
    void AcceptLoop()
    {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            // The 100 ms limit lets the loop notice stopping even when no client comes.
            if (poll(&p, 1, 100) <= 0) continue;
            const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::unique_lock<std::mutex> lock(connectionsMutex);
            // at the cap, the next client waits in the backlog until one ends
            connectionEnded.wait(lock, [this] {
                // This condition also acts: when the table is full it cuts off at most one idle
                // client, then returns false and keeps waiting. The end of that client's Serve
                // notifies, and the test runs again. Clearing idle keeps the same client from
                // being picked twice.
                if (stopping || connections.size() < static_cast<size_t>(kMaxConnections)) return true;
                for (auto& [client, idle] : connections)
                    // one whose request has already arrived is about to be served, not idle
                    if (idle && !RequestWaiting(client)) {
                        shutdown(client, SHUT_RD);  // its Serve sees the end and leaves
                        idle = false;
                        break;
                    }
                return false;
            });
            if (stopping) {
                close(fd);
                break;
            }
            // Entered under the lock before the thread starts, so Stop either finds this client in
            // the table or has set stopping before the check above.
            connections[fd] = true;
            std::thread([this, fd] { Serve(fd); }).detach();
        }
    }

    // Serves up to 16 requests on one connection. Each round marks the client idle, waits for
    // bytes, claims the connection back and only then starts the request's deadline, so the idle
    // wait does not eat into it.
    void Serve(int fd)
    {
        GuardedStream stream(fd);
        for (int count = 1; count <= kRequestsPerConnection && !stopping; ++count) {
            // the first request may take its time to start; a kept-alive one must come soon
            SetIdle(fd, true);
            if (!stream.HasBuffered()
                && !WaitFor(fd, POLLIN, Clock::now() + (count == 1 ? std::chrono::milliseconds(kRequestDeadline)
                                                                   : std::chrono::milliseconds(kKeepAliveMs))))
                break;
            // A shutdown by AcceptLoop makes the socket readable too, so the wait above succeeds;
            // only this result tells it from a real request.
            if (!SetIdle(fd, false)) break;  // made to give way while it waited
            stream.StartRequest();
            bool closed = false;
            // On the sixteenth request, or while stopping, the library is told to close after the
            // answer, so the client does not expect to send another.
            const bool served = server.process_request(stream, count == kRequestsPerConnection || stopping,
                                                       closed, nullptr);
            if (stream.HeadTooLarge()) {
                const char answer[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n";
                // The 1 leaves out the string's closing NUL.
                stream.WriteRaw(answer, sizeof answer - 1);
                break;
            }
            if (!served || closed) break;
        }
        shutdown(fd, SHUT_RDWR);
        {
            // out of the set before the number is free: accept may hand it out again at once
            std::lock_guard<std::mutex> lock(connectionsMutex);
            connections.erase(fd);
            // Wakes both AcceptLoop waiting for room and Stop waiting for an empty table.
            // Notifying under the lock keeps Stop from returning before this thread is done with
            // the condition variable.
            connectionEnded.notify_all();
        }
        close(fd);
    }

    // Polls with a zero time-out, so it does not block while AcceptLoop holds connectionsMutex. A
    // peer that has hung up also counts as waiting.
    static bool RequestWaiting(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    /// Marks fd as waiting for a request or not; false when the shop took its
    /// place away meanwhile (it is then no longer idle without having asked).
    bool SetIdle(int fd, bool idle)
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        bool& state = connections[fd];
        const bool wasIdle = state;
        state = idle;
        // Going idle always succeeds. Going busy succeeds only if the entry is still true;
        // AcceptLoop sets it to false when it takes the place away.
        return idle || wasIdle;
    }
};

DemoShop::DemoShop(ShopOptions options, std::ostream& console)
    : impl(std::make_unique<Impl>(std::move(options), console))
{
}

DemoShop::~DemoShop()
{
    Stop();
}

// Tries the orders log before binding, so a bad path fails without taking the port; the append
// mode creates a missing file and keeps an existing one. Limits and routes have to be in place
// before the listener thread starts, as requests may come at once.
bool DemoShop::Start(std::string& error)
{
    Impl& shop = *impl;
    if (!shop.options.ordersLog.empty()
        && !std::ofstream(shop.options.ordersLog, std::ios::app | std::ios::binary)) {
        error = "cannot write the orders log " + shop.options.ordersLog + ": "
                + std::strerror(errno);
        return false;
    }
    shop.SetLimits();
    shop.SetUpRoutes();
    if (!shop.Listen(error)) return false;
    shop.listener = std::thread([&shop] { shop.AcceptLoop(); });
    return true;
}

// Does nothing when the shop never started or has already stopped, so the destructor may call it
// after an explicit Stop.
void DemoShop::Stop()
{
    Impl& shop = *impl;
    if (!shop.listener.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(shop.connectionsMutex);
        shop.stopping = true;
        shop.connectionEnded.notify_all();
        // wakes connections waiting for a request; an answer under way is still sent
        for (const auto& client : shop.connections) shutdown(client.first, SHUT_RD);
    }
    // The listener has to end before its socket is closed, since AcceptLoop still polls that
    // number.
    shop.listener.join();
    close(shop.listenFd);
    std::unique_lock<std::mutex> lock(shop.connectionsMutex);
    // The serving threads are detached and cannot be joined; the empty table is the sign that they
    // have finished with the shared state.
    shop.connectionEnded.wait(lock, [&shop] { return shop.connections.empty(); });
}

int DemoShop::Port() const
{
    return impl->port;
}

std::string DemoShop::BaseUrl() const
{
    return impl->BaseUrl();
}

// Refused orders count too. The count is never reset, so once one order has been answered every
// later call returns true at once.
bool DemoShop::WaitForOrder(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->answered.wait_for(lock, timeout, [this] { return impl->answeredCount > 0; });
}
