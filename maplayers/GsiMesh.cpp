/*
 * Reads fixed-column text meshes of heights, joins the meshes of one sheet into a square grid, and
 * writes a grid as a binary file of 16-bit samples. ReadFile loads the bytes under a size limit
 * and hands them to Parse, which checks the header before it allocates and fills rows from south
 * to north. AssembleSheet calls ReadFile for each mesh file it finds and copies the samples into
 * place. ReadIndex and PrimaryMeshBox deal with the four-digit sheet codes, and failures are
 * reported through an optional reason string or the log.
 */
#include "maplayers/GsiMesh.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace gsi_mesh {
namespace {

// Fixed places of the format (offsets from 0).
constexpr std::size_t kCountsAt = 23;  // "%3d%3d": values per row, rows
constexpr std::size_t kMarksAt = 225;  // one character per row
// Value c of a row starts at 9 + 5 * c, so the third one (c = 2) begins at offset 19.
constexpr std::size_t kValuesAt = 9;   // "%5d" per value
constexpr std::size_t kValueWidth = 5;
// The line buffers of the format hold 1023 and 2047 characters.
constexpr std::size_t kHeaderChars = 1023;
constexpr std::size_t kLineChars = 2047;
constexpr std::int64_t kMaxFileBytes = 4 << 20;
constexpr std::int64_t kMaxIndexBytes = 16 << 20;

// Callers may pass null when they do not want the reason.
void Say(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// The next line of text from pos (without its line end); false at the end.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  line = text.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // After a last line without a line end this lies one past the size: "abc" leaves pos at 4. Code
  // that subtracts pos from the size has to allow for that.
  pos = end + 1;
  return true;
}

// A fixed-width integer field: spaces around an optional sign and digits.
bool FieldInt(std::string_view f, int& out) {
  std::size_t a = 0, b = f.size();
  while (a < b && f[a] == ' ') ++a;
  while (b > a && f[b - 1] == ' ') --b;
  // A blank field is refused, not read as 0.
  if (a == b) return false;
  bool negative = false;
  if (f[a] == '-' || f[a] == '+') {
    negative = f[a] == '-';
    if (++a == b) return false;
  }
  int v = 0;
  for (std::size_t k = a; k < b; ++k) {
    const char c = f[k];
    if (c < '0' || c > '9') return false;
    // There is no overflow check; the fields passed in are three or five characters wide, so the
    // value stays below 100000.
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

// The usual right-aligned field of five characters (spaces, an optional
// minus, at least one digit); false for anything else, which FieldInt
// then reads or refuses.
inline bool FastField(const char* f, int& out) {
  int k = 0;
  while (k < 5 && f[k] == ' ') ++k;
  const bool negative = k < 5 && f[k] == '-';
  k += negative;
  if (k == 5) return false;
  int v = 0;
  for (; k < 5; ++k) {
    // A character below '0' wraps to a large unsigned number, so the single comparison that
    // follows refuses it as well as those above '9'.
    const unsigned d = static_cast<unsigned char>(f[k]) - '0';
    if (d > 9) return false;
    v = v * 10 + int(d);
  }
  out = negative ? -v : v;
  return true;
}

// A stored value (0.1 m) as a sample of 0.2 m.
inline std::int16_t Sample(int v) {
  // Tested on the stored value, before halving, so that -9000 and everything below it becomes the
  // void mark.
  if (v <= -9000) return kVoid;
  const int half = v / 2;  // truncated toward zero, as v * 0.5 converted
  // 12345 (1234.5 m) becomes 6172 (1234.4 m). Five digits can reach 99999, whose half of 49999
  // does not fit 16 bits and is held at 32767.
  return std::int16_t(std::clamp(half, -29999, 32767));
}

bool ReadBytes(const std::string& path, std::int64_t limit, std::string& bytes, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Say(why, path + ": cannot be opened");
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    Say(why, path + ": cannot be read");
    return false;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (size > limit) {
    Say(why, path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
                 " a file of this kind may have");
    return false;
  }
  bytes.resize(std::size_t(size));
  in.seekg(0, std::ios::beg);
  if (size > 0 && !in.read(bytes.data(), size)) {
    Say(why, path + ": cannot be read");
    return false;
  }
  return true;
}

// Stores the low byte first whatever the byte order of the machine.
void Put16(unsigned char* p, int v) {
  const auto u = std::uint16_t(std::int16_t(v));
  p[0] = static_cast<unsigned char>(u & 0xff);
  p[1] = static_cast<unsigned char>(u >> 8);
}

}  // namespace

// The result is built in a local mesh and moved to out at the very end, so a failure at any step
// leaves out empty rather than half filled.
bool Parse(std::string_view text, QZ_GsiMeshFile& out, std::string* why) {
  out = QZ_GsiMeshFile();
  std::size_t pos = 0;
  std::string_view header;
  if (!NextLine(text, pos, header) || header.size() < kCountsAt + 6) {
    Say(why, "the header is shorter than its counts (columns 24 to 29)");
    return false;
  }
  int nc = 0, nr = 0;
  if (!FieldInt(header.substr(kCountsAt, 3), nc) ||
      !FieldInt(header.substr(kCountsAt + 3, 3), nr)) {
    Say(why, "the header's counts \"" + std::string(header.substr(kCountsAt, 6)) +
                 "\" are not two numbers");
    return false;
  }
  if (nc <= 0 || nr <= 0) {
    Say(why, "the header gives " + std::to_string(nc) + " values per row and " +
                 std::to_string(nr) + " rows; both must be above 0");
    return false;
  }
  // With marks from offset 225 and 1023 characters, at most 798 rows fit, although the three-digit
  // count could say 999.
  if (kMarksAt + std::size_t(nr) > kHeaderChars) {
    Say(why, "the header marks " + std::to_string(nr) + " rows, more than its line holds");
    return false;
  }
  // 9 + 5 * 407 = 2044 still fits the 2047 characters; 408 values do not.
  if (kValuesAt + kValueWidth * std::size_t(nc) > kLineChars) {
    Say(why, "the header gives " + std::to_string(nc) + " values per row, more than a line holds");
    return false;
  }
  if (header.size() < kMarksAt + std::size_t(nr)) {
    Say(why, "the header is shorter than its " + std::to_string(nr) + " row marks");
    return false;
  }
  // Every row the header marks present needs its line: the text must be at
  // least that long before anything is allocated.
  std::size_t present = 0;
  // Any mark other than '0' counts as present, the same test the reading loop uses.
  for (int i = 0; i < nr; ++i) present += header[kMarksAt + std::size_t(i)] != '0';
  const std::size_t lineBytes = kValuesAt + kValueWidth * std::size_t(nc);
  // Line ends are left out of the needed size, so a last row without one passes. The min keeps the
  // unsigned subtraction from wrapping when pos lies past the end.
  if (present * lineBytes > text.size() - std::min(pos, text.size())) {
    Say(why,
        "the file is shorter than the " + std::to_string(present) + " data rows its header marks");
    return false;
  }
  QZ_GsiMeshFile m;
  m.columns = nc;
  m.rows = nr;
  // Rows marked absent have no line in the text and keep this void fill.
  m.values.assign(std::size_t(nc) * std::size_t(nr), kVoid);
  // File rows run from the north; row 0 of the samples is the southern one.
  for (int i = 0; i < nr; ++i) {
    // Skipping must not consume a line, because the next line belongs to the next present row.
    if (header[kMarksAt + std::size_t(i)] == '0') continue;
    std::string_view line;
    if (!NextLine(text, pos, line)) {
      Say(why, "data row " + std::to_string(i + 1) + " of " + std::to_string(nr) + " is missing");
      return false;
    }
    if (line.size() < lineBytes) {
      Say(why, "data row " + std::to_string(i + 1) + " has " + std::to_string(line.size()) +
                   " characters, fewer than its " + std::to_string(nc) + " values need");
      return false;
    }
    // With 200 rows, the first file row (i = 0) goes to sample row 199 and the last to row 0.
    std::int16_t* row = m.values.data() + std::size_t(nr - 1 - i) * std::size_t(nc);
    const char* f = line.data() + kValuesAt;
    for (int c = 0; c < nc; ++c, f += kValueWidth) {
      int v;
      if (!FastField(f, v) && !FieldInt(std::string_view(f, kValueWidth), v)) {
        Say(why, "data row " + std::to_string(i + 1) + ", value " + std::to_string(c + 1) + " \"" +
                     std::string(f, kValueWidth) + "\" is not a number");
        return false;
      }
      row[c] = Sample(v);
    }
  }
  out = std::move(m);
  return true;
}

bool ReadFile(const std::string& path, QZ_GsiMeshFile& out, std::string* why) {
  out = QZ_GsiMeshFile();
  std::string bytes;
  if (!ReadBytes(path, kMaxFileBytes, bytes, why)) return false;
  std::string reason;
  if (!Parse(bytes, out, &reason)) {
    Say(why, path + ": " + reason);
    return false;
  }
  return true;
}

std::vector<std::string> ReadIndex(const std::string& path, std::string* why) {
  std::vector<std::string> codes;
  std::string bytes;
  if (!ReadBytes(path, kMaxIndexBytes, bytes, why)) return codes;
  std::size_t pos = 0;
  std::string_view line, previous;
  bool first = true;
  while (NextLine(bytes, pos, line)) {
    // The list ends at the first line that does not begin with 1 to 9; whatever follows is not
    // looked at.
    if (line.empty() || line[0] < '1' || line[0] > '9') break;
    const std::string_view code = line.substr(0, 4);
    // Only neighbouring repeats are dropped; a code that returns after another one is listed
    // again. A bad code is remembered too, so a run of it is logged once.
    if (!first && code == previous) continue;
    first = false;
    previous = code;
    // Codes name folders and output files: only four digits are taken.
    if (code.size() != 4 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      platform::Log(platform::LogLevel::Warning, "%s: \"%.*s\" is not a 4-digit mesh code; skipped",
                    path.c_str(), int(code.size()), code.data());
      continue;
    }
    codes.emplace_back(code);
  }
  return codes;
}

// The first two digits give the latitude times 1.5, the last two the longitude less 100. Code 5339
// yields south 53 / 1.5 = 35.333, north 36, west 139 and east 140. On a malformed code the outputs
// stay untouched.
bool PrimaryMeshBox(const std::string& code, double& west, double& east, double& south,
                    double& north) {
  if (code.size() != 4 ||
      !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const int aa = (code[0] - '0') * 10 + (code[1] - '0');
  const int bb = (code[2] - '0') * 10 + (code[3] - '0');
  south = aa / 1.5;
  north = south + 2.0 / 3.0;
  west = bb + 100.0;
  east = west + 1.0;
  return true;
}

int AssembleSheet(const std::string& root, const std::string& code,
                  std::vector<std::int16_t>& grid) {
  grid.clear();
  int used = 0;
  const std::string folder = root + "data/" + code + "/" + code;
  for (int k = 0; k < kSheetFiles; ++k) {
    for (int j = 0; j < kSheetFiles; ++j) {
      // For code 5339 with k = 4 and j = 5 the path is root + "data/5339/533945.MEM"; root must
      // therefore bring its own trailing separator.
      const std::string path = folder + char('0' + k) + char('0' + j) + ".MEM";
      if (!std::ifstream(path, std::ios::binary)) continue;  // the sheet has no such mesh
      QZ_GsiMeshFile m;
      std::string why;
      if (!ReadFile(path, m, &why)) {
        platform::LogText(platform::LogLevel::Warning, why + "; skipped");
        continue;
      }
      if (m.columns > kMaxSecondary || m.rows > kMaxSecondary) {
        platform::Log(platform::LogLevel::Warning,
                      "%s: %d x %d values do not fit a secondary mesh of %d x %d; skipped",
                      path.c_str(), m.columns, m.rows, kMaxSecondary, kMaxSecondary);
        continue;
      }
      // Allocated at the first usable mesh, so grid stays empty when the result is 0, and places
      // without a mesh remain void.
      if (grid.empty()) grid.assign(std::size_t(kSheetSize) * kSheetSize, kVoid);
      for (int r = 0; r < m.rows; ++r) {
        const std::int16_t* src = m.values.data() + std::size_t(r) * std::size_t(m.columns);
        // k counts meshes northward and j eastward. For a mesh of 200 x 200 with k = 2 and j = 3,
        // its row 5 starts at grid row 405, column 600.
        std::int16_t* dst =
            grid.data() + std::size_t(k * m.rows + r) * kSheetSize + std::size_t(j * m.columns);
        std::copy(src, src + m.columns, dst);
      }
      ++used;
    }
  }
  return used;
}

bool WriteShortLem(const std::string& path, int columns, int rows, int cellSize,
                   const std::vector<std::int16_t>& values, std::string* why) {
  // Both counts go into signed 16-bit header fields, hence the limit of 32767.
  if (columns <= 0 || rows <= 0 || columns > 32767 || rows > 32767 ||
      values.size() != std::size_t(columns) * std::size_t(rows)) {
    Say(why, path + ": " + std::to_string(columns) + " x " + std::to_string(rows) +
                 " does not describe the " + std::to_string(values.size()) + " values");
    return false;
  }
  unsigned char head[20];
  Put16(head + 0, 20);
  Put16(head + 2, 37);
  Put16(head + 4, 1);
  Put16(head + 6, 2);
  Put16(head + 8, columns);
  Put16(head + 10, rows);
  Put16(head + 12, cellSize);
  Put16(head + 14, 0);
  const float scale = kScale;
  std::uint32_t bits;
  std::memcpy(&bits, &scale, 4);
  // Shifting the bits out writes the float low byte first, in line with the other fields,
  // independent of the machine.
  for (int b = 0; b < 4; ++b) head[16 + b] = static_cast<unsigned char>(bits >> (8 * b));
  platform::AtomicFile out;
  if (!out.Open(path, "wb")) {
    Say(why, path + ": cannot be written");
    return false;
  }
  bool ok = out.Write(head, sizeof head);
  // Little-endian samples, a row at a time.
  std::vector<unsigned char> row(2 * std::size_t(columns));
  for (int r = 0; ok && r < rows; ++r) {
    const std::int16_t* v = values.data() + std::size_t(r) * std::size_t(columns);
    for (int c = 0; c < columns; ++c) Put16(row.data() + 2 * c, v[c]);
    ok = out.Write(row.data(), row.size());
  }
  // Commit is not reached after a failed write, so an incomplete file does not take the place of
  // the target.
  if (!ok || !out.Commit()) {
    Say(why, path + ": writing failed (disk full?); the file was left as it was");
    return false;
  }
  return true;
}

}  // namespace gsi_mesh
