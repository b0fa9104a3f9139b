#pragma once

#include "chain/OfferedParameters.h"
#include "editor/HostedParameterControl.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmarin
{

/** What a column shows for a hosted plug-in that brings no editor Velmarin can embed: a line
    saying so, and below it one labelled control for each parameter the plug-in offers the host.

    It stands in the slot for the plug-in's own editor and is owned, placed and deleted like one.
    It is one column wide and as tall as its rows, at least as tall as an empty column and at most
    maxHeight, beyond which the rows scroll.
*/
class GenericHostedEditor final : public juce::AudioProcessorEditor,
                                  private juce::Timer
{
public:
    explicit GenericHostedEditor (juce::AudioPluginInstance&);
    ~GenericHostedEditor() override;

    static constexpr int rowHeight = 30;
    static constexpr int maxHeight = 600;

    /** The line a column shows for a loaded plug-in without an editor of its own. */
    static juce::String describeMissingEditor (const juce::AudioProcessor& plugin);

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumControls() const noexcept                         { return (int) controls.size(); }
    HostedParameterControl& getControl (int index) noexcept     { return *controls[(size_t) index]; }
    const juce::Label& getHeading() const noexcept              { return heading; }

private:
    void timerCallback() override;

    //==============================================================================
    OfferedParameters offered;
    juce::Label heading;
    juce::Component rows;
    juce::Viewport viewport;
    std::vector<std::unique_ptr<HostedParameterControl>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericHostedEditor)
};

} // namespace velmarin
