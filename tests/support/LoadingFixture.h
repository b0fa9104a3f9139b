#pragma once

#include "processor/VelmarinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin::test
{

/** A processor whose load failures are collected instead of shown, and the plug-ins the tests
    load: the example and fixture plug-ins of the build and Debian's third-party ones.
*/
struct LoadingFixture
{
    struct Alert
    {
        juce::String title, message;
    };

    LoadingFixture()
    {
        processor->showLoadFailure = [this] (const juce::String& title, const juce::String& message)
        {
            alerts.push_back ({ title, message });
        };
        processor->showNotice = [this] (const juce::String& title, const juce::String& message)
        {
            notices.push_back ({ title, message });
        };
    }

    static juce::String vst3 (const juce::String& name)   { return juce::String (VELMARIN_PLUGINS_DIR) + "/vst3/" + name + ".vst3"; }
    static juce::String vst2 (const juce::String& name)   { return juce::String (VELMARIN_PLUGINS_DIR) + "/vst/" + name + ".so"; }
    static juce::String lv2 (const juce::String& name)    { return juce::String (VELMARIN_PLUGINS_DIR) + "/lv2/" + name + ".lv2"; }

    std::vector<Alert> alerts, notices;
    std::unique_ptr<VelmarinAudioProcessor> processor = std::make_unique<VelmarinAudioProcessor>();
};

} // namespace velmarin::test
