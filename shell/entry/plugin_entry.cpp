// The module's exported factory: the processor class first, then its
// controller, as hosts list them by index.

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "shell/controller/controller.h"
#include "shell/entry/plugin_ids.h"
#include "shell/processor/processor.h"
#include "vst3_layer/factory/module_entry.h"
#include "vst3_layer/factory/plugin_factory.h"

using namespace Steinberg;

namespace {

const PClassInfo2& processorClassInfo() {
    static const PClassInfo2 info(veyra::kest::kProcessorUID.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                  "Veyra Lumetta(e)", Vst::kDistributable, "Fx|Dynamics", nullptr, "1.0.0",
                                  "VST 3.8.1");
    return info;
}

const PClassInfo2& controllerClassInfo() {
    static const PClassInfo2 info(veyra::kest::kControllerUID.toTUID(), PClassInfo::kManyInstances,
                                  kVstComponentControllerClass, "Veyra Lumetta(e) Controller", 0, "", nullptr, "1.0.0",
                                  "VST 3.8.1");
    return info;
}

}  // namespace

extern "C" VEYRA_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo factoryInfo("Veyra", "https://veyra.audio", "", PFactoryInfo::kUnicode);
    // Published only once complete: a factory that ran out of memory half
    // way would otherwise be handed to every later caller without its classes.
    CPluginFactory* factory = nullptr;
    try {
        factory = new CPluginFactory(factoryInfo);
        if (!factory->registerClass(&processorClassInfo(), veyra::kest::Processor::createInstance) ||
            !factory->registerClass(&controllerClassInfo(), veyra::kest::Controller::createInstance)) {
            factory->release();
            return nullptr;
        }
    } catch (...) {
        if (factory) factory->release();
        return nullptr;
    }
    gPluginFactory = factory;
    return gPluginFactory;
}
