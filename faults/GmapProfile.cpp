// Profile layer: option rows, commands, tables and drawings of a section.
#include "faults/GmapProfile.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "faults/GeoProjMapper.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {
// The value of a node without a result.
constexpr float kProfileNoResult = -32500.0f;
}  // namespace

QZ_GmapProfile::QZ_GmapProfile(const std::string& p) : QZ_Gmap(p) {
  path = p;
  kind = 8;
  // Zero rows means that the options are not built. OnOptionChanged, RunOption and PreparePalette
  // return early until InitOptions has filled the ten rows.
  header.rowCount = 0;
  header.varCount = 0;
  palette = std::make_unique<QZ_Pal1C>();
}

QZ_GmapProfile::~QZ_GmapProfile() = default;

std::string QZ_GmapProfile::FunctionLabel(int v) const {
  // The name and unit arrays have 32 slots. A function "Vp" with unit "km/s" gives "Vp, km/s", and
  // one without a unit gives the bare name.
  if (v < 0 || v >= 32) return {};
  return varUnits[v].empty() ? varNames[v] : varNames[v] + ", " + varUnits[v];
}

void QZ_GmapProfile::InitOptions() {
  if (varCount <= 0) {
    header.rowCount = 0;
    return;
  }
  // Keeps the index inside the filled slots: with 5 functions a currentVar of 7 reads slot 4. The
  // member itself is left as it is.
  const int cv = std::clamp(currentVar, 0, std::min(varCount, 32) - 1);
  palette->Set(varMin[cv], varMax[cv], palette->hue1, palette->hue2, palette->type);
  palette->SetName(FunctionLabel(cv));
  std::string funcs;
  char line[160];
  for (int i = 0; i < varCount && i < 32; ++i) {
    std::snprintf(line, sizeof line, "%02d: %s\n", i, varNames[i].c_str());
    funcs += line;
  }
  auto row = [&](int i, const char* label, const std::string& kindText, const char* hint,
                 double value, double second, int type) {
    QZ_OptionRow& r = header.rows[i];
    r.label = label;
    r.kind = kindText;
    r.hint = hint;
    r.value = value;
    r.value2 = second;
    r.type = std::int16_t(type);
  };
  const double none = -2e50;
  row(0, "Function", funcs, "Select a function to be plotted", cv, none, 3);
  row(1, "Palette", "QZ_PAL1C", "Select a palette", palette->type, none, 1);
  row(2, "Hue", "###", "Hue range (0-360)", palette->hue1, palette->hue2, 3);
  // The range is rounded outwards to tenths so that the limits shown still enclose the data: 2.34
  // to 5.61 becomes 2.3 to 5.7.
  row(3, "V-value", "###", "Value range", std::floor(palette->vmin * 10) * 0.1,
      std::ceil(palette->vmax * 10) * 0.1, 3);
  row(4, "Reliability", "##", "Cut-off of reliability", 0, 0.8, 3);
  row(5, "Interpolating", "##", "(1-100) Number of sub grids for spline interpolating", 1, none, 3);
  row(6, "Mesh", "QZ_CHECK", "Show or hide mesh lines", 0, 0, 3);
  row(7, "Contour surface", "0:None\n1:Solid\n2:Wire\n3:Solid+Wire\n",
      "Show contour surface of given value", 0, none, 3);
  row(8, " ", "###", "Value of Contour map", 0.4, 0.6, 3);
  row(9, "Run..", "0: Make data sheet[Type=1]\n1: Smoothing\n2: <v>-z[Type=1]\n", "Data processing",
      0, 10, 0);
  header.rowCount = 10;
}

