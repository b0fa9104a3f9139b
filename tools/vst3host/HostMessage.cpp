/*
 * Implements a message as an id string plus an attribute list that is created with it; the message
 * holds its own reference to that list for its whole life.
 */
#include "HostMessage.h"

namespace velmarin::host
{

using namespace Steinberg;

IPtr<HostMessage> HostMessage::create()
{
    return owned (new HostMessage());
}

HostMessage::HostMessage()
    : attributes (HostAttributeList::create())
{
}

FIDString PLUGIN_API HostMessage::getMessageID()
{
    return messageId.c_str();
}

void PLUGIN_API HostMessage::setMessageID (FIDString newMessageId)
{
    // The id is copied, and null is stored as the empty string.
    messageId = newMessageId != nullptr ? newMessageId : "";
}

Vst::IAttributeList* PLUGIN_API HostMessage::getAttributes()
{
    // The pointer is lent without addRef, so it is valid only while the message lives.
    return attributes.get();
}

tresult PLUGIN_API HostMessage::queryInterface (const TUID interfaceId, void** obj)
{
    QUERY_INTERFACE (interfaceId, obj, FUnknown::iid, IMessage)
    QUERY_INTERFACE (interfaceId, obj, IMessage::iid, IMessage)

    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostMessage::addRef()
{
    return ++refCount;
}

uint32 PLUGIN_API HostMessage::release()
{
    const auto remaining = --refCount;

    if (remaining == 0)
        delete this;

    return remaining;
}

} // namespace velmarin::host
