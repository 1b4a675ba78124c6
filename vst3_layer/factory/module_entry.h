#pragma once

// Linux module entry points a VST 3 host calls after dlopen and before
// dlclose. Calls nest: only the first ModuleEntry and the matching last
// ModuleExit do work, and an unmatched ModuleExit fails.

#define VEYRA_EXPORT __attribute__((visibility("default")))

extern "C" {
VEYRA_EXPORT bool ModuleEntry(void* sharedLibraryHandle);
VEYRA_EXPORT bool ModuleExit();
}

namespace Steinberg {
// The handle ModuleEntry received (null before the first entry).
void* moduleHandle();
}  // namespace Steinberg
