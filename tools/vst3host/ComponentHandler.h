#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace velmarin::host
{

/** IComponentHandler (+ IComponentHandler2) that records what the edit controller reports.

    Plug-ins may call it from any thread, so every access goes through a mutex and the
    getters return copies. Reference counted; create with create().
*/
class ComponentHandler final : public Steinberg::Vst::IComponentHandler,
                               public Steinberg::Vst::IComponentHandler2
{
public:
    enum class EditKind
    {
        beginEdit,
        performEdit,
        endEdit
    };

    struct EditRecord
    {
        EditKind kind;
        Steinberg::Vst::ParamID paramId;
        /** The normalised value for performEdit; 0 for beginEdit and endEdit, which carry none. */
        Steinberg::Vst::ParamValue value;
    };

    static Steinberg::IPtr<ComponentHandler> create();

    ComponentHandler (const ComponentHandler&) = delete;
    ComponentHandler& operator= (const ComponentHandler&) = delete;

    std::vector<EditRecord> getEditRecords() const;
    /** Every flags value passed to restartComponent, in call order. */
    std::vector<Steinberg::int32> getRestartFlags() const;
    /** The state last passed to setDirty (false if never called). */
    bool isDirty() const;
    void clear();

    /** Runs inside every restartComponent call, after it is recorded: what a host does in answer,
        such as reading the parameters again or writing every value back. Set it before the
        plug-in can restart.
    */
    void setRestartResponse (std::function<void (Steinberg::int32 flags)> response);

    /** Runs inside every beginEdit, performEdit and endEdit call, after it is recorded, on the
        plug-in's thread: a host that is slow to answer, or waits for one of its own threads.
    */
    void setEditResponse (std::function<void (EditKind kind, Steinberg::Vst::ParamID paramId)> response);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID paramId) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID paramId, Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID paramId) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    ComponentHandler() = default;
    ~ComponentHandler() = default;

    void addRecord (EditKind kind, Steinberg::Vst::ParamID paramId, Steinberg::Vst::ParamValue value);

    mutable std::mutex lock;
    std::vector<EditRecord> editRecords;
    std::vector<Steinberg::int32> restartFlags;
    std::function<void (Steinberg::int32)> restartResponse;
    std::function<void (EditKind, Steinberg::Vst::ParamID)> editResponse;
    bool dirty = false;
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace velmarin::host
