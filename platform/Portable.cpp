/*
 * Supplies platform-independent helpers: printf formatting with three-digit exponents, fixed
 * byte-order numbers, line reading, path handling and the File implementations. The layers build
 * on each other: the formatting functions end in StrFormatExp3V, the typed binary readers and
 * writers in four byte loops, and the path functions that take a name apart in SplitPath.
 * ResolveFileName proposes candidates that FindNoCase checks against the disk one folder level at
 * a time. File::OpenLocal and File::FromBytes create the two File classes, whose GetByte and
 * PeekByte drive the shared ReadString code.
 */
#include "platform/Portable.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/StrFormat.h"

namespace platform {

// ---------------------------------------------------------------------------
namespace {
// One generator serves Rand15Seed and Rand15Next, so callers in different places draw from a
// single sequence and reseeding affects them all.
Rand15 g_portRand15(1);
}

void Rand15Seed(std::uint32_t seed) { g_portRand15.Seed(seed); }
int Rand15Next() { return g_portRand15.Next(); }

// ---------------------------------------------------------------------------
std::string WidenExponent(const std::string& number, int digits) {
  // Zeros go between the exponent's sign and its digits: "1e+05" widened to 3 becomes "1e+005".
  // Text without an exponent, such as "0.5" or "inf", comes back unchanged.
  std::size_t e = number.find_first_of("eE");
  if (e == std::string::npos) return number;
  std::size_t d = e + 1;
  if (d < number.size() && (number[d] == '+' || number[d] == '-')) ++d;
  std::size_t end = d;
  while (end < number.size() && std::isdigit(static_cast<unsigned char>(number[end]))) ++end;
  int have = static_cast<int>(end - d);
  // An exponent that is already long enough is kept, and an "e" with no digits behind it is no
  // exponent.
  if (have == 0 || have >= digits) return number;
  std::string out = number.substr(0, d);
  out.append(static_cast<std::size_t>(digits - have), '0');
  out.append(number, d, std::string::npos);
  return out;
}

namespace {

// Pads a converted field to its width the way printf would have.
std::string PortPadField(std::string s, int width, bool left, bool zero) {
  // A width of -1 stands for none given. As in printf, a width never cuts a longer field.
  if (width <= 0 || static_cast<int>(s.size()) >= width) return s;
  std::size_t pad = static_cast<std::size_t>(width) - s.size();
  if (left) return s + std::string(pad, ' ');
  if (zero) {
    // Zeros go behind a sign: "-5" in a width of 5 becomes "-0005".
    std::size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
    // inf/nan are never zero-padded
    if (s.find_first_of("iInN") == std::string::npos) {
      s.insert(at, pad, '0');
      return s;
    }
  }
  return std::string(pad, ' ') + s;
}

}  // namespace

// Walks the format itself because each argument must be pulled from ap with the right type and in
// order: a starred width first, then a starred precision, then the value. Reading one with the
// wrong type would upset those after it.
std::string StrFormatExp3V(const char* fmt, va_list ap) {
  std::string out;
  const char* p = fmt;
  while (*p) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags.push_back(*p++);
    int width = -1;
    if (*p == '*') {
      width = va_arg(ap, int);
      // C defines a negative starred width as the "-" flag plus the positive width.
      if (width < 0) {
        flags.push_back('-');
        width = -width;
      }
      ++p;
    } else {
      if (std::isdigit(static_cast<unsigned char>(*p))) width = 0;
      while (std::isdigit(static_cast<unsigned char>(*p))) width = width * 10 + (*p++ - '0');
    }
    int prec = -1;
    if (*p == '.') {
      ++p;
      prec = 0;
      if (*p == '*') {
        // A negative starred precision counts as none given, and the test for prec >= 0 below then
        // leaves it out.
        prec = va_arg(ap, int);
        ++p;
      } else {
        while (std::isdigit(static_cast<unsigned char>(*p))) prec = prec * 10 + (*p++ - '0');
      }
    }
    std::string len;
    while (*p && std::strchr("hlLqjzt", *p)) len.push_back(*p++);
    char conv = *p;
    // The format ends in the middle of a conversion, so the unfinished piece is copied as it
    // stands.
    if (!conv) {
      out.append(start);
      break;
    }
    ++p;
    // The conversion without its width; floating ones get their exponent
    // widened before the width is applied.
    std::string conversion = "%" + flags;
    // The width is left out on purpose. "%10.2e" of 12345.678 first gives "1.23e+04", then
    // "1.23e+004", and one space of padding makes 10 characters; padding before widening would
    // have made 11.
    if (prec >= 0) conversion += "." + std::to_string(prec);
    conversion += len;
    conversion.push_back(conv);
    std::string piece;
    switch (conv) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        // Values passed for h and hh arrive promoted to int, so they share the last branch.
        if (len == "ll" || len == "q" || len == "j")
          piece = StrFormat(conversion.c_str(), va_arg(ap, long long));
        else if (len == "l" || len == "z" || len == "t")
          piece = StrFormat(conversion.c_str(), va_arg(ap, long));
        else
          piece = StrFormat(conversion.c_str(), va_arg(ap, int));
        break;
      case 'c': piece = StrFormat(conversion.c_str(), va_arg(ap, int)); break;
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'f':
      case 'F':
      case 'a':
      case 'A':
        if (len == "L")
          piece = StrFormat(conversion.c_str(), va_arg(ap, long double));
        else
          piece = StrFormat(conversion.c_str(), va_arg(ap, double));
        // f output has no exponent, and in a output an "e" can be a hexadecimal digit, which must
        // not be taken for one.
        if (conv != 'f' && conv != 'F' && conv != 'a' && conv != 'A')
          piece = WidenExponent(piece, 3);
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        piece = StrFormat(conversion.c_str(), s ? s : "(null)");
        break;
      }
      case 'p': piece = StrFormat(conversion.c_str(), va_arg(ap, void*)); break;
      // The argument is still consumed, so that later conversions get their own.
      case 'n':
        (void)va_arg(ap, int*);  // never written through
        break;
      // An unknown conversion is copied as written and takes no argument.
      default: piece.assign(start, p); break;
    }
    bool left = flags.find('-') != std::string::npos;
    bool zero = flags.find('0') != std::string::npos && conv != 's' && conv != 'c';
    out += PortPadField(piece, width, left, zero);
  }
  return out;
}

