/*
 * Holds the events a host hands to process(), in a vector reserved to the capacity at
 * construction. addEvent, which addNoteOn and addNoteOff both go through, inserts each event after
 * all events with the same or a lower sample offset. It refuses new events once the capacity is
 * reached. getEvent copies one event out by index.
 */
#include "EventList.h"

#include <algorithm>

namespace velmarin::host
{

using namespace Steinberg;

// A requested capacity of 0 or less becomes 1, so the list can always hold at least one event.
EventList::EventList (int32 maxEvents)
    : capacity (std::max<int32> (maxEvents, 1))
{
    events.reserve (static_cast<std::size_t> (capacity));
}

void EventList::clear() noexcept
{
    events.clear();
}

bool EventList::addNoteOn (int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId, int32 busIndex) noexcept
{
    Vst::Event event {};
    event.busIndex = busIndex;
    event.sampleOffset = sampleOffset;
    event.type = Vst::Event::kNoteOnEvent;
    event.noteOn.channel = channel;
    event.noteOn.pitch = pitch;
    event.noteOn.velocity = velocity;
    event.noteOn.noteId = noteId;
    return addEvent (event) == kResultOk;
}

bool EventList::addNoteOff (int32 sampleOffset, int16 channel, int16 pitch, float velocity, int32 noteId, int32 busIndex) noexcept
{
    Vst::Event event {};
    event.busIndex = busIndex;
    event.sampleOffset = sampleOffset;
    event.type = Vst::Event::kNoteOffEvent;
    event.noteOff.channel = channel;
    event.noteOff.pitch = pitch;
    event.noteOff.velocity = velocity;
    event.noteOff.noteId = noteId;
    return addEvent (event) == kResultOk;
}

int32 PLUGIN_API EventList::getEventCount()
{
    return static_cast<int32> (events.size());
}

tresult PLUGIN_API EventList::getEvent (int32 index, Vst::Event& event)
{
    if (index < 0 || index >= getEventCount())
        return kInvalidArgument;

    event = events[static_cast<std::size_t> (index)];
    return kResultOk;
}

tresult PLUGIN_API EventList::addEvent (Vst::Event& event)
{
    if (getEventCount() >= capacity)
        return kOutOfMemory;

    // upper_bound puts the new event after every event with an equal offset, so arrival order is
    // kept. With offsets 0, 10, 10, a new 10 goes to index 3 and a new 5 goes to index 1.
    const auto position = std::upper_bound (events.begin(), events.end(), event.sampleOffset,
                                            [] (int32 offset, const Vst::Event& existing) { return offset < existing.sampleOffset; });
    events.insert (position, event);
    return kResultOk;
}

tresult PLUGIN_API EventList::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE (interfaceId, obj, IEventList::iid, IEventList)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EventList::addRef()
{
    // The count is fixed at 1: the host owns the list, and plug-ins only borrow it.
    return 1;
}

uint32 PLUGIN_API EventList::release()
{
    return 1;
}

} // namespace velmarin::host
