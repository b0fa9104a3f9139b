#pragma once

#include <juce_core/juce_core.h>

namespace velmarin
{

/** What Velmarin knows of the hosts it runs in: whether a host reads a plug-in's parameter list
    again when the plug-in asks it to. Only such a host sees the hosted plug-ins' parameters that
    a restored project publishes; every other one keeps the list it read when it created the
    plug-in, so it needs automation slots from the start.
*/
class KnownHosts final
{
public:
    /** hostName is what the host reports through IHostApplication::getName, possibly empty;
        the host process itself is asked when the name says nothing.
    */
    static bool readsParameterListAgain (const juce::String& hostName);
};

} // namespace velmarin
