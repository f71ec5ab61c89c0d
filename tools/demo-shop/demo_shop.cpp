#include "tools/demo-shop/demo_shop.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/demo-shop/form_decoding.h"
#include "tools/demo-shop/shop_text.h"

namespace {

const char* const xmlType = "text/xml; charset=utf-8";
const char* const htmlType = "text/html; charset=utf-8";

bool IsFormBody(const httplib::Request& request)
{
    std::string type = request.get_header_value("Content-Type");
    for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string form = "application/x-www-form-urlencoded";
    return type.compare(0, form.size(), form) == 0
           && (type.size() == form.size() || type[form.size()] == ';' || type[form.size()] == ' ');
}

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

} // namespace

struct DemoShop::Impl
{
    ShopOptions options;
    std::ostream& console;
    httplib::Server server;
    std::thread listener;
    int port = 0;

    std::mutex mutex;              // guards everything below
    std::condition_variable answered;
    std::vector<ShopOrder> orders; // accepted ones, numbered from 1
    int answeredCount = 0;

    Impl(ShopOptions o, std::ostream& out) : options(std::move(o)), console(out) {}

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
            if (body.size() + length > options.maxRequestBytes) return false;
            body.append(data, length);
            return true;
        });
        if (!read || !IsFormBody(request)) {
            const int status = !read ? 413 : 415;
            response.status = status;
            response.set_content(ReplyXml("", RefusalText(status)), xmlType);
            Answered();
            return;
        }

        OrderForm form = ReadOrderForm(body);
        ShopOrder order;
        order.status = Decide(form);
        order.user = std::move(form.login);
        order.barcodeNumber = std::move(form.barcodeNumber);
        order.barcodes = std::move(form.barcodes);

        std::string redirect;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (order.status == 200 || order.status == 206) {
                order.number = static_cast<int>(orders.size()) + 1;
                redirect = BaseUrl() + "/orders/" + std::to_string(order.number);
                orders.push_back(order);
            }
            Record(OrderLogLine(order));
        }
        response.status = order.status;
        response.set_content(ReplyXml(redirect, redirect.empty() ? RefusalText(order.status) : ""),
                             xmlType);
        Answered();
    }

    void Answered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++answeredCount;
        answered.notify_all();
    }

    void ShowOrder(const std::string& which, httplib::Response& response)
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t index = orders.size();
        if (which == "latest") {
            if (!orders.empty()) index = orders.size() - 1;
        } else if (which.size() <= 9) {
            index = std::stoul(which) - 1; // 0 wraps round and is not found
        }
        if (index >= orders.size()) {
            response.status = 404;
            response.set_content(NotFoundPage(which == "latest" ? "No order has come in yet."
                                                                : "There is no order " + which + "."),
                                 htmlType);
            return;
        }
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

    void SetLimits()
    {
        server.set_payload_max_length(options.maxRequestBytes);
        server.set_read_timeout(5, 0);
        server.set_write_timeout(5, 0);
        // short, so that stopping never waits long on an idle kept-alive connection
        server.set_keep_alive_timeout(1);
        // plain SO_REUSEADDR: with the library's SO_REUSEPORT a second shop would
        // silently share the port instead of failing
        server.set_socket_options([](socket_t sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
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
    const std::string host = "127.0.0.1";
    errno = 0;
    if (shop.options.port == 0) {
        shop.port = shop.server.bind_to_any_port(host);
    } else {
        shop.port = shop.server.bind_to_port(host, shop.options.port) ? shop.options.port : -1;
    }
    if (shop.port <= 0) {
        error = "cannot listen on " + host + ":" + std::to_string(shop.options.port) + ": "
                + (errno != 0 ? std::strerror(errno) : "bind failed")
                + "; is another shop running? Choose another port with --port.";
        return false;
    }
    shop.listener = std::thread([&shop] { shop.server.listen_after_bind(); });
    // stop() is ignored until the loop runs, so do not hand out a shop that cannot be stopped
    for (int i = 0; i < 5000 && !shop.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void DemoShop::Stop()
{
    if (!impl->listener.joinable()) return;
    impl->server.stop();
    impl->listener.join();
}

int DemoShop::Port() const
{
    return impl->port;
}

std::string DemoShop::BaseUrl() const
{
    return impl->BaseUrl();
}

bool DemoShop::WaitForOrder(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(impl->mutex);
    return impl->answered.wait_for(lock, timeout, [this] { return impl->answeredCount > 0; });
}
