/*
 * Sets up and runs an eight-voice synthesiser shaped by fifteen host parameters. Each block,
 * processBlock copies the current parameter values into voiceSettings, the settings object every
 * voice was constructed with, then lets the JUCE synthesiser split the block at its MIDI events
 * and render the active voices into the cleared buffer. The master volume is applied last, as a
 * gain ramp from the previous block's level. State is saved and restored as the parameter tree in
 * XML.
 */
#include "examples/synth/ExampleSynthProcessor.h"

#include "examples/common/ParameterPanelEditor.h"
#include "examples/synth/SynthSound.h"
#include "examples/synth/SynthVoice.h"

namespace
{
// Puts the knob's midpoint at a tenth of the range, giving short times more travel: 0.001 to 2 s
// centres at about 0.2 s.
juce::NormalisableRange<float> secondsRange (float minimum, float maximum)
{
    juce::NormalisableRange<float> range (minimum, maximum);
    range.setSkewForCentre (minimum + (maximum - minimum) * 0.1f);
    return range;
}

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// 0.35 reads 350 ms, 1.5 reads 1.50 s.
juce::String secondsText (float value, int)
{
    return value < 1.0f ? juce::String (juce::roundToInt (value * 1000.0f)) + " ms"
                        : juce::String (value, 2) + " s";
}

// 2400 reads 2.40 kHz, 440 reads 440 Hz.
juce::String hertzText (float value, int)
{
    return value < 1000.0f ? juce::String (juce::roundToInt (value)) + " Hz"
                           : juce::String (value / 1000.0f, 2) + " kHz";
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String centsText (float value, int)
{
    return juce::String (value, 1) + " ct";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace juce;

    // Wraps a text function as float attributes so each parameter shows its value in its own unit.
    const auto shownAs = [] (auto textFunction)
    { return AudioParameterFloatAttributes().withStringFromValueFunction (textFunction); };
    const auto percent = shownAs (percentText);
    const auto seconds = shownAs (secondsText);

    NormalisableRange<float> cutoffRange (40.0f, 16000.0f);
    // Centres the knob at 1 kHz, so the span below 1 kHz gets half the knob's travel.
    cutoffRange.setSkewForCentre (1000.0f);

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID{"sawLevel", 1}, "Saw", NormalisableRange<float> (0.0f, 1.0f), 0.7f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"pulseLevel", 1}, "Pulse", NormalisableRange<float> (0.0f, 1.0f), 0.25f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"pulseWidth", 1}, "Pulse Width", NormalisableRange<float> (0.1f, 0.9f), 0.5f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"detune", 1}, "Detune", NormalisableRange<float> (0.0f, 50.0f), 10.0f, shownAs (centsText)),
                std::make_unique<AudioParameterFloat> (ParameterID{"width", 1}, "Width", NormalisableRange<float> (0.0f, 1.0f), 0.6f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"cutoff", 1}, "Cutoff", cutoffRange, 2400.0f, shownAs (hertzText)),
                std::make_unique<AudioParameterFloat> (ParameterID{"resonance", 1}, "Resonance", NormalisableRange<float> (0.0f, 1.0f), 0.25f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"filterEnvelope", 1}, "Filter Env", NormalisableRange<float> (0.0f, 1.0f), 0.35f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"filterDecay", 1}, "Filter Decay", secondsRange (0.01f, 2.0f), 0.35f, seconds),
                std::make_unique<AudioParameterFloat> (ParameterID{"attack", 1}, "Attack", secondsRange (0.001f, 2.0f), 0.005f, seconds),
                std::make_unique<AudioParameterFloat> (ParameterID{"decay", 1}, "Decay", secondsRange (0.005f, 2.0f), 0.3f, seconds),
                std::make_unique<AudioParameterFloat> (ParameterID{"sustain", 1}, "Sustain", NormalisableRange<float> (0.0f, 1.0f), 0.6f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"release", 1}, "Release", secondsRange (0.005f, 4.0f), 0.25f, seconds),
                std::make_unique<AudioParameterFloat> (ParameterID{"velocity", 1}, "Velocity", NormalisableRange<float> (0.0f, 1.0f), 0.6f, percent),
                std::make_unique<AudioParameterFloat> (ParameterID{"volume", 1}, "Volume", NormalisableRange<float> (-36.0f, 6.0f), -6.0f, shownAs (decibelText)));
    return layout;
}
} // namespace

