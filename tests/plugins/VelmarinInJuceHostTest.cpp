// The built Velmarin.vst3 as a JUCE-based host loads it: through AudioPluginFormatManager and
// createPluginInstance, handed its chain with setStateInformation and saved with
// getStateInformation, then reopened in a fresh instance as a project would be. The test prints
// how many parameters the host lists before and after the state arrives, also with the user's
// setting of automation slots on.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/RecordedCalls.h"
#include "tests/support/SlotsSetting.h"

#include <filesystem>
#include <iostream>
#include <optional>

// The hosted modules (Velmarin and the plug-ins it hosts) are unloaded before the process ends.
// LeakSanitizer would then scan the thread storage their threads left behind, which no longer
// exists, and its tracer can fault on it; thread storage is not scanned here, as in the tests
// that load the bundle through our own host.
extern "C" __attribute__ ((visibility ("default"))) const char* __lsan_default_options()
{
    return "use_tls=0";
}

namespace velmarin::test
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    juce::String examplePath (const juce::String& fileName, bool vst3)
    {
        return juce::File (VELMARIN_PLUGINS_DIR).getChildFile (vst3 ? "vst3" : "vst").getChildFile (fileName).getFullPathName();
    }

    /** Velmarin's state for a project that names its two plug-ins and nothing else: "VC2!", the
        document's length (32 bits, little endian), the document and a zero byte.
    */
    juce::MemoryBlock chainNaming (const juce::String& midiPlugin, const juce::String& synthPlugin,
                                   const juce::String& synthPluginName = {})
    {
        juce::XmlElement chain ("ChainState");
        chain.setAttribute ("ChainViewMode", 2);
        chain.setAttribute ("MidiFile", midiPlugin);
        chain.setAttribute ("SynthFile", synthPlugin);

        if (synthPluginName.isNotEmpty())
            chain.setAttribute ("SynthPlugin", synthPluginName);
        const auto text = chain.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

        juce::MemoryOutputStream block;
        block.write ("VC2!", 4);
        block.writeInt ((int) text.getNumBytesAsUTF8());
        block.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        block.writeByte (0);
        return block.getMemoryBlock();
    }

    /** A VST3 plug-in's state as JUCE's hosting keeps it in a project: XML in JUCE's binary
        framing, with the component's state base64-encoded under IComponent.
    */
    juce::MemoryBlock juceHostState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    /** The chain document in Velmarin's state: after "VC2!" and the length, up to the zero byte. */
    std::unique_ptr<juce::XmlElement> chainDocumentIn (const juce::MemoryBlock& componentState)
    {
        if (componentState.getSize() <= 8)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (componentState.getData()) + 8,
                                                       (int) componentState.getSize() - 9));
    }

    juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* element = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (element->getAllSubText());

        return component;
    }

    struct JuceHost
    {
        JuceHost()
        {
            formats.addDefaultFormats();
            juce::VST3PluginFormat vst3;
            // The format knows a bundle by its extension, so the build's path is resolved first.
            vst3.findAllTypesForFile (found, std::filesystem::canonical (VELMARIN_BUNDLE).string());
        }

        std::unique_ptr<juce::AudioPluginInstance> open()
        {
            if (found.isEmpty())
                return {};

            return open (*found.getFirst());
        }

        std::unique_ptr<juce::AudioPluginInstance> open (const juce::PluginDescription& description)
        {
            juce::String error;
            auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        /** The parameter names of a VST3 plug-in opened on its own. */
        juce::StringArray parameterNamesOf (const juce::String& bundle)
        {
            juce::VST3PluginFormat vst3;
            juce::OwnedArray<juce::PluginDescription> types;
            vst3.findAllTypesForFile (types, bundle);
            juce::StringArray names;

            if (types.isEmpty())
                return names;

            if (auto instance = open (*types.getFirst()))
                for (auto* parameter : instance->getParameters())
                    names.add (parameter->getName (64));

            return names;
        }

        juce::AudioPluginFormatManager formats;
        juce::OwnedArray<juce::PluginDescription> found;
    };

    /** The loudest sample while a C major chord is held for a second. */
    float playChord (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;

        for (int block = 0; block < (int) sampleRate / blockSize; ++block)
        {
            buffer.clear();
            midi.clear();

            if (block == 0)
                for (auto note : { 60, 64, 67 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            instance.processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
        }

        instance.releaseResources();
        return peak;
    }

    std::string namesOf (juce::AudioPluginInstance& instance)
    {
        juce::StringArray names;

        for (auto* parameter : instance.getParameters())
            names.add (parameter->getName (64));

        return names.joinIntoString (", ").toStdString();
    }

    /** The titles of the slots that are not titled as unused, in the host's order. */
    juce::StringArray boundSlotTitlesOf (juce::AudioPluginInstance& instance, int slotCount)
    {
        juce::StringArray titles;
        const auto& parameters = instance.getParameters();

        for (int i = 0; i < juce::jmin (slotCount, parameters.size()); ++i)
            if (const auto title = parameters[i]->getName (64); title != "Slot " + juce::String (i + 1) + " (unused)")
                titles.add (title);

        return titles;
    }

    struct ChainCase
    {
        const char* name;
        bool vst3;
        /** The user's setting, or none: then JUCE's hosting, which reads a plug-in's parameters
            once, gets the automatic number of slots.
        */
        std::optional<std::string> setting;
        int automationSlots;
    };

    std::ostream& operator<< (std::ostream& stream, const ChainCase& chain)
    {
        return stream << chain.name;
    }

    class VelmarinInJuceHost : public ::testing::TestWithParam<ChainCase> {};
} // namespace

TEST_P (VelmarinInJuceHost, KeepsAndPlaysTheChainThroughSaveAndReopen)
{
    const auto vst3 = GetParam().vst3;
    const auto slotCount = GetParam().automationSlots;
    const auto extension = vst3 ? ".vst3" : ".so";
    const SlotsSetting slotsSetting (GetParam().setting);

    JuceHost host;
    ASSERT_FALSE (host.found.isEmpty()) << "JUCE's VST3 format finds no plug-in in " << VELMARIN_BUNDLE;

    // The project is made: Velmarin gets its chain, plays it and is saved.
    auto first = host.open();
    ASSERT_NE (first, nullptr);
    const auto listedOnCreation = first->getParameters().size();
    const auto given = juceHostState (chainNaming (examplePath (juce::String ("ExampleArpeggiator") + extension, vst3),
                                                   examplePath (juce::String ("ExampleSynth") + extension, vst3)));
    first->setStateInformation (given.getData(), (int) given.getSize());
    const auto listedWithTheChain = first->getParameters().size();
    const auto firstPeak = playChord (*first);
    juce::MemoryBlock project;
    first->getStateInformation (project);
    first.reset();

    const auto savedComponent = componentStateIn (project);
    ASSERT_GT (savedComponent.getSize(), 0u) << "the saved project holds no state of Velmarin";
    EXPECT_GT (firstPeak, 0.01f) << "the chain Velmarin was given is silent";

    // The project is reopened in a fresh instance, played and saved again.
    auto reopened = host.open();
    ASSERT_NE (reopened, nullptr);
    const auto listedOnReopening = reopened->getParameters().size();
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    const auto listedAfterReopening = reopened->getParameters().size();
    const auto reopenedPeak = playChord (*reopened);
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);

    EXPECT_GT (reopenedPeak, 0.01f) << "the reopened chain is silent";
    EXPECT_EQ (componentStateIn (savedAgain), savedComponent) << "Velmarin's state changed through the reopen";

    std::string listing = listedAfterReopening > 0 ? ": " + namesOf (*reopened) : std::string();

    if (slotCount > 0)
    {
        // The slots and the bypass from creation on, and the hosted parameters' names in the
        // slots bound to them once the chain is restored.
        for (auto listed : { listedOnCreation, listedWithTheChain, listedOnReopening, listedAfterReopening })
            EXPECT_EQ (listed, slotCount + 1);

        auto hostedNames = host.parameterNamesOf (examplePath ("ExampleArpeggiator.vst3", true));
        hostedNames.addArray (host.parameterNamesOf (examplePath ("ExampleSynth.vst3", true)));
        const auto boundTitles = boundSlotTitlesOf (*reopened, slotCount);

        // The VST 2 forms name their parameters in the format's shorter way; one slot each.
        if (vst3)
            EXPECT_EQ (boundTitles, hostedNames);
        else
            EXPECT_EQ (boundTitles.size(), hostedNames.size());
        listing = "; slots titled after a hosted parameter: " + juce::String (boundTitles.size()).toStdString()
                  + ": " + boundTitles.joinIntoString (", ").toStdString();
    }

    std::cout << "JUCE 7.0.5 hosting, the example chain in " << GetParam().name << " form"
              << (GetParam().setting ? ", automation slots set to " + *GetParam().setting : ", no settings file")
              << (slotCount > 0 ? ": " + std::to_string (slotCount) + " automation slots" : std::string()) << ":\n"
              << "  parameters listed on creation: " << listedOnCreation
              << ", after the chain arrives: " << listedWithTheChain << "\n"
              << "  after reopening the project: on creation " << listedOnReopening
              << ", after the state arrives " << listedAfterReopening << listing << "\n"
              << "  peak while a chord is held: " << juce::Decibels::gainToDecibels (firstPeak)
              << " dBFS, after the reopen " << juce::Decibels::gainToDecibels (reopenedPeak) << " dBFS\n"
              << "  Velmarin's state through save and reopen: " << savedComponent.getSize() << " bytes, "
              << (componentStateIn (savedAgain) == savedComponent ? "the same" : "changed") << "\n";
    RecordProperty ("ParametersOnCreation", listedOnCreation);
    RecordProperty ("ParametersWithTheChain", listedWithTheChain);
    RecordProperty ("ParametersAfterReopening", listedAfterReopening);
}

INSTANTIATE_TEST_SUITE_P (BothFormats, VelmarinInJuceHost,
                          ::testing::Values (ChainCase { "VST3", true, std::nullopt, 512 },
                                             ChainCase { "VST 2", false, std::nullopt, 512 },
                                             ChainCase { "VST3", true, "128", 128 },
                                             ChainCase { "VST3", true, "0", 0 }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.vst3 ? "VST3" : "VST2")
                                     + (info.param.setting ? (*info.param.setting == "0" ? "SlotsOff" : "Slots" + *info.param.setting)
                                                           : "NoSettingsFile");
                          });

