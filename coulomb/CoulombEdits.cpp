#include "coulomb/CoulombEdits.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/DateTime.h"
#include "core/Range.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombProject.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"
#include "platform/UrlReader.h"

QZ_CellNumbers QZ_ReadCellNumbers(const char* text) {
  QZ_CellNumbers r;
  if (!text) text = "";
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // strtoul stops at the first character that is no hexadecimal digit;
    // colours are 24-bit, so anything larger is cut to what fits a long.
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text + 2, &end, 16);
    r.a = double(v);
    r.kind = 1;
    r.count = end != text + 2 ? 1 : 0;
    return r;
  }
  if (std::strlen(text) >= 5 && text[4] == '/') {
    QZ_DateTime dt;
    ParseDateTime(text, dt, 1);
    r.a = JulianDayOfDateTime(dt, 0);
    r.kind = 2;
    r.count = 1;
    return r;
  }
  r.count = ParseRangeText(text, r.a, r.b, r.c);
  r.kind = 3;
  return r;
}

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

std::string Number(double v) {
  char buf[64];
  if (!std::isfinite(v)) v = 0;
  platform::SPrintC(buf, sizeof buf, "%.8g", v);
  return buf;
}

// The number after `key` in the line becomes `value`; a line without the key
// gets ", key=value" before its first closing angle bracket (or at its end).
void SetKeyNumber(std::string& line, const char* key, double value) {
  const std::string v = Number(value);
  const std::size_t k = line.find(key);
  if (k == std::string::npos) {
    const std::size_t gt = line.find('>');
    const std::string add = std::string(", ") + key + v;
    if (gt == std::string::npos)
      line += add;
    else
      line.insert(gt, add);
    return;
  }
  std::size_t p = k + std::strlen(key);
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  const char* start = line.c_str() + p;
  char* end = nullptr;
  platform::StrToDouble(start, &end);
  const std::size_t n = end && end > start ? std::size_t(end - start) : 0;
  line.replace(p, n, v);
}

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A line the reader takes as data: not blank, not a comment.
bool IsDataLine(const std::string& line) {
  std::size_t p = 0;
  while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
  if (p >= line.size() || static_cast<unsigned char>(line[p]) < 32) return false;
  return !std::strchr("/!#%*", line[p]);
}

