/*
 * Holds a triangle mesh of nodes, lines, triangles and cracks, which is either read from sectioned
 * text or generated as a regular strip pattern, and can be written back, queried, selected and
 * drawn. Both sources end in BuildTopology, which derives neighbour lists and a rectangular lookup
 * grid from the bare indices. Drawing and queries index the vectors without further checks, so the
 * indices must be valid before that point. Values live outside the mesh in variables given per
 * node or per triangle. For images, profiles and export they are interpolated into the one shared
 * grid, which each such call overwrites.
 */
#include "maplayers/Mesh2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ColorRank.h"
#include "core/DataVar.h"
#include "core/MathUtil.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/Vector.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"

using namespace platform;

namespace {

// Puts the read position back afterwards, so it can be called in the middle of reading. A failed
// seek gives -1, which ReadText turns into room for no rows.
long FileSizeOf(std::FILE* f) {
  const long here = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return size;
}

// Reads a count after a section word; -1 when none is readable.
int CountOf(const char* line) {
  // Skips the section word up to the first blank and parses what follows: "NODE 12" gives 12,
  // while a bare "NODE" runs to the end of the string and gives -1.
  const char* p = line;
  while (*p && *p != ' ' && *p != '\t') ++p;
  int n = -1;
  if (ScanC(p, "%d", &n) != 1) return -1;
  return n;
}

// The upper bound is exclusive, so an index clamped to kMaxItems fails even in a section holding
// the maximum number of items.
bool ValidIndex(int i, int n) { return i >= 0 && i < n; }

}  // namespace

QZ_Mesh2D::QZ_Mesh2D() = default;

// The grid is a raw allocation that has to be released by hand; the vectors would free themselves.
QZ_Mesh2D::~QZ_Mesh2D() { QZ_Mesh2D::Clear(); }

// Vectors and their separate counts must be reset together, because loops run on the counts and
// index the vectors. The extents, origin and error text are left as they were; ReadText clears the
// error itself.
void QZ_Mesh2D::Clear() {
  nodes.clear();
  lines.clear();
  triangles.clear();
  cracks.clear();
  QZ_Math::Free2D(grid);
  grid = nullptr;
  triangleCount = lineCount = nodeCount = crackCount = 0;
}

// Returns 1 on success and 0 on failure. When the file cannot be opened, the mesh already in
// memory stays untouched; once reading starts, it is gone even if the text turns out to be
// unusable.
int QZ_Mesh2D::Load(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error_ = "Cannot open " + path;
    return 0;
  }
  const int ok = ReadText(f);
  std::fclose(f);
  return ok;
}

