#pragma once

namespace velmarin::host
{

/** Keeps X errors caused by a plug-in's windows from ending the process.

    Xlib's default reaction to any error is to exit. DAWs install their own handler, and plug-ins
    rely on that: a plug-in that opens a window on a display without a window manager, for
    example, sets properties the display does not know. A host of ours does the same.
*/
class DesktopErrorHandler final
{
public:
    /** Installs the handler when the X library is present; returns whether it was installed. */
    static bool install();
};

} // namespace velmarin::host