std::string StrFormatExp3(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatExp3V(fmt, ap);
  va_end(ap);
  return s;
}

// Returns the number of bytes written, as fprintf does, or -1 on a short write. The text is
// formatted completely before anything reaches the file.
int FprintfExp3(std::FILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatExp3V(fmt, ap);
  va_end(ap);
  if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) return -1;
  return static_cast<int>(s.size());
}

// ---------------------------------------------------------------------------
void SwapBytes16(void* p) {
  auto* b = static_cast<unsigned char*>(p);
  std::swap(b[0], b[1]);
}
void SwapBytes32(void* p) {
  auto* b = static_cast<unsigned char*>(p);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}
void SwapBytes64(void* p) {
  auto* b = static_cast<unsigned char*>(p);
  // Four swaps cover eight bytes; running i on to 7 would swap each pair back.
  for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
}

namespace {
// Builds the value by shifting, so neither the host's byte order nor the alignment of p matters.
// Bytes 34 12 give 0x12 first, then 0x1234.
std::uint64_t PortGetLE(const void* p, int n) {
  auto* b = static_cast<const unsigned char*>(p);
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}
std::uint64_t PortGetBE(const void* p, int n) {
  auto* b = static_cast<const unsigned char*>(p);
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[i];
  return v;
}
// Stores the low n bytes of v and drops the rest: 0x1234 with n = 2 is laid down as 34 12.
void PortPutLE(void* p, std::uint64_t v, int n) {
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PortPutBE(void* p, std::uint64_t v, int n) {
  auto* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < n; ++i) b[n - 1 - i] = static_cast<unsigned char>(v >> (8 * i));
}
// Copies the bit pattern with memcpy, since reading a float through an integer pointer would break
// the aliasing rules. Both types must have the same size.
template <class T, class U>
T PortBitsAs(U u) {
  static_assert(sizeof(T) == sizeof(U));
  T t;
  std::memcpy(&t, &u, sizeof t);
  return t;
}
// A null file and a short read fail alike; on a short read the file position has still moved.
bool PortReadBytes(std::FILE* f, unsigned char* b, std::size_t n) {
  return f && std::fread(b, 1, n, f) == n;
}
bool PortWriteBytes(std::FILE* f, const unsigned char* b, std::size_t n) {
  return f && std::fwrite(b, 1, n, f) == n;
}
}  // namespace

