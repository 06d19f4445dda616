// The structured mesh builders: node coordinates along one, two or three
// axes become ELEME and CONNE records, sources and grids beside them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Range.h"
#include "core/TextReader.h"
#include "simulator/MeshMaker.h"
#include "simulator/MeshMakerIO.h"

using meshmaker_io::AppendConnection;
using meshmaker_io::AppendElement;
using meshmaker_io::Fail;
using meshmaker_io::Folder;

namespace {

// Shift modes of range nodes for a multiplicative range.
enum class BuildShift { None, All, First };

// Copies the nodes that QZ_Range reads from the text; a negative count gives an empty list. Only a
// multiplicative range is shifted. For nodes 1, 2, 4, 8, All gives 0, 1, 3, 7 and keeps the cell
// widths, while First gives 0, 2, 4, 8 and widens the first cell only.
std::vector<double> BuildRangeNodes(const std::string& text, int maxCount, BuildShift shift) {
  QZ_Range r(text, maxCount);
  std::vector<double> v(r.values.begin(), r.values.begin() + std::max(0, r.count));
  if (r.multiplicative && !v.empty()) {
    if (shift == BuildShift::All) {
      // The offset is copied first because the loop turns v[0] itself into 0 on its first pass.
      const double s = v[0];
      for (double& x : v) x -= s;
    } else if (shift == BuildShift::First) {
      v[0] = 0;
    }
  }
  return v;
}

// N nodes bound N - 1 cells, so two nodes are the least that make a mesh. The builders compute
// size() - 1 and index neighbours only after this check.
bool BuildNeedCells(const std::vector<double>& v, const char* axis) {
  if (v.size() >= 2) return true;
  Fail(std::string("the ") + axis + " range gives no cells");
  return false;
}

// Counts cells, not nodes. The name formats have a fixed number of digits, and an index that needs
// more would lengthen the name and break the fixed columns.
bool BuildNameLimit(int n, int limit, const char* axis) {
  if (n <= limit) return true;
  Fail(std::string("the ") + axis + " axis has " + std::to_string(n) +
       " cells; element names allow at most " + std::to_string(limit));
  return false;
}

// The row is padded with a zero and the column with a blank: row 3, column 7 gives "L03 7" and row
// 0, column 12 gives "L0012". The buffer must hold 24 bytes, since that size is assumed here.
// Names stay at five characters because the builders limit both axes to 99 cells.
void BuildName2(char* buf, int row, int col) { std::snprintf(buf, 24, "L%02d%2d", row, col); }

bool BuildWriteMesh(const std::string& path, const std::string& eleme, const std::string& conne) {
  return meshmaker_io::WritePieces(path, {"ELEME\n", eleme, "\nCONNE\n", conne, "\n"});
}

// GENER records of the first row's columns; area(i) gives column i's area.
template <class Area>
std::string BuildGener(const FluxSource* flux, int nFlux, int nCols, const char* seq, Area area) {
  // Each typed source gets one record per column of row 0, so the element names must match
  // BuildName2(0, i). The pointer must not be null when nFlux is above 0; the builders make sure
  // of that by calling BuildFluxCount first.
  std::string s = "GENER\n";
  char buf[96];
  for (int f = 0; f < nFlux; ++f) {
    // A source without a type is skipped but still uses up its number: if source 0 is empty,
    // source 1 is still written as inj01.
    if (flux[f].type.empty()) continue;
    for (int i = 0; i < nCols; ++i) {
      std::snprintf(buf, sizeof buf, "L%02d%2dinj%02d%s     %s ", 0, i, f, seq,
                    flux[f].type.c_str());
      s += buf;
      // The rate is per unit area, so the cell's area turns it into a total: 0.002 over an area of
      // 50 gives 0.1.
      MeshAppendE(s, flux[f].rate * area(i), 10, 3);
      s += '\n';
    }
  }
  // Every record already ends its own line, so this newline leaves the blank line that ends the
  // block.
  s += '\n';
  return s;
}

// Counts the sources that have a type, the same test BuildGener uses to skip one. A null pointer
// counts as none whatever nFlux says, and the builders then write no GENER.txt.
int BuildFluxCount(const FluxSource* flux, int nFlux) {
  int n = 0;
  for (int i = 0; i < nFlux; ++i) n += flux && !flux[i].type.empty();
  return n;
}

}  // namespace

// The mode picks the lettered axis, and the other two follow in cyclic order. For ix 4, iy 11, iz
// 2, mode 1 gives "L02 4" (letter from iy, then iz, ix) and mode 2 gives "C0411" (letter from iz,
// then ix, iy). Any mode other than 0 or 1 acts as 2.
void QZ_TPmesh::FormatElementName(int ix, int iy, int iz, int mode, char* buffer) {
  const int l = mode == 0 ? ix : mode == 1 ? iy : iz;
  const int a = mode == 0 ? iy : mode == 1 ? iz : ix;
  const int b = mode == 0 ? iz : mode == 1 ? ix : iy;
  // Writes at most five characters and the closing null, so the buffer needs six bytes. The letter
  // index must stay within 0 to 25 to remain in A to Z.
  std::snprintf(buffer, 6, "%1c%02d%2d", static_cast<char>('A' + l), a, b);
}

