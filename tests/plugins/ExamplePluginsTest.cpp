// The example and fixture plug-ins as a host sees them: loaded from the shared plug-in folder
// through JUCE's own VST3 and VST formats, in the same process, the way Velmarin loads them.

#include "chain/OfferedParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <cmath>

namespace velmarin::test
{
namespace
{
    // Every plug-in here is created and prepared at this rate and block size. At 48000 Hz and 120
    // BPM a beat is 24000 samples, so the sixteenth below is 6000; at 90 BPM a beat is 32000 and a
    // sixteenth 8000.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // One 1/16 step at the arpeggiator's default 120 BPM, which it plays when the host gives
    // no tempo.
    constexpr int stepLength = 6000;

    // Resolves a path relative to the plug-in folder the build passes in as VELMARIN_PLUGINS_DIR.
    juce::File pluginFile (const juce::String& relativePath)
    {
        return juce::File (VELMARIN_PLUGINS_DIR).getChildFile (relativePath);
    }

    // Any name other than "VST3" gets JUCE's VST format, so a misspelt name loads as VST rather
    // than failing here.
    std::unique_ptr<juce::AudioPluginFormat> createFormat (const juce::String& formatName)
    {
        if (formatName == "VST3")
            return std::make_unique<juce::VST3PluginFormat>();

        return std::make_unique<juce::VSTPluginFormat>();
    }

    /** A plug-in file opened the way Velmarin opens one: its first description, then a
        synchronously created instance.
    */
    struct LoadedPlugin
    {
        // When the file yields no description, both instance and error stay empty; otherwise
        // instance is null only when creation fails, with error telling why.
        LoadedPlugin (const juce::String& formatName, const juce::String& relativePath)
        {
            auto format = createFormat (formatName);
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, pluginFile (relativePath).getFullPathName());

            if (found.isEmpty())
                return;

            // Only the first type is kept, so of a module holding several plug-ins just the first
            // is opened; the collection test lists its types itself.
            description = *found.getFirst();
            instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);
        }

        juce::PluginDescription description;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    // Compares the name as read at up to 64 characters and returns the first parameter that
    // matches, or null when none does.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (64) == name)
                return parameter;

