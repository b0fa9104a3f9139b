/*
 * Builds one of three chains of a MIDI plug-in and a synth and feeds them blocks with the same
 * input each time. The constructor creates both plug-ins, either through Velmarin's slots, a
 * format lookup or in-process BenchPluginInstance objects, prepares them, and runs a first block
 * that carries the chord. After that, processBlock refills buffer and midi and hands them to
 * runBlock, which dispatches on way. Any failure is kept in error, and the constructor then
 * returns before the first block. Callers must check getError before calling processBlock, because
 * runBlock calls through the plug-in pointers without testing them.
 */
#include "bench/AudioPathRig.h"

#include "bench/BenchPluginInstance.h"

namespace velmarin::bench
{

AudioPathRig::AudioPathRig (Way wayToRun, Pair pairToRun, int size, bool withMidiTraffic)
    : way (wayToRun), pair (pairToRun), blockSize (size), midiTraffic (withMidiTraffic)
{
    buffer.setSize (2, blockSize);
    // Reserves room for MIDI event bytes up front, so the events added on each block fit without
    // the buffer having to grow.
    midi.ensureSize (4096);

    if (way == Way::velmarin)
    {
        velmarin = std::make_unique<VelmarinAudioProcessor>();
        // A load failure reported by the processor lands in error as "title: message". The
        // readiness check below then leaves that message as it is.
        velmarin->showLoadFailure = [this] (const juce::String& title, const juce::String& message) { error = title + ": " + message; };
        velmarin->setRateAndBufferSizeDetails (sampleRate, blockSize);
        velmarin->prepareToPlay (sampleRate, blockSize);

        for (auto* slot : { &velmarin->midiSlot, &velmarin->synthSlot })
        {
            const auto isMidiPlugin = slot == &velmarin->midiSlot;

            // The examples and lv2 pairs install by path or URI, as a user's load would. The
            // near-zero pair is put straight into the slot and only prepared.
            if (pair != Pair::nearZero)
            {
                velmarin->installPlugin (*slot, getPluginPath (isMidiPlugin));
            }
            else
            {
                slot->instance = std::make_unique<BenchPluginInstance> (isMidiPlugin);
                velmarin->prepareSlot (*slot);
            }
        }

        // Tested only when no load failure was reported, so the first reason found is the one
        // kept.
        if (error.isEmpty() && ! (velmarin->midiSlot.isReady() && velmarin->synthSlot.isReady()))
            error = "Velmarin's slots are not ready";
    }
    else
    {
        midiPlugin = createPlugin (true);
        synthPlugin = createPlugin (false);

        // Returns before any block is run. A plug-in the format failed to create has left its
        // reason in error.
        if (midiPlugin == nullptr || synthPlugin == nullptr)
            return;

        if (way == Way::graph)
        {
            // buildGraph moves both plug-ins into the graph, so midiPlugin and synthPlugin are
            // null from here on.
            buildGraph();
        }
        else
        {
            // With no host around them, the floor way has to prepare both instances itself.
            midiPlugin->prepareToPlay (sampleRate, blockSize);
            synthPlugin->prepareToPlay (sampleRate, blockSize);
        }
    }

    if (error.isNotEmpty())
        return;

    // The held chord starts in the first block, so that the MIDI plug-in plays from then on.
    buffer.clear();
    midi.clear();

    if (midiTraffic)
        for (auto note : { 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

    // The first block carries the note-ons at sample 0 and is counted in blocksRun like every
    // later block.
    runBlock();
}

// The graph releases its nodes, including the two plug-ins moved into it, whose pointers here are
// then null and skipped. In the floor way the loop releases them directly. The Velmarin processor
// is left to its unique_ptr.
AudioPathRig::~AudioPathRig()
{
    if (graph != nullptr)
        graph->releaseResources();

    for (auto* plugin : { midiPlugin.get(), synthPlugin.get() })
        if (plugin != nullptr)
            plugin->releaseResources();
}

void AudioPathRig::processBlock() noexcept
{
    buffer.clear();
    midi.clear();

    // The controller value is blocksRun & 127, so it wraps within 0 to 127. The first call sees
    // blocksRun 1 (from the constructor's block) and sends 1; at blocksRun 130 it sends 2.
    if (midiTraffic)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, blocksRun & 127), 0);

    runBlock();
}

void AudioPathRig::runBlock() noexcept
{
    ++blocksRun;

    switch (way)
    {
        // Both calls share one buffer and one MidiBuffer in place, so the MIDI plug-in's output
        // MIDI is the synth's input and the synth writes over the audio.
        case Way::floor:
            midiPlugin->processBlock (buffer, midi);
            synthPlugin->processBlock (buffer, midi);
            break;

        case Way::velmarin:
            velmarin->processBlock (buffer, midi);
            break;

        case Way::graph:
            graph->processBlock (buffer, midi);
            break;
    }
}

float AudioPathRig::getLastPeak() const noexcept
{
    // Reads channel 0 only, across the whole block.
    return buffer.getMagnitude (0, blockSize);
}

const char* AudioPathRig::getName (Way wayToName) noexcept
{
    switch (wayToName)
    {
        case Way::floor:    return "floor";
        case Way::velmarin: return "velmarin";
        case Way::graph:    return "graph";
    }

    // Reached only for a value outside the enumerators.
    return "";
}

const char* AudioPathRig::getName (Pair pairToName) noexcept
{
    switch (pairToName)
    {
        case Pair::examples:    return "examples";
        case Pair::nearZero:    return "near-zero";
        case Pair::lv2:         return "lv2";
    }

    return "";
}

// For the LV2 pair, the URI that Velmarin takes; the hosting finds it among the installed bundles.
juce::String AudioPathRig::getPluginPath (bool isMidiPlugin) const
{
    if (pair == Pair::lv2)
        return isMidiPlugin ? "http://gareus.org/oss/lv2/midifilter#midichord" : "http://drobilla.net/plugins/mda/EPiano";

    // VST3 bundles are looked up under the directory given by VELMARIN_PLUGINS_DIR at build time.
    return juce::File (VELMARIN_PLUGINS_DIR)
        .getChildFile (isMidiPlugin ? "vst3/ExampleArpeggiator.vst3" : "vst3/ExampleSynth.vst3")
        .getFullPathName();
}

std::unique_ptr<juce::AudioPluginFormat> AudioPathRig::createFormat() const
{
    if (pair == Pair::lv2)
        return std::make_unique<juce::LV2PluginFormat>();

    return std::make_unique<juce::VST3PluginFormat>();
}

std::unique_ptr<juce::AudioPluginInstance> AudioPathRig::createPlugin (bool isMidiPlugin)
{
    if (pair == Pair::nearZero)
        return std::make_unique<BenchPluginInstance> (isMidiPlugin);

    const auto format = createFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, getPluginPath (isMidiPlugin));

