/*
 * Shifts the host's position for the block by how far into the block the current part starts.
 * beginBlock stores the host's position and VST3 context once per block, setPartStart stores the
 * offset, and getPosition adds that offset to samples, seconds, quarter notes and bar. Transport
 * requests go to the host's own play head.
 */
#include "processor/PartPlayHead.h"

#include <cmath>

namespace velmarin
{

const Steinberg::Vst::ProcessContext* PartPlayHead::getVst3ProcessContext() const
{
    // A later part has a time of its own, which only getPosition() works out.
    return partStart.load (std::memory_order_relaxed) == 0 ? blockContext : nullptr;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> PartPlayHead::getPosition() const
{
    auto position = blockPosition;
    const auto offset = partStart.load (std::memory_order_relaxed);

    // A stopped transport stands still from one block to the next, and so from part to part.
    if (! position.hasValue() || offset == 0 || ! position->getIsPlaying())
        return position;

    if (const auto samples = position->getTimeInSamples())
        position->setTimeInSamples (*samples + offset);

    const auto sampleRate = owner.getSampleRate();

    // Without a sample rate only the sample time can be moved.
    if (sampleRate <= 0.0)
        return position;

    // For example, an offset of 512 at 48000 Hz is about 0.0107 s, which at 120 bpm adds about
    // 0.0213 quarter notes.
    const auto seconds = offset / sampleRate;

    if (const auto time = position->getTimeInSeconds())
        position->setTimeInSeconds (*time + seconds);

    const auto bpm = position->getBpm();
    const auto ppq = position->getPpqPosition();

    if (! bpm.hasValue() || ! ppq.hasValue())
        return position;

    const auto newPpq = *ppq + seconds * *bpm / 60.0;
    position->setPpqPosition (newPpq);

    // The part may start in a later bar than the block did.
    const auto barStart = position->getPpqPositionOfLastBarStart();
    const auto signature = position->getTimeSignature();

    if (barStart.hasValue() && signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
    {
        // The bar length in quarter notes: 4/4 gives 4, 7/8 gives 3.5.
        const auto barLength = 4.0 * signature->numerator / signature->denominator;
        // With the bar starting at 8 and newPpq at 12.5 in 4/4, this gives one bar on, so the bar
        // start becomes 12.
        const auto barsOn = std::floor ((newPpq - *barStart) / barLength);

        if (barsOn > 0.0)
        {
            position->setPpqPositionOfLastBarStart (*barStart + barsOn * barLength);

            if (const auto bars = position->getBarCount())
                position->setBarCount (*bars + (juce::int64) barsOn);
        }
    }

    return position;
}

bool PartPlayHead::canControlTransport()
{
    // getHostPlayHead gives null when the owner's play head is this object, so a request never
    // comes back here.
    auto* host = getHostPlayHead();
    return host != nullptr && host->canControlTransport();
}

void PartPlayHead::transportPlay (bool shouldStartPlaying)
{
    if (auto* host = getHostPlayHead())
        host->transportPlay (shouldStartPlaying);
}

void PartPlayHead::transportRecord (bool shouldStartRecording)
{
    if (auto* host = getHostPlayHead())
        host->transportRecord (shouldStartRecording);
}

void PartPlayHead::transportRewind()
{
    if (auto* host = getHostPlayHead())
        host->transportRewind();
}

} // namespace velmarin
