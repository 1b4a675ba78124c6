// Bringing the engine up to date with the raw parameters: a full
// preparation, a table rebuild or a parameters-only update. What each raw
// value means for the engine is engine_setup's; what is decided here needs
// the processor's state: what was prepared and applied before.

#include <new>

#include "shell/processor/engine_setup.h"
#include "shell/processor/processor.h"

namespace veyra::kest {

namespace ea = engine_assets;

// True also when no band is auditioned; the filter then keeps its earlier configuration. False
// means the audition was wanted but could not be set up.
bool Processor::configureAudition(const RawState& raw) noexcept {
    if (!engine_setup::band_audition_active(raw)) return true;
    audition_math::PostFilterControls controls{};
    if (!engine_setup::audition_controls(raw, host.sample_rate, controls)) return false;
    return audition.configure(controls);
}

bool Processor::prepareEngine() {
    // Cleared before anything is touched, so every early return below leaves the engine marked as
    // unprepared.
    enginePrepared = false;
    preparationOutOfMemory = false;
    try {
        const RawState raw = model.snapshot();
        engine_setup::EngineInputs inputs;
        if (!engine_setup::derive_engine_inputs(raw, host, inputs)) return false;

        const std::size_t bins = engine_setup::bin_count(inputs.geometry);
        binOffsets.assign(bins, 0.0f);
        const ea::Status prepared = assets.prepare(inputs.geometry, inputs.physical, inputs.nodes, binOffsets);
        if (prepared != ea::Status::ok) {
            // Kept apart from other failures so that a lack of memory can be told from unusable
            // settings.
            preparationOutOfMemory = prepared == ea::Status::out_of_memory;
            return false;
        }

        const ea::EngineAssets::State* stored = assets.state();
        if (!stored) return false;
        composite::Configuration config = engine_setup::core_configuration(*stored, raw);
        // The gain callback gets this processor as its context, so the processor has to stay at
        // the same address while the core can call it.
        config.display_context = this;
        config.display_gain = &Processor::captureDisplayGain;
        if (!configureAudition(raw)) return false;

        // Uses the same bin count as the assets, because holdGains ignores curves of another
        // length. It may throw std::bad_alloc, which is caught below.
        display.prepare(bins);

        if (core.prepare(config, assets.assets()) != composite::Status::ok) return false;

        router.prepare(host.max_block_size, stored->geometry.frame_size);
        if (auto* section = audition.section()) section->clear_state();

        // Recorded only after every step has succeeded; applyModel compares later values against
        // it to decide whether the tables need rebuilding.
        appliedRaw = raw;
        enginePrepared = true;
        modelDirty = false;
        ++updateCounts.preparations;
        handoff.publish(model);
        return true;
    } catch (const std::bad_alloc&) {
        enginePrepared = false;
        preparationOutOfMemory = true;
        return false;
    } catch (...) {
        enginePrepared = false;
        return false;
    }
}

// On failure modelDirty stays set, so a later call tries again. prepareEngine catches its own
// exceptions, which lets this function be noexcept.
bool Processor::applyModel(bool allowRebuild) noexcept {
    if (!modelDirty) return true;
    const RawState raw = model.snapshot();
    engine_setup::EngineInputs inputs;
    if (!engine_setup::derive_engine_inputs(raw, host, inputs)) return false;

    const ea::EngineAssets::State* stored = assets.state();
    // Tables can be rebuilt in place only for the geometry they were prepared with; anything else
    // needs the full preparation at the end.
    if (enginePrepared && stored && engine_setup::same_geometry(stored->geometry, inputs.geometry)) {
        const bool tablesChanged = engine_setup::tables_changed(appliedRaw, raw);
        if (tablesChanged && assets.rebuild(inputs.physical, inputs.nodes, binOffsets) != ea::Status::ok) return false;
        const composite::Parameters parameters = engine_setup::core_parameters(inputs.physical, raw);
        if (!configureAudition(raw)) return false;
        // New masks are handed to the core only when the tables were rebuilt; otherwise the
        // cheaper update is enough.
        const composite::Status status =
            tablesChanged ? core.update(parameters, assets.masks()) : core.update_parameters_only(parameters);
        if (status != composite::Status::ok) return false;
        if (tablesChanged)
            ++updateCounts.rebuilds;
        else
            ++updateCounts.parametersOnly;
        appliedRaw = raw;
        modelDirty = false;
        handoff.publish(model);
        return true;
    }
    // Preparation allocates, so a caller that cannot afford it gets false and the change stays
    // pending.
    if (!allowRebuild) return false;
    return prepareEngine();
}

}  // namespace veyra::kest