// Narrowing to the signed type restores the sign: bytes FF FF are read as 65535 and returned as
// -1.
std::int16_t GetI16LE(const void* p) { return static_cast<std::int16_t>(PortGetLE(p, 2)); }
std::uint16_t GetU16LE(const void* p) { return static_cast<std::uint16_t>(PortGetLE(p, 2)); }
std::int32_t GetI32LE(const void* p) { return static_cast<std::int32_t>(PortGetLE(p, 4)); }
std::uint32_t GetU32LE(const void* p) { return static_cast<std::uint32_t>(PortGetLE(p, 4)); }
float GetF32LE(const void* p) { return PortBitsAs<float>(GetU32LE(p)); }
double GetF64LE(const void* p) { return PortBitsAs<double>(PortGetLE(p, 8)); }
std::int16_t GetI16BE(const void* p) { return static_cast<std::int16_t>(PortGetBE(p, 2)); }
std::uint16_t GetU16BE(const void* p) { return static_cast<std::uint16_t>(PortGetBE(p, 2)); }
std::int32_t GetI32BE(const void* p) { return static_cast<std::int32_t>(PortGetBE(p, 4)); }
std::uint32_t GetU32BE(const void* p) { return static_cast<std::uint32_t>(PortGetBE(p, 4)); }
float GetF32BE(const void* p) { return PortBitsAs<float>(GetU32BE(p)); }
double GetF64BE(const void* p) { return PortBitsAs<double>(PortGetBE(p, 8)); }

// Signed values pass through the unsigned type of their own width: -2 becomes 0xFFFE and is stored
// as FE FF.
void PutI16LE(void* p, std::int16_t v) { PortPutLE(p, static_cast<std::uint16_t>(v), 2); }
void PutU16LE(void* p, std::uint16_t v) { PortPutLE(p, v, 2); }
void PutI32LE(void* p, std::int32_t v) { PortPutLE(p, static_cast<std::uint32_t>(v), 4); }
void PutU32LE(void* p, std::uint32_t v) { PortPutLE(p, v, 4); }
void PutF32LE(void* p, float v) { PortPutLE(p, PortBitsAs<std::uint32_t>(v), 4); }
void PutF64LE(void* p, double v) { PortPutLE(p, PortBitsAs<std::uint64_t>(v), 8); }
void PutI16BE(void* p, std::int16_t v) { PortPutBE(p, static_cast<std::uint16_t>(v), 2); }
void PutU16BE(void* p, std::uint16_t v) { PortPutBE(p, v, 2); }
void PutI32BE(void* p, std::int32_t v) { PortPutBE(p, static_cast<std::uint32_t>(v), 4); }
void PutU32BE(void* p, std::uint32_t v) { PortPutBE(p, v, 4); }
void PutF32BE(void* p, float v) { PortPutBE(p, PortBitsAs<std::uint32_t>(v), 4); }
void PutF64BE(void* p, double v) { PortPutBE(p, PortBitsAs<std::uint64_t>(v), 8); }

// Generates one reader per type. N must equal the byte count that GET reads, and *v is assigned
// only after all N bytes have arrived, so a failed read leaves the caller's value alone.
#define LV_READ(NAME, T, N, GET)               \
  bool NAME(std::FILE* f, T* v) {              \
    unsigned char b[N];                        \
    if (!PortReadBytes(f, b, N)) return false; \
    *v = GET(b);                               \
    return true;                               \
  }
