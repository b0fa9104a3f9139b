#include "DesktopErrorHandler.h"

#include <dlfcn.h>

namespace velmarin::host
{

namespace
{
    // Only the shapes of the two functions are needed; the library is loaded at run time so that
    // hosts without a desktop do not depend on it.
    using ErrorHandler = int (*) (void* display, void* event);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    int ignoreError (void*, void*) { return 0; }
}

bool DesktopErrorHandler::install()
{
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL | RTLD_NOLOAD);

    if (library == nullptr)
        library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);

    if (library == nullptr)
        return false;

    auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler"));

    if (setHandler == nullptr)
        return false;

    setHandler (ignoreError);
    return true;
}

} // namespace velmarin::host
