// veyra-editor-host: opens the plug-in's editor the way a Linux host does,
// in a top-level X11 window with the host's run loop, while audio plays
// through the processor on a second thread. Each profile reproduces a quirk
// of real hosts; any failure or X error ends the run with status 1.
#include "tools/editor_host/audio_thread.h"
#include "tools/editor_host/host_run_loop.h"
#include "tools/editor_host/host_window.h"
#include "tools/harness/harness_error.h"
#include "tools/harness/plugin_instance.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace veyra;
using editor_host::HostRunLoop;
using editor_host::HostWindow;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Used both for the processor's set-up and for the audio thread, which must agree. A block of 512
// frames at 48000 Hz lasts about 10.7 ms.
constexpr int kSampleRate = 48000;
constexpr int kBlockSize = 512;
// The names main() accepts. A name added here without a branch in runProfile() runs fullSession(),
// as default, timer-only and host-context-loop do; those differ only in the switches runProfile()
// sets.
constexpr const char* kProfiles[] = {"default",   "timer-only",         "size-before-attach", "duplicate-fd",
                                     "two-editors", "removed-with-input", "cycles",             "host-context-loop"};

// Filled by main() from the command line. An empty shots folder turns screenshots off, and a
// script, when given, replaces the profile's session.
struct Options {
    std::string plugin;
    std::string profile = "default";
    std::string shots;
    std::string script;
    bool silence = false;
    bool noAudio = false;
    double seconds = 1.5;
};

const char* usage() {
    return "usage: veyra-editor-host [options]\n"
           "  --plugin PATH    the .vst3 bundle to load (default: the one this build makes)\n"
           "  --profile NAME   default, timer-only, size-before-attach, duplicate-fd, two-editors,\n"
           "                   removed-with-input, cycles or host-context-loop\n"
           "  --shots DIR      write PNG screenshots of the editor into DIR\n"
           "  --silence        play silence instead of noise with resonances\n"
           "  --no-audio       process nothing, as a host with its transport stopped: the editor\n"
           "                   gets no display packets\n"
           "  --seconds S      how long audio plays before the first screenshot (default 1.5)\n"
           "  --script FILE    instead of the profile's session, open one editor and do what FILE\n"
           "                   says, one action a line ('#' starts a comment):\n"
           "                     click X Y     press and release the left button at a point in\n"
           "                                   design units (1000 x 614), through XTest\n"
           "                     leave         move the pointer off the editor\n"
           "                     set ID VALUE  set a parameter (normalized) as host automation does\n"
           "                     scale F       set the view's content scale, as on a HiDPI screen\n"
           "                     shot NAME     wait until the picture is still, then write\n"
           "                                   NAME.png into the --shots folder\n";
}

// A check of this host that did not hold. Its own type lets main() report it as FAIL with the
// profile's name, apart from harness errors.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws, so a failed check unwinds through ~Editor and ~Host and the view is still removed in
// order. The message is built even when the condition holds, so its arguments must be valid in
// both cases.
void expect(bool condition, const std::string& what) {
    if (!condition) throw Failure(what);
}

// The editor's height at a given width, from the 1000 x 614 design and rounded to the nearest
// pixel: 1500 gives 921, and 1250 gives 767.5, which rounds to 768.
int heightFor(int width) { return static_cast<int>(std::lround(width * 614.0 / 1000.0)); }

// The count includes the entries "." and ".." and the descriptor opendir() itself uses. That
// excess is the same each time, so only differences between two counts mean something. Gives 0
// when the folder cannot be opened.
std::size_t openFds() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Drains the host's own connection when the run loop finds it readable.
class DisplayDrain final : public Linux::IEventHandler {
public:
    explicit DisplayDrain(Display* display) : display_(display) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override {
        // Reads until nothing is pending: events Xlib has already moved into its own queue no
        // longer make the fd readable, so one left behind could wait until new data arrives.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
            *obj = static_cast<Linux::IEventHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Drains live on the stack of the function that registers them, so references are not counted.
    // They must be unregistered before they go out of scope.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Display* display_;
};

// One open editor with what it needs to run. Members are destroyed in reverse order, so the view
// goes before the window it sits in and the instance goes last. The view holds pointers to the
// window as its frame, and the audio thread is given the instance.
struct Editor {
    std::unique_ptr<harness::PluginInstance> instance;
    std::unique_ptr<editor_host::AudioThread> audio;
    std::unique_ptr<HostWindow> window;
    IPtr<IPlugView> view;
    // The host's list of instances whose messages it delivers.
    std::vector<harness::PluginInstance*>* pumped = nullptr;

