#pragma once

// Message ids and attribute names shared by the processor and the controller.
namespace veyra::kest {

inline constexpr const char* kRawEditMessage = "Veyra.KestCurrent.RawEdit";
inline constexpr const char* kSpectrumEnableMessage = "Veyra.KestCurrent.SpectrumEnable";
inline constexpr const char* kRawSnapshotMessage = "Veyra.KestCurrent.RawSnapshot";

inline constexpr const char* kAttrIndex = "index";
inline constexpr const char* kAttrRawBits = "rawBits";
inline constexpr const char* kAttrEnabled = "enabled";
inline constexpr const char* kAttrRawValues = "rawValues";

// The display queue's user context: "KEST" read as a big-endian word.
inline constexpr unsigned kSpectrumUserContext = 0x4B455354u;

}  // namespace veyra::kest
