#pragma once
// The order history as a list, apart from any window: rows listed and counted on threads, the selection kept by
// identity, and the file and barcodes an action applies to. Its owner polls it, draws it, sends through OrderListHost.
#include "scanner/barcode_record.h"
#include "storage/background_task.h"
#include "storage/order_history.h"
#include <atomic>
#include <memory>
#include <vector>

/// What the list asks of its owner.
class OrderListHost
{
public:
    virtual ~OrderListHost() = default;
    /// An upload runs (a scan, a resend or a send again).
    virtual bool Sending() const = 0;
    /// Posts records, the barcodes of order as its file (order.path) holds them.
    /// An outcome recorded meanwhile makes the owner call Reload().
    virtual void SendAgain(const OrderSummary& order, const BarcodeList& records) = 0;
};

/// What one Poll() changed.
struct OrderListChange
{
    bool listed = false;   // every row anew; the selection belongs on selectRow (-1: none)
    int selectRow = -1;
    unsigned firstCounted = 0, endCounted = 0;  // rows [first, end) whose counts came
    bool shown = false;    // the selected order's barcodes (or why they cannot be read) came
};

/// The selected order as read from its file.
struct ShownOrder
{
    wxString id;
    wxString path;  // the file the barcodes were read from: what "Send again" acts on
    BarcodeList records;
    bool read = false;
    wxString why;   // why it could not be read
};

class OrderList
{
public:
    explicit OrderList(OrderListHost& host);
    /// Stops the threads; waits only for the file each may be reading.
    ~OrderList();
    OrderList(const OrderList&) = delete;
    OrderList& operator=(const OrderList&) = delete;

    /// Lists the history folder anew on a thread; the selected order stays selected.
    void Reload();
    /// Takes what the threads finished, waiting up to wait for one of them.
    OrderListChange Poll(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool Busy() const;

    size_t Rows() const { return orders.size(); }
    const OrderSummary& Order(size_t row) const { return orders[row]; }
    /// Barcodes of row's order: -1 while not counted, -2 when it cannot be read.
    long Count(size_t row) const { return counts[row]; }
    /// The count the row's description gives: what was read when it is shown.
    long DescribedCount(size_t row) const;

    /// The user selected row (-1: none); its order's barcodes are read.
    void Select(int row);
    int Selected() const { return selected; }
    /// The selected order's barcodes once read; null before.
    const ShownOrder* Shown() const;

    /// "Send again" on the selected order: the barcodes shown, from the file they
    /// came from. Ignored (false) before they are read, while an upload runs, and
    /// once sent until its new outcome is listed.
    bool SendAgain();

private:
    struct Listing
    {
        unsigned generation = 0;
        std::vector<OrderSummary> orders;
        std::shared_ptr<const std::vector<wxString>> paths;  // of the orders, for the counting
    };
    struct Loaded
    {
        unsigned generation = 0;
        ShownOrder order;
    };
    void TakeListing(Listing found, OrderListChange& change);
    void StartCounting(std::shared_ptr<const std::vector<wxString>> paths);
    void ReadSelected();
    static void Stop(std::shared_ptr<std::atomic<bool>>& flag);

    OrderListHost& host;
    std::vector<OrderSummary> orders;
    std::vector<long> counts;
    int selected = -1;
    wxString selectedId;  // kept while the rows are listed anew
    unsigned listingStarted = 0, listed = 0;  // Reloads so far; the one shown
    std::shared_ptr<std::atomic<bool>> stopListing, stopCounting;
    BackgroundTask<Listing> listing;
    BackgroundTask<std::vector<long>> counting;
    BackgroundTask<Loaded> loading;
    ShownOrder shown;
    // sent again and not yet listed with its new outcome: another click does nothing
    wxString awaitingId;
    unsigned awaitingListing = 0;
};
