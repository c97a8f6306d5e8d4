// Win32 window, display mode, pixel format and wgl rendering context.
// SPDX-License-Identifier: Zlib
#include <windows.h>
#include <GL/gl.h>
#include <GL/wglext.h>

#include <cstring>

#include "platform/display.h"
#include "platform/win32/window.h"

// The display-mode request is the 156-byte DEVMODEA of the ANSI interface.
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA must be the 156-byte record");
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR must be 40 bytes");
static_assert(PIXEL_DOUBLEBUFFER == PFD_DOUBLEBUFFER && PIXEL_DRAW_TO_WINDOW == PFD_DRAW_TO_WINDOW &&
                  PIXEL_SUPPORT_OPENGL == PFD_SUPPORT_OPENGL,
              "pixel flags must carry the Win32 values");

Win32Backend win32 = {NULL, 0, 0, 0, 0, false};

namespace {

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

// The least colour and depth a multisampled format may have: 8 bits a channel, and the 24-bit depth
// ChoosePixelFormat settles on where the 32 bits asked for are not offered.
const int multisampled_colour_bits = 24;
const int multisampled_depth_bits = 24;

template <typename F>
F look_up(HMODULE module, const char* name) {
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A pixel format for dc with the most samples up to requested_samples, halving down to 2; 0 when there is
// none. Only an extension function finds such formats, and it is only found with a context current: a hidden
// window of its own gets the plain format and a context for the search, and both go again. The functions the
// program does not otherwise use are looked up at run time, so its imports stay as they are.
int choose_multisampled_format(HDC dc, const PIXELFORMATDESCRIPTOR& plain, int* samples_got) {
    typedef PROC(WINAPI * GetGlProc)(LPCSTR);
    typedef BOOL(WINAPI * DeleteGlContext)(HGLRC);
    typedef int(WINAPI * ReleaseWindowDc)(HWND, HDC);
    typedef BOOL(WINAPI * DestroyWindowProc)(HWND);
    HMODULE gl = GetModuleHandleA("opengl32.dll");
    HMODULE user = GetModuleHandleA("user32.dll");
    const GetGlProc get_gl_proc = look_up<GetGlProc>(gl, "wglGetProcAddress");
    const DeleteGlContext delete_context = look_up<DeleteGlContext>(gl, "wglDeleteContext");
    const ReleaseWindowDc release_dc = look_up<ReleaseWindowDc>(user, "ReleaseDC");
    const DestroyWindowProc destroy_window = look_up<DestroyWindowProc>(user, "DestroyWindow");
    if (!get_gl_proc || !delete_context || !release_dc || !destroy_window) return 0;

    HWND probe = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 8, 8, NULL, NULL, NULL, NULL);
    HDC probe_dc = probe ? GetDC(probe) : NULL;
    int format = 0;
    if (probe_dc && SetPixelFormat(probe_dc, ChoosePixelFormat(probe_dc, &plain), &plain)) {
        HGLRC context = wglCreateContext(probe_dc);
        if (context && wglMakeCurrent(probe_dc, context)) {
            const PFNWGLCHOOSEPIXELFORMATARBPROC choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
                reinterpret_cast<void*>(get_gl_proc("wglChoosePixelFormatARB")));
            for (int samples = win32.requested_samples; choose && format == 0 && samples >= 2; samples /= 2) {
                const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                                          TRUE,
                                          WGL_SUPPORT_OPENGL_ARB,
                                          TRUE,
                                          WGL_DOUBLE_BUFFER_ARB,
                                          TRUE,
                                          WGL_PIXEL_TYPE_ARB,
                                          WGL_TYPE_RGBA_ARB,
                                          WGL_COLOR_BITS_ARB,
                                          multisampled_colour_bits,
                                          WGL_DEPTH_BITS_ARB,
                                          multisampled_depth_bits,
                                          WGL_SAMPLE_BUFFERS_ARB,
                                          1,
                                          WGL_SAMPLES_ARB,
                                          samples,
                                          0};
                UINT found = 0;
                if (!choose(dc, attributes, nullptr, 1, &format, &found) || found == 0) format = 0;
                if (format != 0) *samples_got = samples;
            }
            wglMakeCurrent(NULL, NULL);
        }
        if (context) delete_context(context);
    }
    if (probe_dc) release_dc(probe, probe_dc);
    if (probe) destroy_window(probe);
    return format;
}

}  // namespace

int platform_screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int platform_screen_height() { return GetSystemMetrics(SM_CYSCREEN); }

// A window of the predefined "Edit" class: its window procedure is the system's, none of ours.
WindowHandle platform_create_window(const char* title, int x, int y, int width, int height) {
    HWND window = CreateWindowExA(0, "Edit", title, WS_POPUP | WS_VISIBLE | ES_UPPERCASE, x, y, width, height, NULL,
                                  NULL, NULL, NULL);
    win32.intro_window = window;
    win32.window_width = width;
    win32.window_height = height;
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
    *width = win32.window_width;
    *height = win32.window_height;
}

void platform_request_samples(int samples) { win32.requested_samples = samples; }

// Functions beyond OpenGL 1.1 come from the driver through wglGetProcAddress, the OpenGL 1.1 ones from
// opengl32.dll itself; both looked up at run time so that the imports stay as they are.
void* platform_gl_function(const char* name) {
    typedef PROC(WINAPI * GetGlProc)(LPCSTR);
    HMODULE gl = GetModuleHandleA("opengl32.dll");
    const GetGlProc get_gl_proc = look_up<GetGlProc>(gl, "wglGetProcAddress");
    void* function = get_gl_proc ? reinterpret_cast<void*>(get_gl_proc(name)) : nullptr;
    return function ? function : look_up<void*>(gl, name);
}

int platform_window_samples(DeviceContext dc) { return win32.window_samples; }

int platform_choose_pixel_format(DeviceContext dc, const PixelFormatRequest* request) {
    PIXELFORMATDESCRIPTOR pfd = descriptor_from(request);
    win32.window_samples = 0;
    if (win32.requested_samples >= 2) {
        const int format = choose_multisampled_format(reinterpret_cast<HDC>(dc), pfd, &win32.window_samples);
        if (format != 0) return format;
    }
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
