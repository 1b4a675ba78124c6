#pragma once

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <cstddef>
#include <vector>

namespace veyra::harness {

// One parameter's automation points for a block, kept in sample-offset
// order. Capacity is fixed at construction so that filling and reading a
// queue on the audio thread never allocates. Owned by ParameterChanges;
// the reference count is a formality.
class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue {
public:
    explicit ParamValueQueue(std::size_t pointCapacity);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(count_); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // A point at an offset already present replaces that point's value.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    void reset(Steinberg::Vst::ParamID id) noexcept;

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    std::vector<Point> points_;
    std::size_t count_ = 0;
};

// The set of queues of one process call (input: host automation; output:
// what the plug-in reports back). Host-owned; clear() between blocks.
class ParameterChanges final : public Steinberg::Vst::IParameterChanges {
public:
    ParameterChanges(std::size_t queueCapacity = 128, std::size_t pointsPerQueue = 64);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32>(used_); }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Host-side convenience; false when a capacity is exhausted.
    bool addPoint(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    void clear() noexcept { used_ = 0; }
    bool empty() const noexcept { return used_ == 0; }

private:
    std::vector<ParamValueQueue> queues_;
    std::size_t used_ = 0;
};

}  // namespace veyra::harness
