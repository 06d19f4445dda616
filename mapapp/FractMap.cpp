/*
 * Computes the fractal world's pictures and terrain from formulas rather than stored data. Draw
 * turns the projection's region into a rectangle and hands it to DrawTree, DrawIsland or both.
 * DrawTree takes its maps from TreeMaps, turns their determinants into a lookup table and follows
 * one random orbit, setting a pixel a step. DrawIsland sends four edges through KochBumpEdge,
 * which collects points recursively and then strokes them. SetupLayer has to fill the option rows
 * before a paint, because Draw and DrawTree read them. The terrain tile at the end shares no state
 * with the layer.
 */
#include "mapapp/FractMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/Vector.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/DC.h"
#include "platform/Log.h"

namespace {

constexpr double kNone = -2e50;

void Row(QZ_OptionRow& r, const char* label, const char* kind, const char* hint, double v) {
  r.label = label;
  r.kind = kind;
  r.hint = hint;
  r.value = v;
  r.value2 = kNone;
  r.type = 1;
}

void Field(QZ_GmapField& f, const char* name, const char* notes, char t0, char t1) {
  f.name = name;
  f.notes = notes;
  f.type[0] = t0;
  f.type[1] = t1;
}

// Logical y grows upwards on the metric mapping modes (the map's pictures)
// and where the extents say so; the pattern formulas count device y
// downwards from the region's south edge.
bool YUp(const platform::DC& dc) {
  // In the isotropic and anisotropic modes the direction follows the signs of both extents: window
  // cy -100 with viewport cy 100 gives true, while two negative extents cancel and give false.
  const int m = dc.GetMapMode();
  if (m == platform::MM_LOMETRIC || m == platform::MM_HIMETRIC) return true;
  if (m == platform::MM_ISOTROPIC || m == platform::MM_ANISOTROPIC)
    return (dc.GetWindowExt().cy < 0) != (dc.GetViewportExt().cy < 0);
  return false;
}

// The factor by which map k scales areas; the absolute value lets mirroring maps count too.
// Built-in map 2 gives |0.46 * 0.38 + 0.32 * 0.39| = 0.2996.
double Determinant(const QZ_FractMaps& m, int k) {
  return std::fabs(m.a[k] * m.d[k] - m.b[k] * m.c[k]);
}

// A cursor over a parameter text that reads numbers the way the C library's
// scanf does in the C locale (leading white space skipped).
struct Scanner {
  const char* p;
  const char* end;
  void Skip() {
    while (p < end &&
           (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v'))
      ++p;
  }
  // The text has to match without gaps inside it, so "RANGE =" fails. On a mismatch only the white
  // space before it is consumed.
  bool Literal(const char* text) {
    Skip();
    const char* q = p;
    for (; *text; ++text, ++q)
      if (q >= end || *q != *text) return false;
    p = q;
    return true;
  }
  bool Number(double* v) {
    Skip();
    // from_chars accepts no leading plus sign, while scanf does, so it is stepped over first.
    if (p < end && *p == '+') ++p;
    const auto r = std::from_chars(p, end, *v);
    // from_chars reads "inf" and "nan" as valid numbers; the finite test keeps them out of the
    // maps.
    if (r.ec != std::errc() || !std::isfinite(*v)) return false;
    p = r.ptr;
    return true;
  }
  bool Integer(long* v) {
    Skip();
    if (p < end && *p == '+') ++p;
    // Parsing stops at the first character that is no digit: "3.5" yields 3 and leaves ".5" for
    // the next read.
    const auto r = std::from_chars(p, end, *v);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    return true;
  }
};

void BumpPoints(const QZ_Vector2D& A, const QZ_Vector2D& B, int turn, double minThird, int depth,
                std::vector<QZ_Vector2D>& out) {
  QZ_Vector2D e((B.x - A.x) / 3, (B.y - A.y) / 3);
  const double len = std::sqrt(e.x * e.x + e.y * e.y);
  const QZ_Vector2D p1(A.x + e.x, A.y + e.y), p3(p1.x + e.x, p1.y + e.y);
  e = turn ? QZ_Vector2D(-e.y, e.x) : QZ_Vector2D(e.y, -e.x);
  // With A (0, 0), B (30, 0) and turn 0, e goes from (10, 0) to (0, -10) and the tip lands at (15,
  // -8.58). The two sides of the bump are then about 9.93 long, nearly the 10 of the outer thirds.
  const QZ_Vector2D p2((A.x + B.x) * 0.5 + e.x * 0.858, (A.y + B.y) * 0.5 + e.y * 0.858);
  // Deep recursion would draw millions of invisible segments on a map
  // zoomed far in: seven levels are 16384 bumps an edge.
  if (!(len >= minThird) || depth >= 7) {
    // A leaf stores its own start and end, so neighbouring bumps repeat their shared point and the
    // list stays a multiple of five long, as KochBumpEdge expects.
    out.insert(out.end(), {A, p1, p2, p3, B});
    return;
  }
  // The calls run from A to B, so the leaves come out in drawing order. An edge of 900 with
  // minThird 5 has thirds of about 300, 100, 33, 11 and 3.7, so it stops at depth 4 with 256
  // bumps.
  BumpPoints(A, p1, turn, minThird, depth + 1, out);
  BumpPoints(p1, p2, turn, minThird, depth + 1, out);
  BumpPoints(p2, p3, turn, minThird, depth + 1, out);
  BumpPoints(p3, B, turn, minThird, depth + 1, out);
}

}  // namespace

// Adding 1 turns a draw of 0 into seed 1.
CFractMap::CFractMap() : QZ_Gmap(""), random(std::uint32_t(platform::Rand15Next()) + 1u) {}

CFractMap::~CFractMap() = default;

int CFractMap::SetupLayer() {
  header.shortName = "Fractal Graph";
  Field(header.fields[0], "Location", "km, X(E),Y(N) coordinates", 'P', ' ');
  Field(header.fields[1], "Data0", "Data0", 'N', ' ');
  header.fieldCount = 2;
  QZ_OptionRow* r = header.rows;
  // The row starts at 2, so a new layer draws the island alone.
  Row(r[kRowPattern], "Geopartterns", "0: None\n1:Tree\n2:Island\n3:Tree and Island\n",
      "Geopartterns", 2);
  Row(r[kRowNumber], "Number", "#####", "Number(10-1000)", 100);
  Row(r[kRowSize], "Size", "##", "Size factor(0-10)", 1);
  header.rowCount = kRowCount;
  parameterLabel = "Parameter file";
  return 1;
}

int CFractMap::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!p) return 0;
  proj = p;
  const float* region = p->GetRegionF();
  double sw[2], ne[2];
  p->ToMapXYOffset(region[QZ_GeoProj::kWest], region[QZ_GeoProj::kSouth], sw);
  p->ToMapXYOffset(region[QZ_GeoProj::kEast], region[QZ_GeoProj::kNorth], ne);
  const int w = int((ne[0] - sw[0]) * scale), h = int((ne[1] - sw[1]) * scale);
  const int a = int(ox + sw[0] * scale), b = int(oy + sw[1] * scale);
  drawOrigin = {a, b};
  // The fraction is cut off, so 1.9 counts as 1. A result outside 1 to 3 draws nothing yet still
  // returns 1. With 3 the tree goes first and the outline is stroked over it.
  const int pattern = int(header.rows[kRowPattern].value);
  if (pattern == 1 || pattern == 3) DrawTree(dc, a, b, w, h);
  if (pattern == 2 || pattern == 3) DrawIsland(dc, a, b, w, h);
  return 1;
}

