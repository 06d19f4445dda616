// The mesh layer's files: the "Gmap formatted" mesh file (binary and text
// data), plain mesh texts, LEM volumes, the polygon companion, the sheet
// export and merging. Every reader checks the counts of a header against the
// file before it allocates; line buffers hold 8191 characters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/Tokens.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/TextReader.h"
#include "core/Trim.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kLine = 8192;

// Plain substring test, case sensitive. The readers use it on whole lines, so a tag or key is
// found wherever it stands in the line.
bool Has(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }

// Up to `most` numbers of a text row (blank, tab or comma separated).
int Numbers(const char* s, double* out, int most) {
  // Returns how many numbers were stored; entries of out past that count stay unset, so callers
  // must check it. Runs of separators collapse: "1,,3" gives two numbers, 1 and 3, not three with
  // a gap.
  int n = 0;
  const char* p = s;
  while (n < most) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    if (!*p || *p == '\n' || *p == '\r') break;
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    // Text that is no number ends the row. Without this test p would stay on the same spot and the
    // rest of out would fill with repeats of a failed parse.
    if (end == p) break;
    out[n++] = v;
    p = end;
  }
  return n;
}

// Cell of a coordinate by the edges: the first edge index e >= 1 with
// edge_e > x gives cell e - 1; below the first edge cell 0; -1 past the last.
int CellOf(const std::vector<float>& e, int n, double x) {
  // Needs n + 1 ascending edges. With edges 0, 1, 2, 3 and n = 3, x = 1.5 finds edge 2 and gives
  // cell 1, x = -5 finds edge 1 and gives cell 0, and x = 3.1 gives -1.
  if (n < 1) return -1;
  if (x > e[std::size_t(n)]) return -1;
  const auto it = std::upper_bound(e.begin() + 1, e.begin() + n + 1, float(x));
  const int idx = int(it - e.begin());
  // For x = 3 on edges 0, 1, 2, 3 no edge is greater, so the search ends one past the last edge
  // (idx 4) and the value goes into cell 2. Rounding x to float can lead here too.
  if (idx > n) return n - 1;  // exactly on the last edge
  return idx - 1;
}

// n centres to edges: midpoints inside, the outer edges at the outer centres.
void CentresToOuterEdges(const std::vector<float>& c, std::vector<float>& e) {
  const std::size_t n = c.size();
  // With fewer than two centres e is left as it was, so an axis of one cell keeps the edges it
  // already has.
  if (n < 2) return;
  e.assign(n + 1, 0.0f);
  for (std::size_t i = 1; i < n; ++i) e[i] = (c[i - 1] + c[i]) * 0.5f;
  // Centres 0, 1, 2, 3 give edges 0, 0.5, 1.5, 2.5, 3: the first and last cells are half as wide
  // as the inner ones.
  e[0] = c[0];
  e[n] = c[n - 1];
}

// n centres to edges with the outer edges half a cell beyond.
void CentresToEdges(const std::vector<float>& c, std::vector<float>& e) {
  const std::size_t n = c.size();
  e.assign(n + 1, 0.0f);
  if (n == 0) return;
  // One centre has no neighbour to take a spacing from, so its cell is made one unit wide.
  if (n == 1) {
    e[0] = c[0] - 0.5f;
    e[1] = c[0] + 0.5f;
    return;
  }
  for (std::size_t i = 1; i < n; ++i) e[i] = (c[i - 1] + c[i]) * 0.5f;
  // The outer half widths come from the nearest gap, so uneven spacing works: centres 0, 1, 3 give
  // edges -0.5, 0.5, 2, 4.
  e[0] = c[0] - (c[1] - c[0]) * 0.5f;
  e[n] = c[n - 1] + (c[n - 1] - c[n - 2]) * 0.5f;
}

