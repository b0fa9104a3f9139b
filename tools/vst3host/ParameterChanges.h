#pragma once

#include "ParamValueQueue.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <vector>

namespace velmarin::host
{

/** IParameterChanges with a fixed number of preallocated queues.

    Used both for the changes a host sends into process() and for the ones a plug-in reports
    back. Owned by the host: plug-ins only borrow it during process(), so addRef/release do
    not manage its lifetime.
*/
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    ParameterChanges (Steinberg::int32 maxParameters, Steinberg::int32 maxPointsPerParameter);

    ParameterChanges (const ParameterChanges&) = delete;
    ParameterChanges& operator= (const ParameterChanges&) = delete;

    /** Empties every queue, keeping the storage. */
    void clear() noexcept;

    /** Adds one point for a parameter, creating its queue if needed; false when out of space. */
    bool addChange (Steinberg::Vst::ParamID paramId, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value) noexcept;

    /** The queue holding changes for paramId, or nullptr if it has none. */
    ParamValueQueue* findQueue (Steinberg::Vst::ParamID paramId) const noexcept;

    Steinberg::int32 getCapacity() const noexcept    { return static_cast<Steinberg::int32> (queues.size()); }

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& paramId, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
    Steinberg::int32 usedQueues = 0;
};

} // namespace velmarin::host
