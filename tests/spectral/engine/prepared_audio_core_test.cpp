/*
 * Drives the whole audio core through its public calls: prepare, block processing, parameter and
 * table updates, reset and status translation. The fixture supplies a valid factory configuration
 * with its tables, and each test spoils a copy or changes a few parameters. Many tests run a
 * second core, or the same input delayed by the 2048-sample window, as the reference to compare
 * with. The core has to be prepared before it processes, and a failed frame blocks it until reset.
 * Refused calls must leave its audio state as it was, which the tests prove by comparing later
 * output exactly.
 */
#include "spectral/engine/prepared_audio_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "allocation_counter.h"
#include "support/core_runner.h"
#include "support/factory_engine.h"

namespace veyra::kest::composite {
namespace {

using testing::Channels;
using testing::FactoryEngine;
using testing::run_core;
using veyra::kest::testing::EngineQuality;

// Editable copies of the factory tables, for masks and assets that break
// one rule at a time.
struct TableCopy {
    // Owns the values that masks() and assets() point into, so a copy has to outlive the use of
    // what those two return.
    std::vector<primitives::SpatialCoefficient> sharpness;
    std::vector<primitives::SpatialCoefficient> selectivity;
    std::vector<float> attack;
    std::vector<float> release;
    std::vector<float> profile;
    std::vector<float> correction;
    std::array<std::vector<float>, 2> sensitivity;
    std::vector<float> window;
    std::vector<float> taper;
    std::vector<float> synthesis;

    // The synthesis table is left empty on purpose: the factory window mode takes none, and a case
    // below fills it to provoke a refusal.
    explicit TableCopy(const Assets& a)
        : sharpness(a.masks.sharpness_filter.begin(), a.masks.sharpness_filter.end()),
          selectivity(a.masks.selectivity_filter.begin(), a.masks.selectivity_filter.end()),
          attack(a.masks.attack_step.begin(), a.masks.attack_step.end()),
          release(a.masks.release_step.begin(), a.masks.release_step.end()),
          profile(a.masks.selectivity_profile.begin(), a.masks.selectivity_profile.end()),
          correction(a.masks.frequency_correction.begin(), a.masks.frequency_correction.end()),
          sensitivity{std::vector<float>(a.masks.sensitivity[0].begin(),
                                         a.masks.sensitivity[0].end()),
                      std::vector<float>(a.masks.sensitivity[1].begin(),
                                         a.masks.sensitivity[1].end())},
          window(a.window.begin(), a.window.end()),
          taper(a.taper.begin(), a.taper.end()) {}

    // Built anew on each call, so a table shortened by pop_back or clear is seen with its new
    // length. The allocation test calls this while counting, so it must hand out views and not
    // copies of the vectors.
    Masks masks() const {
        return Masks{sharpness, selectivity, attack, release, profile, correction,
                     {sensitivity[0], sensitivity[1]}};
    }
    Assets assets() const { return Assets{window, taper, synthesis, masks()}; }
};

class PreparedAudioCoreTest : public ::testing::Test {
protected:
    explicit PreparedAudioCoreTest(std::size_t channels = 2)
        : engine_(EngineQuality{48000.0, 0, 1, channels, 512}) {}

    // Prepares with the unchanged factory setup. Tests that need another configuration call
    // core.prepare themselves.
    Status prepare(PreparedAudioCore& core) {
        return core.prepare(engine_.configuration(), engine_.assets.assets());
    }