// Edges of a uniform axis whose first and last centres are a and b.
void EdgesFromCentres(float a, float b, int n, std::vector<float>& e) {
  e.assign(std::size_t(n) + 1, 0.0f);
  // With one cell there is no spacing (n - 1 would divide by zero), so a and b are taken as the
  // two edges themselves.
  if (n == 1) {
    e[0] = a;
    e[1] = b;
    return;
  }
  const float d = (b - a) / float(n - 1);
  // With a = 0, b = 3 and n = 4 the spacing is 1 and the edges run from -0.5 to 3.5, so the
  // centres fall back on 0, 1, 2, 3.
  for (int i = 0; i <= n; ++i) e[std::size_t(i)] = a + (float(i) - 0.5f) * d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing.

int QZ_GmapMesh::WriteGmapFile(const std::string& target, int text) {
  // A nonzero text writes one variable as coordinate rows; zero writes the raw blocks of all
  // variables. The two forms share the header code but differ in title, line ends and order word.
  if (!HasGrid()) return 0;
  // Held while numbers are printed: a decimal comma would break the file, because Numbers takes a
  // comma as a separator.
  platform::CNumericScope cLocale;
  platform::AtomicFile f(target, "wb");
  if (!f.IsOpen()) return 0;
  const char* eol = text ? "\r\n" : "\n";
  const bool three = nz > 1;
  // The box is written as the outer cell centres, which is what the readers
  // take W, E, S, N (and HD, HU) for: edges come back as they were.
  auto centres = [](const std::vector<float>& e, int n, float* a, float* b) {
    // Mirrors EdgesFromCentres, which takes the two numbers of a one-cell axis as its edges.
    // Writing the centre twice would bring the cell back with no width.
    if (n == 1) {
      *a = e[0];
      *b = e[1];
    } else {
      *a = 0.5f * (e[0] + e[1]);
      *b = 0.5f * (e[std::size_t(n) - 1] + e[std::size_t(n)]);
    }
  };
  float W, E, S, N, HD, HU;
  centres(xEdges, nx, &W, &E);
  centres(yEdges, ny, &S, &N);
  centres(zEdges, nz, &HD, &HU);
  // The title picks the reader. The 2D text title lacks "Gmap formatted", which sends the file to
  // ReadPlainMeshText, where a 2D row has two coordinates. ReadMeshFile expects three, so it would
  // take the reliability of such a row for its value.
  if (!three)
    f.Printf("%s%s",
             text ? "! 2D Mesh file created by QZ_GmapMesh"
                  : "! 2D Mesh file (Gmap formatted) created by QZ_GmapMesh",
             eol);
  else
    f.Printf("! 3D Mesh(Gmap formatted) file created by QZ_GmapMesh%s", eol);
  // RAND makes the readers place rows by their coordinates. The text form needs this because rows
  // outside the reliability range are left out, and counting rows would then shift the cells after
  // a gap.
  const char* order = text ? "RAND" : "XYZ";
  if (!three)
    f.Printf("<meta>nGX=%d, nGY=%d, W=%f, E=%f, S=%f, N=%f, H=%fkm ORDER=\"%s\"</meta>%s", nx, ny,
             W, E, S, N, (header.zmin + header.zmax) * 0.5, order, eol);
  else
    f.Printf(
        "<meta>nGX=%d, nGY=%d, nGZ=%d, W=%f, E=%f, S=%f, N=%f, HD=%f, HU=%f, ORDER=\"%s\"</meta>%s",
        nx, ny, nz, W, E, S, N, HD, HU, order, eol);
  // A currentVar outside the list falls back to the first variable. The text form declares this
  // variable alone, to match the single value column of its rows.
  const int shown = currentVar >= 0 && currentVar < varCount ? currentVar : 0;
  for (int v = 0; v < varCount; ++v) {
    if (text && v != shown) continue;
    f.Printf("<var>name=\"%s\", unit=\"%s\", min=%f, max=%f</var>%s", varNames[v].c_str(),
             varUnits[v].c_str(), varMin[v], varMax[v], eol);
  }
  f.Printf("<data fmt=\"%s\">%s", text ? "text" : "binary", eol);
  // The cast comes first so that the product is formed in size_t and not in int.
  const std::size_t cells = std::size_t(nx) * ny * nz;
  if (!text) {
    // Raw 4-byte values, one whole block per variable in the order of the var lines, then the
    // reliability block. ReadMeshFile relies on this order, and nothing in the file marks where a
    // block starts.
    for (int v = 0; v < varCount; ++v) f.Write(varData[std::size_t(v)].data(), 4 * cells);
    f.Write(reliability.data(), 4 * cells);
    f.Write("\n</data>\n");
  } else {
    float lo, hi;
    // Cells whose reliability lies outside these bounds get no row. When the file is read back
    // they keep the -1 the readers set before the first row.
    ReliabilityRange(&lo, &hi);
    const float* val = Var(shown);
    auto xc = [&](int i) { return 0.5 * (xEdges[std::size_t(i)] + xEdges[std::size_t(i) + 1]); };
    auto yc = [&](int j) { return 0.5 * (yEdges[std::size_t(j)] + yEdges[std::size_t(j) + 1]); };
    if (!three) {
      for (int j = ny - 1; j >= 0; --j)
        for (int i = 0; i < nx; ++i) {
          const int c = CellIndex(i, j, 0);
          const float R = reliability[std::size_t(c)];
          if (R < lo || R > hi) continue;
          f.Printf("%f %f %f %f%s", xc(i), yc(j), val[c], R, eol);
        }
    } else {
      for (int k = nz - 1; k >= 0; --k) {
        // The z axis is stored with the opposite sign to the depth column; the scattered branch of
        // ReadMeshFile negates the column again to find the layer.
        const double depth = -(zEdges[std::size_t(k)] + zEdges[std::size_t(k) + 1]) * 0.5;
        for (int i = 0; i < nx; ++i)
          for (int j = 0; j < ny; ++j) {
            const int c = CellIndex(i, j, k);
            const float R = reliability[std::size_t(c)];
            if (R < lo || R > hi) continue;
            f.Printf("%f %f %f %f %f%s", xc(i), yc(j), depth, val[c], R, eol);
          }
      }
    }
  }
  // Success depends on Commit, so an error there is reported even though the printing above went
  // through.
  return f.Commit() ? 1 : 0;
}

// The projection and polygon arguments are ignored and the text form is written, which holds just
// the current variable.
int QZ_GmapMesh::WriteFile(const std::string& target, QZ_GeoProj*,
                           const std::vector<QZ_Vector2D>*) {
  return WriteGmapFile(target, 1);
}

int QZ_GmapMesh::SaveAs(QZ_GeoProj*, const std::vector<QZ_Vector2D>*) {
  // A save dialog (it asks before replacing a file), not an open dialog.
  const std::string p =
      platform::FileDialog::AskSave("Save 2D/3D mesh data", "Mesh file(*.xyz)|*.xyz||", {}, "xyz");
  // Cancelling returns 0 just like a failed write, but without a message, so a caller can't tell
  // the two apart by the result.
  if (p.empty()) return 0;
  if (!WriteFile(p)) {
    platform::MessageBox::Show("Cannot write " + p, platform::MB_ICONEXCLAMATION);
    return 0;
  }
  return 1;
}

// Unlike the text mesh, the sheet holds all variables side by side and every cell, whatever its
// reliability; the reliability itself is not written.
int QZ_GmapMesh::ExportSheet(const std::string& target) {
  if (!HasGrid()) return 0;
  platform::CNumericScope cLocale;
  platform::AtomicFile f(target, "wb");
  if (!f.IsOpen()) return 0;
  const bool three = nz > 1;
  f.Printf(three ? "X,Y,Z" : "X,Y");
  for (int v = 0; v < varCount; ++v) f.Printf(",%s", varNames[v].c_str());
  f.Printf("\n");
  auto xc = [&](int i) { return 0.5 * (xEdges[std::size_t(i)] + xEdges[std::size_t(i) + 1]); };
  auto yc = [&](int j) { return 0.5 * (yEdges[std::size_t(j)] + yEdges[std::size_t(j) + 1]); };
  if (!three) {
    for (int j = ny - 1; j >= 0; --j)
      for (int i = 0; i < nx; ++i) {
        f.Printf("%f,%f", xc(i), yc(j));
        for (int v = 0; v < varCount; ++v) f.Printf(",%f", Var(v)[CellIndex(i, j, 0)]);
        f.Printf("\n");
      }
  } else {
    for (int k = nz - 1; k >= 0; --k) {
      // Same sign change as in the text mesh: Z in the sheet is depth, the negated middle of the
      // layer's two edges.
      const double depth = -(zEdges[std::size_t(k)] + zEdges[std::size_t(k) + 1]) * 0.5;
      for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
          f.Printf("%f,%f,%f", xc(i), yc(j), depth);
          for (int v = 0; v < varCount; ++v) f.Printf(",%f", Var(v)[CellIndex(i, j, k)]);
          f.Printf("\n");
        }
    }
  }
  return f.Commit() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Reading.

int QZ_GmapMesh::ReadFile(int mode) {
  // Cleared first so that a message found after a failure belongs to this read. The extension
  // picks the reader, and mode is handed on as its headerOnly flag.
  error_.clear();
  int ok;
  if (EndsWithNoCase(path, "lem"))
    ok = ReadLemVolume(path, mode);
  else
    ok = ReadMeshFile(path, mode);
  // The companion has the same name with the last three characters replaced: "field.xyz" looks for
  // "field.pol". It is optional, so neither its absence nor a failure to read it changes the
  // result.
  if (ok && path.size() >= 3) {
    const std::string pol = path.substr(0, path.size() - 3) + "pol";
    if (std::FILE* t = std::fopen(pol.c_str(), "rb")) {
      std::fclose(t);
      ReadPolygonFile(pol);
    }
  }
  // The general message is a fallback; a more exact one set by the reader is kept.
  if (!ok && error_.empty()) error_ = "cannot read " + path;
  return ok;
}

int QZ_GmapMesh::ReadPolygonFile(const std::string& p) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p);
  if (!f) return 0;
  platform::CNumericScope cLocale;
  // Points are gathered aside and moved in at the end, so a file that can't be opened leaves the
  // present polygon alone.
  std::vector<QZ_XY> poly;
  char line[kLine];
  while (f->ReadString(line, kLine)) {
    double v[2];
    // The first line with fewer than two numbers ends the polygon. A heading or blank first line
    // therefore gives an empty polygon, and the result is still 1.
    if (Numbers(line, v, 2) < 2) break;
    poly.emplace_back(v[0], v[1]);
    if (poly.size() > 1000000) break;
  }
  polygon = std::move(poly);
  return 1;
}