        return nullptr;
    }

    //==============================================================================
    struct ExampleCase
    {
        const char* format;
        const char* path;
        const char* name;
        const char* descriptionName; // JUCE's VST format names a plug-in after its file
        bool producesMidi;
        int numParameters;
    };

    // Lets gtest print a failing case as its format and path instead of raw bytes.
    std::ostream& operator<< (std::ostream& stream, const ExampleCase& example)
    {
        return stream << example.format << " " << example.path;
    }

    // Each example appears in both formats; the two rows of a plug-in differ in descriptionName,
    // which the VST format takes from the file.
    const ExampleCase exampleCases[]{
        {"VST3", "vst3/ExampleArpeggiator.vst3", "Example Arpeggiator", "Example Arpeggiator", true, 10},
        {"VST", "vst/ExampleArpeggiator.so", "Example Arpeggiator", "ExampleArpeggiator", true, 10},
        {"VST3", "vst3/ExampleSynth.vst3", "Example Synth", "Example Synth", false, 15},
        {"VST", "vst/ExampleSynth.so", "Example Synth", "ExampleSynth", false, 15},
    };

    class ExamplePluginTest : public ::testing::TestWithParam<ExampleCase>
    {
    };

    //==============================================================================
    struct FixtureCase
    {
        const char* bundle;
        const char* name;
        bool isInstrument;
        bool producesMidi;
        int numParameters;
        int editorWidth; // 0: no editor
        int editorHeight;
        int outputChannels;
    };

    std::ostream& operator<< (std::ostream& stream, const FixtureCase& fixture)
    {
        return stream << fixture.bundle;
    }

    // Only rows with a non-zero editorWidth expect an editor, and its size must match exactly as
    // created; outputChannels also bounds the channel-value checks below.
    const FixtureCase fixtureCases[]{
        {"NotAnInstrument", "Not An Instrument", false, true, 4, 400, 300, 2},
        {"ReservedName", "Velmarin", true, true, 4, 400, 300, 2},
        {"MidiTenParameters", "Midi Ten Parameters", true, true, 10, 800, 600, 2},
        {"SynthThirtyParameters", "Synth Thirty Parameters", true, false, 30, 500, 300, 2},
        {"SmallEditorSynth", "Small Editor Synth", true, false, 4, 300, 200, 2},
        {"WideEditorSynth", "Wide Editor Synth", true, false, 4, 700, 400, 2},
        {"NoEditorSynth", "No Editor Synth", true, false, 4, 0, 0, 2},
        {"ResizingEditorSynth", "Resizing Editor Synth", true, false, 4, 400, 300, 2},
        {"FourChannelSynth", "Four Channel Synth", true, false, 4, 400, 300, 4},
        {"MonoSynth", "Mono Synth", true, false, 4, 0, 0, 1},
        {"MultiOutputSynth", "Multi Output Synth", true, false, 4, 0, 0, 16},
        {"AudioInputSynth", "Audio Input Synth", true, false, 4, 0, 0, 2},
    };

    class FixturePluginTest : public ::testing::TestWithParam<FixtureCase>
    {
    };

    //==============================================================================
    struct TimedNote
    {
        // Sample position from the start of the whole recording, not within its block.
        int time;
        int note;
        bool isNoteOn;

        // Compares every field, so EXPECT_EQ on two vectors checks order, timing and on/off alike.
        bool operator== (const TimedNote& other) const
        {
            return time == other.time && note == other.note && isNoteOn == other.isNoteOn;
        }
    };

    // Prints e.g. "on 60 @0", so a failing vector comparison reads as a list of notes.
    std::ostream& operator<< (std::ostream& stream, const TimedNote& event)
    {
        return stream << (event.isNoteOn ? "on " : "off ") << event.note << " @" << event.time;
    }

    /** What the arpeggiator played and what the synth made of it. */
    struct ChainRecording
    {
        std::vector<TimedNote> arpeggio;
        juce::AudioBuffer<float> audio;
        // Largest magnitude on channel 0 the arpeggiator leaves in the buffer; 0 shows it cleared
        // the host's input.
        float loudestArpeggiatorSample = 0.0f;
    };

    /** A host transport that only knows its tempo. */
    struct TempoPlayHead final : public juce::AudioPlayHead
    {
        explicit TempoPlayHead (double beatsPerMinute) :
            tempo (beatsPerMinute) {}

        juce::Optional<PositionInfo> getPosition() const override
        {
            // Only the tempo is set; time, bar position and playing state stay absent.
            PositionInfo info;
            info.setBpm (tempo);
            return info;
        }

        const double tempo;
    };

    /** A VST3 host's transport as a wrapper passes it on: its own process context at one tempo,
        and a position converted from it that, here, says another.
    */
    struct Vst3HostPlayHead final : public juce::AudioPlayHead,
                                    public juce::VST3ProcessContextSource
    {
        // contextTempo goes into the VST3 process context and positionTempo into the ordinary
        // position, so a test can tell from the step length which one the plug-in followed.
        Vst3HostPlayHead (double contextTempo, double positionTempo) :
            position (positionTempo)
        {
            // Marks only the tempo as valid; every other field of the zero-initialised context
            // stays unset.
            context.state = Steinberg::Vst::ProcessContext::kTempoValid;
            context.tempo = contextTempo;
        }

        juce::Optional<PositionInfo> getPosition() const override                 { return position.getPosition(); }
        // Hands out a pointer to the member context, valid as long as this play head lives.
        const Steinberg::Vst::ProcessContext* getVst3ProcessContext() const override  { return &context; }

        Steinberg::Vst::ProcessContext context {};
        TempoPlayHead position;
    };

    // Times of the note-ons alone, in recorded order.
    std::vector<int> noteOnTimes (const ChainRecording& recording)
    {
        std::vector<int> onsets;

        for (const auto& event : recording.arpeggio)
            if (event.isNoteOn)
                onsets.push_back (event.time);

        return onsets;
    }

    // Every multiple of stepLength below numSamples: for 6000 and 47872 that is 0, 6000, ...,
    // 42000, eight values.
    std::vector<int> everyStep (int stepLength, int numSamples)
    {
        std::vector<int> steps;

        for (auto start = 0; start < numSamples; start += stepLength)
            steps.push_back (start);

        return steps;
    }

    /** Holds a C major chord for about a second into the arpeggiator and plays its MIDI into the
        synth through shared buffers, as Velmarin's audio path does. The synth's release is set
        to its shortest so that every note has died away before the next step.
    */
    ChainRecording playChord (const juce::String& formatName, juce::AudioPlayHead* playHead = nullptr)
    {
        const auto extension = formatName == "VST3" ? ".vst3" : ".so";
        const auto folder = formatName == "VST3" ? "vst3/" : "vst/";
        LoadedPlugin arpeggiator (formatName, folder + juce::String ("ExampleArpeggiator") + extension);
        LoadedPlugin synth (formatName, folder + juce::String ("ExampleSynth") + extension);

        ChainRecording recording;

        // ADD_FAILURE fails the calling test, since the empty recording returned here has no notes
        // and no samples and an expectation built from it would otherwise match.
        if (arpeggiator.instance == nullptr || synth.instance == nullptr)
        {
            ADD_FAILURE() << "the examples did not load: " << arpeggiator.error << " " << synth.error;
            return recording;
        }

        // Release at 0 is its shortest, so each note dies away before the next step; the silence
        // checks between steps depend on it.
        if (auto* release = findParameter (*synth.instance, "Release"))
            release->setValueNotifyingHost (0.0f);
        else
            ADD_FAILURE() << "the synth has no Release parameter";

        // Only the arpeggiator gets a play head; a null one leaves it on its default 120 BPM.
        arpeggiator.instance->setPlayHead (playHead);
        arpeggiator.instance->prepareToPlay (sampleRate, blockSize);
        synth.instance->prepareToPlay (sampleRate, blockSize);

        // 48000 / 256 truncates to 187 blocks, so the recording is 47872 samples long, just short
        // of one second.
        constexpr int numBlocks = (int) sampleRate / blockSize;
        recording.audio.setSize (2, numBlocks * blockSize);
        recording.audio.clear();

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (auto block = 0; block < numBlocks; ++block)
        {
            // Host input that the arpeggiator must not let through.
            for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, blockSize);

            // MIDI is cleared every block, so the chord's note-ons arrive once, at sample 0 of
            // block 0, and the arpeggiator must keep holding it itself.
            midi.clear();

            if (block == 0)
                for (auto note : {60, 64, 67})
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

            // After this call the MIDI buffer holds what the arpeggiator emits, and that same MIDI
            // and audio buffer go on to the synth unchanged.
            arpeggiator.instance->processBlock (buffer, midi);

            recording.loudestArpeggiatorSample = juce::jmax (recording.loudestArpeggiatorSample,
                                                             buffer.getMagnitude (0, blockSize));

            // Block-relative positions become absolute times; only note-ons and note-offs are
            // recorded.
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();

                if (message.isNoteOnOrOff())
                    recording.arpeggio.push_back ({block * blockSize + metadata.samplePosition,
                                                   message.getNoteNumber(),
                                                   message.isNoteOn()});
            }

            synth.instance->processBlock (buffer, midi);

            // Only the first two channels are kept, matching the two-channel buffer.
            for (auto channel = 0; channel < 2; ++channel)
                recording.audio.copyFrom (channel, block * blockSize, buffer, channel, 0, blockSize);
        }

        arpeggiator.instance->releaseResources();
        synth.instance->releaseResources();
        return recording;
    }

    // Loudest absolute sample over both channels in [start, start + length).
    float peakOf (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        return juce::jmax (audio.getMagnitude (0, start, length), audio.getMagnitude (1, start, length));
    }

    // Index of the first sample in [start, end) where either channel exceeds threshold, or -1 when
    // none does, which then fails the caller's EXPECT_GE.
    int firstSampleAbove (const juce::AudioBuffer<float>& audio, int start, int end, float threshold)
    {
        for (auto i = start; i < end; ++i)
            if (std::abs (audio.getSample (0, i)) > threshold || std::abs (audio.getSample (1, i)) > threshold)
                return i;

        return -1;
    }
} // namespace

