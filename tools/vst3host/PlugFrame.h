#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace velmarin::host
{

/** The frame a DAW gives a plug-in's view on Linux: IPlugFrame, which grants every size the view
    asks for and confirms it through the view's onSize, and IRunLoop, through which the plug-in
    has its file descriptors watched and its timers run on the host's thread.

    Nothing runs by itself: the host calls runOnce() from the thread that owns the view, and the
    handlers are called there. Registration may come from any thread. Reference counted; create
    with create().
*/
class PlugFrame final : public Steinberg::IPlugFrame,
                        public Steinberg::Linux::IRunLoop
{
public:
    static Steinberg::IPtr<PlugFrame> create();

    PlugFrame (const PlugFrame&) = delete;
    PlugFrame& operator= (const PlugFrame&) = delete;

    /** Waits at most maxWaitMilliseconds for a watched descriptor to become readable or a timer to
        fall due, then calls every handler whose descriptor is readable and every timer that is due.
        Returns how many handlers it called.
    */
    int runOnce (int maxWaitMilliseconds);

    /** Every size the view asked for through resizeView, in call order. */
    std::vector<Steinberg::ViewRect> getResizeRequests() const;

    std::size_t getNumEventHandlers() const;
    std::size_t getNumTimers() const;

    //==============================================================================
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Watch
    {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    PlugFrame() = default;
    ~PlugFrame() = default;

    mutable std::mutex lock;
    std::vector<Watch> watches;
    std::vector<Timer> timers;
    std::vector<Steinberg::ViewRect> resizeRequests;
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace velmarin::host
