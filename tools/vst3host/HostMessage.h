#pragma once

#include "HostAttributeList.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <string>

namespace velmarin::host
{

/** IMessage handed out through IHostApplication::createInstance, used by a plug-in's
    component and controller to talk to each other through IConnectionPoint.

    Reference counted; create with create().
*/
class HostMessage final : public Steinberg::Vst::IMessage
{
public:
    static Steinberg::IPtr<HostMessage> create();

    HostMessage (const HostMessage&) = delete;
    HostMessage& operator= (const HostMessage&) = delete;

    /** Returns an empty string rather than null before an ID is set, so careless strcmp calls survive. */
    Steinberg::FIDString PLUGIN_API getMessageID() override;
    void PLUGIN_API setMessageID (Steinberg::FIDString newMessageId) override;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    HostMessage();
    ~HostMessage() = default;

    std::string messageId;
    Steinberg::IPtr<HostAttributeList> attributes;
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace velmarin::host
