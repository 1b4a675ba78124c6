#include "editor/view/native_editor.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/access/atspi_bridge.h"
#include "editor/view/x11/x11_view_window.h"
#include "vst3_layer/boundary/guarded_call.h"

namespace veyra::kest {

using namespace Steinberg;

namespace {

// The SDK's virtual key codes (VirtualKeyCodes) and modifier bits (KeyModifier).
enum HostKey : int16 {
    kHostBack = 1,
    kHostTab = 2,
    kHostReturn = 4,
    kHostEscape = 6,
    kHostEnd = 9,
    kHostHome = 10,
    kHostLeft = 11,
    kHostUp = 12,
    kHostRight = 13,
    kHostDown = 14,
    kHostEnter = 19,
    kHostDelete = 22,
};
constexpr int16 kHostShift = 1;
constexpr int16 kHostAlternate = 2;
constexpr int16 kHostControl = 8;

// The graphics libraries the editor brings into a host keep global state
// from their load-time constructors (pixman's implementations, fontconfig's
// configuration, Xlib's locale tables) and free none of it when unloaded
// with the module: each load-unload cycle of the module would lose it. Once
// loaded they stay, as glib does for itself; the module still unloads.
__attribute__((constructor)) void keepGraphicsLibrariesResident() {
    for (const char* library :
         {"libpixman-1.so.0", "libcairo.so.2", "libfreetype.so.6", "libfontconfig.so.1", "libharfbuzz.so.0",
          "libpango-1.0.so.0", "libpangoft2-1.0.so.0", "libpangocairo-1.0.so.0", "libX11.so.6", "libxcb.so.1",
          "libXext.so.6"})
        dlopen(library, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

int heightFor(int width) noexcept {
    return static_cast<int>(std::llround(width * static_cast<double>(NativeEditor::kDesignHeight) /
                                         NativeEditor::kDesignWidth));
}

// The reference-counted face of one run-loop registration. It holds the
// editor without owning it: the editor forgets it on detach, and a host that
// fires it later reaches nothing.
template <class Interface>
class LoopHandler : public Interface {
public:
    explicit LoopHandler(NativeEditor* owner) : owner_(owner) {}
    virtual ~LoopHandler() = default;

    void forget() noexcept { owner_ = nullptr; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (!queryArgumentsValid(iid, obj)) return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid.toTUID())) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references_; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    NativeEditor* owner_;

private:
    std::atomic<uint32> references_{1};
};

}  // namespace

class NativeEditor::TimerHandler final : public LoopHandler<Linux::ITimerHandler> {
public:
    using LoopHandler::LoopHandler;
    void PLUGIN_API onTimer() override {
        if (owner_ == nullptr) return;
        // The host may remove and release the view from inside our own callbacks.
        IPtr<NativeEditor> keep(owner_);
        guardedVoid([&] { keep->timerFired(); });
    }
};

class NativeEditor::FdHandler final : public LoopHandler<Linux::IEventHandler> {
public:
    using LoopHandler::LoopHandler;
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        if (owner_ == nullptr) return;
        IPtr<NativeEditor> keep(owner_);
        guardedVoid([&] { keep->fdReady(); });
    }
};

NativeEditor::NativeEditor(EditorBridge& bridge, FUnknown* hostContext)
    : core_(bridge), hostContext_(hostContext), uiThread_(std::this_thread::get_id()) {
    rect = ViewRect(0, 0, kDesignWidth, kDesignHeight);
    core_.setViewSize(kDesignWidth, kDesignHeight);
}

NativeEditor::~NativeEditor() { detachPlatform(); }

tresult PLUGIN_API NativeEditor::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

IPtr<Linux::IRunLoop> NativeEditor::findRunLoop() const {
    // Some hosts offer the run loop only through the frame, others only
    // through the context they gave the controller.
    for (FUnknown* source : {static_cast<FUnknown*>(plugFrame), hostContext_.get()}) {
        if (source == nullptr) continue;
        Linux::IRunLoop* loop = nullptr;
        if (source->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk && loop)
            return owned(loop);
    }
    return nullptr;
}

tresult PLUGIN_API NativeEditor::attached(void* parent, FIDString type) {
    if (parent == nullptr || window_ != nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    // Compared with the thread that created this view: hosts call createView
    // on their UI thread, the thread every later call must come on.
    if (std::this_thread::get_id() != uiThread_) return kResultFalse;
    try {
        IPtr<Linux::IRunLoop> loop = findRunLoop();
        if (!loop) return kResultFalse;

        std::unique_ptr<AtspiBridge> accessibility = AtspiBridge::open(core_);
        const std::string plug = accessibility ? accessibility->busName() + ":" + accessibility->rootPath() : "";
        const auto parentWindow = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));
        window_ = x11::ViewWindow::create(parentWindow, rect.getWidth(), rect.getHeight(), plug);
        if (!window_) return kResultFalse;
        accessibility_ = std::move(accessibility);

        // Each registration is remembered as soon as it exists, so that a
        // failure further on takes back exactly what was made.
        runLoop_ = loop;
        IPtr<TimerHandler> timer = owned(new TimerHandler(this));
        if (loop->registerTimer(timer, kTickMilliseconds) != kResultOk) {
            timer->forget();
            detachPlatform();
            return kResultFalse;
        }
        timer_ = timer;
        fdHandler_ = owned(new FdHandler(this));
        // A host that refuses the fd still fires the timer, which pumps as well.
        fdRegistered_ = loop->registerEventHandler(fdHandler_, window_->fd()) == kResultOk;

        CPluginView::attached(parent, type);
        core_.setViewSize(rect.getWidth(), rect.getHeight());
        core_.setPlatform(this);
        core_.setNeedsDisplay();
        core_.poll();
        return kResultTrue;
    } catch (...) {
        detachPlatform();
        return kResultFalse;
    }
}