//==============================================================================
struct KeptParametersCase
{
    const char* synthFile;

    /** The synth's parameters that have a slot, in order. */
    juce::StringArray offered;
};

class KeptParametersInAJuceHost : public ::testing::TestWithParam<KeptParametersCase> {};

// A synth's hidden parameters and those its plug-in maps to MIDI controllers have no automation
// slot in a JUCE host either: the slots hold the MIDI plug-in's parameters, then the synth's own.
TEST_P (KeptParametersInAJuceHost, HaveNoAutomationSlot)
{
    const SlotsSetting slotsSetting (128);
    JuceHost host;
    auto instance = host.open();
    ASSERT_NE (instance, nullptr);

    const auto given = juceHostState (chainNaming (examplePath ("MidiTenParameters.vst3", true),
                                                   examplePath (juce::String (GetParam().synthFile) + ".vst3", true)));
    instance->setStateInformation (given.getData(), (int) given.getSize());

    auto expected = host.parameterNamesOf (examplePath ("MidiTenParameters.vst3", true));
    ASSERT_EQ (expected.size(), 10);
    expected.addArray (GetParam().offered);
    EXPECT_EQ (boundSlotTitlesOf (*instance, 128), expected);
}

INSTANTIATE_TEST_SUITE_P (Synths, KeptParametersInAJuceHost,
                          ::testing::Values (KeptParametersCase { "CollectionSynthFirst", { "Sustain", "Release", "Volume" } },
                                             KeptParametersCase { "ControllerEmulationSynth",
                                                                  { "Parameter 1", "Parameter 2", "Parameter 3", "Parameter 4" } }),
                          [] (const auto& info) { return juce::String (info.param.synthFile).toStdString(); });