    ~Editor() {
        // A failed run still takes things down in host order.
        if (view) {
            // After Host::close() the view is already null and this is skipped, so removed() is
            // not called twice.
            view->removed();
            view->setFrame(nullptr);
            view = nullptr;
        }
        if (audio) audio->stop();
        // Taken off the list before the instance is destroyed; otherwise the next Host::run()
        // would pump a dangling pointer.
        if (pumped != nullptr) std::erase(*pumped, instance.get());
    }
};

// The simulated host: X connection, run loop, plug-in module and the list of running instances.
// Editors point into it, at the loop and at instances_, so each must be destroyed before the Host
// is. Nothing reaches the plug-in's timers, fds or queued messages unless run() is called,
// directly or through one of the waiting methods.
class Host {
public:
    Host(Options options, editor_host::RunLoopQuirks quirks, bool frameOffersRunLoop)
        : options_(std::move(options)), loop_(quirks), frameOffersRunLoop_(frameOffersRunLoop) {
        // The connection comes first, so a missing display is reported before the plug-in is
        // loaded. If loading throws, the members already built are released, the connection among
        // them.
        connection_.reset(XOpenDisplay(nullptr));
        if (!connection_) throw Failure("cannot open the X display (is DISPLAY set?)");
        display_ = connection_.get();
        // The false makes the pointer take over the reference the new object starts with instead
        // of adding a second one.
        context_ = IPtr<harness::HostContext>(new harness::HostContext, false);
        module_ = harness::PluginModule::load(options_.plugin, context_);
    }
    // Lets go of the module while the context and the display connection still exist, as the body
    // runs before the members are destroyed.
    ~Host() { module_.reset(); }

    Display* display() const { return display_; }
    HostRunLoop& loop() { return loop_; }
    const Options& options() const { return options_; }

    // Brings an instance up in host order: buses, set-up, active, processing, then audio, and only
    // then the view, so the editor opens on a processor that is already running. With attach false
    // the view has neither frame nor parent yet, and the caller must call attach() before waiting
    // for a picture.
    std::unique_ptr<Editor> openEditor(const std::string& title, bool attach = true) {
        auto editor = std::make_unique<Editor>();
        harness::InstanceOptions instanceOptions;
        // Messages wait in a queue until run() pumps the instance, so they are delivered on the
        // main thread and not from within the audio thread.
        instanceOptions.delivery = harness::MessageDelivery::queued;
        editor->instance = harness::PluginInstance::create(module_, instanceOptions);
        auto& instance = *editor->instance;
        // The processor is asked for two stereo inputs and one stereo output.
        SpeakerArrangement inputs[] = {SpeakerArr::kStereo, SpeakerArr::kStereo};
        SpeakerArrangement outputs[] = {SpeakerArr::kStereo};
        expect(instance.setBusArrangements(inputs, outputs) == kResultOk, "stereo refused");
        ProcessSetup setup{kRealtime, kSample32, kBlockSize, static_cast<SampleRate>(kSampleRate)};
        expect(instance.setupProcessing(setup) == kResultOk, "setupProcessing refused");
        expect(instance.setActive(true) == kResultOk, "setActive refused");
        const tresult processing = instance.setProcessing(true);
        // kNotImplemented passes too, because it is what the SDK's own base class answers when a
        // plug-in does not override setProcessing().
        expect(processing == kResultOk || processing == kNotImplemented, "setProcessing refused");
        instances_.push_back(&instance);
        // Set right after the instance joins the list, so that ~Editor takes it off again if a
        // later step throws.
        editor->pumped = &instances_;
        if (!options_.noAudio) {
            editor->audio =
                std::make_unique<editor_host::AudioThread>(instance, kSampleRate, kBlockSize, options_.silence);
            editor->audio->start();
        }

        editor->view = instance.createView("editor");
        expect(static_cast<bool>(editor->view), "createView(\"editor\") gave no view");
        expect(editor->view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
               "X11EmbedWindowID not supported");
        ViewRect size;
        expect(editor->view->getSize(&size) == kResultTrue, "getSize failed");
        // Side by side (nothing of one may cover another: screenshots read the screen).
        const int slot = static_cast<int>(instances_.size()) - 1;
        // The windows are stacked downwards, 650 pixels apart: the second editor opens at y = 650,
        // which leaves 36 pixels below a first one 614 high. The slot comes from the number of
        // live instances, this one included.
        editor->window = std::make_unique<HostWindow>(display_, 0, slot * 650, size.getWidth(), size.getHeight(), title);
        // With null here the frame answers no IRunLoop, which is what the host-context-loop
        // profile runs with.
        editor->window->setRunLoop(frameOffersRunLoop_ ? &loop_ : nullptr);
        if (attach) this->attach(*editor);
        return editor;
    }