//==============================================================================
TEST_P (ExamplePluginTest, LoadsAsAnInstrumentWithItsMidiFlagsAndParameters)
{
    const auto& example = GetParam();
    LoadedPlugin plugin (example.format, example.path);

    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    // The description and the live instance are both checked, as description.name comes from the
    // file in the VST format while descriptiveName and getName() carry the plug-in's own name.
    EXPECT_EQ (plugin.description.name, example.descriptionName);
    EXPECT_EQ (plugin.description.descriptiveName, example.name);
    EXPECT_EQ (plugin.instance->getName(), example.name);
    EXPECT_EQ (plugin.description.pluginFormatName, example.format);
    EXPECT_TRUE (plugin.description.isInstrument);
    EXPECT_EQ (plugin.description.manufacturerName, "Example Audio");

    EXPECT_TRUE (plugin.instance->acceptsMidi());
    EXPECT_EQ (plugin.instance->producesMidi(), example.producesMidi);
    EXPECT_EQ (plugin.instance->getParameters().size(), example.numParameters);
    EXPECT_EQ (plugin.instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin.instance->hasEditor());
}

TEST_P (ExamplePluginTest, StateComesBackIntoAFreshInstance)
{
    const auto& example = GetParam();
    LoadedPlugin first (example.format, example.path);
    LoadedPlugin second (example.format, example.path);
    ASSERT_NE (first.instance, nullptr) << first.error;
    ASSERT_NE (second.instance, nullptr) << second.error;

    // Index 1 exists in every example, which has 10 or 15 parameters. The expected value is what
    // the first instance actually holds, not the 0.75 asked for, so a plug-in that rounds the
    // value still passes.
    auto* parameter = first.instance->getParameters()[1];
    parameter->setValueNotifyingHost (0.75f);
    const auto expected = parameter->getValue();

    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    // A separately loaded instance must come back to that value within 1e-4 from the saved block
    // alone.
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (second.instance->getParameters()[1]->getValue(), expected, 1.0e-4f);

    // An empty block is accepted and changes nothing.
    second.instance->setStateInformation (nullptr, 0);
    EXPECT_NEAR (second.instance->getParameters()[1]->getValue(), expected, 1.0e-4f);
}

