/*
 * Answers a view's resize request by storing the size and then calling the view's onSize within
 * the same call, and serves interface queries for the frame and the run loop.
 */
#include "tools/harness/plug_frame.h"

namespace veyra::harness {

using namespace Steinberg;

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) {
        return kInvalidArgument;
    }
    resizes_.push_back(*newSize);
    // A host answers a resize request by giving the view its new size.
    return view->onSize(newSize);
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame_iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // Forwarded with the result unchanged, so the host decides whether a run loop is available.
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid)) {
        return host_.queryInterface(iid, obj);
    }
    *obj = nullptr;
    return kNoInterface;
}

}  // namespace veyra::harness
