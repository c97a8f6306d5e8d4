// The fixed-function layer's batch: vertices transformed and lit on the CPU as they are given, the primitives
// between them as indexed triangles, culled ones left out, and all drawn with one GLES call when flushed.
// SPDX-License-Identifier: Zlib
#include <cmath>
#include <cstring>

#include "fixed_gl/internal.h"

namespace fixed_gl {

namespace {

const float current_colour[4] = {1, 1, 1, 1};  // unlit vertices take it; no glColor call is offered

// True when the polygon (a triangle or a planar quad, in clip coordinates) draws no fragment: all its vertices
// lie outside one clip plane, or culling removes it by its winding. A polygon crossing w = 0 is left to the GPU.
bool invisible(const Vertex* v, size_t count) {
    for (int axis = 0; axis < 3; ++axis) {
        bool all_below = true, all_above = true;
        for (size_t i = 0; i < count; ++i) {
            all_below = all_below && v[i].clip[axis] < -v[i].clip[3];
            all_above = all_above && v[i].clip[axis] > v[i].clip[3];
        }
        if (all_below || all_above) return true;
    }
    if (!context.cull_face) return false;
    if (context.cull_mode == GL_FRONT_AND_BACK) return true;
    double area = 0.0;  // twice the signed area in normalised device coordinates, positive counter-clockwise
    for (size_t i = 0; i < count; ++i) {
        const Vertex& a = v[i];
        const Vertex& b = v[(i + 1) % count];
        if (a.clip[3] <= 0.0f) return false;
        area += static_cast<double>(a.clip[0]) / a.clip[3] * (static_cast<double>(b.clip[1]) / b.clip[3]) -
                static_cast<double>(b.clip[0]) / b.clip[3] * (static_cast<double>(a.clip[1]) / a.clip[3]);
    }
    if (area == 0.0) return false;
    const bool front = (area > 0.0) == (context.front_face == GL_CCW);
    return context.cull_mode == GL_BACK ? !front : front;
}

// Appends count vertices and the triangles given as index triples into them.
void emit(const Vertex* vertices, size_t count, const uint16_t* triangles, size_t triangle_indices) {
    if (count > batch_vertex_limit) return;
    std::vector<Vertex>& batch_vertices = context.batch_vertices;
    if (batch_vertices.size() + count > batch_vertex_limit) flush_batch();
    const size_t base = batch_vertices.size();
    batch_vertices.insert(batch_vertices.end(), vertices, vertices + count);
    std::vector<uint16_t>& batch_indices = context.batch_indices;
    for (size_t i = 0; i < triangle_indices; ++i) batch_indices.push_back(static_cast<uint16_t>(base + triangles[i]));
}

}  // namespace

void flush_batch() {
    const FixedGlEs2& es2 = context.es2;
    std::vector<Vertex>& vertices = context.batch_vertices;
    std::vector<uint16_t>& indices = context.batch_indices;
    if (!context.started || indices.empty()) return;
    if (!use_program()) {
        vertices.clear();
        indices.clear();
        return;
    }
    es2.BindBuffer(GL_ARRAY_BUFFER, context.vertex_buffer);
    es2.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr_es>(vertices.size() * sizeof(Vertex)), vertices.data(),
                   GL_STREAM_DRAW);
    es2.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, context.index_buffer);
    es2.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr_es>(indices.size() * sizeof(uint16_t)),
                   indices.data(), GL_STREAM_DRAW);
    const GLsizei stride = sizeof(Vertex);
    es2.VertexAttribPointer(ATTRIBUTE_POSITION, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, clip)));
    es2.VertexAttribPointer(ATTRIBUTE_COLOUR, 4, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, colour)));
    es2.VertexAttribPointer(ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, texcoord)));
    es2.VertexAttribPointer(ATTRIBUTE_FOG, 1, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offsetof(Vertex, fog_distance)));
    es2.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, nullptr);
    ++context.draw_calls;
    vertices.clear();
    indices.clear();
}