// Sections are recognised by the first letter of their line alone. Rows begin with a blank or a
// digit as WriteText prints them, so leftover rows of a skipped section fall through to the
// default case. References are checked after the whole text is read, because a section may name
// items that come later. Any failure leaves an empty mesh, a message in error_ and a result of 0.
int QZ_Mesh2D::ReadText(std::FILE* f) {
  Clear();
  error_.clear();
  if (!f) return 0;
  std::rewind(f);
  // No section can hold more rows than the file has lines of four bytes.
  const long size = FileSizeOf(f);
  // Bounds the allocation by the file itself: a 400-byte file may announce at most 101 rows, so a
  // damaged count cannot request a large block of memory.
  const long room = size > 0 ? size / 4 + 1 : 0;
  float bx0 = 99999, by0 = 99999, bx1 = -99999, by1 = -99999;
  char line[128];
  char row[128];
  // Separates two kinds of bad count. -1 skips just this section and reading goes on, while -2
  // sets broken in the caller and rejects the whole mesh.
  auto counted = [&](const char* what) {
    const int n = CountOf(line);
    if (n < 0) return -1;  // unreadable: the count stays and its rows are skipped
    if (n > kMaxItems || n > room) {
      error_ = std::string(what) + " count " + std::to_string(n) +
               " is beyond the file or the limit of 32767";
      return -2;
    }
    return n;
  };
  auto nextRow = [&]() { return std::fgets(row, 80, f) != nullptr; };
  bool broken = false;
  while (!broken && std::fgets(line, 128, f)) {
    // A row longer than the buffer continues on the next read; drop the rest.
    if (!std::strchr(line, '\n'))
      for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) {
      }
    switch (line[0]) {
      // A plain break would leave the switch but not the loop, hence the jump.
      case '<': goto done;
      // The values stand on the line after the section word. Fields that cannot be read keep their
      // earlier values, since the scan writes straight into the members.
      case 'O':
        if (std::fgets(row, 128, f))
          ScanC(row, "%f %f %f %f %f %f %d", &origin[0], &origin[1], &origin[2], &origin[3],
                &origin[4], &origin[5], &originTag);
        break;
      case 'N': {
        const int n = counted("NODE");
        if (n == -2) broken = true;
        if (n < 0) break;
        nodeCount = n;
        nodes.assign(std::size_t(n), QZ_MeshNode());
        // Restarts the bounds, so that a second NODE section replaces the first one's extents
        // along with its nodes.
        bx0 = by0 = 99999, bx1 = by1 = -99999;
        for (int i = 0; i < n && nextRow(); ++i) {
          int k;
          float x = 0, y = 0;
          // The row number k is read but not used: the position in the section decides the index,
          // here and in the other sections.
          ScanC(row, "%d %f %f", &k, &x, &y);
          QZ_MeshNode& nd = nodes[std::size_t(i)];
          nd.x = x, nd.y = y;
          bx0 = std::min(bx0, x), bx1 = std::max(bx1, x);
          by0 = std::min(by0, y), by1 = std::max(by1, y);
          nd.number = std::int16_t(i);
          nd.selected = 0;
        }
        break;
      }
      case 'L': {
        const int n = counted("LINE");
        if (n == -2) broken = true;
        if (n < 0) break;
        lineCount = n;
        lines.assign(std::size_t(n), QZ_MeshLine());
        for (int i = 0; i < n && nextRow(); ++i) {
          int k, a = 1, b = 1;
          ScanC(row, "%d %d %d", &k, &a, &b);
          // The text counts from 1 and memory from 0. Clamping before the cast to 16 bits keeps
          // bad references bad: 65537 would become 65536 and wrap to the valid index 0, whereas
          // clamped it fails the check after the loop.
          lines[std::size_t(i)].a =
              std::int16_t(std::clamp(long(a) - 1, long(-1), long(kMaxItems)));
          lines[std::size_t(i)].b =
              std::int16_t(std::clamp(long(b) - 1, long(-1), long(kMaxItems)));
        }
        break;
      }
      case 'T': {
        const int n = counted("TRIANGLE_CELL");
        if (n == -2) broken = true;
        if (n < 0) break;
        triangleCount = n;
        triangles.assign(std::size_t(n), QZ_MeshTriangle());
        for (int i = 0; i < n && nextRow(); ++i) {
          int k, z = 1, a = 1, b = 1, c = 1;
          ScanC(row, "%d %d %d %d %d", &k, &z, &a, &b, &c);
          QZ_MeshTriangle& t = triangles[std::size_t(i)];
          // A zone is a label and not an index, so it may take the full 16-bit range and is not
          // checked later.
          t.zone = std::int16_t(std::clamp(long(z) - 1, long(-32768), long(32767)));
          t.nodes[0] = std::int16_t(std::clamp(long(a) - 1, long(-1), long(kMaxItems)));
          t.nodes[1] = std::int16_t(std::clamp(long(b) - 1, long(-1), long(kMaxItems)));
          t.nodes[2] = std::int16_t(std::clamp(long(c) - 1, long(-1), long(kMaxItems)));
          t.selected = 0;
        }
        break;
      }
      case 'X': {
        // As many rows as triangles; before the triangle section they are skipped.
        for (int i = 0; i < triangleCount && nextRow(); ++i) {
          int k, a = 1, b = 1, c = 1;
          ScanC(row, "%d %d %d %d", &k, &a, &b, &c);
          QZ_MeshTriangle& t = triangles[std::size_t(i)];
          t.lines[0] = std::int16_t(std::clamp(long(a) - 1, long(-1), long(kMaxItems)));
          t.lines[1] = std::int16_t(std::clamp(long(b) - 1, long(-1), long(kMaxItems)));
          t.lines[2] = std::int16_t(std::clamp(long(c) - 1, long(-1), long(kMaxItems)));
        }
        break;
      }
      case 'K': {
        const int n = counted("K-CRACK");
        if (n == -2) broken = true;
        if (n < 0) break;
        crackCount = n;
        cracks.assign(std::size_t(n), QZ_MeshCrack());
        for (int i = 0; i < n && nextRow(); ++i) {
          int k;
          QZ_MeshCrack& c = cracks[std::size_t(i)];
          ScanC(row, "%d %f %f %f %f", &k, &c.x1, &c.y1, &c.x2, &c.y2);
        }
        break;
      }
      default: break;
    }
  }
done:
  // Every index must name an item that exists.
  for (int i = 0; !broken && i < lineCount; ++i) {
    const QZ_MeshLine& l = lines[std::size_t(i)];
    if (!ValidIndex(l.a, nodeCount) || !ValidIndex(l.b, nodeCount)) {
      error_ = "LINE " + std::to_string(i + 1) + " names a node that does not exist";
      broken = true;
    }
  }
  for (int i = 0; !broken && i < triangleCount; ++i) {
    const QZ_MeshTriangle& t = triangles[std::size_t(i)];
    for (int k = 0; k < 3 && !broken; ++k)
      if (!ValidIndex(t.nodes[k], nodeCount) || !ValidIndex(t.lines[k], lineCount)) {
        error_ =
            "TRIANGLE_CELL " + std::to_string(i + 1) + " names a node or line that does not exist";
        broken = true;
      }
  }
  if (broken) {
    LogText(LogLevel::Warning, "mesh text: " + error_);
    Clear();
    return 0;
  }
  if (nodeCount > 0) {
    // The extents are replaced only if there are nodes; otherwise the starting values of the
    // bounds, 99999 and -99999, would end up in the members.
    x0 = bx0, x1 = bx1, y0 = by0, y1 = by1;
  }
  width = x1 - x0;
  height = y1 - y0;
  name = "V";
  xLabel = "X";
  yLabel = "Y";
  // Neither neighbour lists nor crack marks are stored in the text, so both are derived again
  // after every read.
  BuildTopology();
  MarkCrackedTriangles();
  return 1;
}