// The referenced name of a source or elevation line as the full name of the
// file the project read, quoted.
// A relative file name of a line rewritten for a project saved into
// targetFolder: relative to that folder (with "../" steps), so that the
// project and its files can move together; absolute names and web addresses
// stay, and a file on another root gets its full name.
void RebasedFileName(std::string& line, const std::string& sourcePath,
                     const std::string& sourceFolder, const std::string& targetFolder) {
  const std::string name = QZ_SourceFileName(line.c_str());
  if (name.size() < 1) return;
  std::string n = name;
  for (char& ch : n)
    if (ch == '\\') ch = '/';
  const bool absolute = n[0] == '/' || (n.size() > 1 && n[1] == ':');
  if (absolute || platform::IsWebAddress(n)) return;
  QZ_CoulombProject p;
  p.path = sourcePath;
  p.folder = sourceFolder;
  QZ_CoulombProjectReader reader(p);
  std::string full = reader.Resolve(name);
  if (full.empty()) return;
  if (!targetFolder.empty()) {
    const std::filesystem::path rel =
        std::filesystem::path(full).lexically_normal().lexically_relative(
            std::filesystem::path(targetFolder).lexically_normal());
    if (!rel.empty()) full = rel.generic_string();
  }
  const std::size_t k = line.find("file=");
  std::size_t b = k + 5;
  while (b < line.size() && line[b] == ' ') ++b;
  if (b < line.size() && line[b] == '"') {
    line.replace(b + 1, name.size(), full);
  } else {
    line.replace(b, name.size(), "\"" + full + "\"");
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

}  // namespace

bool QZ_UpdateProjectText(const std::string& text, const QZ_Coulomb& engine,
                          const std::string& sourceFolder, const std::string& targetFolder,
                          std::string& out, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  // Physical lines with their line ends kept, so that the text is written
  // back byte for byte where nothing changes.
  std::vector<std::string> lines;
  for (std::size_t p = 0; p < text.size();) {
    std::size_t e = text.find('\n', p);
    e = e == std::string::npos ? text.size() : e + 1;
    lines.push_back(text.substr(p, e - p));
    p = e;
  }
  // The data lines in the order the project reader takes them.
  std::vector<std::size_t> data;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, 5, "[END]") == 0) break;
    if (IsDataLine(lines[i])) data.push_back(i);
  }
  std::size_t d = 0;
  while (d < data.size() && !Has(lines[data[d]], "<project")) ++d;
  if (d >= data.size()) return fail("the text holds no <project> element");
  d += 5;  // memo tag, title, author, memo end, map tag
  ++d;
  while (d < data.size() && !Has(lines[data[d]], "</map")) ++d;
  if (d >= data.size()) return fail("the project has no end of its map section");
  d += 2;  // the map end, the regional stress tag
  static const char* const kSigma[3] = {"<sigma-1", "<sigma-2", "<sigma-3"};
  for (int s = 0; s < 3; ++s, ++d) {
    if (d >= data.size() || !Has(lines[data[d]], kSigma[s]))
      return fail("the project's regional stress is not three sigma lines");
    std::string& line = lines[data[d]];
    const QZ_PrincipalStress& ps = engine.regional[std::size_t(s)];
    SetKeyNumber(line, "az=", ps.azimuth / kDeg);
    SetKeyNumber(line, "ad=", ps.inclination / kDeg);
    SetKeyNumber(line, "stress=", ps.magnitude / 1e6);
  }
  ++d;  // the regional stress end
  if (d >= data.size() || !Has(lines[data[d]], "receiver"))
    return fail("the project has no receiver-fault line after its regional stress");
  {
    std::string& line = lines[data[d]];
    const QZ_FaultRecord& r = engine.receiver;
    SetKeyNumber(line, "strike=", r.strike / kDeg);
    SetKeyNumber(line, "dip=", r.dip / kDeg);
    SetKeyNumber(line, "rake=", r.rake / kDeg);
    SetKeyNumber(line, "h=", r.depth);
    SetKeyNumber(line, "friction=", r.friction);
  }
  const bool moved = !targetFolder.empty() && targetFolder != sourceFolder;
  if (moved) {
    for (std::size_t i : data) {
      std::string& line = lines[i];
      if (!Has(line, "file=")) continue;
      if (Has(line, "<fault") || Has(line, "<surface") || Has(line, "<dem>") || Has(line, "<DEM>"))
        RebasedFileName(line, engine.projectPath, sourceFolder, targetFolder);
    }
  }
  out.clear();
  for (const std::string& l : lines) out += l;
  return true;
}

bool QZ_SaveCoulombProject(const QZ_Coulomb& engine, const std::string& path, std::string* error,
                           QZ_ProjectWriter write) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    platform::Log(platform::LogLevel::Warning, "Coulomb project not saved: %s", why.c_str());
    return false;
  };
  const std::string& source = engine.projectPath;
  if (source.empty()) return fail("the model was not read from a project file");
  if (platform::IsWebAddress(source))
    return fail("the project was read from the web; its text is not kept here");
  std::ifstream in(source, std::ios::binary);
  if (!in) return fail("the project " + source + " cannot be read back");
  // A project is a short text: a file of more than 64 MiB is no project.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > (64ll << 20)) return fail("the project " + source + " is too large");
  in.seekg(0);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) return fail("the project could not be read back");
  std::string out, why;
  if (!QZ_UpdateProjectText(text, engine, FolderOf(source), FolderOf(path), out, &why))
    return fail(why);
  std::string written;
  if (!(write ? write : &platform::WriteFileAtomically)(path, out, &written))
    return fail("the file " + path + " could not be written" +
                (written.empty() ? std::string() : ": " + written));
  return true;
}