// Flat shading takes the colour of the primitive's last vertex, OpenGL's provoking vertex.
void apply_shade_model(Vertex* vertices, size_t count) {
    if (context.shade_model != GL_FLAT || count == 0) return;
    for (size_t i = 0; i + 1 < count; ++i)
        std::memcpy(vertices[i].colour, vertices[count - 1].colour, sizeof(float) * 4);
}

void emit_pending_fan() {
    const size_t count = context.pending.size();
    if (count < 3 || count > batch_vertex_limit) return;
    std::vector<uint16_t> triangles;
    for (size_t i = 1; i + 1 < count; ++i) {
        triangles.push_back(0);
        triangles.push_back(static_cast<uint16_t>(i));
        triangles.push_back(static_cast<uint16_t>(i + 1));
    }
    emit(context.pending.data(), count, triangles.data(), triangles.size());
}

void emit_pending_strip() {
    const size_t count = context.pending.size();
    if (count < 3 || count > batch_vertex_limit) return;
    std::vector<uint16_t> triangles;
    for (size_t i = 0; i + 2 < count; ++i) {
        // Every other triangle is turned so that all keep the strip's winding.
        const bool odd = (i & 1) != 0;
        triangles.push_back(static_cast<uint16_t>(odd ? i + 1 : i));
        triangles.push_back(static_cast<uint16_t>(odd ? i : i + 1));
        triangles.push_back(static_cast<uint16_t>(i + 2));
    }
    emit(context.pending.data(), count, triangles.data(), triangles.size());
}

void vertex(float x, float y, float z) {
    const float* mv = context.modelview_stack.top().m;
    const float* pr = context.projection_stack.top().m;
    float eye[4];
    for (int r = 0; r < 4; ++r) eye[r] = mv[r] * x + mv[4 + r] * y + mv[8 + r] * z + mv[12 + r];
    Vertex v;
    for (int r = 0; r < 4; ++r)
        v.clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    const float w = eye[3] != 0.0f ? eye[3] : 1.0f;
    const float p[3] = {eye[0] / w, eye[1] / w, eye[2] / w};
    v.fog_distance = std::fabs(p[2]);
    if (context.lighting) {
        if (context.normal_matrix_stale) update_normal_matrix();
        float n[3];
        const float* normal_matrix = context.normal_matrix;
        const float* normal = context.current_normal;
        for (int r = 0; r < 3; ++r)
            n[r] = normal_matrix[r * 3] * normal[0] + normal_matrix[r * 3 + 1] * normal[1] +
                   normal_matrix[r * 3 + 2] * normal[2];
        if (context.normalize) {
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (length > 0.0f)
                for (float& c : n) c /= length;
        }
        light_vertex(p, n, v.colour);
    } else {
        std::memcpy(v.colour, current_colour, sizeof v.colour);
    }
    const float* tm = context.texture_stack.top().m;
    const float s = context.current_texcoord[0], t = context.current_texcoord[1];
    v.texcoord[0] = tm[0] * s + tm[4] * t + tm[12];
    v.texcoord[1] = tm[1] * s + tm[5] * t + tm[13];
    std::vector<Vertex>& pending = context.pending;
    pending.push_back(v);
    if (context.primitive == GL_QUADS && pending.size() == 4) {
        apply_shade_model(pending.data(), 4);
        // Split along the diagonal from the first to the last vertex, as Mesa's rasterisers do.
        static const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
        if (!invisible(pending.data(), 4)) emit(pending.data(), 4, quad, 6);
        pending.clear();
    } else if (context.primitive == GL_TRIANGLES && pending.size() == 3) {
        apply_shade_model(pending.data(), 3);
        static const uint16_t triangle[3] = {0, 1, 2};
        if (!invisible(pending.data(), 3)) emit(pending.data(), 3, triangle, 3);
        pending.clear();
    }
}

}  // namespace fixed_gl