tresult PLUGIN_API NativeEditor::removed() {
    try {
        detachPlatform();
    } catch (...) {
    }
    CPluginView::removed();
    return kResultTrue;
}

void NativeEditor::detachPlatform() {
    if (runLoop_) {
        if (timer_) runLoop_->unregisterTimer(timer_);
        if (fdHandler_ && fdRegistered_) runLoop_->unregisterEventHandler(fdHandler_);
    }
    if (timer_) timer_->forget();
    if (fdHandler_) fdHandler_->forget();
    timer_ = nullptr;
    fdHandler_ = nullptr;
    fdRegistered_ = false;
    runLoop_ = nullptr;
    const bool wasAttached = window_ != nullptr;
    core_.setPlatform(nullptr);
    accessibility_.reset();
    if (wasAttached) core_.detach();
    if (window_) {
        window_->halt();
        if (dispatching_ > 0)
            retired_.push_back(std::move(window_));
        else
            window_.reset();
    }
}

void NativeEditor::timerFired() {
    try {
        // Some hosts never report the fd readable: the timer drains it too.
        pumpEvents();
        if (!window_) return;
        if (accessibility_) accessibility_->pump();
        core_.poll();
        if (window_ && core_.takeNeedsDisplay()) draw();
    } catch (...) {
    }
}

void NativeEditor::fdReady() {
    // What the input changed is drawn by the next tick: at most one frame per tick.
    try {
        pumpEvents();
    } catch (...) {
    }
}

void NativeEditor::pumpEvents() {
    x11::ViewWindow* window = window_.get();
    if (window == nullptr) return;
    ++dispatching_;
    try {
        window->drain(*this);
    } catch (...) {
        --dispatching_;
        if (dispatching_ == 0) retired_.clear();
        throw;
    }
    --dispatching_;
    if (dispatching_ == 0) retired_.clear();
}

void NativeEditor::draw() {
    // On X11 a view pixel is a device pixel.
    if (cairo_surface_t* frame = core_.composeFrame(1.0)) window_->upload(frame);
}

bool NativeEditor::input(const InputEvent& event) { return core_.handleEvent(event); }

void NativeEditor::exposed() { core_.setNeedsDisplay(); }

void NativeEditor::takeFocus() {
    if (window_) window_->takeFocus();
}

bool NativeEditor::screenOrigin(double& x, double& y) const { return window_ && window_->screenOrigin(x, y); }

bool NativeEditor::shiftHeld() const { return window_ && window_->shiftHeld(); }

