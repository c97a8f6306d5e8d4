// Win32 window, display mode, pixel format and wgl rendering context.
#include <windows.h>

#include <cstring>

#include "platform/display.h"
#include "platform/win32/window.h"

// The display-mode request is the 156-byte DEVMODEA of the ANSI interface.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA must be the 156-byte record");
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR must be 40 bytes");
static_assert(PIXEL_DOUBLEBUFFER == PFD_DOUBLEBUFFER && PIXEL_DRAW_TO_WINDOW == PFD_DRAW_TO_WINDOW &&
                  PIXEL_SUPPORT_OPENGL == PFD_SUPPORT_OPENGL,
              "pixel flags must carry the Win32 values");

HWND intro_window = NULL;

namespace {

// The window's size as created: a full screen here always switches the display to it, or ends the process.
int window_width = 0;
int window_height = 0;

// Every field zero except the ones the request carries (so iLayerType is PFD_MAIN_PLANE).
PIXELFORMATDESCRIPTOR descriptor_from(const PixelFormatRequest* request) {
    PIXELFORMATDESCRIPTOR pfd;
    std::memset(&pfd, 0, sizeof pfd);
    pfd.nSize = request->size;
    pfd.nVersion = request->version;
    pfd.dwFlags = request->flags;
    pfd.iPixelType = request->pixel_type;
    pfd.cColorBits = request->color_bits;
    pfd.cDepthBits = request->depth_bits;
    pfd.dwLayerMask = request->layer_mask;
    return pfd;
}

}  // namespace

int platform_screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int platform_screen_height() { return GetSystemMetrics(SM_CYSCREEN); }

// A window of the predefined "Edit" class: its window procedure is the system's, none of ours.
WindowHandle platform_create_window(const char* title, int x, int y, int width, int height) {
    HWND window = CreateWindowExA(0, "Edit", title, WS_POPUP | WS_VISIBLE | ES_UPPERCASE, x, y, width, height,
                                  NULL, NULL, NULL, NULL);
    intro_window = window;
    window_width = width;
    window_height = height;
    return reinterpret_cast<WindowHandle>(window);
}

DeviceContext platform_get_dc(WindowHandle window) {
    return reinterpret_cast<DeviceContext>(GetDC(reinterpret_cast<HWND>(window)));
}

// A CDS_FULLSCREEN change lasts until the process ends; nothing restores it.
bool platform_change_display_mode(int width, int height, int bits_per_pixel) {
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof mode);
    mode.dmSize = 156;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits_per_pixel);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

void platform_drawable_size(DeviceContext dc, int* width, int* height) {
    *width = window_width;
    *height = window_height;
}

int platform_choose_pixel_format(DeviceContext dc, const PixelFormatRequest* request) {
    PIXELFORMATDESCRIPTOR pfd = descriptor_from(request);
    return ChoosePixelFormat(reinterpret_cast<HDC>(dc), &pfd);
}

bool platform_set_pixel_format(DeviceContext dc, int format, const PixelFormatRequest* request) {
    PIXELFORMATDESCRIPTOR pfd = descriptor_from(request);
    return SetPixelFormat(reinterpret_cast<HDC>(dc), format, &pfd) != FALSE;
}

GLContextHandle platform_create_context(DeviceContext dc) {
    return reinterpret_cast<GLContextHandle>(wglCreateContext(reinterpret_cast<HDC>(dc)));
}

bool platform_make_current(DeviceContext dc, GLContextHandle context) {
    return wglMakeCurrent(reinterpret_cast<HDC>(dc), reinterpret_cast<HGLRC>(context)) != FALSE;
}

void platform_hide_cursor() { ShowCursor(FALSE); }

void platform_swap_buffers(DeviceContext dc) { SwapBuffers(reinterpret_cast<HDC>(dc)); }
