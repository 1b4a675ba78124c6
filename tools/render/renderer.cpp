/*
 * Renders one audio file through a plug-in and reports what happened. runRender() reads and checks
 * its inputs and probes the output paths, then loads the plug-in, restores state, applies settings
 * and feeds the audio block by block, shifting the result back by the plug-in's latency. Meanwhile
 * an observer collects display packets into the report under a mutex. Results are written only
 * after the plug-in has shut down, so a failed render ends before any of them is written.
 * formatSummary() turns the finished report into text.
 */
#include "tools/render/renderer.h"

#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_instance.h"
#include "tools/render/editor_snapshot.h"
#include "tools/render/input_guard.h"
#include "tools/render/preset_loading.h"
#include "tools/render/progress_bar.h"
#include "tools/render/render_error.h"
#include "tools/render/spectrogram.h"
#include "tools/render/temporary_file.h"
#include "tools/render/wav_file.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include "params/normalized_mapping.h"
#include "params/parameter_catalogue.h"
#include "params/state_block.h"
#include "presets/preset_locations.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

namespace veyra::render {

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using harness::PluginInstance;

// checkFormat() lists these rates again in its message, so both have to change together.
constexpr int kSupportedRates[] = {44100, 48000, 88200, 96000};
constexpr std::size_t kStateLimit = 1 << 20;
// Files shorter than this finish before a bar would be worth drawing.
constexpr double kProgressMinimumSeconds = 10.0;
// The display queue's user context: "KEST" read as a big-endian word.
constexpr int64 kPacketContext = ('K' << 24) | ('E' << 16) | ('S' << 8) | 'T';

// Runs on the input and the key alike. Code further down relies on it: layoutName() and the bus
// arrangements treat every channel count but 1 as stereo.
void checkFormat(const AudioData& audio, const std::string& path) {
    if (std::find(std::begin(kSupportedRates), std::end(kSupportedRates), audio.sampleRate) ==
        std::end(kSupportedRates)) {
        throw RenderError(path + ": unsupported sample rate " + std::to_string(audio.sampleRate) +
                          " Hz (supported: 44100, 48000, 88200, 96000 Hz)");
    }
    if (audio.channelCount() != 1 && audio.channelCount() != 2) {
        throw RenderError(path + ": " + std::to_string(audio.channelCount()) +
                          " channels (only mono and stereo are supported)");
    }
    if (audio.frames() == 0) {
        throw RenderError(path + ": no samples");
    }
}

// Finds out before a long render that the result can be written.
void checkWritable(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        throw RenderError("cannot write " + path + ": it is a folder");
    }
    TemporaryFile probe(path);
}

std::string layoutName(int channels) { return channels == 1 ? "mono" : "stereo"; }

// A parameter id with its value on the 0 to 1 scale that VST 3 uses between host and plug-in.
struct ResolvedSetting {
    ParamID id;
    double normalized;
};

// Translates each --set through the plug-in itself, which finds the parameter by name and reads
// the text. Nothing is changed here; the caller applies the list, in command-line order, to the
// controller and again to the processor.
std::vector<ResolvedSetting> resolveSettings(PluginInstance& instance, const RenderOptions& options) {
    std::vector<ResolvedSetting> resolved;
    for (const auto& setting : options.settings) {
        const auto parameter = instance.findParameter(setting.name);
        if (!parameter) {
            throw RenderError("unknown parameter \"" + setting.name + "\" (veyra-host-info lists them)");
        }
        const auto value = instance.paramValueByString(parameter->id, setting.text);
        if (!value) {
            throw RenderError("the plug-in does not accept \"" + setting.text + "\" for " + parameter->title);
        }
        resolved.push_back({parameter->id, *value});
    }
    // A sidechain file is meant to key the detector: switch the sidechain
    // on unless the user decided about it.
    if (!options.sidechain.empty()) {
        const auto sidechain = instance.findParameter("Sidechain");
        // A plug-in without that parameter is left alone. Any --set of it counts as a decision,
        // even one that switches it off.
        if (sidechain && std::none_of(resolved.begin(), resolved.end(),
                                      [&](const ResolvedSetting& s) { return s.id == sidechain->id; })) {
            resolved.push_back({sidechain->id, 1.0});
        }
    }
    return resolved;
}

