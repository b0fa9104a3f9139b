#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmarin
{

/** One of a fixed number of parameters that a host can read once and keep: it stands for the
    hosted plug-in's parameter bound to it, in both directions, or for nothing.

    It has no string identifier, so the VST3 client derives its ID from its position, exactly as
    for a hosted parameter published at that position; automation keeps its meaning whichever way
    the parameters reach the host.

    The binding is one atomic pointer: the audio thread reads it for every automated value, the
    loading side sets it once. A hosted instance outlives every binding to its parameters.

    The host hears of edits through the client, which only reports gestures made on the message
    thread. A hosted plug-in may edit on a thread of its own; such a gesture and the values moved
    in it are passed to the message thread in order, so that the host sees begin, values, end.
*/
class AutomationSlotParameter final : public juce::AudioProcessorParameter,
                                      private juce::AudioProcessorParameter::Listener
{
public:
    explicit AutomationSlotParameter (int slotNumber);
    ~AutomationSlotParameter() override;

    /** Stands for the given hosted parameter from now on, forwarding its changes and gestures to
        the host as this slot's. Called once, before the slot is unbound or destroyed.
    */
    void bind (juce::AudioProcessorParameter& hostedParameter);

    /** Stops listening to the bound parameter; call it before the hosted instance goes. */
    void unbind();

    juce::AudioProcessorParameter* getBoundParameter() const noexcept   { return bound.load (std::memory_order_acquire); }

    //==============================================================================
    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float value, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override;
    juce::StringArray getAllValueStrings() const override;

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool gestureIsStarting) override;

    /** Message thread: passes a gesture on, only ever as a begin followed by its end. */
    void reportGesture (bool gestureIsStarting);

    const int slotNumber;
    std::atomic<juce::AudioProcessorParameter*> bound { nullptr };
    std::atomic<float> unboundValue { 0.0f };

    /** The thread of a gesture under way off the message thread, whose values follow it there. */
    std::atomic<juce::Thread::ThreadID> gestureThread { nullptr };

    /** Message thread only: a begin has reached the host and its end has not. */
    bool gestureReported = false;

    juce::WeakReference<AutomationSlotParameter> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutomationSlotParameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationSlotParameter)
};

} // namespace velmarin
