#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace velmarin::host
{

/** IParamValueQueue with storage for a fixed number of points, allocated up front so that
    neither the host nor the plug-in allocates on the audio thread.

    Points stay sorted by sample offset; adding a point at an offset that already has one
    replaces its value. Owned by the host (normally inside ParameterChanges): plug-ins only
    borrow it during process(), so addRef/release do not manage its lifetime.
*/
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue (Steinberg::int32 maxPoints);

    ParamValueQueue (const ParamValueQueue&) = delete;
    ParamValueQueue& operator= (const ParamValueQueue&) = delete;

    /** Assigns the queue to a parameter and removes all points. */
    void reset (Steinberg::Vst::ParamID newParameterId) noexcept;
    Steinberg::int32 getCapacity() const noexcept    { return capacity; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override;
    Steinberg::int32 PLUGIN_API getPointCount() override;
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value, Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    struct Point
    {
        Steinberg::int32 sampleOffset;
        Steinberg::Vst::ParamValue value;
    };

    Steinberg::Vst::ParamID parameterId = Steinberg::Vst::kNoParamId;
    Steinberg::int32 capacity;
    std::vector<Point> points;
};

} // namespace velmarin::host
