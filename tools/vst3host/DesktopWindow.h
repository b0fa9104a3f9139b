#pragma once

#include <memory>

namespace velmarin::host
{

/** A top-level window on the X display named by DISPLAY, for a plug-in's view to be attached to,
    as a DAW's editor window is. The X library is loaded at run time, so that hosts without a
    desktop do not depend on it.
*/
class DesktopWindow final
{
public:
    /** Opens the display and maps a window of that size; isOpen() tells whether both worked. */
    DesktopWindow (int width, int height);
    ~DesktopWindow();

    DesktopWindow (const DesktopWindow&) = delete;
    DesktopWindow& operator= (const DesktopWindow&) = delete;

    bool isOpen() const noexcept                { return window != 0; }

    /** The window's X id in the form IPlugView::attached takes for kPlatformTypeX11EmbedWindowID. */
    void* getHandle() const noexcept            { return reinterpret_cast<void*> (window); }

private:
    struct Library;

    std::unique_ptr<Library> x11;
    void* display = nullptr;
    unsigned long window = 0;
};

} // namespace velmarin::host
