#pragma once
// The OpenGL pictures of fault patches as plain vertex arrays: each drawing
// operation first lists its primitives (kind, colour, line width, vertices
// already translated and scaled), then hands them to the current context.
// Tests read the lists without a context.
#include <vector>

enum class QZ_GLKind { Lines, LineStrip, LineLoop, Quads };

struct QZ_GLPrimitive {
  QZ_GLKind kind = QZ_GLKind::Lines;
  float rgb[3] = {0, 0, 0};
  float lineWidth = 1.0f;
  std::vector<double> xyz;  // x, y, z of each vertex
  int VertexCount() const { return static_cast<int>(xyz.size() / 3); }
  void Add(double x, double y, double z) { xyz.insert(xyz.end(), {x, y, z}); }
};

using QZ_GLBatch = std::vector<QZ_GLPrimitive>;

// Issues the primitives in order into the current OpenGL context.
void QZ_SubmitGL(const QZ_GLBatch& batch);
