/*
 * Holds parameter automation in storage allocated at construction and reused from block to block.
 * ParameterChanges keeps one queue per parameter ID, and each queue keeps its points sorted by
 * sample offset. Clearing just sets the used count to zero; a queue drops its old points when
 * addParameterData claims it again through reset.
 */
#include "tools/harness/parameter_changes.h"

namespace veyra::harness {

using namespace Steinberg;

// Sized rather than reserved: points_.size() is the capacity and count_ says how many entries are
// valid.
ParamValueQueue::ParamValueQueue(std::size_t pointCapacity) : points_(pointCapacity) {}

void ParamValueQueue::reset(Vst::ParamID id) noexcept {
    id_ = id;
    count_ = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= count_) {
        return kInvalidArgument;
    }
    sampleOffset = points_[static_cast<std::size_t>(index)].offset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
    if (sampleOffset < 0) {
        return kInvalidArgument;
    }
    // Finds the insertion place. With offsets 0 and 64 stored, adding 32 stops at index 1, moves
    // 64 to index 2 and reports index 1.
    std::size_t at = 0;
    while (at < count_ && points_[at].offset < sampleOffset) {
        ++at;
    }
    // Tested before the capacity check, so a full queue still accepts a new value at an existing
    // offset.
    if (at < count_ && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = static_cast<int32>(at);
        return kResultOk;
    }
    if (count_ == points_.size()) {
        return kOutOfMemory;
    }
    // Works from the back so that no point is overwritten before it has been copied.
    for (std::size_t k = count_; k > at; --k) {
        points_[k] = points_[k - 1];
    }
    points_[at] = {sampleOffset, value};
    ++count_;
    index = static_cast<int32>(at);
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IParamValueQueue::iid)) {
        *obj = static_cast<Vst::IParamValueQueue*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges(std::size_t queueCapacity, std::size_t pointsPerQueue) {
    queues_.reserve(queueCapacity);
    for (std::size_t i = 0; i < queueCapacity; ++i) {
        queues_.emplace_back(pointsPerQueue);
    }
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || static_cast<std::size_t>(index) >= used_) {
        return nullptr;
    }
    return &queues_[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
    for (std::size_t i = 0; i < used_; ++i) {
        if (queues_[i].getParameterId() == id) {
            index = static_cast<int32>(i);
            return &queues_[i];
        }
    }
    // queues_ does not grow after construction, so queue pointers handed out earlier stay valid
    // and one ID too many gets null.
    if (used_ == queues_.size()) {
        return nullptr;
    }
    queues_[used_].reset(id);
    index = static_cast<int32>(used_);
    return &queues_[used_++];
}

// Also false for a negative offset, which the queue refuses.
bool ParameterChanges::addPoint(Vst::ParamID id, int32 sampleOffset, Vst::ParamValue value) {
    int32 queueIndex = 0;
    auto* queue = addParameterData(id, queueIndex);
    if (queue == nullptr) {
        return false;
    }
    int32 pointIndex = 0;
    return queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IParameterChanges::iid)) {
        *obj = static_cast<Vst::IParameterChanges*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace veyra::harness
