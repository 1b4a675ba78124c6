#pragma once

// The module's ABI boundary. A C++ exception that leaves a PLUGIN_API method
// unwinds into a host built with another compiler or runtime (or terminates
// it), so every method a host, a validator or another plug-in object calls
// runs its body through one of these: std::bad_alloc answers kOutOfMemory,
// anything else the answer the method gives for a request it refuses.

#include <new>

#include "pluginterfaces/base/funknown.h"

namespace Steinberg {

template <typename Body>
tresult guardedCall(tresult onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return onFailure;
    }
}

// For methods that answer with a value or nothing rather than a result code.
template <typename T, typename Body>
T guardedValue(T onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

template <typename Body>
void guardedVoid(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// queryInterface must not write through a null out pointer, nor compare a
// null interface id.
inline bool queryArgumentsValid(const TUID iid, void** obj) noexcept {
    if (!obj) return false;
    *obj = nullptr;
    return iid != nullptr;
}

}  // namespace Steinberg
