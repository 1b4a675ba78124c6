/*
 * Defines a record of one controller notification and the reference-counted handler that collects
 * such records. Notifications enter through the IComponentHandler methods; harness code reads them
 * with calls() and can empty the log with clear() between steps.
 */
#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace veyra::harness {

// One flat shape serves all kinds of call; kind tells which of the other fields carry data.
struct HandlerCall {
    enum class Kind { beginEdit, performEdit, endEdit, restartComponent };
    Kind kind;
    Steinberg::Vst::ParamID id = 0;        // 0 for restartComponent
    Steinberg::Vst::ParamValue value = 0;  // performEdit only
    Steinberg::int32 flags = 0;            // restartComponent only

    // Compares every field, with exact equality for value, so an expected performEdit must hold
    // the very same double.
    bool operator==(const HandlerCall&) const = default;
};

// The host's IComponentHandler: records every call in order. A controller
// may call it from any thread, so the record is guarded.
class RecordingComponentHandler final : public Steinberg::Vst::IComponentHandler {
public:
    RecordingComponentHandler() = default;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    std::vector<HandlerCall> calls() const;
    void clear();

private:
    // Destruction goes through release(), so the object has to be created with new.
    ~RecordingComponentHandler() = default;
    void record(const HandlerCall& call);

    // The initial 1 belongs to the creator, who should adopt it without another addRef.
    std::atomic<Steinberg::uint32> refCount_{1};
    // Mutable so that the const calls() can lock it.
    mutable std::mutex mutex_;
    std::vector<HandlerCall> calls_;
};

}  // namespace veyra::harness