// Test names join format and name with spaces removed, e.g. VST3ExampleArpeggiator, because gtest
// names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (BothFormats, ExamplePluginTest, ::testing::ValuesIn (exampleCases),
                          [] (const auto& info) { return std::string (info.param.format)
                                                         + juce::String (info.param.name).removeCharacters (" ").toStdString(); });

//==============================================================================
class ExampleChainTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ExampleChainTest, ArpeggiatorPlaysTheHeldChordUpwardsInSixteenths)
{
    const auto recording = playChord (GetParam());

    std::vector<TimedNote> expected;
    const int upPattern[]{60, 64, 67};

    // With 47872 samples this makes steps 0 to 7: notes 60, 64, 67, 60, 64, 67, 60, 64 on at
    // multiples of 6000, each off 3000 later; the last off, at 45000, still falls inside the
    // recording.
    for (auto step = 0; step * stepLength < recording.audio.getNumSamples(); ++step)
    {
        const auto start = step * stepLength;
        const auto note = upPattern[step % 3];
        expected.push_back ({start, note, true});

        // Half-step gate: the note ends midway to the next step.
        if (start + stepLength / 2 < recording.audio.getNumSamples())
            expected.push_back ({start + stepLength / 2, note, false});
    }

    EXPECT_EQ (recording.arpeggio, expected);
    // The arpeggiator was fed 0.5 on every sample, so an exact zero shows it wrote silence over
    // its audio output.
    EXPECT_EQ (recording.loudestArpeggiatorSample, 0.0f);
}

