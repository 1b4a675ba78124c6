/*
 * Logs the id of each message under a mutex, then passes the message to the handler on the calling
 * thread and reports whether it was taken.
 */
#include "loopback_peer.h"

namespace Steinberg::Vst::testing {

std::vector<std::string> LoopbackPeer::messageIds() const {
    std::lock_guard lock(mutex_);
    return ids_;
}

tresult PLUGIN_API LoopbackPeer::notify(IMessage* message) {
    if (!message)
        return kInvalidArgument;
    {
        // The lock ends before the handler runs, so the handler may call back into notify or
        // messageIds without deadlock.
        std::lock_guard lock(mutex_);
        ids_.emplace_back(message->getMessageID() ? message->getMessageID() : "");
    }
    if (handler_ && handler_->onMessage(message))
        return kResultOk;
    return kResultFalse;
}

tresult PLUGIN_API LoopbackPeer::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IConnectionPoint::iid)) {
        *obj = static_cast<IConnectionPoint*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace Steinberg::Vst::testing