tresult PLUGIN_API NativeEditor::onWheel(float distance) {
    try {
        return core_.wheel(core_.pointer(), distance, shiftHeld()) ? kResultTrue : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

std::int32_t hostKeyCode(char16 key, int16 virtualKey) noexcept {
    switch (virtualKey) {
        case kHostTab: return keycode::kTab;
        case kHostReturn:
        case kHostEnter: return keycode::kReturn;
        case kHostEscape: return keycode::kEscape;
        case kHostLeft: return keycode::kLeft;
        case kHostUp: return keycode::kUp;
        case kHostRight: return keycode::kRight;
        case kHostDown: return keycode::kDown;
        default: break;
    }
    if (key >= 128) return 0;
    return key >= u'a' && key <= u'z' ? key - 0x20 : key;
}

InputEvent hostKeyEvent(char16 key, int16 virtualKey, int16 modifiers) {
    InputEvent event;
    event.code = EventCode::keyDown;
    event.key = hostKeyCode(key, virtualKey);
    event.modifiers.shift = (modifiers & kHostShift) != 0;
    event.modifiers.option = (modifiers & kHostAlternate) != 0;
    event.modifiers.command = (modifiers & kHostControl) != 0;
    switch (virtualKey) {
        case kHostBack: event.textKey = TextKey::backspace; break;
        case kHostDelete: event.textKey = TextKey::deleteForward; break;
        case kHostLeft: event.textKey = TextKey::left; break;
        case kHostRight: event.textKey = TextKey::right; break;
        case kHostHome: event.textKey = TextKey::home; break;
        case kHostEnd: event.textKey = TextKey::end; break;
        default:
            if (event.modifiers.command && (key == u'a' || key == u'A')) event.textKey = TextKey::selectAll;
            break;
    }
    // What the key types into value entry; shortcuts and control characters type nothing.
    const bool printable = key >= 0x20 && key != 0x7f && !(key >= 0xd800 && key < 0xe000);
    if (printable && !event.modifiers.command && !event.modifiers.option)
        event.text.assign(1, static_cast<char16_t>(key));
    return event;
}

tresult PLUGIN_API NativeEditor::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    try {
        // Through the event entry, so that an open value entry gets its keys.
        return core_.handleEvent(hostKeyEvent(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
    } catch (...) {
        return kResultFalse;
    }
}

tresult PLUGIN_API NativeEditor::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kResultFalse;
    const int width = newSize->getWidth();
    const int height = newSize->getHeight();
    if (width < kMinimumWidth || width > kMaximumWidth || std::abs(height - heightFor(width)) > 1)
        return kResultFalse;
    try {
        core_.resized(width, height);
    } catch (...) {
        return kResultFalse;
    }
    CPluginView::onSize(newSize);
    if (window_) window_->resize(width, height);
    return kResultTrue;
}

tresult PLUGIN_API NativeEditor::onFocus(TBool state) {
    if (state && window_) window_->takeFocus();
    return kResultTrue;
}

tresult PLUGIN_API NativeEditor::canResize() { return kResultTrue; }

tresult PLUGIN_API NativeEditor::checkSizeConstraint(ViewRect* constraint) {
    if (constraint == nullptr) return kInvalidArgument;
    int width = std::max(kMinimumWidth, constraint->getWidth());
    width = std::min(width, kMaximumWidth);
    constraint->right = constraint->left + width;
    constraint->bottom = constraint->top + heightFor(width);
    return kResultTrue;
}

tresult PLUGIN_API NativeEditor::setContentScaleFactor(ScaleFactor factor) {
    if (!std::isfinite(factor) || factor < 0.5f || factor > 4.0f) return kResultFalse;
    ViewRect wanted(0, 0, static_cast<int32>(std::lround(kDesignWidth * static_cast<double>(factor))),
                    static_cast<int32>(std::lround(kDesignHeight * static_cast<double>(factor))));
    if (plugFrame != nullptr) {
        const tresult answer = plugFrame->resizeView(this, &wanted);
        if (answer != kResultTrue) return answer;
    }
    return onSize(&wanted);
}

IPlugView* create_native_editor(EditorBridge& bridge, FUnknown* hostContext) {
    return new NativeEditor(bridge, hostContext);
}

}  // namespace veyra::kest
