/*
 * Records every edit and restart the plug-in reports, together with the last dirty flag, for a
 * test to read back. Each callback appends under one mutex and then, outside it, runs the optional
 * response the test installed. That lets a response read the records or call back into the plug-in
 * without blocking on the handler's own lock. Getters copy under the same lock, and clear()
 * empties both lists and resets the dirty flag. Lifetime follows reference counting that starts at
 * one.
 */
#include "ComponentHandler.h"

namespace velmarin::host
{

using namespace Steinberg;

IPtr<ComponentHandler> ComponentHandler::create()
{
    // refCount starts at 1, and owned() adopts that reference instead of adding one, so the
    // returned pointer holds the only reference.
    return owned (new ComponentHandler());
}

std::vector<ComponentHandler::EditRecord> ComponentHandler::getEditRecords() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return editRecords;
}

std::vector<int32> ComponentHandler::getRestartFlags() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return restartFlags;
}

bool ComponentHandler::isDirty() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return dirty;
}

void ComponentHandler::clear()
{
    const std::lock_guard<std::mutex> guard (lock);
    editRecords.clear();
    restartFlags.clear();
    dirty = false;
}

void ComponentHandler::addRecord (EditKind kind, Vst::ParamID paramId, Vst::ParamValue value)
{
    std::function<void (EditKind, Vst::ParamID)> response;

    {
        const std::lock_guard<std::mutex> guard (lock);
        // The response is copied while the lock is held, so a concurrent setEditResponse cannot
        // replace it while it runs.
        editRecords.push_back ({ kind, paramId, value });
        response = editResponse;
    }

    // Outside the lock: the test reads the records while the response waits.
    if (response)
        response (kind, paramId);
}

tresult PLUGIN_API ComponentHandler::beginEdit (Vst::ParamID paramId)
{
    // beginEdit and endEdit carry no value, so 0.0 is stored in the record.
    addRecord (EditKind::beginEdit, paramId, 0.0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit (Vst::ParamID paramId, Vst::ParamValue valueNormalized)
{
    addRecord (EditKind::performEdit, paramId, valueNormalized);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit (Vst::ParamID paramId)
{
    addRecord (EditKind::endEdit, paramId, 0.0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent (int32 flags)
{
    std::function<void (int32)> response;

    {
        const std::lock_guard<std::mutex> guard (lock);
        restartFlags.push_back (flags);
        response = restartResponse;
    }

    // Outside the lock: the response may call back into the plug-in, which may restart again.
    if (response)
        response (flags);

    return kResultOk;
}

void ComponentHandler::setRestartResponse (std::function<void (int32)> response)
{
    const std::lock_guard<std::mutex> guard (lock);
    restartResponse = std::move (response);
}

void ComponentHandler::setEditResponse (std::function<void (EditKind, Vst::ParamID)> response)
{
    const std::lock_guard<std::mutex> guard (lock);
    editResponse = std::move (response);
}

tresult PLUGIN_API ComponentHandler::setDirty (TBool state)
{
    const std::lock_guard<std::mutex> guard (lock);
    dirty = state != 0;
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor (FIDString)
{
    // This host never shows editors, so the request is declined rather than silently dropped.
    return kResultFalse;
}

// Group edits are accepted but leave no record.
tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface (const TUID interfaceId, void** obj)
{
    // FUnknown is answered through IComponentHandler because both bases derive from it, and the
    // cast must pick one of them. On a match, the SDK macro adds a reference and returns
    // kResultOk.
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE (interfaceId, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE (interfaceId, obj, IComponentHandler2::iid, IComponentHandler2)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API ComponentHandler::release()
{
    // The count is kept in a local because no member may be read after delete this.
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace velmarin::host
