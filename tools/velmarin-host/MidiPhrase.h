#pragma once

#include <vector>

namespace velmarin::host
{

/** Notes to play through the chain, timed in seconds from the start of the render. */
class MidiPhrase final
{
public:
    struct Event
    {
        double seconds = 0.0;
        bool isNoteOn = true;
        int channel = 0;
        int pitch = 60;
        /** 0 to 1, as VST3 note events carry it. */
        float velocity = 0.0f;
    };

    /** Two held chords, C major then F major, two seconds each. */
    static MidiPhrase createDemoChords();

    /** Keeps the events in time order; events at the same time stay in the order they came. */
    void add (const Event& event);

    const std::vector<Event>& getEvents() const noexcept    { return events; }
    bool hasNotes() const noexcept;

    /** The time of the last event, or 0 for an empty phrase. */
    double getLengthInSeconds() const noexcept;

private:
    std::vector<Event> events;
};

} // namespace velmarin::host