int QZ_GmapMesh::ReadMeshFile(const std::string& p, int headerOnly) {
  QZ_TextReader reader;
  // Opened as binary because value blocks may follow the text lines, and the size checks count
  // bytes from the current position.
  QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) {
    error_ = "cannot open " + p;
    return 0;
  }
  platform::CNumericScope cLocale;
  char line[kLine];
  if (!f->ReadString(line, kLine)) {
    error_ = "the file is empty";
    return 0;
  }
  if (Has(line, "ef=")) SetTitle(GetKeyWord(line, "ef=", ""));
  linkText = GetKeyWord(line, "nk=", "");
  // The title line is already consumed here, so ReadPlainMeshText must start at the line after it.
  if (!Has(line, "Gmap formatted")) return ReadPlainMeshText(f, headerOnly);
  if (!ReadDataLine(line, f, kLine)) {
    error_ = "no meta line";
    return 0;
  }
  // Keys are matched by their tail: "X=" finds nGX=. A missing count becomes 1, while a count
  // below 1 is refused for x and y and raised to 1 for z.
  const int gx = GetKeyInt(line, "X=", 1), gy = GetKeyInt(line, "Y=", 1);
  int gz = GetKeyInt(line, "Z=", 1);
  if (gx < 1 || gy < 1) {
    error_ = "the meta line gives no cells";
    return 0;
  }
  if (gz < 1) gz = 1;
  const float W = GetKeyFloat(line, "W=", 0), E = GetKeyFloat(line, "E=", 0);
  const float S = GetKeyFloat(line, "S=", 0), N = GetKeyFloat(line, "N=", 0);
  const float HD = GetKeyFloat(line, "HD=", 0), HU = GetKeyFloat(line, "HU=", 0);
  std::string order = GetKeyWord(line, "ER=", gz < 2 ? "XY" : "XYZ-");
  // Completes a 2D order to the 3D form, so the comparison below handles both: the default "XY"
  // becomes "XYZ-".
  if (gz < 2) order += "Z-";
  // Variables up to the data line.
  std::string names[kMaxVars], units[kMaxVars];
  float mins[kMaxVars], maxs[kMaxVars];
  int vars = 0;
  // The data line is the one good way out of this loop; a file that ends before it is refused.
  // Lines without a name key are passed over.
  for (;;) {
    if (!ReadDataLine(line, f, kLine)) {
      error_ = "the variable list ends before the data line";
      return 0;
    }
    if (Has(line, "<data")) break;
    if (vars < kMaxVars && Has(line, "name=")) {
      names[vars] = GetKeyQuoted(line, "name=", "");
      units[vars] = GetKeyQuoted(line, "unit=", "");
      mins[vars] = GetKeyFloat(line, "min=", 0);
      maxs[vars] = GetKeyFloat(line, "max=", 1.0f);
      ++vars;
    }
  }
  if (vars == 0) {
    error_ = "no variable is declared";
    return 0;
  }
  const bool binary = Has(line, "binary") || Has(line, "grid_");
  // Counts against the file before anything is allocated.
  const long long cells = 1LL * gx * gy * gz;
  const long long left = (long long)(f->GetLength()) - (long long)(f->GetPosition());
  // The extra one stands for the reliability array, which is held beside the variables.
  if (cells * (vars + 1) > kMaxValues) {
    error_ = "the grid is beyond the program's limit";
    return 0;
  }
  // Reliability is not counted, since a missing block is made up for later. Two variables on 100 x
  // 100 x 10 cells need 800000 bytes. Files that start with axis blocks are checked after those,
  // when the position of the values is known.
  if (binary && !Has(line, "grid_") && 4 * cells * vars > left) {
    error_ = "the file is shorter than its " + std::to_string(vars) + " blocks of " +
             std::to_string(cells) + " values";
    return 0;
  }
  // Scattered text may leave out many cells, so the bound is loose: arrays may take up to 64 times
  // the remaining bytes plus 64 MiB. With 1 MiB left that allows 128 MiB.
  if (!binary && cells * (vars + 1) * 4 > 64 * left + (64LL << 20)) {
    error_ = "the text data are far too short for the grid";
    return 0;
  }
  (void)headerOnly;
  // AllocateArrays gets just the variable count, so the grid sizes have to be set before the call.
  // A header refused above leaves the grid and its arrays as they were.
  nx = gx, ny = gy, nz = gz;
  if (!AllocateArrays(vars)) {
    error_ = "no memory for the grid";
    return 0;
  }
  for (int v = 0; v < vars; ++v) {
    varNames[v] = names[v];
    varUnits[v] = units[v];
    varMin[v] = mins[v];
    varMax[v] = maxs[v];
  }
  EdgesFromCentres(W, E, nx, xEdges);
  EdgesFromCentres(S, N, ny, yEdges);
  if (nz == 1) {
    // A single layer is centred on HD with the thickness HU - HD: HD = 10 and HU = 14 give the
    // edges 8 and 12.
    zEdges = {HD - 0.5f * (HU - HD), HD + 0.5f * (HU - HD)};
  } else {
    EdgesFromCentres(HD, HU, nz, zEdges);
  }
  SetDataBox(W, E, S, N, HD, HU);
  const float cx = (W + E) / 2, cy = (S + N) / 2;
  // Outer edges relative to the middle of the box, times 100000. With W = 10, E = 11 and 11
  // columns the first edge is 9.95 and the middle 10.5, which gives -55000.
  header.box6[0] = (xEdges[0] - cx) * 100000.0f;
  header.box6[1] = (xEdges[std::size_t(nx)] - cx) * 100000.0f;
  header.box6[2] = (yEdges[0] - cy) * 100000.0f;
  header.box6[3] = (yEdges[std::size_t(ny)] - cy) * 100000.0f;
  // Axis blocks.
  while (Has(line, "grid_")) {
    // One pass takes one axis block, whose n centres replace the uniform edges computed from the
    // box.
    std::vector<float>* edges = nullptr;
    int n = 0;
    if (Has(line, "grid_x"))
      edges = &xEdges, n = nx;
    else if (Has(line, "grid_y"))
      edges = &yEdges, n = ny;
    else if (Has(line, "grid_z"))
      edges = &zEdges, n = nz;
    else
      break;
    std::vector<float> c(static_cast<std::size_t>(n));
    if (Has(line, "binary")) {
      if (f->Read(c.data(), 4 * std::size_t(n)) != 4 * std::size_t(n)) {
        error_ = "an axis block ends early";
        return 0;
      }
    } else {
      for (int i = 0; i < n; ++i) {
        if (!f->ReadString(line, kLine)) {
          error_ = "an axis block ends early";
          return 0;
        }
        double v;
        // A line without a number counts as 0 instead of being skipped, so n lines are consumed
        // and the position in the file stays right.
        c[std::size_t(i)] = Numbers(line, &v, 1) ? float(v) : 0.0f;
      }
    }
    if (n >= 2) CentresToOuterEdges(c, *edges);
    // Two lines are passed, and the second is what the loop tests again: another axis block, or
    // the line that opens the values.
    if (!ReadDataLine(line, f, kLine) || !ReadDataLine(line, f, kLine)) {
      error_ = "the file ends after an axis block";
      return 0;
    }
  }
  if (Has(line, "binary")) {
    // Repeats the size check because axis blocks have moved the position, and the first check left
    // such files out.
    if (4 * cells * vars > (long long)(f->GetLength()) - (long long)(f->GetPosition())) {
      error_ = "the data blocks are shorter than the grid";
      return 0;
    }
    for (int v = 0; v < vars; ++v) f->Read(varData[std::size_t(v)].data(), 4 * std::size_t(cells));
    // The variables are covered by the check above, but reliability may be missing or cut short.
    // Then the whole array is set to 0.5, also over the part that was read.
    if (f->Read(reliability.data(), 4 * std::size_t(cells)) != 4 * std::size_t(cells))
      std::fill(reliability.begin(), reliability.end(), 0.5f);
  } else {
    const bool scattered = UpperAscii(order).find("RAND") != std::string::npos;
    const bool xFastest = UpperAscii(order) == "XYZ-";
    double num[40];
    std::vector<float> layerCentre(std::size_t(nz), 0.0f);
    // Marks the cells that no row reaches. Sequential rows need no such mark before they start, as
    // they fill the cells in turn.
    if (scattered) std::fill(reliability.begin(), reliability.end(), -1.0f);
    // Three coordinates, the variables and the reliability, limited to the size of num.
    const int most = std::min(3 + vars + 1, 40);
    long long row = 0;
    while (f->ReadString(line, kLine)) {
      const int got = Numbers(line, num, most);
      // A useful row has three coordinates and at least one value. This also passes over closing
      // tags and blank lines without counting them as rows.
      if (got < 4) continue;
      int i, j, k;
      if (scattered) {
        i = CellOf(xEdges, nx, num[0]);
        j = CellOf(yEdges, ny, num[1]);
        k = nz > 1 ? CellOf(zEdges, nz, -num[2]) : 0;
        if (i < 0 || j < 0 || k < 0) continue;
      } else {
        if (row >= cells) break;
        const long long per = 1LL * nx * ny, inLayer = row % per;
        // Rows start at the highest layer index and go down. With 3 x 2 x 2 cells and x fastest,
        // row 7 lies in the second layer read at place 1: k = 0, i = 1, j = 0.
        k = nz - 1 - int(row / per);
        if (xFastest) {
          i = int(inLayer % nx);
          j = int(inLayer / nx);
        } else {
          j = int(inLayer % ny);
          i = int(inLayer / ny);
        }
        // The depth column is negated to fit the z axis; the last row of a layer decides its
        // centre.
        layerCentre[std::size_t(k)] = float(-num[2]);
        ++row;
      }
      const int c = CellIndex(i, j, k);
      // A short row fills the variables it has. With two variables, five numbers give both values
      // and a reliability of 0.1; a sixth number is the reliability.
      const int nv = std::min(vars, got - 3);
      for (int v = 0; v < nv; ++v) varData[std::size_t(v)][std::size_t(c)] = float(num[3 + v]);
      reliability[std::size_t(c)] = got > 3 + vars ? float(num[3 + vars]) : 0.1f;
    }
    // The depths of the rows replace the evenly spaced layers of the header. Scattered rows were
    // placed with the header's edges, so those must stay.
    if (!scattered && nz >= 2) CentresToOuterEdges(layerCentre, zEdges);
  }
  InitOptions();
  return 1;
}

