#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/smartpointer.h"

namespace Steinberg::Vst {

// The host context the host handed to the plug-in factory (the processor never
// sees it). The factory's setHostContext stores it here so the data-exchange
// layer can ask it for the host's run loop. Thread-safe.
//
// The slot keeps one reference to the context until it is replaced or set to
// null; it never releases it at program exit, when the host object may already
// be gone.
void setFactoryHostContext(FUnknown* context);

// The stored context without a reference of its own: valid only while the
// factory keeps it. Prefer acquireFactoryHostContext where the pointer is kept.
FUnknown* factoryHostContext();

// The stored context with a reference held by the result.
IPtr<FUnknown> acquireFactoryHostContext();

}  // namespace Steinberg::Vst
