/*
 * Turns each edit or restart notification into a HandlerCall and appends it to one log under a
 * mutex. The notification methods answer kResultOk whatever they receive and do not check that
 * begin, perform and end pair up, so the sequence has to be judged from calls().
 */
#include "tools/harness/component_handler.h"

namespace veyra::harness {

using namespace Steinberg;

void RecordingComponentHandler::record(const HandlerCall& call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit(Vst::ParamID id) {
    // Fields this call does not carry are set to 0, which keeps whole-record comparison
    // meaningful.
    record({HandlerCall::Kind::beginEdit, id, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized) {
    record({HandlerCall::Kind::performEdit, id, valueNormalized, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(Vst::ParamID id) {
    record({HandlerCall::Kind::endEdit, id, 0, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags) {
    record({HandlerCall::Kind::restartComponent, 0, 0, flags});
    return kResultOk;
}

// Copies the log while the lock is held, so the caller's snapshot is unaffected by later recording
// or by clear().
std::vector<HandlerCall> RecordingComponentHandler::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingComponentHandler::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RecordingComponentHandler::addRef() { return ++refCount_; }

uint32 PLUGIN_API RecordingComponentHandler::release() {
    // The result must come from this local, since the members are gone once the object deletes
    // itself.
    const auto remaining = --refCount_;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

}  // namespace veyra::harness