int QZ_GmapProfile::OnOptionChanged(int r) {
  if (header.rowCount < 10) return 0;
  if (r == 0) {
    const int n = int(header.rows[0].value);
    if (n == currentVar) return 1;
    if (n < 0 || n >= std::min(varCount, 32)) return 0;
    // Row 3 may hold a range the user has edited. It is stored under the old function before
    // currentVar changes, because the row is overwritten with the new function's range below.
    if (currentVar >= 0 && currentVar < 32) {
      varMin[currentVar] = float(header.rows[3].value);
      varMax[currentVar] = float(header.rows[3].value2);
    }
    currentVar = n;
    palette->Set(varMin[n], varMax[n], 20, 240, 3);
    palette->SetName(FunctionLabel(n));
    header.rows[3].value = std::floor(palette->vmin * 10) * 0.1;
    header.rows[3].value2 = std::ceil(palette->vmax * 10) * 0.1;
    return 3;
  }
  if (r == 1) {
    const int t = int(header.rows[1].value);
    header.rows[2].type = std::int16_t(t == 0 || t == 10 ? 3 : 0);
    return 2;
  }
  return 0;
}

int QZ_GmapProfile::RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) {
  if (code != 10 || header.rowCount < 10) return 0;
  switch (int(header.rows[9].value)) {
    case 0: return MakeDataSheet(table) ? 2 : 0;
    case 1: SmoothFunction(); return 2;
    case 2: return MeanVarianceTable(table) ? 1 : 0;
    default: return 0;
  }
}

int QZ_GmapProfile::ReadFile(int flag) { return ReadProfileFile(path, flag); }

// Places the section with the caller's projection. ReadFile passes none, and the reader then makes
// one centred between the two ends.
int QZ_GmapProfile::ReadFileWithProjection(const QZ_GeoProj* proj) {
  return ReadProfileFile(path, 0, proj);
}