// The values the render ended with: the processor's state block, or where a
// plug-in's state is no such block, the controller's host parameters.
kest::RawState finalRawState(PluginInstance& instance) {
    kest::RawState raw{};
    if (const auto bytes = instance.processorState(); bytes && kest::decode_state_bytes(*bytes, raw)) return raw;
    // Starting from the factory values also replaces whatever a failed decode left behind. A
    // parameter whose normalized value does not convert keeps its factory value.
    std::memcpy(raw.data(), kest::factory_raw_state(), sizeof(float) * kest::kParameterCount);
    for (std::size_t i = 0; i < kest::kParameterCount; ++i) {
        float value = 0.0f;
        // Host ids start at 1000, so index 3 is read from id 1003.
        if (kest::normalized_to_raw(i, instance.paramNormalized(static_cast<ParamID>(1000 + i)), value))
            raw[i] = value;
    }
    return raw;
}

}  // namespace

RenderReport runRender(const RenderOptions& options, bool showProgress) {
    if (options.demo()) throw RenderError("no input file");
    checkOutputsSpareInputs(options);
    AudioData input = readAudioFile(options.input);
    checkFormat(input, options.input);

    AudioData sidechain;
    const bool haveSidechain = !options.sidechain.empty();
    if (haveSidechain) {
        sidechain = readAudioFile(options.sidechain);
        checkFormat(sidechain, options.sidechain);
        // Key and input samples are paired by index with no resampling, so their rates must be
        // equal. Their lengths may differ.
        if (sidechain.sampleRate != input.sampleRate) {
            throw RenderError(options.sidechain + ": sample rate " + std::to_string(sidechain.sampleRate) +
                              " Hz differs from the input's " + std::to_string(input.sampleRate) + " Hz");
        }
        // A mono key for a stereo input feeds both key channels.
        if (sidechain.channelCount() == 1 && input.channelCount() == 2) {
            sidechain.channels.push_back(sidechain.channels[0]);
        }
    }
    std::vector<std::uint8_t> state;
    if (!options.stateIn.empty()) {
        state = readBytes(options.stateIn, kStateLimit);
    }
    std::optional<LoadedPreset> preset;
    if (!options.presets.empty()) {
        preset = readPreset(resolvePresetPath(options.presets.front(), presets::presetFolders()));
    }

    const std::vector<std::string> targets = {options.output};
    const std::string& snapshotPath = options.snapshot;
    for (const auto& target : targets) {
        checkWritable(target);
    }
    if (!snapshotPath.empty()) {
        checkWritable(snapshotPath);
    }
    if (!options.spectrogram.empty()) {
        checkWritable(options.spectrogram);
    }
    if (!options.stateOut.empty()) {
        checkWritable(options.stateOut);
    }
    if (!options.presetOut.empty()) {
        checkWritable(options.presetOut);
    }

    RenderReport report;
    report.sampleRate = input.sampleRate;
    report.channels = input.channelCount();
    report.frames = input.frames();
    report.offline = options.offline;
    if (preset) {
        report.preset = preset->name() + " (" + preset->path + ")";
    }

    AudioData output;
    output.sampleRate = input.sampleRate;
    // As long as the input, not longer by the latency, because the delayed samples are moved back
    // into place on copying.
    output.channels.assign(input.channels.size(), std::vector<float>(input.frames(), 0.0f));
    std::vector<std::uint8_t> savedState;
    std::vector<std::uint8_t> savedPreset;
    // The newest display packet the controller received, for the snapshot.
    std::vector<std::uint8_t> newestPacket;
    std::uint64_t newestSequence = 0;
    kest::RawState finalState{};
    // A plug-in may send from a worker thread of its own; declared before
    // the instance so that it outlives every message the instance delivers.
    std::mutex statsMutex;

    try {
        // Passing false makes the pointer take over the reference that new created instead of
        // adding a second one. The three locals are released in reverse order: instance, module,
        // host.
        IPtr<harness::HostContext> host(new harness::HostContext, false);
        auto module = harness::PluginModule::load(options.plugin, host);
        auto instance = PluginInstance::create(module);

        // Testing the path as well sends even a zero-byte state file to the plug-in, which can
        // then refuse it. Processor and controller each get the state.
        if (!state.empty() || !options.stateIn.empty()) {
            if (instance->setProcessorState(state) != kResultOk ||
                instance->setControllerComponentState(state) != kResultOk) {
                throw RenderError("the plug-in refused the state in " + options.stateIn);
            }
        }
        if (preset) {
            checkPresetClass(*preset, *module);
            applyPreset(*instance, *preset);
        }
        // Comes after state and preset so that --set overrides them. The whole list is resolved
        // first, so an unknown name throws before any setting is applied.
        const auto settings = resolveSettings(*instance, options);
        for (const auto& setting : settings) {
            instance->setParamNormalized(setting.id, setting.normalized);
        }

        const int channels = input.channelCount();
        // Bus 0 is the main input and bus 1 the sidechain. Without a key, bus 1 still gets a
        // layout, that of the input.
        SpeakerArrangement inputs[] = {channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo,
                                       channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo};
        if (haveSidechain) {
            inputs[1] = sidechain.channelCount() == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        }
        SpeakerArrangement outputs[] = {inputs[0]};
        if (instance->setBusArrangements(inputs, outputs) != kResultOk) {
            throw RenderError("the plug-in refused a " + layoutName(channels) + " input" +
                              (haveSidechain ? " with a " + layoutName(sidechain.channelCount()) + " sidechain" : ""));
        }
        // A sidechain bus has to be activated on its own; an accepted arrangement does not switch
        // it on.
        if (haveSidechain && instance->activateBus(kInput, 1, true) != kResultOk) {
            throw RenderError("the plug-in has no sidechain input");
        }

        // The block size is the maximum the plug-in prepares for, and the loop below must not
        // exceed it. VST 3 wants this call made while the plug-in is inactive, so it precedes
        // setActive().
        ProcessSetup setup{options.offline ? kOffline : kRealtime, kSample32, options.blockSize,
                           static_cast<SampleRate>(input.sampleRate)};
        if (instance->setupProcessing(setup) != kResultOk) {
            throw RenderError("the plug-in refused to process at " + std::to_string(input.sampleRate) +
                              " Hz in blocks of " + std::to_string(options.blockSize));
        }
        if (instance->setActive(true) != kResultOk) {
            throw RenderError("the plug-in refused to activate");
        }
        const auto processingResult = instance->setProcessing(true);
        // The SDK's own base class answers kNotImplemented here, so that is no refusal.
        if (processingResult != kResultOk && processingResult != kNotImplemented) {
            throw RenderError("the plug-in refused to start processing");
        }
        // Read after setup and activation, since a plug-in's delay can depend on the sample rate
        // and on its settings.
        report.latency = instance->latencySamples();

        // Passes on only "DataExchange" messages bound for the controller. It captures locals by
        // reference, so they must stay alive as long as messages can arrive.
        instance->messages().setObserver([&](harness::MessageDirection direction, IMessage& message) {
            const char* id = message.getMessageID();
            IAttributeList* attributes = message.getAttributes();
            if (direction != harness::MessageDirection::toController || id == nullptr ||
                std::strcmp(id, "DataExchange") != 0 || attributes == nullptr) {
                return;
            }
            int64 context = 0;
            // Only a differing context rules a message out; one that carries no context is let
            // through.
            if (attributes->getInt("UserContextID", context) == kResultOk && context != kPacketContext) {
                return;
            }
            const void* data = nullptr;
            uint32 size = 0;
            if (attributes->getBinary("Data", data, size) == kResultOk && data != nullptr) {
                std::lock_guard lock(statsMutex);
                const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), size);
                // add() must run first, because only then does lastSequence() belong to this
                // packet. Late packets count in the statistics but do not replace the newest one:
                // after 7 and 9, packet 8 leaves 9 in place.
                if (report.reduction.add(bytes) == ReductionStats::Packet::withDisplay &&
                    report.reduction.lastSequence() >= newestSequence) {
                    newestSequence = report.reduction.lastSequence();
                    newestPacket.assign(bytes.begin(), bytes.end());
                }
            }
        });
        if (!options.offline) {
            // What the controller sends when a display opens: packets on.
            instance->sendToProcessor("Veyra.KestCurrent.SpectrumEnable", {{"enabled", std::int64_t{1}}});
        }
        // In VST 3 the processor takes parameter values from the changes handed to a process call,
        // so setting the controller is not enough. These points fall on sample 0 of the first
        // block.
        for (const auto& setting : settings) {
            instance->inputChanges().addPoint(setting.id, 0, setting.normalized);
        }

        const std::uint64_t frames = input.frames();
        // The extra silent input pushes the delayed end out of the plug-in. With 48000 frames, a
        // latency of 256 and blocks of 512, total is 48256: 94 full blocks and a last one of 128.
        const std::uint64_t total = frames + report.latency;
        const auto inputChannels = static_cast<std::size_t>(channels);
        const auto sidechainChannels = static_cast<std::size_t>(haveSidechain ? sidechain.channelCount() : 0);
        ProgressBar progress(total, showProgress && report.audioSeconds() >= kProgressMinimumSeconds);

        const auto started = std::chrono::steady_clock::now();
        for (std::uint64_t position = 0; position < total;) {
            const auto n = static_cast<int32>(std::min<std::uint64_t>(static_cast<std::uint64_t>(options.blockSize),
                                                                      total - position));
            const auto fill = [&](const AudioData& source, std::size_t channelCount, int32 bus) {
                for (std::size_t c = 0; c < channelCount; ++c) {
                    auto target = instance->input(bus, static_cast<int32>(c));
                    const auto& from = source.channels[c];
                    for (int32 i = 0; i < n; ++i) {
                        const auto at = position + static_cast<std::uint64_t>(i);
                        // Past the input's end the feed is silence. The second test covers a key
                        // shorter than the input; a longer key is cut at the input's length.
                        target[static_cast<std::size_t>(i)] = at < frames && at < from.size() ? from[at] : 0.0f;
                    }
                }
            };
            fill(input, inputChannels, 0);
            if (haveSidechain) {
                fill(sidechain, sidechainChannels, 1);
            }
            const tresult result = instance->process(n);
            if (result != kResultOk) {
                throw RenderError("the plug-in failed to process (result " + std::to_string(result) +
                                  ") at sample " + std::to_string(position));
            }
            // The first `latency` samples out are the plug-in's delay, not audio.
            for (std::size_t c = 0; c < inputChannels; ++c) {
                const auto processed = instance->output(0, static_cast<int32>(c));
                for (int32 i = 0; i < n; ++i) {
                    const auto at = position + static_cast<std::uint64_t>(i);
                    // The first test also keeps the unsigned subtraction from wrapping. With a
                    // latency of 256, samples 0 to 255 are dropped and sample 256 becomes frame 0.
                    if (at >= report.latency && at - report.latency < frames) {
                        output.channels[c][at - report.latency] = processed[static_cast<std::size_t>(i)];
                    }
                }
            }
            position += static_cast<std::uint64_t>(n);
            // This thread stays in the loop until the render ends, so the plug-in's timers get
            // their turn between blocks.
            instance->pumpRunLoop();
            progress.update(position);
        }
        // Covers the block loop alone; loading the plug-in and writing files do not count towards
        // the reported speed.
        report.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        progress.finish();
        // Packets still waiting for the plug-in's timer go out now.
        instance->pumpRunLoop();

        instance->setProcessing(false);
        instance->setActive(false);
        // State, preset and final values are all asked of the instance, so these steps must come
        // before shutdown().
        if (!options.stateOut.empty()) {
            auto bytes = instance->processorState();
            if (!bytes) {
                throw RenderError("the plug-in did not give its state");
            }
            savedState = std::move(*bytes);
        }
        if (!options.presetOut.empty()) {
            // The file name without its extension is passed as the name: "Warm.vstpreset" gives
            // "Warm".
            savedPreset = savePreset(*instance, std::filesystem::path(options.presetOut).stem().string());
        }
        if (!snapshotPath.empty()) {
            finalState = finalRawState(*instance);
        }
        instance->shutdown();
    } catch (const harness::HarnessError& error) {
        // Gives callers one error type for plug-in trouble; a RenderError thrown inside the block
        // passes this handler untouched.
        throw RenderError(std::string("plug-in: ") + error.what());
    }

    std::optional<EditorSnapshot> snapshot;
    if (!snapshotPath.empty()) {
        std::lock_guard lock(statsMutex);
        // newestPacket is empty when no display packet arrived. Painting precedes the first write,
        // so an error thrown here leaves no result behind.
        snapshot = EditorSnapshot::paint(finalState, newestPacket, options.snapshotScale,
                                         bundleFontFolder(options.plugin));
    }

    writeFloatWav(targets[0], output);
    report.written = targets;
    if (!options.stateOut.empty()) {
        writeBytesAtomically(options.stateOut, savedState);
        report.written.push_back(options.stateOut);
    }
    if (!options.presetOut.empty()) {
        writeBytesAtomically(options.presetOut, savedPreset);
        report.written.push_back(options.presetOut);
    }
    if (snapshot) {
        snapshot->write(snapshotPath);
        report.written.push_back(snapshotPath);
    }
    if (!options.spectrogram.empty()) {
        const auto name = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
        SpectrogramOptions look;
        look.heading = "veyra-render: " + name(options.input) + " to " + name(options.output);
        look.fontFolder = bundleFontFolder(options.plugin);
        // Both signals have the same length and the latency is already removed, so equal positions
        // show the same moment.
        SpectrogramPicture::paint({{"Input", &input, name(options.input)}, {"Output", &output, name(options.output)}},
                                  look)
            .write(options.spectrogram);
        report.written.push_back(options.spectrogram);
    }
    return report;
}

