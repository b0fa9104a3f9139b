#include "MidiPhrase.h"

#include <algorithm>

namespace velmarin::host
{

MidiPhrase MidiPhrase::createDemoChords()
{
    constexpr double chordLength = 2.0;
    constexpr float velocity = 100.0f / 127.0f;
    const std::vector<std::vector<int>> chords { { 60, 64, 67 }, { 53, 57, 60 } };

    MidiPhrase phrase;

    for (std::size_t i = 0; i < chords.size(); ++i)
    {
        const auto start = chordLength * (double) i;

        for (auto pitch : chords[i])
        {
            phrase.add ({ start, true, 0, pitch, velocity });
            phrase.add ({ start + chordLength, false, 0, pitch, 0.0f });
        }
    }

    return phrase;
}

void MidiPhrase::add (const Event& event)
{
    // Note-offs at the time of the next chord's note-ons must reach the plug-in first, so an
    // event goes after everything at its own time.
    const auto position = std::upper_bound (events.begin(), events.end(), event.seconds,
                                            [] (double seconds, const Event& e) { return seconds < e.seconds; });
    events.insert (position, event);
}

bool MidiPhrase::hasNotes() const noexcept
{
    return std::any_of (events.begin(), events.end(), [] (const Event& e) { return e.isNoteOn; });
}

double MidiPhrase::getLengthInSeconds() const noexcept
{
    return events.empty() ? 0.0 : events.back().seconds;
}

} // namespace velmarin::host
