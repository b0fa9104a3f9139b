#include "processor/VelmarinAudioProcessor.h"

// The plug-in client's factory hook: every instance the host creates is a new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return std::make_unique<velmarin::VelmarinAudioProcessor>().release();
}
