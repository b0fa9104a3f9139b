#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <vector>

namespace velmarin::host
{

/** IEventList with storage for a fixed number of events, allocated up front.

    Events are kept in sample-offset order (stable for equal offsets), as plug-ins expect.
    Events that point to external data (sysex bytes, text) are stored as given: the pointed-to
    memory must outlive the process() call. Owned by the host: plug-ins only borrow it during
    process(), so addRef/release do not manage its lifetime.
*/
class EventList final : public Steinberg::Vst::IEventList
{
public:
    explicit EventList (Steinberg::int32 maxEvents);

    EventList (const EventList&) = delete;
    EventList& operator= (const EventList&) = delete;

    /** Removes all events, keeping the storage. */
    void clear() noexcept;

    /** Convenience for the common case; false when the list is full. */
    bool addNoteOn (Steinberg::int32 sampleOffset, Steinberg::int16 channel, Steinberg::int16 pitch,
                    float velocity, Steinberg::int32 noteId = -1, Steinberg::int32 busIndex = 0) noexcept;
    bool addNoteOff (Steinberg::int32 sampleOffset, Steinberg::int16 channel, Steinberg::int16 pitch,
                     float velocity, Steinberg::int32 noteId = -1, Steinberg::int32 busIndex = 0) noexcept;

    Steinberg::int32 getCapacity() const noexcept    { return capacity; }

    Steinberg::int32 PLUGIN_API getEventCount() override;
    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, Steinberg::Vst::Event& event) override;
    Steinberg::tresult PLUGIN_API addEvent (Steinberg::Vst::Event& event) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    Steinberg::int32 capacity;
    std::vector<Steinberg::Vst::Event> events;
};

} // namespace velmarin::host