TEST_P (ExampleChainTest, SynthSoundsOnEveryStepAndFallsSilentBetween)
{
    const auto recording = playChord (GetParam());
    const auto& audio = recording.audio;
    ASSERT_GT (audio.getNumSamples(), 0);

    // An RMS above 0.005 over the whole recording shows the synth sounded at all before the finer
    // per-step checks.
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.005f);

    // Each step is judged in windows of 1500 samples, a quarter of a step: below 1e-4 just before
    // it and above 0.01 just after it.
    constexpr auto threshold = 1.0e-4f;
    constexpr auto window = 1500;

    // start + window must fit, so with 47872 samples all eight steps are checked, the last at
    // 42000.
    for (auto start = 0; start + window <= audio.getNumSamples(); start += stepLength)
    {
        SCOPED_TRACE ("step at sample " + std::to_string (start));

        if (start > 0)
            EXPECT_LT (peakOf (audio, start - window, window), threshold) << "not silent before the step";

        EXPECT_GT (peakOf (audio, start, window), 0.01f) << "no note on the step";

        // The note starts with its step, within the synth's rendering granularity.
        const auto onset = firstSampleAbove (audio, juce::jmax (0, start - window), start + window, threshold);
        EXPECT_GE (onset, start);
        EXPECT_LT (onset, start + 32);
    }
}

// Two separate loads must give bit-identical audio; std::equal compares every float exactly, with
// no tolerance.
TEST_P (ExampleChainTest, PlaysTheSameEveryTime)
{
    const auto first = playChord (GetParam());
    const auto second = playChord (GetParam());
    ASSERT_EQ (first.audio.getNumSamples(), second.audio.getNumSamples());

    for (auto channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (std::equal (first.audio.getReadPointer (channel),
                                 first.audio.getReadPointer (channel) + first.audio.getNumSamples(),
                                 second.audio.getReadPointer (channel)))
            << "channel " << channel;
}

TEST_P (ExampleChainTest, ArpeggiatorFollowsTheHostTempo)
{
    // At 90 BPM a beat is 32000 samples and a sixteenth 8000, so note-ons are expected at 0, 8000,
    // ..., 40000, six in all.
    TempoPlayHead playHead (90.0);
    const auto recording = playChord (GetParam(), &playHead);

    // A sixteenth at 90 BPM.
    EXPECT_EQ (noteOnTimes (recording), everyStep (8000, recording.audio.getNumSamples()));
}

// A hosted VST3 plug-in gets a VST3 host's own context rather than the position converted from
// it; a VST 2 plug-in has only the position.
TEST_P (ExampleChainTest, ArpeggiatorFollowsAVst3HostsOwnContextWhenHostedAsVst3)
{
    // The context says 120 BPM and the position 90, so the step length shows which reached the
    // arpeggiator: 6000 samples in the VST3 form, 8000 in the VST form.
    Vst3HostPlayHead playHead (120.0, 90.0);
    const auto recording = playChord (GetParam(), &playHead);

    // A sixteenth at 120 BPM, or at 90.
    const auto stepLength = juce::String (GetParam()) == "VST3" ? 6000 : 8000;
    EXPECT_EQ (noteOnTimes (recording), everyStep (stepLength, recording.audio.getNumSamples()));
}

// Each chain test runs once per format, named after it.
INSTANTIATE_TEST_SUITE_P (BothFormats, ExampleChainTest, ::testing::Values ("VST3", "VST"),
                          [] (const auto& info) { return std::string (info.param); });

//==============================================================================
TEST_P (FixturePluginTest, HasTheDeclaredProperties)
{
    const auto& fixture = GetParam();
    // Every fixture is loaded from vst3/<bundle>.vst3 in the VST3 format.
    LoadedPlugin plugin ("VST3", "vst3/" + juce::String (fixture.bundle) + ".vst3");

    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    EXPECT_EQ (plugin.description.name, fixture.name);
    EXPECT_EQ (plugin.description.isInstrument, fixture.isInstrument);
    EXPECT_EQ (plugin.instance->producesMidi(), fixture.producesMidi);
    EXPECT_EQ (plugin.instance->getParameters().size(), fixture.numParameters);
    EXPECT_EQ (plugin.instance->getTotalNumOutputChannels(), fixture.outputChannels);
    // An editorWidth of 0 stands for no editor, so hasEditor() must agree with it.
    EXPECT_EQ (plugin.instance->hasEditor(), fixture.editorWidth > 0);

    if (fixture.editorWidth > 0)
    {
        // The editor is declared after the plug-in and so deleted before the instance at scope
        // end.
        const std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.instance->createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), fixture.editorWidth);
        EXPECT_EQ (editor->getHeight(), fixture.editorHeight);
    }
}

