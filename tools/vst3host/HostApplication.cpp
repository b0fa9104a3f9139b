/*
 * Implements the host context a plug-in receives. It reports the host's name and makes a fresh
 * message or attribute list when the plug-in asks for one of those classes. It also confirms
 * support for four interfaces. create() adopts the initial count of one, and the last release()
 * deletes the object.
 */
#include "HostApplication.h"

#include "HostAttributeList.h"
#include "HostMessage.h"
#include "StringConversion.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <utility>

namespace velmarin::host
{

using namespace Steinberg;

IPtr<HostApplication> HostApplication::create (std::string name)
{
    // owned() takes over the count of 1 set by the field initializer instead of adding a second
    // reference.
    return owned (new HostApplication (std::move (name)));
}

HostApplication::HostApplication (std::string name)
    : hostName (std::move (name))
{
}

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    if (name == nullptr)
        return kInvalidArgument;

    copyToUtf16 (hostName, name, 128);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID classId, TUID interfaceId, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    *obj = nullptr;

    // *obj was cleared before these checks, so it stays null on every failure path that follows.
    if (classId == nullptr || interfaceId == nullptr)
        return kInvalidArgument;

    const auto requestedClass = FUID::fromTUID (classId);

    // The new object's first reference belongs to the temporary IPtr. queryInterface adds the
    // caller's reference, and the temporary's release then leaves the caller as sole owner.
    if (requestedClass == Vst::IMessage::iid)
        return HostMessage::create()->queryInterface (interfaceId, obj);

    if (requestedClass == Vst::IAttributeList::iid)
        return HostAttributeList::create()->queryInterface (interfaceId, obj);

    // Any other class id is refused.
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::isPlugInterfaceSupported (const TUID interfaceId)
{
    if (interfaceId == nullptr)
        return kInvalidArgument;

    const auto requested = FUID::fromTUID (interfaceId);

    for (const auto* supported : { &Vst::IComponent::iid,
                                   &Vst::IAudioProcessor::iid,
                                   &Vst::IEditController::iid,
                                   &Vst::IConnectionPoint::iid })
    {
        if (requested == *supported)
            return kResultTrue;
    }

    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID interfaceId, void** obj)
{
    // FUnknown resolves through the IHostApplication base, so both queries return the same
    // pointer.
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE (interfaceId, obj, IHostApplication::iid, IHostApplication)
    QUERY_INTERFACE (interfaceId, obj, IPlugInterfaceSupport::iid, IPlugInterfaceSupport)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostApplication::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API HostApplication::release()
{
    // Only the caller whose atomic decrement reaches zero deletes, because the returned value is
    // used rather than a reread.
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace velmarin::host