    void attach(Editor& editor) {
        // The frame is set before attached(), because the view asks the frame for the run loop and
        // may need it as soon as it is attached.
        expect(editor.view->setFrame(editor.window.get()) == kResultTrue, "setFrame failed");
        // For this platform type the parent is the X window's number carried in a pointer, not the
        // address of anything.
        const auto parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(editor.window->window()));
        expect(editor.view->attached(parent, kPlatformTypeX11EmbedWindowID) == kResultTrue, "attached refused");
        XSync(display_, False);
        expect(editor.window->child() != None, "no child window after attached");
    }

    // Takes an editor down in host order and checks each step. The view goes while audio is still
    // playing, as it does when a user closes the window. Ownership moves in here, so the window
    // and the instance are destroyed on return, and ~Editor finds no view left to remove.
    void close(std::unique_ptr<Editor> editor) {
        expect(editor->view->removed() == kResultTrue, "removed failed");
        editor->view->setFrame(nullptr);
        editor->view = nullptr;
        XSync(display_, False);
        expect(editor->window->child() == None, "the editor's window outlived removed()");
        if (editor->audio) {
            // The failure count is read once the thread has stopped, so it covers the last block
            // too.
            editor->audio->stop();
            expect(editor->audio->failures() == 0, "processing failed while the editor was open");
        }
        editor->instance->shutdown();
    }