TEST_P (FixturePluginTest, EmitsMidiOrWritesItsChannelValues)
{
    const auto& fixture = GetParam();
    LoadedPlugin plugin ("VST3", "vst3/" + juce::String (fixture.bundle) + ".vst3");
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    auto& instance = *plugin.instance;
    instance.prepareToPlay (sampleRate, blockSize);

    // One buffer serves as input and output in processBlock, so it is made as wide as the larger
    // bus.
    const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    // A single block with no MIDI and silent audio in is enough for the fixture to show its
    // behaviour.
    instance.processBlock (buffer, midi);

    if (fixture.producesMidi)
    {
        std::vector<TimedNote> notes;

        for (const auto metadata : midi)
            notes.push_back ({metadata.samplePosition, metadata.getMessage().getNoteNumber(), metadata.getMessage().isNoteOn()});

        // A MIDI fixture must emit note 60 on at sample 0 and off at the block's last sample, 255,
        // and nothing else, while leaving channel 0 silent.
        const std::vector<TimedNote> expected{{0, 60, true}, {blockSize - 1, 60, false}};
        EXPECT_EQ (notes, expected);
        EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
    }
    else
    {
        for (auto channel = 0; channel < fixture.outputChannels; ++channel)
        {
            // Each channel must carry 0.125 times its one-based number at both ends of the block:
            // 0.125 on channel 0, 0.5 on channel 3, 2.0 on channel 15. These are exact in float,
            // so EXPECT_EQ can compare them without tolerance.
            const auto value = 0.125f * (float) (channel + 1);
            EXPECT_EQ (buffer.getSample (channel, 0), value) << "channel " << channel;
            EXPECT_EQ (buffer.getSample (channel, blockSize - 1), value) << "channel " << channel;
        }
    }

    instance.releaseResources();
}

// Fixture test names are the bundle names.
INSTANTIATE_TEST_SUITE_P (Fixtures, FixturePluginTest, ::testing::ValuesIn (fixtureCases),
                          [] (const auto& info) { return std::string (info.param.bundle); });

TEST (CreationFailsFixture, IsListedAsAnInstrumentButCannotBeCreated)
{
    LoadedPlugin plugin ("VST3", "vst3/CreationFails.vst3");

    // The description is found and read, so the failure lies in creation only: a null instance
    // with a non-empty error.
    EXPECT_EQ (plugin.description.name, "Creation Fails");
    EXPECT_TRUE (plugin.description.isInstrument);
    EXPECT_EQ (plugin.instance, nullptr);
    EXPECT_FALSE (plugin.error.isEmpty());
}