// Mirrors ReadText: section words start with the letters it switches on, and indices go out
// 1-based. X_TRI_LINES has to follow TRIANGLE_CELL, because the reader takes its row count from
// the triangles already read. Coordinates are rounded to two decimals, so 1.234 comes back as
// 1.23.
int QZ_Mesh2D::WriteText(std::FILE* f) const {
  if (!f) return 0;
  PrintC(f, "ORG-3D-POSITION\n%f %f %f %f %f %f %d\n", origin[0], origin[1], origin[2], origin[3],
         origin[4], origin[5], originTag);
  PrintC(f, "NODE %d\n", nodeCount);
  for (int i = 0; i < nodeCount; ++i)
    PrintC(f, "%3d %9.2f %9.2f\n", i + 1, nodes[std::size_t(i)].x, nodes[std::size_t(i)].y);
  PrintC(f, "LINE %d\n", lineCount);
  for (int i = 0; i < lineCount; ++i)
    PrintC(f, "%3d %3d %3d\n", i + 1, lines[std::size_t(i)].a + 1, lines[std::size_t(i)].b + 1);
  PrintC(f, "TRIANGLE_CELL %d\n", triangleCount);
  for (int i = 0; i < triangleCount; ++i) {
    const QZ_MeshTriangle& t = triangles[std::size_t(i)];
    PrintC(f, "%3d %3d %3d %3d %3d\n", i + 1, t.zone + 1, t.nodes[0] + 1, t.nodes[1] + 1,
           t.nodes[2] + 1);
  }
  PrintC(f, "X_TRI_LINES %d\n", triangleCount);
  for (int i = 0; i < triangleCount; ++i) {
    const QZ_MeshTriangle& t = triangles[std::size_t(i)];
    PrintC(f, "%3d %3d %3d %3d\n", i + 1, t.lines[0] + 1, t.lines[1] + 1, t.lines[2] + 1);
  }
  if (crackCount > 0) {
    PrintC(f, "K-CRACK %d\n", crackCount);
    for (int i = 0; i < crackCount; ++i) {
      const QZ_MeshCrack& c = cracks[std::size_t(i)];
      PrintC(f, "%3d %9.2f %9.2f %9.2f %9.2f\n", i + 1, c.x1, c.y1, c.x2, c.y2);
    }
  }
  return 1;
}

// Success is decided by Commit; 0 is also returned when the file cannot be opened.
int QZ_Mesh2D::Save(const std::string& path) const {
  AtomicFile file;
  std::FILE* f = file.Open(path, "w");
  if (!f) return 0;
  WriteText(f);
  return file.Commit() ? 1 : 0;
}

// Writes two lines, one of x and one of y, each a label followed by comma-separated values in
// triangle index order. The file must be open, as f is not tested here.
int QZ_Mesh2D::WriteCellCentres(std::FILE* f) const {
  PrintC(f, "Xcell");
  for (int t = 0; t < triangleCount; ++t) PrintC(f, ", %f", TriangleCentroid(t).x);
  PrintC(f, "\nYcell");
  for (int t = 0; t < triangleCount; ++t) PrintC(f, ", %f", TriangleCentroid(t).y);
  PrintC(f, "\n");
  return 1;
}

int QZ_Mesh2D::WriteNodeCoordinates(std::FILE* f) const {
  PrintC(f, "Xvert");
  for (int i = 0; i < nodeCount; ++i) PrintC(f, ", %f", nodes[std::size_t(i)].x);
  PrintC(f, "\nYvert");
  for (int i = 0; i < nodeCount; ++i) PrintC(f, ", %f", nodes[std::size_t(i)].y);
  PrintC(f, "\n");
  return 1;
}

// ---- construction ----

int QZ_Mesh2D::BuildTopology() {
  // Starting from zero counts lets this run again on the same mesh without doubling the entries.
  for (QZ_MeshNode& n : nodes) n.triangleCount = n.lineCount = 0;
  for (QZ_MeshLine& l : lines) l.triangleCount = 0;
  // The lists have fixed room (24 per node, 3 per line): further entries are dropped.
  int dropped = 0;
  for (int t = 0; t < triangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      // Corners are reached through the triangle's lines and not through its own node list, so
      // lines and nodes must describe the same triangle for the neighbour lists to be right.
      QZ_MeshLine& e = lines[std::size_t(triangles[std::size_t(t)].lines[k])];
      if (e.triangleCount < 3)
        e.triangles[e.triangleCount++] = std::int16_t(t);
      else
        ++dropped;
      for (int end : {e.a, e.b}) {
        QZ_MeshNode& n = nodes[std::size_t(end)];
        // Each corner is met twice, once from each of the two lines that share it. Triangles are
        // handled in ascending order, so a repeat can only be the last entry, and one comparison
        // is enough.
        if (n.triangleCount > 0 && n.triangles[n.triangleCount - 1] == t) continue;
        if (n.triangleCount < 24)
          n.triangles[n.triangleCount++] = std::int16_t(t);
        else
          ++dropped;
      }
    }
  for (int l = 0; l < lineCount; ++l)
    for (int end : {lines[std::size_t(l)].a, lines[std::size_t(l)].b}) {
      QZ_MeshNode& n = nodes[std::size_t(end)];
      if (n.lineCount < 24)
        n.lines[n.lineCount++] = std::int16_t(l);
      else
        ++dropped;
    }
  if (dropped) Log(LogLevel::Warning, "mesh: %d neighbour entries beyond the lists' room", dropped);

  // The old grid is released first, so each early return below leaves grid null. The drawing and
  // export methods test for that and do nothing, while the neighbour lists remain usable.
  QZ_Math::Free2D(grid);
  grid = nullptr;
  const float bx0 = float(x0), bx1 = float(x1), by0 = float(y0), by1 = float(y1);
  // The column count grows with the square root of the node count: 100 nodes give 100 columns, 400
  // nodes give 200.
  const int ncols = int(10 * std::sqrt(float(nodeCount)));
  // Written as negated comparisons so that NaN extents are turned away as well as empty ones.
  if (ncols < 1 || !(bx1 > bx0) || !(by1 > by0)) return 1;
  const float dx = (bx1 - bx0) / float(ncols);
  // Extents beyond the float range (or a step that underflows) give no
  // lookup grid rather than a row count outside the int range.
  if (!(dx > 0) || !std::isfinite(dx) || !std::isfinite(by1 - by0)) return 1;
  // Picks the row count that makes the cells about square: 100 columns over an extent of 200 by
  // 100 give dx = 2, hence 50 rows and dy = 2.
  const float rows = (by1 - by0) / dx;
  const int nrows = std::isfinite(rows) ? int(std::clamp(rows, 1.0f, float(kMaxNodes))) : kMaxNodes;
  const float dy = (by1 - by0) / float(nrows);
  // Grid points are cell centres, half a step inside the mesh bounds. With bounds 0 to 200 and dx
  // = 2 the x axis runs from 1 to 199.
  SetGrid(bx0 + dx / 2, bx1 - dx / 2, ncols, by0 + dy / 2, by1 - dy / 2, nrows, "X", "Y", "V");
  grid = QZ_Math::Alloc2DDouble(nx, ny);
  // The full mesh bounds are stored again after SetGrid, which was given the centre positions;
  // drawing maps coordinates relative to x0 and y0 of the mesh.
  x0 = bx0, x1 = bx1, y0 = by0, y1 = by1;
  width = x1 - x0;
  height = y1 - y0;
  return 1;
}

