#pragma once

#include "chain/OfferedParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

namespace velmarin
{

/** One stage of the chain. A slot is filled at most once and its instance lives as long as the
    processor.

    Whether the audio thread may run the instance is the only hand-over between the threads that
    load plug-ins and the audio thread. The audio thread claims a ready slot for the length of one
    call and never waits; the loading side can take a ready slot out of the chain, waiting until
    the audio thread has left it, to prepare it again.
*/
struct HostedSlot
{
    std::unique_ptr<juce::AudioPluginInstance> instance;

    /** The hosted plug-in's editor; the main editor owns it while it lives. */
    juce::AudioProcessorEditor* editor = nullptr;

    /** The instance's parameters that the host is offered, worked out the first time they are
        asked for and kept for the instance's life. Loading side, under the processor's slot lock,
        with the instance set.
    */
    const OfferedParameters& getOfferedParameters();

    /** The path the instance was loaded from, exactly as the caller gave it, and the name of the
        plug-in chosen when the file holds several (empty when it holds one).
    */
    juce::String pluginPath, pluginName;

    /** A plug-in that a restored project names but that is not in the slot, with its saved state
        as the project had it: kept so that the next save does not erase it. That is a plug-in
        that could not be loaded, and one that a restore is loading right now.
    */
    juce::String missingPluginPath, missingPluginName, missingPluginState;

    /** Set while the instance that a restore loaded has not been given the project's state yet;
        saves meanwhile write the project's state, kept in missingPluginState, not the instance's.
    */
    bool awaitsRestoredState = false;

    /** The rate and block size the instance was last prepared with, the audio channels it needs
        and those it writes; written only while the audio thread stays away from the slot.
    */
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    int numChannelsNeeded = 0;
    int numOutputChannels = 0;

    /** A VST3 instance takes the host's process context as it is and never asks the play head for
        a position, unless a block runs in parts.
    */
    bool takesHostProcessContext = false;

    /** Holds the block for an instance that needs more channels than the host's buffer has. */
    juce::AudioBuffer<float> stageBuffer;

    /** The events of one part of a block longer than prepared, and what the parts gave back;
        reserved when the slot is prepared.
    */
    juce::MidiBuffer stageMidi, stageMidiOut;

    //==============================================================================
    bool isReady() const noexcept               { return state.load (std::memory_order_acquire) != notReady; }

    /** Loading side: the instance is prepared; from now on the audio thread may run it. */
    void markReady() noexcept                   { state.store (ready, std::memory_order_release); }

    /** Loading side: stops the audio thread from running the instance, waiting for a call that
        is under way to end. Afterwards the slot is not ready.
    */
    void takeOutOfChain() noexcept;

    /** Audio thread: claims a ready slot for one call, or returns false at once. */
    bool beginAudioCall() noexcept
    {
        int expected = ready;
        return state.compare_exchange_strong (expected, inAudioCall, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void endAudioCall() noexcept                { state.store (ready, std::memory_order_release); }

private:
    std::optional<OfferedParameters> offeredParameters;

    enum State : int { notReady, ready, inAudioCall };
    std::atomic<int> state { notReady };
};

} // namespace velmarin