    if (found.isEmpty())
    {
        // The message names the path or URI that was searched.
        error = "no plug-in in " + getPluginPath (isMidiPlugin);
        return nullptr;
    }

    // The first description found is used. On failure the format writes its reason into error and
    // returns null, which the caller checks.
    auto instance = format->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

    if (instance != nullptr)
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);

    return instance;
}

void AudioPathRig::buildGraph()
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    using Connection = juce::AudioProcessorGraph::Connection;
    constexpr auto sync = juce::AudioProcessorGraph::UpdateKind::sync;
    constexpr auto midiChannel = juce::AudioProcessorGraph::midiChannelIndex;

    // Two audio inputs and two outputs, so audioIn and audioOut carry the stereo buffer.
    graph = std::make_unique<juce::AudioProcessorGraph>();
    graph->setPlayConfigDetails (2, 2, sampleRate, blockSize);

    const auto audioIn = graph->addNode (std::make_unique<IO> (IO::audioInputNode), {}, sync)->nodeID;
    const auto audioOut = graph->addNode (std::make_unique<IO> (IO::audioOutputNode), {}, sync)->nodeID;
    const auto midiIn = graph->addNode (std::make_unique<IO> (IO::midiInputNode), {}, sync)->nodeID;
    const auto midiOut = graph->addNode (std::make_unique<IO> (IO::midiOutputNode), {}, sync)->nodeID;
    // Ownership moves into the graph; the node IDs are all that the rig keeps.
    const auto first = graph->addNode (std::move (midiPlugin), {}, sync)->nodeID;
    const auto second = graph->addNode (std::move (synthPlugin), {}, sync)->nodeID;

    // Audio goes as far as the plug-ins' channels let it, as in Velmarin's slots.
    const std::pair<juce::AudioProcessorGraph::NodeID, juce::AudioProcessorGraph::NodeID> audioLinks[] {
        { audioIn, first }, { first, second }, { second, audioOut }
    };

    for (const auto& [source, destination] : audioLinks)
        for (auto channel = 0; channel < 2; ++channel)
        {
            const Connection connection { { source, channel }, { destination, channel } };

            // canConnect skips channels a plug-in lacks; a MIDI plug-in with no audio outputs, for
            // example, gets no first-to-second audio link.
            if (graph->canConnect (connection))
                graph->addConnection (connection, sync);
        }

    // MIDI in reaches only the MIDI plug-in. Its output goes both to the synth and to MIDI out.
    for (const auto& [source, destination] : { std::pair { midiIn, first }, std::pair { first, second }, std::pair { first, midiOut } })
        graph->addConnection ({ { source, midiChannel }, { destination, midiChannel } }, sync);

    // Prepared only after every node and connection is in place.
    graph->prepareToPlay (sampleRate, blockSize);
}

} // namespace velmarin::bench
