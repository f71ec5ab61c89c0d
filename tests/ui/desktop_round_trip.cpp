#include "tests/ui/desktop_round_trip.h"
#include "tests/ui/ui_test_support.h"
#include <wx/time.h>
#include <wx/utils.h>
// last: Xlib's macros (None, Status, ...) would clash with the headers above
#include <X11/Xlib.h>

namespace {
Display* ProgramDisplay()
{
    const wxDisplayInfo info = wxGetDisplayInfo();
    return info.type == wxDisplayX11 ? static_cast<Display*>(info.dpy) : nullptr;
}

/// A window manager handles its events in order and must answer a request for
/// a window's frame extents with a property on that window: once the property
/// arrives, it has handled everything that reached it before the request.
bool WindowManagerRoundTrip()
{
    Display* own = XOpenDisplay(nullptr);
    if (!own)
        return false;
    const Window root = DefaultRootWindow(own);
    const Window probe = XCreateSimpleWindow(own, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(own, probe, PropertyChangeMask);
    const Atom extents = XInternAtom(own, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(own, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(own, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(own);
    bool answered = false;
    const wxLongLong end = wxGetLocalTimeMillis() + 15000;
    while (!answered && wxGetLocalTimeMillis() < end) {
        while (!answered && XPending(own)) {
            XEvent event;
            XNextEvent(own, &event);
            answered = event.type == PropertyNotify && event.xproperty.window == probe &&
                       event.xproperty.atom == extents;
        }
        if (!answered) {
            Settle();  // the program stays responsive meanwhile
            wxMilliSleep(10);
        }
    }
    XDestroyWindow(own, probe);
    XCloseDisplay(own);
    return answered;
}

void ProgramRoundTrip()
{
    Settle();
    if (Display* display = ProgramDisplay())
        XSync(display, False);
    Settle();
}
}

bool DesktopRoundTrip(bool windowManager)
{
    for (int pass = 0; pass < 2; ++pass) {
        ProgramRoundTrip();
        if (windowManager && !WindowManagerRoundTrip())
            return false;
        ProgramRoundTrip();
    }
    return true;
}
