#include "ReusableXInteractor.h"
#include "SharedDisplay.h"

#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkVersionMacros.h>
#include <vtkXRenderWindowInteractor.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>

#if !(VTK_MAJOR_VERSION == 9 && (VTK_MINOR_VERSION == 1 || (VTK_MINOR_VERSION == 0 && VTK_BUILD_VERSION >= 2)))
#error "the corrected X11 interactor is meant for VTK 9.0.2 to 9.1.x only"
#endif

namespace {

// Runs one window's event loop by itself. The base class's Initialize, Enable and
// DispatchEvent are kept as they are: only the loop, its stop and its timers change.
// Initialize also enters this object in the base class's static list of windows; only the base
// StartEventLoop reads that list, and it never runs, as every interactor comes from here.
class ReusableXInteractor : public vtkXRenderWindowInteractor {
public:
    static ReusableXInteractor* New();
    vtkTypeMacro(ReusableXInteractor, vtkXRenderWindowInteractor)

    // Ends the running loop and nothing else: the window stays open and keeps its input.
    void TerminateApp() override { Done = true; }

    // VTK 9.1's Initialize opens a display of its own when the window has none yet, and calls
    // XSync on it even when the X server turned it away: the window gets the patient one.
    void Initialize() override
    {
        if (RenderWindow != nullptr && RenderWindow->GetGenericDisplayId() == nullptr) {
            if (Display* display = sharedXDisplay()) {
                RenderWindow->SetDisplayId(display);
            }
        }
        vtkXRenderWindowInteractor::Initialize();
    }

protected:
    ReusableXInteractor() = default;
    ~ReusableXInteractor() override = default;

    void StartEventLoop() override;
    int InternalCreateTimer(int timerId, int timerType, unsigned long duration) override;
    int InternalDestroyTimer(int platformTimerId) override;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Clock::duration period;
        Clock::time_point due;
        bool repeating;
    };

    bool fireDueTimer();
    int millisecondsToNextTimer() const;

    std::map<int, Timer> timers;
};

vtkStandardNewMacro(ReusableXInteractor);

void ReusableXInteractor::StartEventLoop()
{
    if (DisplayId == nullptr) {
        return;
    }
    while (!Done) {
        bool busy = false;
        // All pending input first: a spin fires its timer at once, and input handled one event per
        // spin would trail the mouse by many frames.
        while (!Done && XPending(DisplayId) > 0) {
            XEvent event;
            XNextEvent(DisplayId, &event);
            // Each motion event renders; only the newest position of a drag matters.
            while (event.type == MotionNotify && XPending(DisplayId) > 0) {
                XEvent next;
                XPeekEvent(DisplayId, &next);
                if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) {
                    break;
                }
                XNextEvent(DisplayId, &event);
            }
            DispatchEvent(&event);
            busy = true;
        }
        if (!Done && fireDueTimer()) {
            busy = true;
        }
        // Rendering inside a callback can pull events into Xlib's queue, where poll cannot see them.
        if (!Done && !busy && XPending(DisplayId) == 0) {
            pollfd connection{XConnectionNumber(DisplayId), POLLIN, 0};
            poll(&connection, 1, millisecondsToNextTimer());
        }
    }
}

// The VTK timer id doubles as the platform id, so TimerEvent carries the id callers were given.
int ReusableXInteractor::InternalCreateTimer(int timerId, int timerType, unsigned long duration)
{
    const auto period = std::chrono::milliseconds(static_cast<long long>(duration));
    timers[timerId] = Timer{period, Clock::now() + period, timerType == RepeatingTimer};
    return timerId;
}

int ReusableXInteractor::InternalDestroyTimer(int platformTimerId)
{
    return timers.erase(platformTimerId) > 0 ? 1 : 0;
}

// Fires at most one timer per call: its observers may create or destroy timers.
bool ReusableXInteractor::fireDueTimer()
{
    const auto now = Clock::now();
    for (auto it = timers.begin(); it != timers.end(); ++it) {
        if (it->second.due > now) {
            continue;
        }
        int timerId = it->first;
        if (it->second.repeating) {
            it->second.due = now + it->second.period;
        } else {
            timers.erase(it);
        }
        InvokeEvent(vtkCommand::TimerEvent, &timerId);
        return true;
    }
    return false;
}

int ReusableXInteractor::millisecondsToNextTimer() const
{
    if (timers.empty()) {
        return -1;
    }
    auto next = timers.begin()->second.due;
    for (const auto& entry : timers) {
        next = std::min(next, entry.second.due);
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, std::min<long long>(wait, 60'000)));
}

vtkObject* createReusableXInteractor()
{
    return ReusableXInteractor::New();
}

class ReusableXInteractorFactory : public vtkObjectFactory {
public:
    static ReusableXInteractorFactory* New();
    vtkTypeMacro(ReusableXInteractorFactory, vtkObjectFactory)

    const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
    const char* GetDescription() override { return "depth-cloud-viewer window workaround"; }

protected:
    ReusableXInteractorFactory()
    {
        RegisterOverride("vtkRenderWindowInteractor", "ReusableXInteractor",
                         "X11 interactor whose window outlives each event loop", 1, createReusableXInteractor);
    }
};

vtkStandardNewMacro(ReusableXInteractorFactory);

}  // namespace

void registerReusableXInteractor()
{
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // VTK's own X11 override may already be registered, and the first enabled override wins.
    vtkObjectFactory::SetAllEnableFlags(0, "vtkRenderWindowInteractor", "vtkXRenderWindowInteractor");
    auto* factory = ReusableXInteractorFactory::New();
    vtkObjectFactory::RegisterFactory(factory);
    factory->Delete();
}