std::vector<double> QZ_TPmesh::ZListFromRange(const std::string& text) {
  // The zeros matter: if the parser sets no step, the test below sees 0 and returns an empty list.
  double start = 0, end = 0, step = 0;
  bool mult = false;
  ParseRangeText(text.c_str(), start, end, step, nullptr, &mult);
  // A step near zero would only repeat the same node until the count limit, and a multiplicative
  // range that starts at 0 could never leave it.
  if (std::fabs(step) < 1e-8 || (mult && start < 1e-30)) return {};
  // A factor of 1 or less never grows from the start towards the end.
  if (mult && step <= 1) return {};
  // Nodes are added until one reaches the end or the list holds 99. Start 0, end 10, step 5 gives
  // 0, 5, 10, and the closing node 15 makes a third cell.
  std::vector<double> z{start};
  while (z.back() < end && static_cast<int>(z.size()) < 99)
    z.push_back(mult ? z.back() * step : z.back() + step);
  // One more node beyond the end closes the last cell.
  z.push_back(end + step);
  return z;
}

// ---------------------------------------------------------------------------
// 1-D.

int QZ_TPmesh::WriteColumnMeshX(const std::string& path, const std::string& range, double a,
                                double b) {
  // A multiplicative range is moved to begin at 0 with its cell widths kept. The node limit of
  // 1000 fits the four digits of the names below.
  const std::vector<double> x = BuildRangeNodes(range, 1000, BuildShift::All);
  if (!BuildNeedCells(x, "X")) return 0;
  const int n = static_cast<int>(x.size()) - 1;
  std::string el, co;
  char na[24], nb[24];
  for (int i = 0; i < n; ++i) {
    const double dx = x[i + 1] - x[i];
    std::snprintf(na, sizeof na, "A%04d", i);
    // The cross-section is a by b, and the value after the volume is the area of the four long
    // sides. With a = 2, b = 3 and dx = 10 the volume is 60 and the side area 100.
    AppendElement(el, na, "SAND ", a * b * dx, 2 * (a + b) * dx, (x[i] + x[i + 1]) / 2, 0, 0);
  }
  // N cells have N - 1 links, so a single cell writes none, and x[i + 2] never passes the last
  // node.
  for (int i = 0; i + 1 < n; ++i) {
    std::snprintf(na, sizeof na, "A%04d", i);
    std::snprintf(nb, sizeof nb, "A%04d", i + 1);
    // The two distances run from each cell centre to the shared face. The last value gives the
    // link's vertical direction, which is 0 along a level axis.
    AppendConnection(co, na, nb, (x[i + 1] - x[i]) / 2, (x[i + 2] - x[i + 1]) / 2, a * b, 0);
  }
  return BuildWriteMesh(path, el, co) ? 1 : 0;
}

int QZ_TPmesh::WriteColumnMeshZ(const std::string& path, const std::string& range, double a,
                                double b) {
  const std::vector<double> z = BuildRangeNodes(range, 1000, BuildShift::All);
  if (!BuildNeedCells(z, "Z")) return 0;
  const int n = static_cast<int>(z.size()) - 1;
  std::string el, co;
  char na[24], nb[24];
  for (int i = 0; i < n; ++i) {
    const double dz = z[i + 1] - z[i];
    std::snprintf(na, sizeof na, "A%04d", i);
    AppendElement(el, na, "SAND ", a * b * dz, 2 * (a + b) * dz, 0, 0, (z[i] + z[i + 1]) / 2);
  }
  for (int i = 0; i + 1 < n; ++i) {
    std::snprintf(na, sizeof na, "A%04d", i);
    std::snprintf(nb, sizeof nb, "A%04d", i + 1);
    // Cell i lies below cell i + 1, so the vertical direction is -1 where the X column has 0.
    AppendConnection(co, na, nb, (z[i + 1] - z[i]) / 2, (z[i + 2] - z[i + 1]) / 2, a * b, -1.0);
  }
  return BuildWriteMesh(path, el, co) ? 1 : 0;
}

int QZ_TPmesh::MakeRadialMesh1D(const std::string& path, const std::string& range, double t,
                                int flag) {
  // The nodes are only prepared here; WriteRadialMesh1D does the geometry and can also be called
  // with a ready node list, which is why it checks the cells again.
  const std::vector<double> r = BuildRangeNodes(range, 1000, BuildShift::All);
  if (!BuildNeedCells(r, "R")) return 0;
  return WriteRadialMesh1D(path, r, t, flag);
}

