#include "PluginReport.h"
#include "Vst3Module.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace
{
    constexpr const char* usage =
        "Usage: velmarin-host --info [PLUGIN.vst3]\n"
        "\n"
        "Loads a VST3 plug-in the way a DAW does and reports what the host sees.\n"
        "\n"
        "  --info [PLUGIN.vst3]   print the plug-in's identity, buses and parameter count\n"
        "                         (default: ~/.vst3/Velmarin.vst3)\n"
        "  --help                 show this text\n";

    std::string defaultBundle()
    {
        const auto* home = std::getenv ("HOME");
        return std::string (home != nullptr ? home : ".") + "/.vst3/Velmarin.vst3";
    }

    int fail (const std::string& message)
    {
        std::cerr << "velmarin-host: " << message << '\n';
        return 1;
    }

    int showInfo (const std::string& bundle)
    {
        using namespace velmarin::host;

        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (bundle, error);

        if (module == nullptr)
            return fail (error);

        auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);

        if (plugin == nullptr)
            return fail (error);

        PluginReport::writeIdentity (std::cout, *module);
        PluginReport::writeBuses (std::cout, *plugin);
        PluginReport::writeParameterCount (std::cout, *plugin);
        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "--info") == 0 && argc <= 3)
        return showInfo (argc == 3 ? argv[2] : defaultBundle());

    if (argc == 2 && std::strcmp (argv[1], "--help") == 0)
    {
        std::cout << usage;
        return 0;
    }

    std::cerr << usage;
    return 2;
}
