// The GLES 2 entry points the fixed-function layer draws with, looked up at start because the OpenGL 1.1
// names of the same functions (glEnable, glClear, ...) are the layer's own.
// SPDX-License-Identifier: Zlib
#pragma once

#include <GL/gl.h>

#include <cstddef>

#include "fixed_gl/fixed_gl.h"

// The OpenGL 1.1 header need not declare the types that later versions added, so the layer defines
// the ones it needs. The suffix keeps them from clashing with a GL header that does declare them.
// Plain char matches the shader sources, attribute names and info logs passed through these
// pointers.
typedef char GLchar_es;
// Signed and as wide as a pointer, as GLES defines its buffer size type. A narrower type here
// would change the signature through which BufferData is called, and the size argument could reach
// the driver wrongly.
typedef std::ptrdiff_t GLsizeiptr_es;
typedef std::ptrdiff_t GLintptr_es;

// Each row gives the return type, the name without its gl prefix, and the parameter types. The
// parentheses round the types keep their commas from splitting them into several macro arguments.
// The list is expanded twice, for the members of FixedGlEs2 and for the lookups in start(), so a
// new row needs no other edit to be loaded. Every row is mandatory: start() fails at the first
// name the loader returns null for. Rows are joined by backslashes, so a line comment inside the
// list would swallow all the rows after it.
#define FIXED_GL_ES2_FUNCTIONS(X)                                                                     \
    X(void, ActiveTexture, (GLenum))                                                                  \
    X(void, AttachShader, (GLuint, GLuint))                                                           \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar_es*))                                   \
    X(void, BindBuffer, (GLenum, GLuint))                                                             \
    X(void, BindFramebuffer, (GLenum, GLuint))                                                        \
    X(void, BindRenderbuffer, (GLenum, GLuint))                                                       \
    X(void, BindTexture, (GLenum, GLuint))                                                            \
    X(void, BlendFunc, (GLenum, GLenum))                                                              \
    X(void, BufferData, (GLenum, GLsizeiptr_es, const void*, GLenum))                                 \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                                       \
    X(void, Clear, (GLbitfield))                                                                      \
    X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                                         \
    X(void, ClearDepthf, (GLfloat))                                                                   \
    X(void, CompileShader, (GLuint))                                                                  \
    X(GLuint, CreateProgram, (void))                                                                  \
    X(GLuint, CreateShader, (GLenum))                                                                 \
    X(void, CullFace, (GLenum))                                                                       \
    X(void, DepthFunc, (GLenum))                                                                      \
    X(void, DepthMask, (GLboolean))                                                                   \
    X(void, Disable, (GLenum))                                                                        \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                                     \
    X(void, Enable, (GLenum))                                                                         \
    X(void, EnableVertexAttribArray, (GLuint))                                                        \
    X(void, Finish, (void))                                                                           \
    X(void, Flush, (void))                                                                            \
    X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                                \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                            \
    X(void, FrontFace, (GLenum))                                                                      \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                           \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                                      \
    X(void, GenRenderbuffers, (GLsizei, GLuint*))                                                     \
    X(void, GenTextures, (GLsizei, GLuint*))                                                          \
    X(GLenum, GetError, (void))                                                                       \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar_es*))                               \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                                   \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar_es*))                                \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                                    \
    X(const GLubyte*, GetString, (GLenum))                                                            \
    X(GLint, GetUniformLocation, (GLuint, const GLchar_es*))                                          \
    X(void, LineWidth, (GLfloat))                                                                     \
    X(void, LinkProgram, (GLuint))                                                                    \
    X(void, PixelStorei, (GLenum, GLint))                                                             \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                      \
    X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                                  \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar_es* const*, const GLint*))                   \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                                   \
    X(void, Uniform1f, (GLint, GLfloat))                                                              \
    X(void, Uniform1i, (GLint, GLint))                                                                \
    X(void, Uniform3f, (GLint, GLfloat, GLfloat, GLfloat))                                            \
    X(void, UseProgram, (GLuint))                                                                     \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))            \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))

// A table of function pointers, all null until start() fills them in list order. When a lookup
// fails, that pointer and those after it stay null and context.started stays false, which is why
// the entry points test started before calling through the table. Starting again replaces the
// whole table, so a pointer copied out of it earlier may belong to the previous context.
struct FixedGlEs2 {
// Turns one row into one member: the BindBuffer row becomes void(GLAPIENTRY* BindBuffer)(GLenum,
// GLuint) = nullptr. GLAPIENTRY carries the platform's calling convention, which on 32-bit Windows
// differs from the compiler's default; without it, calls through the pointer would mishandle the
// stack. The loader casts each address to the member's declared type, so a wrong type in a row
// compiles without complaint and fails only when called.
#define FIXED_GL_ES2_MEMBER(ret, name, args) ret(GLAPIENTRY* name) args = nullptr;
    FIXED_GL_ES2_FUNCTIONS(FIXED_GL_ES2_MEMBER)
#undef FIXED_GL_ES2_MEMBER
};
