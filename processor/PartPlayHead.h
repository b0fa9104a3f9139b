#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmarin
{

/** The play head the hosted plug-ins see: the host's, moved on by how far into the host's block
    the part they are running starts. A block longer than the plug-ins were prepared for runs in
    parts, and each part must see its own place on the timeline.

    Reads the host's play head when asked, so it follows whatever the host gives the processor.
*/
class PartPlayHead final : public juce::AudioPlayHead
{
public:
    explicit PartPlayHead (juce::AudioProcessor& ownerIn) : owner (ownerIn) {}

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
};

} // namespace velmarin
