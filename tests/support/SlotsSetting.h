#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace velmarin::test
{

/** The user's setting of automation slots, in a configuration folder of the test's own
    (XDG_CONFIG_HOME) while it lives; instances created meanwhile read it. Without a value the
    folder holds no settings file, as for a user who never chose.
*/
struct SlotsSetting
{
    explicit SlotsSetting (int slotCount) : SlotsSetting (std::optional<std::string> (std::to_string (slotCount))) {}

    explicit SlotsSetting (std::optional<std::string> value)
    {
        const auto* previous = std::getenv ("XDG_CONFIG_HOME");
        previousConfigHome = previous != nullptr ? std::optional<std::string> (previous) : std::nullopt;
        std::filesystem::create_directories (folder / "Corvanta");

        if (value)
            std::ofstream (folder / "Corvanta" / "Velmarin.settings")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"automationSlots\" val=\""
                << *value << "\"/>\n</PROPERTIES>\n";

        setenv ("XDG_CONFIG_HOME", folder.c_str(), 1);
    }

    ~SlotsSetting()
    {
        if (previousConfigHome)
            setenv ("XDG_CONFIG_HOME", previousConfigHome->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        std::filesystem::remove_all (folder);
    }

    SlotsSetting (const SlotsSetting&) = delete;
    SlotsSetting& operator= (const SlotsSetting&) = delete;

    std::filesystem::path settingsFile() const  { return folder / "Corvanta" / "Velmarin.settings"; }

    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmarin-slots-" + std::to_string (getpid()));
    std::optional<std::string> previousConfigHome;
};

} // namespace velmarin::test
