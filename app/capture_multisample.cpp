// The capture's multisampled framebuffer. A multisampled window or pbuffer is not enough for a capture: reading
// its pixels straight gives one sample of each pixel on some GLs (Mesa's llvmpipe among them), so the capture
// draws into renderbuffers of its own and resolves them explicitly with a framebuffer blit.
// SPDX-License-Identifier: Zlib
#include "app/capture_multisample.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/display.h"

namespace {

// OpenGL 1.1 functions this file needs, also found at run time: the Windows program imports only the OpenGL
// functions the intro itself calls.
typedef void(APIENTRY* GetIntegerv)(GLenum name, GLint* values);
typedef GLenum(APIENTRY* GetError)();

template <typename F>
bool load(F* function, const char* name) {
    *function = reinterpret_cast<F>(platform_gl_function(name));
    return *function != nullptr;
}

}  // namespace

int capture_multisample_start(CaptureMultisample& target, int32_t width, int32_t height, int samples) {
    PFNGLGENFRAMEBUFFERSPROC gen_framebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC delete_framebuffers;
    PFNGLGENRENDERBUFFERSPROC gen_renderbuffers;
    PFNGLDELETERENDERBUFFERSPROC delete_renderbuffers;
    PFNGLBINDRENDERBUFFERPROC bind_renderbuffer;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage_multisample;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC attach;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC check_status;
    GetIntegerv get_integer;
    GetError get_error;
    if (!load(&get_integer, "glGetIntegerv") || !load(&get_error, "glGetError") ||
        !load(&gen_framebuffers, "glGenFramebuffers") || !load(&delete_framebuffers, "glDeleteFramebuffers") ||
        !load(&gen_renderbuffers, "glGenRenderbuffers") || !load(&delete_renderbuffers, "glDeleteRenderbuffers") ||
        !load(&bind_renderbuffer, "glBindRenderbuffer") ||
        !load(&storage_multisample, "glRenderbufferStorageMultisample") ||
        !load(&attach, "glFramebufferRenderbuffer") || !load(&check_status, "glCheckFramebufferStatus") ||
        !load(&target.bind_framebuffer, "glBindFramebuffer") || !load(&target.blit_framebuffer, "glBlitFramebuffer"))
        return 0;

    GLint most = 0;
    get_integer(GL_MAX_SAMPLES, &most);
    while (get_error() != GL_NO_ERROR) {
    }
    for (int count = samples; count >= 2; count /= 2) {
        if (count > most) continue;
        gen_renderbuffers(1, &target.colour);
        bind_renderbuffer(GL_RENDERBUFFER, target.colour);
        storage_multisample(GL_RENDERBUFFER, count, GL_RGBA8, width, height);
        gen_renderbuffers(1, &target.depth);
        bind_renderbuffer(GL_RENDERBUFFER, target.depth);
        storage_multisample(GL_RENDERBUFFER, count, GL_DEPTH_COMPONENT24, width, height);
        gen_framebuffers(1, &target.framebuffer);
        target.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.colour);
        attach(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
        if (get_error() == GL_NO_ERROR && check_status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            target.width = width;
            target.height = height;
            return count;
        }
        target.bind_framebuffer(GL_FRAMEBUFFER, 0);
        delete_framebuffers(1, &target.framebuffer);
        delete_renderbuffers(1, &target.colour);
        delete_renderbuffers(1, &target.depth);
        target.framebuffer = 0;
        while (get_error() != GL_NO_ERROR) {
        }
    }
    return 0;
}

void capture_multisample_resolve(const CaptureMultisample& target) {
    if (target.framebuffer == 0) return;
    target.bind_framebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
    target.bind_framebuffer(GL_DRAW_FRAMEBUFFER, 0);
    target.blit_framebuffer(0, 0, target.width, target.height, 0, 0, target.width, target.height, GL_COLOR_BUFFER_BIT,
                            GL_NEAREST);
    target.bind_framebuffer(GL_READ_FRAMEBUFFER, 0);
}

void capture_multisample_rebind(const CaptureMultisample& target) {
    if (target.framebuffer != 0) target.bind_framebuffer(GL_FRAMEBUFFER, target.framebuffer);
}