//==============================================================================
// One file that holds several plug-ins fills both slots: the MIDI slot takes its first plug-in
// that produces MIDI, the synth slot the one the project names. The project keeps both choices
// through save and reopen, and the chain plays.
TEST (PluginChoiceInAJuceHost, KeepsBothChoicesThroughSaveAndReopen)
{
    const SlotsSetting slotsSetting (128);
    JuceHost host;
    const auto collection = examplePath ("Collection.vst3", true);
    juce::MemoryBlock project = juceHostState (chainNaming (collection, collection, "Collection Synth"));

    for (int session = 0; session < 2; ++session)
    {
        SCOPED_TRACE (session == 0 ? "made" : "reopened");
        auto instance = host.open();
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_GT (playChord (*instance), 0.01f);
        EXPECT_EQ (boundSlotTitlesOf (*instance, 128), juce::StringArray ({ "Rate", "Sustain", "Release", "Volume" }));

        instance->getStateInformation (project);
        const auto document = chainDocumentIn (componentStateIn (project));
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (document->getStringAttribute ("MidiPlugin"), "Collection Arp");
        EXPECT_EQ (document->getStringAttribute ("SynthPlugin"), "Collection Synth");
    }
}

//==============================================================================
// JUCE's hosting makes every call from its message thread: the plug-in Velmarin hosts sees one
// thread for everything but its processing, from its creation to its termination, whatever the
// host does in between.
struct OneThreadCase
{
    const char* name;
    void (*hostDoes) (juce::AudioPluginInstance&);
    const char* shows; // a call the hosted plug-in gets from what the host does
};