// Expects f to stand just behind the title line. It takes values from rows with coordinates, bare
// value rows or scattered rows, and the axes from the box or from lists.
int QZ_GmapMesh::ReadPlainMeshText(platform::File* f, int headerOnly) {
  platform::CNumericScope cLocale;
  char line[kLine];
  if (!ReadDataLine(line, f, kLine)) {
    error_ = "no meta line";
    return 0;
  }
  const std::string meta = line;
  int gx = GetKeyInt(meta, "X=", 1), gy = GetKeyInt(meta, "Y=", 1), gz = GetKeyInt(meta, "Z=", 1);
  if (gx < 1 || gy < 1) {
    error_ = "the meta line gives no cells";
    return 0;
  }
  if (gz < 1) gz = 1;
  const float W = GetKeyFloat(meta, "W=", 0), E = GetKeyFloat(meta, "E=", 0);
  const float S = GetKeyFloat(meta, "S=", 0), N = GetKeyFloat(meta, "N=", 0);
  float HD = GetKeyFloat(meta, "HD=", 0), HU = GetKeyFloat(meta, "HU=", 0);
  // Scales by 1000 and picks the sign that makes the edges ascend, as CellOf needs. HD = 30 and HU
  // = 0 become -30000 and 0; scattered rows are scaled by the same factor below.
  const float hf = HU < HD ? -1000.0f : 1000.0f;
  HD *= hf;
  HU *= hf;
  std::string order = GetKeyWord(meta, "ER=", gz < 2 ? "XY" : "XYZ-");
  if (gz < 2) order += "Z-";
  order = UpperAscii(order);
  std::string names[kMaxVars], units[kMaxVars];
  int vars = 0;
  for (int v = 1; v <= 30; ++v) {
    char key[16];
    std::snprintf(key, sizeof key, v < 10 ? "V%1d=" : "V%2d=", v);
    // V1=, V2= and so on must follow without a gap: the first missing or empty one ends the list.
    if (!Has(meta.c_str(), key)) break;
    const std::string t = GetKeyQuoted(meta, key, "");
    if (t.empty()) break;
    const std::size_t comma = t.find(',');
    // A comma parts name and unit: "Vs, km/s" gives Vs and km/s. Without a comma, or with one in
    // first place, the whole text is the name.
    if (comma == std::string::npos || comma == 0) {
      names[vars] = t;
    } else {
      names[vars] = t.substr(0, comma);
      units[vars] = TrimOf(t.substr(comma + 1), " \t");
    }
    ++vars;
  }
  if (vars == 0) {
    // Used when the meta line names no variables. The loop runs up to the data line; reaching the
    // end of the file is no error if a name was found.
    for (;;) {
      if (!ReadDataLine(line, f, kLine)) break;
      if (Has(line, "<data")) break;
      if (vars < kMaxVars && Has(line, "name=")) {
        names[vars] = GetKeyQuoted(line, "name=", "");
        units[vars] = GetKeyQuoted(line, "unit=", "");
        ++vars;
      }
    }
  }
  if (vars == 0) {
    error_ = "no variable is declared";
    return 0;
  }
  const long long cells = 1LL * gx * gy * gz;
  const long long left = (long long)(f->GetLength()) - (long long)(f->GetPosition());
  const bool scattered = order.find("RAND") != std::string::npos;
  const bool uniformRows = !scattered && order.find("UNI_GRID") != std::string::npos;
  // Sets sizes and names but no arrays, so after a header-only read the values must not be
  // accessed by these sizes.
  if (headerOnly) {
    nx = gx, ny = gy, nz = gz;
    varCount = vars;
    for (int v = 0; v < vars; ++v) varNames[v] = names[v], varUnits[v] = units[v];
    return 1;
  }
  // In sequential text a value takes at least a digit and a separator, so 1000 remaining bytes
  // allow at most 501 cells. Scattered text gets the looser bound of ReadMeshFile, because cells
  // may have no row.
  if (cells * (vars + 1) > kMaxValues ||
      (scattered ? cells * (vars + 1) * 4 > 64 * left + (64LL << 20) : cells > left / 2 + 1)) {
    error_ = "the file is too short for the grid its header describes";
    return 0;
  }
  nx = gx, ny = gy, nz = gz;
  if (!AllocateArrays(vars)) {
    error_ = "no memory for the grid";
    return 0;
  }
  for (int v = 0; v < vars; ++v) {
    varNames[v] = names[v];
    varUnits[v] = units[v];
  }
  // Axes: from the box, or explicit lists.
  const bool boxAxes = E - W >= 0.001f && (nz < 2 || HU - HD >= 0.001f);
  // A box narrower than 0.001 in x, or in z with several layers, counts as not given. Missing W
  // and E are both 0 and so lead to the axis lists.
  if (boxAxes) {
    EdgesFromCentres(W, E, nx, xEdges);
    EdgesFromCentres(S, N, ny, yEdges);
    if (nz == 1)
      zEdges = {HD, HU};
    else
      EdgesFromCentres(HD, HU, nz, zEdges);
  } else {
    // Fails just at the end of the file; a line without a number gives 0. It reuses the line
    // buffer, so tags must be tested before it is called.
    auto readValue = [&](float* v) {
      if (!f->ReadString(line, kLine)) return false;
      double d;
      *v = Numbers(line, &d, 1) ? float(d) : 0.0f;
      return true;
    };
    if (!ReadDataLine(line, f, kLine)) {
      error_ = "the axis lists are missing";
      return 0;
    }
    if (Has(line, "CELL")) {
      // 900 can't be a longitude or latitude, so it stands for "no projection given".
      const double loC = GetKeyDouble(line, "lo_c=", 900), laC = GetKeyDouble(line, "la_c=", 900);
      std::vector<float> xc, yc;
      auto readCentres = [&](std::vector<float>& c, int most) {
        while (f->ReadString(line, kLine) && !Has(line, "</CELL")) {
          // Centres beyond the count of the meta line are read but dropped, since the arrays were
          // allocated for that count.
          double d;
          if (Numbers(line, &d, 1) && int(c.size()) < most) c.push_back(float(d));
        }
      };
      readCentres(xc, nx);
      f->ReadString(line, kLine);  // the y opening line
      readCentres(yc, ny);
      if (xc.empty() || yc.empty()) {
        error_ = "an axis list is empty";
        return 0;
      }
      nx = int(xc.size());
      ny = int(yc.size());
      CentresToEdges(xc, xEdges);
      CentresToEdges(yc, yEdges);
      // Converted after the edges are built, so the midpoints are taken in the projected plane. An
      // axis holds one number per edge, so x is converted along y = 0 and y along x = 0.
      if (loC < 900) {
        QZ_GeoProj_LambertAEA laea(loC, laC, "WGS 84");
        double out[2];
        for (float& x : xEdges) laea.InverseF(x, 0, out), x = float(out[0]);
        for (float& y : yEdges) laea.InverseF(0, y, out), y = float(out[1]);
      }
      // Fewer cells than the meta line: the arrays keep their size, the
      // walk covers the cells the lists give.
    } else {
      double d;
      // The line already read holds the first x edge, so the loop begins at 1 and the list has nx
      // + 1 numbers.
      xEdges[0] = Numbers(line, &d, 1) ? float(d) : 0.0f;
      for (int i = 1; i <= nx; ++i)
        if (!readValue(&xEdges[std::size_t(i)])) return error_ = "x edges end early", 0;
      f->ReadString(line, kLine);
      f->ReadString(line, kLine);
      for (int j = 0; j <= ny; ++j)
        if (!readValue(&yEdges[std::size_t(j)])) return error_ = "y edges end early", 0;
      f->ReadString(line, kLine);
    }
    if (!ReadDataLine(line, f, kLine)) return error_ = "the z list is missing", 0;
    // Kilometres are scaled by 1000 and "_H" turns the sign: a listed 10 with both becomes -10000.
    float zf = Has(line, "nit=\"km\"") ? 1000.0f : 1.0f;
    if (Has(line, "_H")) zf = -zf;
    if (Has(line, "GRID")) {
      // The list runs from the highest index down, so storing it backwards puts the first number
      // at the top of the axis.
      for (int k = nz; k >= 0; --k) {
        float v;
        if (!readValue(&v)) return error_ = "z edges end early", 0;
        zEdges[std::size_t(k)] = v * zf;
      }
    } else {
      std::vector<float> zc(static_cast<std::size_t>(nz));
      for (int k = nz - 1; k >= 0; --k) {
        float v;
        if (!readValue(&v)) return error_ = "z centres end early", 0;
        zc[std::size_t(k)] = v * zf;
      }
      CentresToEdges(zc, zEdges);
    }
    f->ReadString(line, kLine);
  }
  // Data rows (the axis lists may have given fewer cells than the meta line).
  const long long walkCells = 1LL * nx * ny * nz;
  std::fill(reliability.begin(), reliability.end(), -1.0f);
  // The reversed limits make the first widen call set both. The ranges therefore come from the
  // data and not from the header.
  for (int v = 0; v < vars; ++v) varMin[v] = 1e10f, varMax[v] = -1e10f;
  auto widen = [&](int v, float x) {
    varMin[v] = std::min(varMin[v], x);
    varMax[v] = std::max(varMax[v], x);
  };
  // An order not listed here is walked like XYZ-. Modes 0 and 1 run x fastest, 2 and 3 run y
  // fastest, and 1 and 3 start at the highest j.
  const int walk = order.find("XYZ-") != std::string::npos    ? 0
                   : order.find("XY-Z-") != std::string::npos ? 1
                   : order.find("YXZ-") != std::string::npos  ? 2
                   : order.find("Y-XZ-") != std::string::npos ? 3
                                                              : 0;
  // The n-th cell of a layer's walk.
  auto walkCell = [&](long long n, int* i, int* j) {
    // With 3 x 2 cells, n = 4 gives (i, j) = (1, 1) in the default mode, (1, 0) in mode 1, (2, 0)
    // in mode 2 and (2, 1) in mode 3.
    switch (walk) {
      case 1: *i = int(n % nx), *j = ny - 1 - int(n / nx); break;
      case 2: *j = int(n % ny), *i = int(n / ny); break;
      case 3: *j = ny - 1 - int(n % ny), *i = int(n / ny); break;
      default: *i = int(n % nx), *j = int(n / nx);
    }
  };
  const long long perLayer = 1LL * nx * ny;
  double num[64];
  long long n = 0;
  std::vector<float> layerCentre(std::size_t(nz), 0.0f);
  while (f->ReadString(line, kLine)) {
    const int got = Numbers(line, num, 3 + 30 + 1);
    if (got == 0) continue;
    if (scattered) {
      // A row needs its coordinates and at least one value. Several rows may fall into one cell,
      // and the last one then wins.
      const int need = nz > 1 ? 4 : 3;
      if (got < need) continue;
      const int i = CellOf(xEdges, nx, num[0]), j = CellOf(yEdges, ny, num[1]);
      const int k = nz > 1 ? CellOf(zEdges, nz, num[2] * hf) : 0;
      if (i < 0 || j < 0 || k < 0) continue;
      const int first = nz > 1 ? 3 : 2, c = CellIndex(i, j, k);
      for (int v = 0; v < vars && first + v < got; ++v)
        varData[std::size_t(v)][std::size_t(c)] = float(num[first + v]);
      reliability[std::size_t(c)] = got > first + vars ? float(num[first + vars]) : 0.5f;
      continue;
    }
    if (uniformRows) {
      // More than two numbers for a single variable means that many cells are packed in one line.
      // One or two numbers are a value and its optional reliability, handled below.
      if (vars == 1 && got > 2) {
        for (int q = 0; q < got && n < walkCells; ++q, ++n) {
          int i, j;
          walkCell(n % perLayer, &i, &j);
          const int c = CellIndex(i, j, nz - 1 - int(n / perLayer));
          varData[0][std::size_t(c)] = float(num[q]);
          reliability[std::size_t(c)] = 0.5f;
          widen(0, float(num[q]));
        }
        continue;
      }
      if (n >= walkCells) break;
      int i, j;
      walkCell(n % perLayer, &i, &j);
      const int c = CellIndex(i, j, nz - 1 - int(n / perLayer));
      for (int v = 0; v < vars && v < got; ++v) {
        varData[std::size_t(v)][std::size_t(c)] = float(num[v]);
        widen(v, float(num[v]));
      }
      reliability[std::size_t(c)] = got > vars ? float(num[vars]) : 0.5f;
      ++n;
      continue;
    }
    // Sequential rows with coordinates.
    if (n >= walkCells) break;
    const int k = nz - 1 - int(n / perLayer);
    int i, j;
    if (nz > 1 && walk != 0)
      j = int((n % perLayer) % ny), i = int((n % perLayer) / ny);
    else
      walkCell(n % perLayer, &i, &j);
    int first = nz > 1 ? 3 : 2;
    // A 2D row of one or two numbers has no coordinates: "5.2 0.8" with one variable is the value
    // 5.2 with reliability 0.8.
    if (nz == 1 && got <= 2) first = 0;
    if (nz > 1) layerCentre[std::size_t(k)] = float(-1000.0 * num[2]);
    const int c = CellIndex(i, j, k);
    for (int v = 0; v < vars && first + v < got; ++v) {
      varData[std::size_t(v)][std::size_t(c)] = float(num[first + v]);
      widen(v, float(num[first + v]));
    }
    reliability[std::size_t(c)] = got > first + vars ? float(num[first + vars]) : 0.5f;
    ++n;
  }
  // The layer centres are used when the rows covered the whole grid; after an early end some would
  // still be 0, so the edges found before are kept. Bare value rows carry no depth.
  if (!scattered && !uniformRows && nz > 1 && n >= walkCells) CentresToEdges(layerCentre, zEdges);
  // Scattered rows can overwrite one another, so their range is taken from what the arrays hold at
  // the end.
  if (scattered)
    for (int v = 0; v < vars; ++v)
      for (float x : varData[std::size_t(v)]) widen(v, x);
  SetDataBox(xEdges[0], xEdges[std::size_t(nx)], yEdges[0], yEdges[std::size_t(ny)], zEdges[0],
             zEdges[std::size_t(nz)]);
  const float cx = (header.west + header.east) / 2, cy = (header.south + header.north) / 2;
  header.box6[0] = (xEdges[0] - cx) * 100000.0f;
  header.box6[1] = (xEdges[std::size_t(nx)] - cx) * 100000.0f;
  header.box6[2] = (yEdges[0] - cy) * 100000.0f;
  header.box6[3] = (yEdges[std::size_t(ny)] - cy) * 100000.0f;
  // No time is read from a plain mesh, so it gets a fixed date and a single snapshot.
  startTime = currentTime = JulianDayOfDate(2010, 1, 1, 0, 0, 0, 0);
  currentSnapshot = 0;
  snapshotCount = 1;
  InitOptions();
  return 1;
}