int QZ_TPmesh::WriteRadialMesh1D(const std::string& path, const std::vector<double>& r, double t,
                                 int flag) {
  if (!BuildNeedCells(r, "R")) return 0;
  const int n = static_cast<int>(r.size()) - 1;
  // Names hold a four-digit cell number after the letter.
  if (!BuildNameLimit(n, 9999, "R")) return 0;
  // A negative t is a switch, not a size: it selects full spherical shells. Otherwise t is the
  // thickness of a flat disc cut into rings.
  const bool sphere = t < 0;
  std::string el, co;
  char na[24], nb[24];
  for (int i = 0; i < n; ++i) {
    const double r1 = r[i], r2 = r[i + 1];
    // Between radii 1 and 2 a shell has 4/3 * pi * 7, about 29.3, while a ring has area 3 * pi,
    // about 9.42, and with t = 10 a volume of about 94.2. Shells have no top or bottom, so their
    // ahtx stays 0.
    double vol, ahtx = 0;
    if (sphere) {
      vol = 4.0 / 3.0 * M_PI * (r2 * r2 * r2 - r1 * r1 * r1);
    } else {
      const double A = M_PI * (r2 * r2 - r1 * r1);
      vol = t * A;
      // A nonzero flag counts both flat faces of the ring, top and bottom.
      ahtx = flag ? 2 * A : 0;
    }
    std::snprintf(na, sizeof na, "L%04d", i);
    // Only the outermost cell carries the " I" mark. The centre is the plain mean of the two radii
    // and goes in the x place.
    AppendElement(el, na, "SAND ", vol, ahtx, (r1 + r2) / 2, 0, 0, i == n - 1 ? " I" : " ");
  }
  for (int i = 0; i + 1 < n; ++i) {
    std::snprintf(na, sizeof na, "L%04d", i);
    std::snprintf(nb, sizeof nb, "L%04d", i + 1);
    const double ri = r[i + 1];
    // The area is taken at the radius both cells share: the whole sphere there, or a cylinder wall
    // of height t.
    AppendConnection(co, na, nb, (r[i + 1] - r[i]) / 2, (r[i + 2] - r[i + 1]) / 2,
                     sphere ? 4 * M_PI * ri * ri : 2 * M_PI * ri * t, 0);
  }
  return BuildWriteMesh(path, el, co) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// 2-D.

int QZ_TPmesh::MakeXZMeshFromRanges(const std::string& path, const std::string& xText,
                                    const std::string& zText, double t, double angle, int flag,
                                    const FluxSource* flux, int nFlux) {
  // With at most 99 nodes there are at most 98 cells, within the name limit. For a multiplicative
  // range only the first node moves to 0, so the others keep the positions given in the text.
  const std::vector<double> x = BuildRangeNodes(xText, 99, BuildShift::First);
  const std::vector<double> z = BuildRangeNodes(zText, 99, BuildShift::First);
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(z, "Z")) return 0;
  // Any formation rules held by this object are dropped and replaced by one rock across the
  // thickness. Call WriteXZMesh directly to keep your own rules.
  ClearRockDefinitions();
  char buf[96];
  std::snprintf(buf, sizeof buf, "rock=\"rock1\" Y: %.2f %.2f", -t / 2, t / 2);
  AddRockDefinition(buf);
  return WriteXZMesh(path, x, z, t, angle, flag, flux, nFlux);
}

int QZ_TPmesh::WriteXZMesh(const std::string& path, const std::vector<double>& x,
                           const std::vector<double>& z, double t, double angle, int flag,
                           const FluxSource*, int) {
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(z, "Z")) return 0;
  const int nx = static_cast<int>(x.size()) - 1, nz = static_cast<int>(z.size()) - 1;
  if (!BuildNameLimit(nx, kMaxNamedCells, "X") || !BuildNameLimit(nz, kMaxNamedCells, "Z"))
    return 0;
  // A zero or negative thickness is replaced by the full height of the section: z from 0 to 100
  // gives t = 100.
  if (t < 1e-10) t = z[nz] - z[0];
  // The name table must be filled before the loop below asks RockIndex for positions in it.
  CollectRockNames();
  std::vector<int> rockIndex(static_cast<std::size_t>(nx) * nz);
  std::string el, co;
  char na[24], nb[24];
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      const double dx = x[i + 1] - x[i], dz = z[k + 1] - z[k];
      const double xm = (x[i] + x[i + 1]) / 2, zm = (z[k] + z[k + 1]) / 2;
      const std::string rock = RockAt(xm, 0, zm);
      // The x index runs fastest, one row per z layer: with nx = 10, cell k = 2, i = 3 is entry
      // 23. WriteFlac3DGrid receives the list in this order.
      rockIndex[static_cast<std::size_t>(k) * nx + i] = RockIndex(rock);
      BuildName2(na, k, i);
      // With a nonzero flag the front and back faces, 2 * dz * dx, are written after the volume.
      AppendElement(el, na, rock.c_str(), t * dz * dx, flag ? 2 * dz * dx : 0, xm, 0, zm);
    }
  // The angle, in degrees, tilts the section. At 0 the x links get 0 and the z links -1; at 30
  // they get 0.5 and about -0.866.
  const double sa = std::sin(angle * M_PI / 180), ca = std::cos(angle * M_PI / 180);
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      BuildName2(na, k, i);
      const double dx = x[i + 1] - x[i], dz = z[k + 1] - z[k];
      // A cell links only to its next neighbour along each axis, so each shared face is written
      // once. A mesh of 3 by 2 cells gets 4 x links and 3 z links.
      if (i < nx - 1) {
        BuildName2(nb, k, i + 1);
        AppendConnection(co, na, nb, dx / 2, (x[i + 2] - x[i + 1]) / 2, t * dz, sa);
      }
      if (k < nz - 1) {
        BuildName2(nb, k + 1, i);
        AppendConnection(co, na, nb, dz / 2, (z[k + 2] - z[k + 1]) / 2, t * dx, -ca);
      }
    }
  // The mesh is written before the grid. If the grid then fails, the result is 0 although the mesh
  // file is already in place.
  if (!BuildWriteMesh(path, el, co)) return 0;
  return WriteFlac3DGrid(Folder(path) + "Flac3D.txt", x, {-t / 2, t / 2}, z, rockIndex, nullptr,
                         nullptr);
}

int QZ_TPmesh::MakeXYMeshFromRanges(const std::string& path, const std::string& xText,
                                    const std::string& yText, double t, double angle, int flag,
                                    const FluxSource* flux, int nFlux) {
  // A list of 101 nodes makes 100 cells, one over the name limit, so WriteXYMesh refuses it with a
  // message.
  const std::vector<double> x = BuildRangeNodes(xText, 101, BuildShift::First);
  const std::vector<double> y = BuildRangeNodes(yText, 101, BuildShift::First);
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(y, "Y")) return 0;
  ClearRockDefinitions();
  char buf[96];
  std::snprintf(buf, sizeof buf, "rock=\"rock1\" Z: %.2f %.2f", -t / 2, t / 2);
  AddRockDefinition(buf);
  return WriteXYMesh(path, x, y, t, angle, flag, flux, nFlux);
}

