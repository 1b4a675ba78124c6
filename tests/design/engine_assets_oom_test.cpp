// Running out of memory part-way through prepare: every allocation point in
// turn fails, and each attempt must report it and keep the old tables.
#include "design/engine_assets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Allocations left before the next one fails; negative means unlimited.
thread_local long t_allocations_left = -1;

// Each counted call uses up one unit of the budget. At zero the count stays there, so later
// allocations on this thread fail too until the test resets it.
void* allocate_or_fail(std::size_t size) {
    if (t_allocations_left == 0) {
        throw std::bad_alloc();
    }
    if (t_allocations_left > 0) {
        --t_allocations_left;
    }
    // operator new must not return null even for size 0, whereas malloc(0) may.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

// These replace the global operators for the whole program, so memory from malloc has to go back
// through free; the thread-local budget leaves other threads unlimited.
void* operator new(std::size_t size) { return allocate_or_fail(size); }
void* operator new[](std::size_t size) { return allocate_or_fail(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace veyra::kest::engine_assets;
using IT = veyra::kest::curves::InternalType;

TEST(EngineAssetsOutOfMemory, EveryAllocationFailureKeepsThePreviousState) {
    const Geometry small{44100.0, 2048, 4096, 512, 4, 2049.0f, 4, 2, 2, 512, 0};
    // The table length follows the transform size: 8192 / 2 + 1 = 4097, the length of
    // large_angles, so a switch to this geometry is visible in the sizes.
    const Geometry large{44100.0, 2048, 8192, 512, 4, 4097.0f, 4, 4, 2, 512, 0};
    const PhysicalControls physical{1333.5f, 0.46f, 0.36f, 54.4f, 10.0f, veyra::kest::DetectionMode::soft, 1.0f,
                                    1.0f,    {1.0f, 1.0f}, 1.0f, 1.0f, false};
    const Nodes nodes{{{true, IT::low_cut_12db, 450, 0, 0.707f, 0.5f},
                       {true, IT::bell, 1000, 0, 1, 0.5f},
                       {true, IT::bell, 2500, 0, 1, 0.5f},
                       {true, IT::bell, 5000, 6, 1, 0.5f},
                       {true, IT::bell, 8000, 0, 1, 0.5f},
                       {true, IT::high_cut_12db, 16000, 0, 0.707f, 0.5f}}};
    const std::vector<float> small_angles(2049, 0.0f);
    const std::vector<float> large_angles(4097, 0.0f);

    EngineAssets assets;
    ASSERT_EQ(assets.prepare(small, physical, nodes, small_angles), Status::ok);
    const std::vector<float> sensitivity(assets.masks().sensitivity[0].begin(),
                                         assets.masks().sensitivity[0].end());
    // The address is kept as well as the contents, so equal tables rebuilt in new storage would be
    // noticed.
    const float* window = assets.assets().window.data();

    Status status = Status::out_of_memory;
    long budget = 0;
    // Budget n lets n allocations through and fails the next, so the failure point moves one step
    // further each pass until prepare succeeds; 1000 bounds the loop.
    for (; budget < 1000 && status == Status::out_of_memory; ++budget) {
        t_allocations_left = budget;
        status = assets.prepare(large, physical, nodes, large_angles);
        // Lifted before the checks, because the assertions may allocate themselves.
        t_allocations_left = -1;
        if (status == Status::out_of_memory) {
            ASSERT_EQ(assets.state()->geometry.fft_size, 4096u) << budget;
            ASSERT_EQ(assets.assets().window.data(), window) << budget;
            ASSERT_TRUE(std::equal(sensitivity.begin(), sensitivity.end(),
                                   assets.masks().sensitivity[0].begin()))
                << budget;
        }
    }
    // The increment also runs after the successful pass, so success at budget 0 would leave 1.
    EXPECT_GT(budget, 1);  // at least one attempt did run out
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(assets.masks().sensitivity[0].size(), 4097u);
}

}  // namespace