//==============================================================================
ExampleSynthProcessor::ExampleSynthProcessor() :
    juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
    parameters (*this, nullptr, "ExampleSynth", createParameterLayout())
{
    // Each voice is built from voiceSettings, which is declared before synthesiser and so outlives
    // it.
    for (auto i = 0; i < numVoices; ++i)
        synthesiser.addVoice (std::make_unique<SynthVoice> (voiceSettings).release());

    // One sound shared by all voices; the synthesiser holds it through a reference-counted
    // pointer.
    synthesiser.addSound (juce::SynthesiserSound::Ptr (std::make_unique<SynthSound>().release()));

    // Notes start within a few samples of their MIDI events.
    synthesiser.setMinimumRenderingSubdivisionSize (8, false);
}

ExampleSynthProcessor::~ExampleSynthProcessor() = default;

const juce::String ExampleSynthProcessor::getName() const
{
    return JucePlugin_Name;
}

//==============================================================================
void ExampleSynthProcessor::prepareToPlay (double sampleRate, int)
{
    // The synthesiser passes the rate on to its voices, which set their envelopes from it.
    synthesiser.setCurrentPlaybackSampleRate (sampleRate);
    // Stops every voice at once, without release tails, so no note carries over.
    synthesiser.allNotesOff (0, false);
    // Starts the ramp from the current volume, so the first block does not fade in from the zero
    // that currentGain starts with.
    currentGain = juce::Decibels::decibelsToGain (parameters.getRawParameterValue ("volume")->load());
}

void ExampleSynthProcessor::releaseResources()
{
    synthesiser.allNotesOff (0, false);
}

bool ExampleSynthProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void ExampleSynthProcessor::updateVoiceSettings()
{
    const auto value = [this] (const char* identifier)
    { return parameters.getRawParameterValue (identifier)->load(); };

    voiceSettings.sawLevel = value ("sawLevel");
    voiceSettings.pulseLevel = value ("pulseLevel");
    voiceSettings.pulseWidth = value ("pulseWidth");
    voiceSettings.detuneCents = value ("detune");
    voiceSettings.stereoWidth = value ("width");
    voiceSettings.cutoffHz = value ("cutoff");
    voiceSettings.resonance = value ("resonance");
    voiceSettings.filterEnvelopeAmount = value ("filterEnvelope");
    voiceSettings.filterDecaySeconds = value ("filterDecay");
    voiceSettings.attackSeconds = value ("attack");
    voiceSettings.decaySeconds = value ("decay");
    voiceSettings.sustainLevel = value ("sustain");
    voiceSettings.releaseSeconds = value ("release");
    voiceSettings.velocitySensitivity = value ("velocity");
}

void ExampleSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Avoids slow denormal arithmetic in the filters and envelopes as they decay toward zero.
    juce::ScopedNoDenormals noDenormals;

    // Read before rendering so every voice in this block uses the current values.
    updateVoiceSettings();
    // Voices add into the buffer, so it must start silent.
    buffer.clear();
    synthesiser.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());

    const auto targetGain = juce::Decibels::decibelsToGain (parameters.getRawParameterValue ("volume")->load());
    // Ramps linearly from last block's gain to this one, so volume changes do not step; the
    // default of −6 dB is a gain of about 0.5.
    buffer.applyGainRamp (0, buffer.getNumSamples(), currentGain, targetGain);
    currentGain = targetGain;
}

//==============================================================================
juce::AudioProcessorEditor* ExampleSynthProcessor::createEditor()
{
    // Five columns lay the fifteen parameters out in three rows.
    return std::make_unique<ParameterPanelEditor> (*this, juce::Colour (0xffd9822b), 560, 340, 5).release();
}

void ExampleSynthProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void ExampleSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Ignores data that is not readable XML or whose root tag is not this tree's type.
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrappers call this to create each instance and take ownership of it.
    return std::make_unique<ExampleSynthProcessor>().release();
}