    FactoryEngine engine_;
};

// Takes the configuration by value, so the spoiling function changes a private copy and each case
// starts from the valid one.
Configuration broken(Configuration c, void (*spoil)(Configuration&)) {
    spoil(c);
    return c;
}

// Channels, transform size, mix and assets are all wrong here as well, so the returned status
// shows that the operators are looked at first.
TEST_F(PreparedAudioCoreTest, MissingOperatorIsReportedBeforeAnythingElse) {
    Configuration c = engine_.configuration();
    c.operators.temporal_accumulate = nullptr;
    c.channels = 7;
    c.fft_size = 3;
    c.parameters.mix = -1.0f;
    Assets nothing{};
    PreparedAudioCore core;
    EXPECT_EQ(core.prepare(c, nothing), Status::missing_callback);
    EXPECT_FALSE(core.prepared());
}

TEST_F(PreparedAudioCoreTest, EachConfigurationRuleIsChecked) {
    struct Case {
        const char* name;
        void (*spoil)(Configuration&);
    };
    // Each entry breaks a single rule, often by the smallest step. With a transform size of 4096,
    // M/2 + 1 is 2049; the block limit is 2^20, so 1048577 is one too many. A hop of 500 does not
    // divide the 2048-sample window, and a hop of 512 demands an overlap of 4, so 2 is refused.
    // The last entry passes as a double but gives a frame rate far above the float maximum of
    // about 3.4e38.
    const Case cases[] = {
        {"three channels", [](Configuration& c) { c.channels = 3; }},
        {"window 0", [](Configuration& c) { c.window_length = 0; }},
        {"window above M/2", [](Configuration& c) { c.window_length = c.fft_size / 2 + 1; }},
        {"fft size not a power of two", [](Configuration& c) { c.fft_size = 6000; }},
        {"fft size above 131072", [](Configuration& c) { c.fft_size = 262144; }},
        {"hop 0", [](Configuration& c) { c.hop = 0; }},
        {"hop not dividing N", [](Configuration& c) { c.hop = 500; }},
        {"max block 0", [](Configuration& c) { c.max_block = 0; }},
        {"max block above 2^20", [](Configuration& c) { c.max_block = 1048577; }},
        {"synthesis gain 0", [](Configuration& c) { c.synthesis_gain = 0.0f; }},
        {"synthesis gain NaN", [](Configuration& c) { c.synthesis_gain = std::nanf(""); }},
        {"window mode 3", [](Configuration& c) { c.window_mode = static_cast<spectral::stream::WindowMode>(3); }},
        {"frame offset above hop", [](Configuration& c) { c.frame_offset = c.hop + 1; }},
        {"negative rate", [](Configuration& c) { c.sample_rate = -48000.0; }},
        {"overlap not N/hop", [](Configuration& c) { c.overlap = 2; }},
        {"overlap 0", [](Configuration& c) { c.overlap = 0; }},
        {"65 averaging passes", [](Configuration& c) { c.averaging_passes = 65; }},
        {"frame rate overflows float", [](Configuration& c) { c.sample_rate = 1e300; }},
    };
    for (const Case& c : cases) {
        PreparedAudioCore core;
        EXPECT_EQ(core.prepare(broken(engine_.configuration(), c.spoil), engine_.assets.assets()),
                  Status::invalid_configuration)
            << c.name;
        EXPECT_FALSE(core.prepared()) << c.name;
    }
}

TEST_F(PreparedAudioCoreTest, ParametersMasksAndAssetsAreCheckedInThatOrder) {
    const Assets good = engine_.assets.assets();
    struct Case {
        const char* name;
        void (*spoil)(Configuration&, TableCopy&);
        Status expected;
    };
    // Entries that break two rules fix the order of the checks. A mix of 1.5 with a bad attack
    // step must report the parameters, and a negative sensitivity with a short window must report
    // the masks. Swapping two checks in prepare would change the status these entries expect.
    const Case cases[] = {
        {"mode 2", [](Configuration& c, TableCopy&) { c.parameters.mode = static_cast<DetectionMode>(2); },
         Status::invalid_parameters},
        {"mix above 1 wins over a bad mask",
         [](Configuration& c, TableCopy& t) {
             c.parameters.mix = 1.5f;
             t.attack[3] = 2.0f;
         },
         Status::invalid_parameters},
        {"output gain 0", [](Configuration& c, TableCopy&) { c.parameters.output_gain = 0.0f; },
         Status::invalid_parameters},
        {"second balance", [](Configuration& c, TableCopy&) { c.parameters.balance[1] = -0.1f; },
         Status::invalid_parameters},
        {"infinite depth gain",
         [](Configuration& c, TableCopy&) { c.parameters.depth_gain = INFINITY; },
         Status::invalid_parameters},
        {"negative sensitivity wins over a bad window",
         [](Configuration&, TableCopy& t) {
             t.sensitivity[1][100] = -1.0f;
             t.window.pop_back();
         },
         Status::invalid_masks},
        {"short release table", [](Configuration&, TableCopy& t) { t.release.pop_back(); },
         Status::invalid_masks},
        {"positive feedback",
         [](Configuration&, TableCopy& t) { t.sharpness[5].feedback = 0.5f; },
         Status::invalid_masks},
        {"missing sensitivity of channel 1",
         [](Configuration&, TableCopy& t) { t.sensitivity[1].clear(); }, Status::invalid_masks},
        {"short window", [](Configuration&, TableCopy& t) { t.window.pop_back(); },
         Status::invalid_assets},
        {"short taper", [](Configuration&, TableCopy& t) { t.taper.pop_back(); },
         Status::invalid_assets},
        {"NaN taper", [](Configuration&, TableCopy& t) { t.taper[7] = std::nanf(""); },
         Status::invalid_assets},
        {"synthesis window in mode 1",
         [](Configuration&, TableCopy& t) { t.synthesis = t.window; }, Status::invalid_assets},
        {"no synthesis window in mode 2",
         [](Configuration& c, TableCopy&) { c.window_mode = spectral::stream::WindowMode::analysis_synthesis; }, Status::invalid_assets},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case keep one entry's damage from reaching the next. The tables
        // have to be spoilt before assets() is called, because the lengths are taken at that
        // moment.
        Configuration configuration = engine_.configuration();
        TableCopy tables(good);
        c.spoil(configuration, tables);
        PreparedAudioCore core;
        EXPECT_EQ(core.prepare(configuration, tables.assets()), c.expected) << c.name;
        EXPECT_FALSE(core.prepared()) << c.name;
    }
}

TEST_F(PreparedAudioCoreTest, NothingRunsBeforePrepare) {
    PreparedAudioCore core;
    // A block of zero samples with empty spans is accepted once the core is prepared, so the
    // refusal here can only come from the missing prepare.
    EXPECT_EQ(core.process_planar({}, {}, {}, 0), Status::not_prepared);
    EXPECT_EQ(core.update_parameters_only(engine_.parameters()), Status::not_prepared);
    EXPECT_EQ(core.update(engine_.parameters(), engine_.assets.masks()), Status::not_prepared);
    // Calling reset with nothing prepared must do no harm and must not make the core look
    // prepared: the window length stays 0 and the gain span stays empty.
    core.reset();
    EXPECT_EQ(core.window_length(), 0u);
    EXPECT_TRUE(core.published_gain(0).empty());
}

TEST_F(PreparedAudioCoreTest, PrepareExposesGeometryAndUnityGains) {
    PreparedAudioCore core;
    ASSERT_EQ(prepare(core), Status::ok);
    EXPECT_TRUE(core.prepared());
    EXPECT_EQ(core.window_length(), 2048u);
    EXPECT_EQ(core.fft_size(), 4096u);
    for (std::size_t c = 0; c < 2; ++c) {
        // A real transform of 4096 points has 4096 / 2 + 1 = 2049 bins. Until the first frame has
        // run, the gains read as 1, so a display starts out flat.
        ASSERT_EQ(core.published_gain(c).size(), 2049u);
        for (float g : core.published_gain(c)) {
            ASSERT_EQ(g, 1.0f);
        }
    }
    // The channel count is still two, but the spans hold no data. A zero-length block must succeed
    // without looking at them.
    const std::array<std::span<const float>, 2> none{};
    const std::array<std::span<float>, 2> out{};
    EXPECT_EQ(core.process_planar(none, none, out, 0), Status::ok);
}

struct DisplayLog {
    std::size_t calls[2] = {0, 0};
    std::vector<float> last[2];

