/*
 * Checks what the bundle at VELMARIN_BUNDLE reports to a host. The factory and class descriptions
 * come from the Vst3Module. The bus layout and parameter count come from an instance that
 * Vst3Plugin::create makes from the first audio module class. The program list comes through the
 * controller's IUnitInfo. Each test loads the module anew through loadBundle.
 */
#include "StringConversion.h"
#include "Vst3Module.h"
#include "Vst3Plugin.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    using namespace velmarin::host;
    using namespace Steinberg;

    // Reports a load failure through EXPECT with the loader's message and returns null, so callers
    // only need to assert that the result is non-null.
    std::shared_ptr<Vst3Module> loadBundle()
    {
        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (VELMARIN_BUNDLE, error);
        EXPECT_NE (module, nullptr) << error;
        return module;
    }
}

TEST (PluginIdentity, FactoryAndClassesDescribeTheInstrument)
{
    const auto module = loadBundle();
    ASSERT_NE (module, nullptr);

    const auto& factory = module->getFactoryInfo();
    EXPECT_EQ (factory.vendor, "Corvanta");
    EXPECT_EQ (factory.url, "");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16);

    const auto& classes = module->getClassInfos();
    // Exactly two classes, in order: the audio module first, then its controller. The checks below
    // index them by position.
    ASSERT_EQ (classes.size(), 2u);
    EXPECT_EQ (classes[0].category, "Audio Module Class");
    EXPECT_EQ (classes[1].category, "Component Controller Class");

    for (const auto& info : classes)
    {
        // Tags any failure inside the loop with the category of the class it came from.
        SCOPED_TRACE (info.category);
        EXPECT_EQ (info.name, "Velmarin");
        EXPECT_EQ (info.vendor, "Corvanta");
        EXPECT_EQ (info.version, "1.0");
        EXPECT_EQ (info.subCategories, "Instrument|Synth");
        // kManyInstances declares that a host may create more than one instance of each class.
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        // The SDK this module was really compiled with, as the client reports it.
        EXPECT_EQ (info.sdkVersion, kVstVersionString);
    }

    // Only the audio module class's flags are checked, and kSimpleModeSupported must be the only
    // flag set.
    EXPECT_EQ (classes[0].classFlags, (uint32) Vst::kSimpleModeSupported);
}

TEST (PluginIdentity, BusesAreStereoAudioAndOneMidiEachWay)
{
    const auto module = loadBundle();
    ASSERT_NE (module, nullptr);

    std::string error;
    auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
    ASSERT_NE (plugin, nullptr) << error;

    // Records each bus's media type, direction and channel count, so the layout can be checked by
    // counting regardless of the order getBusInfos lists them in.
    struct Expected { Vst::MediaType media; Vst::BusDirection direction; int32 channels; };
    std::vector<Expected> seen;
    std::string inputName;

    for (const auto& bus : plugin->getBusInfos())
    {
        seen.push_back ({ bus.mediaType, bus.direction, bus.channelCount });

        // Keeps the name of the audio input bus; the count checks below require exactly one such
        // bus.
        if (bus.mediaType == Vst::kAudio && bus.direction == Vst::kInput)
            inputName = bus.name;

        if (bus.mediaType == Vst::kAudio)
            EXPECT_EQ (bus.busType, Vst::kMain);
    }

    // Returns how many recorded buses match all three fields. Each expected combination must occur
    // exactly once and the total must be 4, so an extra bus of any kind fails the test.
    const auto count = [&seen] (Vst::MediaType media, Vst::BusDirection direction, int32 channels)
    {
        return std::count_if (seen.begin(), seen.end(), [&] (const Expected& e)
        {
            return e.media == media && e.direction == direction && e.channels == channels;
        });
    };

    EXPECT_EQ (seen.size(), 4u);
    EXPECT_EQ (count (Vst::kAudio, Vst::kInput, 2), 1);
    EXPECT_EQ (count (Vst::kAudio, Vst::kOutput, 2), 1);
    // The event buses report 16 as their channel count, in each direction.
    EXPECT_EQ (count (Vst::kEvent, Vst::kInput, 16), 1);
    EXPECT_EQ (count (Vst::kEvent, Vst::kOutput, 16), 1);
    EXPECT_EQ (inputName, "Input");
}

TEST (PluginIdentity, NewInstancePublishesNoParameters)
{
    const auto module = loadBundle();
    ASSERT_NE (module, nullptr);

    std::string error;
    auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasController());
    EXPECT_EQ (plugin->getParameterCount(), 0);

    // Processing and a state round trip must not bring any parameter (or a bypass) in.
    ASSERT_TRUE (plugin->prepare (48000.0, 256, error)) << error;
    // getState fills this buffer and setState gets the same bytes back unchanged: a round trip of
    // the instance's own state.
    std::vector<std::uint8_t> state;
    ASSERT_TRUE (plugin->getState (state, error)) << error;
    ASSERT_TRUE (plugin->setState (state, error)) << error;
    EXPECT_EQ (plugin->getParameterCount(), 0);
}

// Conformance tools and hosts show the one program by its name; an empty one reads as a fault.
TEST (PluginIdentity, TheOneProgramHasAName)
{
    const auto module = loadBundle();
    ASSERT_NE (module, nullptr);

    std::string error;
    auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);
    ASSERT_NE (plugin, nullptr) << error;

    // Queries the controller for IUnitInfo; it is null when the controller does not implement that
    // interface.
    const FUnknownPtr<Vst::IUnitInfo> units (plugin->getController());
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);

    Vst::ProgramListInfo list {};
    // The list's id filled in here is what getProgramName needs to name its first program.
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    // String128 is a fixed array of 128 UTF-16 characters, the same length that toUtf8 is given.
    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (toUtf8 (name, 128), "Velmarin");
}

} // namespace velmarin::test
