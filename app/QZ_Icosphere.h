#pragma once
// Triangle meshes of the unit sphere from a subdivided icosahedron: every
// corner lies on the sphere and serves as its own vertex normal; corners are
// counter-clockwise seen from outside.
#include <vector>

#include "core/Vector.h"

struct QZ_Triangle4F {
  QZ_Float4 a, b, c;
  QZ_Triangle4F() = default;
  QZ_Triangle4F(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw,
                float cx, float cy, float cz, float cw)
      : a{ax, ay, az, aw}, b{bx, by, bz, bw}, c{cx, cy, cz, cw} {}
  QZ_Triangle4F(const QZ_Float4& a_, const QZ_Float4& b_, const QZ_Float4& c_)
      : a(a_), b(b_), c(c_) {}
};

QZ_Float4 MakeFloat4(float x, float y, float z);
QZ_Float4 ScaleDownFloat4(QZ_Float4 p, float s);
// One pass: each triangle becomes its middle triangle in place, and its three
// corner triangles are appended.
void SubdivideTriangles(std::vector<QZ_Triangle4F>& mesh);
// 20 * 4^depth triangles; a depth below 0 counts as 0.
std::vector<QZ_Triangle4F>& BuildIcosphere(std::vector<QZ_Triangle4F>& out, int depth);