    // Runs the host for a while: its run loop, the harness's timers and
    // message delivery (display packets) and its own X events.
    void run(milliseconds duration) {
        // The end is fixed once, so time spent in callbacks counts towards the duration. A
        // callback that runs past the end is not cut short.
        const auto end = Clock::now() + duration;
        while (true) {
            const auto now = Clock::now();
            if (now >= end) break;
            // Waits 16 ms at the most, so the harness pump below keeps its pace even when no timer
            // or fd wakes the loop, and less when the end is nearer.
            loop_.runOnce(std::min(end, now + milliseconds(16)), ConnectionNumber(display_));
            // Done whatever runOnce() returned: a round trip such as XSync may already have pulled
            // events into Xlib's queue, and those do not make the fd readable.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
            }
            // The first pass pumps at once, since the member starts at the clock's epoch. The next
            // time is counted from after the pumping, so a slow pump does not build up a backlog.
            // It carries over between calls, so many short runs do not pump more often than one
            // long run.
            if (Clock::now() >= nextHarnessPump_) {
                for (auto* instance : instances_) instance->pumpRunLoop();
                nextHarnessPump_ = Clock::now() + milliseconds(16);
            }
        }
        // Checked at the end of each run, so an error is reported close to the step that caused
        // it.
        expect(editor_host::xErrorCount() == 0, "X errors occurred");
    }

    // Runs until the editor shows its picture at the window's current size:
    // the bottom-right corner is painted (the window starts black there).
    void waitDrawn(const Editor& editor, const std::string& when) {
        // Gives up after 10 seconds. The host runs for 20 ms before each look, since the editor
        // can only draw while its loop turns.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            run(milliseconds(20));
            if (cornerPainted(editor)) return;
        }
        throw Failure("the editor did not draw " + when);
    }

    bool cornerPainted(const Editor& editor) {
        int width = 0;
        int height = 0;
        if (!editor.window->childSize(width, height)) return false;
        // Takes a 2 x 2 block just inside the corner, at (996, 610) for a 1000 x 614 window, and
        // looks at its first pixel.
        XImage* image = XGetImage(display_, editor.window->child(), width - 4, height - 4, 2, 2, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Only the low 24 bits are colour in the usual layout; the mask drops the padding byte,
        // which could be set on a black pixel.
        return (pixel & 0xffffff) != 0;
    }

    void screenshot(const Editor& editor, const std::string& name) {
        // Without --shots nothing is written and nothing fails, so the sessions can call this
        // freely.
        if (options_.shots.empty()) return;
        const std::string path = options_.shots + "/" + name + ".png";
        expect(editor.window->screenshot(path), "cannot write " + path);
        std::printf("screenshot %s\n", path.c_str());
    }

    // A left click at a point in design units, through XTest as a user's
    // mouse would, so the press arrives after the motion to it.
    void click(const Editor& editor, double x, double y) {
        int width = 0;
        int height = 0;
        expect(editor.window->childSize(width, height), "no editor window to click");
        // Pixels per design unit. At a width of 2000 this is 2, so the point (500, 300) lands on
        // pixel (1000, 600).
        const double unit = width / 1000.0;
        int rootX = 0;
        int rootY = 0;
        Window unused = None;
        // XTest moves the pointer in root window coordinates, so the point is translated from the
        // child window. That keeps the click right wherever the window ended up on the screen.
        expect(XTranslateCoordinates(display_, editor.window->child(), DefaultRootWindow(display_),
                                     static_cast<int>(std::floor(x * unit)), static_cast<int>(std::floor(y * unit)),
                                     &rootX, &rootY, &unused) != 0,
               "cannot place the click");
        requireXTest();
        XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        // Makes sure the server has handled the fake events before the loop runs; the 50 ms then
        // let the editor read and act on them.
        XSync(display_, False);
        run(milliseconds(50));
    }

    // The pointer to the screen's far corner, off every editor window.
    void pointerAway() {
        // A pointer resting on the editor would leave a hover effect in later pictures.
        requireXTest();
        const int screen = DefaultScreen(display_);
        XTestFakeMotionEvent(display_, screen, DisplayWidth(display_, screen) - 1, DisplayHeight(display_, screen) - 1,
                             CurrentTime);
        XSync(display_, False);
        run(milliseconds(50));
    }

    // Runs until two captures agree with at least three ticks of the run
    // loop's timers between them: each tick drains the editor's input and
    // draws what changed, so what was clicked is shown and eased changes
    // such as hover have settled.
    void waitStill(const Editor& editor) {
        struct Destroy {
            void operator()(XImage* image) const { XDestroyImage(image); }
        };
        std::unique_ptr<XImage, Destroy> last;
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < end) {
            // The firing count covers the timers of all open editors. The inner loop also watches
            // the deadline, so an editor whose timer has stopped ends in the failure below rather
            // than in an endless wait.
            const std::uint64_t ticks = loop_.timerFirings() + 3;
            while (loop_.timerFirings() < ticks && Clock::now() < end) run(milliseconds(20));
            int width = 0;
            int height = 0;
            if (!editor.window->childSize(width, height)) continue;
            std::unique_ptr<XImage, Destroy> now(XGetImage(display_, editor.window->child(), 0, 0,
                                                           static_cast<unsigned>(width),
                                                           static_cast<unsigned>(height), AllPlanes, ZPixmap));
            if (!now) continue;
            const auto bytes = [](const XImage& image) {
                return static_cast<std::size_t>(image.bytes_per_line) * static_cast<std::size_t>(image.height);
            };
            // The sizes are compared first because memcmp needs both buffers to be equally long.
            // The corner test comes on top, so two equal captures of a window that is still black
            // do not count as settled.
            if (last && last->width == now->width && last->height == now->height && bytes(*last) == bytes(*now) &&
                std::memcmp(last->data, now->data, bytes(*now)) == 0 && cornerPainted(editor))
                return;
            last = std::move(now);
        }
        throw Failure("the editor's picture did not settle");
    }

    // The host sizes the view as a user dragging the window corner would:
    // constraint, window, onSize; the picture must follow at 1000:614.
    void sweepSizes(Editor& editor) {
        // From the smallest width to the largest, both of which the limit checks below rely on as
        // well.
        for (const int width : {500, 617, 777, 1000, 1234, 1500, 2000, 2500, 3000, 3500, 4000}) {
            ViewRect wanted(0, 0, width, width / 2);  // any height: the constraint decides
            expect(editor.view->checkSizeConstraint(&wanted) == kResultTrue, "checkSizeConstraint failed");
            // One pixel of slack in the height allows for a plug-in that rounds differently. For
            // width 617 the exact height is 378.8, so 378, 379 and 380 pass.
            expect(wanted.getWidth() == width && std::abs(wanted.getHeight() - heightFor(width)) <= 1,
                   "constraint for width " + std::to_string(width) + " gave " + std::to_string(wanted.getWidth()) +
                       "x" + std::to_string(wanted.getHeight()));
            // A user's drag changes the host's window first, and the view hears about it
            // afterwards.
            editor.window->resize(wanted.getWidth(), wanted.getHeight());
            expect(editor.view->onSize(&wanted) == kResultTrue, "onSize refused " + std::to_string(width));
            waitDrawn(editor, "at width " + std::to_string(width));
            int w = 0;
            int h = 0;
            expect(editor.window->childSize(w, h), "child window lost");
            expect(w == width && std::abs(h - heightFor(width)) <= 1,
                   "window is " + std::to_string(w) + "x" + std::to_string(h) + " at width " + std::to_string(width));
            ViewRect reported;
            // The view's own idea of its size must match what the server says, here without slack.
            editor.view->getSize(&reported);
            expect(reported.getWidth() == w && reported.getHeight() == h, "getSize disagrees with the window");
            std::printf("size %dx%d ok\n", w, h);
        }
        // Limits hold for a user dragging past them.
        for (const auto& [asked, expected] : {std::pair{120, 500}, std::pair{9000, 4000}}) {
            // Asks for squares outside the range: 120 x 120 must come back as 500 x 307 and 9000 x
            // 9000 as 4000 x 2456. Only the constraint is tested, so the window keeps its size.
            ViewRect wanted(0, 0, asked, asked);
            editor.view->checkSizeConstraint(&wanted);
            expect(wanted.getWidth() == expected && wanted.getHeight() == heightFor(expected),
                   "constraint past the limits");
        }
    }

    // The host's content scale: the view asks the frame for its new size.
    void scaleTo(Editor& editor, float factor) {
        FUnknownPtr<IPlugViewContentScaleSupport> scale(editor.view);
        expect(static_cast<bool>(scale), "no IPlugViewContentScaleSupport");
        expect(scale->setContentScaleFactor(factor) == kResultTrue, "setContentScaleFactor refused");
        // The expected size follows from the factor alone, not from the size before the call: a
        // factor of 2 gives 2000 x 1228 even when the sweep left the window 4000 wide.
        const int width = static_cast<int>(std::lround(1000 * factor));
        waitDrawn(editor, "after the content scale changed");
        int w = 0;
        int h = 0;
        // Both numbers must match exactly, and they are read from the server rather than from the
        // view.
        expect(editor.window->childSize(w, h) && w == width && h == heightFor(width),
               "content scale did not size the window");
    }