// Turns the frames of a LEM grid into layers of one variable, so the z axis holds frame times and
// not depth.
int QZ_GmapMesh::ReadLemVolume(const std::string& p, int headerOnly) {
  QZ_DemEx mesh;
  if (!mesh.ReadTerrainMesh(p)) {
    error_ = mesh.LastError().empty() ? "not a LEM grid" : mesh.LastError();
    return 0;
  }
  const int cols = mesh.GetColumnCount(), rows = mesh.GetRowCount();
  const int frames = std::max(mesh.GetFrameCount(), 1);
  const std::string title = mesh.header.title1;
  std::string name = title, unit;
  // A title such as "Height, m" is split at the first comma into name and unit; without a comma
  // the whole title is the name and the unit stays empty.
  const std::size_t comma = title.find(',');
  if (comma != std::string::npos) {
    name = TrimOf(title.substr(0, comma), " \t");
    unit = TrimOf(title.substr(comma + 1), " \t");
  }
  // The grid file has been read in full by now; this mode just skips allocating and copying.
  if (headerOnly) {
    nx = cols, ny = rows, nz = frames;
    varCount = 1;
    varNames[0] = name;
    varUnits[0] = unit;
    return 1;
  }
  nx = cols, ny = rows, nz = frames;
  if (!AllocateArrays(1)) return error_ = "no memory for the grid", 0;
  SetVariableInfo(0, name, unit, mesh.header.vmin, mesh.header.vmax);
  const float x0 = mesh.header.x0, x1 = mesh.header.x1, y0 = mesh.header.y0, y1 = mesh.header.y1;
  for (int i = 0; i <= nx; ++i)
    xEdges[std::size_t(i)] = x0 + float(i) * (x1 - x0) / float(std::max(nx - 1, 1));
  for (int j = 0; j <= ny; ++j)
    yEdges[std::size_t(j)] = y0 + float(j) * (y1 - y0) / float(std::max(ny - 1, 1));
  std::vector<float> times(static_cast<std::size_t>(nz));
  for (int k = 0; k < nz; ++k) times[std::size_t(k)] = float(mesh.FrameInfo(k)->time);
  // Frame times act as layer centres: 2000 and 2001 give the edges 1999.5, 2000.5 and 2001.5. A
  // single frame gets a layer one unit thick.
  CentresToEdges(times, zEdges);
  for (int k = 0; k < nz; ++k) {
    float** g = mesh.Frame(k);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // A frame is indexed by column first, then row.
        const float v = g[i][j];
        const int c = CellIndex(i, j, k);
        varData[0][std::size_t(c)] = v;
        // Values below -29999, such as -30000, get the same -1 that the text readers give to cells
        // without a row.
        reliability[std::size_t(c)] = v < -29999 ? -1.0f : 0.1f;
      }
  }
  SetDataBox(x0, x1, y0, y1, times.front(), times.back());
  InitOptions();
  return 1;
}

int QZ_GmapMesh::MergeFile(const std::string& p) {
  // Reads into a separate object, so a failed read or a mismatch leaves this mesh unchanged.
  QZ_GmapMesh other(p);
  if (!other.ReadFile(0)) return 0;
  // Compares counts, not axis positions or variable names, so the caller has to bring a file on
  // the same grid with its variables in the same order.
  if (!other.HasGrid() || !HasGrid() || other.varCount != varCount || other.nx != nx ||
      other.ny != ny || other.nz != nz)
    return 0;
  // The values are replaced, not mixed; axes, names, ranges and reliability stay those of this
  // mesh.
  varData = other.varData;
  currentTime = other.currentTime;
  const std::size_t k = p.find_last_of("/\\");
  // The file name without its folder becomes the title; both kinds of slash are recognised.
  SetTitle(k == std::string::npos ? p : p.substr(k + 1));
  return 1;
}
