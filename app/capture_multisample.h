// The capture's multisampled drawing: a framebuffer of its own with several samples per pixel, resolved into the
// window's framebuffer before each read-back.
// SPDX-License-Identifier: Zlib
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

// The capture's multisampled framebuffer and the framebuffer object functions it needs, found at run time
// (OpenGL 3.0 or ARB_framebuffer_object). Owned by the capture's run; framebuffer 0 when there is none.
// Main thread only.
struct CaptureMultisample {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int32_t width = 0;
    int32_t height = 0;
    PFNGLBINDFRAMEBUFFERPROC bind_framebuffer = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit_framebuffer = nullptr;
};

// Creates target: a framebuffer of width x height with samples per pixel (or fewer: the GL's most, halving down to 2),
// colour and depth, and binds it for drawing. Returns the samples it has; 0 when there is none (the drawing then
// goes to the window as without multisampling). Needs the capture's context current. Main thread only.
int capture_multisample_start(CaptureMultisample& target, int32_t width, int32_t height, int samples);
// Averages the samples of the finished frame into the window's framebuffer and binds that for reading, so that
// glReadPixels reads the smoothed picture. Nothing without a multisampled framebuffer.
void capture_multisample_resolve(const CaptureMultisample& target);
// Binds the multisampled framebuffer again for the next frame's drawing, after the read-back.
void capture_multisample_rebind(const CaptureMultisample& target);
