/*
 * Counts nested module entries under one mutex and keeps the first entry's library handle until
 * the count is back at zero.
 */
#include "vst3_layer/factory/module_entry.h"

#include <mutex>

namespace {

std::mutex gEntryMutex;
int gEntryCount = 0;
void* gModuleHandle = nullptr;

}  // namespace

namespace Steinberg {
void* moduleHandle() {
    std::lock_guard<std::mutex> lock(gEntryMutex);
    return gModuleHandle;
}
}  // namespace Steinberg

extern "C" {

VEYRA_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
    std::lock_guard<std::mutex> lock(gEntryMutex);
    if (++gEntryCount == 1) gModuleHandle = sharedLibraryHandle;
    return true;
}

VEYRA_EXPORT bool ModuleExit() {
    std::lock_guard<std::mutex> lock(gEntryMutex);
    // Keeps the count from going negative, after which the next entry would miss the == 1 test.
    if (gEntryCount == 0) return false;
    if (--gEntryCount == 0) gModuleHandle = nullptr;
    return true;
}

}  // extern "C"
