// Kept apart from the tests: the X library's macros clash with GoogleTest's names, and its
// types with ours. Compiled as its own translation unit.
#include "x11_close_request.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

// The close request a window manager sends (WM_DELETE_WINDOW), sent through
// the X library loaded at run time.
bool sendCloseRequest(unsigned long window) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
        if (Display* display = openDisplay(nullptr)) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(display, window, False, NoEventMask, &event) != 0;
            flush(display);
            closeDisplay(display);
        }
    }
    dlclose(x11);
    return sent;
}