// One module holding several plug-ins, as collections ship: JUCE's hosting lists and creates each.
TEST (CollectionFixture, HoldsAnEffectASynthAndAnInstrumentThatProducesMidiInThatOrder)
{
    // The module is listed directly rather than through LoadedPlugin, which would open only the
    // first of its types.
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginFile ("vst3/Collection.vst3").getFullPathName());
    // Exactly three types are required, in this order, or the indexed checks below would compare
    // the wrong plug-ins.
    ASSERT_EQ (found.size(), 3);

    const struct { const char* name; bool instrument, producesMidi; int numParameters; } expected[] {
        { "Collection Effect", false, false, 1 },
        { "Collection Synth", true, false, 2 + 16 * 3 + 3 },
        { "Collection Arp", true, true, 1 },
    };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (found[i]->name, expected[i].name);
        EXPECT_EQ (found[i]->isInstrument, expected[i].instrument);

        juce::String error;
        // Each type gets its own instance, destroyed at the end of its iteration; the ASSERT stops
        // at the first type that cannot be created, leaving later ones unchecked.
        const auto instance = format.createInstanceFromDescription (*found[i], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        EXPECT_EQ (instance->producesMidi(), expected[i].producesMidi);
        EXPECT_EQ (instance->getParameters().size(), expected[i].numParameters);
    }
}

// What a hosted plug-in offers the host: all of its parameters but those a VST3 plug-in marks
// hidden or maps to MIDI controllers, in its order and with their index in the plug-in.
TEST (OfferedParameters, LeaveOutWhatAPluginKeepsFromHosts)
{
    // The first parameters offered, where the first sits in the plug-in, and how many there are
    // (-1: all of the plug-in's).
    const struct { const char* format; const char* path; std::vector<juce::String> offered; int firstIndex, size; } rows[] {
        { "VST3", "vst3/CollectionSynthFirst.vst3", { "Sustain", "Release", "Volume" }, 50, 3 },
        { "VST3", "vst3/ControllerEmulationSynth.vst3", { "Parameter 1", "Parameter 2", "Parameter 3", "Parameter 4" }, 0, 4 },
        { "VST3", "vst3/SynthThirtyParameters.vst3", { "Parameter 1", "Parameter 2" }, 0, -1 },
        { "VST", "vst/ExampleSynth.so", { "Saw", "Pulse" }, 0, -1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        LoadedPlugin plugin (row.format, row.path);
        ASSERT_NE (plugin.instance, nullptr) << plugin.error;

        // Built over the live instance, so each offered entry refers back to one of the instance's
        // own parameters.
        const OfferedParameters offered (*plugin.instance);
        // A size of -1 in a row means every parameter is offered, e.g. all 30 of
        // SynthThirtyParameters.
        EXPECT_EQ (offered.size(), row.size >= 0 ? row.size : plugin.instance->getParameters().size());

        // Only the leading names a row lists are compared, and never past the offered count, so a
        // short list fails on its size rather than reading out of range.
        for (int i = 0; i < juce::jmin ((int) row.offered.size(), offered.size()); ++i)
        {
            EXPECT_EQ (offered.getParameter (i).getName (64), row.offered[(size_t) i]);
            // Offered entries are expected to sit contiguously in the plug-in from firstIndex on:
            // for CollectionSynthFirst at indices 50, 51 and 52.
            EXPECT_EQ (offered.getIndexInPlugin (i), row.firstIndex + i);
            // Pointer equality shows the offered parameter is the plug-in's own object, not a copy
            // or a wrapper.
            EXPECT_EQ (&offered.getParameter (i), plugin.instance->getParameters()[row.firstIndex + i]);
        }
    }
}

} // namespace velmarin::test
