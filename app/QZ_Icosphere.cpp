/*
 * Builds a unit sphere from the twenty faces of an icosahedron by splitting triangles.
 * BuildIcosphere scales the twelve corners to length 1 and runs SubdivideTriangles depth times;
 * MidPoint pushes each new corner out to the sphere, so the mesh gets rounder with each pass.
 */
#include "app/QZ_Icosphere.h"

#include <cmath>

QZ_Float4 MakeFloat4(float x, float y, float z) { return QZ_Float4{x, y, z, 1.0f}; }

// The result's w is set to 1, not divided.
QZ_Float4 ScaleDownFloat4(QZ_Float4 p, float s) {
  return QZ_Float4{p.x / s, p.y / s, p.z / s, 1.0f};
}

namespace {
QZ_Float4 MidPoint(const QZ_Float4& p, const QZ_Float4& q) {
  // The sum needs no halving, since normalizing removes its length.
  QZ_Float4 m = MakeFloat4(p.x + q.x, p.y + q.y, p.z + q.z);
  m.Normalize3();
  return m;
}
}  // namespace

void SubdivideTriangles(std::vector<QZ_Triangle4F>& mesh) {
  const std::size_t m = mesh.size();
  mesh.reserve(4 * m);
  for (std::size_t i = 0; i < m; ++i) {
    // Copies, because mesh[i] is overwritten before the corner triangles are built from its old
    // corners.
    const QZ_Float4 a = mesh[i].a, b = mesh[i].b, c = mesh[i].c;
    const QZ_Float4 ab = MidPoint(a, b), ac = MidPoint(a, c), bc = MidPoint(b, c);
    mesh[i] = QZ_Triangle4F(ab, bc, ac);
    mesh.emplace_back(a, ab, ac);
    mesh.emplace_back(c, ac, bc);
    mesh.emplace_back(b, bc, ab);
  }
}

std::vector<QZ_Triangle4F>& BuildIcosphere(std::vector<QZ_Triangle4F>& out, int depth) {
  // t is the golden ratio, about 1.618, and n the length of (t, 1, 0), about 1.902, so the
  // coordinates become about 0.851 and 0.526.
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  const float n = std::sqrt(t * t + 1.0f);
  const QZ_Float4 v[12] = {
      ScaleDownFloat4(MakeFloat4(t, 1, 0), n),  ScaleDownFloat4(MakeFloat4(-t, 1, 0), n),
      ScaleDownFloat4(MakeFloat4(t, -1, 0), n), ScaleDownFloat4(MakeFloat4(-t, -1, 0), n),
      ScaleDownFloat4(MakeFloat4(1, 0, t), n),  ScaleDownFloat4(MakeFloat4(1, 0, -t), n),
      ScaleDownFloat4(MakeFloat4(-1, 0, t), n), ScaleDownFloat4(MakeFloat4(-1, 0, -t), n),
      ScaleDownFloat4(MakeFloat4(0, t, 1), n),  ScaleDownFloat4(MakeFloat4(0, -t, 1), n),
      ScaleDownFloat4(MakeFloat4(0, t, -1), n), ScaleDownFloat4(MakeFloat4(0, -t, -1), n)};
  static const int faces[20][3] = {{0, 8, 4},  {1, 10, 7}, {2, 9, 11}, {7, 3, 1},  {0, 5, 10},
                                   {3, 9, 6},  {3, 11, 9}, {8, 6, 4},  {2, 4, 9},  {3, 7, 11},
                                   {4, 2, 0},  {9, 4, 6},  {2, 11, 5}, {0, 10, 8}, {5, 0, 2},
                                   {10, 5, 7}, {1, 6, 8},  {1, 8, 10}, {6, 1, 3},  {11, 7, 5}};
  std::vector<QZ_Triangle4F> mesh;
  mesh.reserve(20);
  for (const auto& f : faces) mesh.emplace_back(v[f[0]], v[f[1]], v[f[2]]);
  for (int i = 0; i < depth; ++i) SubdivideTriangles(mesh);
  // Whatever out held before is replaced, not extended.
  out = std::move(mesh);
  return out;
}
