#include "editor/HostedEditorColumns.h"

#include "editor/GenericHostedEditor.h"
#include "editor/VelmarinAudioProcessorEditor.h"
#include "processor/VelmarinAudioProcessor.h"

namespace velmarin
{

HostedEditorColumns::HostedEditorColumns (VelmarinAudioProcessorEditor& editor, VelmarinAudioProcessor& p)
    : mainEditor (editor),
      processor (p)
{
}

void HostedEditorColumns::deleteEditorsMadeForNoWindow()
{
    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        if (slot->instance != nullptr && slot->editor != nullptr)
        {
            std::unique_ptr<juce::AudioProcessorEditor> staleEditor (slot->editor);
            slot->editor = nullptr;
        }
    }
}

//==============================================================================
void HostedEditorColumns::refresh()
{
    if (placing)
        return;

    const juce::MessageManagerLock lock;
    place();

    auto attached = false;

    {
        const juce::ScopedValueSetter<bool> placingNow (placing, true);
        const auto layout = mainEditor.getLayout();

        attached |= attach (processor.midiSlot, layout.midiEditorShown);
        attached |= attach (processor.synthSlot, layout.synthEditorShown);
    }

    place();

    // A hosted editor may size itself while it is attached, when its changes are not followed.
    if (attached)
        mainEditor.resized();
}

bool HostedEditorColumns::attach (HostedSlot& slot, bool shown)
{
    if ((slot.editor != nullptr && slot.editor->getParentComponent() == &mainEditor) || ! shown)
        return false;

    // A restore on the host's thread may still be filling and preparing the slot.
    if (slot.isReady() && slot.editor == nullptr)
    {
        slot.editor = slot.instance->createEditor();

        // A plug-in that brings no editor Velmarin can embed is shown with its parameters as
        // controls, in place of the editor and owned like one.
        if (slot.editor == nullptr)
            slot.editor = std::make_unique<GenericHostedEditor> (*slot.instance).release();
    }

    if (slot.editor == nullptr)
        return false;

    slot.editor->setVisible (true);
    mainEditor.addChildComponent (slot.editor, -1);
    return true;
}

void HostedEditorColumns::place()
{
    if (placing)
        return;

    const juce::MessageManagerLock lock;
    const juce::ScopedValueSetter<bool> placingNow (placing, true);
    const auto layout = mainEditor.getLayout();
    const juce::Point<int> park (EditorLayout::parkedPosition, EditorLayout::parkedPosition);

    // Every placement passes through the park, so that an embedded native window is moved even
    // when its place has not changed.
    const std::pair<juce::Component*, juce::Point<int>> placements[] { { processor.midiSlot.editor, layout.midiEditorPosition },
                                                                       { processor.synthSlot.editor, layout.synthEditorPosition } };

    for (const auto& [hostedEditor, position] : placements)
    {
        if (hostedEditor == nullptr)
            continue;

        hostedEditor->setTopLeftPosition (park);

        if (position != park)
            hostedEditor->setTopLeftPosition (position);
    }
}

void HostedEditorColumns::childBoundsChanged (juce::Component* child)
{
    if (handlingChildBounds || placing)
        return;

    const juce::ScopedValueSetter<bool> handling (handlingChildBounds, true);

    if (child != nullptr && (child == processor.midiSlot.editor || child == processor.synthSlot.editor))
    {
        const juce::MessageManagerLock lock;
        mainEditor.resized();
    }
}

//==============================================================================
void HostedEditorColumns::detachEditors()
{
    for (auto* hostedEditor : { processor.midiSlot.editor, processor.synthSlot.editor })
        if (hostedEditor != nullptr && hostedEditor->getParentComponent() == &mainEditor)
            mainEditor.removeChildComponent (hostedEditor);
}

void HostedEditorColumns::deleteEditors()
{
    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        std::unique_ptr<juce::AudioProcessorEditor> hostedEditor (slot->editor);
        slot->editor = nullptr;
    }
}

} // namespace velmarin
