/*
 * Renders a phrase through a plug-in in blocks. It first converts each event's time to a sample
 * frame and sizes one VST3 event list for the busiest block. Each block then gets the events that
 * fall inside it, with offsets from the block's start, is processed into two channel buffers,
 * checked for its peak and written out. A failure from the plug-in or the writer stops the render
 * at that block.
 */
#include "PhraseRenderer.h"

#include <algorithm>
#include <cmath>

namespace velmarin::host
{

using namespace Steinberg;

namespace
{
    struct ScheduledEvent
    {
        std::uint64_t frame;
        // Points into the phrase's own event vector, so the phrase must not change while the
        // schedule is in use.
        const MidiPhrase::Event* event;
    };

    std::vector<ScheduledEvent> schedule (const MidiPhrase& phrase, double sampleRate, std::uint64_t numFrames)
    {
        std::vector<ScheduledEvent> scheduled;

        for (const auto& event : phrase.getEvents())
        {
            // Example: an event at 2.0 s at 48000 Hz lands on frame 96000. Events at or after
            // numFrames are dropped.
            const auto frame = (std::uint64_t) std::llround (event.seconds * sampleRate);

            if (frame < numFrames)
                scheduled.push_back ({ frame, &event });
        }

        return scheduled;
    }

    // The event list is sized for the busiest block, so that no event is ever turned away.
    int32 findMostEventsInOneBlock (const std::vector<ScheduledEvent>& scheduled, int32 blockSize)
    {
        int32 most = 0, inBlock = 0;
        std::uint64_t currentBlock = 0;

        for (const auto& s : scheduled)
        {
            // Relies on the schedule being in time order, as MidiPhrase keeps it; a new block
            // index restarts the count. Example with blocks of 512: frames 0, 0, 0 and 1024 give
            // counts of 1, 2, 3 and 1, so the answer is 3.
            const auto block = s.frame / (std::uint64_t) blockSize;
            inBlock = block == currentBlock ? inBlock + 1 : 1;
            currentBlock = block;
            most = std::max (most, inBlock);
        }

        return most;
    }
}

bool PhraseRenderer::render (Vst3Plugin& plugin, const MidiPhrase& phrase, std::uint64_t numFrames, AudioFileWriter& writer,
                             const ProgressCallback& progress, float& peak, std::string& errorMessage)
{
    // The plug-in's own maximum block size sets both the buffer size and the step between blocks.
    const auto blockSize = plugin.getMaxBlockSize();
    const auto scheduled = schedule (phrase, plugin.getSampleRate(), numFrames);
    EventList events (findMostEventsInOneBlock (scheduled, blockSize));

    std::vector<float> left ((std::size_t) blockSize), right ((std::size_t) blockSize);
    float* outputs[] { left.data(), right.data() };
    auto next = scheduled.begin();
    peak = 0.0f;

    // The transport is marked as playing for the whole render.
    plugin.getProcessContext().state |= Vst::ProcessContext::kPlaying;

    for (std::uint64_t start = 0; start < numFrames; start += (std::uint64_t) blockSize)
    {
        // The last block may be shorter. Example: 1000 frames at 512 give blocks of 512 and 488.
        const auto numSamples = (int32) std::min<std::uint64_t> ((std::uint64_t) blockSize, numFrames - start);
        events.clear();

        // next only moves forward, so each event is sent once, in the block that holds its frame.
        for (; next != scheduled.end() && next->frame < start + (std::uint64_t) numSamples; ++next)
        {
            const auto& e = *next->event;
            const auto offset = (int32) (next->frame - start);

            if (e.isNoteOn)
                events.addNoteOn (offset, (int16) e.channel, (int16) e.pitch, e.velocity);
            else
                events.addNoteOff (offset, (int16) e.channel, (int16) e.pitch, e.velocity);
        }

        // No audio inputs and two output channels; the events of this block go in alongside.
        const auto result = plugin.process (nullptr, 0, outputs, 2, numSamples, &events);

        if (result != kResultOk)
        {
            errorMessage = "Velmarin failed to process the block at sample " + std::to_string (start)
                         + " (result " + std::to_string (result) + ")";
            return false;
        }

        // Keeps the largest absolute sample value over both channels and every block.
        for (int32 i = 0; i < numSamples; ++i)
            peak = std::max ({ peak, std::abs (left[(std::size_t) i]), std::abs (right[(std::size_t) i]) });

        if (! writer.write (outputs, numSamples, errorMessage))
            return false;

        // Called after each block has been written, with the frames done so far.
        if (progress)
            progress (start + (std::uint64_t) numSamples, numFrames);
    }

    return true;
}

} // namespace velmarin::host