// Numbers go through the fixed buffer, where snprintf cuts off what does not fit. Preset names and
// paths can be of any length, so they are appended to the string directly.
std::string formatSummary(const RenderReport& report) {
    char line[256];
    std::string text;
    std::snprintf(line, sizeof line, "rendered %.2f s of %s audio at %d Hz in %.2f s (%.1fx real time)%s\n",
                  report.audioSeconds(), layoutName(report.channels).c_str(), report.sampleRate,
                  report.elapsedSeconds, report.speed(), report.offline ? ", offline" : "");
    text += line;
    if (!report.preset.empty()) {
        text += "preset: " + report.preset + "\n";
    }
    // A latency of 256 samples at 48000 Hz prints as 5.3 ms; a report without a sample rate prints
    // 0.0 instead of dividing by zero.
    std::snprintf(line, sizeof line, "latency: %u samples (%.1f ms), removed; tail flushed\n", report.latency,
                  report.sampleRate > 0 ? 1000.0 * report.latency / report.sampleRate : 0.0);
    text += line;
    const auto& reduction = report.reduction;
    // Three cases: display data, only packets without it, and no packets. Rejected packets are in
    // neither count, so a render that got nothing else takes the last branch.
    if (reduction.displayPackets() > 0) {
        std::snprintf(line, sizeof line, "gain reduction: largest %.2f dB, average %.2f dB (%zu display packets)\n",
                      reduction.largestDb(), reduction.averageDb(), reduction.displayPackets());
    } else if (reduction.packets() > 0) {
        std::snprintf(line, sizeof line, "gain reduction: %zu packets arrived, none with display data yet\n",
                      reduction.packets());
    } else {
        std::snprintf(line, sizeof line, "gain reduction: no display packets arrived%s\n",
                      report.offline ? " (none are sent in offline mode)" : "");
    }
    text += line;
    if (reduction.hasPeak()) {
        // The logarithm needs a positive value, so silence becomes minus infinity. A peak of 1.0
        // gives 0 dBFS and 0.5 gives -6.0.
        const auto dbfs = [](float v) { return v > 0.0f ? 20.0 * std::log10(static_cast<double>(v)) : -INFINITY; };
        std::snprintf(line, sizeof line, "display path: last packet #%llu at the controller, output peak %.1f / %.1f dBFS\n",
                      static_cast<unsigned long long>(reduction.lastSequence()), dbfs(reduction.lastPeak(0)),
                      dbfs(reduction.lastPeak(1)));
        text += line;
    }
    for (const auto& path : report.written) {
        text += "wrote " + path + "\n";
    }
    return text;
}

}  // namespace veyra::render
