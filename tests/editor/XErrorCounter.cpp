// The X types and JUCE's own X symbols, which the public header only declares when asked to.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/editor/XErrorCounter.h"

#include <atomic>
#include <mutex>

namespace velmarin::test
{

namespace
{
    std::mutex errorsLock;
    std::vector<std::string> recorded;
    XErrorHandler previousHandler = nullptr;
    std::atomic<::Display*> ourDisplay { nullptr };

    int recordError (::Display* display, XErrorEvent* event)
    {
        // Errors from other display connections, such as a hosted plug-in's own, are dropped here
        // rather than passed on to previousHandler.
        if (display != ourDisplay.load())
            return 0;

        const std::lock_guard<std::mutex> lock (errorsLock);
        recorded.push_back ("error " + std::to_string (event->error_code) + " in request "
                            + std::to_string (event->request_code) + "." + std::to_string (event->minor_code));
        return 0;
    }
}

XErrorCounter::XErrorCounter()
{
    ourDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    // The handler is process-wide, so this replaces whatever was set before; the destructor puts
    // that one back.
    previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (recordError);
}

XErrorCounter::~XErrorCounter()
{
    juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler);
    const std::lock_guard<std::mutex> lock (errorsLock);
    recorded.clear();
}

std::vector<std::string> XErrorCounter::errors() const
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        // Holds JUCE's display lock so the sync does not interleave with other threads' X calls on
        // the same connection.
        const juce::XWindowSystemUtilities::ScopedXLock xLock;
        // XSync with False waits until the server has answered all pending requests without
        // discarding queued events, so their errors reach recordError before the list is copied.
        juce::X11Symbols::getInstance()->xSync (display, False);
    }

    const std::lock_guard<std::mutex> lock (errorsLock);
    return recorded;
}

} // namespace velmarin::test
