#pragma once
// Servers on 127.0.0.1 for the upload tests: a well-behaved one that records what it gets,
// and a raw socket one whose script can misbehave in ways a real web server would not.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <wx/string.h>

/// Shows a wxString as text, not as a list of characters, when an expectation fails.
inline void PrintTo(const wxString& text, std::ostream* out)
{
    *out << '"' << text.utf8_str().data() << '"';
}

namespace httplib
{
class Server;
}

struct RecordedRequest
{
    std::string method;
    std::string path;
    std::string body;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::multimap<std::string, std::string> formFields;

    /// Every value posted under the form field's name, in the order sent.
    std::vector<std::string> Field(const std::string& name) const
    {
        std::vector<std::string> values;
        const auto range = formFields.equal_range(name);
        for (auto it = range.first; it != range.second; ++it)
            values.push_back(it->second);
        return values;
    }
};

/// Answers every request to any path with the status and body set beforehand.
class RecordingServer
{
public:
    RecordingServer();
    ~RecordingServer();

    void Reply(int status, const std::string& body, const std::string& location = "");
    /// Runs on the server's thread as each request arrives, before it is answered.
    void OnRequest(std::function<void()> hook);
    wxString Url(const std::string& path = "/upload") const;
    std::vector<RecordedRequest> Requests() const;

private:
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex lock;
    std::vector<RecordedRequest> requests;
    int status = 200;
    std::string body;
    std::string location;
    std::function<void()> onRequest;
};

/// Accepts one connection and hands it to the script on its own thread. Every wait inside is
/// bounded, so a client that misbehaves cannot hang the test.
class RawServer
{
public:
    using Script = std::function<void(int connection)>;
    explicit RawServer(Script script);
    ~RawServer();  // waits for the script to end

    wxString Url() const;
    void Join();

private:
    int listener = -1;
    int port = 0;
    std::thread thread;
};

/// Reads the request head and its Content-Length body; false on time-out or a closed peer.
bool ReadWholeRequest(int connection);
/// Sends all bytes, stopping quietly when the peer has gone.
bool SendAll(int connection, const std::string& bytes);
/// Closes with a reset (RST) instead of an orderly end.
void ResetConnection(int connection);
/// Waits until the peer closes; false when it is still there after the guard's time.
bool PeerHangsUpWithin(int connection, int guardMilliseconds);

/// A port on 127.0.0.1 that is held but where nothing listens, so connections are refused.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    wxString Url() const;

private:
    int fd = -1;
    int port = 0;
};