int QZ_TPmesh::WriteXYMesh(const std::string& path, const std::vector<double>& x,
                           const std::vector<double>& y, double t, double angle, int flag,
                           const FluxSource*, int) {
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(y, "Y")) return 0;
  const int nx = static_cast<int>(x.size()) - 1, ny = static_cast<int>(y.size()) - 1;
  if (!BuildNameLimit(nx, kMaxNamedCells, "X") || !BuildNameLimit(ny, kMaxNamedCells, "Y"))
    return 0;
  CollectRockNames();
  std::vector<int> rockIndex(static_cast<std::size_t>(nx) * ny);
  std::string el, co;
  char na[24], nb[24];
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const double dx = x[i + 1] - x[i], dy = y[j + 1] - y[j];
      const double xm = (x[i] + x[i + 1]) / 2, ym = (y[j] + y[j + 1]) / 2;
      // The layer reaches from z = -t up to 0, so its middle is at -t / 2. The same height is
      // written for the elements, and the grid below gets the same slab.
      const std::string rock = RockAt(xm, ym, -t / 2);
      rockIndex[static_cast<std::size_t>(j) * nx + i] = RockIndex(rock);
      BuildName2(na, j, i);
      AppendElement(el, na, rock.c_str(), t * dy * dx, flag ? 2 * dy * dx : 0, xm, ym, -t / 2);
    }
  // These are the factors of WriteXZMesh with y in the place of z: angle 0 gives 0 on x links and
  // -1 on y links.
  const double sa = std::sin(angle * M_PI / 180), ca = std::cos(angle * M_PI / 180);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      BuildName2(na, j, i);
      const double dx = x[i + 1] - x[i], dy = y[j + 1] - y[j];
      if (i < nx - 1) {
        BuildName2(nb, j, i + 1);
        AppendConnection(co, na, nb, dx / 2, (x[i + 2] - x[i + 1]) / 2, t * dy, sa);
      }
      if (j < ny - 1) {
        BuildName2(nb, j + 1, i);
        AppendConnection(co, na, nb, dy / 2, (y[j + 2] - y[j + 1]) / 2, t * dx, -ca);
      }
    }
  if (!BuildWriteMesh(path, el, co)) return 0;
  // The grid's rows are the y axis; one cell of thickness t below z = 0.
  std::vector<int> flac(rockIndex);
  return WriteFlac3DGrid(Folder(path) + "Flac3D.txt", x, y, {-t, 0}, flac, nullptr, nullptr);
}

int QZ_TPmesh::MakeRZMeshFromRanges(const std::string& path, const std::string& rText,
                                    const std::string& zText, const FluxSource* flux, int nFlux) {
  // Both axes keep their cell widths when a multiplicative range is moved to 0, unlike the XZ
  // maker, which moves the first node only.
  const std::vector<double> r = BuildRangeNodes(rText, 99, BuildShift::All);
  const std::vector<double> z = BuildRangeNodes(zText, 99, BuildShift::All);
  if (!BuildNeedCells(r, "R") || !BuildNeedCells(z, "Z")) return 0;
  return WriteRZMesh(path, r, z, flux, nFlux);
}

int QZ_TPmesh::WriteRZMesh(const std::string& path, const std::vector<double>& r,
                           const std::vector<double>& z, const FluxSource* flux, int nFlux) {
  if (!BuildNeedCells(r, "R") || !BuildNeedCells(z, "Z")) return 0;
  const int nr = static_cast<int>(r.size()) - 1, nz = static_cast<int>(z.size()) - 1;
  if (!BuildNameLimit(nr, kMaxNamedCells, "R") || !BuildNameLimit(nz, kMaxNamedCells, "Z"))
    return 0;
  std::string el, co;
  char na[24], nb[24];
  // Flat area of ring i, for example 3 * pi between radii 1 and 2. It serves the volumes, the
  // links between rows and the source rates, so these stay consistent.
  auto ring = [&](int i) { return M_PI * (r[i + 1] * r[i + 1] - r[i] * r[i]); };
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nr; ++i) {
      BuildName2(na, j, i);
      // The height goes in the second coordinate and the third is 0, unlike the XZ mesh, which
      // puts it in the third. The " I" mark is set on the top row.
      AppendElement(el, na, "SAND ", ring(i) * (z[j + 1] - z[j]), 0, (r[i] + r[i + 1]) / 2,
                    (z[j] + z[j + 1]) / 2, 0, j == nz - 1 ? " I" : " ");
    }
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nr; ++i) {
      BuildName2(na, j, i);
      const double dz = z[j + 1] - z[j];
      if (i < nr - 1) {
        BuildName2(nb, j, i + 1);
        // The radial face is the cylinder wall at the shared radius r[i + 1], with height dz.
        AppendConnection(co, na, nb, (r[i + 1] - r[i]) / 2, (r[i + 2] - r[i + 1]) / 2,
                         2 * M_PI * r[i + 1] * dz, 0);
      }
      if (j < nz - 1) {
        BuildName2(nb, j + 1, i);
        AppendConnection(co, na, nb, dz / 2, (z[j + 2] - z[j + 1]) / 2, ring(i), -1.0);
      }
    }
  if (!BuildWriteMesh(path, el, co)) return 0;
  // Without a typed source the mesh alone is a success. A GENER.txt already in the folder is not
  // touched.
  if (BuildFluxCount(flux, nFlux) == 0) return 1;
  return meshmaker_io::WriteText(Folder(path) + "GENER.txt",
                                 BuildGener(flux, nFlux, nr, "    0    1    1    1", ring))
             ? 1
             : 0;
}