// Builds m rows of nodes in which odd rows are shifted by half a step, then joins neighbouring
// rows by strips of 2n - 1 triangles. Row and line numbering follow a fixed pattern, and the
// triangle loop computes its line indices from that pattern instead of searching. Changing the
// order in which lines are added therefore breaks the offsets used there.
int QZ_Mesh2D::GenerateRegular(float ax0, float ay0, float ax1, float ay1, int n, int m,
                               const float* /*top*/) {
  Clear();
  if (n < 2) n = 2;
  x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
  width = x1 - x0;
  height = y1 - y0;
  const float dx = (ax1 - ax0) / float(n - 1);
  // Chooses a row spacing near the height of an equilateral triangle, dx times half the root of 3.
  // Width 10 with n = 11 gives dx = 1, and height 10 then gives int(11.55 + 0.5) = 12 rows.
  if (m < 3) m = std::max(3, int((ay1 - ay0) / (std::sqrt(3.0f) * dx / 2) + 0.5f));
  // Keep the counts inside the 16-bit indices.
  while (long(m) * n + m / 2 > kMaxItems || 3L * n * m > kMaxItems) {
    // Rows are given up before columns, down to 3 rows and 2 columns. The line bound 3nm is
    // normally the one that bites: with a limit of 32767, n = 200 and m = 100 would need up to
    // 60000 lines, so m drops to 54.
    if (m > 3)
      --m;
    else if (n > 2)
      --n;
    else
      break;
  }
  const float ry = (ay1 - ay0) / float(m - 1);
  std::vector<int> first(static_cast<std::size_t>(m + 1));
  for (int i = 0; i < m; ++i) {
    first[std::size_t(i)] = int(nodes.size());
    const float y = ay0 + float(i) * ry;
    auto add = [&](float x) {
      QZ_MeshNode nd;
      nd.x = x, nd.y = y;
      nd.number = std::int16_t(nodes.size());
      nodes.push_back(nd);
    };
    if (i % 2 == 0) {
      for (int j = 0; j < n; ++j) add(ax0 + float(j) * dx);
    } else {
      // Odd rows keep a node on both borders so that the outline stays straight, which makes them
      // one node longer. For n = 3 and dx = 1 an even row has x = 0, 1, 2 and an odd row 0, 0.5,
      // 1.5, 2.
      add(ax0);
      for (int j = 1; j < n; ++j) add(ax0 + (float(j) - 0.5f) * dx);
      add(ax0 + float(n - 1) * dx);
    }
  }
  // The extra entry closes the last row, so first[i + 1] - first[i] is the length of any row.
  first[std::size_t(m)] = int(nodes.size());
  nodeCount = int(nodes.size());
  std::vector<int> firstLine(static_cast<std::size_t>(m));
  auto line = [&](int a, int b) {
    QZ_MeshLine l;
    l.a = std::int16_t(a), l.b = std::int16_t(b);
    lines.push_back(l);
  };
  for (int i = 0; i < m; ++i) {
    const int s = first[std::size_t(i)];
    firstLine[std::size_t(i)] = int(lines.size());
    const int len = first[std::size_t(i + 1)] - s;
    // The last row has no row after it and gets horizontal lines only. This is why the triangle
    // loop needs a separate offset when the next row is the last.
    if (i == m - 1) {
      for (int j = 0; j + 1 < len; ++j) line(s + j, s + j + 1);
    } else if (i % 2 == 0) {
      // Adds two slanted lines and one horizontal per node, in that order, except that the final
      // node has no horizontal: 3n - 1 lines in all. The next row starts n nodes further on.
      for (int j = 0; j < n; ++j) {
        line(s + j, s + j + n);
        line(s + j, s + j + n + 1);
        if (j < n - 1) line(s + j, s + j + 1);
      }
    } else {
      // An odd row adds 3n lines, and the row after it starts n + 1 nodes further on.
      for (int j = 0; j < n; ++j) {
        line(s + j, s + j + n + 1);
        line(s + j + n + 1, s + j + 1);
        line(s + j, s + j + 1);
      }
    }
  }
  lineCount = int(lines.size());
  auto tri = [&](int a, int b, int c, int la, int lb, int lc) {
    QZ_MeshTriangle t;
    t.nodes[0] = std::int16_t(a), t.nodes[1] = std::int16_t(b), t.nodes[2] = std::int16_t(c);
    t.lines[0] = std::int16_t(la), t.lines[1] = std::int16_t(lb), t.lines[2] = std::int16_t(lc);
    triangles.push_back(t);
  };
  for (int i = 0; i + 1 < m; ++i) {
    const int s = first[std::size_t(i)], L = firstLine[std::size_t(i)];
    const bool nextLast = i + 1 == m - 1;
    for (int j = 0; j < n; ++j) {
      // Index of the first of the three lines belonging to column j; v + 1 is the second slanted
      // line and v + 2 the horizontal.
      const int v = L + 3 * j;
      const bool lastOfRow = j == n - 1;
      if (i % 2 == 0) {
        const int h = nextLast ? v + 3 * n - 2 * j - 1 : v + 3 * n + 1;
        tri(s + j, s + j + n, s + j + n + 1, v, h, v + 1);
        if (!lastOfRow) tri(s + j, s + j + n + 1, s + j + 1, v + 1, v + 3, v + 2);
      } else {
        // Same idea from an odd row, whose 3n lines shift the result by one. For n = 3, m = 3, i =
        // 1, j = 1: v = 11 and h = 11 + 9 - 2 = 18, the second horizontal of the last row, which
        // starts at 17.
        const int h = nextLast ? v + 3 * n - 2 * j : v + 3 * n + 2;
        tri(s + j, s + j + n + 1, s + j + 1, v, v + 1, v + 2);
        if (!lastOfRow) tri(s + j + 1, s + j + n + 1, s + j + n + 2, v + 1, h, v + 3);
      }
    }
  }
  triangleCount = int(triangles.size());
  name = "V";
  xLabel = "X";
  yLabel = "Y";
  BuildTopology();
  for (int t = 0; t < triangleCount; ++t) {
    // Every triangle becomes a zone of its own, numbered like the triangle.
    triangles[std::size_t(t)].zone = std::int16_t(t);
    triangles[std::size_t(t)].selected = 0;
    triangles[std::size_t(t)].crackCrossings = 0;
  }
  return 1;
}

