// The mesh maker object, its rock assignment and the description reader that
// hands the parsed axes to the structured builders.
#include "simulator/MeshMaker.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/TextReader.h"
#include "maplayers/Geometry.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/Profile.h"
#include "simulator/MeshMakerIO.h"

namespace {

// One text is shared by all mesh makers, so the latest failure replaces the one before. Being
// local to the function, it is constructed on first use, whatever the start-up order of other
// static objects.
std::string& MeshMakerErrorText() {
  static std::string text;
  return text;
}

std::string& MeshMakerPluginOverride() {
  static std::string folder;
  return folder;
}

// Bumped by every change of a rock-definition list: the parsed rules of
// RockAt are then read again.
int& MeshRockGeneration() {
  static int generation = 0;
  return generation;
}

// Kept apart from the folder, so that an empty folder can also be a valid override.
bool& MeshMakerPluginOverridden() {
  static bool set = false;
  return set;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces.

namespace meshmaker_io {

// The constant 0 lets an int function return the call directly as its failure result; bool
// functions compare it with 0. The prefix goes only to the log, not to the stored text.
int Fail(const std::string& why) {
  MeshMakerErrorText() = why;
  platform::LogText(platform::LogLevel::Warning, "mesh maker: " + why);
  return 0;
}

// The separator is kept, so a file name can be appended directly: "a/b/Mesh.txt" gives "a/b/". A
// bare name gives an empty string, which leaves the output in the current folder.
std::string Folder(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

std::string FileNamePart(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

bool WriteText(const std::string& path, const std::string& bytes) {
  if (!platform::WriteFileAtomically(path, bytes)) {
    Fail("cannot write " + path);
    return false;
  }
  return true;
}

// Writes the pieces one after the other without joining them in memory first. After a failed step
// the remaining pieces are skipped, and the file is abandoned and not committed.
bool WritePieces(const std::string& path, std::initializer_list<std::string_view> pieces) {
  platform::AtomicFile f;
  bool ok = f.Open(path, "wb") != nullptr;
  for (std::string_view p : pieces) ok = ok && f.Write(p);
  if (ok && f.Commit()) return true;
  f.Abandon();
  Fail("cannot write " + path);
  return false;
}

// Sets no error text; that is left to the caller. When the file cannot be opened bytes keeps its
// old content, and after a read error it may hold part of the file.
bool ReadText(const std::string& path, std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  // The buffer is sized from the file (at most 4 GiB of text) and read once.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  std::rewind(f);
  if (size > (4L << 30)) {
    std::fclose(f);
    return false;
  }
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    // Shrinks the text to what was really read, so a file that became shorter leaves no zero bytes
    // at the end.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  }
  // Whatever the size said (a pipe, a growing file), the rest is read too.
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The result is exactly five characters, so a longer name is cut; the fixed columns behind it
// depend on that.
std::string Pad5(const std::string& name) {
  std::string s = name.substr(0, std::min<std::size_t>(name.size(), 5));
  while (s.size() < 5) s += ' ';
  return s;
}

namespace {

// A blank-padded 5-character field.
char* MeshPut5(char* p, const char* s) {
  int i = 0;
  for (; i < 5 && s[i]; ++i) p[i] = s[i];
  for (; i < 5; ++i) p[i] = ' ';
  return p + 5;
}

// "%10.3E" with a two-digit exponent, right-aligned in `width`.
char* MeshPutE(char* p, double v, int width, int precision, bool plus) {
  // Values that do not fit the two-digit exponent are changed first: below 1e-99 they become 0,
  // and from 9.9995e99 on, where rounding to three decimals would give 1.000E+100, they are held
  // at 9.999e99. A third exponent digit would push all later columns out of place.
  if (!std::isfinite(v)) v = 0;
  const double a = std::fabs(v);
  if (a < 1e-99) v = 0;
  if (a >= 9.9995e99) v = v < 0 ? -9.999e99 : 9.999e99;
  if (v == 0) v = 0;  // no "-0"
  char buf[40];
  char* q = buf;
  if (plus && !std::signbit(v)) *q++ = '+';
  auto r = std::to_chars(q, buf + sizeof buf, v, std::chars_format::scientific, precision);
  const int n = static_cast<int>(r.ptr - buf);
  // The width is a minimum, not a limit. With width 10 and precision 3, 250 gives " 2.500E+02" and
  // -250 fills the field as "-2.500E+02".
  for (int i = n; i < width; ++i) *p++ = ' ';
  for (int i = 0; i < n; ++i) p[i] = buf[i] == 'e' ? 'E' : buf[i];
  return p + n;
}

}  // namespace

// The line is 5 name, 10 blank and 5 rock characters and then six numbers of ten columns, 80 in
// all, with the tail behind them. The column readers of the mesh file operations rely on this
// layout. The buffer leaves 79 characters for the tail besides the line break.
void AppendElement(std::string& out, const char* name, const char* rock, double vol, double ahtx,
                   double x, double y, double z, const char* tail) {
  char buf[160];
  char* p = MeshPut5(buf, name);
  for (int i = 0; i < 10; ++i) *p++ = ' ';
  p = MeshPut5(p, rock);
  for (double v : {vol, ahtx, 1.0, x, y, z}) p = MeshPutE(p, v, 10, 3, false);
  while (*tail) *p++ = *tail++;
  *p++ = '\n';
  out.append(buf, p - buf);
}

// Two names of five characters, a gap of 20 that ends in a 1, and four numbers of ten columns put
// betax at columns 60 to 69, where TurnMeshUpsideDown changes its sign.
void AppendConnection(std::string& out, const char* a, const char* b, double d1, double d2,
                      double area, double betax) {
  char buf[128];
  char* p = MeshPut5(buf, a);
  p = MeshPut5(p, b);
  static const char kGap[] = "                   1";
  for (int i = 0; i < 20; ++i) *p++ = kGap[i];
  for (double v : {d1, d2, area, betax}) p = MeshPutE(p, v, 10, 3, false);
  *p++ = '\n';
  out.append(buf, p - buf);
}

char* PutNumber(char* p, double v, int width, int precision, bool plus) {
  return MeshPutE(p, v, width, precision, plus);
}

}  // namespace meshmaker_io

using meshmaker_io::Fail;

void MeshAppendE(std::string& out, double v, int width, int precision, bool plus) {
  char buf[64];
  // The cap keeps the padded text within the 64-byte buffer, whatever width the caller asks for.
  width = std::min(width, 40);
  const char* e = meshmaker_io::PutNumber(buf, v, width, precision, plus);
  out.append(buf, e - buf);
}

// ---------------------------------------------------------------------------
// The object.

QZ_TPmesh::QZ_TPmesh() = default;
QZ_TPmesh::~QZ_TPmesh() = default;

// This refers to the shared text itself, so the next failure or ClearError changes it; a caller
// that wants to keep the message must copy it.
const std::string& QZ_TPmesh::LastError() { return MeshMakerErrorText(); }
void QZ_TPmesh::ClearError() { MeshMakerErrorText().clear(); }

std::string QZ_TPmesh::PluginFolder() {
  if (MeshMakerPluginOverridden()) return MeshMakerPluginOverride();
  return platform::Profile::GetString("Simulator", "MeshMakerFolder", "");
}

// From the first call on PluginFolder no longer asks the profile, even when the folder given is
// empty.
void QZ_TPmesh::SetPluginFolder(const std::string& folder) {
  MeshMakerPluginOverride() = folder;
  MeshMakerPluginOverridden() = true;
}

// An exact match is tried first; only then is the folder searched without regard to case. The name
// comes back as it is spelled on disk. The result is empty when nothing matches or the folder
// cannot be read.
std::string QZ_TPmesh::FindFileNoCase(const std::string& folder, const std::string& name) {
  std::error_code ec;
  const std::filesystem::path dir(folder.empty() ? "." : folder);
  if (std::filesystem::exists(dir / name, ec)) return (dir / name).string();
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (::strcasecmp(it->path().filename().string().c_str(), name.c_str()) == 0)
      return it->path().string();
  return {};
}

void QZ_TPmesh::ClearRockDefinitions() {
  rockDefinitions.clear();
  // RockAt recognises a definition by its address and text length. After a clear, a new definition
  // may get the same address and length as an old one, and only the new generation then shows that
  // the parsed rule is out of date.
  ++MeshRockGeneration();
}

// The text is cut to 256 characters. Each definition is allocated by itself, so its address, which
// the parsed rules keep, stays the same while the list grows.
void QZ_TPmesh::AddRockDefinition(const std::string& text) {
  auto d = std::make_unique<QZ_RockDefine>();
  d->text = text.substr(0, std::min<std::size_t>(text.size(), 256));
  rockDefinitions.push_back(std::move(d));
  ++MeshRockGeneration();
}

// Builds the table that RockIndex searches, so it must run before it. Names are listed in order of
// first use and duplicates are dropped, as are names beyond kMaxRocks.
int QZ_TPmesh::CollectRockNames() {
  rockNameCount = 0;
  // The random generators restart at the program's seed, so a mesh with
  // random-field rocks repeats exactly.
  SeedRandomGenerators();
  for (const auto& d : rockDefinitions) {
    const std::string name = GetKeyQuoted(d->text, "rock=", "");
    if (name.empty()) continue;
    bool known = false;
    for (int i = 0; i < rockNameCount; ++i) known = known || rockNames[i] == name;
    if (!known && rockNameCount < kMaxRocks) rockNames[rockNameCount++] = name;
  }
  return rockNameCount;
}

// Trailing blanks are ignored on both sides because RockAt pads its names to five characters. An
// unknown name gives rockNameCount, one past the last valid index.
int QZ_TPmesh::RockIndex(const std::string& name) const {
  std::string trimmed = name;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  for (int i = 0; i < rockNameCount; ++i) {
    std::string n = rockNames[i];
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (n == trimmed) return i;
  }
  return rockNameCount;
}

// ---------------------------------------------------------------------------
// Rock assignment.

bool QZ_TPmesh::ReadNodeRockTable(const std::string& path) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return false;
  char line[1024];
  if (!ReadDataLine(line, f, sizeof line)) return false;
  // The count after "=" bounds the rows; a first line without one (the
  // "Source MESH file:" line of a material list) reads to the end.
  int count = std::strchr(line, '=') ? GetKeyInt(line, "=", 0) : -1;
  // The old table is dropped only now, so a file that cannot be opened or is empty leaves it in
  // place.
  nodeRocks.clear();
  while ((count < 0 || static_cast<int>(nodeRocks.size()) < count) &&
         ReadDataLine(line, f, sizeof line)) {
    NodeRock r;
    char field[9] = {0};
    // A row without three numbers and a name is skipped and does not count towards the bound. The
    // blank before the last item of the format skips spaces, so the field starts at the opening
    // quote.
    if (platform::ScanC(line, "%f %f %f %8c", &r.x, &r.y, &r.z, field) != 4) continue;
    std::memcpy(r.name, field + 1, 5);  // characters 2 to 6 of the field
    r.name[5] = 0;
    // The loop also blanks the terminator in the last place, which is why it is set again below. A
    // short name such as "ab" loses its closing quote here and ends up padded with blanks.
    for (char& c : r.name)
      if (c == '"' || c == 0) c = ' ';
    r.name[5] = 0;
    nodeRocks.push_back(r);
  }
  return !nodeRocks.empty();
}

namespace {

// Numbers after a marker; the count read.
int MeshRockNumbers(const std::string& text, const char* marker, double* v, int n) {
  const std::size_t k = text.find(marker);
  if (k == std::string::npos) return 0;
  const char* p = text.c_str() + k + std::strlen(marker);
  int got = 0;
  while (got < n) {
    while (*p == ' ' || *p == '\t' || *p == ',') ++p;
    char* end = nullptr;
    const double x = platform::StrToDouble(p, &end);
    if (end == p) break;
    v[got++] = x;
    p = end;
  }
  return got;
}

// Both ends belong to the range. Limits given in reverse order match nothing.
bool MeshRockIn(double v, double a, double b) { return v >= a && v <= b; }

}  // namespace

namespace {

// A rock definition read once: its name, rule kind and numbers.
struct MeshRockRule {
  enum Kind { None, Gate, Box, XY, XZ, YZ, X, Y, Z, Layer, PolyXY, PolyXZ, All } kind = None;
  std::string name;
  const QZ_RockDefine* source = nullptr;
  std::size_t length = 0;
  double v[16] = {0};
  float sx = 0, sy = 0, sz = 0, f = 0.5f, h = 2, d = 2;
  double ax = 0, az = 0;
  std::vector<QZ_XY> poly;
};

MeshRockRule MeshRockParse(const QZ_RockDefine& def) {
  MeshRockRule r;
  r.source = &def;
  const std::string& t = def.text;
  r.length = t.size();
  r.name = GetKeyQuoted(t, "rock=", "");
  if (r.name.empty()) return r;
  auto has = [&](const char* m) { return t.find(m) != std::string::npos; };
  auto numbers = [&](const char* m, int n, MeshRockRule::Kind k) {
    // A rule with too few numbers becomes None and is skipped, so limits that were not given are
    // not taken as zeros.
    r.kind = MeshRockNumbers(t, m, r.v, n) == n ? k : MeshRockRule::None;
  };
  // The order of the tests matters, because the short markers are contained in the long ones:
  // "XYZ:" contains "YZ:" and "Z:", and "XY:" contains "Y:". Tested the other way round, a box
  // would be read as a plain z range. This marker comes first since its line also carries "XYZ:".
  if (has("and:")) {
    if (has("XYZ:")) numbers("XYZ:", 6, MeshRockRule::Gate);
    r.sx = GetKeyFloat(t, "SX=", 0), r.sy = GetKeyFloat(t, "SY=", 0),
    r.sz = GetKeyFloat(t, "SZ=", 0);
    r.f = GetKeyFloat(t, "VR=", 50) * 0.01f;
  } else if (has("XYZ:")) {
    numbers("XYZ:", 6, MeshRockRule::Box);
  } else if (has("XY:")) {
    numbers("XY:", 4, MeshRockRule::XY);
  } else if (has("XZ:")) {
    numbers("XZ:", 4, MeshRockRule::XZ);
  } else if (has("YZ:")) {
    numbers("YZ:", 4, MeshRockRule::YZ);
  } else if (has("X:")) {
    numbers("X:", 2, MeshRockRule::X);
  } else if (has("Y:")) {
    numbers("Y:", 2, MeshRockRule::Y);
  } else if (has("Z:")) {
    numbers("Z:", 2, MeshRockRule::Z);
  } else if (has("ayer:")) {
    r.kind = MeshRockRule::Layer;
    r.ax = GetKeyFloat(t, "AX=", 0) * M_PI / 180, r.az = GetKeyFloat(t, "AZ=", 0) * M_PI / 180;
    r.h = GetKeyFloat(t, "H=", 2.0f), r.d = GetKeyFloat(t, "D=", 2.0f);
    // RockAt divides by this sum, so it must be above 0.
    if (r.h + r.d <= 0) r.kind = MeshRockRule::None;
  } else if (has("XY-P:") || has("XZ-P:")) {
    // Sixteen numbers make eight points at most, and an odd last number is dropped. With fewer
    // than three points the kind stays None.
    const int n = MeshRockNumbers(t, "P:", r.v, 16) / 2;
    if (n >= 3) {
      r.kind = has("XY-P:") ? MeshRockRule::PolyXY : MeshRockRule::PolyXZ;
      for (int i = 0; i < n; ++i) r.poly.emplace_back(r.v[2 * i], r.v[2 * i + 1]);
    }
  } else {
    // A definition without a marker applies everywhere. Placed first in the list it serves as a
    // background for later rules to override.
    r.kind = MeshRockRule::All;
  }
  return r;
}

// There is one cache, for the object that used it last. A change of owner or generation empties
// it, and RockAt then parses the definitions again because the sizes differ.
std::vector<MeshRockRule>& MeshRockCache(const QZ_TPmesh* owner) {
  static const QZ_TPmesh* cachedOwner = nullptr;
  static int cachedGeneration = -1;
  static std::vector<MeshRockRule> cache;
  if (cachedOwner != owner || cachedGeneration != MeshRockGeneration())
    cache.clear(), cachedOwner = owner, cachedGeneration = MeshRockGeneration();
  return cache;
}

}  // namespace

// The nearest entry of the node table gives a starting name, and then the definitions are tried in
// order with the last match winning. The result has at least five characters, all blank when
// nothing applies.
std::string QZ_TPmesh::RockAt(double x, double y, double z) {
  std::string result = "     ";
  if (!nodeRocks.empty()) {
    // Distances are compared squared, so this start value ignores nodes 100000 units away or more.
    // Of equally near nodes the first one wins.
    float best = 1.0e10f;
    const NodeRock* hit = nullptr;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    for (const NodeRock& r : nodeRocks) {
      const float dx = fx - r.x, dy = fy - r.y, dz = fz - r.z;
      const float d = dx * dx + dy * dy + dz * dz;
      if (d < best) {
        best = d;
        hit = &r;
      }
    }
    if (hit && hit->name[0] != ' ' && hit->name[0] != 0) result = hit->name;
  }
  // The definitions are read once and again only when the list changed.
  std::vector<MeshRockRule>& rules = MeshRockCache(this);
  // Guards against a list that changed without a new generation. It compares only addresses and
  // lengths, so definitions are to be changed through AddRockDefinition and ClearRockDefinitions.
  bool fresh = rules.size() == rockDefinitions.size();
  for (std::size_t i = 0; fresh && i < rules.size(); ++i)
    fresh = rules[i].source == rockDefinitions[i].get() &&
            rules[i].length == rockDefinitions[i]->text.size();
  if (!fresh) {
    rules.clear();
    for (const auto& d : rockDefinitions) rules.push_back(MeshRockParse(*d));
  }
  for (const MeshRockRule& r : rules) {
    const double* v = r.v;
    bool in = false;
    switch (r.kind) {
      case MeshRockRule::None: continue;
      case MeshRockRule::All: in = true; break;
      case MeshRockRule::Box:
        in = MeshRockIn(x, v[0], v[1]) && MeshRockIn(y, v[2], v[3]) && MeshRockIn(z, v[4], v[5]);
        break;
      case MeshRockRule::XY: in = MeshRockIn(x, v[0], v[1]) && MeshRockIn(y, v[2], v[3]); break;
      case MeshRockRule::XZ: in = MeshRockIn(x, v[0], v[1]) && MeshRockIn(z, v[2], v[3]); break;
      case MeshRockRule::YZ: in = MeshRockIn(y, v[0], v[1]) && MeshRockIn(z, v[2], v[3]); break;
      case MeshRockRule::X: in = MeshRockIn(x, v[0], v[1]); break;
      case MeshRockRule::Y: in = MeshRockIn(y, v[0], v[1]); break;
      case MeshRockRule::Z: in = MeshRockIn(z, v[0], v[1]); break;
      case MeshRockRule::Layer: {
        // The point is projected on a direction set by the two angles, and bands of thickness h
        // alternate with gaps of d along it. With h = d = 2 and both angles 0, x = 1 gives s =
        // 2001 and a remainder of 1, inside; x = 3 leaves 3, outside. The added 1000 * h moves the
        // pattern unless it is a multiple of h + d.
        const float s =
            static_cast<float>(std::cos(r.az) * std::cos(r.ax) * x +
                               std::cos(r.az) * std::sin(r.ax) * y + std::sin(r.az) * z) +
            1000 * r.h;
        const float k = std::floor(s / (r.h + r.d));
        in = std::fabs(s - k * (r.h + r.d)) < r.h;
        break;
      }
      case MeshRockRule::PolyXY: in = QZ_Geometry::InsidePolygonLoose(r.poly, x, y) >= 0; break;
      case MeshRockRule::PolyXZ: in = QZ_Geometry::InsidePolygonLoose(r.poly, x, z) >= 0; break;
      case MeshRockRule::Gate: {
        if (!(MeshRockIn(x, v[0], v[1]) && MeshRockIn(y, v[2], v[3]) && MeshRockIn(z, v[4], v[5])))
          continue;
        // A share below 1 percent gives nothing and one above 99 percent the whole box. In
        // between, without a field, each call draws a new random number, so the result depends on
        // the order in which points are asked for.
        if (r.f < 0.01f) continue;
        if (r.f > 0.99f) {
          in = true;
        } else if (field.empty() || fieldSize < 1 || fieldSpacing <= 0) {
          in = RandomUniform(0, 1) < r.f;
        } else {
          // Finds the first bin whose cumulative share reaches f. Field values below that bin's
          // lower edge then count as this rock, so the share of field cells taken comes close to
          // f, to within one bin.
          int i = 99;
          for (int b = 0; b < 100; ++b)
            if (r.f <= fieldCdf[b]) {
              i = b;
              break;
            }
          const double sp = fieldSpacing;
          long gx = static_cast<long>((x - v[0]) / sp), gy = static_cast<long>((y - v[2]) / sp),
               gz = static_cast<long>((z - v[4]) / sp);
          // Dividing the cell index stretches the pattern along the axis. With spacing 10, x is 95
          // from the box edge gives index 9, and a stretch of 2 makes it 4, so two neighbouring
          // cells share one field value.
          if (r.sx > 0.1f) gx = static_cast<long>(std::floor(gx / r.sx));
          if (r.sy > 0.1f) gy = static_cast<long>(std::floor(gy / r.sy));
          if (r.sz > 0.1f) gz = static_cast<long>(std::floor(gz / r.sz));
          long row = -1, col = -1;
          // The field has two dimensions, so the first axis with a stretch below 0.1 is left out
          // and the pattern stays constant along it. If no axis is that low, row and col remain -1
          // and the rule does not apply.
          if (r.sx < 0.1f)
            row = gy, col = gz;
          else if (r.sy < 0.1f)
            row = gz, col = gx;
          else if (r.sz < 0.1f)
            row = gx, col = gy;
          if (row < 0 || col < 0 || row >= fieldSize || col >= fieldSize) continue;
          in = fieldBins[i] > field[static_cast<std::size_t>(row) * fieldSize + col];
        }
        break;
      }
    }
    if (in) result = r.name;
  }
  while (result.size() < 5) result += ' ';
  return result;
}

// Fills the field and its cumulative distribution for RockAt. The old field is dropped first and
// fieldSize is set only after success, so after a refusal RockAt falls back to single random
// draws.
int QZ_TPmesh::SetupRandomField(const std::string& line) {
  const std::string kind = GetKeyWord(line, "and=", "Normal");
  QZ_RandFieldParams p;
  p.kind = kind;
  p.min = 0;
  p.max = 1;
  p.shortCut = GetKeyFloat(line, "L_0=", 0);
  p.scl = GetKeyFloat(line, "SCL=", 1.0f);
  p.hurst = GetKeyFloat(line, "urst=", 0);
  const float dr = GetKeyFloat(line, "dr=", 0);
  const float nGf = GetKeyFloat(line, "nG=", 256);
  field.clear();
  fieldSize = 0;
  fieldSpacing = dr;
  // The table is checked before it is made: 2048 x 2048 doubles at most.
  if (!(nGf >= 1) || nGf > 2048 || !(dr > 0)) {
    Fail("random field refused: nG must be 1 to 2048 and dr above 0");
    return 0;
  }
  const int nG = static_cast<int>(nGf);
  field.assign(static_cast<std::size_t>(nG) * nG, 0.0);
  std::vector<double*> rows(nG);
  // The generator gets one pointer per row into a single block, so the field must not be resized
  // while they are in use.
  for (int i = 0; i < nG; ++i) rows[i] = field.data() + static_cast<std::size_t>(i) * nG;
  {
    QZ_Rand_SpatialCorrelated gen(p);
    if (!gen.GenerateField(static_cast<double>(nG) * dr, rows.data(), nG, nG)) {
      field.clear();
      Fail("random field could not be generated");
      return 0;
    }
  }
  fieldSize = nG;
  double mn = field[0], mx = field[0];
  for (double v : field) mn = std::min(mn, v), mx = std::max(mx, v);
  // A constant field has width 0; all its values then go to bin 0, which avoids a division by zero
  // below.
  const double w = (mx - mn) / 100;
  for (int i = 0; i <= 100; ++i) {
    fieldBins[i] = static_cast<float>(i * w + mn);
    fieldCdf[i] = 0;
  }
  for (double v : field) {
    int b = w > 0 ? static_cast<int>(std::floor((v - mn) / w)) : 0;
    // The largest value gives 100, and rounding might go past that, so the bin is held within the
    // 101 entries.
    b = std::clamp(b, 0, 100);
    // Adding to this bin and all later ones makes the counts cumulative at once, without a second
    // summing pass.
    for (int i = b; i <= 100; ++i) fieldCdf[i] += 1;
  }
  // The divisor is the last entry, which the loop reaches last, so it still holds the full count
  // while the others are scaled.
  for (int i = 0; i <= 100; ++i) fieldCdf[i] /= fieldCdf[100] > 0 ? fieldCdf[100] : 1;
  return 1;
}

// ---------------------------------------------------------------------------
// The description.

int QZ_TPmesh::WriteLatticePoints(const std::string& path) {
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return Fail("cannot open " + path);
  char line[1024];
  if (!ReadDataLine(line, f, sizeof line) ||
      GetKeyWord(line, "TYPE=", "").find("DELAUNAY") == std::string::npos)
    return Fail(path + " is not a DELAUNAY description");
  std::string out;
  char buf[96];
  const int n = 6;
  std::snprintf(buf, sizeof buf, "%d\n", n * n * n);
  out += buf;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        std::snprintf(buf, sizeof buf, "%.2f, %.2f, %.2f\n", -250.0 + 50 * i, -250.0 + 50 * j,
                      -250.0 + 50 * k);
        out += buf;
      }
  return meshmaker_io::WriteText(meshmaker_io::Folder(path) + "XYZ.txt", out) ? 1 : 0;
}

namespace {

struct MeshDescAxis {
  std::vector<double> v = std::vector<double>(QZ_TPmesh::kMaxAxisNodes + 1, 0.0);
  std::vector<double> e = std::vector<double>(QZ_TPmesh::kMaxAxisNodes + 1, 0.0);  // elevations
  // The meaning depends on the form. A grid or z axis counts nodes, so 4 stands for 3 cells; an r,
  // x or y axis counts cells and has one node more than its count.
  int count = 0;  // the counter of the form that filled it
  bool grid = false, zForm = false;
  std::string rangeText;
  double rotation = 0;
  // The cells the builders get: every described cell is meshed.
  int Cells() const { return grid || zForm ? count - 1 : count; }
  // Returns one node more than there are cells, or nothing when there is no complete cell, which
  // MakeMesh then reports for the axis.
  std::vector<double> Nodes() const {
    const int n = Cells();
    if (n < 1) return {};
    return std::vector<double>(v.begin(), v.begin() + n + 1);
  }
  std::vector<double> Elevations() const {
    const int n = Cells();
    if (n < 1) return {};
    return std::vector<double>(e.begin(), e.begin() + n + 1);
  }
};

}  // namespace

// Reads the whole description first, collecting axes, bands, fluxes, rock rules and initial
// conditions, and only then picks a builder by type. The mesh goes to Mesh.txt beside the
// description. Rock and initial-condition definitions are added to those the object already holds.
int QZ_TPmesh::MakeMesh(const std::string& path) {
  ClearError();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) return Fail("cannot open " + path);
  char line[1024];
  std::string type;
  if (ReadDataLine(line, f, sizeof line)) type = GetKeyWord(line, "TYPE=", "");
  if (type.find("DELAUNAY") != std::string::npos) {
    // Closed here because WriteLatticePoints opens the same file with a reader of its own.
    reader.Close();
    return WriteLatticePoints(path);
  }
  const std::string folder = meshmaker_io::Folder(path);
  const std::string out = folder + "Mesh.txt";
  MeshDescAxis ax[3];  // x (and r), y, z
  double dy = 0, dz = 0;
  DipBand xBand, yBand;
  FluxSource flux[kMaxFlux];
  int nFlux = 0;
  std::string faultLine;
  bool ended = false;
  // Hands each line to fn up to the closing tag. It reads into the same buffer as the outer loop,
  // which is why that loop copies its tag line before a body is read.
  auto readBody = [&](auto&& fn) {
    while (ReadDataLine(line, f, sizeof line)) {
      if (std::strstr(line, "</")) return true;
      fn(line);
    }
    return false;
  };
  // Appends k+1 cells of width d to an axis form.
  auto appendCells = [&](MeshDescAxis& a, double d, double e, int k) {
    for (int j = 0; j <= k && j < kMaxAxisNodes; ++j) {
      // Stops while there is still room for the node behind the new cell. From 0, a body line "10
      // 0 2" gives three cells with the nodes 0, 10, 20 and 30.
      if (a.count + 1 >= kMaxAxisNodes) break;
      a.e[a.count] = e;
      a.v[a.count + 1] = a.v[a.count] + d;
      ++a.count;
    }
  };
  while (!ended && ReadDataLine(line, f, sizeof line)) {
    const std::string l = line;
    auto has = [&](const char* s) { return l.find(s) != std::string::npos; };
    if (has("</FV_mesh_maker>")) break;
    if (has("<r-axis") || has("<x-axis")) {
      MeshDescAxis& a = ax[0];
      a = MeshDescAxis{};
      const bool r = has("<r-axis");
      // An r axis is a range when "r=" is present, an x axis when "x0=" is missing. The tag line
      // is then kept as text for the range builders, and the count stays 0 as long as the body
      // adds no cells.
      if (r ? has("r=") : !has("x0=")) {
        if (!r) a.rotation = GetKeyDouble(l, "rotation=", 0);
        a.rangeText = l;
      } else {
        a.v[0] = GetKeyDouble(l, r ? "r0=" : "x0=", 0);
        if (!r) a.rotation = GetKeyDouble(l, "rotation=", 0);
      }
      // Declared outside the body, so numbers left out of a line keep the values of the line
      // before.
      double d = 0, e = 0;
      int k = 0;
      readBody([&](const char* b) {
        if (platform::ScanC(b, "%lf %lf %d", &d, &e, &k) < 1) k = 0;
        appendCells(a, d, e, std::max(k, 0));
      });
      // Elevations are given per cell but handed on per node, so the last one is repeated for the
      // closing node.
      if (a.count > 0) a.e[a.count] = a.e[a.count - 1];
    } else if (has("<y-axis")) {
      MeshDescAxis& a = ax[1];
      a = MeshDescAxis{};
      if (!has("y0=")) {
        a.rangeText = l;
      } else {
        a.v[0] = GetKeyDouble(l, "y0=", 0);
        dy = GetKeyDouble(l, "dy=", 1.0);
        a.rotation = GetKeyDouble(l, "rotation=", 0);
      }
      double d = 0;
      int k = 0;
      readBody([&](const char* b) {
        if (platform::ScanC(b, "%lf %d", &d, &k) < 1) k = 0;
        // Keeps the last width given. It serves as the thickness of an XZ mesh only when the y
        // axis has no cells.
        dy = d;
        appendCells(a, d, 0, std::max(k, 0));
      });
    } else if (has("<z-axis")) {
      MeshDescAxis& a = ax[2];
      a = MeshDescAxis{};
      a.zForm = true;
      if (!has("z0=")) {
        a.rangeText = l;
      } else {
        a.v[0] = GetKeyDouble(l, "z0=", 0);
        dz = GetKeyDouble(l, "dz=", 1.0);
        a.rotation = GetKeyDouble(l, "rotation=", 0);
        // The start is itself a node, so it counts at once. A z axis with a start but no body
        // therefore counts as given, and is then reported for having no cells.
        a.count = 1;
      }
      double d = 0;
      int k = 0;
      readBody([&](const char* b) {
        if (a.count == 0) a.count = 1;
        if (platform::ScanC(b, "%lf %d", &d, &k) < 1) k = 0;
        // The last spacing remains as the thickness of an XY mesh.
        dz = d;
        for (int j = 0; j <= std::max(k, 0); ++j) {
          if (a.count >= kMaxAxisNodes) break;
          a.v[a.count] = a.v[a.count - 1] + d;
          ++a.count;
        }
      });
    } else if (has("<x-grid") || has("<y-grid") || has("<z-grid")) {
      const int i = has("<x-grid") ? 0 : has("<y-grid") ? 1 : 2;
      MeshDescAxis& a = ax[i];
      a = MeshDescAxis{};
      a.grid = true;
      if (i < 2) {
        DipBand& band = i == 0 ? xBand : yBand;
        a.rotation = GetKeyDouble(l, "rotation=", 0);
        // The default of 90 degrees is an upright band, which shifts no nodes.
        band.dip = GetKeyDouble(l, "dip(deg)=", 90);
        band.c = GetKeyDouble(l, i == 0 ? "xc=" : "yc=", 0);
        band.zc = GetKeyDouble(l, "zc=", 0);
        band.w = GetKeyDouble(l, "w=", 1.0);
      }
      readBody([&](const char* b) {
        if (a.count >= kMaxAxisNodes) return;
        // A number that cannot be read keeps the value of the node before, or 0 for the first
        // node.
        double v = a.count > 0 ? a.v[a.count - 1] : 0, e = a.count > 0 ? a.e[a.count - 1] : 0;
        platform::ScanC(b, "%lf %lf", &v, &e);
        a.v[a.count] = v;
        a.e[a.count] = i == 0 ? e : 0;
        ++a.count;
      });
    } else if (has("<flux")) {
      const std::string t = GetKeyWord(l, "com=", "");
      // An entry without a name or beyond kMaxFlux is dropped without a message.
      if (!t.empty() && nFlux < kMaxFlux) flux[nFlux++] = FluxSource{GetKeyDouble(l, "fl=", 0), t};
      readBody([](const char*) {});
    } else if (has("<formation")) {
      readBody([&](const char* b) {
        const std::string s = b;
        if (s.find("file:") != std::string::npos) {
          const std::string name = GetKeyQuoted(s, "file:", "MatID.txt");
          // A missing table is only logged, and the mesh is then made from the rock definitions
          // alone. The name is taken relative to the folder of the description.
          if (!ReadNodeRockTable(folder + name))
            platform::LogText(platform::LogLevel::Info, "mesh maker: no rock table in " + name);
        } else if (s.find("rand=") != std::string::npos) {
          SetupRandomField(s);
        } else {
          AddRockDefinition(s);
        }
      });
    } else if (has("<init")) {
      readBody([&](const char* b) {
        QZ_InconDefine d;
        d.rock = GetKeyQuoted(b, "rock=", "all");
        if (const char* p = std::strstr(b, "]=")) {
          float* v = d.values;
          // The count of numbers read decides later what each one means, for example four for
          // plain values or six for a level with gradients. A scan that fails before the first
          // number may return a negative value, hence the lower bound.
          d.count = std::max(0, platform::ScanC(p + 2, "%f, %f, %f, %f, %f, %f, %f, %f", v, v + 1,
                                                v + 2, v + 3, v + 4, v + 5, v + 6, v + 7));
        }
        // Without this key the threshold lies so low that practically every value replaces the
        // current one.
        d.threshold = GetKeyFloat(b, "fine<", -1.0e30f);
        inconDefinitions.push_back(d);
      });
    } else if (has("<fault")) {
      faultLine = l;
      // Reading stops here, so everything else must stand before the fault line.
      ended = true;
    }
  }
  reader.Close();

  const std::vector<double> xs = ax[0].Nodes(), ys = ax[1].Nodes(), zs = ax[2].Nodes();
  const std::vector<double> xe = ax[0].Elevations();
  const bool xGiven = ax[0].count >= 1, zGiven = ax[2].count >= 1, yGiven = ax[1].count >= 1;
  // The width of the first y cell is the thickness for the XZ forms; the plain spacing stands in
  // when there are no y cells.
  const double tY = ys.size() >= 2 ? ys[1] - ys[0] : dy;
  auto need = [&](const std::vector<double>& v, const char* axis) {
    if (v.size() >= 2) return true;
    Fail(std::string("the description gives no ") + axis + " cells");
    return false;
  };
  int ok = 0;
  // The types are matched as parts of the text, so the longer ones come first: "XYZ" contains
  // "XY", and "XZ-FAULT" contains "XZ".
  if (type.find("XYZ") != std::string::npos) {
    if (!xGiven) {
      ok = MakeXYZMeshFromRanges(out, ax[0].rangeText, ax[1].rangeText, ax[2].rangeText, flux,
                                 nFlux, static_cast<float>(ax[0].rotation));
    } else if (need(xs, "x") && need(ys, "y") && need(zs, "z")) {
      ok = WriteXYZMesh(out, xs, ys, zs, static_cast<float>(ax[0].rotation), xBand, yBand, flux,
                        nFlux);
    }
  } else if (type.find("RZ") != std::string::npos) {
    if (!xGiven && !zGiven)
      ok = MakeRZMeshFromRanges(out, ax[0].rangeText, ax[2].rangeText, flux, nFlux);
    else if (!zGiven)
      ok = need(xs, "r") ? WriteRZTopoMesh(out, xs, xe, ax[2].rangeText, flux, nFlux) : 0;
    else
      ok = Fail("an RZ description takes its z axis as a range text, not as nodes");
  } else if (type.find("XZ-FAULT") != std::string::npos) {
    if (need(xs, "x"))
      ok = !zGiven
               ? MakeFaultMeshFromRange(faultLine, out, xs, ax[2].rangeText, tY, 0, flux, nFlux)
               : (need(zs, "z") ? WriteFaultMesh(faultLine, out, xs, zs, tY, 0, flux, nFlux) : 0);
  } else if (type.find("XZ") != std::string::npos) {
    if (!xGiven && !zGiven)
      ok = MakeXZMeshFromRanges(out, ax[0].rangeText, ax[2].rangeText, tY, ax[2].rotation, 0, flux,
                                nFlux);
    else if (!zGiven)
      ok = need(xs, "x") ? MakeXZTopoMeshFromRange(out, xs, xe, ax[2].rangeText, tY, 0, flux, nFlux)
                         : 0;
    else
      ok =
          need(xs, "x") && need(zs, "z") ? WriteXZTopoMesh(out, xs, xe, zs, tY, 0, flux, nFlux) : 0;
  } else if (type.find("XY") != std::string::npos) {
    if (!xGiven && !yGiven)
      ok = MakeXYMeshFromRanges(out, ax[0].rangeText, ax[1].rangeText, dz, ax[1].rotation, 0, flux,
                                nFlux);
    else
      ok = need(xs, "x") && need(ys, "y")
               ? WriteXYMesh(out, xs, ys, dz, ax[1].rotation, 0, flux, nFlux)
               : 0;
  } else {
    ok = Fail("the description's TYPE \"" + type + "\" names no mesh kind");
  }
  return ok ? 1 : 0;
}