namespace {

// The x pairs of a stepped column pair (topographic builders): element
// (k, i) against column i + 1 whose shift differs by F.
template <class Area>
void BuildTopoPairs(std::string& co, int k, int i, int nz, double F, double dzk, double d1,
                    double d2, Area area) {
  // F is how much higher column i + 1 sits than column i. With cells 10 high and F = 3, cell k at
  // 20 to 30 meets neighbour k at 23 to 33 over 7 and neighbour k - 1 over the remaining 3. The
  // split holds while the step is smaller than the cell heights. The area callback turns an
  // overlap height into a face area.
  char na[24], nb[24];
  BuildName2(na, k, i);
  // Columns that are level to within rounding share one full face, which avoids a second link of
  // almost no area.
  if (std::fabs(F) < 1e-10) {
    BuildName2(nb, k, i + 1);
    AppendConnection(co, na, nb, d1, d2, area(dzk), 0);
  } else if (F > 0) {
    // The bottom row keeps its overlap with the raised column too.
    BuildName2(nb, k, i + 1);
    AppendConnection(co, na, nb, d1, d2, area(dzk - F), 0);
    // The lowest row has no neighbour one row down, so that part of its side stays unlinked.
    if (k > 0) {
      BuildName2(nb, k - 1, i + 1);
      AppendConnection(co, na, nb, d1, d2, area(F), 0);
    }
  } else {
    BuildName2(nb, k, i + 1);
    // The neighbour sits lower, so F is negative: F = -3 with height 10 leaves 7 against row k and
    // 3 against row k + 1.
    AppendConnection(co, na, nb, d1, d2, area(dzk + F), 0);
    if (k < nz - 1) {
      BuildName2(nb, k + 1, i + 1);
      AppendConnection(co, na, nb, d1, d2, area(-F), 0);
    }
  }
}

}  // namespace

int QZ_TPmesh::MakeXZTopoMeshFromRange(const std::string& path, const std::vector<double>& x,
                                       const std::vector<double>& elev, const std::string& zText,
                                       double t, int flag, const FluxSource* flux, int nFlux) {
  const std::vector<double> z = ZListFromRange(zText);
  if (z.size() < 2) return Fail("the Z range \"" + zText + "\" gives no cells");
  return WriteXZTopoMesh(path, x, elev, z, t, flag, flux, nFlux);
}

int QZ_TPmesh::WriteXZTopoMesh(const std::string& path, const std::vector<double>& x,
                               const std::vector<double>& elev, const std::vector<double>& z,
                               double t, int flag, const FluxSource* flux, int nFlux) {
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(z, "Z")) return 0;
  const int nx = static_cast<int>(x.size()) - 1, nz = static_cast<int>(z.size()) - 1;
  if (!BuildNameLimit(nx, kMaxNamedCells, "X") || !BuildNameLimit(nz, kMaxNamedCells, "Z"))
    return 0;
  if (t < 1e-10) t = z[nz] - z[0];
  // There is one elevation per column of cells. Columns past the end of the list count as 0, not
  // as the last value given, so a short list makes a step there.
  auto e = [&](int i) { return i < static_cast<int>(elev.size()) ? elev[i] : 0.0; };
  // Columns are shifted against the first one, so flat elevations shift nothing.
  const double eRef = e(0);
  CollectRockNames();
  std::vector<int> rockIndex(static_cast<std::size_t>(nx) * nz);
  std::string el, co;
  char na[24], nb[24];
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      const double dx = x[i + 1] - x[i], dz = z[k + 1] - z[k];
      const double xm = (x[i] + x[i + 1]) / 2, zm = (z[k] + z[k + 1]) / 2;
      // The rock is looked up at the unshifted centre, so the layers follow the ground. With
      // elevations 100 and 120, the cell at zm = -50 in the second column is written at -30 but
      // takes its rock from -50.
      const std::string rock = RockAt(xm, 0, zm);
      rockIndex[static_cast<std::size_t>(k) * nx + i] = RockIndex(rock);
      BuildName2(na, k, i);
      AppendElement(el, na, rock.c_str(), t * dz * dx, flag ? 2 * dz * dx : 0, xm, 0,
                    zm + e(i) - eRef);
    }
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      const double dx = x[i + 1] - x[i], dz = z[k + 1] - z[k];
      if (i < nx - 1)
        BuildTopoPairs(co, k, i, nz, e(i + 1) - e(i), dz, dx / 2, (x[i + 2] - x[i + 1]) / 2,
                       [&](double h) { return t * h; });
      // Cells of one column shift together, so their distances and shared face do not depend on
      // the elevations.
      if (k < nz - 1) {
        BuildName2(na, k, i);
        BuildName2(nb, k + 1, i);
        AppendConnection(co, na, nb, dz / 2, (z[k + 2] - z[k + 1]) / 2, t * dx, -1.0);
      }
    }
  if (!BuildWriteMesh(path, el, co)) return 0;
  if (!WriteFlac3DGrid(Folder(path) + "Flac3D.txt", x, {-t / 2, t / 2}, z, rockIndex, nullptr,
                       nullptr))
    return 0;
  if (BuildFluxCount(flux, nFlux) == 0) return 1;
  // Sources enter row 0, and each column's flat area is the thickness times its width.
  return meshmaker_io::WriteText(Folder(path) + "GENER.txt",
                                 BuildGener(flux, nFlux, nx, "    0    1    1    1",
                                            [&](int i) { return t * (x[i + 1] - x[i]); }))
             ? 1
             : 0;
}