namespace {

// Tabs and line ends would break the file's lines.
std::string ProfilePlainText(std::string s) {
  // A tab inside a name would add a sixth cell to a FUNCTION line, which the reader refuses
  // because it wants exactly five.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

// Needed beside the range checks, because comparisons with NaN are false and a test such as
// fabs(lon1) > 360 would let it through.
bool ProfileFinite(std::initializer_list<double> v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

// Parses into local variables and replaces the layer's plane and functions only after the last
// line has been accepted. A failure returns 0 with the reason in error_ and leaves the section
// loaded before in place.
int QZ_GmapProfile::ReadProfileFile(const std::string& file, int, const QZ_GeoProj* proj) {
  error_.clear();
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  QZ_TextReader reader;
  QZ_File* f = ec ? nullptr : reader.Open(file);
  if (!f) {
    error_ = "cannot open " + file;
    return 0;
  }
  std::string line;
  f->ReadString(line);  // the title
  if (!f->ReadString(line) || line.rfind("PROFILE", 0) != 0) {
    error_ = file + ": no \"PROFILE\" line: not a profile file";
    return 0;
  }
  double lon1, lat1, lon2, lat2, dipDeg;
  float half, bottom, top;
  int na, nd, nf;
  // The offset 7 steps over the word PROFILE. All eleven fields must convert, so a line that is
  // cut short is refused before any of the variables is used.
  if (platform::ScanC(line.c_str() + 7, "%lf %lf %lf %lf %f %f %f %lf %d %d %d", &lon1, &lat1,
                      &lon2, &lat2, &half, &bottom, &top, &dipDeg, &na, &nd, &nf) != 11 ||
      !ProfileFinite({lon1, lat1, lon2, lat2, half, bottom, top, dipDeg}) ||
      std::fabs(lon1) > 360 || std::fabs(lon2) > 360 || std::fabs(lat1) > 90 ||
      std::fabs(lat2) > 90 || !(top > bottom) || !(std::fabs(dipDeg) >= 1 && dipDeg <= 179)) {
    error_ = file +
             ": the \"PROFILE\" line needs the two ends, the slab, bottom below top, a dip "
             "of 1 to 179 degrees and the three counts";
    return 0;
  }
  // Every node line holds at least its two indices and a number per function.
  if (na < 2 || nd < 2 || nf < 1 || nf > 32 || na > 4096 || nd > 4096 ||
      double(na) * nd * (2.0 * nf + 4) > double(bytes) + 1) {
    // The shortest node line has 2 * nf + 4 characters: two one-digit indices, the blank between
    // them, a blank and a digit per function and the line end. For 100 x 50 nodes of 2 functions
    // that makes 40000 bytes. The one byte of slack allows for a last line without its end, and
    // the test keeps a short file from causing a huge grid.
    error_ = platform::StrFormat(
        "%s: %d x %d nodes of %d functions: more than the file holds or "
        "outside 2..4096 nodes and 1..32 functions",
        file.c_str(), na, nd, nf);
    return 0;
  }
  std::string names[32], units[32];
  float lo[32], hi[32];
  for (int v = 0; v < nf; ++v) {
    // A missing line is treated as empty, so it fails the cell count below instead of being parsed
    // with the text of the line before.
    if (!f->ReadString(line)) line.clear();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> cells;
    std::size_t at = 0;
    // Empty cells are kept, so a function without a unit, with two tabs in a row, still yields
    // five cells.
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      cells.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    double a = 0, b = 0;
    if (cells.size() != 5 || cells[0] != "FUNCTION" ||
        platform::ScanC(cells[3].c_str(), "%lf", &a) != 1 ||
        platform::ScanC(cells[4].c_str(), "%lf", &b) != 1 || !ProfileFinite({a, b})) {
      error_ = platform::StrFormat(
          "%s: function %d needs \"FUNCTION\", name, unit, minimum and "
          "maximum separated by tabs",
          file.c_str(), v);
      return 0;
    }
    names[v] = cells[1], units[v] = cells[2];
    lo[v] = float(a), hi[v] = float(b);
  }
  // The plane on the map: the given projection, or a plain one at its middle.
  std::unique_ptr<QZ_GeoProj> own;
  if (!proj) {
    own = std::make_unique<QZ_GeoProj>(0.5 * (lon1 + lon2), 0.5 * (lat1 + lat2));
    proj = own.get();
  }
  // The mapper holds a bare pointer to the projection. The one made here is owned by this
  // function's scope, so it outlives the corner conversions near the end.
  const QZ_GeoProjMapper mapper(proj);
  auto made = std::make_unique<QZ_GeoProfile>();
  made->Set(lon1, lat1, lon2, lat2, half, bottom, top, float(dipDeg * 3.14159265358979323846 / 180),
            &mapper);
  // The negated test also refuses a NaN length, which a projection could give for ends it cannot
  // place.
  if (!(made->length > 0)) {
    error_ = file + ": the section's two ends are one point";
    return 0;
  }
  // Comes after Set because the node coordinates need the plane's directions. The new value layers
  // hold zeros and are then filled with the no-result mark, so a node without a line in the file
  // does not pass for a real 0.
  made->MakeGrid(na, nd, nf);
  for (int v = 0; v < nf; ++v)
    for (int j = 0; j < na; ++j)
      for (int i = 0; i < nd; ++i) made->grid.At(3 + v, j, i) = kProfileNoResult;
  std::vector<double> values(std::size_t(nf) + 2);
  // The title, the PROFILE line and nf function lines are already read. With 3 functions the count
  // starts at 5 and the next line is reported as 6; skipped blank and # lines count too.
  long lineNo = 2 + nf;
  while (f->ReadString(line)) {
    ++lineNo;
    const char* c = line.c_str();
    while (*c == ' ' || *c == '\t') ++c;
    if (*c == '\0' || *c == '\n' || *c == '\r' || *c == '#') continue;
    int j = -1, i = -1, used = 0;
    // The %n field is not part of the scan's result, hence 2. It gives the characters consumed:
    // for "12 5 3.4" that is 4, and the values are read from there on.
    if (platform::ScanC(c, "%d %d%n", &j, &i, &used) != 2 || j < 0 || j >= na || i < 0 || i >= nd) {
      error_ = platform::StrFormat("%s, line %ld: no node \"j i\" within %d x %d", file.c_str(),
                                   lineNo, na, nd);
      return 0;
    }
    c += used;
    for (int v = 0; v < nf; ++v) {
      double x = 0;
      int n = 0;
      if (platform::ScanC(c, "%lf%n", &x, &n) != 1 || !std::isfinite(x)) {
        error_ = platform::StrFormat("%s, line %ld: %d values wanted", file.c_str(), lineNo, nf);
        return 0;
      }
      // The indices choose the node, so lines may come in any order and a repeated node keeps its
      // last values. Text after the last wanted value is ignored.
      made->grid.At(3 + v, j, i) = float(x);
      c += n;
    }
  }
  // Taken whole: the plane, the functions and the data box.
  plane = std::move(made);
  varCount = nf;
  // Runs over the whole arrays, so that names and ranges of a previous file with more functions do
  // not linger.
  for (int v = 0; v < 32; ++v) {
    varNames[v] = v < nf ? names[v] : std::string();
    varUnits[v] = v < nf ? units[v] : std::string();
    varMin[v] = v < nf ? lo[v] : 0.0f;
    varMax[v] = v < nf ? hi[v] : 0.0f;
  }
  currentVar = 0;
  // A dipping plane reaches beyond its trace on the map, so the lower corners have to widen the
  // data box used by Drawable.
  const QZ_Vector2D c1 = plane->LowerCorner1LonLat(mapper), c2 = plane->LowerCorner2LonLat(mapper);
  SetDataBox(float(std::min({lon1, lon2, c1.x, c2.x})), float(std::max({lon1, lon2, c1.x, c2.x})),
             float(std::min({lat1, lat2, c1.y, c2.y})), float(std::max({lat1, lat2, c1.y, c2.y})),
             bottom, top);
  // Has to follow the new ranges, names and currentVar, from which the palette and the option rows
  // are built.
  InitOptions();
  return 1;
}

int QZ_GmapProfile::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target = AskSavePath("Save profile data", "(*.txt)|*.txt||");
  if (target.empty()) return 0;
  const int ok = WriteFile(target, p, polygon);
  if (!ok) platform::LogText(platform::LogLevel::Warning, error_);
  return ok;
}

int QZ_GmapProfile::WriteFile(const std::string& target, QZ_GeoProj*,
                              const std::vector<QZ_Vector2D>*) {
  error_.clear();
  // The reader refuses fewer than 2 nodes either way, so such a grid is not written.
  if (!plane || varCount < 1 || plane->gridAlong < 2 || plane->gridDown < 2 ||
      plane->gridValues < varCount) {
    error_ = "the profile layer holds no section to write";
    return 0;
  }
  platform::AtomicFile out(target, "w");
  if (!out.IsOpen()) {
    error_ = "cannot create " + target;
    return 0;
  }
  std::FILE* f = out.Get();
  const QZ_GeoProfile& g = *plane;
  // A line break in the title would push PROFILE off the second line, where the reader expects it.
  platform::PrintC(f, "%s\n", ProfilePlainText(header.shortName).c_str());
  // Eight decimals of a degree are about a millimetre on the ground, and nine significant digits
  // bring a float back exactly. The dip goes out in degrees, as the reader expects.
  platform::PrintC(f, "PROFILE %.8f %.8f %.8f %.8f %.9g %.9g %.9g %.9g %d %d %d\n", g.lon1, g.lat1,
                   g.lon2, g.lat2, double(g.halfThickness), double(g.bottomZ), double(g.topZ),
                   double(g.dip) * 180 / 3.14159265358979323846, g.gridAlong, g.gridDown, varCount);
  for (int v = 0; v < varCount && v < 32; ++v)
    platform::PrintC(f, "FUNCTION\t%s\t%s\t%.9g\t%.9g\n", ProfilePlainText(varNames[v]).c_str(),
                     ProfilePlainText(varUnits[v]).c_str(), double(varMin[v]), double(varMax[v]));
  for (int j = 0; j < g.gridAlong; ++j)
    for (int i = 0; i < g.gridDown; ++i) {
      platform::PrintC(f, "%d %d", j, i);
      for (int v = 0; v < varCount; ++v)
        platform::PrintC(f, " %.9g", double(g.grid.At(3 + v, j, i)));
      platform::PrintC(f, "\n");
    }
  // The stream error is tested first, so after a failed write Commit is not called.
  if (std::ferror(f) || !out.Commit()) {
    error_ = "cannot write " + target;
    return 0;
  }
  return 1;
}

bool QZ_GmapProfile::Drawable(const QZ_GeoProj* p) const {
  if (!p || !plane || currentVar < 0 || currentVar >= varCount || plane->gridAlong < 1 ||
      plane->gridDown < 1 || currentVar >= plane->gridValues)
    return false;
  const float* reg = p->GetRegionF();
  // The boxes are apart when one ends before the other begins: a region starting at 10 east misses
  // a section ending at 9. Boxes that only touch count as overlapping.
  return !(reg[QZ_GeoProj::kEast] < header.west || reg[QZ_GeoProj::kWest] > header.east ||
           reg[QZ_GeoProj::kNorth] < header.south || reg[QZ_GeoProj::kSouth] > header.north);
}

// Copies the option rows into the palette before drawing and stores the edited range with the
// current function. It indexes by currentVar unchecked, so the draw methods call Drawable first.
void QZ_GmapProfile::PreparePalette() {
  if (header.rowCount < 10) return;
  palette->SetType(int(header.rows[1].value));
  palette->SetHueRange(header.rows[2].value, header.rows[2].value2);
  varMin[currentVar] = float(header.rows[3].value);
  varMax[currentVar] = float(header.rows[3].value2);
  palette->SetValueRange(varMin[currentVar], varMax[currentVar]);
  palette->UpdateRange();
}

// The parameter hides the member of the same name: the surface is made from the section plane
// passed in, not from this layer's own.
QZ_DemEx* QZ_GmapProfile::MakeSectionSurface(QZ_GeoProj*, const QZ_MeshSectionPlane& plane) {
  return QZ_GmapMesh::NewSectionSurface(plane, header.shortName);
}

int QZ_GmapProfile::DrawSection(platform::DC& dc, int x0, int y0, QZ_GeoProj* p, double scale,
                                int flags) {
  if (!Drawable(p)) return 0;
  PreparePalette();
  const int na = plane->gridAlong, nd = plane->gridDown;
  std::vector<float*> rows(std::size_t(na), nullptr);
  // A function without a name, or with NULL in it, is drawn as outline and axes without values.
  const bool named =
      !varNames[currentVar].empty() && varNames[currentVar].find("NULL") == std::string::npos;
  // Rows run fastest in the node table, so the address of row 0 starts nd consecutive values. The
  // pointers hold as long as the grid is not resized.
  for (int j = 0; j < na; ++j) rows[std::size_t(j)] = &plane->grid.At(3 + currentVar, j, 0);
  const int smoothing = header.rowCount >= 10 ? int(header.rows[5].value) : 1;
  plane->DrawSection(dc, x0, y0, scale, p->zScale, named ? rows.data() : nullptr, na, nd, *palette,
                     smoothing, flags);
  return 1;
}

int QZ_GmapProfile::DrawGL(QZ_GeoProj* p, float scale, float dx, float dy, float dz) {
  if (!Drawable(p)) return 0;
  PreparePalette();
  // The plane's values at the scene's offsets, as the other layers place theirs.
  glPushMatrix();
  // DrawGLValues scales the vertices itself, so the offsets are in scene units and are not
  // multiplied by scale.
  glTranslatef(dx, dy, dz);
  plane->DrawGLValues(scale, p->zScale, plane->grid, currentVar, *palette);
  glPopMatrix();
  return 0;
}

int QZ_GmapProfile::MakeDataSheet(QZ_MultiVarObj* table) {
  if (!table || !plane || currentVar < 0 || currentVar >= plane->gridValues) return 0;
  const int na = plane->gridAlong, nd = plane->gridDown;
  if (!table->Allocate(na + 1, nd)) return 0;
  double** col = table->GetColumns();
  for (int i = 0; i < nd; ++i) {
    // The top edge is level, so elevation depends on the row alone and the first position along
    // strike serves the whole row.
    col[0][i] = plane->grid.At(2, 0, i);
    for (int j = 0; j < na; ++j) col[j + 1][i] = Value(currentVar, j, i);
  }
  table->columnCount = na + 1;
  table->dataRowCount = nd;
  QZ_Var1D* v = table->GetVariables();
  for (int j = 0; j < na; ++j) {
    // Distance along strike from the first node, taken on one row: a length of 900 m with 4
    // positions gives 0, 300, 600 and 900, the third column being named "F|L=600.00".
    const double d = std::hypot(plane->grid.At(0, j, 0) - plane->grid.At(0, 0, 0),
                                plane->grid.At(1, j, 0) - plane->grid.At(1, 0, 0));
    char name[64];
    std::snprintf(name, sizeof name, "F|L=%.2f", d);
    v[j + 1].Set(nd, palette->vmin, palette->vmax, name, " ", 2);
  }
  v[0].Set(nd, plane->grid.At(2, 0, 0), plane->grid.At(2, 0, nd - 1), "H", "m", 2);
  char title[256];
  std::snprintf(title, sizeof title, "Verical section of %s", palette->name.c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return 1;
}

void QZ_GmapProfile::SmoothFunction() {
  if (!plane || currentVar < 0 || currentVar >= plane->gridValues) return;
  const int na = plane->gridAlong, nd = plane->gridDown;
  // Smoothing reads from a copy, since in place a node would mix neighbours already smoothed with
  // ones that are not. The border nodes keep their values; a 10 among four zeros becomes 2.
  std::vector<float> old(std::size_t(na) * std::size_t(nd));
  for (int j = 0; j < na; ++j)
    for (int i = 0; i < nd; ++i)
      old[std::size_t(j) * std::size_t(nd) + std::size_t(i)] = Value(currentVar, j, i);
  auto at = [&](int j, int i) { return old[std::size_t(j) * std::size_t(nd) + std::size_t(i)]; };
  for (int j = 1; j + 1 < na; ++j)
    for (int i = 1; i + 1 < nd; ++i)
      Value(currentVar, j, i) =
          0.2f * (at(j, i) + at(j - 1, i) + at(j + 1, i) + at(j, i - 1) + at(j, i + 1));
}

int QZ_GmapProfile::MeanVarianceTable(QZ_MultiVarObj* table) {
  if (!table || !plane || currentVar < 0 || currentVar >= plane->gridValues) return 0;
  const int na = plane->gridAlong, nd = plane->gridDown;
  if (!table->Allocate(3, nd)) return 0;
  double** col = table->GetColumns();
  // Nodes without a result (-32500) take no part; a row without any gives
  // the no-result mark and no variance.
  for (int i = 0; i < nd; ++i) {
    // The exact comparison with the mark works because a float holds -32500 without rounding.
    float mean = 0;
    int n = 0;
    for (int j = 0; j < na; ++j)
      if (Value(currentVar, j, i) != kProfileNoResult) mean += Value(currentVar, j, i), ++n;
    double var = 0;
    if (n > 0) {
      mean /= float(n);
      for (int j = 0; j < na; ++j)
        if (Value(currentVar, j, i) != kProfileNoResult)
          var += double(Value(currentVar, j, i) - mean) * (Value(currentVar, j, i) - mean);
      // Divides by n, not n - 1, so a single value gives variance 0; 2, 4 and 6 give mean 4 and
      // variance 8/3.
      var /= n;
    } else {
      mean = kProfileNoResult;
    }
    col[0][i] = plane->grid.At(2, 0, i);
    col[1][i] = mean;
    col[2][i] = var;
  }
  table->columnCount = 3;
  table->dataRowCount = nd;
  QZ_Var1D* v = table->GetVariables();
  v[0].Set(nd, plane->bottomZ, plane->topZ, "Z", "m", 2);
  v[1].Set(nd, varMin[currentVar], varMax[currentVar], varNames[currentVar].c_str(),
           varUnits[currentVar].c_str(), 1);
  v[2].Set(nd, 0, 1, "Var", "", 1);
  char title[256];
  std::snprintf(title, sizeof title, "Mean and Variance of %s (%s)", varNames[currentVar].c_str(),
                varUnits[currentVar].c_str());
  table->header[0] = title;
  table->headerCount = 1;
  return 1;
}
