// korvel-demo-shop: a stand-in for the web shop, so that Korvel Scanner's
// uploads can be tried and tested on this machine alone.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "tools/demo-shop/demo_shop.h"

namespace {

// The only thing the signal handler touches; volatile sig_atomic_t is the type a handler may set
// while the main loop reads it.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int)
{
    stopRequested = 1;
}

const char* const usage =
    "usage: korvel-demo-shop [--port N] [--accounts FILE] [--orders-log FILE]\n"
    "                        [--status CODE] [--once] [--quiet]\n"
    "  --port N          port on 127.0.0.1 (default 8765; 0 picks a free one)\n"
    "  --accounts FILE   accounts, one user:password per line (default: demo / demo123,\n"
    "                    anna / \"p&ss w%rd\", zo\xC3\xAB / demo123)\n"
    "  --orders-log FILE append one line per order to FILE\n"
    "  --status CODE     answer every order with this HTTP status (200 to 599)\n"
    "  --once            end after the first order has been answered\n"
    "  --quiet           print only the address, not the orders\n";

// The whole text has to be a number: "80x" fails because end stops at the x, and an empty text
// because end never moves. The range is checked while the number is still a long, so the cast
// cannot cut it. On failure value is left unchanged.
bool ParseNumber(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// Gives exit status 2 for a wrong command line; a shop that cannot start ends with 1 instead.
int Fail(const std::string& message)
{
    std::cerr << "korvel-demo-shop: " << message << "\n" << usage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ShopOptions options;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--once") {
            once = true;
        } else if (option == "--quiet") {
            options.quiet = true;
        } else if (option == "--help" || option == "-h") {
            std::cout << usage;
            return 0;
        } else if (option != "--port" && option != "--accounts" && option != "--orders-log"
                   && option != "--status") {
            return Fail("unknown option " + option);
        } else if (!hasValue) {
            // Unknown options are turned away before this test, so only the four that take a value
            // get here.
            return Fail(option + " needs a value");
        } else if (option == "--port") {
            // The increment steps onto the value, so the message below shows the text that was
            // refused and the loop goes on after it.
            if (!ParseNumber(argv[++i], 0, 65535, options.port))
                return Fail(std::string("--port wants 0 to 65535, not ") + argv[i]);
        } else if (option == "--status") {
            if (!ParseNumber(argv[++i], 200, 599, options.forcedStatus))
                return Fail(std::string("--status wants 200 to 599, not ") + argv[i]);
        } else if (option == "--accounts") {
            std::string error;
            if (!LoadAccounts(argv[++i], options.accounts, error)) return Fail(error);
        } else {
            options.ordersLog = argv[++i];
        }
    }

    // Sends on sockets already suppress this signal; ignoring it also covers output to a closed
    // pipe.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    DemoShop shop(options, std::cout);
    std::string error;
    if (!shop.Start(error)) {
        std::cerr << "korvel-demo-shop: " << error << std::endl;
        return 1;
    }
    // The flush lets a program reading this through a pipe learn the address at once, which it
    // needs with port 0.
    std::cout << "listening on " << shop.BaseUrl() << std::endl;

    while (!stopRequested) {
        if (once) {
            // The short wait lets the loop look at stopRequested about four times a second even
            // when no order comes. A refused order ends the run as well.
            if (shop.WaitForOrder(std::chrono::milliseconds(250))) break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    // With --once the reply may still be on its way at this point; Stop waits until it has been
    // sent.
    shop.Stop();
    return 0;
}
