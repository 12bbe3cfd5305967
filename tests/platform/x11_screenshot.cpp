// Kept apart from the tests: the X library's macros clash with GoogleTest's names, and its
// types with ours. Compiled as its own translation unit.
#include "x11_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#include "engine/images/image.h"

// The root window's pixels through the X library loaded at run time, bottom row
// first as the BMP writer takes them.
bool saveScreenAsBmp(const std::string& path) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
        dlsym(x11, "XGetImage"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    bool saved = false;
    if (openDisplay && getImage && closeDisplay) {
        if (Display* display = openDisplay(nullptr)) {
            const int screen = DefaultScreen(display);
            const Window root = RootWindow(display, screen);
            const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
            if (XImage* image = getImage(display, root, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap)) {
                std::vector<uint32_t> pixels(size_t(w) * size_t(h));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        pixels[size_t(h - 1 - y) * size_t(w) + size_t(x)] =
                            0xFF000000u | (uint32_t(image->f.get_pixel(image, x, y)) & 0xFFFFFFu);
                image->f.destroy_image(image);
                saved = writeBmpFile(path, w, h, pixels.data(), false);
            }
            closeDisplay(display);
        }
    }
    dlclose(x11);
    return saved;
}