// ---- queries ----

int QZ_Mesh2D::TriangleContains(float x, float y, int t) const {
  if (!ValidIndex(t, triangleCount)) return 0;
  const QZ_MeshTriangle& tr = triangles[std::size_t(t)];
  for (int k = 0; k < 3; ++k) {
    const QZ_MeshNode& p = nodes[std::size_t(tr.nodes[k])];
    const QZ_MeshNode& q = nodes[std::size_t(tr.nodes[(k + 1) % 3])];
    const QZ_MeshNode& r = nodes[std::size_t(tr.nodes[(k + 2) % 3])];
    const float nxv = p.y - q.y, nyv = q.x - p.x;
    const float side = (r.x - p.x) * nxv + (r.y - p.y) * nyv;
    const float pt = (x - p.x) * nxv + (y - p.y) * nyv;
    if (side * pt < 0) return 0;
  }
  return 1;
}

// A point on a shared edge lies in several triangles; the lowest index wins. The result is -1
// outside the mesh.
int QZ_Mesh2D::TriangleAtPoint(float x, float y) const {
  for (int t = 0; t < triangleCount; ++t)
    if (TriangleContains(x, y, t)) return t;
  return -1;
}

// Returns the first node in index order that lies closer than a hundredth of the larger extent,
// not the closest of several. On a 200 by 100 mesh the reach is 2 units; -1 means no node is
// within it.
int QZ_Mesh2D::NearestNode(float x, float y) const {
  const float d = float(std::max(width, height)) / 100;
  for (int i = 0; i < nodeCount; ++i) {
    const QZ_MeshNode& n = nodes[std::size_t(i)];
    if (std::hypot(n.x - x, n.y - y) < d) return i;
  }
  return -1;
}

QZ_Vector2D QZ_Mesh2D::TriangleCentroid(int t) const {
  if (!ValidIndex(t, triangleCount)) return {};
  const QZ_MeshTriangle& tr = triangles[std::size_t(t)];
  double sx = 0, sy = 0;
  for (int k = 0; k < 3; ++k) {
    sx += nodes[std::size_t(tr.nodes[k])].x;
    sy += nodes[std::size_t(tr.nodes[k])].y;
  }
  return {sx / 3, sy / 3};
}

// Two segments meet if each one's ends do not lie strictly on the same side of the other. Crack
// (0,0)-(4,0) against (1,-1)-(1,1) gives the products -16 and -12, so they cross. A zero product,
// meaning a touch, counts too. The result is 1 at the first hit, however many cracks are crossed.
int QZ_Mesh2D::SegmentCrossesCrack(const QZ_MeshNode* a, const QZ_MeshNode* b) const {
  auto cross = [](double ux, double uy, double wx, double wy) { return ux * wy - uy * wx; };
  for (const QZ_MeshCrack& c : cracks) {
    const double ex = c.x2 - c.x1, ey = c.y2 - c.y1;
    if (cross(ex, ey, a->x - c.x1, a->y - c.y1) * cross(ex, ey, b->x - c.x1, b->y - c.y1) > 0)
      continue;
    const double sx = b->x - a->x, sy = b->y - a->y;
    if (cross(sx, sy, c.x1 - a->x, c.y1 - a->y) * cross(sx, sy, c.x2 - a->x, c.y2 - a->y) <= 0)
      return 1;
  }
  return 0;
}

