// Every host-facing call that allocates, made once for each allocation it
// performs with exactly that allocation failing: the call must answer
// kOutOfMemory or succeed (where the failure only cost an optional extra,
// such as a message), never let std::bad_alloc out, and leave the object
// usable, so that the same call made again succeeds.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "bundle_host.h"
#include "failing_allocator.h"
#include "hostile_objects.h"
#include "params/parameter_catalogue.h"
#include "shell/protocol/message_ids.h"
#include "tools/harness/host_message.h"

namespace veyra::kest::testing {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using veyra::testing::FailingAllocation;

// No call here needs more; a sweep that reaches it has lost its way.
constexpr std::uint64_t kAllocationLimit = 20000;

struct Attempt {
    tresult result = kResultOk;
    // The injected failure hit this attempt.
    bool failed = false;
    std::uint64_t allocation = 0;
};

// For n = 0, 1, ...: arrange() with allocations working, act() with the n-th
// allocation failing, then verify(). Ends with the first attempt that did not
// reach its n-th allocation; returns the allocations that attempt needed.
std::uint64_t sweep(const char* name, const std::function<void()>& arrange, const std::function<tresult()>& act,
                    const std::function<void(const Attempt&)>& verify) {
    SCOPED_TRACE(name);
    for (std::uint64_t n = 0; n < kAllocationLimit; ++n) {
        arrange();
        Attempt attempt;
        attempt.allocation = n;
        bool threw = false;
        {
            FailingAllocation failure(n);
            try {
                attempt.result = act();
            } catch (...) {
                threw = true;
            }
            attempt.failed = failure.fired();
        }
        if (threw) {
            ADD_FAILURE() << "an exception crossed the boundary when allocation " << n << " failed";
            return n;
        }
        verify(attempt);
        if (::testing::Test::HasFatalFailure()) return n;
        if (!attempt.failed) {
            ::testing::Test::RecordProperty(name, std::to_string(n));
            return n;
        }
    }
    ADD_FAILURE() << "more than " << kAllocationLimit << " allocations";
    return kAllocationLimit;
}

// The answer of a call whose allocation failed, or did not.
void expectOutOfMemoryOr(tresult success, const Attempt& a) {
    if (a.failed) {
        EXPECT_TRUE(a.result == kOutOfMemory || a.result == success)
            << "allocation " << a.allocation << " failed, result " << a.result;
    } else {
        EXPECT_EQ(a.result, success);
    }
}

class OutOfMemory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { module_ = loadBundle(); }
    static void TearDownTestSuite() { module_.reset(); }

    static void classId(std::size_t index, TUID out) {
        std::memcpy(out, module_->classes()[index].cid.data(), sizeof(TUID));
    }

    static inline std::shared_ptr<harness::PluginModule> module_;
};

TEST_F(OutOfMemory, FactoryCreatesBothClassesOrAnswersOutOfMemory) {
    for (std::size_t index : {0u, 1u}) {
        TUID cid;
        classId(index, cid);
        void* object = nullptr;
        const std::uint64_t needed = sweep(
            index == 0 ? "processor" : "controller", [&] { object = nullptr; },
            [&] { return module_->factory().createInstance(cid, FUnknown::iid, &object); },
            [&](const Attempt& a) {
                expectOutOfMemoryOr(kResultOk, a);
                EXPECT_EQ(object != nullptr, a.result == kResultOk);
                if (object) static_cast<FUnknown*>(object)->release();
            });
        EXPECT_GT(needed, 0u);
    }
}

TEST_F(OutOfMemory, InitializeAnswersOutOfMemoryAndCanBeRetried) {
    for (std::size_t index : {0u, 1u}) {
        TUID cid;
        classId(index, cid);
        IPluginBase* object = nullptr;
        sweep(
            index == 0 ? "processor" : "controller",
            [&] {
                ASSERT_EQ(module_->factory().createInstance(cid, IPluginBase::iid, reinterpret_cast<void**>(&object)),
                          kResultOk);
            },
            [&] { return object->initialize(&module_->host()); },
            [&](const Attempt& a) {
                expectOutOfMemoryOr(kResultOk, a);
                // Hosts terminate what failed to initialize; after that the
                // object takes a second initialize.
                if (a.result != kResultOk) {
                    EXPECT_EQ(object->terminate(), kResultOk);
                    EXPECT_EQ(object->initialize(&module_->host()), kResultOk);
                }
                if (index == 1) {
                    IEditController* controller = nullptr;
                    ASSERT_EQ(object->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller)),
                              kResultOk);
                    EXPECT_EQ(controller->getParameterCount(), static_cast<int32>(kParameterCount));
                    controller->release();
                }
                EXPECT_EQ(object->terminate(), kResultOk);
                object->release();
            });
    }
}