    // The callback is a plain function pointer, so the log travels through the context pointer.
    // The gains are copied, which lets the test compare them with the published ones after the
    // run.
    static void capture(void* context, unsigned channel, const float* gains, std::size_t count) {
        auto* log = static_cast<DisplayLog*>(context);
        ++log->calls[channel];
        log->last[channel].assign(gains, gains + count);
    }
};

TEST_F(PreparedAudioCoreTest, BypassIsAPureDelayAndStillFeedsTheDisplay) {
    DisplayLog log;
    Configuration c = engine_.configuration();
    c.parameters.bypass = true;
    c.display_context = &log;
    c.display_gain = &DisplayLog::capture;
    PreparedAudioCore core;
    ASSERT_EQ(core.prepare(c, engine_.assets.assets()), Status::ok);

    const std::size_t samples = 12000;
    const Channels in = testing::white_noise(2, samples, 0.5f, 1);
    // The key uses another seed than the input, so key material leaking into the output would
    // break the delay check below.
    const Channels key = testing::white_noise(2, samples, 0.5f, 2);
    Channels out;
    // Blocks of 500 do not line up with the hop of 512, so frames fall at changing places inside
    // the blocks.
    ASSERT_EQ(run_core(core, in, key, out, 500), Status::ok);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // The output is the input 2048 samples late, so the first window length holds silence and
        // out[2048] corresponds to in[0].
        for (std::size_t t = 0; t < 2048; ++t) {
            ASSERT_NEAR(out[ch][t], 0.0f, 1e-6f);
        }
        for (std::size_t t = 2048; t < samples; ++t) {
            ASSERT_NEAR(out[ch][t], in[ch][t - 2048], 2e-6f) << "channel " << ch << " t " << t;
        }
        // Frames at 0, 512, ... below 12000: 24 of them.
        EXPECT_EQ(log.calls[ch], 24u);
        const auto published = core.published_gain(ch);
        // Exact equality: the callback and published_gain must show the same last frame.
        EXPECT_EQ(log.last[ch], std::vector<float>(published.begin(), published.end()));
    }
    // The detector ran on the key even though nothing was filtered.
    EXPECT_LT(*std::min_element(log.last[0].begin(), log.last[0].end()), 1.0f);
}

// Ratio of the error power to the signal power, in dB.
double error_db(const std::vector<float>& got, const std::vector<float>& want, std::size_t from) {
    // Samples before `from` are left out, so the start-up of the core does not count. Sums are
    // kept in double to hold the small errors over many samples.
    double error = 0.0;
    double signal = 0.0;
    for (std::size_t t = from; t < got.size(); ++t) {
        error += (got[t] - want[t]) * static_cast<double>(got[t] - want[t]);
        signal += static_cast<double>(want[t]) * want[t];
    }
    // Identical signals give minus infinity, which passes any upper limit. The wanted signal must
    // not be silent from `from` on, or the ratio has no meaning.
    return 10.0 * std::log10(error / signal);
}

std::vector<float> delayed(const std::vector<float>& x, std::size_t by) {
    std::vector<float> out(x.size(), 0.0f);
    // Keeps the length: {1, 2, 3, 4} delayed by 1 becomes {0, 1, 2, 3}. `by` may not exceed the
    // length, or the end iterator would move before the start.
    std::copy(x.begin(), x.end() - static_cast<std::ptrdiff_t>(by), out.begin() + by);
    return out;
}

TEST_F(PreparedAudioCoreTest, ZeroMixIsTheDelayedInputWithinAHundredthOfADecibel) {
    // A key with a loud sine drives the detector hard, so the gains are well
    // below 1 while the mix keeps them out of the output.
    Configuration c = engine_.configuration();
    c.parameters.mix = 0.0f;
    PreparedAudioCore core;
    ASSERT_EQ(core.prepare(c, engine_.assets.assets()), Status::ok);
    const std::size_t samples = 24000;
    const Channels in = testing::white_noise(2, samples, 0.5f, 3);
    Channels key = testing::white_noise(2, samples, 0.05f, 4);
    for (auto& channel : key) {
        for (std::size_t t = 0; t < samples; ++t) {
            channel[t] += 0.5f * static_cast<float>(std::sin(0.13 * static_cast<double>(t)));
        }
    }
    Channels out;
    ASSERT_EQ(run_core(core, in, key, out, 512), Status::ok);
    // Without this check the test could pass with a detector that does nothing, since gains of 1
    // would give the delayed input at any mix.
    EXPECT_LT(*std::min_element(core.published_gain(0).begin(), core.published_gain(0).end()),
              0.7f);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // 0.01 dB of level is an amplitude error of 0.115 %, -58.8 dB.
        EXPECT_LT(error_db(out[ch], delayed(in[ch], 2048), 4096), -58.8) << "channel " << ch;
    }
}

