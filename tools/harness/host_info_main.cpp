// veyra-host-info BUNDLE_OR_SO [--rate HZ]
// Loads a VST 3 module as a host does and prints what a host learns from
// it: factory, classes, buses, latency and parameters.
#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_instance.h"
#include "tools/harness/plugin_module.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace veyra::harness;

const char* busTypeName(BusType type) { return type == kMain ? "main" : "aux"; }

// Covers audio buses in one direction; event buses are not listed. The default-active note depends
// on a single bit of flags, so other bits do not affect it.
void printBuses(PluginInstance& instance, BusDirection direction) {
    for (const auto& bus : instance.buses(kAudio, direction)) {
        std::printf("  %-6s \"%s\": %d channel(s), %s%s\n", direction == kInput ? "input" : "output",
                    bus.name.c_str(), bus.channelCount, busTypeName(bus.busType),
                    (bus.flags & BusInfo::kDefaultActive) != 0 ? ", default active" : "");
    }
}

// Prints what the factory reports before an instance is created, so that part of the output is
// already written if creation throws. A HarnessError passes through to main, which turns it into a
// message and an exit code.
int run(const std::string& path, double rate) {
    // The false adopts the reference the object is born with. Adding one would make the count 2,
    // and this pointer's single release would leave the object alive.
    IPtr<HostContext> host(new HostContext, false);
    auto module = PluginModule::load(path, host);

    const auto& factory = module->factoryInfo();
    std::printf("module: %s\n", module->path().c_str());
    std::printf("factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", factory.vendor.c_str(),
                factory.url.c_str(), factory.email.c_str(), factory.flags);
    std::printf("host context: %s\n", module->hostContextResult() == kResultOk ? "accepted" : "not taken");

    std::printf("classes: %zu\n", module->classes().size());
    for (std::size_t i = 0; i < module->classes().size(); ++i) {
        const auto& c = module->classes()[i];
        std::printf("  [%zu] \"%s\"\n", i, c.name.c_str());
        std::printf("      cid %s, category \"%s\", cardinality %d\n", formatClassId(c.cid).c_str(), c.category.c_str(),
                    c.cardinality);
        // The extended fields are shown only when the class entry has them, so blanks are not
        // mistaken for reported values.
        if (c.hasInfo2) {
            std::printf("      class flags %u, sub-categories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\"\n",
                        c.classFlags, c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(),
                        c.sdkVersion.c_str());
        }
    }

    auto instance = PluginInstance::create(module);
    std::printf("buses:\n");
    printBuses(*instance, kInput);
    printBuses(*instance, kOutput);

    // Read before set-up as well, because a plug-in may report a different latency once it knows
    // the sample rate.
    const auto before = instance->latencySamples();
    // Realtime mode with 32-bit samples and blocks of at most 512 samples.
    ProcessSetup setup{kRealtime, kSample32, 512, rate};
    // The order matters: VST 3 expects setupProcessing while the component is inactive, so
    // activation comes second, and the && skips it when set-up is refused.
    const bool prepared = instance->setupProcessing(setup) == kResultOk && instance->setActive(true) == kResultOk;
    if (prepared) {
        std::printf("latency: %u samples at %.0f Hz (%u before set-up), tail %u samples\n",
                    instance->latencySamples(), rate, before, instance->tailSamples());
    } else {
        // A refusal is not treated as an error: the latency read earlier is printed, the
        // parameters are still listed and the exit code stays 0.
        std::printf("latency: %u samples (set-up at %.0f Hz refused)\n", before, rate);
    }

    const auto parameters = instance->parameters();
    std::printf("parameters: %zu\n", parameters.size());
    std::printf("  %-6s %-28s %-8s %5s  %s\n", "id", "title", "units", "steps", "default");
    for (const auto& p : parameters) {
        // The plug-in formats its own default, which puts its display text beside the normalized
        // number. A missing result is printed as "no text".
        const auto text = instance->paramStringByValue(p.id, p.defaultNormalizedValue);
        // The quotes are added before padding, so they count towards the width of 28: the title
        // Gain takes 6 characters and gets 22 spaces. The temporary string lives until printf
        // returns, which keeps its c_str() valid.
        std::printf("  %-6u %-28s %-8s %5d  %.6g (%s)\n", p.id, ("\"" + p.title + "\"").c_str(), p.units.c_str(),
                    p.stepCount, p.defaultNormalizedValue, text ? text->c_str() : "no text");
    }
    // Shuts the instance down while module and host still exist; the locals are then destroyed in
    // reverse order, instance first and host last.
    instance->shutdown();
    return 0;
}

}  // namespace

// Returns 0 for success or help, 1 for a HarnessError and 2 for a usage mistake. Help returns at
// once, even when a path was already given.
int main(int argc, char** argv) {
    std::string path;
    double rate = 48000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rate" && i + 1 < argc) {
            // The increment consumes the value, so the next pass does not take it for the path.
            rate = std::strtod(argv[++i], nullptr);
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: veyra-host-info BUNDLE_OR_SO [--rate HZ]\n");
            return 0;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::fprintf(stderr, "veyra-host-info: unexpected argument \"%s\"\n", arg.c_str());
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: veyra-host-info BUNDLE_OR_SO [--rate HZ]\n");
        return 2;
    }
    try {
        return run(path, rate);
    } catch (const HarnessError& error) {
        std::fprintf(stderr, "veyra-host-info: %s\n", error.what());
        return 1;
    }
}
