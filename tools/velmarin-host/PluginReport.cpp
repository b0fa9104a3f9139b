/*
 * Writes plain-text reports for the host's console: a VST3 module's path, vendor and classes, and
 * a made plug-in's buses and parameter count or parameter list. Each function writes whole lines
 * to the stream it is given.
 */
#include "PluginReport.h"

namespace velmarin::host
{

void PluginReport::writeIdentity (std::ostream& out, const Vst3Module& module)
{
    const auto& factory = module.getFactoryInfo();
    out << "Plug-in:     " << module.getPath() << '\n'
        << "Vendor:      " << factory.vendor << '\n';

    for (const auto& info : module.getClassInfos())
    {
        out << "Class:       " << info.name << " (" << info.category << "), version " << info.version
            << ", " << info.subCategories << ", " << info.sdkVersion << '\n';
    }
}

void PluginReport::writeBuses (std::ostream& out, const Vst3Plugin& plugin)
{
    for (const auto& bus : plugin.getBusInfos())
    {
        // Any media type other than audio is reported as MIDI, and any direction other than input
        // as output.
        const auto* kind = bus.mediaType == Steinberg::Vst::kAudio ? "audio" : "MIDI";
        const auto* direction = bus.direction == Steinberg::Vst::kInput ? "input" : "output";

        out << "Bus:         " << kind << ' ' << direction << " \"" << bus.name << "\"";

        // Only audio buses show a channel count, in the singular for one channel.
        if (bus.mediaType == Steinberg::Vst::kAudio)
            out << ", " << bus.channelCount << (bus.channelCount == 1 ? " channel" : " channels");

        out << '\n';
    }
}

void PluginReport::writeParameterCount (std::ostream& out, const Vst3Plugin& plugin)
{
    out << "Parameters:  " << plugin.getParameterCount() << " published to the host\n";
}

void PluginReport::writeParameterList (std::ostream& out, const Vst3Plugin& plugin)
{
    Vst3Plugin::ParameterInfo info;

    for (Steinberg::int32 index = 0; index < plugin.getParameterCount(); ++index)
    {
        // An index whose info cannot be read is skipped, so the list may have gaps. Each line
        // holds the index, id and title, separated by tabs.
        if (plugin.getParameterInfo (index, info))
            out << index << '\t' << info.id << '\t' << info.title << '\n';
    }
}

} // namespace velmarin::host