TEST_F(PreparedAudioCoreTest, DeltaAndWetAddUpToTheDelayedInput) {
    const std::size_t samples = 24000;
    const Channels in = testing::white_noise(2, samples, 0.5f, 4);
    // Each run prepares its own core, so the three outputs start from the same state and differ
    // only by delta and output gain. The input serves as its own key.
    auto run = [&](bool delta, float output_gain) {
        Configuration c = engine_.configuration();
        c.parameters.delta = delta;
        c.parameters.output_gain = output_gain;
        PreparedAudioCore core;
        EXPECT_EQ(core.prepare(c, engine_.assets.assets()), Status::ok);
        Channels out;
        EXPECT_EQ(run_core(core, in, in, out, 512), Status::ok);
        return out;
    };
    const Channels wet = run(false, 1.0f);
    const Channels removed = run(true, 1.0f);
    // Output gain scales the delta, not the filter it is taken from.
    const Channels removed_louder = run(true, 2.0f);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::vector<float> halved(samples);
        for (std::size_t t = 0; t < samples; ++t) {
            // Undoes the output gain of 2. If the gain were applied before the difference is
            // taken, halving would not give back the first delta signal.
            halved[t] = 0.5f * removed_louder[ch][t];
        }
        EXPECT_LT(error_db(halved, removed[ch], 4096), -100.0) << "channel " << ch;
    }
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::vector<float> sum(samples);
        for (std::size_t t = 0; t < samples; ++t) {
            sum[t] = wet[ch][t] + removed[ch][t];
        }
        // Something was removed, and wet plus removed is the input.
        EXPECT_GT(error_db(wet[ch], delayed(in[ch], 2048), 4096), -40.0);
        // -100 dB is an amplitude error of 1e-5, which leaves room for float rounding only. The
        // looser limit above it, -40 dB or 1 %, makes sure the wet signal really differs from the
        // input.
        EXPECT_LT(error_db(sum, delayed(in[ch], 2048), 4096), -100.0) << "channel " << ch;
    }
}