QZ_FractMaps CFractMap::BuiltInMaps() {
  QZ_FractMaps m;
  m.n = 6;
  // Each of these matrices contracts, which keeps DrawTree's orbit bounded.
  const double a[6] = {0.05, 0.05, 0.46, 0.47, 0.43, 0.42};
  const double b[6] = {0, 0, -0.32, -0.15, 0.28, 0.26};
  const double c[6] = {0, 0, 0.39, 0.17, -0.25, -0.35};
  const double d[6] = {0.6, -0.5, 0.38, 0.42, 0.45, 0.31};
  const double f[6] = {0, 1.0, 0.6, 1.1, 1.0, 0.7};
  const unsigned colour[6] = {0x000080, 0x002080, 0x800000, 0x800000, 0x008000, 0x008000};
  for (int k = 0; k < 6; ++k) {
    m.a[k] = a[k], m.b[k] = b[k], m.c[k] = c[k], m.d[k] = d[k], m.e[k] = 0, m.f[k] = f[k];
    m.colour[k] = colour[k];
  }
  m.xmin = -1, m.ymin = 0, m.xmax = 1, m.ymax = 2;
  return m;
}

bool CFractMap::ParseParameters(const std::string& text, QZ_FractMaps* out, std::string* why) {
  auto fail = [why](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  Scanner s{text.data(), text.data() + text.size()};
  // Values are gathered in a local copy, so a failure part-way leaves the caller's maps alone.
  QZ_FractMaps m;
  if (!s.Literal("RANGE=") || !s.Number(&m.xmin) || !s.Number(&m.ymin) || !s.Number(&m.xmax) ||
      !s.Number(&m.ymax))
    return fail("the first line is not \"RANGE=\" with four numbers");
  // DrawTree divides by xmax - xmin. A reversed range passes and gives a negative scale.
  if (m.xmax == m.xmin) return fail("the range's xmax equals its xmin");
  long n = 0;
  if (!s.Literal("N=") || !s.Integer(&n)) return fail("no \"N=\" line with the number of maps");
  // Tested before n is narrowed to int and before it bounds the loops over the fixed arrays.
  if (n < 1 || n > QZ_FractMaps::kMaxMaps) return fail("the number of maps is not 1 to 8");
  m.n = int(n);
  // The text runs column by column, not map by map: with N=2 it is a0 a1 b0 b1 and so on to f0 f1.
  double* columns[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  for (double* col : columns)
    for (int k = 0; k < m.n; ++k)
      if (!s.Number(&col[k])) return fail("fewer than 6 x " + std::to_string(n) + " map values");
  for (int k = 0; k < m.n; ++k) {
    long rgb[3];
    for (long& v : rgb)
      if (!s.Integer(&v)) return fail("fewer than " + std::to_string(n) + " colour lines");
    // The second remainder brings negative values into 0 to 255 as well: -1 becomes 255, and 300
    // becomes 44.
    auto mod = [](long v) { return unsigned(((v % 256) + 256) % 256); };
    m.colour[k] = mod(rgb[0]) + mod(rgb[1]) * 256u + mod(rgb[2]) * 65536u;
  }
  double total = 0;
  for (int k = 0; k < m.n; ++k) total += Determinant(m, k);
  // LookupTable shares out slots by these weights and needs a positive sum. Finite entries can
  // still multiply to infinity, as 1e200 * 1e200 does, and a NaN sum fails the first test.
  if (!(total > 0) || !std::isfinite(total)) return fail("every map has a zero determinant");
  if (out) *out = m;
  return true;
}

bool CFractMap::ReadParameterFile(const std::string& path, QZ_FractMaps* out, std::string* why) {
  // With an error code, file_size reports a missing file through ec instead of throwing.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    if (why) *why = "cannot open it";
    return false;
  }
  if (size > std::uintmax_t(kMaxParameterBytes)) {
    if (why) *why = "it is longer than a parameter file can be";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot open it";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file can grow between the size query and the read, so the length actually read is tested
  // too.
  if (text.size() > std::size_t(kMaxParameterBytes)) {
    if (why) *why = "it is longer than a parameter file can be";
    return false;
  }
  return ParseParameters(text, out, why);
}

// DrawTree calls this on each run, so the file is read again at every repaint of the tree: an edit
// shows at the next one, and a bad file logs its warning each time.
QZ_FractMaps CFractMap::TreeMaps() const {
  if (parameterFile.empty()) return BuiltInMaps();
  QZ_FractMaps m;
  std::string why;
  if (ReadParameterFile(parameterFile, &m, &why)) return m;
  platform::LogText(platform::LogLevel::Warning, "fractal tree parameter file " + parameterFile +
                                                     ": " + why + "; the built-in tree is drawn");
  return BuiltInMaps();
}

// The built-in maps weigh 0.03, 0.025, 0.2996, 0.2229, 0.2635 and 0.2212. From the top of the 150
// slots down, map 1 gets 4, map 0 gets 4, map 5 gets 31, map 3 gets 31, map 4 gets 37 and map 2
// the last 43.
std::vector<int> CFractMap::LookupTable(const QZ_FractMaps& maps) {
  const int n = std::clamp(maps.n, 0, int(QZ_FractMaps::kMaxMaps));
  const int L = 25 * n;
  std::vector<int> table(std::size_t(L), n - 1);
  if (n < 1) return table;
  double W[QZ_FractMaps::kMaxMaps];
  int order[QZ_FractMaps::kMaxMaps];
  double total = 0;
  for (int k = 0; k < n; ++k) {
    W[k] = Determinant(maps, k);
    order[k] = k;
    total += W[k];
  }
  // Selection sort, lightest first; equal weights keep their order.
  for (int i = 0; i < n - 1; ++i) {
    int best = i;
    for (int j = i + 1; j < n; ++j)
      if (W[order[j]] < W[order[best]]) best = j;
    std::swap(order[i], order[best]);
  }
  int slot = L - 1;  // filled from the top down
  for (int i = 0; i < n; ++i) {
    const int k = order[i];
    // A map takes its share of the slots still free, measured against the weight still left, so
    // rounding errors pass on to the heavier maps.
    int count = total > 0 ? int((slot + 1) * W[k] / total + 0.5) : 0;
    total -= W[k];
    // Without this floor a map of zero determinant, which flattens the plane to a line or point,
    // would get no slot and never be picked.
    count = std::max(count, 1);
    for (; count > 0 && slot >= 0; --count) table[std::size_t(slot--)] = k;
  }
  // Slots rounding left over go to the heaviest map.
  for (; slot >= 0; --slot) table[std::size_t(slot)] = order[n - 1];
  return table;
}

long CFractMap::TreeIterations(double size) {
  if (!(size > 0)) return 0;
  size = std::min(size, 10.0);
  // The count grows with the square of the size, as the drawn area does, which holds the density:
  // size 1 gives 20000 and size 10 gives 2000000.
  return long(std::ceil(20000.0 * size * size));
}

int CFractMap::DrawTree(platform::DC& dc, int a, int b, int w, int h) {
  const QZ_FractMaps m = TreeMaps();
  const std::vector<int> table = LookupTable(m);
  const int L = int(table.size());
  if (L < 1) return 0;
  const int x0 = a + w / 2, y0 = b - h;
  double size = header.rows[kRowSize].value;
  if (!(size > 0)) size = 0;
  size = std::min(size, 10.0);
  // One scale serves both axes: a region 400 wide at size 1 with the range -1 to 1 gets 100 units
  // per map unit.
  const double s = (w * 0.5) * size / (m.xmax - m.xmin);
  const long iterations = TreeIterations(size);
  const bool up = YUp(dc);
  // Rounding the divisor up keeps the index inside the table: for 150 slots it is 32767 / 150 + 1
  // = 219, and the largest draw gives 149.
  const int divisor = platform::Rand15::kMax / L + 1;
  double x = 0, y = 0;
  int plotted = 0;
  for (long i = 0; i < iterations; ++i) {
    const int k = table[std::size_t(std::min(random.Next() / divisor, L - 1))];
    // The new x waits in nx because the formula for y still needs the old one.
    const double nx = m.a[k] * x + m.b[k] * y + m.e[k];
    y = m.c[k] * x + m.d[k] * y + m.f[k];
    x = nx;
    // The orbit starts at (0, 0), which need not lie on the tree, so the first 10 steps only
    // approach it. Size 1 therefore returns 19990.
    if (i < 10) continue;
    const int px = int(x0 + x * s), py = int(y0 + y * s);
    dc.SetPixel(px, up ? 2 * b - py : py, m.colour[k]);
    ++plotted;
  }
  return plotted;
}

void CFractMap::DrawIsland(platform::DC& dc, int a, int b, int w, int h) {
  const QZ_Vector2D p[4] = {{a + 0.25 * w, b - 0.25 * h},
                            {a + 0.75 * w, b - 0.25 * h},
                            {a + 0.75 * w, b - 0.75 * h},
                            {a + 0.25 * w, b - 0.75 * h}};
  // With y downwards and positive w and h, turn 1 pushes the south, east and west sides outwards,
  // and turn 0 pushes the north side inwards.
  const int turn[4] = {1, 1, 0, 1};
  const bool up = YUp(dc);
  for (int i = 0; i < 4; ++i) {
    QZ_Vector2D s = p[i], e = p[(i + 1) % 4];
    // Mirrored about the south edge, the turns mirror too.
    if (up) s.y = 2.0 * b - s.y, e.y = 2.0 * b - e.y;
    KochBumpEdge(dc, s, e, up ? 1 - turn[i] : turn[i]);
  }
}

void KochBumpPoints(const QZ_Vector2D& a, const QZ_Vector2D& b, int turn, double minThird,
                    std::vector<QZ_Vector2D>& out) {
  BumpPoints(a, b, turn ? 1 : 0, minThird, 0, out);
}

void KochBumpEdge(platform::DC& dc, const QZ_Vector2D& a, const QZ_Vector2D& b, int turn) {
  std::vector<QZ_Vector2D> pts;
  // The points are in logical units, so the 5 pixel limit is converted to them; zooming in thus
  // adds detail.
  KochBumpPoints(a, b, turn, 5.0 * dc.LogicalPerPixelX(), pts);
  for (std::size_t i = 0; i + 5 <= pts.size(); i += 5) {
    dc.MoveTo(int(pts[i].x), int(pts[i].y));
    for (std::size_t j = 1; j < 5; ++j) dc.LineTo(int(pts[i + j].x), int(pts[i + j].y));
  }
}

std::unique_ptr<QZ_Dem> QZ_MakeFractalTerrainTile(float west, float east, float south,
                                                  float north) {
  auto dem = std::make_unique<QZ_Dem>();
  // A rough surface (Hurst exponent 0.8) of peaks up to 3000 m.
  QZ_Rand_Fract_BM relief(0.8, 3000.0, 100000.0);
  if (!QZ_Dem::CreateGeometryTerrain(dem.get(), &relief, 3000.0, west, east, south, north, 512, 512,
                                     1)) {
    // The error text is read before the return, which destroys the tile.
    platform::LogText(platform::LogLevel::Warning, "no fractal terrain: " + dem->LastError());
    return nullptr;
  }
  return dem;
}