private:
    void requireXTest() {
        // The four results are not used, but the call needs somewhere to put them. Without the
        // extension no fake input can be sent, so the session fails here with a clear message.
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        expect(XTestQueryExtension(display_, &event, &error, &major, &minor) != 0, "no XTEST on this server");
    }

    struct CloseDisplay {
        void operator()(Display* display) const { XCloseDisplay(display); }
    };

    Options options_;
    HostRunLoop loop_;
    bool frameOffersRunLoop_;
    // Closed last, after the module and everything the plug-in made.
    std::unique_ptr<Display, CloseDisplay> connection_;
    // The same connection as connection_, kept as a plain pointer for the Xlib calls. It does not
    // own it.
    Display* display_ = nullptr;
    IPtr<harness::HostContext> context_;
    std::shared_ptr<harness::PluginModule> module_;
    // Not owned: openEditor() adds each instance and ~Editor erases it.
    std::vector<harness::PluginInstance*> instances_;
    Clock::time_point nextHarnessPump_{};
};

// Turns --seconds into whole milliseconds, so the default of 1.5 becomes 1500.
milliseconds audioTime(const Options& options) { return milliseconds(static_cast<long>(options.seconds * 1000)); }

// Opens, plays, sweeps the sizes, scales, takes pictures, closes.
void fullSession(Host& host, const std::string& tag) {
    auto editor = host.openEditor("Veyra editor host");
    host.waitDrawn(*editor, "after attached");
    // Lets audio play before the first picture, so the displays have something to show.
    host.run(audioTime(host.options()));
    host.screenshot(*editor, tag + "-1000x614");
    host.sweepSizes(*editor);
    // The sweep ended at width 4000, so this also proves that the scale brings the window back to
    // 2000 x 1228.
    host.scaleTo(*editor, 2.0f);
    host.run(milliseconds(300));
    host.screenshot(*editor, tag + "-2000x1228");
    host.scaleTo(*editor, 1.0f);
    host.close(std::move(editor));
}

void profileSizeBeforeAttach(Host& host) {
    auto editor = host.openEditor("Veyra editor host", false);
    // Sizes arrive before the window exists, the scale even before the frame.
    FUnknownPtr<IPlugViewContentScaleSupport> scale(editor->view);
    // With no frame set, the view has nobody to ask for a new size and must keep it itself: 1.25
    // makes getSize() report 1250 x 768.
    expect(scale && scale->setContentScaleFactor(1.25f) == kResultTrue, "scale before attached refused");
    ViewRect size;
    editor->view->getSize(&size);
    expect(size.getWidth() == 1250 && size.getHeight() == heightFor(1250), "scale before attached not applied");
    ViewRect wanted(0, 0, 1500, heightFor(1500));
    // The later size wins over the scaled one, so the view must open at 1500 x 921 and not at 1250
    // x 768.
    expect(editor->view->onSize(&wanted) == kResultTrue, "onSize before attached refused");
    // The host does this itself: the window was made at the size the view had when it was created,
    // and the view has no frame to request another.
    editor->window->resize(1500, heightFor(1500));
    host.attach(*editor);
    int w = 0;
    int h = 0;
    expect(editor->window->childSize(w, h) && w == 1500 && h == heightFor(1500),
           "the window did not open at the size given before attached");
    host.waitDrawn(*editor, "at the size given before attached");
    host.run(audioTime(host.options()));
    host.screenshot(*editor, "size-before-attach-1500x921");
    host.close(std::move(editor));
}