// Operators whose magnitude step can be made to refuse on demand.
struct FailSwitch {
    bool fail = false;
    static bool magnitude(std::span<const std::complex<float>> spectrum, std::span<float> out,
                          void* context) {
        // The switch is read on every call, so a test can make a core that is already prepared
        // fail at a chosen block. Otherwise the work goes to the normal scalar operator, which is
        // handed no context.
        if (static_cast<FailSwitch*>(context)->fail) {
            return false;
        }
        return frame::ScalarMathOperators::magnitude(spectrum, out, nullptr);
    }
};

TEST_F(PreparedAudioCoreTest, AFailedFrameFaultsTheCoreUntilReset) {
    FailSwitch fail;
    Configuration c = engine_.configuration();
    c.operators.magnitude = &FailSwitch::magnitude;
    c.operators.context = &fail;
    PreparedAudioCore core;
    ASSERT_EQ(core.prepare(c, engine_.assets.assets()), Status::ok);

    const Channels in = testing::white_noise(2, 4096, 0.5f, 5);
    // The fill value of 42 makes an output range that was never written easy to tell from
    // processed audio or silence.
    Channels out(2, std::vector<float>(4096, 42.0f));
    ASSERT_EQ(run_core(core, in, in, out, 512, 0, 1024), Status::ok);
    // Saved before the failing block runs, because the claim is that this range keeps its earlier
    // content when a frame fails.
    const std::vector<float> untouched(out[0].begin() + 1024, out[0].begin() + 1536);

    fail.fail = true;
    // The block covers a full hop of 512 samples, so a frame falls due in it and the refusing
    // operator is reached.
    EXPECT_EQ(run_core(core, in, in, out, 512, 1024, 1536), Status::frame_failed);
    EXPECT_TRUE(core.faulted());
    EXPECT_EQ(std::vector<float>(out[0].begin() + 1024, out[0].begin() + 1536), untouched);

    fail.fail = false;
    // The operator works again, yet the core must stay faulted: a frame was lost, and only reset
    // brings it back to a known state. Both kinds of update are refused in the meantime.
    EXPECT_EQ(run_core(core, in, in, out, 512, 1536, 2048), Status::faulted);
    EXPECT_EQ(core.update_parameters_only(engine_.parameters()), Status::faulted);
    EXPECT_EQ(core.update(engine_.parameters(), engine_.assets.masks()), Status::faulted);

    core.reset();
    EXPECT_FALSE(core.faulted());
    // Reset also returns the published gains to 1, the state that follows prepare.
    for (float g : core.published_gain(1)) {
        ASSERT_EQ(g, 1.0f);
    }
    EXPECT_EQ(run_core(core, in, in, out, 512, 0, 4096), Status::ok);
}