TEST_F(OutOfMemory, SetupActivationAndQualityChangesAnswerOutOfMemory) {
    auto instance = harness::PluginInstance::create(module_);
    IAudioProcessor* processor = instance->processor();
    IComponent* component = instance->component();
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    const std::uint64_t preparation =
        sweep("setupProcessing", [] {}, [&] { return processor->setupProcessing(setup); },
              [&](const Attempt& a) {
                  expectOutOfMemoryOr(kResultOk, a);
                  if (a.result != kResultOk) {
                      EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
                  }
              });
    EXPECT_GT(preparation, 10u) << "the engine's preparation allocates";

    // Through the harness once, so that its buffers exist for process().
    ASSERT_EQ(instance->setupProcessing(setup), kResultOk);
    sweep(
        "setActive", [&] { ASSERT_EQ(component->setActive(false), kResultOk); },
        [&] { return component->setActive(true); },
        [&](const Attempt& a) {
            expectOutOfMemoryOr(kResultOk, a);
            if (a.result != kResultOk) {
                EXPECT_EQ(component->setActive(true), kResultOk);
            }
        });
    ASSERT_EQ(instance->setActive(true), kResultOk);
    ASSERT_EQ(instance->setProcessing(true), kResultOk);

    // A quality change re-prepares the engine inside process().
    float oversample = 0.0f;
    sweep(
        "process with a new quality",
        [&] {
            oversample = oversample == 0.0f ? 1.0f : 0.0f;
            automate(*instance, param::kOversample, oversample);
        },
        [&] { return instance->process(256); },
        [&](const Attempt& a) {
            expectOutOfMemoryOr(kResultOk, a);
            // The change stays pending: the next block prepares again and plays.
            if (a.result != kResultOk) {
                EXPECT_EQ(instance->process(256), kResultOk);
            }
            EXPECT_EQ(processorRaw(*instance)[param::kOversample], oversample);
        });
}

TEST_F(OutOfMemory, ControllerTextStateAndMessagesAnswerOutOfMemory) {
    auto instance = harness::PluginInstance::create(module_);
    IEditController* controller = instance->controller();
    for (std::size_t index = 0; index < kParameterCount; ++index) {
        SCOPED_TRACE(parameter_descriptor(index).name);
        const auto id = static_cast<ParamID>(1000 + index);
        String128 text{};
        sweep("getParamStringByValue", [&] { text[0] = 0; },
              [&] { return controller->getParamStringByValue(id, 0.375, text); },
              [&](const Attempt& a) {
                  expectOutOfMemoryOr(kResultOk, a);
                  EXPECT_EQ(text[0] != 0, a.result == kResultOk);
              });
        ASSERT_EQ(controller->getParamStringByValue(id, 0.375, text), kResultOk);
        // The parser reports memory exhaustion as text it could not read:
        // refused either way, with the value untouched.
        ParamValue value = -1.0;
        sweep("getParamValueByString", [&] { value = -1.0; },
              [&] { return controller->getParamValueByString(id, text, value); },
              [&](const Attempt& a) {
                  if (a.failed && a.result == kResultFalse) {
                      EXPECT_EQ(value, -1.0);
                  } else {
                      expectOutOfMemoryOr(kResultOk, a);
                      EXPECT_EQ(value >= 0.0, a.result == kResultOk);
                  }
              });
    }

    FlatStream saved;
    ASSERT_EQ(controller->getState(&saved), kResultOk);
    sweep("controller setState", [&] { saved.rewind(); }, [&] { return controller->setState(&saved); },
          [&](const Attempt& a) { expectOutOfMemoryOr(kResultOk, a); });
    sweep("controller getState", [] {}, [&] { FlatStream s; return controller->getState(&s); },
          [&](const Attempt& a) { expectOutOfMemoryOr(kResultOk, a); });
    FlatStream processorState;
    ASSERT_EQ(instance->component()->getState(&processorState), kResultOk);
    sweep("processor setState", [&] { processorState.rewind(); },
          [&] { return instance->component()->setState(&processorState); },
          [&](const Attempt& a) { expectOutOfMemoryOr(kResultOk, a); });

    IConnectionPoint* point = nullptr;
    ASSERT_EQ(controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&point)), kResultOk);
    IPtr<harness::HostMessage> snapshot(new harness::HostMessage, false);
    snapshot->setMessageID(kRawSnapshotMessage);
    snapshot->attributeList().setBinary(kAttrRawValues, factory_raw_state(), sizeof(float) * kParameterCount);
    sweep("controller notify", [] {}, [&] { return point->notify(snapshot); },
          [&](const Attempt& a) { expectOutOfMemoryOr(kResultOk, a); });
    point->release();

    // Terminating sends SpectrumEnable off through the host; without memory
    // for the message the controller still terminates.
    sweep("terminate", [] {}, [&] { return controller->terminate(); },
          [&](const Attempt& a) { EXPECT_EQ(a.result, kResultOk); });
}

}  // namespace
}  // namespace veyra::kest::testing
