// Reads the X server's screen with XGetImage: one request, so the moment of the picture is known closely.
// SPDX-License-Identifier: Zlib
#include "tests/e2e/x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>

// Opens its own connection to the default display, takes the root window's size, fetches that area
// as one image and unpacks it to three bytes per pixel, red first. The clock is read on both sides
// of the fetch and the midpoint is reported, so the time is off by at most half the request's
// duration. The outputs are written only once the image is there, so a failed call leaves them as
// they were.
bool x_screen_rgb(std::vector<unsigned char>* rgb, int* width, int* height, double* seconds) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const auto before = std::chrono::steady_clock::now();
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    const auto after = std::chrono::steady_clock::now();
    if (!image) {
        XCloseDisplay(display);
        return false;
    }
    *seconds = std::chrono::duration<double>((before + (after - before) / 2).time_since_epoch()).count();
    *width = attributes.width;
    *height = attributes.height;
    rgb->resize(static_cast<size_t>(*width) * *height * 3);
    // TrueColor: each channel's place in the pixel value comes from its mask.
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    int shifts[3];
    // The mask's trailing zeros give the shift: 0xFF0000 gives 16, so pixel 0x12AB34 yields red
    // 0x12. The builtin is undefined for zero, hence the test.
    for (int c = 0; c < 3; ++c) shifts[c] = masks[c] ? __builtin_ctzl(masks[c]) : 0;
    for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            unsigned char* out = &(*rgb)[(static_cast<size_t>(y) * *width + x) * 3];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>((pixel & masks[c]) >> shifts[c]);
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}