class JuceHostCallingFromOneThread : public ::testing::TestWithParam<OneThreadCase> {};

TEST_P (JuceHostCallingFromOneThread, GivesTheHostedPluginOneThreadForItsCalls)
{
    const RecordedCalls calls;
    const SlotsSetting slots (128); // the hosted plug-ins' parameters in slots of their own

    {
        JuceHost host;
        auto instance = host.open();
        ASSERT_NE (instance, nullptr);
        const auto given = juceHostState (chainNaming (examplePath ("MidiTenParameters.vst3", true), examplePath ("RecordsCalls.vst3", true)));
        instance->setStateInformation (given.getData(), (int) given.getSize());
        GetParam().hostDoes (*instance);
    }

    EXPECT_TRUE (calls.contains (GetParam().shows)) << "no " << GetParam().shows << " reached the hosted plug-in";
    EXPECT_EQ (calls.threads().size(), 1u) << calls.describe();
}

namespace
{
    void setHostedLevel (juce::AudioPluginInstance& instance)
    {
        for (auto* parameter : instance.getParameters())
        {
            if (parameter->getName (64).contains ("Level"))
            {
                parameter->setValue (0.25f);
                playChord (instance);
                // Time for the timers of Velmarin's message thread to run a few times.
                juce::Thread::sleep (100);
                parameter->setValue (0.75f);
                return;
            }
        }

        ADD_FAILURE() << "Velmarin offers no parameter of the hosted plug-in";
    }

    void saveAndRestore (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        instance.setStateInformation (saved.getData(), (int) saved.getSize());
        playChord (instance);
    }

    void prepareAgain (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (sampleRate, blockSize);
        instance.releaseResources();
        instance.prepareToPlay (44100.0, blockSize * 2);
        instance.releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (HostActions, JuceHostCallingFromOneThread,
                          ::testing::Values (OneThreadCase { "opensAndCloses", [] (juce::AudioPluginInstance&) {}, "terminate" },
                                             OneThreadCase { "plays", [] (juce::AudioPluginInstance& instance) { playChord (instance); }, "setActive" },
                                             OneThreadCase { "setsAHostedParameter", setHostedLevel, "setParamNormalized" },
                                             OneThreadCase { "savesAndRestores", saveAndRestore, "setState" },
                                             OneThreadCase { "preparesAgain", prepareAgain, "setupProcessing" }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
