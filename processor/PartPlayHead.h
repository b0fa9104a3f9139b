#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmarin
{

/** The play head the hosted plug-ins see: the host's, moved on by how far into the host's block
    the part they are running starts. A block longer than the plug-ins were prepared for runs in
    parts, and each part must see its own place on the timeline.

    The host's position is read once per block, when the block begins, so that both hosted
    plug-ins and every part see the same reading and the host is asked once. A VST3 host's own
    process context goes on to hosted VST3 plug-ins as it came, for a part that starts with the
    block; the position is then read only for a stage that asks for it.
*/
class PartPlayHead final : public juce::AudioPlayHead,
                           public juce::VST3ProcessContextSource
{
public:
    explicit PartPlayHead (juce::AudioProcessor& ownerIn) : owner (ownerIn) {}

    /** Audio thread, before the hosted plug-ins run: takes the host's context for this block, and
        its position when a stage will ask for it or there is no context to pass on.
    */
    void beginBlock (bool positionNeeded) noexcept
    {
        auto* host = getHostPlayHead();

        // Whether the host's play head can give its own context is looked up only when the host
        // hands over another play head.
        if (host != contextHost)
        {
            contextHost = host;
            hostContextSource = dynamic_cast<const juce::VST3ProcessContextSource*> (host);
        }

        blockContext = hostContextSource != nullptr ? hostContextSource->getVst3ProcessContext() : nullptr;

        if (host != nullptr && (positionNeeded || blockContext == nullptr))
            blockPosition = host->getPosition();
        else
            blockPosition.reset();
    }

    /** Audio thread: the part about to run starts this many samples into the host's block. */
    void setPartStart (int samples) noexcept    { partStart.store (samples, std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override;
    const Steinberg::Vst::ProcessContext* getVst3ProcessContext() const override;

    bool canControlTransport() override;
    void transportPlay (bool shouldStartPlaying) override;
    void transportRecord (bool shouldStartRecording) override;
    void transportRewind() override;

private:
    juce::AudioPlayHead* getHostPlayHead() const noexcept
    {
        auto* host = owner.getPlayHead();
        return host != this ? host : nullptr;
    }

    juce::AudioProcessor& owner;
    std::atomic<int> partStart { 0 };

    /** Written and read on the audio thread only, where the hosted plug-ins ask for them. */
    juce::Optional<PositionInfo> blockPosition;
    const Steinberg::Vst::ProcessContext* blockContext = nullptr;
    const juce::AudioPlayHead* contextHost = nullptr;
    const juce::VST3ProcessContextSource* hostContextSource = nullptr;
};

} // namespace velmarin
