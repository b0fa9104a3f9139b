#pragma once

#include "Vst3Plugin.h"

#include <ostream>

namespace velmarin::host
{

/** Writes what a host learns of a plug-in: its factory and classes, its buses and its parameters. */
class PluginReport final
{
public:
    static void writeIdentity (std::ostream&, const Vst3Module&);
    static void writeBuses (std::ostream&, const Vst3Plugin&);
    static void writeParameterCount (std::ostream&, const Vst3Plugin&);

    /** One line per parameter in the edit controller's order: its index, its ID and its title,
        separated by tabs.
    */
    static void writeParameterList (std::ostream&, const Vst3Plugin&);
};

} // namespace velmarin::host
