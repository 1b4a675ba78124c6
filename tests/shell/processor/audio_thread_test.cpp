// The audio thread must neither allocate nor lock, except when a geometry
// change forces a new preparation. Both counters see the module's own calls:
// its operator new and pthread_mutex_lock bind to this executable's.
#include <random>

#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "bundle_host.h"
#include "lock_counter.h"
#include "params/parameter_catalogue.h"

namespace {

using namespace veyra::kest;
using namespace veyra::kest::testing;
using namespace Steinberg;
using namespace Steinberg::Vst;
using veyra::testing::AllocationScope;

TEST(AudioThread, NeitherAllocatesNorLocksOutsideAGeometryChange) {
    auto module = loadBundle();
    veyra::harness::InstanceOptions options;
    options.recordMessages = true;
    constexpr int32 kMaxBlock = 512;
    auto instance = startInstance(module, {.maxBlock = kMaxBlock}, options);
    ASSERT_EQ(enableSpectrum(*instance, true), kResultOk);
    for (int32 bus = 0; bus < 2; ++bus)
        for (int32 ch = 0; ch < 2; ++ch) {
            const auto x = noise(kMaxBlock, static_cast<std::uint32_t>(50 + 2 * bus + ch), 0.5f);
            std::copy(x.begin(), x.end(), instance->input(bus, ch).begin());
        }

    // Everything but the quality selection, solos and key routing included.
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (i < param::kOfflineOversample || i > param::kResolution) indices.push_back(i);
    std::mt19937 rng(7);
    std::uint64_t allocations = 0;
    std::uint64_t locks = 0;
    for (int block = 0; block < 300; ++block) {
        for (int k = 0; k < 3; ++k) {
            const std::size_t index = indices[rng() % indices.size()];
            instance->inputChanges().addPoint(static_cast<ParamID>(1000 + index), 0,
                                              std::uniform_real_distribution<double>(0.0, 1.0)(rng));
        }
        const auto n = static_cast<int32>(1 + rng() % kMaxBlock);
        {
            AllocationScope allocationScope;
            LockScope lockScope;
            ASSERT_EQ(instance->process(n), kResultOk) << block;
            allocations += allocationScope.count();
            locks += lockScope.count();
        }
        if (block % 4 == 0) instance->pumpRunLoop();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_GT(sentPackets(*instance).size(), 10u) << "packets were built on the way";

    // The counters do see the module: a new quality re-prepares and allocates ...
    automate(*instance, param::kOversample, 1.0f);
    {
        AllocationScope allocationScope;
        ASSERT_EQ(instance->process(kMaxBlock), kResultOk);
        EXPECT_GT(allocationScope.count(), 0u);
    }
    // ... and the controller's packet mutex is taken inside the module.
    void* object = nullptr;
    TUID cid;
    std::copy(module->classes()[1].cid.begin(), module->classes()[1].cid.end(), reinterpret_cast<std::uint8_t*>(cid));
    ASSERT_EQ(module->factory().createInstance(cid, IEditController::iid, &object), kResultOk);
    auto* controller = static_cast<IEditController*>(object);
    ASSERT_EQ(controller->initialize(&module->host()), kResultOk);
    {
        LockScope lockScope;
        controller->terminate();
        EXPECT_GT(lockScope.count(), 0u);
    }
    controller->release();
}

}  // namespace