// crackCrossings ends up between 0 and 3: the number of edges that meet at least one crack. It is
// reset first, so repeated calls do not add up.
int QZ_Mesh2D::MarkCrackedTriangles() {
  for (QZ_MeshTriangle& t : triangles) {
    t.crackCrossings = 0;
    if (crackCount <= 0) continue;
    for (int k = 0; k < 3; ++k)
      t.crackCrossings = std::int16_t(
          t.crackCrossings + SegmentCrossesCrack(&nodes[std::size_t(t.nodes[k])],
                                                 &nodes[std::size_t(t.nodes[(k + 1) % 3])]));
  }
  return crackCount > 0 ? 1 : 0;
}

// The variable's name decides how its values are indexed: "Node" anywhere in it, in this exact
// case, means one value per node, otherwise one per triangle.
bool QZ_Mesh2D::PerNode(const QZ_Var1D* var) const {
  return var && var->name.find("Node") != std::string::npos;
}

// An empty result means there are no usable values: no variable, no data, or fewer entries than
// the mesh has items. A positive mode subtracts values2 where present; it must be as long as the
// mesh needs, since only count is tested.
std::vector<double> QZ_Mesh2D::ValuesOf(const QZ_Var1D* var, int mode) const {
  std::vector<double> out;
  if (!var || !var->values) return out;
  const int need = PerNode(var) ? nodeCount : triangleCount;
  if (var->count < need) return out;
  out.assign(var->values, var->values + need);
  if (mode > 0 && var->values2)
    for (int i = 0; i < need; ++i) out[std::size_t(i)] -= var->values2[i];
  return out;
}

void QZ_Mesh2D::InterpolateToGrid(QZ_Var1D* var, double** g, int gnx, int gny, short** triangleOf,
                                  double* mean, int mode) const {
  const std::vector<double> v = ValuesOf(var, mode);
  if (!g || v.empty()) return;
  gnx = std::min(gnx, int(xAxis.size()));
  gny = std::min(gny, int(yAxis.size()));
  double lo = 1e20, sum = 0;
  for (double a : v) lo = std::min(lo, a), sum += a;
  if (mean) *mean = sum / double(v.size());
  for (int i = 0; i < gnx; ++i)
    for (int j = 0; j < gny; ++j) {
      // Grid points outside all triangles keep the lowest value, so they do not widen the range of
      // the data.
      g[i][j] = lo;
      if (triangleOf) triangleOf[i][j] = -1;
    }
  // Triangles in index order over the grid points of their boxes: the first
  // triangle that contains a point decides it.
  std::vector<char> done(std::size_t(gnx) * std::size_t(std::max(gny, 0)), 0);
  const bool perNode = PerNode(var);
  for (int t = 0; t < triangleCount; ++t) {
    const QZ_MeshTriangle& tr = triangles[std::size_t(t)];
    const QZ_MeshNode* c[3] = {&nodes[std::size_t(tr.nodes[0])], &nodes[std::size_t(tr.nodes[1])],
                               &nodes[std::size_t(tr.nodes[2])]};
    const float lx = std::min({c[0]->x, c[1]->x, c[2]->x}),
                hx = std::max({c[0]->x, c[1]->x, c[2]->x});
    const float ly = std::min({c[0]->y, c[1]->y, c[2]->y}),
                hy = std::max({c[0]->y, c[1]->y, c[2]->y});
    // The binary search needs ascending axes. The small margin keeps a grid point on the box edge
    // from being lost to rounding between float and double; the containment test still has the
    // last word.
    const int i0 = int(std::lower_bound(xAxis.begin(), xAxis.begin() + gnx, double(lx) - 1e-3) -
                       xAxis.begin());
    const int j0 = int(std::lower_bound(yAxis.begin(), yAxis.begin() + gny, double(ly) - 1e-3) -
                       yAxis.begin());
    // Plane through the corners for node values.
    QZ_Vector3D P[3];
    for (int k = 0; k < 3; ++k)
      P[k] = QZ_Vector3D(double(c[k]->x), double(c[k]->y),
                         perNode ? v[std::size_t(tr.nodes[k])] : 0.0);
    QZ_Vector3D nrm = CrossProduct(P[1] - P[0], P[2] - P[0]);
    const double len = nrm.Length();
    if (len > 0) nrm *= 1 / len;
    // The plane satisfies n · P = d, so the value at a point is (d - x nx - y ny) / nz. Corners
    // (0,0,10), (4,0,14), (0,4,10) have the normal (-16,0,16) and d = 160, which gives 192 / 16 =
    // 12 at (2,1). Scaling the normal to unit length leaves this quotient unchanged.
    const double d = nrm.Dot(P[0]);
    for (int i = i0; i < gnx && float(xAxis[std::size_t(i)]) <= hx; ++i)
      for (int j = j0; j < gny && float(yAxis[std::size_t(j)]) <= hy; ++j) {
        char& seen = done[std::size_t(i) * std::size_t(gny) + std::size_t(j)];
        if (seen) continue;
        const float px = float(xAxis[std::size_t(i)]), py = float(yAxis[std::size_t(j)]);
        if (!TriangleContains(px, py, t)) continue;
        seen = 1;
        if (triangleOf) triangleOf[i][j] = short(t);
        if (!perNode)
          g[i][j] = v[std::size_t(t)];
        else if (nrm.z != 0)
          g[i][j] = (d - px * nrm.x - py * nrm.y) / nrm.z;
      }
  }
}

// ---- selection ----