TEST_F(PreparedAudioCoreTest, RejectedBlocksLeaveOutputsAndHistoryAlone) {
    PreparedAudioCore core;
    PreparedAudioCore reference;
    ASSERT_EQ(prepare(core), Status::ok);
    ASSERT_EQ(prepare(reference), Status::ok);
    Channels in = testing::white_noise(2, 2048, 0.5f, 6);
    Channels out_core;
    Channels out_reference;
    ASSERT_EQ(run_core(core, in, in, out_core, 512, 0, 1024), Status::ok);
    ASSERT_EQ(run_core(reference, in, in, out_reference, 512, 0, 1024), Status::ok);

    Channels poisoned = in;
    // The NaN sits in the second key channel at sample 1500, inside the block from 1024 to 1536,
    // so the check has to cover the key and every channel, not just the first samples.
    poisoned[1][1500] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(run_core(core, in, poisoned, out_core, 512, 1024, 1536), Status::non_finite_input);
    // One sample over the largest block. Like the NaN above, this is refused without faulting the
    // core, so the caller can go on with a good block.
    EXPECT_EQ(run_core(core, in, in, out_core, 513, 1024, 1537), Status::invalid_block);
    EXPECT_FALSE(core.faulted());

    ASSERT_EQ(run_core(core, in, in, out_core, 512, 1024, 2048), Status::ok);
    ASSERT_EQ(run_core(reference, in, in, out_reference, 512, 1024, 2048), Status::ok);
    // The reference never saw the refused blocks. Exact equality shows that they moved neither the
    // stream position nor the detector's history.
    EXPECT_EQ(out_core, out_reference);
}

TEST_F(PreparedAudioCoreTest, RefusedUpdatesKeepTheTablesAndParametersInForce) {
    PreparedAudioCore core;
    PreparedAudioCore reference;
    ASSERT_EQ(prepare(core), Status::ok);
    ASSERT_EQ(prepare(reference), Status::ok);

    // Tables and parameters that would change the output a lot, each spoilt
    // by one value.
    TableCopy tables(engine_.assets.assets());
    for (float& s : tables.sensitivity[0]) {
        s *= 4.0f;
    }
    // A single bad value far into the table: a core that copied values while checking them would
    // already have taken 900 louder ones.
    tables.sensitivity[0][900] = -0.5f;
    Parameters deeper = engine_.parameters();
    deeper.depth_gain *= 8.0f;
    // The deeper parameters are valid by themselves, but they come with bad masks, so neither part
    // may take effect. The next call turns this round, with good masks and a link outside its
    // range.
    EXPECT_EQ(core.update(deeper, tables.masks()), Status::invalid_masks);
    Parameters spoilt = deeper;
    spoilt.link = 2.0f;
    EXPECT_EQ(core.update(spoilt, engine_.assets.masks()), Status::invalid_parameters);
    EXPECT_EQ(core.update_parameters_only(spoilt), Status::invalid_parameters);

    const Channels in = testing::white_noise(2, 12000, 0.5f, 7);
    Channels out_core;
    Channels out_reference;
    ASSERT_EQ(run_core(core, in, in, out_core, 512), Status::ok);
    ASSERT_EQ(run_core(reference, in, in, out_reference, 512), Status::ok);
    // A half-applied update would show here, as both the fourfold sensitivity and the eightfold
    // depth gain would change the output.
    EXPECT_EQ(out_core, out_reference);

    // The same update without the bad value is taken at the next frame.
    tables.sensitivity[0][900] = 1.0f;
    EXPECT_EQ(core.update(deeper, tables.masks()), Status::ok);
    ASSERT_EQ(run_core(core, in, in, out_core, 512), Status::ok);
    ASSERT_EQ(run_core(reference, in, in, out_reference, 512), Status::ok);
    // Proves that the earlier equality meant something: once accepted, the same change does alter
    // the output.
    EXPECT_NE(out_core, out_reference);
}

