#pragma once

#include "pluginterfaces/base/funknown.h"

namespace veyra::kest {

// Hosts store these ids with their projects: they never change.
inline const Steinberg::FUID kProcessorUID(0x9343F6EF, 0x6D3603A7, 0xFB8BA33F, 0x22572BA5);
inline const Steinberg::FUID kControllerUID(0xB94EA983, 0xD0DF7F06, 0x08115473, 0x8ECD3E62);

}  // namespace veyra::kest
