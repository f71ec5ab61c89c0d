#pragma once
// One piece of work on a thread of its own, its result taken by the GUI thread
// when the caller polls. The work must touch only what it was given.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

/// Lets the calling thread give way to the GUI thread: a worker reading a
/// large history must not make the window late for the user's events.
void RunBelowNormalPriority();

/// One piece of work on a thread of its own, its result picked up by the GUI
/// thread. The thread is detached: a keyring prompt left open never holds up
/// the program's end. The work must touch only what it was given.
template <class T>
class BackgroundTask
{
public:
    void Start(std::function<T()> work)
    {
        auto promise = std::make_shared<std::promise<T>>();
        result = promise->get_future();
        std::thread([promise, work = std::move(work)] {
            RunBelowNormalPriority();
            promise->set_value(work());
        }).detach();
    }

    bool Active() const { return result.valid(); }

    /// The result, when it comes within wait; afterwards the task is inactive.
    std::optional<T> Take(std::chrono::milliseconds wait)
    {
        if (!result.valid() || result.wait_for(wait) != std::future_status::ready)
            return std::nullopt;
        return result.get();
    }

private:
    std::future<T> result;
};
