#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstpluginterfacesupport.h"

#include <atomic>
#include <string>

namespace velmarin::host
{

/** The host context passed to IPluginBase::initialize and IPluginFactory3::setHostContext.

    Creates HostMessage / HostAttributeList instances on request and answers
    IPlugInterfaceSupport queries for the plug-in interfaces this host actually drives.
    Reference counted; create with create().
*/
class HostApplication final : public Steinberg::Vst::IHostApplication,
                              public Steinberg::Vst::IPlugInterfaceSupport
{
public:
    static Steinberg::IPtr<HostApplication> create (std::string hostName = "Velmarin Host");

    HostApplication (const HostApplication&) = delete;
    HostApplication& operator= (const HostApplication&) = delete;

    const std::string& getHostName() const noexcept    { return hostName; }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID classId, Steinberg::TUID interfaceId, void** obj) override;

    Steinberg::tresult PLUGIN_API isPlugInterfaceSupported (const Steinberg::TUID interfaceId) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    explicit HostApplication (std::string name);
    ~HostApplication() = default;

    std::string hostName;
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace velmarin::host
