#pragma once

#include "processor/VelmarinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace velmarin::bench
{

/** A MIDI plug-in and a synth chained, run one of three ways one block at a time, with the same
    input every time:
    - floor: the two instances called one after the other, the least any host can do;
    - velmarin: the two in Velmarin's slots, through VelmarinAudioProcessor::processBlock;
    - graph: the two as nodes of a juce::AudioProcessorGraph, connected the way Velmarin chains
      them (MIDI in to the MIDI plug-in, its MIDI to the synth and to MIDI out, audio through both
      where the plug-ins have the channels, the synth to audio out).
*/
class AudioPathRig final
{
public:
    enum class Way { floor, velmarin, graph };
    /** Our example plug-ins (VST3), in-process plug-ins that cost next to nothing, or Debian's LV2
        chord generator and electric piano.
    */
    enum class Pair { examples, nearZero, lv2 };

    static constexpr double sampleRate = 48000.0;

    /** With MIDI traffic a chord is held from the first block on and every block carries one
        controller change; without, no MIDI reaches the chain.
    */
    AudioPathRig (Way way, Pair pair, int blockSize, bool midiTraffic);
    ~AudioPathRig();

    /** Empty when the chain is ready to run, else why it is not. */
    const juce::String& getError() const noexcept   { return error; }

    void processBlock() noexcept;

    /** The loudest sample of the last block, to show that sound comes out. */
    float getLastPeak() const noexcept;

    static const char* getName (Way way) noexcept;
    static const char* getName (Pair pair) noexcept;

private:
    std::unique_ptr<juce::AudioPluginInstance> createPlugin (bool isMidiPlugin);
    juce::String getPluginPath (bool isMidiPlugin) const;
    std::unique_ptr<juce::AudioPluginFormat> createFormat() const;
    void buildGraph();
    void runBlock() noexcept;

    const Way way;
    const Pair pair;
    const int blockSize;
    const bool midiTraffic;
    juce::String error;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blocksRun = 0;

    std::unique_ptr<juce::AudioPluginInstance> midiPlugin, synthPlugin;
    std::unique_ptr<VelmarinAudioProcessor> velmarin;
    std::unique_ptr<juce::AudioProcessorGraph> graph;
};

} // namespace velmarin::bench
