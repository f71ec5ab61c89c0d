// The history window's rules without the window: which rows, which selection,
// which file and barcodes an action applies to, and when a click is ignored.
#include "orders/order_list.h"
#include <wx/log.h>

OrderList::OrderList(OrderListHost& host) : host(host) {}

OrderList::~OrderList()
{
    Stop(stopListing);
    Stop(stopCounting);
    // the threads read through wx, which must not be torn down under them; stopped,
    // each ends with the file it reads
    listing.Take(std::chrono::seconds(10));
    counting.Take(std::chrono::seconds(10));
    loading.Take(std::chrono::seconds(10));
}

void OrderList::Stop(std::shared_ptr<std::atomic<bool>>& flag)
{
    if (flag) *flag = true;
}

void OrderList::Reload()
{
    if (selected >= 0) selectedId = orders[selected].id;
    Stop(stopListing);  // a listing still running is of no use any more
    stopListing = std::make_shared<std::atomic<bool>>(false);
    const unsigned generation = ++listingStarted;
    listing.Start([generation, stop = stopListing] {
        Listing found;
        found.generation = generation;
        found.orders = ListOrders(stop.get());
        // the counting thread's own copies, made here rather than on the owner's thread
        auto paths = std::make_shared<std::vector<wxString>>();
        paths->reserve(found.orders.size());
        for (const OrderSummary& order : found.orders) paths->push_back(order.path.Clone());
        found.paths = std::move(paths);
        return found;
    });
}

bool OrderList::Busy() const
{
    return listing.Active() || counting.Active() || loading.Active();
}

OrderListChange OrderList::Poll(std::chrono::milliseconds wait)
{
    OrderListChange change;
    const auto until = std::chrono::steady_clock::now() + wait;
    const auto left = [&until] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          until - std::chrono::steady_clock::now()));
    };
    if (std::optional<Listing> found = listing.Take(left())) TakeListing(std::move(*found), change);
    if (std::optional<std::vector<long>> found = counting.Take(left())) {
        for (size_t i = 0; i < found->size() && i < counts.size(); ++i) counts[i] = (*found)[i] < 0 ? -2 : (*found)[i];
        change.firstCounted = 0;
        change.endCounted = static_cast<unsigned>(std::min(found->size(), counts.size()));
    }
    if (std::optional<Loaded> loaded = loading.Take(left())) {
        // only the order still selected, from this listing: a quicker click or a new listing may have moved on
        if (loaded->generation == listed && selected >= 0 && loaded->order.id == orders[selected].id) {
            shown = std::move(loaded->order);
            change.shown = true;
        } else if (selected >= 0 && shown.id != orders[selected].id) {
            ReadSelected();
        }
    }
    return change;
}

void OrderList::TakeListing(Listing found, OrderListChange& change)
{
    if (found.generation != listingStarted) return;  // a later listing is under way
    Stop(stopCounting);
    if (selected >= 0) selectedId = orders[selected].id;
    orders = std::move(found.orders);
    listed = found.generation;
    counts.assign(orders.size(), -1);
    selected = orders.empty() ? -1 : 0;
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i].id == selectedId) selected = static_cast<int>(i);
    // the row of an order sent again shows its new outcome from here on
    if (!awaitingId.empty() && found.generation >= awaitingListing) awaitingId.clear();
    shown = ShownOrder();  // an order sent again is read anew
    ReadSelected();
    StartCounting(std::move(found.paths));
    change.listed = true;
    change.selectRow = selected;
}

void OrderList::StartCounting(std::shared_ptr<const std::vector<wxString>> paths)
{
    Stop(stopCounting);
    stopCounting = std::make_shared<std::atomic<bool>>(false);
    counting.Start([paths, stop = stopCounting] {
        std::vector<long> found;
        for (const wxString& path : *paths) {
            if (*stop) break;
            long count = 0;
            found.push_back(CountOrderBarcodes(path, count) ? count : -1);
        }
        return found;
    });
}

void OrderList::Select(int row)
{
    selected = row >= 0 && static_cast<size_t>(row) < orders.size() ? row : -1;
    selectedId = selected >= 0 ? orders[selected].id : wxString();
    if (selected >= 0 && shown.id != orders[selected].id) ReadSelected();
}

void OrderList::ReadSelected()
{
    if (selected < 0) return;
    const OrderSummary& order = orders[selected];
    loading.Start([generation = listed, id = order.id.Clone(), path = order.path.Clone()] {
        Loaded loaded;
        loaded.generation = generation;
        loaded.order.id = id;
        OrderSummary now;
        // a later order of the same day may have taken this one's file name meanwhile
        loaded.order.path = FindOrder(id, path, now) ? now.path : path;
        loaded.order.read = ReadOrderQuietly(loaded.order.path, loaded.order.records, &loaded.order.why);
        return loaded;
    });
}

const ShownOrder* OrderList::Shown() const
{
    return selected >= 0 && !shown.id.empty() && shown.id == orders[selected].id ? &shown : nullptr;
}

long OrderList::DescribedCount(size_t row) const
{
    const ShownOrder* order = Shown();
    return order && order->read && static_cast<int>(row) == selected ? static_cast<long>(order->records.size())
                                                                      : counts[row];
}

bool OrderList::SendAgain()
{
    const ShownOrder* order = Shown();
    if (!order || order->records.empty()) return false;
    // a double click, key repeat or a click from inside the upload's box
    if (host.Sending() || awaitingId == order->id) {
        wxLogMessage("Send again was ignored: the order %s is being sent or its outcome is not shown yet.", order->id);
        return false;
    }
    const unsigned before = listingStarted;
    awaitingId = order->id;
    // the file whose barcodes are shown decides the question and takes the outcome
    OrderSummary listed = orders[selected];
    listed.path = order->path;
    const BarcodeList records = order->records;  // the list may be listed anew during the upload
    host.SendAgain(listed, records);
    if (listingStarted == before)
        awaitingId.clear();  // nothing was sent
    else
        awaitingListing = listingStarted;
    return true;
}
