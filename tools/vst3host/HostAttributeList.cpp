/*
 * Stores one typed value per attribute id in a map of variants. Each setter replaces whatever was
 * stored under the id, of any type. Each getter goes through find(), which succeeds only when the
 * id holds exactly the requested type. Strings and blobs are copied in. getBinary instead lends a
 * pointer into the stored vector, which lasts until that id is set again or the list is destroyed.
 */
#include "HostAttributeList.h"

#include <algorithm>
#include <cstring>

namespace velmarin::host
{

using namespace Steinberg;

IPtr<HostAttributeList> HostAttributeList::create()
{
    return owned (new HostAttributeList());
}

// Returns null for a null id, a missing id, or an id holding another type, e.g. getInt on a value
// stored by setFloat.
template <typename Type>
const Type* HostAttributeList::find (AttrID attributeId) const
{
    if (attributeId == nullptr)
        return nullptr;

    const auto found = values.find (attributeId);

    if (found == values.end())
        return nullptr;

    return std::get_if<Type> (&found->second);
}

tresult PLUGIN_API HostAttributeList::setInt (AttrID attributeId, int64 value)
{
    if (attributeId == nullptr)
        return kInvalidArgument;

    // operator[] inserts or overwrites, so setting an id twice keeps only the last value.
    values[attributeId] = value;
    return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getInt (AttrID attributeId, int64& value)
{
    if (const auto* stored = find<int64> (attributeId))
    {
        value = *stored;
        return kResultTrue;
    }

    return kResultFalse;
}

tresult PLUGIN_API HostAttributeList::setFloat (AttrID attributeId, double value)
{
    if (attributeId == nullptr)
        return kInvalidArgument;

    values[attributeId] = value;
    return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getFloat (AttrID attributeId, double& value)
{
    if (const auto* stored = find<double> (attributeId))
    {
        value = *stored;
        return kResultTrue;
    }

    return kResultFalse;
}

tresult PLUGIN_API HostAttributeList::setString (AttrID attributeId, const Vst::TChar* string)
{
    if (attributeId == nullptr || string == nullptr)
        return kInvalidArgument;

    values[attributeId] = std::u16string (string);
    return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getString (AttrID attributeId, Vst::TChar* string, uint32 sizeInBytes)
{
    // Converts the byte size to characters, rounding down: 10 bytes give 5, 9 bytes give 4.
    const auto capacity = sizeInBytes / sizeof (Vst::TChar);

    // This is checked before the lookup, so a zero-size buffer is refused even when the id is
    // absent.
    if (string == nullptr || capacity == 0)
        return kInvalidArgument;

    if (const auto* stored = find<std::u16string> (attributeId))
    {
        // One slot is kept for the terminator: with capacity 5, a stored seven-character string
        // comes back as its first four characters.
        const auto length = std::min<std::size_t> (stored->size(), capacity - 1);
        std::copy (stored->begin(), stored->begin() + static_cast<std::ptrdiff_t> (length), string);
        string[length] = 0;
        return kResultTrue;
    }

    return kResultFalse;
}

tresult PLUGIN_API HostAttributeList::setBinary (AttrID attributeId, const void* data, uint32 sizeInBytes)
{
    // Null data is accepted only with a size of zero, which stores an empty blob.
    if (attributeId == nullptr || (data == nullptr && sizeInBytes > 0))
        return kInvalidArgument;

    const auto* bytes = static_cast<const char*> (data);
    values[attributeId] = std::vector<char> (bytes, bytes + sizeInBytes);
    return kResultTrue;
}

tresult PLUGIN_API HostAttributeList::getBinary (AttrID attributeId, const void*& data, uint32& sizeInBytes)
{
    if (const auto* stored = find<std::vector<char>> (attributeId))
    {
        data = stored->data();
        sizeInBytes = static_cast<uint32> (stored->size());
        return kResultTrue;
    }

    // Outputs are reset on failure so the caller is not left holding earlier values.
    data = nullptr;
    sizeInBytes = 0;
    return kResultFalse;
}

tresult PLUGIN_API HostAttributeList::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IAttributeList)
    QUERY_INTERFACE (interfaceId, obj, IAttributeList::iid, IAttributeList)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostAttributeList::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API HostAttributeList::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace velmarin::host
