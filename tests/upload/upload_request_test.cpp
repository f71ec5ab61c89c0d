// What reaches the web service: the form body byte for byte, as the server decodes it, and the headers.
#include "loopback_servers.h"
#include "upload/upload_barcodes.h"
#include <gtest/gtest.h>

namespace
{

// Each case pairs a login, a password and barcodes with the exact form body they must produce. The
// parameterised test points a ServiceConfig at a local RecordingServer, uploads, and checks the
// single recorded request twice: as raw bytes, then field by field after decoding. A separate test
// uses a URL with its own path and query to check the method, path and headers.
struct BodyCase
{
    const char* name;
    wxString login;
    wxString password;
    std::vector<std::string> barcodes;
    std::string body;
};

// All records share one fixed time. No expected body contains it, so a time that slipped into the
// form would fail the byte comparison.
BarcodeList Records(const std::vector<std::string>& barcodes)
{
    BarcodeList records;
    for (const std::string& data : barcodes) records.push_back({"2024-05-06 10:11:12", data});
    return records;
}

// GoogleTest finds this overload through the namespace of BodyCase, so it must stay beside the
// struct.
void PrintTo(const BodyCase& c, std::ostream* out)
{
    *out << c.name;
}

class RequestBody : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P(RequestBody, ArrivesByteForByteAndDecodesToTheOriginal)
{
    const BodyCase& c = GetParam();
    RecordingServer server;
    ServiceConfig service;
    service.webserviceUrl = server.Url();
    wxString target = "http://shop.test/default";

    EXPECT_EQ(200, UploadBarcodes(c.login, c.password, Records(c.barcodes), service, target));

    const auto requests = server.Requests();
    // An assertion that ends the test, since requests[0] below needs at least one element.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(c.body, requests[0].body);
    // Comparing with a one-element list also fails when the field arrives twice.
    EXPECT_EQ(std::vector<std::string>{std::string(c.login.utf8_str())}, requests[0].Field("login"));
    EXPECT_EQ(std::vector<std::string>{std::string(c.password.utf8_str())}, requests[0].Field("password"));
    EXPECT_EQ(c.barcodes, requests[0].Field("barcodes[]"));
}

// In "a&b+c%d e=f" the space becomes "+", so the real plus has to travel as %2B. The scanner
// literal is split after \x1D because the hex escape would otherwise swallow the digits "01"; its
// length of 7 counts ], C, 1, \x1D, 0, 1 and \xFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, RequestBody,
    ::testing::Values(
        BodyCase{"OneBarcode", "anna", "pw", {"4001"}, "login=anna&password=pw&barcode_number=1&barcodes[]=4001"},
        BodyCase{"PasswordWithFormCharacters", "anna", "a&b+c%d e=f", {"1"},
                 "login=anna&password=a%26b%2Bc%25d+e%3Df&barcode_number=1&barcodes[]=1"},
        BodyCase{"AccentedUserNameAsUtf8", wxString::FromUTF8("Zo\xC3\xAB M\xC3\xBCller"), "pw", {"1"},
                 "login=Zo%C3%AB+M%C3%BCller&password=pw&barcode_number=1&barcodes[]=1"},
        BodyCase{"OnlyLettersDigitsAndStarDashDotUnderscoreKept", "Az09*-._~!'()", "", {"1"},
                 "login=Az09*-._%7E%21%27%28%29&password=&barcode_number=1&barcodes[]=1"},
        BodyCase{"EmptyDataStillSendsTheField", "anna", "pw", {""},
                 "login=anna&password=pw&barcode_number=1&barcodes[]="},
        BodyCase{"ScannerBytesSentRaw", "anna", "pw", {std::string("]C1\x1D" "01\xFF", 7)},
                 "login=anna&password=pw&barcode_number=1&barcodes[]=%5DC1%1D01%FF"},
        BodyCase{"TwoBarcodesInOrder", "anna", "pw", {"4001", "4002"},
                 "login=anna&password=pw&barcode_number=2&barcodes[]=4001&barcodes[]=4002"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(RequestHeaders, PostWithTheAgentAndFormContentType)
{
    RecordingServer server;
    ServiceConfig service;
    service.webserviceUrl = server.Url("/api/order?shop=7");
    wxString target;

    UploadBarcodes("anna", "pw", Records({"4001"}), service, target);

    const auto requests = server.Requests();
    ASSERT_EQ(1u, requests.size());
    const RecordedRequest& request = requests[0];
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ("/api/order", request.path);
    EXPECT_EQ(1u, request.headers.count("user-agent"));
    EXPECT_EQ("libcurl-agent/1.0", request.headers.find("user-agent")->second);
    EXPECT_EQ("application/x-www-form-urlencoded", request.headers.find("content-type")->second);
}

}  // namespace
