#include "support/log_ring.h"
#include <deque>
#include <mutex>

namespace {
// enough for a day's scans and their uploads; a mail still takes it
constexpr size_t kKept = 300;

struct Ring
{
    std::mutex lock;
    std::deque<wxString> lines;
};

Ring& TheRing()
{
    static Ring ring;
    return ring;
}
}  // namespace

void RememberLogLine(const wxString& line)
{
    Ring& ring = TheRing();
    const std::lock_guard<std::mutex> hold(ring.lock);
    ring.lines.push_back(line.Clone());  // wx strings share buffers across threads otherwise
    if (ring.lines.size() > kKept) ring.lines.pop_front();
}

std::vector<wxString> RememberedLogLines()
{
    Ring& ring = TheRing();
    const std::lock_guard<std::mutex> hold(ring.lock);
    std::vector<wxString> copy;
    for (const wxString& line : ring.lines) copy.push_back(line.Clone());
    return copy;
}
