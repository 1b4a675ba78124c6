#include "vst3_layer/data_exchange/factory_host_context.h"

#include <mutex>
#include <type_traits>

namespace Steinberg::Vst {

namespace {

// Trivially destructible on purpose: see the header about program exit.
struct ContextSlot {
    std::mutex mutex;
    FUnknown* context = nullptr;
};

// A static object rather than a heap one: nothing to leak when the host
// unloads the module, and no destructor runs at exit.
constinit ContextSlot gSlot{};
static_assert(std::is_trivially_destructible_v<ContextSlot>);

ContextSlot& slot() { return gSlot; }

}  // namespace

void setFactoryHostContext(FUnknown* context) {
    if (context) context->addRef();
    FUnknown* previous = nullptr;
    {
        std::lock_guard lock(slot().mutex);
        previous = slot().context;
        slot().context = context;
    }
    // Released outside the lock: the host's release may call back into us.
    if (previous) previous->release();
}

FUnknown* factoryHostContext() {
    std::lock_guard lock(slot().mutex);
    return slot().context;
}

IPtr<FUnknown> acquireFactoryHostContext() {
    std::lock_guard lock(slot().mutex);
    return IPtr<FUnknown>(slot().context);
}

}  // namespace Steinberg::Vst
