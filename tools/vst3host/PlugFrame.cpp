/*
 * Implements the Linux run loop and frame handed to a plug-in view. Calls from any thread add or
 * remove handler entries under one mutex. runOnce() copies those entries and waits in poll() for
 * readable descriptors or the earliest timer. It then calls handlers without holding the mutex, so
 * a handler may register or unregister others. Resize requests are logged and confirmed straight
 * back to the view.
 */
#include "PlugFrame.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <poll.h>

namespace Steinberg
{
// The SDK subset carries no definitions of the GUI interface ids; the host defines them once.
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
DEF_CLASS_IID (IEventHandler)
DEF_CLASS_IID (ITimerHandler)
DEF_CLASS_IID (IRunLoop)
} // namespace Linux
} // namespace Steinberg

namespace velmarin::host
{

using namespace Steinberg;

IPtr<PlugFrame> PlugFrame::create()
{
    return owned (new PlugFrame());
}

int PlugFrame::runOnce (int maxWaitMilliseconds)
{
    std::vector<Watch> watched;
    std::optional<Clock::time_point> nextDue;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Copying the watches takes a reference to each handler, which keeps it alive through its
        // call even if it is unregistered meanwhile.
        watched = watches;

        for (const auto& timer : timers)
            nextDue = nextDue.has_value() ? std::min (*nextDue, timer.due) : timer.due;
    }

    // A negative limit is treated as zero.
    auto wait = std::max (maxWaitMilliseconds, 0);

    if (nextDue.has_value())
    {
        // Rounding up stops the wait ending just short of the due time: a timer due in 2.3 ms
        // gives 3, and an overdue one clamps to 0. With a limit of 100, a timer due in 30 ms cuts
        // the wait to 30.
        const auto untilDue = std::chrono::ceil<std::chrono::milliseconds> (*nextDue - Clock::now()).count();
        wait = (int) std::clamp<long long> (untilDue, 0, wait);
    }

    std::vector<pollfd> descriptors;

    for (const auto& watch : watched)
        descriptors.push_back ({ watch.fd, POLLIN, 0 });

    // With no descriptors, poll only sleeps for the wait, which is how timer-only waits happen.
    auto ready = ::poll (descriptors.data(), (nfds_t) descriptors.size(), wait);

    // An interrupted wait counts as nothing ready; timers are still checked below.
    if (ready < 0 && errno == EINTR)
        ready = 0;

    // Matches handler and descriptor together, since one handler may watch several descriptors.
    auto isStillWatched = [this] (const Watch& candidate)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::any_of (watches.begin(), watches.end(), [&candidate] (const Watch& watch)
                            { return watch.handler == candidate.handler && watch.fd == candidate.fd; });
    };

    int called = 0;

    // descriptors and watched share indices because one was built from the other in order. Hang-up
    // and error also count, so a handler learns of a closed descriptor.
    for (std::size_t i = 0; ready > 0 && i < descriptors.size(); ++i)
    {
        // A handler may take other handlers off the loop; those are not called any more.
        if ((descriptors[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isStillWatched (watched[i]))
        {
            watched[i].handler->onFDIsSet (watched[i].fd);
            ++called;
        }
    }

    std::vector<IPtr<Linux::ITimerHandler>> dueTimers;

    {
        // Due timers are gathered under the lock and called after it is released, as the event
        // handlers are.
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = Clock::now();

        for (auto& timer : timers)
        {
            if (timer.due <= now)
            {
                dueTimers.push_back (timer.handler);
                // Rescheduling from now rather than from the old due time avoids catch-up bursts.
                // With an interval of 10 ms, a timer due at 100 and served at 115 is next due at
                // 125.
                timer.due = now + timer.interval;
            }
        }
    }

    for (auto& handler : dueTimers)
    {
        handler->onTimer();
        ++called;
    }

    return called;
}

std::vector<ViewRect> PlugFrame::getResizeRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return resizeRequests;
}

std::size_t PlugFrame::getNumEventHandlers() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return watches.size();
}

std::size_t PlugFrame::getNumTimers() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return timers.size();
}

//==============================================================================
tresult PLUGIN_API PlugFrame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // Recorded before the view is told, so the log holds the request even if onSize fails.
        resizeRequests.push_back (*newSize);
    }

    // The window that holds the view is the host's to size; this frame has none, so the new size
    // is confirmed at once.
    return view->onSize (newSize) == kResultTrue ? kResultTrue : kResultFalse;
}

// Registering the same handler again adds a second entry rather than replacing the first.
tresult PLUGIN_API PlugFrame::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;

    const std::lock_guard<std::mutex> guard (lock);
    watches.push_back ({ IPtr<Linux::IEventHandler> (handler), fd });
    return kResultTrue;
}

// Removes every entry for the handler, whatever its descriptor; kInvalidArgument means it had
// none.
tresult PLUGIN_API PlugFrame::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto firstRemoved = std::remove_if (watches.begin(), watches.end(), [handler] (const Watch& watch)
                                              { return watch.handler == handler; });
    const auto found = firstRemoved != watches.end();
    watches.erase (firstRemoved, watches.end());
    return found ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API PlugFrame::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const std::lock_guard<std::mutex> guard (lock);
    const auto interval = std::chrono::duration_cast<Clock::duration> (std::chrono::milliseconds (milliseconds));
    // The first call comes one interval after registration, not at once.
    timers.push_back ({ IPtr<Linux::ITimerHandler> (handler), interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::unregisterTimer (Linux::ITimerHandler* handler)
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto firstRemoved = std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& timer)
                                              { return timer.handler == handler; });
    const auto found = firstRemoved != timers.end();
    timers.erase (firstRemoved, timers.end());
    return found ? kResultTrue : kInvalidArgument;
}

//==============================================================================
tresult PLUGIN_API PlugFrame::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE (interfaceId, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE (interfaceId, obj, Linux::IRunLoop::iid, Linux::IRunLoop)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API PlugFrame::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API PlugFrame::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace velmarin::host
