#include "editor/VelmarinAudioProcessorEditor.h"

#include "processor/VelmarinAudioProcessor.h"

namespace velmarin
{

VelmarinAudioProcessorEditor::VelmarinAudioProcessorEditor (VelmarinAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (480, 450);
}

VelmarinAudioProcessorEditor::~VelmarinAudioProcessorEditor()
{
    processor.mainEditor = nullptr;

    // The hosted editors belong to the main editor while it lives.
    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        std::unique_ptr<juce::AudioProcessorEditor> hostedEditor (slot->editor);
        slot->editor = nullptr;
    }
}

void VelmarinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

} // namespace velmarin
