#pragma once

#include "fixture/fixture_probe.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// Keeps the fixture module mapped for the test's lifetime (so its probe
// survives the harness's dlclose) and hands out the probe.
class FixtureAccess {
public:
    FixtureAccess() {
        handle_ = dlopen(VEYRA_FIXTURE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            throw std::runtime_error(std::string("cannot open fixture: ") + dlerror());
        }
        auto fn = reinterpret_cast<FixtureProbeFn>(dlsym(handle_, "veyra_fixture_probe"));
        if (fn == nullptr) {
            throw std::runtime_error("fixture has no probe");
        }
        probe_ = fn();
    }
    ~FixtureAccess() { dlclose(handle_); }
    FixtureAccess(const FixtureAccess&) = delete;
    FixtureAccess& operator=(const FixtureAccess&) = delete;

    FixtureProbe& probe() { return *probe_; }

private:
    void* handle_ = nullptr;
    FixtureProbe* probe_ = nullptr;
};