int QZ_TPmesh::WriteRZTopoMesh(const std::string& path, const std::vector<double>& r,
                               const std::vector<double>& elev, const std::string& zText,
                               const FluxSource* flux, int nFlux) {
  const std::vector<double> z = ZListFromRange(zText);
  if (z.size() < 2) return Fail("the Z range \"" + zText + "\" gives no cells");
  if (!BuildNeedCells(r, "R")) return 0;
  const int nr = static_cast<int>(r.size()) - 1, nz = static_cast<int>(z.size()) - 1;
  if (!BuildNameLimit(nr, kMaxNamedCells, "R") || !BuildNameLimit(nz, kMaxNamedCells, "Z"))
    return 0;
  auto e = [&](int i) { return i < static_cast<int>(elev.size()) ? elev[i] : 0.0; };
  // With z nodes from 0 to 50 and an elevation of 120, the whole column moves up by 70 and its top
  // lies at 120.
  const double eRef = z[nz];  // the mesh top follows the elevations
  auto ring = [&](int i) { return M_PI * (r[i + 1] * r[i + 1] - r[i] * r[i]); };
  std::string el, co;
  char na[24], nb[24];
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nr; ++i) {
      BuildName2(na, k, i);
      AppendElement(el, na, "SAND ", ring(i) * (z[k + 1] - z[k]), 0, (r[i] + r[i + 1]) / 2,
                    (z[k] + z[k + 1]) / 2 + e(i) - eRef, 0, k == nz - 1 ? " I" : " ");
    }
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nr; ++i) {
      const double dz = z[k + 1] - z[k];
      if (i < nr - 1) {
        // All overlaps between two columns lie on the cylinder wall at this shared radius, so only
        // the height varies in the area.
        const double ri = r[i + 1];
        BuildTopoPairs(co, k, i, nz, e(i + 1) - e(i), dz, (r[i + 1] - r[i]) / 2,
                       (r[i + 2] - r[i + 1]) / 2, [&](double h) { return 2 * M_PI * ri * h; });
      }
      if (k < nz - 1) {
        BuildName2(na, k, i);
        BuildName2(nb, k + 1, i);
        AppendConnection(co, na, nb, dz / 2, (z[k + 2] - z[k + 1]) / 2, ring(i), -1.0);
      }
    }
  if (!BuildWriteMesh(path, el, co)) return 0;
  if (BuildFluxCount(flux, nFlux) == 0) return 1;
  return meshmaker_io::WriteText(Folder(path) + "GENER.txt",
                                 BuildGener(flux, nFlux, nr, "    1    1    1    1", ring))
             ? 1
             : 0;
}

int QZ_TPmesh::MakeFaultMeshFromRange(const std::string& faultLine, const std::string& path,
                                      const std::vector<double>& x, const std::string& zText,
                                      double t, int flag, const FluxSource* flux, int nFlux) {
  const std::vector<double> z = ZListFromRange(zText);
  if (z.size() < 2) return Fail("the Z range \"" + zText + "\" gives no cells");
  return WriteFaultMesh(faultLine, path, x, z, t, flag, flux, nFlux);
}

int QZ_TPmesh::WriteFaultMesh(const std::string& faultLine, const std::string& path,
                              const std::vector<double>& x, const std::vector<double>& z, double t,
                              int flag, const FluxSource* flux, int nFlux) {
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(z, "Z")) return 0;
  const int nx = static_cast<int>(x.size()) - 1, nz = static_cast<int>(z.size()) - 1;
  if (!BuildNameLimit(nx, kMaxNamedCells, "X") || !BuildNameLimit(nz, kMaxNamedCells, "Z"))
    return 0;
  // The keys of the fault line set the leaning zone: xc and zc are the point it leans about, ang_x
  // the angle in degrees, zoon the distance with the full angle and trans the distance where the
  // lines are upright again.
  const double xc = GetKeyDouble(faultLine, "xc=", 500), zc = GetKeyDouble(faultLine, "zc=", -1500),
               zoon = GetKeyDouble(faultLine, "zoon=", 50),
               trans = GetKeyDouble(faultLine, "trans=", 450),
               angX = GetKeyDouble(faultLine, "ang_x=", 90);
  std::vector<double> cth(nx + 1);
  for (int i = 0; i <= nx; ++i) {
    const double d = std::fabs(x[i] - xc);
    // Between the two distances the angle changes linearly back to 90. With ang_x = 60, zoon = 50
    // and trans = 450, a node 250 away gets 200 * 30 / 400 + 60 = 75 degrees.
    double th = d < zoon ? angX : d > trans ? 90 : (d - zoon) * (90 - angX) / (trans - zoon) + angX;
    cth[i] = std::cos(th * M_PI / 180);
  }
  // Moves node line i sideways in proportion to the height above zc. At zc nothing moves, and an
  // upright line has a cosine of 0 and stays put. With cosine 0.5, a node 100 above zc moves by
  // 50.
  auto xs = [&](int i, int k) { return x[i] + cth[i] * (z[k] - zc); };
  // Columns starting within 25 of xc are the fault. The layer limits right of it are all 200 lower
  // than on the left, so at z = -1500 the left side is AQUIF and the right side CAP. These depths
  // are fixed and do not follow zc.
  auto rockOf = [&](double xv, double zv) -> const char* {
    if (xv > xc - 25 && xv < xc + 25) return "FAULT";
    if (xv < xc)
      return zv < -1850   ? "BASE "
             : zv < -1550 ? "CAP  "
             : zv < -1450 ? "AQUIF"
             : zv < -1150 ? "CAP  "
                          : "UPPER";
    return zv < -2050   ? "BASE "
           : zv < -1750 ? "CAP  "
           : zv < -1650 ? "AQUIF"
           : zv < -1350 ? "CAP  "
                        : "UPPER";
  };
  std::string el, co;
  char na[24], nb[24];
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      const double dz = z[k + 1] - z[k];
      // Area of the leaning cell as a trapezoid: the mean of its top and bottom widths times dz.
      const double A = ((xs(i + 1, k + 1) - xs(i, k + 1)) + (xs(i + 1, k) - xs(i, k))) * dz / 2;
      const double cx = (xs(i, k) + xs(i + 1, k) + xs(i, k + 1) + xs(i + 1, k + 1)) / 4;
      BuildName2(na, k, i);
      // The rock is chosen from the unmoved lower left node, so the fault fills the same columns
      // at every depth and leans with them.
      AppendElement(el, na, rockOf(x[i], z[k]), t * A, flag ? 2 * A : 0, cx, (z[k] + z[k + 1]) / 2,
                    0);
    }
  for (int k = 0; k < nz; ++k)
    for (int i = 0; i < nx; ++i) {
      const double dz = z[k + 1] - z[k];
      BuildName2(na, k, i);
      if (i < nx - 1) {
        const double wb = xs(i + 1, k) - xs(i, k), wt = xs(i + 1, k + 1) - xs(i, k + 1);
        const double wb2 = xs(i + 2, k) - xs(i + 1, k), wt2 = xs(i + 2, k + 1) - xs(i + 1, k + 1);
        const double mx = (xs(i, k + 1) + xs(i + 1, k + 1)) / 2 - (xs(i, k) + xs(i + 1, k)) / 2;
        // The factor shortens half the mean width to the distance across the leaning cell. If the
        // middle line moves 30 sideways over dz = 40, it is 40 / 50 = 0.8, and a mean width of 20
        // gives 8 instead of 10. Both distances of the link use the lean of the left cell.
        const double vz = dz / std::sqrt(mx * mx + dz * dz);
        BuildName2(nb, k, i + 1);
        AppendConnection(co, na, nb, (wb + wt) / 4 * vz, (wb2 + wt2) / 4 * vz, t * dz, 0);
      }
      if (k < nz - 1) {
        BuildName2(nb, k + 1, i);
        // The two cells meet at level k + 1, so the width there sets the area, not the mean width
        // of either cell.
        AppendConnection(co, na, nb, dz / 2, (z[k + 2] - z[k + 1]) / 2,
                         t * (xs(i + 1, k + 1) - xs(i, k + 1)), -1.0);
      }
    }
  if (!BuildWriteMesh(path, el, co)) return 0;
  if (BuildFluxCount(flux, nFlux) == 0) return 1;
  return meshmaker_io::WriteText(Folder(path) + "GENER.txt",
                                 BuildGener(flux, nFlux, nx, "    0    1    1    1",
                                            [&](int i) { return t * (xs(i + 1, 0) - xs(i, 0)); }))
             ? 1
             : 0;
}