void QZ_Mesh2D::ToggleSelected(int kind, int index) {
  if (kind == 1) {
    if (ValidIndex(index, triangleCount)) triangles[std::size_t(index)].selected ^= 1;
  } else if (ValidIndex(index, nodeCount)) {
    nodes[std::size_t(index)].selected ^= 1;
  }
}

// Flips by 1 - selected, which swaps 0 and 1. Other values from SetAllSelected do not become 0: 2
// turns into -1, which still counts as selected when drawn.
void QZ_Mesh2D::InvertSelection(int kind) {
  if (kind == 1)
    for (QZ_MeshTriangle& t : triangles) t.selected = std::int16_t(1 - t.selected);
  else
    for (QZ_MeshNode& n : nodes) n.selected = std::int16_t(1 - n.selected);
}

void QZ_Mesh2D::SetAllSelected(int kind, short value) {
  if (kind == 1)
    for (QZ_MeshTriangle& t : triangles) t.selected = value;
  else
    for (QZ_MeshNode& n : nodes) n.selected = value;
}

// ---- grids for drawing and export ----

void QZ_Mesh2D::Smoothed(QZ_Var1D* values, int mode, int passes, QZ_Var2D& out) {
  InterpolateToGrid(values, grid, nx, ny, nullptr, nullptr, mode);
  out.Attach(values->name.c_str(), values->unit.c_str(), grid, nullptr, nx, ny, 0, values->vmin,
             values->vmax, values->scale, 0, 0);
  out.Smooth(passes);
}

int QZ_Mesh2D::ExportLayerLem(const std::string& path, QZ_Var1D* values, const std::string& title,
                              double time) {
  if (!grid || !values) return 0;
  QZ_Var2D g;
  Smoothed(values, 0, 4, g);
  return SaveLem(path, &g, title, time);
}

// ---- drawing ----

namespace {

// Maps mesh coordinates to device units, with H the scaled mesh height. For y0 = 0, y1 = 100, sy =
// 20 and y = 5000, H is 2000: v = 0 lands at 3000 and v = 100 at 5000.
struct Mapping {
  int x, y, H;
  double x0, y0, sx, sy;
  POINT At(double u, double v) const {
    return {int(x + (u - x0) * sx), int(y - H + (v - y0) * sy)};
  }
};

}  // namespace

void QZ_Mesh2D::DrawLines(DC& dc, int x, int y, double sx, double sy) const {
  const Mapping m{x, y, int((y1 - y0) * sy), x0, y0, sx, sy};
  PenSelect pen(dc, Pen(PS_SOLID, 10, 0x404040));
  dc.SetTextAlign(TA_BASELINE | TA_RIGHT);
  for (const QZ_MeshLine& l : lines) {
    const POINT a = m.At(nodes[std::size_t(l.a)].x, nodes[std::size_t(l.a)].y);
    const POINT b = m.At(nodes[std::size_t(l.b)].x, nodes[std::size_t(l.b)].y);
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
  }
}

void QZ_Mesh2D::DrawValueSymbols(DC& dc, int x, int y, double sx, double sy, QZ_Var1D* var,
                                 int size) const {
  if (!var) return;
  var->UpdateDisplay(false, false);
  const bool perNode = PerNode(var);
  const int need = perNode ? nodeCount : triangleCount;
  // A range of zero would divide by zero in the factor below, so a constant variable draws
  // nothing.
  if (int(var->display.size()) < need || !(var->vmax > var->vmin)) return;
  const Mapping m{x, y, int((y1 - y0) * sy), x0, y0, sx, sy};
  // Device units per unit of value: size 10 with a range of 5 gives 100, so a value 3 above the
  // display minimum gets a radius of 300.
  const double factor = size * 50.0 / (var->vmax - var->vmin);
  const double smin = var->displayMin, smax = var->displayMax;
  PenSelect pen(dc, Pen(PS_SOLID, 10, RGB(0, 0, 0)));
  BrushSelect brush(dc, Brush::Hollow());
  auto symbol = [&](int X, int Y, int r) {
    if (var->components > 0) {
      dc.MoveTo(X - r, Y);
      dc.LineTo(X + r, Y);
    } else {
      dc.Ellipse(X - r, Y + r, X + r, Y - r);
    }
  };
  for (int i = 0; i < need; ++i) {
    const int r = int((var->display[std::size_t(i)] - smin) * factor);
    if (perNode) {
      const POINT p = m.At(nodes[std::size_t(i)].x, nodes[std::size_t(i)].y);
      symbol(p.x, p.y, r);
    } else {
      int ox = 0, oy = 0;
      for (int k = 0; k < 3; ++k) {
        const POINT p = m.At(nodes[std::size_t(triangles[std::size_t(i)].nodes[k])].x,
                             nodes[std::size_t(triangles[std::size_t(i)].nodes[k])].y);
        // Offsets are summed relative to the mesh origin on the device and divided by 3, which
        // places the symbol at the centroid.
        ox += p.x - x;
        oy += p.y - (y - m.H);
      }
      symbol(x + ox / 3, y - m.H + oy / 3, r);
    }
  }
  // The legend symbol shows the radius of the largest display value. It sits 2500 units beyond the
  // y0 edge, clear of the mesh.
  const int r = int((smax - smin) * factor);
  symbol(x, y - m.H - 2500, r);
  DrawNumberAligned(dc, x + r + 500, y - m.H - 2650, var->vmin, TA_BASELINE | TA_LEFT);
  DrawNumberAligned(dc, x + r + 1200, y - m.H - 2650, var->vmax, TA_BASELINE | TA_LEFT);
  dc.TextOut(x + r + 2500, y - m.H - 2600, var->name + "," + var->unit);
}

