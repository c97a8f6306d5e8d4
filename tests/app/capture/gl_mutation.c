/* Preloaded into the intro by the golden-frame tests: breaks one piece of rendering, chosen by the environment
   variable CAPTURE_MUTATION, so the tests can show that the golden comparison notices it. */
/* SPDX-License-Identifier: Zlib */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glu.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static int mutation_is(const char* name) {
    const char* chosen = getenv("CAPTURE_MUTATION");
    return chosen && strcmp(chosen, name) == 0;
}

/* blend: the common factor pairing instead of the intro's reversed one. */
void glBlendFunc(GLenum source, GLenum destination) {
    void (*real)(GLenum, GLenum) = (void (*)(GLenum, GLenum))dlsym(RTLD_NEXT, "glBlendFunc");
    if (mutation_is("blend")) {
        source = GL_SRC_ALPHA;
        destination = GL_ONE_MINUS_SRC_ALPHA;
    }
    real(source, destination);
}

/* matrix: a field of view a few degrees too narrow. */
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble near_plane, GLdouble far_plane) {
    void (*real)(GLdouble, GLdouble, GLdouble, GLdouble) =
        (void (*)(GLdouble, GLdouble, GLdouble, GLdouble))dlsym(RTLD_NEXT, "gluPerspective");
    if (mutation_is("matrix")) fovy -= 3.0;
    real(fovy, aspect, near_plane, far_plane);
}

/* colour: diffuse and ambient material colours a fifth too dark. */
void glMaterialfv(GLenum face, GLenum name, const GLfloat* values) {
    void (*real)(GLenum, GLenum, const GLfloat*) =
        (void (*)(GLenum, GLenum, const GLfloat*))dlsym(RTLD_NEXT, "glMaterialfv");
    if (mutation_is("colour") && (name == GL_DIFFUSE || name == GL_AMBIENT || name == GL_AMBIENT_AND_DIFFUSE)) {
        GLfloat darker[4] = {values[0] * 0.8f, values[1] * 0.8f, values[2] * 0.8f, values[3]};
        real(face, name, darker);
        return;
    }
    real(face, name, values);
}

/* order: the depth clear between floor and cubes left out, so the floor hides parts of the cubes. */
void glClear(GLbitfield mask) {
    void (*real)(GLbitfield) = (void (*)(GLbitfield))dlsym(RTLD_NEXT, "glClear");
    if (mutation_is("order") && mask == GL_DEPTH_BUFFER_BIT) return;
    real(mask);
}
