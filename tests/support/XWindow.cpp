/*
 * Finds, drives and photographs windows that belong to other processes. Searching, keys, pointer
 * moves and resizing run xdotool as a child process, while the close request and the screenshot
 * talk to the server through Xlib. Those two trap X errors, because the window may vanish at any
 * moment. Nothing here reports failure by throwing on purpose: the input helpers write to
 * std::cerr, the searches return no window and the capture returns an empty image.
 */
#include "XWindow.h"

#include "ChildProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Lets unique_ptr close the connection on every return path; the deleter is not called for a null
// handle.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// XDestroyImage frees the pixel data together with the structure.
struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImageHandle = std::unique_ptr<XImage, ImageDestroyer>;

// Xvfb may refuse a connection while others are being made; a few spaced tries ride that out.
DisplayHandle openDisplay()
{
    // Five tries with 100 ms after each add about half a second before giving up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* display = XOpenDisplay(nullptr)) {
            return DisplayHandle(display);
        }
        std::this_thread::sleep_for(100ms);
    }
    std::cerr << "XWindow: cannot open the X display\n";
    return nullptr;
}

// Xlib's default handler would end the test process on a vanished window; count errors instead.
int xErrors = 0;
int countError(Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// Counts X errors for as long as it lives, then puts the former handler back. Handler and count
// are shared by the whole process and a new trap resets the count, so traps must not be nested or
// used from several threads at once.
class ErrorTrap {
public:
    ErrorTrap() : previous(XSetErrorHandler(countError)) { xErrors = 0; }
    ~ErrorTrap() { XSetErrorHandler(previous); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed(Display* display) const
    {
        // Xlib buffers requests and errors arrive later; XSync waits until the server has handled
        // everything sent so far, so the count is complete when it is read.
        XSync(display, False);
        return xErrors > 0;
    }

private:
    XErrorHandler previous;
};

void runXdotool(std::vector<std::string> args)
{
    // After this insertion args[1] is the subcommand, such as "key", which names the failed action
    // in the message; callers must pass at least that.
    args.insert(args.begin(), "xdotool");
    ChildProcess tool(args, {});
    if (!tool.waitForExit(10s) || tool.exitCode() != 0) {
        std::cerr << "XWindow: " << args[1] << " failed: " << tool.err() << '\n';
    }
}

std::optional<WindowId> parseWindow(const std::string& text)
{
    try {
        // stoul stops at the first character that is no digit, so of several matches printed one
        // per line, "123\n456", the first is taken. Empty output throws and becomes no window.
        return std::stoul(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Counts the zero bits below a colour mask: 0xff0000 gives 16, 0xff00 gives 8 and 0xff gives 0.
// The test for a zero mask keeps the loop from running forever.
int channelShift(unsigned long mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1UL) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

std::optional<WindowId> waitForWindow(const std::string& namePattern, std::chrono::milliseconds timeout)
{
    // With --sync xdotool itself waits until a window matches, so a fruitless search ends through
    // the timeout here.
    ChildProcess search({"xdotool", "search", "--sync", "--onlyvisible", "--name", namePattern}, {});
    if (!search.waitForExit(timeout) || search.exitCode() != 0) {
        return std::nullopt;
    }
    return parseWindow(search.out());
}

std::optional<WindowId> waitForWindow(const std::string& namePattern, std::chrono::milliseconds timeout,
                                      ChildProcess& owner)
{
    ChildProcess search({"xdotool", "search", "--sync", "--onlyvisible", "--name", namePattern}, {});
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waiting in slices of 20 ms lets the loop notice the owner's exit soon after it happens; the
    // deadline may be overrun by about one slice.
    while (!search.waitForExit(20ms)) {
        if (owner.hasExited() || std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
    }
    if (search.exitCode() != 0) {
        return std::nullopt;
    }
    return parseWindow(search.out());
}

void sendKey(WindowId window, const std::string& key)
{
    runXdotool({"key", "--window", std::to_string(window), key});
}

void sendDeleteWindow(WindowId window)
{
    DisplayHandle display = openDisplay();
    if (!display) {
        return;
    }
    ErrorTrap trap;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 makes the payload an array of longs: the protocol's atom first, then a timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    if (trap.failed(display.get())) {
        std::cerr << "XWindow: WM_DELETE_WINDOW could not be sent to window " << window << '\n';
    }
}

// A real pointer drag in steps: the interactor asks the server where the pointer is, so
// synthetic motion events would not move the view.
void drag(WindowId window, int x0, int y0, int x1, int y1)
{
    const std::string id = std::to_string(window);
    std::vector<std::string> args{"mousemove", "--window",  id, std::to_string(x0), std::to_string(y0), "sleep",
                                  "0.1",       "mousedown", "1"};
    const int steps = 10;
    for (int step = 1; step <= steps; ++step) {
        // Multiplying before dividing keeps the integer steps even and the end exact: from 100 to
        // 125 the first step gives 100 + 25 * 1 / 10 = 102 and the tenth gives 125. The sleeps add
        // up to about half a second, far below runXdotool's limit of ten.
        args.insert(args.end(),
                    {"sleep", "0.03", "mousemove", "--window", id, std::to_string(x0 + (x1 - x0) * step / steps),
                     std::to_string(y0 + (y1 - y0) * step / steps)});
    }
    args.insert(args.end(), {"sleep", "0.1", "mouseup", "1"});
    runXdotool(args);
}

void click(WindowId window, int x, int y)
{
    const std::string id = std::to_string(window);
    // The pause gives the program time to take in the new pointer position before the button goes
    // down.
    runXdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
}

void movePointer(WindowId window, int x, int y)
{
    runXdotool({"mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y)});
}

void resizeWindow(WindowId window, int width, int height)
{
    runXdotool({"windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
}

cv::Mat captureWindow(WindowId window)
{
    DisplayHandle display = openDisplay();
    if (!display) {
        return {};
    }
    // Declared after `display`, so it is destroyed first and the former handler is back before the
    // connection closes.
    ErrorTrap trap;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display.get(), window, &attributes) == 0 || trap.failed(display.get())) {
        return {};
    }
    ImageHandle image(XGetImage(display.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    // The window can vanish or shrink after its size was read, so the image request needs a check
    // of its own.
    if (!image || trap.failed(display.get())) {
        return {};
    }
    // Blue, green, red is OpenCV's channel order, so index c below serves both the shift and the
    // pixel's channel.
    const int shifts[3] = {channelShift(image->blue_mask), channelShift(image->green_mask),
                           channelShift(image->red_mask)};
    cv::Mat picture(image->height, image->width, CV_8UC3);
    for (int y = 0; y < image->height; ++y) {
        auto* row = picture.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            for (int c = 0; c < 3; ++c) {
                // Takes eight bits per channel: with shifts 0, 8 and 16 the pixel 0x112233 becomes
                // blue 0x33, green 0x22 and red 0x11. Narrower colour masks would need scaling as
                // well.
                row[x][c] = static_cast<uchar>((pixel >> shifts[c]) & 0xffUL);
            }
        }
    }
    return picture;
}