// The loop refuses an fd that is registered already. The host's own
// connection is registered first; each editor brings its own connection.
void profileDuplicateFd(Host& host) {
    // Registered before the first editor opens, so an editor that watched the host's connection
    // instead of its own would be refused and counted.
    DisplayDrain drain(host.display());
    expect(host.loop().registerEventHandler(&drain, ConnectionNumber(host.display())) == kResultOk,
           "the host could not register its own fd");
    auto first = host.openEditor("Veyra editor host 1");
    auto second = host.openEditor("Veyra editor host 2");
    host.run(audioTime(host.options()));
    expect(host.loop().refusedRegistrations() == 0, "an editor shared an fd that was registered already");
    // Three means the drain and one handler for each of the two editors.
    expect(host.loop().handlerCount() == 3, "not every editor registered its fd");
    host.waitDrawn(*first, "with the first editor");
    host.waitDrawn(*second, "with the second editor");

    // A stale registration on the fd number the next editor will get: its
    // fd is refused, and the timer alone keeps it going.
    const int next = dup(0);
    // dup() hands out the lowest free number, and closing it frees that number again. The next
    // descriptor opened gets it, so nothing else may open one before the third editor connects.
    close(next);
    DisplayDrain stale(host.display());
    expect(host.loop().registerEventHandler(&stale, next) == kResultOk, "stale registration failed");
    auto third = host.openEditor("Veyra editor host 3");
    expect(host.loop().refusedRegistrations() == 1, "the third editor's fd was not the one expected");
    host.waitDrawn(*third, "without its fd handler");
    host.run(milliseconds(300));
    // The third editor closes while the stale entry is still registered, so it must cope with
    // never having had a handler of its own.
    host.close(std::move(third));
    // Both drains are local objects, and runProfile() expects an empty loop afterwards, so each is
    // unregistered by hand.
    host.loop().unregisterEventHandler(&stale);
    host.close(std::move(second));
    host.close(std::move(first));
    host.loop().unregisterEventHandler(&drain);
}

void profileTwoEditors(Host& host) {
    auto first = host.openEditor("Veyra editor host 1");
    auto second = host.openEditor("Veyra editor host 2");
    host.waitDrawn(*first, "with two open");
    host.waitDrawn(*second, "with two open");
    host.run(audioTime(host.options()));
    host.screenshot(*first, "two-editors-first");
    host.screenshot(*second, "two-editors-second");
    // Only the second editor is resized; the first keeps its size until it is closed.
    ViewRect wanted(0, 0, 1500, heightFor(1500));
    second->window->resize(1500, heightFor(1500));
    expect(second->view->onSize(&wanted) == kResultTrue, "onSize refused");
    host.waitDrawn(*second, "after resizing the second");
    // Closes the older one first, so anything the two editors wrongly shared would be gone while
    // the second still needs it.
    host.close(std::move(first));
    host.run(milliseconds(200));
    host.waitDrawn(*second, "after the first closed");
    host.close(std::move(second));
}

// Input reaches the editor's connection and waits there unread when the
// host removes the view; nothing of it may run afterwards.
void profileRemovedWithInput(Host& host) {
    auto editor = host.openEditor("Veyra editor host");
    host.waitDrawn(*editor, "after attached");
    // Lets the editor settle, so that what its connection holds at removal is the input sent
    // below.
    host.run(milliseconds(500));
    Display* display = host.display();
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    expect(XTestQueryExtension(display, &event, &error, &major, &minor) != 0, "no XTEST on this server");
    const int screen = DefaultScreen(display);
    // These are screen coordinates. The first editor's window is placed at 0, 0, so the point
    // falls inside the editor.
    XTestFakeMotionEvent(display, screen, 500, 300, CurrentTime);
    for (int i = 0; i < 3; ++i) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    }
    XTestFakeMotionEvent(display, screen, 520, 310, CurrentTime);
    // Button 4 is one step of the wheel upwards in X, so motion, clicks, wheel and keys are all
    // waiting at once.
    XTestFakeButtonEvent(display, 4, True, CurrentTime);
    XTestFakeButtonEvent(display, 4, False, CurrentTime);
    // XTest sends key codes, which depend on the server's keyboard map, so the Tab symbol is
    // looked up first.
    const KeyCode tab = XKeysymToKeycode(display, XK_Tab);
    XTestFakeKeyEvent(display, tab, True, CurrentTime);
    XTestFakeKeyEvent(display, tab, False, CurrentTime);
    // The server has handled the input once this returns. The run loop is not turned between here
    // and removed(), so the editor gets no callback in which to read it.
    XSync(display, False);
    expect(editor->view->removed() == kResultTrue, "removed failed");
    // Must hold as soon as removed() returns, since the host is free to turn its loop right after.
    expect(host.loop().timerCount() == 0 && host.loop().handlerCount() == 0,
           "removed() left registrations in the run loop");
    // Turns the loop with the view removed but not yet released; run() fails if this brings an X
    // error.
    host.run(milliseconds(300));
    editor->view->setFrame(nullptr);
    // Cleared by hand so that ~Editor does not call removed() a second time when the old editor is
    // replaced.
    editor->view = nullptr;
    // Back to the first state: it opens again in a fresh window.
    editor = host.openEditor("Veyra editor host again");
    // The assignment builds the new editor before it destroys the old one. Both instances are
    // listed while it opens, so its window goes to y = 650.
    host.waitDrawn(*editor, "when opened again");
    host.close(std::move(editor));
    XTestFakeMotionEvent(display, screen, 1500, 1500, CurrentTime);
    XSync(display, False);
}

