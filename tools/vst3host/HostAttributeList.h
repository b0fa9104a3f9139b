/*
 * Declares the attribute list, keeping one variant per id. Construction and destruction are
 * private, so instances exist only on the heap through create() and end only through release().
 */
#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstattributes.h"

#include <atomic>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmarin::host
{

/** IAttributeList handed out through IHostApplication::createInstance and HostMessage.

    Values are strictly typed: asking for an int that was stored as a float fails, as the
    interface gives no conversion rules. Reference counted; create with create().
*/
class HostAttributeList final : public Steinberg::Vst::IAttributeList
{
public:
    // Returns the list with its single initial reference already adopted.
    static Steinberg::IPtr<HostAttributeList> create();

    // Copying is disabled because each instance carries its own reference count.
    HostAttributeList (const HostAttributeList&) = delete;
    HostAttributeList& operator= (const HostAttributeList&) = delete;

    Steinberg::tresult PLUGIN_API setInt (AttrID attributeId, Steinberg::int64 value) override;
    Steinberg::tresult PLUGIN_API getInt (AttrID attributeId, Steinberg::int64& value) override;
    Steinberg::tresult PLUGIN_API setFloat (AttrID attributeId, double value) override;
    Steinberg::tresult PLUGIN_API getFloat (AttrID attributeId, double& value) override;
    Steinberg::tresult PLUGIN_API setString (AttrID attributeId, const Steinberg::Vst::TChar* string) override;
    Steinberg::tresult PLUGIN_API getString (AttrID attributeId, Steinberg::Vst::TChar* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API setBinary (AttrID attributeId, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult PLUGIN_API getBinary (AttrID attributeId, const void*& data, Steinberg::uint32& sizeInBytes) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID interfaceId, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    HostAttributeList() = default;
    ~HostAttributeList() = default;

    using Value = std::variant<Steinberg::int64, double, std::u16string, std::vector<char>>;

    // Typed lookup shared by every getter.
    template <typename Type>
    const Type* find (AttrID attributeId) const;

    // Keys are copies of the caller's id strings, so the id need not outlive the call; each id
    // maps to at most one value.
    std::map<std::string, Value> values;
    // Starts at 1 for the reference that create() hands out.
    std::atomic<Steinberg::uint32> refCount { 1 };
};

} // namespace velmarin::host
