/*
 * Opens an X display through libX11, loaded at run time, and maps a plain top-level window for a
 * plug-in view. The nested Library resolves the Xlib functions once. The constructor stops quietly
 * at the first step that fails, leaving window at 0 so that isOpen() reports the failure. The
 * destructor undoes only what the constructor reached. The Library member is destroyed after the
 * destructor body, so libX11 is unloaded only after the display is closed.
 */
#include "DesktopWindow.h"

#include <dlfcn.h>

namespace velmarin::host
{

// Only the shapes of the few functions used are needed; X ids are unsigned longs.
struct DesktopWindow::Library
{
    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using DefaultRootWindow = unsigned long (*) (void*);
    using CreateSimpleWindow = unsigned long (*) (void*, unsigned long, int, int, unsigned int, unsigned int,
                                                  unsigned int, unsigned long, unsigned long);
    using WindowCall = int (*) (void*, unsigned long);
    using DisplayCall = int (*) (void*, int);

    Library()
    {
        // RTLD_GLOBAL makes the X symbols visible to libraries loaded afterwards.
        handle = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

        if (handle == nullptr)
            return;

        openDisplay = reinterpret_cast<OpenDisplay> (dlsym (handle, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (handle, "XCloseDisplay"));
        defaultRootWindow = reinterpret_cast<DefaultRootWindow> (dlsym (handle, "XDefaultRootWindow"));
        createSimpleWindow = reinterpret_cast<CreateSimpleWindow> (dlsym (handle, "XCreateSimpleWindow"));
        mapWindow = reinterpret_cast<WindowCall> (dlsym (handle, "XMapWindow"));
        destroyWindow = reinterpret_cast<WindowCall> (dlsym (handle, "XDestroyWindow"));
        sync = reinterpret_cast<DisplayCall> (dlsym (handle, "XSync"));
    }

    ~Library()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    // A single missing symbol makes the constructor leave the display unopened.
    bool isComplete() const noexcept
    {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr
            && createSimpleWindow != nullptr && mapWindow != nullptr && destroyWindow != nullptr && sync != nullptr;
    }

    void* handle = nullptr;
    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    DefaultRootWindow defaultRootWindow = nullptr;
    CreateSimpleWindow createSimpleWindow = nullptr;
    WindowCall mapWindow = nullptr;
    WindowCall destroyWindow = nullptr;
    DisplayCall sync = nullptr;
};

DesktopWindow::DesktopWindow (int width, int height)
    : x11 (std::make_unique<Library>())
{
    // Zero or negative sizes are refused before any X call is made.
    if (! x11->isComplete() || width <= 0 || height <= 0)
        return;

    // A null display name makes Xlib use the DISPLAY environment variable.
    display = x11->openDisplay (nullptr);

    if (display == nullptr)
        return;

    // Position 0,0, border width 0, and border and background pixel values 0.
    window = x11->createSimpleWindow (display, x11->defaultRootWindow (display), 0, 0,
                                      (unsigned int) width, (unsigned int) height, 0, 0, 0);

    if (window == 0)
        return;

    x11->mapWindow (display, window);

    // The plug-in talks to the server over a connection of its own: the window must exist there
    // before the plug-in is told about it.
    x11->sync (display, 0);
}

DesktopWindow::~DesktopWindow()
{
    // A null display means the constructor stopped before connecting, so there is nothing to
    // destroy or close.
    if (display == nullptr)
        return;

    if (window != 0)
        x11->destroyWindow (display, window);

    x11->closeDisplay (display);
}

} // namespace velmarin::host
