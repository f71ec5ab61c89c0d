// What the upload makes of the web service's answer: the status it returns and the page it picks.
#include "loopback_servers.h"
#include "upload/upload_barcodes.h"
#include <gtest/gtest.h>

namespace
{

const wxString kDefaultPage = "http://shop.test/default";

int Upload(const wxString& url, wxString& target)
{
    ServiceConfig service;
    service.webserviceUrl = url;
    return UploadBarcodes("anna", "pw", {{"t", "4001"}}, service, target);
}

class StatusCode : public ::testing::TestWithParam<int>
{
};

// The page is taken from any status's reply: a 206 opens it after its message.
TEST_P(StatusCode, IsReturnedAndTheReplyIsRead)
{
    RecordingServer server;
    server.Reply(GetParam(), "<reply><redirecturl>http://shop.test/order/7</redirecturl></reply>");
    wxString target = kDefaultPage;

    EXPECT_EQ(GetParam(), Upload(server.Url(), target));
    EXPECT_EQ("http://shop.test/order/7", target);
}

INSTANTIATE_TEST_SUITE_P(Codes, StatusCode, ::testing::Values(200, 206, 401, 403, 404, 500));

TEST(StatusCode, NoServerGivesZeroAndKeepsThePage)
{
    ClosedPort closed;
    wxString target = kDefaultPage;

    EXPECT_EQ(0, Upload(closed.Url(), target));
    EXPECT_EQ(kDefaultPage, target);
}

struct ReplyCase
{
    const char* name;
    std::string body;
    wxString target;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class Reply : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(Reply, SetsTheTarget)
{
    RecordingServer server;
    server.Reply(200, GetParam().body);
    wxString target = kDefaultPage;

    EXPECT_EQ(200, Upload(server.Url(), target));
    EXPECT_EQ(GetParam().target, target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Reply,
    ::testing::Values(
        ReplyCase{"LastOfTwoWins",
                  "<r><redirecturl>http://a.test/1</redirecturl><redirecturl>http://a.test/2</redirecturl></r>",
                  "http://a.test/2"},
        ReplyCase{"NestedOneIgnored", "<r><order><redirecturl>http://a.test/nested</redirecturl></order></r>",
                  kDefaultPage},
        ReplyCase{"RootItselfIsNotAChild", "<redirecturl>http://a.test/root</redirecturl>", kDefaultPage},
        ReplyCase{"NamesAreCaseSensitive", "<r><RedirectURL>http://a.test/case</RedirectURL><ok/></r>", kDefaultPage},
        ReplyCase{"EmptyBodyKeepsThePage", "", kDefaultPage},
        ReplyCase{"MalformedKeepsThePage", "<r><redirecturl>http://a.test/cut</redirecturl>", kDefaultPage},
        ReplyCase{"EmptyRedirectEmptiesThePage", "<r><redirecturl/></r>", ""},
        ReplyCase{"CdataContent", "<r><redirecturl><![CDATA[http://a.test/?x=1&y=2]]></redirecturl></r>",
                  "http://a.test/?x=1&y=2"},
        ReplyCase{"DeclaredEncodingHonoured",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><redirecturl>http://a.test/caf\xE9</redirecturl></r>",
                  wxString::FromUTF8("http://a.test/caf\xC3\xA9")},
        ReplyCase{"PrettyPrintedAddressTrimmed", "<r>\n  <redirecturl>\n    http://a.test/7 \t\r\n  </redirecturl>\n</r>",
                  "http://a.test/7"},
        ReplyCase{"InnerSpaceKept", "<r><redirecturl> http://a.test/a b </redirecturl></r>", "http://a.test/a b"},
        ReplyCase{"BlankAddressEmptiesThePage", "<r><redirecturl> \n </redirecturl></r>", ""},
        ReplyCase{"DeepNestingUnderTheReplyCapKeepsThePage",
                  "<r><redirecturl>http://a.test/deep</redirecturl>" + [] {
                      std::string open;
                      for (int i = 0; i < 140000; ++i) open += "<a>";
                      return open;
                  }(), kDefaultPage}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

struct AddressCase
{
    const char* url;
    bool web;
};

class WebAddress : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(WebAddress, OnlyHttpWithAHost)
{
    EXPECT_EQ(GetParam().web, IsWebAddress(GetParam().url)) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebAddress,
    ::testing::Values(AddressCase{"http://shop.test/order?id=7", true}, AddressCase{"HTTPS://Shop.Test", true},
                      AddressCase{"https://user@shop.test:8443/", true}, AddressCase{"http://[::1]:8080/", true},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"/etc/passwd", false},
                      AddressCase{"javascript:alert(1)", false}, AddressCase{"", false},
                      AddressCase{"http://", false}, AddressCase{"http://:80/x", false},
                      AddressCase{"https:shop.test", false}, AddressCase{"http://shop.test/\n--new-window", false},
                      AddressCase{" http://shop.test/", false}));

}  // namespace

namespace {
struct LoggedAddress
{
    const char* url;
    const char* shown;
    const char* secret;  // must not appear; nullptr when the address holds none
};

class AddressInTheLog : public ::testing::TestWithParam<LoggedAddress>
{
};

TEST_P(AddressInTheLog, ShowsWhereTheRequestGoesAndNoSecret)
{
    const wxString shown = AddressForLog(wxString::FromUTF8(GetParam().url));
    EXPECT_EQ(std::string(shown.utf8_str()), GetParam().shown) << GetParam().url;
    if (GetParam().secret)
        EXPECT_EQ(shown.Find(GetParam().secret), wxNOT_FOUND) << GetParam().url;
}

// One row per address: those libcurl sends to are shown as it reads them, those it
// cannot read are not shown at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressInTheLog,
    ::testing::Values(
        LoggedAddress{"demo:s3cretpw@127.0.0.1:8765/api/orders", "http://127.0.0.1:8765/api/orders", "s3cret"},
        LoggedAddress{"http://user:pa/ss@host/api", "(an address libcurl cannot read)", "pa"},
        LoggedAddress{"http://user:p?ss@host/api", "(an address libcurl cannot read)", "p?ss"},
        LoggedAddress{"https://anna:geheim@shop.test:8443/api/orders?key=k3y#t0ken", "https://shop.test:8443/api/orders",
                      "geheim"},
        LoggedAddress{"https://shop.test/api/orders?session=abc", "https://shop.test/api/orders", "abc"},
        LoggedAddress{"http://shop.test", "http://shop.test/", nullptr},
        LoggedAddress{"http://[::1]:8080/x", "http://[::1]:8080/x", nullptr},
        LoggedAddress{"shop.test/api", "http://shop.test/api", nullptr},
        LoggedAddress{"http://shop.test/a\nkorvel-scanner: forged", "(an address libcurl cannot read)", "forged"},
        LoggedAddress{"", "(no address)", nullptr}));
}  // namespace
