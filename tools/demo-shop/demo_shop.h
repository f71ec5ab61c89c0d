#pragma once
// The demo web shop: takes orders on 127.0.0.1, answers as the program's shop
// would, and logs each order. The caller gives its options and a console.
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "tools/demo-shop/accounts.h"

struct ShopOptions
{
    int port = 8765;              ///< 0 lets the system pick a free port
    Accounts accounts = DemoAccounts();
    std::string ordersLog;        ///< file that gets one line per order; none when empty
    int forcedStatus = 0;         ///< answer every order with this status; 0 decides per order
    bool quiet = false;           ///< no order lines on the console
    std::size_t maxRequestBytes = 1024 * 1024;
};

/// The demo web shop: takes orders on 127.0.0.1 and shows them as pages.
class DemoShop
{
public:
    DemoShop(ShopOptions options, std::ostream& console);
    ~DemoShop();
    DemoShop(const DemoShop&) = delete;
    DemoShop& operator=(const DemoShop&) = delete;

    /// Binds 127.0.0.1 and serves on a thread of its own. On failure says why in error.
    bool Start(std::string& error);
    /// Ends serving; an answer already under way is still sent.
    void Stop();

    int Port() const;
    std::string BaseUrl() const;

    /// True once at least one order has been answered; waits at most timeout for it.
    bool WaitForOrder(std::chrono::milliseconds timeout);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