TEST_F(PreparedAudioCoreTest, AFailedPrepareLeavesThePreviousStateRunning) {
    PreparedAudioCore core;
    PreparedAudioCore reference;
    ASSERT_EQ(prepare(core), Status::ok);
    ASSERT_EQ(prepare(reference), Status::ok);
    const Channels in = testing::white_noise(2, 12000, 0.5f, 8);
    Channels out_core;
    Channels out_reference;
    // Stops at sample 6000, which is 368 samples past the last multiple of 512, so the failed
    // prepare falls between two frames with partly filled buffers.
    ASSERT_EQ(run_core(core, in, in, out_core, 512, 0, 6000), Status::ok);

    Configuration other = engine_.configuration();
    other.fft_size = 8192;  // the masks no longer fit
    // The 2048-sample window fits a transform of 8192, so the configuration passes and the refusal
    // comes later, at tables made for 2049 bins where 4097 are needed. By then nothing of the
    // running state may have been replaced.
    EXPECT_EQ(core.prepare(other, engine_.assets.assets()), Status::invalid_masks);
    EXPECT_EQ(core.window_length(), 2048u);
    EXPECT_EQ(core.fft_size(), 4096u);

    ASSERT_EQ(run_core(core, in, in, out_core, 512, 6000), Status::ok);
    // The reference runs without a break, so the two parts from the other core must join exactly,
    // with no jump or restart at 6000.
    ASSERT_EQ(run_core(reference, in, in, out_reference, 512), Status::ok);
    EXPECT_EQ(out_core, out_reference);
}

TEST_F(PreparedAudioCoreTest, TheAudioThreadCallsDoNotAllocate) {
    PreparedAudioCore core;
    ASSERT_EQ(prepare(core), Status::ok);
    const Channels in = testing::white_noise(2, 8192, 0.5f, 9);
    // Everything that needs memory is created before the scope opens: the output at full length,
    // the table copy and the parameters. An output vector growing inside the run would be counted
    // as well.
    Channels out(2, std::vector<float>(8192));
    TableCopy tables(engine_.assets.assets());
    Parameters deeper = engine_.parameters();
    deeper.depth_gain *= 2.0f;

    veyra::testing::AllocationScope scope;
    EXPECT_EQ(run_core(core, in, in, out, 512), Status::ok);
    EXPECT_EQ(core.update(deeper, tables.masks()), Status::ok);
    EXPECT_EQ(core.update_parameters_only(engine_.parameters()), Status::ok);
    // The odd block length spreads frames unevenly over the calls and follows both updates, so
    // taking over new tables is part of what is counted.
    EXPECT_EQ(run_core(core, in, in, out, 333), Status::ok);
    core.reset();
    EXPECT_EQ(run_core(core, in, in, out, 512), Status::ok);
    EXPECT_EQ(scope.count(), 0u);
}

TEST(PreparedAudioCoreTranslate, MapsEveryStreamStatus) {
    using S = spectral::stream::Status;
    // Most statuses keep their name, but a bad window in the stream becomes invalid_assets, since
    // the caller supplied it there. The plain numbers at the end must come out as frame_failed, so
    // a value without a counterpart is still reported as a failure and never as ok.
    const std::pair<S, Status> table[] = {
        {S::ok, Status::ok},
        {S::not_prepared, Status::not_prepared},
        {S::invalid_configuration, Status::invalid_configuration},
        {S::invalid_block, Status::invalid_block},
        {S::invalid_window, Status::invalid_assets},
        {S::missing_callback, Status::missing_callback},
        {S::non_finite_input, Status::non_finite_input},
        {S::frame_failed, Status::frame_failed},
        {S::faulted, Status::faulted},
        {S::position_overflow, Status::position_overflow},
        {static_cast<S>(9), Status::frame_failed},
        {static_cast<S>(10), Status::frame_failed},
        {static_cast<S>(12), Status::frame_failed},
    };
    for (const auto& [from, to] : table) {
        EXPECT_EQ(PreparedAudioCore::translate(from), to) << static_cast<int>(from);
    }
}

}  // namespace
}  // namespace veyra::kest::composite