// The counterpart for writing: PUT must fill exactly the N bytes that are then written.
#define LV_WRITE(NAME, T, N, PUT)   \
  bool NAME(std::FILE* f, T v) {    \
    unsigned char b[N];             \
    PUT(b, v);                      \
    return PortWriteBytes(f, b, N); \
  }
LV_READ(ReadI16LE, std::int16_t, 2, GetI16LE)
LV_READ(ReadI32LE, std::int32_t, 4, GetI32LE)
LV_READ(ReadU32LE, std::uint32_t, 4, GetU32LE)
LV_READ(ReadF32LE, float, 4, GetF32LE)
LV_READ(ReadF64LE, double, 8, GetF64LE)
LV_READ(ReadI16BE, std::int16_t, 2, GetI16BE)
LV_READ(ReadI32BE, std::int32_t, 4, GetI32BE)
LV_READ(ReadU32BE, std::uint32_t, 4, GetU32BE)
LV_READ(ReadF32BE, float, 4, GetF32BE)
LV_READ(ReadF64BE, double, 8, GetF64BE)
LV_WRITE(WriteI16LE, std::int16_t, 2, PutI16LE)
LV_WRITE(WriteI32LE, std::int32_t, 4, PutI32LE)
LV_WRITE(WriteU32LE, std::uint32_t, 4, PutU32LE)
LV_WRITE(WriteF32LE, float, 4, PutF32LE)
LV_WRITE(WriteF64LE, double, 8, PutF64LE)
LV_WRITE(WriteI16BE, std::int16_t, 2, PutI16BE)
LV_WRITE(WriteI32BE, std::int32_t, 4, PutI32BE)
LV_WRITE(WriteU32BE, std::uint32_t, 4, PutU32BE)
LV_WRITE(WriteF32BE, float, 4, PutF32BE)
LV_WRITE(WriteF64BE, double, 8, PutF64BE)
#undef LV_READ
#undef LV_WRITE

