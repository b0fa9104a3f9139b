/*
 * Presents one fixed host parameter that answers every query and edit from the hosted parameter
 * bound to it, and falls back to neutral values of its own while unbound. Binding makes the slot a
 * listener of the hosted parameter, so that parameter's changes and gestures come back here and go
 * out as this slot's. Gestures reach the host only from the message thread, through reportGesture.
 * Values moved inside a gesture on another thread are queued with callAsync behind that gesture's
 * begin.
 */
#include "processor/AutomationSlotParameter.h"

#include "resources/ScrambledText.h"

namespace velmarin
{

AutomationSlotParameter::AutomationSlotParameter (int slotNumberIn)
    : slotNumber (slotNumberIn)
{
    // Made now: edits on two hosted threads at once must not both create the shared pointer.
    weakThis = this;
}

AutomationSlotParameter::~AutomationSlotParameter()
{
    // Detaches from the hosted parameter so that it stops calling back into a slot that is going
    // away.
    unbind();
}

void AutomationSlotParameter::bind (juce::AudioProcessorParameter& hostedParameter)
{
    // A second bind is ignored and the first binding stays; the listener is added before the
    // pointer is published.
    if (getBoundParameter() != nullptr)
        return;

    hostedParameter.addListener (this);
    bound.store (&hostedParameter, std::memory_order_release);
}

void AutomationSlotParameter::unbind()
{
    // exchange lets only one caller see the old pointer, so the listener is removed at most once,
    // even when unbind runs again from the destructor after an explicit call.
    if (auto* hosted = bound.exchange (nullptr, std::memory_order_acq_rel))
        hosted->removeListener (this);
}

//==============================================================================
float AutomationSlotParameter::getValue() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getValue();

    // Unbound, the slot keeps whatever the host last wrote, starting at 0.
    return unboundValue.load (std::memory_order_relaxed);
}

void AutomationSlotParameter::setValue (float newValue)
{
    // A host may write every value back after it re-read the list; a value the hosted plug-in
    // already holds must not reach it again.
    if (auto* hosted = getBoundParameter())
    {
        if (hosted->getValue() != newValue)
            hosted->setValue (newValue);

        return;
    }

    unboundValue.store (newValue, std::memory_order_relaxed);
}

float AutomationSlotParameter::getDefaultValue() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getDefaultValue();

    return 0.0f;
}

juce::String AutomationSlotParameter::getName (int maximumStringLength) const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getName (maximumStringLength);

    // Names count from one: slot 0 reads "Slot 1 (unused)", cut to the host's length limit.
    return (VELMARIN_TEXT ("Slot ").toString() + juce::String (slotNumber + 1) + VELMARIN_TEXT (" (unused)").toString())
               .substring (0, maximumStringLength);
}

juce::String AutomationSlotParameter::getLabel() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getLabel();

    return {};
}

juce::String AutomationSlotParameter::getText (float value, int maximumStringLength) const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getText (value, maximumStringLength);

    // Two decimals, so 0.5 shows as "0.50".
    return juce::String (value, 2).substring (0, maximumStringLength);
}

float AutomationSlotParameter::getValueForText (const juce::String& text) const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getValueForText (text);

    // Text that does not parse reads as 0, and numbers outside 0..1 are clamped, so "1.7" gives 1.
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue());
}

int AutomationSlotParameter::getNumSteps() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getNumSteps();

    return AudioProcessorParameter::getNumSteps();
}

bool AutomationSlotParameter::isDiscrete() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->isDiscrete();

    return false;
}

bool AutomationSlotParameter::isBoolean() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->isBoolean();

    return false;
}

bool AutomationSlotParameter::isOrientationInverted() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->isOrientationInverted();

    return false;
}

bool AutomationSlotParameter::isAutomatable() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->isAutomatable();

    return true;
}

bool AutomationSlotParameter::isMetaParameter() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->isMetaParameter();

    return false;
}

juce::AudioProcessorParameter::Category AutomationSlotParameter::getCategory() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getCategory();

    return genericParameter;
}

juce::StringArray AutomationSlotParameter::getAllValueStrings() const
{
    if (auto* hosted = getBoundParameter())
        return hosted->getAllValueStrings();

    return {};
}

//==============================================================================
void AutomationSlotParameter::parameterValueChanged (int, float newValue)
{
    // A value moved within a gesture on another thread follows the gesture's begin. Values from
    // anywhere else (the audio thread among them) reach the host as they are, without waiting.
    if (gestureThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId()
        && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        // The weak reference is captured rather than this, so a call that runs after the slot is
        // gone does nothing; queued after the gesture's begin, the value reaches the host after
        // it.
        juce::MessageManager::callAsync ([slot = weakThis, newValue]
        {
            if (auto* self = slot.get())
                self->sendValueChangedMessageToListeners (newValue);
        });

        return;
    }

    // A change made on the hosted plug-in's side reaches the host as this slot's.
    sendValueChangedMessageToListeners (newValue);
}

void AutomationSlotParameter::parameterGestureChanged (int, bool gestureIsStarting)
{
    // On the message thread the gesture is reported at once and no thread is recorded, since
    // values there are never deferred.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        reportGesture (gestureIsStarting);
        return;
    }

    // Recording the thread on begin makes that thread's values queue behind the begin; clearing it
    // on end lets later values go out directly again.
    if (gestureIsStarting)
        gestureThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    else
        gestureThread.store (nullptr, std::memory_order_release);

    juce::MessageManager::callAsync ([slot = weakThis, gestureIsStarting]
    {
        if (auto* self = slot.get())
            self->reportGesture (gestureIsStarting);
    });
}

void AutomationSlotParameter::reportGesture (bool gestureIsStarting)
{
    // An end whose begin came before the slot was bound closes nothing the host knows of.
    if (gestureIsStarting == gestureReported)
        return;

    // Updated before the call out, so a repeated begin is dropped just like an unmatched end.
    gestureReported = gestureIsStarting;

    if (gestureIsStarting)
        beginChangeGesture();
    else
        endChangeGesture();
}

} // namespace velmarin
