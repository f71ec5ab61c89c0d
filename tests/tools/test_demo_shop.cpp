// The demo shop, served in-process on a free port of 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "shop_client.h"
#include "tools/demo-shop/accounts.h"
#include "tools/demo-shop/demo_shop.h"
#include "tools/demo-shop/form_decoding.h"
#include "tools/demo-shop/shop_text.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(FormDecoding, DecodesLikeABrowserKeepingRawBytes)
{
    // A plus sign must become a space and %XX one raw byte, zero and 0xFF included, while an
    // incomplete or non-hex escape such as %4 or %zz stays as typed. Empty pieces between
    // ampersands vanish, a piece without an equals sign is a name with an empty value, and only
    // the first equals sign splits, so y=1=2 gives the value 1=2.
    const struct
    {
        std::string body;
        Fields fields;
    } cases[] = {
        {"login=demo&password=p%26ss+w%25rd", {{"login", "demo"}, {"password", "p&ss w%rd"}}},
        {"barcodes%5B%5D=A%1dB", {{"barcodes[]", "A\x1D" "B"}}},
        {"a=%00%FF", {{"a", std::string("\0\xFF", 2)}}},
        {"a=100%&b=%zz&c=%4", {{"a", "100%"}, {"b", "%zz"}, {"c", "%4"}}},
        {"&&x&=v&y=1=2", {{"x", ""}, {"", "v"}, {"y", "1=2"}}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeForm(c.body), c.fields) << c.body;
}

TEST(FormDecoding, OrderKeepsBarcodesInOrderAndCountMustBeExact)
{
    // The barcodes are mixed with other fields on purpose: their own order must survive. The empty
    // one counts too, which makes three and matches barcode_number=3.
    const OrderForm form = ReadOrderForm("barcodes[]=2&login=a&barcode_number=3&barcodes[]=1&barcodes[]=");
    EXPECT_EQ(form.barcodes, (std::vector<std::string>{"2", "1", ""}));
    EXPECT_TRUE(CountMatches(form));
    EXPECT_FALSE(form.hasPassword);

    // The count is compared as exact text, not as a number, so 01 is refused for one barcode. The
    // +1 case reaches the comparison as a space and a 1, since decoding turns the plus into a
    // space. A missing count never passes as a match here, even with a barcode present.
    const struct
    {
        std::string body;
        bool matches;
    } counts[] = {
        {"barcode_number=1&barcodes[]=x", true},
        {"barcode_number=01&barcodes[]=x", false},
        {"barcode_number=+1&barcodes[]=x", false},
        {"barcodes[]=x", false},
        {"barcode_number=2&barcodes[]=x", false},
    };
    for (const auto& c : counts) EXPECT_EQ(CountMatches(ReadOrderForm(c.body)), c.matches) << c.body;
}

TEST(ShopText, ShowBytesEscapesWhatCannotBePrinted)
{
    // Escaping works byte by byte, so the two UTF-8 bytes of one accented letter come out as two
    // escapes.
    const std::pair<std::string, std::string> cases[] = {
        {"4001 AB-x", "4001 AB-x"},
        {"A\x1D" "B", "A\\x1DB"},
        {"\n\x7F", "\\x0A\\x7F"},
        {"zo\xC3\xAB", "zo\\xC3\\xAB"},
        {std::string("\0", 1), "\\x00"},
        {"a\\x1D", "a\\\\x1D"}, // a real backslash cannot pass for an escape
    };
    for (const auto& [bytes, shown] : cases) EXPECT_EQ(ShowBytes(bytes), shown);
}

TEST(Accounts, ReadsUserColonPasswordLines)
{
    Accounts accounts;
    std::string error;
    // Covers a Windows line end, a blank line and a comment line, none of which may become an
    // account or part of a password. Only the first colon splits, so kim's password is "a:b c".
    ASSERT_TRUE(ParseAccounts("demo:demo123\r\n\n# staff\nanna:p&ss w%rd\nkim:a:b c\n", accounts, error));
    EXPECT_EQ(accounts, (Accounts{{"demo", "demo123"}, {"anna", "p&ss w%rd"}, {"kim", "a:b c"}}));

    for (const std::string bad : {"demo:1\nnocolon\n", "demo:1\n:secret\n"}) {
        EXPECT_FALSE(ParseAccounts(bad, accounts, error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

// Runs a real shop inside the test process and talks to it over HTTP. StartShop must come before
// Post, Get and Output, which all use the shop it creates; Output belongs at the end of a test
// because it stops the shop.
class DemoShopTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The shop goes first, so that it is gone before the folder holding its order log is
        // deleted.
        shop.reset();
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    void StartShop(ShopOptions options = {})
    {
        folder = MakeScratchFolder();
        // Port 0 makes the system pick a free port, so tests running side by side do not collide;
        // BaseUrl then tells the real one. The port and log path set here replace whatever the
        // caller put in options.
        options.port = 0;
        options.ordersLog = folder + "/orders.log";
        shop = std::make_unique<DemoShop>(options, console);
        std::string error;
        ASSERT_TRUE(shop->Start(error)) << error;
    }

    ShopReply Post(const std::string& body, const std::string& type = "application/x-www-form-urlencoded")
    {
        return Fetch(shop->BaseUrl() + "/api/orders", &body, type);
    }

    ShopReply Get(const std::string& path) { return Fetch(shop->BaseUrl() + path); }

    /// What the shop printed and logged; stops it first.
    std::pair<std::string, std::string> Output()
    {
        shop->Stop();
        std::ifstream log(folder + "/orders.log", std::ios::binary);
        std::ostringstream text;
        text << log.rdbuf();
        return {console.str(), text.str()};
    }

    std::string folder;
    std::ostringstream console;
    // Declared after console, which the shop writes to, so that console is destroyed later than
    // the shop.
    std::unique_ptr<DemoShop> shop;
};

TEST_F(DemoShopTest, AnswersByAccountAndCount)
{
    // Holds a zero byte near its end, so the table builds the string from the array's size less
    // the terminator; a plain C string would stop at that byte.
    const char malformed[] = "%%%&&==&\x01\xFF%\0=";
    // The unencoded password shows why encoding matters: the raw ampersand ends the field, so the
    // shop sees the password "p" and answers 401. A wrong count is no refusal: one barcode against
    // a count of 3 gives 206, and the order is still kept.
    const struct
    {
        const char* name;
        std::string body;
        long status;
    } cases[] = {
        {"accepted", "login=demo&password=demo123&barcode_number=2&barcodes[]=4001&barcodes[]=4002", 200},
        {"encoded password", "login=anna&password=p%26ss+w%25rd&barcode_number=1&barcodes[]=4001", 200},
        {"UTF-8 user", "login=zo%C3%AB&password=demo123&barcode_number=1&barcodes[]=4001", 200},
        {"count mismatch keeps what came", "login=demo&password=demo123&barcode_number=3&barcodes[]=4001", 206},
        {"wrong password", "login=demo&password=demo124&barcode_number=1&barcodes[]=4001", 401},
        {"password not encoded", "login=anna&password=p&ss w%rd&barcode_number=1&barcodes[]=4001", 401},
        {"unknown user", "login=nobody&password=demo123&barcode_number=1&barcodes[]=4001", 401},
        {"no password field", "login=demo&barcode_number=1&barcodes[]=4001", 401},
        {"blocked", "login=blocked&password=demo123&barcode_number=1&barcodes[]=4001", 403},
        {"malformed", std::string(malformed, sizeof malformed - 1), 401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartShop();
        const ShopReply reply = Post(c.body);
        EXPECT_EQ(reply.status, c.status);
        // Both 200 and 206 store the order and answer with its address. The number is 1 in every
        // case because each case starts its own shop.
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.body, "<?xml version=\"1.0\" encoding=\"utf-8\"?><reply><redirecturl>"
                                      + shop->BaseUrl() + "/orders/1</redirecturl></reply>");
            EXPECT_NE(Get("/orders/1").body.find("<li><code>4001</code></li>"), std::string::npos);
        } else {
            // A refusal still answers in the reply format but without an address, and the 404 for
            // the latest order proves that nothing was stored.
            EXPECT_NE(reply.body.find("<reply>"), std::string::npos) << reply.body;
            EXPECT_EQ(RedirectUrl(reply.body), "") << reply.body;
            EXPECT_EQ(Get("/orders/latest").status, 404);
        }
        // Called by hand so that the next case gets a new shop and folder. The framework calls it
        // once more after the test, which does no harm: the pointer is already empty and removing
        // a missing folder is not an error.
        TearDown();
    }
}

TEST_F(DemoShopTest, OrderPageListsBarcodesEscapedAndLogsHideThePassword)
{
    StartShop();
    const ShopReply reply = Post("login=anna&password=p%26ss+w%25rd&barcode_number=3"
                                 "&barcodes[]=4001&barcodes[]=A%1DB&barcodes[]=%3Cb%3E");
    ASSERT_EQ(reply.status, 200);
    const ShopReply page = Fetch(RedirectUrl(reply.body));
    ASSERT_EQ(page.status, 200);
    const size_t first = page.body.find("<li><code>4001</code></li>");
    const size_t second = page.body.find("<li><code>A\\x1DB</code></li>");
    const size_t third = page.body.find("<li><code>&lt;b&gt;</code></li>");
    // A failed find gives npos, the largest value of its type. If the first or second entry were
    // missing, its comparison with the next would be false; only the third needs its own check.
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << page.body;
    EXPECT_EQ(Get("/orders/latest").body, page.body);

    const auto [printed, logged] = Output();
    // The log keeps <b> as it came, while the page above must show it as HTML entities. Comparing
    // the whole line also proves that no password was added to it.
    const std::string line =
        "order 1: status 200, user \"anna\", 3 barcode(s), barcode_number \"3\": \"4001\" \"A\\x1DB\" \"<b>\"\n";
    EXPECT_EQ(printed, line);
    EXPECT_EQ(logged, line);
}

TEST_F(DemoShopTest, LogNeverHoldsThePasswordEvenWhenRefused)
{
    StartShop();
    EXPECT_EQ(Post("login=demo&password=Hunter2secret&barcode_number=1&barcodes[]=1").status, 401);
    const auto [printed, logged] = Output();
    EXPECT_NE(logged.find("refused: status 401, user \"demo\""), std::string::npos) << logged;
    // Looking for just the start of the password also catches one that was cut short before
    // logging.
    EXPECT_EQ((printed + logged).find("Hunter2"), std::string::npos);
}

TEST_F(DemoShopTest, ForcedStatusOverridesAGoodOrder)
{
    ShopOptions options;
    // The order below is valid and would get 200, so the 500 can only come from this option. It
    // must also keep the order from being stored.
    options.forcedStatus = 500;
    StartShop(options);
    const ShopReply reply = Post("login=demo&password=demo123&barcode_number=1&barcodes[]=4001");
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(RedirectUrl(reply.body), "");
    EXPECT_EQ(Get("/orders/latest").status, 404);
}

TEST_F(DemoShopTest, RefusesBadRequestsAndKeepsServing)
{
    StartShop();
    const std::string good = "login=demo&password=demo123&barcode_number=1&barcodes[]=4001";
    EXPECT_EQ(Post(good, "text/plain").status, 415);
    // The body is the good order plus a barcode of 1,048,576 digits, so it is a little over 1 MiB.
    // The plain order after it shows that neither refusal stopped the shop.
    EXPECT_EQ(Post(good + "&barcodes[]=" + std::string(1024 * 1024, '7')).status, 413);
    EXPECT_EQ(Post(good).status, 200);
}

TEST_F(DemoShopTest, TakesAnOrderOfThousandsOfBarcodes)
{
    StartShop();
    std::string body = "login=demo&password=demo123&barcode_number=3000";
    // The barcodes run from 8712345610000 to 8712345612999, 13 digits each. Finding the last one
    // directly before the end of the list shows that the tail was not cut off.
    for (int i = 0; i < 3000; ++i) body += "&barcodes[]=87123456" + std::to_string(10000 + i);
    ASSERT_EQ(Post(body).status, 200);
    EXPECT_NE(Get("/orders/1").body.find("<li><code>8712345612999</code></li>\n</ol>"), std::string::npos);
}

TEST_F(DemoShopTest, ServesPagesAndNothingElse)
{
    StartShop();
    // The number of twenty nines does not fit in 64 bits and must be answered as an order that
    // does not exist, not wrap round to a real one. 1x is no number at all, so it gets the general
    // page, as does a GET of the address that takes orders by POST.
    const struct
    {
        std::string path;
        long status;
        std::string fragment;
    } cases[] = {
        {"/register", 200, "<form"},
        {"/lost-password", 200, "<form"},
        {"/orders/latest", 404, "No order"},
        {"/orders/0", 404, "no order 0"},
        {"/orders/99999999999999999999", 404, "no order"},
        {"/orders/1x", 404, "Nothing here"},
        {"/api/orders", 404, "Nothing here"},
        {"/nope", 404, "Nothing here"},
    };
    for (const auto& c : cases) {
        const ShopReply reply = Get(c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_NE(reply.body.find(c.fragment), std::string::npos) << c.path << "\n" << reply.body;
    }
    EXPECT_NE(Get("/register").body.find("demo shop"), std::string::npos);
}

TEST_F(DemoShopTest, AnOrderIsAnsweredWhileIdleClientsHoldEveryConnection)
{
    StartShop();
    // clients that connect, send nothing and connect again as soon as the shop lets them go
    std::atomic<bool> done{false};
    std::atomic<int> connected{0};
    std::vector<std::thread> idle;
    for (int i = 0; i < 130; ++i)
        idle.emplace_back([this, &done, &connected] {
            while (!done) {
                const int fd = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(shop->Port()));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    ++connected;
                    // until the shop lets go of it (end of stream)
                    char byte;
                    // Polling in steps of 100 ms lets the thread notice done soon. Peeking leaves
                    // any data unread, and only an end of stream or an error leaves the loop,
                    // after which the client closes and connects again.
                    pollfd p{fd, POLLIN, 0};
                    while (!done) {
                        const int ready = poll(&p, 1, 100);
                        if (ready > 0 && recv(fd, &byte, 1, MSG_PEEK) <= 0)
                            break;
                    }
                }
                close(fd);
            }
        });
    // every place taken first, or the order would find one free
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (connected < 130 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Copied before the order is sent, because clients that reconnect keep raising the counter.
    const int full = connected;

    // the client gives up after 10 s: a bound on a hang, not a speed goal
    const ShopReply reply = Post("login=demo&password=demo123&barcode_number=1&barcodes[]=4001");
    // The threads must be stopped and joined before the ASSERT below: it returns from the test on
    // failure, and destroying a thread that is still joinable ends the whole process.
    done = true;
    for (std::thread& client : idle)
        client.join();
    ASSERT_GE(full, 130) << "the idle clients never all connected";
    EXPECT_EQ(reply.status, 200) << "the order was not answered while idle clients held the shop";
}

TEST_F(DemoShopTest, SecondShopOnTheSamePortFails)
{
    StartShop();
    ShopOptions options;
    // The first shop still listens on this port, so the second cannot have it. The message must
    // name the option that solves the problem for a user.
    options.port = shop->Port();
    std::ostringstream out;
    DemoShop second(options, out);
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find("--port"), std::string::npos) << error;
}

} // namespace
