// A GLES 2 context without a display: EGL's surfaceless platform on Mesa (or the default display), an
// offscreen framebuffer object, and the fixed-function layer started on it.
// SPDX-License-Identifier: Zlib
#include "tests/fixed_gl/es2_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "fixed_gl/es2.h"
#include "fixed_gl/fixed_gl.h"

namespace {

// From OES_depth24: a 24-bit depth renderbuffer, as the intro's window asks for at least.
const GLenum depth_component24 = 0x81A6;

// The loader handed to fixed_gl_start; eglGetProcAddress returns a function pointer, which needs
// the cast to become a void*.
void* load(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// Tries the surfaceless platform first, as it needs no window system, and falls back to the
// default display when the extension function is missing, gives no display or the display does not
// initialise. A display is returned only after eglInitialize succeeded on it, so the caller can
// use it at once.
EGLDisplay open_display() {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display) {
        EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    }
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
    return EGL_NO_DISPLAY;
}

// Each failing step stores its reason and returns the false on the right of the comma. On success
// the context is left current on the calling thread, which is how later GL calls find it; the
// handles themselves are not kept.
bool make_context(std::string* why) {
    EGLDisplay display = open_display();
    if (display == EGL_NO_DISPLAY) return *why = "no EGL display", false;
    // eglCreateContext makes a context for the API bound at that moment, so this has to come
    // first.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return *why = "EGL has no OpenGL ES", false;
    const EGLint config_attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    eglChooseConfig(display, config_attributes, &config, 1, &configs);
    const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // Without a matching config the context is asked for with none, which works only where EGL
    // supports contexts without a config; elsewhere the creation fails and is reported below.
    EGLContext context =
        eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT) return *why = "no GLES 2 context", false;
    // With no surface there is no default framebuffer to draw into, which is why es2_test_context
    // has to bind a framebuffer object.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return *why = "cannot make a context current without a surface", false;
    return true;
}

}  // namespace

bool es2_test_context(int width, int height, std::string* why) {
    static bool tried = false, made = false;
    static std::string reason;
    // The one attempt's outcome is kept, failure included: after a failure, later calls return the
    // same reason without going to EGL again.
    if (!tried) {
        tried = true;
        made = make_context(&reason);
    }
    *why = reason;
    if (!made) return false;
    // The entry points are loaded on the first start; later starts reload them and reset the layer's state.
    static bool loaded = false;
    // The GLES entry points must be loaded before the direct es2 calls below. The first call
    // therefore starts the layer twice, here for the entry points and at the end for its state.
    if (!loaded) {
        if (!fixed_gl_start(load)) return *why = "the fixed-function layer did not start", false;
        loaded = true;
    }
    const FixedGlEs2& es2 = fixed_gl_es2();
    const char* extensions = reinterpret_cast<const char*>(es2.GetString(GL_EXTENSIONS));
    // Without the extension, or without an extension string, the depth buffer falls back to 16
    // bits, the depth format GLES 2 has in its core.
    const bool depth24 = extensions && std::strstr(extensions, "GL_OES_depth24");
    GLuint framebuffer = 0, colour = 0, depth = 0;
    es2.GenFramebuffers(1, &framebuffer);
    es2.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    es2.GenTextures(1, &colour);
    es2.BindTexture(GL_TEXTURE_2D, colour);
    es2.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    es2.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // Unbound so that later drawing does not sample the texture it renders into.
    es2.BindTexture(GL_TEXTURE_2D, 0);
    es2.GenRenderbuffers(1, &depth);
    es2.BindRenderbuffer(GL_RENDERBUFFER, depth);
    es2.RenderbufferStorage(GL_RENDERBUFFER, depth24 ? depth_component24 : GL_DEPTH_COMPONENT16, width, height);
    es2.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (es2.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return *why = "the framebuffer is incomplete", false;
    // Every test starts from OpenGL's initial state, in the layer and in the context under it.
    es2.Disable(GL_BLEND);
    es2.Disable(GL_DEPTH_TEST);
    es2.Disable(GL_CULL_FACE);
    es2.BlendFunc(GL_ONE, GL_ZERO);
    es2.DepthFunc(GL_LESS);
    es2.ClearColor(0, 0, 0, 0);
    es2.ClearDepthf(1.0f);
    es2.Viewport(0, 0, width, height);
    if (!fixed_gl_start(load)) return *why = "the fixed-function layer did not start", false;
    return true;
}

std::vector<uint8_t> es2_read_rgb(int width, int height) {
    // Primitives the layer still holds in its batch have to be drawn before the pixels are read.
    fixed_gl_flush();
    const FixedGlEs2& es2 = fixed_gl_es2();
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> rgba(row * height);
    es2.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // RGBA with unsigned bytes is the combination GLES 2 accepts for any normalised colour buffer,
    // so alpha is read too and dropped in the copy below. That copy also turns the rows over: at
    // height 64, picture row 0 comes from GL row 63.
    es2.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // GL's rows run bottom-up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(&rgb[(static_cast<size_t>(y) * width + x) * 3], &rgba[(height - 1 - y) * row + x * 4], 3);
    return rgb;
}