void profileCycles(Host& host) {
    // Instance, audio and host window stay up through the cycles; only views come and go. The view
    // made here was not attached and is released when the first cycle puts its own in place.
    auto editor = host.openEditor("Veyra editor host", false);
    // One X connection per open editor: every cycle must give its fd back.
    const std::size_t fdsBefore = openFds();
    for (int cycle = 0; cycle < 20; ++cycle) {
        // A fresh view each time, as a host makes one whenever the user opens the editor again.
        editor->view = editor->instance->createView("editor");
        expect(static_cast<bool>(editor->view), "createView failed in cycle " + std::to_string(cycle));
        host.attach(*editor);
        host.waitDrawn(*editor, "in cycle " + std::to_string(cycle));
        expect(editor->view->removed() == kResultTrue, "removed failed");
        editor->view->setFrame(nullptr);
        editor->view = nullptr;
        // Checked in each cycle, so a leftover is reported with the cycle that caused it and not
        // just as a total at the end.
        expect(host.loop().timerCount() == 0 && host.loop().handlerCount() == 0,
               "cycle " + std::to_string(cycle) + " left registrations behind");
        XSync(host.display(), False);
        expect(editor->window->child() == None, "cycle " + std::to_string(cycle) + " left its window behind");
    }
    // The count must match exactly: a single descriptor lost per cycle would show as 20 more.
    expect(openFds() == fdsBefore, "open/close cycles leaked file descriptors (" + std::to_string(fdsBefore) +
                                       " before, " + std::to_string(openFds()) + " after)");
    std::printf("20 cycles ok\n");
    // The instance must still give a working editor after the cycles, and close() needs a view to
    // remove.
    editor->view = editor->instance->createView("editor");
    host.attach(*editor);
    host.waitDrawn(*editor, "after the cycles");
    host.close(std::move(editor));
}

// One editor driven by the --script actions: what a user clicks and a host
// automates, with screenshots between.
void scriptSession(Host& host, const std::string& file) {
    // The script is opened before the editor, so a wrong path fails without starting audio. Its
    // lines are read and checked one at a time, so a mistake further down shows up only after the
    // actions above it have run.
    std::ifstream in(file);
    expect(static_cast<bool>(in), "cannot read the script " + file);
    auto editor = host.openEditor("Veyra editor host");
    host.waitDrawn(*editor, "after attached");
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Without a '#' find() gives npos, and substr() then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string action;
        // Blank lines and lines with only a comment are skipped, but they were counted, so
        // messages carry the line number an editor shows.
        if (!(words >> action)) continue;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        if (action == "click") {
            double x = 0.0;
            double y = 0.0;
            // The far edges are excluded: 999.9 is still inside, while 1000 would fall on the
            // first pixel past the window.
            expect(static_cast<bool>(words >> x >> y) && x >= 0.0 && x < 1000.0 && y >= 0.0 && y < 614.0,
                   where + "click needs a point inside 1000 x 614");
            host.click(*editor, x, y);
        } else if (action == "leave") {
            host.pointerAway();
        } else if (action == "set") {
            ParamID id = 0;
            double value = 0.0;
            expect(static_cast<bool>(words >> id >> value), where + "set needs an id and a normalized value");
            // The value goes to the instance as it stands; the script does not check its range.
            expect(editor->instance->setParamNormalized(id, value) == kResultOk,
                   where + "the controller refused parameter " + std::to_string(id));
        } else if (action == "scale") {
            float factor = 0.0f;
            expect(static_cast<bool>(words >> factor), where + "scale needs a factor");
            host.scaleTo(*editor, factor);
        } else if (action == "shot") {
            std::string name;
            expect(static_cast<bool>(words >> name), where + "shot needs a name");
            // A click or a set just before may still be changing the picture, so the shot waits
            // for it to settle.
            host.waitStill(*editor);
            host.screenshot(*editor, name);
        } else {
            throw Failure(where + "unknown action \"" + action + "\"");
        }
        std::string rest;
        // Words left over make the line fail: "click 10 20 30" runs the click and then stops at
        // "30".
        const bool more = static_cast<bool>(words >> rest);
        expect(!more, where + "unexpected \"" + rest + "\"");
    }
    host.close(std::move(editor));
}