// ---------------------------------------------------------------------------
// 3-D.

int QZ_TPmesh::MakeXYZMeshFromRanges(const std::string& path, const std::string& xText,
                                     const std::string& yText, const std::string& zText,
                                     const FluxSource* flux, int nFlux, float angle) {
  const std::vector<double> x = BuildRangeNodes(xText, 101, BuildShift::First);
  const std::vector<double> y = BuildRangeNodes(yText, 101, BuildShift::First);
  const std::vector<double> z = BuildRangeNodes(zText, 101, BuildShift::First);
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(y, "Y") || !BuildNeedCells(z, "Z")) return 0;
  // Without any formation the whole mesh is one rock.
  if (rockDefinitions.empty() && nodeRocks.empty()) AddRockDefinition("rock=\"rock1\"");
  // Formation rules already present are kept here, unlike in the 2-D makers. A default DipBand has
  // a dip of 90 and shifts nothing.
  return WriteXYZMesh(path, x, y, z, angle, DipBand{}, DipBand{}, flux, nFlux);
}

int QZ_TPmesh::WriteXYZMesh(const std::string& path, const std::vector<double>& x,
                            const std::vector<double>& y, const std::vector<double>& z, float angle,
                            const DipBand& xBandIn, const DipBand& yBandIn, const FluxSource*,
                            int) {
  if (!BuildNeedCells(x, "X") || !BuildNeedCells(y, "Y") || !BuildNeedCells(z, "Z")) return 0;
  const int nx = static_cast<int>(x.size()) - 1, ny = static_cast<int>(y.size()) - 1,
            nz = static_cast<int>(z.size()) - 1;
  // The y axis gets the letter only when it has fewer cells than both others; otherwise z does,
  // ties included. For 50 x 10 x 40 cells y takes A to J. The lettered axis may have 26 cells and
  // the others 99.
  const int mode = ny < std::min(nx, nz) ? 1 : 2;
  if (mode == 1
          ? !(BuildNameLimit(ny, kMaxLetterLayers, "Y") &&
              BuildNameLimit(nz, kMaxNamedCells, "Z") && BuildNameLimit(nx, kMaxNamedCells, "X"))
          : !(BuildNameLimit(nz, kMaxLetterLayers, "Z") &&
              BuildNameLimit(nx, kMaxNamedCells, "X") && BuildNameLimit(ny, kMaxNamedCells, "Y"))) {
    // The node table serves one mesh. It is dropped on this refusal, as it is after the rocks have
    // been assigned, so load it again before the next build.
    nodeRocks.clear();
    return 0;
  }
  DipBand xb = xBandIn, yb = yBandIn;
  // The shift below divides by the width, so it must stay above zero.
  xb.w = std::max(xb.w, 1e-4);
  yb.w = std::max(yb.w, 1e-4);
  CollectRockNames();
  const std::size_t nxy = static_cast<std::size_t>(nx) * ny;
  std::vector<int> rockIndex(nxy * nz);
  std::vector<std::string> rocks(nxy * nz);
  // Six bytes per cell hold the five characters and the closing null, so each slot can be passed
  // on as a C string and the links can reuse the names.
  std::vector<char> names(nxy * nz * 6);
  // The x index runs fastest, then y, then z: with nx = 10 and ny = 5, cell (3, 2, 1) is entry 73.
  // Rocks, indices and names share this order.
  auto at = [&](int i, int j, int k) { return (static_cast<std::size_t>(k) * ny + j) * nx + i; };
  // Sideways shift of a node at height zk. The lean from upright is full at b.c and fades to 0 at
  // distance b.w; the local w is this angle in radians. With dip 60, width 100 and a node 50 from
  // the centre, the lean is 15 degrees, and 100 above zc the shift is about 26.8. A negative dip
  // reverses the direction.
  auto shift = [](const DipBand& b, double node, double zk) {
    const double a = (90 - std::fabs(b.dip)) * M_PI / 180;
    const double s = b.dip < 0 ? -1 : 1;
    const double w = std::max(0.0, b.w - std::fabs(node - b.c)) * a / b.w;
    return std::tan(w) * (zk - b.zc) * s;
  };
  std::string el, co;
  // The reserved sizes only avoid regrowing large strings and do not affect the output. A cell
  // writes at most three links, one per axis.
  el.reserve(nxy * nz * 82);
  co.reserve(nxy * nz * 3 * 71);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const std::size_t n = at(i, j, k);
        const double xm = (x[i] + x[i + 1]) / 2, ym = (y[j] + y[j + 1]) / 2,
                     zm = (z[k] + z[k + 1]) / 2;
        // The lookup uses the unshifted centre, so rocks lean together with their cells.
        rocks[n] = RockAt(xm, ym, zm);
        rockIndex[n] = RockIndex(rocks[n]);
        FormatElementName(i, j, k, mode, &names[n * 6]);
        // Air and boundary rocks get a huge volume, so that flow into or out of them hardly
        // changes their state and they act as fixed boundaries.
        const bool big =
            rocks[n].compare(0, 5, "air00") == 0 || rocks[n].find("bnd") != std::string::npos;
        const double vol = big ? 1.0e50 : (x[i + 1] - x[i]) * (y[j + 1] - y[j]) * (z[k + 1] - z[k]);
        AppendElement(el, &names[n * 6], rocks[n].c_str(), vol, 0, xm + shift(xb, x[i], z[k]),
                      ym + shift(yb, y[j], z[k]), zm);
      }
  const double sa = std::sin(angle * M_PI / 180), ca = std::cos(angle * M_PI / 180);
  // Compares the first five characters of the rock. The third name may be null, as in the x and y
  // tests; the z test uses it to accept air as well.
  auto isBnd = [&](std::size_t n, const char* a, const char* b, const char* c) {
    const std::string r = rocks[n].substr(0, 5);
    return r == a || r == b || (c && r == c);
  };
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const std::size_t n = at(i, j, k);
        const double dx = x[i + 1] - x[i], dy = y[j + 1] - y[j], dz = z[k + 1] - z[k];
        if (i < nx - 1) {
          double d1 = dx / 2, d2 = (x[i + 2] - x[i + 1]) / 2;
          // A boundary cell at the end of the axis gets almost no distance to the face, so its
          // value acts at the face itself. With dx = 10 the distance drops from 5 to 1e-9 while
          // the neighbour keeps its own half width. The same rock inside the mesh keeps the normal
          // distance.
          if (i == 0 && isBnd(n, "x-bnd", "x+bnd", nullptr)) d1 = 1.0e-9;
          if (i + 1 == nx - 1 && isBnd(at(i + 1, j, k), "x-bnd", "x+bnd", nullptr)) d2 = 1.0e-9;
          AppendConnection(co, &names[n * 6], &names[at(i + 1, j, k) * 6], d1, d2, dy * dz, sa);
        }
        if (j < ny - 1) {
          double d1 = dy / 2, d2 = (y[j + 2] - y[j + 1]) / 2;
          if (j == 0 && isBnd(n, "y-bnd", "y+bnd", nullptr)) d1 = 1.0e-9;
          if (j + 1 == ny - 1 && isBnd(at(i, j + 1, k), "y-bnd", "y+bnd", nullptr)) d2 = 1.0e-9;
          // The tilt turns the mesh in the x-z plane only, so y links stay level at any angle.
          AppendConnection(co, &names[n * 6], &names[at(i, j + 1, k) * 6], d1, d2, dx * dz, 0);
        }
        if (k < nz - 1) {
          double d1 = dz / 2, d2 = (z[k + 2] - z[k + 1]) / 2;
          if (k == 0 && isBnd(n, "air00", "z-bnd", "z+bnd")) d1 = 1.0e-9;
          if (k + 1 == nz - 1 && isBnd(at(i, j, k + 1), "air00", "z-bnd", "z+bnd")) d2 = 1.0e-9;
          AppendConnection(co, &names[n * 6], &names[at(i, j, k + 1) * 6], d1, d2, dx * dy, -ca);
        }
      }
  // Cleared before the files are written, so a failed write drops the table too.
  nodeRocks.clear();
  if (!BuildWriteMesh(path, el, co)) return 0;
  // Initial conditions are written only when there are definitions, and they use the element lines
  // still in memory. A failure here stops before the grid and leaves the mesh file in place.
  if (!inconDefinitions.empty() && !WriteInconFromElements(path, el)) return 0;
  // The grid gets the unshifted nodes together with the bands whose widths were raised above zero.
  return WriteFlac3DGrid(Folder(path) + "Flac3D.f3grid", x, y, z, rockIndex, &xb, &yb);
}
