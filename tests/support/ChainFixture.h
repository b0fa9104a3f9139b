/*
 * Gives tests a processor whose midi and synth slots hold RecordingPluginInstance doubles, each in
 * one of three states, all writing to one journal. fill is the common path. fillMidi and fillSynth
 * keep raw pointers, so tests can still reach a double after its slot owns it.
 */
#pragma once

#include "processor/VelmarinAudioProcessor.h"
#include "tests/support/RecordingPluginInstance.h"

namespace velmarin::test
{

/** A processor whose slots hold recording doubles, filled the way loading leaves them. */
struct ChainFixture
{
    enum class SlotState { empty, loaded, ready };

    // Declared before processor, so it is destroyed after it and still receives the doubles'
    // deletion lines.
    RecordingPluginInstance::Journal journal;
    std::unique_ptr<VelmarinAudioProcessor> processor = std::make_unique<VelmarinAudioProcessor>();
    RecordingPluginInstance* midiPlugin = nullptr;
    RecordingPluginInstance* synthPlugin = nullptr;

    RecordingPluginInstance* fill (HostedSlot& slot, const juce::String& name, SlotState state,
                                   RecordingPluginInstance::Process process = {})
    {
        if (state == SlotState::empty)
            return nullptr;

        // The true argument makes the double report that it produces MIDI.
        auto instance = std::make_unique<RecordingPluginInstance> (name, journal, true, std::move (process));
        auto* raw = instance.get();
        slot.instance = std::move (instance);

        // A loaded slot keeps its instance without markReady; only ready marks it.
        if (state == SlotState::ready)
            slot.markReady();

        return raw;
    }

    void fillMidi (SlotState state, RecordingPluginInstance::Process process = {})
    {
        midiPlugin = fill (processor->midiSlot, "midi", state, std::move (process));
    }

    void fillSynth (SlotState state, RecordingPluginInstance::Process process = {})
    {
        synthPlugin = fill (processor->synthSlot, "synth", state, std::move (process));
    }
};

} // namespace velmarin::test
