#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmarin
{

/** The parameters of a hosted plug-in that Velmarin offers the host, in the plug-in's order: all
    of them but those a VST3 plug-in keeps from hosts, hidden ones and the targets of MIDI
    controllers. DAWs list neither; the hosting still turns the controllers the chain passes into
    changes of the mapped ones. A plug-in that keeps nothing back offers every parameter at its own
    index, so its places in the blocks stay what they were.

    Worked out once per instance, off the audio thread; the blocks and the automation slots take
    their places from it for the instance's life.
*/
class OfferedParameters final
{
public:
    explicit OfferedParameters (const juce::AudioProcessor& plugin);

    int size() const noexcept                                       { return (int) offered.size(); }

    /** The parameter at this place of the offered list, and its index in the plug-in's own list. */
    juce::AudioProcessorParameter& getParameter (int offeredIndex) const noexcept;
    int getIndexInPlugin (int offeredIndex) const noexcept;

    /** Whether the plug-in keeps the parameter from hosts; only VST3 plug-ins say so. */
    static bool isKeptFromHosts (const juce::AudioProcessorParameter& parameter);

private:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter;
        int indexInPlugin;
    };

    std::vector<Entry> offered;
};

} // namespace velmarin
