/*
 * Holds the constant parameter table and judges raw values against it. The table is the single
 * source: factory values are derived from it at compile time, and the range and step checks read
 * their limits from its rows. Each lookup takes a catalogue index, which is also the row's
 * position, and a compile-time check ties that position to the row's id. Nothing here changes at
 * run time, so calls need no order or locking.
 */
#include "params/parameter_catalogue.h"

#include <array>
#include <cmath>

namespace veyra::kest {
namespace {

// Keeps the flags column narrow. Rows with 0 in that column are not automatable, and only the last
// row combines this flag with the bypass flag.
constexpr std::int32_t A = kParameterFlagAutomatable;

// Numbers are the stored single-precision values.
constexpr std::array<ParameterDescriptor, kParameterCount> descriptors{{
    {1000, "Band Solo On", "", 1, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1001, "Selected Band", "", 0, 0, -1.0f, 5.0f, 1.0f, -1.0f, 0.0f},
    {1002, "Sidechain Solo On", "", 1, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1003, "Mode", "", 1, A, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1004, "Depth", "", 0, A, -18.0f, 18.0f, 0.0f, 3.0f, 0.5833333f},
    {1005, "Sharpness", "", 0, A, 0.0f, 10.0f, 0.0f, 4.6f, 0.45999998f},
    {1006, "Selectivity", "", 0, A, 0.0f, 10.0f, 0.0f, 3.6f, 0.35999998f},
    {1007, "Attack", "", 0, A, 0.0f, 10.0f, 0.0f, 1.0f, 0.1f},
    {1008, "Release", "", 0, A, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f},
    {1009, "Low Cut On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1010, "Low Cut Q", "", 0, A, 0.707f, 10.0f, 0.0f, 0.707f, 0.0f},
    {1011, "Low Cut Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 450.0f, 0.45072755f},
    {1012, "Low Cut Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1013, "Low Cut Slope", "", 3, A, 0.0f, 3.0f, 1.0f, 1.0f, 0.33333334f},
    {1014, "Band1 On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1015, "Band1 Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 1000.0f, 0.5663234f},
    {1016, "Band1 Sens", "dB", 0, A, -12.0f, 12.0f, 0.0f, 0.0f, 0.5f},
    {1017, "Band1 Q", "", 0, A, 0.1f, 10.0f, 0.0f, 1.0f, 0.49999997f},
    {1018, "Band1 Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1019, "Band1 Mode", "", 5, A, 0.0f, 5.0f, 1.0f, 1.0f, 0.2f},
    {1020, "Band2 On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1021, "Band2 Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 2500.0f, 0.6989701f},
    {1022, "Band2 Sens", "dB", 0, A, -12.0f, 12.0f, 0.0f, 0.0f, 0.5f},
    {1023, "Band2 Q", "", 0, A, 0.1f, 10.0f, 0.0f, 1.0f, 0.49999997f},
    {1024, "Band2 Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1025, "Band2 Mode", "", 5, A, 0.0f, 5.0f, 1.0f, 1.0f, 0.2f},
    {1026, "Band3 On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1027, "Band3 Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 5000.0f, 0.79931337f},
    {1028, "Band3 Sens", "dB", 0, A, -12.0f, 12.0f, 0.0f, 6.0f, 0.75f},
    {1029, "Band3 Q", "", 0, A, 0.1f, 10.0f, 0.0f, 1.0f, 0.49999997f},
    {1030, "Band3 Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1031, "Band3 Mode", "", 5, A, 0.0f, 5.0f, 1.0f, 1.0f, 0.2f},
    {1032, "Band4 On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1033, "Band4 Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 8000.0f, 0.86735344f},
    {1034, "Band4 Sens", "dB", 0, A, -12.0f, 12.0f, 0.0f, 0.0f, 0.5f},
    {1035, "Band4 Q", "", 0, A, 0.1f, 10.0f, 0.0f, 1.0f, 0.49999997f},
    {1036, "Band4 Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1037, "Band4 Mode", "", 5, A, 0.0f, 5.0f, 1.0f, 1.0f, 0.2f},
    {1038, "High Cut On", "", 1, A, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    {1039, "High Cut Q", "", 0, A, 0.707f, 10.0f, 0.0f, 0.707f, 0.0f},
    {1040, "High Cut Freq", "Hz", 0, A, 20.0f, 20000.0f, 0.0f, 16000.0f, 0.96769667f},
    {1041, "High Cut Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1042, "High Cut Slope", "", 3, A, 0.0f, 3.0f, 1.0f, 1.0f, 0.33333334f},
    {1043, "Stereo Mode", "", 1, A, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1044, "Stereo Link", "%", 0, A, 0.0f, 100.0f, 0.0f, 100.0f, 1.0f},
    {1045, "Stereo Balance", "", 0, A, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f},
    {1046, "Offline Oversample", "", 3, 0, 0.0f, 3.0f, 1.0f, 3.0f, 1.0f},
    {1047, "Offline Resolution", "", 4, 0, 0.0f, 4.0f, 1.0f, 4.0f, 1.0f},
    {1048, "Oversample", "", 2, A, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f},
    {1049, "Resolution", "", 3, A, 0.0f, 3.0f, 1.0f, 1.0f, 0.33333334f},
    {1050, "Mix", "%", 0, A, 0.0f, 100.0f, 0.0f, 100.0f, 1.0f},
    {1051, "Trim", "dB", 0, A, 0.0f, 18.0f, 0.0f, 0.0f, 0.0f},
    {1052, "Delta", "", 1, A, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1053, "Bypass", "", 1, A, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1054, "Sidechain", "", 1, A, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {1055, "Input Trim", "dB", 0, A, -24.0f, 24.0f, 0.0f, 0.0f, 0.5f},
    {1056, "Host Bypass", "", 1, A | kParameterFlagIsBypass, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
}};

// Has static storage like the table, so parameter_descriptor can return a reference to it, and its
// texts are empty strings rather than null, so they can be read without a check.
constexpr ParameterDescriptor invalid_descriptor{
    kInvalidParameterId, "", "", 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};

// Copies the default_raw column, so a changed default needs editing only in its row. A default
// must lie within its row's range and on its step grid: nothing here tests that, and
// ParameterModel's constructor stores these values unchecked.
constexpr std::array<float, kParameterCount> make_factory_values() {
    std::array<float, kParameterCount> values{};
    for (std::size_t i = 0; i < kParameterCount; ++i) values[i] = descriptors[i].default_raw;
    return values;
}

// Being constexpr, the array is filled before any code runs and can be handed out by pointer at
// any time.
constexpr std::array<float, kParameterCount> factory_values = make_factory_values();

// Guarantees that id minus kFirstParameterId is the index: row 14 must carry id 1014. A row left
// out of the table would leave a zero-filled record at the end, whose id 0 fails here too.
constexpr bool ids_follow_indices() {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (descriptors[i].id != kFirstParameterId + i) return false;
    return true;
}
// Only ids are compared. Moving names or ranges between rows while the ids stay in sequence still
// compiles, so the constants in namespace param must be changed together with the table.
static_assert(ids_follow_indices());

}  // namespace

const ParameterDescriptor* parameter_descriptors() noexcept { return descriptors.data(); }

// An index past the end yields the placeholder instead of reading beyond the array, so callers may
// pass an unchecked index and recognise the result by its id.
const ParameterDescriptor& parameter_descriptor(std::size_t index) noexcept {
    return index < kParameterCount ? descriptors[index] : invalid_descriptor;
}

const float* factory_raw_state() noexcept { return factory_values.data(); }

// The gate for stored values: ParameterModel and the state block code both rely on it. It rejects
// and never clamps or rounds, so a caller with an off-grid value must round it first.
bool valid_raw_value(std::size_t index, float value) noexcept {
    if (index >= kParameterCount) return false;
    if (!std::isfinite(value)) return false;
    const ParameterDescriptor& d = descriptors[index];
    // Both ends are inclusive, so a cut or band frequency of exactly 20 or 20000 is accepted.
    if (!(d.min <= value && value <= d.max)) return false;
    // The test uses step, not step_count: Selected Band has a step_count of 0 but a step of 1 and
    // is held to whole numbers. A step of 0 must skip this block, as it would divide by zero.
    if (d.step > 0.0f) {
        // Single precision on purpose: the grid test must agree with what a
        // float-only reader of the stored state would decide.
        const float q = (value - d.min) / d.step;
        // For Selected Band, whose min is -1, the value 2 gives q = 3 and passes, while 2.5 gives
        // 3.5 and fails.
        if (q != std::floor(q)) return false;
    }
    return true;
}

// The span's fixed extent makes the length part of the type, so no count needs checking here.
bool valid_raw_state(std::span<const float, kParameterCount> values) noexcept {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (!valid_raw_value(i, values[i])) return false;
    return true;
}

}  // namespace veyra::kest