// Sets the loop's switches from the profile, runs one session and then checks what should be left
// behind. The result is 0 or an exception, which main() turns into status 1.
int runProfile(const Options& options) {
    editor_host::RunLoopQuirks quirks;
    quirks.deliverFdEvents = options.profile != "timer-only";
    quirks.refuseDuplicateFds = options.profile == "duplicate-fd";
    const bool frameLoop = options.profile != "host-context-loop";
    Host host(options, quirks, frameLoop);

    // A script takes the place of the profile's session, but the switches above still apply, so a
    // script can run under timer-only, for instance.
    if (!options.script.empty())
        scriptSession(host, options.script);
    else if (options.profile == "size-before-attach")
        profileSizeBeforeAttach(host);
    else if (options.profile == "duplicate-fd")
        profileDuplicateFd(host);
    else if (options.profile == "two-editors")
        profileTwoEditors(host);
    else if (options.profile == "removed-with-input")
        profileRemovedWithInput(host);
    else if (options.profile == "cycles")
        profileCycles(host);
    else
        fullSession(host, options.profile);

    // Shows that the editor drew and reacted on timers alone, since the session above passed
    // without a single fd event.
    if (options.profile == "timer-only") expect(host.loop().fdDispatches() == 0, "fd events were delivered");
    // The session's editors are destroyed by now, so a timer or handler still listed would point
    // at an object that is gone.
    expect(host.loop().timerCount() == 0 && host.loop().handlerCount() == 0, "registrations outlived the editors");
    expect(editor_host::xErrorCount() == 0, "X errors occurred");
    std::printf("profile %s ok\n", options.profile.c_str());
    return 0;
}

// The built-in path when the build defines one, otherwise the user's own plug-in folder. Empty
// when HOME is not set either, and then --plugin has to name the bundle.
std::string defaultPlugin() {
#ifdef VEYRA_BUILT_PLUGIN
    return VEYRA_BUILT_PLUGIN;
#else
    const char* home = std::getenv("HOME");
    return home != nullptr ? std::string(home) + "/.vst3/VeyraLumetta.vst3" : std::string();
#endif
}

}  // namespace

// Status 0 means the profile passed or help was asked for, 1 that the run failed, and 2 that the
// command line was wrong.
int main(int argc, char** argv) {
    Options options;
    options.plugin = defaultPlugin();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that lacks its value matches no branch and is reported as an unknown argument:
        // "--plugin" as the last word ends with status 2.
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue) {
            options.plugin = argv[++i];
        } else if (arg == "--profile" && hasValue) {
            options.profile = argv[++i];
        } else if (arg == "--shots" && hasValue) {
            options.shots = argv[++i];
        } else if (arg == "--seconds" && hasValue) {
            options.seconds = std::atof(argv[++i]);
        } else if (arg == "--script" && hasValue) {
            options.script = argv[++i];
        } else if (arg == "--silence") {
            options.silence = true;
        } else if (arg == "--no-audio") {
            options.noAudio = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(usage(), stdout);
            return 0;
        } else {
            std::fprintf(stderr, "veyra-editor-host: unknown argument \"%s\"\n%s", arg.c_str(), usage());
            return 2;
        }
    }
    bool known = false;
    for (const char* profile : kProfiles) known = known || options.profile == profile;
    // Written as a negated comparison so that NaN is refused along with negative numbers.
    if (!known || !(options.seconds >= 0.0)) {
        std::fprintf(stderr, "veyra-editor-host: bad profile or seconds\n%s", usage());
        return 2;
    }
    // Must come before the Host opens its connection: until then an X error would end the process
    // through Xlib's default handler.
    editor_host::installErrorHandler();
    try {
        // Failure derives from std::exception, so its handler has to stand before the general one
        // to be reached. The Host and its editors are gone by the time a message is printed.
        return runProfile(options);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "veyra-editor-host: FAIL (%s): %s\n", options.profile.c_str(), failure.what());
    } catch (const harness::HarnessError& error) {
        std::fprintf(stderr, "veyra-editor-host: plug-in: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "veyra-editor-host: %s\n", error.what());
    }
    return 1;
}
