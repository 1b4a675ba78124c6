#include "params/mapping_tables.h"

#include <bit>

namespace veyra::kest {
namespace {

// Exact stored bit patterns: two of them differ in the last place from a fresh
// single-precision ln(), and the mapping must reproduce the stored law (for
// example 20 * 1000^1 lands just under 20000 Hz).
constexpr float bits(std::uint32_t pattern) { return std::bit_cast<float>(pattern); }

constexpr float kE = bits(0x402DF854u);  // 2.71828175

// Tables: one record per line.
// clang-format off

// raw = e^(t * ln(end/start) + ln(start)) = start * (end/start)^t
constexpr PowerRangePayload kFreqLaw{  // 20..20000 Hz
    0, 1.0f, bits(0x40DD0C54u), bits(0x403FBA14u), kE, bits(0x403FBA14u), bits(0x3E143D3Cu), 1.0f};
constexpr PowerRangePayload kBandQLaw{  // 0.1..10
    0, 1.0f, bits(0x40935D8Eu), bits(0xC0135D8Eu), kE, bits(0xC0135D8Eu), bits(0x3E5E5BD8u), 1.0f};
constexpr PowerRangePayload kCutQLaw{  // 0.707..10
    0, 1.0f, bits(0x40298E4Au), bits(0xBEB185E3u), kE, bits(0xBEB185E3u), bits(0x3EC14205u), 1.0f};

constexpr PowerRangePayload with_key(std::uint32_t key, PowerRangePayload law) {
    law.key = key;
    return law;
}

}  // namespace

// Keys in catalogue order.
const std::array<std::uint32_t, kParameterCount> characterization_ids{{
    0x42140DD5u, 0x53516C9Au, 0x297F5A6Au, 0x003339A3u, 0x05B0CAC3u, 0x225AD541u,
    0x0D6568E5u, 0x2C1EEE48u, 0x41012807u, 0x10BC3B84u, 0x6BE50A2Cu, 0x52976EDDu,
    0x54300057u, 0x529A9208u, 0x10BCAFE3u, 0x544C477Cu, 0x5452009Bu, 0x6BE50DEDu,
    0x68746F58u, 0x544F6AA7u, 0x10BD2442u, 0x5601201Bu, 0x5606D93Au, 0x6BE511AEu,
    0x7CB8DE59u, 0x56044346u, 0x10BD98A1u, 0x57B5F8BAu, 0x57BBB1D9u, 0x6BE5156Fu,
    0x10FD4D5Au, 0x57B91BE5u, 0x10BE0D00u, 0x596AD159u, 0x59708A78u, 0x6BE51930u,
    0x2541BC5Bu, 0x596DF484u, 0x10BE815Fu, 0x6BE51CF1u, 0x5B1FA9F8u, 0x39862B5Cu,
    0x5B22CD23u, 0x737ECCCBu, 0x737E4322u, 0x73822AB4u, 0x051791DBu, 0x0E314709u,
    0x1787C37Eu, 0x20A178ACu, 0x0001A65Cu, 0x00367422u, 0x05B0BBB8u, 0x2E186CE8u,
    0x1205B7CAu, 0x4F2F5AB8u, 0x62797073u,
}};

const std::array<CapturedParameterRange, kParameterCount> captured_parameter_ranges{{
    {0x42140DD5u, 0u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band Solo On
    {0x53516C9Au, 0u, true, -1.0f, 5.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Selected Band
    {0x297F5A6Au, 0u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Sidechain Solo On
    {0x003339A3u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Mode
    {0x05B0CAC3u, 1u, true, -18.0f, 18.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Depth
    {0x225AD541u, 1u, true, 0.0f, 10.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Sharpness
    {0x0D6568E5u, 1u, true, 0.0f, 10.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Selectivity
    {0x2C1EEE48u, 1u, true, 0.0f, 10.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Attack
    {0x41012807u, 1u, true, 0.0f, 10.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Release
    {0x10BC3B84u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Low Cut On
    {0x6BE50A2Cu, 1u, true, 0.707f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Low Cut Q
    {0x52976EDDu, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Low Cut Freq
    {0x54300057u, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Low Cut Balance
    {0x529A9208u, 1u, true, 0.0f, 3.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Low Cut Slope
    {0x10BCAFE3u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band1 On
    {0x544C477Cu, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band1 Freq
    {0x5452009Bu, 1u, true, -12.0f, 12.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band1 Sens
    {0x6BE50DEDu, 1u, true, 0.1f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band1 Q
    {0x68746F58u, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band1 Balance
    {0x544F6AA7u, 1u, true, 0.0f, 5.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band1 Mode
    {0x10BD2442u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band2 On
    {0x5601201Bu, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band2 Freq
    {0x5606D93Au, 1u, true, -12.0f, 12.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band2 Sens
    {0x6BE511AEu, 1u, true, 0.1f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band2 Q
    {0x7CB8DE59u, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band2 Balance
    {0x56044346u, 1u, true, 0.0f, 5.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band2 Mode
    {0x10BD98A1u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band3 On
    {0x57B5F8BAu, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band3 Freq
    {0x57BBB1D9u, 1u, true, -12.0f, 12.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band3 Sens
    {0x6BE5156Fu, 1u, true, 0.1f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band3 Q
    {0x10FD4D5Au, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band3 Balance
    {0x57B91BE5u, 1u, true, 0.0f, 5.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band3 Mode
    {0x10BE0D00u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band4 On
    {0x596AD159u, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band4 Freq
    {0x59708A78u, 1u, true, -12.0f, 12.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band4 Sens
    {0x6BE51930u, 1u, true, 0.1f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // Band4 Q
    {0x2541BC5Bu, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band4 Balance
    {0x596DF484u, 1u, true, 0.0f, 5.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Band4 Mode
    {0x10BE815Fu, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // High Cut On
    {0x6BE51CF1u, 1u, true, 0.707f, 10.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // High Cut Q
    {0x5B1FA9F8u, 1u, true, 20.0f, 20000.0f, 0.0f, 1.0f, false, ForwardKind::power, InverseKind::power, SnapKind::none},  // High Cut Freq
    {0x39862B5Cu, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // High Cut Balance
    {0x5B22CD23u, 1u, true, 0.0f, 3.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // High Cut Slope
    {0x737ECCCBu, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Stereo Mode
    {0x737E4322u, 1u, true, 0.0f, 100.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Stereo Link
    {0x73822AB4u, 1u, true, 0.0f, 1.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Stereo Balance
    {0x051791DBu, 0u, true, 0.0f, 3.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Offline Oversample
    {0x0E314709u, 0u, true, 0.0f, 4.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Offline Resolution
    {0x1787C37Eu, 1u, true, 0.0f, 2.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Oversample
    {0x20A178ACu, 1u, true, 0.0f, 3.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Resolution
    {0x0001A65Cu, 1u, true, 0.0f, 100.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Mix
    {0x00367422u, 1u, true, 0.0f, 18.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Trim
    {0x05B0BBB8u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Delta
    {0x2E186CE8u, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Bypass
    {0x1205B7CAu, 1u, true, 0.0f, 1.0f, 1.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Sidechain
    {0x4F2F5AB8u, 1u, true, -24.0f, 24.0f, 0.0f, 1.0f, false, ForwardKind::linear, InverseKind::linear, SnapKind::none},  // Input Trim
    {0x62797073u, 65537u, false, 0.0f, 0.0f, 0.0f, 0.0f, false, ForwardKind::unranged, InverseKind::unranged, SnapKind::unranged},  // Host Bypass
}};

const std::array<PowerRangePayload, kPowerPayloadCount> captured_power_range_payloads{{
    with_key(0x6BE50A2Cu, kCutQLaw),  // Low Cut Q
    with_key(0x52976EDDu, kFreqLaw),  // Low Cut Freq
    with_key(0x544C477Cu, kFreqLaw),  // Band1 Freq
    with_key(0x6BE50DEDu, kBandQLaw),  // Band1 Q
    with_key(0x5601201Bu, kFreqLaw),  // Band2 Freq
    with_key(0x6BE511AEu, kBandQLaw),  // Band2 Q
    with_key(0x57B5F8BAu, kFreqLaw),  // Band3 Freq
    with_key(0x6BE5156Fu, kBandQLaw),  // Band3 Q
    with_key(0x596AD159u, kFreqLaw),  // Band4 Freq
    with_key(0x6BE51930u, kBandQLaw),  // Band4 Q
    with_key(0x6BE51CF1u, kCutQLaw),  // High Cut Q
    with_key(0x5B1FA9F8u, kFreqLaw),  // High Cut Freq
}};

// clang-format on

}  // namespace veyra::kest
