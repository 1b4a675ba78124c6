#pragma once

// Drives the built plug-in bundle through the host harness: a processor set
// up and running at a chosen rate, layout and block size, with exact raw
// edits, whole-signal rendering and decoded states and display packets.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "params/raw_state.h"
#include "shell/protocol/spectrum_packet.h"
#include "tools/harness/plugin_instance.h"

namespace veyra::kest::testing {

using Channels = std::vector<std::vector<float>>;

struct HostSetup {
    double sampleRate = 48000.0;
    Steinberg::int32 maxBlock = 512;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;
    Steinberg::Vst::SpeakerArrangement main = Steinberg::Vst::SpeakerArr::kStereo;
    Steinberg::Vst::SpeakerArrangement sidechain = Steinberg::Vst::SpeakerArr::kStereo;
};

std::shared_ptr<harness::PluginModule> loadBundle(harness::HostContextOptions options = {});

// Created, arranged, set up, active and processing; throws on any refusal.
std::unique_ptr<harness::PluginInstance> startInstance(const std::shared_ptr<harness::PluginModule>& module,
                                                       const HostSetup& setup,
                                                       const harness::InstanceOptions& options = {});

// The controller's RawEdit, carrying the exact raw value; taken over by the
// next process call.
Steinberg::tresult sendRawEdit(harness::PluginInstance& instance, std::size_t index, float raw);
Steinberg::tresult sendRawEditBits(harness::PluginInstance& instance, std::int64_t index, std::int64_t bits);
Steinberg::tresult enableSpectrum(harness::PluginInstance& instance, bool on);

// Host automation of `index` to `raw` as one point at `offset` for the next block.
void automate(harness::PluginInstance& instance, std::size_t index, float raw, Steinberg::int32 offset = 0);

// Renders `main` (and `sidechain`, when given) in blocks of `block` samples
// and returns the main output. Every block must be accepted.
Channels render(harness::PluginInstance& instance, const Channels& main, Steinberg::int32 block,
                const Channels* sidechain = nullptr);

// The 240-byte state decoded independently of the plug-in's own reader.
std::optional<RawState> decodeState(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> encodeState(const RawState& values);
RawState processorRaw(harness::PluginInstance& instance);

// Display packets the processor sent so far, in order of arrival.
std::vector<SpectrumPacket> sentPackets(harness::PluginInstance& instance);

// Index of the largest absolute sample.
std::size_t peakIndex(const std::vector<float>& samples);
float maxAbsDifference(const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0);

// Deterministic test signals.
std::vector<float> impulse(std::size_t length, std::size_t at, float height = 1.0f);
std::vector<float> noise(std::size_t length, std::uint32_t seed, float amplitude);
std::vector<float> sine(std::size_t length, double hz, double rate, float amplitude);
std::vector<float> delayed(const std::vector<float>& x, std::size_t by);

}  // namespace veyra::kest::testing