// ---------------------------------------------------------------------------
char* ReadLine(char* buffer, int size, std::FILE* f) {
  // The buffer needs room for at least one character and the terminator.
  if (!f || !buffer || size < 2) return nullptr;
  int n = 0;
  // A line longer than size - 1 is delivered in pieces: the call returns without a newline and the
  // next one continues from there.
  while (n < size - 1) {
    int c = std::getc(f);
    if (c == EOF) break;
    if (c == '\r') {
      // CR LF is turned into a single newline. A CR on its own stays an ordinary character, and
      // the one read after it is pushed back.
      int d = std::getc(f);
      if (d == '\n')
        c = '\n';
      else if (d != EOF)
        std::ungetc(d, f);
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;  // at the end the buffer keeps what it held
  buffer[n] = '\0';
  return buffer;
}

bool ReadLine(std::FILE* f, std::string& line) {
  // Unlike the buffer version, this one drops the line end, so the return value has to tell an
  // empty line from the end of the file: "a\n\n" yields "a", then "" with true, then false.
  line.clear();
  if (!f) return false;
  bool any = false;
  for (;;) {
    int c = std::getc(f);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') {
      int d = std::getc(f);
      if (d == '\n') break;
      if (d != EOF) std::ungetc(d, f);
    }
    line.push_back(static_cast<char>(c));
  }
  return any;
}

// ---------------------------------------------------------------------------
std::string ToSlashes(const std::string& path) {
  std::string s = path;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// The folder keeps its final slash and the extension its dot, so joining the four parts gives the
// path back with forward slashes. "C:\data\run.1.txt" splits into "C:", "/data/", "run.1" and
// ".txt".
PathParts SplitPath(const std::string& path) {
  PathParts parts;
  std::string s = ToSlashes(path);
  if (HasDriveLetter(s)) {
    parts.drive = s.substr(0, 2);
    s.erase(0, 2);
  }
  std::size_t slash = s.rfind('/');
  std::string file = s;
  if (slash != std::string::npos) {
    parts.folder = s.substr(0, slash + 1);
    file = s.substr(slash + 1);
  }
  std::size_t dot = file.rfind('.');
  // A dot in first place belongs to the name, so ".profile" has no extension.
  if (dot != std::string::npos && dot > 0) {
    parts.name = file.substr(0, dot);
    parts.ext = file.substr(dot);
  } else {
    parts.name = file;
  }
  return parts;
}

std::string FolderOf(const std::string& path) {
  PathParts p = SplitPath(path);
  return p.drive + p.folder;
}
std::string FileNameOf(const std::string& path) {
  PathParts p = SplitPath(path);
  return p.name + p.ext;
}
std::string BaseNameOf(const std::string& path) { return SplitPath(path).name; }
std::string ExtensionOf(const std::string& path) { return SplitPath(path).ext; }

// The dot before ext is optional, and an empty ext removes the extension: "a.txt" with "dat" gives
// "a.dat", with "" it gives "a".
std::string ReplaceExtension(const std::string& path, const std::string& ext) {
  PathParts p = SplitPath(path);
  std::string e = ext;
  if (!e.empty() && e[0] != '.') e.insert(0, ".");
  return p.drive + p.folder + p.name + e;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder adds no slash, as that would turn a relative name into an absolute one.
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  std::string f = ToSlashes(folder);
  if (f.back() == '/') return f + name;
  return f + "/" + name;
}

// stat follows symbolic links, so a link to a regular file counts; a folder does not.
bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {
bool PortExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
// The entry of `folder` that equals `name` up to letter case (exact first).
std::string PortMatchEntry(const std::string& folder, const std::string& name) {
  // An empty folder stands for the current one, which opendir needs spelled out as ".".
  std::string dir = folder.empty() ? "." : folder;
  if (PortExists(JoinPath(dir, name))) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // Where several entries differ only in case and none matches exactly, the first that readdir
    // delivers wins, and that order is not defined.
    if (::strcasecmp(e->d_name, name.c_str()) == 0) {
      // The name must be copied out here, because the entry's memory belongs to the directory
      // stream closed below.
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}
}  // namespace

// Finds a regular file whose path may differ in letter case from what is on disk, matching one
// component at a time: "Data/RUN.txt" can return "data/run.txt". Returns an empty string if a
// component is missing or the end of the path is not a regular file.
std::string FindNoCase(const std::string& path) {
  if (path.empty()) return {};
  if (FileExists(path)) return path;
  std::string s = ToSlashes(path);
  std::string current = (s[0] == '/') ? "/" : "";
  std::size_t pos = (s[0] == '/') ? 1 : 0;
  // After the last component pos is s.size() + 1, which ends the loop.
  while (pos <= s.size()) {
    std::size_t next = s.find('/', pos);
    if (next == std::string::npos) next = s.size();
    std::string part = s.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    // ".." is appended as it is, not cancelled against the component before it, so the file system
    // resolves it, links included.
    if (part == "..") {
      current = JoinPath(current.empty() ? "." : current, "..");
      continue;
    }
    // The choice at each level is final: if two folders differ only in case, the other one is not
    // tried when the rest of the path fails.
    std::string entry = PortMatchEntry(current, part);
    if (entry.empty()) return {};
    current = current.empty() ? entry : JoinPath(current, entry);
  }
  return FileExists(current) ? current : std::string();
}

std::string ResolveFileName(const std::string& name, const std::string& baseFolder, bool* found) {
  std::string s = ToSlashes(name);
  std::vector<std::string> candidates;
  // A path with a drive is tried without the drive, then by its bare file name in the base folder:
  // "C:/runs/a.dat" with base "/work" gives "/runs/a.dat", then "/work/a.dat".
  if (HasDriveLetter(s)) {
    std::string rest = s.substr(2);
    if (!rest.empty() && rest[0] == '/')
      candidates.push_back(rest);
    else
      candidates.push_back(JoinPath(baseFolder, rest));
    candidates.push_back(JoinPath(baseFolder, FileNameOf(s)));
  } else if (!s.empty() && s[0] == '/') {
    candidates.push_back(s);
    candidates.push_back(JoinPath(baseFolder, FileNameOf(s)));
  } else {
    candidates.push_back(JoinPath(baseFolder, s));
  }
  for (const std::string& c : candidates) {
    std::string hit = FindNoCase(c);
    if (!hit.empty()) {
      if (found) *found = true;
      return hit;
    }
  }
  if (found) *found = false;
  // Each branch above adds at least one candidate, so front() exists. On failure the caller gets
  // the first place looked at, for instance to name it in a message.
  return candidates.front();
}

// ---------------------------------------------------------------------------
char* File::ReadString(char* buffer, int size) {
  // Follows the same rules as the buffer version of ReadLine, but draws on GetByte and PeekByte,
  // so it works for disk and memory files alike.
  if (!buffer || size < 2) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = GetByte();
    // A negative value covers the end of the data, a closed file and a read error; Error() tells
    // the last one apart.
    if (c < 0) break;
    if (c == '\r' && PeekByte() == '\n') c = GetByte();
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return nullptr;  // at the end the buffer keeps what it held
  buffer[n] = '\0';
  return buffer;
}

bool File::ReadString(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    int c = GetByte();
    if (c < 0) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r' && PeekByte() == '\n') {
      GetByte();
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return any;
}

bool File::WriteString(const char* text) {
  // A null text counts as nothing to write, which succeeds.
  if (!text) return true;
  return Write(text, std::strlen(text));
}

namespace {

// Owns the stdio stream and closes it at the latest in the destructor. After Close, f_ is null:
// reads return nothing, while writes and seeks fail.
class PortLocalFile final : public File {
public:
  PortLocalFile(std::FILE* f, const std::string& path) : f_(f) { path_ = path; }
  ~PortLocalFile() override { Close(); }

  std::size_t Read(void* buffer, std::size_t n) override {
    if (!f_ || n == 0) return 0;
    std::size_t got = std::fread(buffer, 1, n, f_);
    // A short read at the end of the file is no error. The flag is kept separately because ferror
    // cannot be asked once the stream is closed.
    if (got < n && std::ferror(f_)) error_ = true;
    return got;
  }
  // On a file opened for both directions, C stdio requires a Flush or Seek between a write and the
  // read that follows it; callers have to provide it.
  bool Write(const void* buffer, std::size_t n) override {
    if (!f_) return false;
    if (n == 0) return true;
    if (std::fwrite(buffer, 1, n, f_) != n) {
      error_ = true;
      return false;
    }
    return true;
  }
  std::uint64_t GetPosition() const override {
    if (!f_) return 0;
    long p = std::ftell(f_);
    return p < 0 ? 0 : static_cast<std::uint64_t>(p);
  }
  std::int64_t Seek(std::int64_t offset, int from) override {
    if (!f_) return -1;
    // A value other than begin or current counts from the end of the file.
    int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    if (std::fseek(f_, static_cast<long>(offset), whence) != 0) return -1;
    return static_cast<std::int64_t>(std::ftell(f_));
  }
  std::uint64_t GetLength() const override {
    if (!f_) return 0;
    struct stat st;
    // Bytes still in the stdio buffer are unknown to fstat, so they are flushed first to be
    // counted.
    std::fflush(f_);
    if (::fstat(fileno(f_), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  }
  void Flush() override {
    if (f_) std::fflush(f_);
  }
  void Close() override {
    if (f_) {
      // Closing writes out the last buffered bytes, so a full disk may show up only here; ask
      // Error() after Close to learn of it.
      if (std::fclose(f_) != 0) error_ = true;
      f_ = nullptr;
    }
  }
  bool Error() const override { return error_ || (f_ && std::ferror(f_)); }

protected:
  int GetByte() override {
    if (!f_) return -1;
    int c = std::getc(f_);
    if (c == EOF) {
      if (std::ferror(f_)) error_ = true;
      return -1;
    }
    return c;
  }
  int PeekByte() override {
    if (!f_) return -1;
    int c = std::getc(f_);
    if (c == EOF) return -1;
    std::ungetc(c, f_);
    return c;
  }

private:
  std::FILE* f_;
  bool error_ = false;
};

// Holds its bytes itself and serves them read-only. Close discards them, after which the length is
// 0 and reads return nothing.
class PortMemoryFile final : public File {
public:
  PortMemoryFile(std::string bytes, const std::string& name) : data_(std::move(bytes)) {
    path_ = name;
  }

  std::size_t Read(void* buffer, std::size_t n) override {
    // Seek may leave pos_ beyond the end; without this test the subtraction below would wrap
    // around to a huge count.
    if (!open_ || pos_ >= data_.size()) return 0;
    std::size_t k = std::min(n, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  bool Write(const void*, std::size_t) override { return false; }  // downloads are read-only
  std::uint64_t GetPosition() const override { return pos_; }
  std::int64_t Seek(std::int64_t offset, int from) override {
    std::int64_t base = from == begin     ? 0
                        : from == current ? static_cast<std::int64_t>(pos_)
                                          : static_cast<std::int64_t>(data_.size());
    std::int64_t p = base + offset;
    // A position before the start is refused and pos_ stays where it was; one past the end is
    // accepted.
    if (p < 0) return -1;
    pos_ = static_cast<std::size_t>(p);
    return p;
  }
  std::uint64_t GetLength() const override { return data_.size(); }
  void Close() override {
    open_ = false;
    data_.clear();
    pos_ = 0;
  }
  bool Error() const override { return false; }

protected:
  int GetByte() override {
    if (!open_ || pos_ >= data_.size()) return -1;
    // The cast keeps a byte 0xFF as 255, where a signed char would give -1 and look like the end.
    return static_cast<unsigned char>(data_[pos_++]);
  }
  int PeekByte() override {
    if (!open_ || pos_ >= data_.size()) return -1;
    return static_cast<unsigned char>(data_[pos_]);
  }

private:
  std::string data_;
  std::size_t pos_ = 0;
  bool open_ = true;
};

}  // namespace

// Picks the fopen mode from the flags. Reading without modeCreate needs an existing file,
// modeCreate without modeNoTruncate empties or makes one, and the remaining combinations open in
// place. Returns null on failure and, if error is given, puts the reason there.
std::unique_ptr<File> File::OpenLocal(const std::string& path, unsigned flags, std::string* error) {
  const unsigned access = flags & 0x3;
  const bool create = (flags & modeCreate) != 0;
  const bool keep = (flags & modeNoTruncate) != 0;
  std::FILE* f = nullptr;
  if (path.empty()) {
    if (error) *error = "no file name";
    return nullptr;
  }
  if (access == modeRead && !create) {
    f = std::fopen(path.c_str(), "rb");
  } else if (create && !keep) {
    f = std::fopen(path.c_str(), access == modeReadWrite ? "w+b" : "wb");
  } else {
    // an existing file is opened without truncation; with modeCreate a
    // missing one is made
    f = std::fopen(path.c_str(), "r+b");
    // Only a missing file may lead to "w+b", which truncates: after another failure, such as
    // denied permission, an existing file must not be put at risk.
    if (!f && create && errno == ENOENT) f = std::fopen(path.c_str(), "w+b");
  }
  if (!f) {
    if (error) *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  // On Linux, fopen can open a folder for reading and only the later reads fail, so folders are
  // turned away here.
  if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    if (error) *error = std::strerror(EISDIR);
    return nullptr;
  }
  // From here the File object owns f; the folder check above had to close it itself.
  return std::unique_ptr<File>(new PortLocalFile(f, path));
}

std::unique_ptr<File> File::FromBytes(std::string bytes, const std::string& name) {
  return std::unique_ptr<File>(new PortMemoryFile(std::move(bytes), name));
}

}  // namespace platform
