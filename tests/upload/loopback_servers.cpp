#include "loopback_servers.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

const int kGuardMs = 20000;

// libcurl honours the proxy variables; the loopback servers must be reached directly.
const bool kProxiesCleared = [] {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    return true;
}();

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int BoundLoopbackSocket(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool WaitReadable(int fd, int milliseconds)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) == 1;
}

}  // namespace

RecordingServer::RecordingServer() : server(std::make_unique<httplib::Server>())
{
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded{request.method, request.path, request.body, {}, {}};
        for (const auto& header : request.headers) recorded.headers.emplace(Lower(header.first), header.second);
        for (const auto& field : request.params) recorded.formFields.emplace(field.first, field.second);
        std::lock_guard<std::mutex> guard(lock);
        if (onRequest)
            onRequest();
        requests.push_back(recorded);
        response.status = status;
        if (!location.empty()) response.set_header("Location", location);
        response.set_content(body, "text/xml");
    };
    server->Post(".*", handler);
    server->Get(".*", handler);
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("test server could not bind");
    thread = std::thread([this] { server->listen_after_bind(); });
    // stop() does nothing before the loop has started, so the destructor could wait for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server->is_running())
    {
        server->stop();
        thread.join();
        throw std::runtime_error("test server did not start");
    }
}

RecordingServer::~RecordingServer()
{
    server->stop();
    thread.join();
}

void RecordingServer::Reply(int newStatus, const std::string& newBody, const std::string& newLocation)
{
    std::lock_guard<std::mutex> guard(lock);
    status = newStatus;
    body = newBody;
    location = newLocation;
}

void RecordingServer::OnRequest(std::function<void()> hook)
{
    std::lock_guard<std::mutex> guard(lock);
    onRequest = std::move(hook);
}

wxString RecordingServer::Url(const std::string& path) const
{
    return wxString::Format("http://127.0.0.1:%d%s", port, path);
}

std::vector<RecordedRequest> RecordingServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

RawServer::RawServer(Script script)
{
    listener = BoundLoopbackSocket(port);
    listen(listener, 4);
    thread = std::thread([this, script] {
        if (!WaitReadable(listener, kGuardMs)) return;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        script(connection);
        close(connection);
    });
}

RawServer::~RawServer()
{
    Join();
    close(listener);
}

void RawServer::Join()
{
    if (thread.joinable()) thread.join();
}

wxString RawServer::Url() const
{
    return wxString::Format("http://127.0.0.1:%d/upload", port);
}

bool ReadWholeRequest(int connection)
{
    std::string received;
    size_t headEnd = std::string::npos;
    size_t wanted = 0;
    char chunk[4096];
    while (headEnd == std::string::npos || received.size() < headEnd + 4 + wanted)
    {
        if (!WaitReadable(connection, kGuardMs)) return false;
        const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        received.append(chunk, static_cast<size_t>(n));
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos)
        {
            const std::string head = Lower(received.substr(0, headEnd));
            const size_t field = head.find("content-length:");
            if (field != std::string::npos) wanted = std::stoul(head.substr(field + 15));
        }
    }
    return true;
}

bool SendAll(int connection, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void ResetConnection(int connection)
{
    const linger abort{1, 0};
    setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

bool PeerHangsUpWithin(int connection, int guardMilliseconds)
{
    char chunk[4096];
    for (;;)
    {
        if (!WaitReadable(connection, guardMilliseconds)) return false;
        const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
        if (n <= 0) return true;
    }
}

ClosedPort::ClosedPort()
{
    fd = BoundLoopbackSocket(port);
}

ClosedPort::~ClosedPort()
{
    close(fd);
}

wxString ClosedPort::Url() const
{
    return wxString::Format("http://127.0.0.1:%d/upload", port);
}
