// Servers that misbehave: the upload must end, keep the program alive and never act on a broken reply.
#include "loopback_servers.h"
#include "tests/support/test_env.h"
#include "upload/upload_barcodes.h"
#include <atomic>
#include <gtest/gtest.h>
#include <wx/log.h>

namespace
{

const wxString kDefaultPage = "http://shop.test/default";
const std::string kEvilReply = "<r><redirecturl>http://evil.test/</redirecturl></r>";

UploadLimits ShortLimits()
{
    UploadLimits limits;
    limits.connectTimeoutSeconds = 2;
    limits.lowSpeedSeconds = 1;
    return limits;
}

int Upload(const wxString& url, wxString& target, const UploadLimits& limits = UploadLimits(),
           const wxString& password = "pw")
{
    ServiceConfig service;
    service.webserviceUrl = url;
    return UploadBarcodes("anna", password, {{"t", "4001"}}, service, target, limits);
}

TEST(Faults, SilentServerIsGivenUpWithinTheLimits)
{
    std::atomic<bool> clientGaveUp{false};
    RawServer server([&](int connection) {
        ReadWholeRequest(connection);
        // The guard is far beyond the limits: reaching it means the client would have waited for ever.
        clientGaveUp = PeerHangsUpWithin(connection, 60000);
    });
    wxString target = kDefaultPage;

    EXPECT_EQ(0, Upload(server.Url(), target, ShortLimits()));
    server.Join();
    EXPECT_TRUE(clientGaveUp);
    EXPECT_EQ(kDefaultPage, target);
}

struct Trickle
{
    const char* title;
    std::string head;  // sent at once; then one byte every half second
    bool thenSilent;   // or nothing more, the connection left open
};

class TricklingShop : public ::testing::TestWithParam<Trickle>
{
};

// A byte every half second passes every low-speed check for as long as it
// trickles: only the bound on the whole upload ends it, as not reached.
TEST_P(TricklingShop, IsGivenUpAtTheBoundAsNotReached)
{
    std::atomic<bool> clientGaveUp{false};
    RawServer server([&](int connection) {
        if (!ReadWholeRequest(connection)) return;
        SendAll(connection, GetParam().head);
        if (GetParam().thenSilent) {
            clientGaveUp = PeerHangsUpWithin(connection, 60000);
            return;
        }
        // the guard is far beyond the bound: reaching it means the client would wait for days
        for (int i = 0; i < 120 && !clientGaveUp; ++i)
            clientGaveUp = !SendAll(connection, "<") || PeerHangsUpWithin(connection, 500);
    });
    UploadLimits limits;
    ASSERT_EQ(limits.totalSeconds, kUploadBoundSeconds);  // the program's uploads run under this bound
    limits.totalSeconds = 2;
    if (GetParam().thenSilent) {
        limits.lowSpeedSeconds = 1;
        limits.totalSeconds = 30;
    }
    wxString target = kDefaultPage;

    EXPECT_EQ(0, Upload(server.Url(), target, limits));
    server.Join();
    EXPECT_TRUE(clientGaveUp);
    EXPECT_EQ(kDefaultPage, target);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TricklingShop,
    ::testing::Values(Trickle{"Body", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000000\r\n\r\n", false},
                      Trickle{"Headers", "HTTP/1.1 200 OK\r\nX-Slow: ", false},
                      // stalls below the low-speed limit, not the bound
                      Trickle{"BodyThenSilence", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<r>", true}),
    [](const ::testing::TestParamInfo<Trickle>& info) { return std::string(info.param.title); });

TEST(Faults, HugeReplyIsCutOffButTheStatusStays)
{
    RawServer server([](int connection) {
        if (!ReadWholeRequest(connection)) return;
        const size_t size = 5 * 1024 * 1024;
        std::string body = "<r><redirecturl>http://evil.test/</redirecturl><pad>";
        body.resize(size - 10, 'A');
        body += "</pad></r>";
        SendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    wxString target = kDefaultPage;

    EXPECT_EQ(200, Upload(server.Url(), target));
    EXPECT_EQ(kDefaultPage, target);
}

struct CapCase
{
    size_t limit;
    bool read;
};

class ReplyCap : public ::testing::TestWithParam<CapCase>
{
};

TEST_P(ReplyCap, AReplyUpToTheLimitIsRead)
{
    RecordingServer server;
    server.Reply(206, kEvilReply);
    UploadLimits limits;
    limits.maxReplyBytes = GetParam().limit;
    wxString target = kDefaultPage;

    EXPECT_EQ(206, Upload(server.Url(), target, limits));
    EXPECT_EQ(GetParam().read ? "http://evil.test/" : kDefaultPage, target);
}

INSTANTIATE_TEST_SUITE_P(Edges, ReplyCap,
                         ::testing::Values(CapCase{kEvilReply.size(), true}, CapCase{kEvilReply.size() - 1, false}));

class BrokenAfterStatusLine : public ::testing::TestWithParam<bool>
{
};

// The reply is whole XML but shorter than announced: it must not be acted on.
TEST_P(BrokenAfterStatusLine, ReturnsThatStatusAndIgnoresTheReply)
{
    const bool reset = GetParam();
    RawServer server([reset](int connection) {
        if (!ReadWholeRequest(connection)) return;
        SendAll(connection, "HTTP/1.1 206 Partial Content\r\nContent-Length: 1000\r\n\r\n" + kEvilReply);
        if (reset) ResetConnection(connection);
    });
    wxString target = kDefaultPage;

    EXPECT_EQ(206, Upload(server.Url(), target, ShortLimits()));
    EXPECT_EQ(kDefaultPage, target);
}

INSTANTIATE_TEST_SUITE_P(Ends, BrokenAfterStatusLine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Reset" : "Closed");
                         });

TEST(Faults, OnlyWebProtocolsAreUsed)
{
    const wxString folder = MakeTempFolder("upload-file-url");
    WriteFileBytes(folder + "/reply.xml", kEvilReply);
    wxString target = kDefaultPage;

    EXPECT_EQ(0, Upload("file://" + folder + "/reply.xml", target));
    EXPECT_EQ(kDefaultPage, target);
}

TEST(Faults, RedirectsAreNotFollowed)
{
    RecordingServer server;
    server.Reply(302, "", "/elsewhere");
    wxString target = kDefaultPage;

    EXPECT_EQ(302, Upload(server.Url(), target));
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ("/upload", server.Requests()[0].path);
}

/// Keeps every logged line while it is the active log target.
class CapturedLog : public wxLog
{
public:
    CapturedLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~CapturedLog() override { wxLog::SetActiveTarget(previous); }
    std::string text;

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { text += std::string(message.utf8_str()) + "\n"; }

private:
    wxLog* previous;
};

class FailureLog : public ::testing::TestWithParam<std::string>
{
};

// A failure leaves its cause in the log, and the password stays out of it.
TEST_P(FailureLog, NamesTheAddressButNotThePassword)
{
    const std::string kind = GetParam();
    ClosedPort closed;
    RecordingServer server;
    server.Reply(200, kind == "malformed" ? "<r>" : std::string(4096, 'x'));
    UploadLimits limits;
    limits.maxReplyBytes = 1024;
    const wxString url = kind == "refused" ? closed.Url() : server.Url();
    wxString target = kDefaultPage;

    std::string logged;
    {
        CapturedLog log;
        Upload(url, target, limits, "Geheim&Pa55");
        logged = log.text;
    }
    EXPECT_NE(std::string::npos, logged.find(url.utf8_str())) << logged;
    EXPECT_EQ(std::string::npos, logged.find("Geheim")) << logged;
    EXPECT_EQ(std::string::npos, logged.find("password")) << logged;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailureLog, ::testing::Values("refused", "malformed", "toolong"));

}  // namespace
