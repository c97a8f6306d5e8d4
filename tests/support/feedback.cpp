// Feedback mode for tests that check the geometry a drawing call hands OpenGL rather than the pixels it makes.
// SPDX-License-Identifier: Zlib
#include "tests/support/feedback.h"

namespace {

// Values per vertex of each feedback type in RGBA mode: window x, y (and depth, and w for the 4D type), then
// four colour values and four texture coordinates where the type has them.
size_t values_per_vertex(GLenum type) {
    const size_t colour = 4, texture = 4;
    switch (type) {
        case GL_2D: return 2;
        case GL_3D: return 3;
        case GL_3D_COLOR: return 3 + colour;
        case GL_3D_COLOR_TEXTURE: return 3 + colour + texture;
        case GL_4D_COLOR_TEXTURE: return 4 + colour + texture;
        default: return 0;
    }
}

}  // namespace

FeedbackValues feedback_values(GLenum type, size_t capacity, const std::function<void()>& draw) {
    FeedbackValues result;
    result.values.resize(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(capacity), type, result.values.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    result.used = glRenderMode(GL_RENDER);
    result.values.resize(result.used > 0 ? static_cast<size_t>(result.used) : 0);
    return result;
}

FeedbackPolygons feedback_polygons(const std::vector<GLfloat>& values, GLenum type) {
    FeedbackPolygons result;
    const size_t per_vertex = values_per_vertex(type);
    if (per_vertex == 0) {
        result.complete = false;
        return result;
    }
    size_t at = 0;
    while (at < values.size()) {
        const GLfloat token = values[at];
        // A polygon token is followed by its vertex count, then that many vertices.
        if (token != GL_POLYGON_TOKEN || at + 1 >= values.size() || values[at + 1] < 0.0f) {
            result.complete = false;
            result.stray_token = token;
            break;
        }
        const size_t count = static_cast<size_t>(values[at + 1]);
        at += 2;
        if (count > (values.size() - at) / per_vertex) {
            result.complete = false;
            result.stray_token = token;
            break;
        }
        FeedbackPolygon polygon;
        for (size_t vertex = 0; vertex < count; ++vertex, at += per_vertex) {
            polygon.vertices.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(at),
                                          values.begin() + static_cast<std::ptrdiff_t>(at + per_vertex));
        }
        result.polygons.push_back(polygon);
    }
    return result;
}
