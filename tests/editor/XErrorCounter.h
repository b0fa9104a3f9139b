#pragma once

#include <string>
#include <vector>

namespace velmarin::test
{

/** Records the X errors of our own windows (those on our framework's display connection) while it
    lives, in place of the error handler set before it, which it puts back when it goes. Errors on
    the connections of hosted plug-ins, which have their own, are theirs and left out.

    The X library keeps one error handler for the whole process, and every framework in it (ours,
    each hosted plug-in's) sets its own when it opens its display; make the counter after those.
*/
class XErrorCounter final
{
public:
    XErrorCounter();
    ~XErrorCounter();

    /** Waits until the display server has answered every request of our windows made so far, and
        returns the errors seen on our connection, each as its error and request codes.
    */
    std::vector<std::string> errors() const;
};

} // namespace velmarin::test