void QZ_Mesh2D::DrawFilled(DC& dc, int x, int y, double sx, double sy, QZ_Var1D* var,
                           QZ_ColorRank* ranks, unsigned flags, int mode) const {
  if (mode > 0) {
    DrawDifference(dc, x, y, sx, sy, var, ranks, flags);
    return;
  }
  if (!var || !ranks) return;
  var->UpdateDisplay(false, false);
  const bool perNode = PerNode(var);
  if (int(var->display.size()) < (perNode ? nodeCount : triangleCount)) return;
  ranks->SetTitle(var->name + "," + var->unit);
  ranks->SetLevels(float(var->displayMin), float(var->displayMax), ranks->blank);
  const Mapping m{x, y, int((y1 - y0) * sy), x0, y0, sx, sy};
  std::vector<ColourTriangle> cells(static_cast<std::size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      const QZ_MeshNode& n = nodes[std::size_t(triangles[std::size_t(t)].nodes[k])];
      cells[std::size_t(t)].p[k] = m.At(n.x, n.y);
      cells[std::size_t(t)].v[k] =
          float(perNode ? var->display[std::size_t(triangles[std::size_t(t)].nodes[k])]
                        : var->display[std::size_t(t)]);
    }
  // Per-triangle values have one colour for the whole cell, so flags play no part here.
  if (!perNode) {
    for (int t = 0; t < triangleCount; ++t)
      cells[std::size_t(t)].DrawOutline(dc, ranks->ValueColor(float(var->display[std::size_t(t)])));
    return;
  }
  // Two separate passes: all Draw calls come before the first DrawLines, so no cell's Draw can
  // cover lines of a neighbour.
  if (flags & 1)
    for (const ColourTriangle& c : cells) c.Draw(dc, ranks);
  if (flags & 2)
    for (const ColourTriangle& c : cells) c.DrawLines(dc, ranks);
}

void QZ_Mesh2D::DrawDifference(DC& dc, int x, int y, double sx, double sy, QZ_Var1D* var,
                               QZ_ColorRank* ranks, unsigned flags) const {
  if (!var || !ranks) return;
  var->UpdateDisplay(false, false);
  const bool perNode = PerNode(var);
  const std::size_t need = std::size_t(perNode ? nodeCount : triangleCount);
  // Both value sets must cover the mesh, otherwise nothing is drawn. The sizes are tested after
  // UpdateDisplay, since that call may change the display arrays.
  if (var->display.size() < need || var->display2.size() < need) return;
  std::vector<double> d(need);
  for (std::size_t i = 0; i < need; ++i) d[i] = var->display[i] - var->display2[i];
  ranks->SetTitle(var->name + "," + var->unit);
  ranks->SetLevels(float(var->displayMin), float(var->displayMax), ranks->blank);
  const Mapping m{x, y, int((y1 - y0) * sy), x0, y0, sx, sy};
  for (int t = 0; t < triangleCount; ++t) {
    ColourTriangle c;
    for (int k = 0; k < 3; ++k) {
      const int node = triangles[std::size_t(t)].nodes[k];
      c.p[k] = m.At(nodes[std::size_t(node)].x, nodes[std::size_t(node)].y);
      c.v[k] = float(perNode ? d[std::size_t(node)] : d[std::size_t(t)]);
    }
    if (!perNode)
      c.DrawOutline(dc, ranks->ValueColor(float(d[std::size_t(t)])));
    else {
      if (flags & 1) c.Draw(dc, ranks);
      if (flags & 2) c.DrawLines(dc, ranks);
    }
  }
}

// Not const, because the variable is interpolated into the mesh's own grid on each call. Uses five
// smoothing passes where the export uses four.
void QZ_Mesh2D::DrawGridImage(DC& dc, int x, int y, double sx, double sy, QZ_Var1D* var,
                              QZ_Pal1C* palette, int refine, int mode) {
  if (!grid || !var || !palette) return;
  QZ_Var2D g;
  Smoothed(var, mode, 5, g);
  Draw(dc, x, y, sx, sy, palette, &g, refine);
}

void QZ_Mesh2D::DrawGridProfile(DC& dc, int x, int y, double sx, double sy, QZ_Var1D* var, int atX,
                                int mode, int withAxes) {
  if (!grid || !var) return;
  QZ_Var2D g;
  Smoothed(var, mode, 5, g);
  if (atX)
    DrawProfileAtX(dc, x, y, sx, sy, &g, nullptr, withAxes);
  else
    DrawProfileAtY(dc, x, y, sx, sy, &g, nullptr);
}

void QZ_Mesh2D::DrawSelection(DC& dc, int x, int y, double sx, double sy) const {
  const Mapping m{x, y, int((y1 - y0) * sy), x0, y0, sx, sy};
  auto cross = [&](POINT p) {
    dc.MoveTo(p.x - 100, p.y);
    dc.LineTo(p.x + 100, p.y);
    dc.MoveTo(p.x, p.y - 100);
    dc.LineTo(p.x, p.y + 100);
  };
  // Shows both kinds of selection at once: triangles are marked at their centroid, nodes at their
  // position.
  for (int t = 0; t < triangleCount; ++t)
    if (triangles[std::size_t(t)].selected) {
      const QZ_Vector2D c = TriangleCentroid(t);
      cross(m.At(c.x, c.y));
    }
  for (const QZ_MeshNode& n : nodes)
    if (n.selected) cross(m.At(n.x, n.y));
}
