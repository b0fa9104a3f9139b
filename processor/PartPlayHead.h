#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmarin
{

/** The play head the hosted plug-ins see: the host's, moved on by how far into the host's block
    the part they are running starts. A block longer than the plug-ins were prepared for runs in
    parts, and each part must see its own place on the timeline.

    The host's position is read once per block, when the block begins, so that both hosted
    plug-ins and every part see the same reading and the host is asked once.
*/
class PartPlayHead final : public juce::AudioPlayHead
{
public:
    explicit PartPlayHead (juce::AudioProcessor& ownerIn) : owner (ownerIn) {}

    /** Audio thread, before the hosted plug-ins run: takes the host's position for this block. */
    void beginBlock() noexcept;

    /** Audio thread: the part about to run starts this many samples into the host's block. */
    void setPartStart (int samples) noexcept    { partStart.store (samples, std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override;

    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;

private:
    juce::AudioPlayHead* getHostPlayHead() const noexcept;

    juce::AudioProcessor& owner;
    std::atomic<int> partStart { 0 };

    /** Written and read on the audio thread only, where the hosted plug-ins ask for it. */
    juce::Optional<PositionInfo> blockPosition;
};

} // namespace velmarin
