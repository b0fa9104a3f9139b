#include "SlotPluginCheck.h"

#include "Vst3Plugin.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace velmarin::host
{

namespace
{
    bool sameLetter (char a, char b)
    {
        return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b);
    }

    bool containsIgnoringCase (const std::string& text, const std::string& part)
    {
        return std::search (text.begin(), text.end(), part.begin(), part.end(), sameLetter) != text.end();
    }

    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), sameLetter);
    }

    bool sendsMidi (const Vst3Plugin& plugin)
    {
        const auto buses = plugin.getBusInfos();
        return std::any_of (buses.begin(), buses.end(), [] (const Vst3Plugin::BusInfo& bus)
        {
            return bus.mediaType == Steinberg::Vst::kEvent && bus.direction == Steinberg::Vst::kOutput;
        });
    }
}

std::string SlotPluginCheck::describe (Slot slot)
{
    return slot == Slot::midi ? "MIDI plug-in" : "synth plug-in";
}

std::string SlotPluginCheck::findProblem (const std::string& path, Slot slot)
{
    std::error_code error;

    if (! std::filesystem::exists (path, error))
        return "not found";

    std::string loadError;
    std::shared_ptr<Vst3Module> module = Vst3Module::load (path, loadError);

    if (module == nullptr)
        return "not a VST3 plug-in: " + loadError;

    const auto classIndex = module->findFirstClassIndex (kVstAudioEffectClass);

    if (classIndex < 0)
        return "its module holds no audio plug-in";

    const auto& info = module->getClassInfos()[(std::size_t) classIndex];

    // Velmarin refuses a copy of itself by name, whatever the folder is called.
    if (equalsIgnoringCase (info.name, "Velmarin"))
        return "it is Velmarin itself, which cannot host a copy of itself";

    if (! containsIgnoringCase (info.subCategories, "Instrument"))
        return "not an instrument (" + info.subCategories + "); both slots take instruments only";

    auto plugin = Vst3Plugin::create (module, classIndex, loadError);

    if (plugin == nullptr)
        return "it could not be started: " + loadError;

    if (slot == Slot::midi && ! sendsMidi (*plugin))
        return "it sends no MIDI, so it cannot drive the synth";

    return {};
}

} // namespace velmarin::host
