#include "core/TextReader.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/UrlReader.h"

// ---------------------------------------------------------------------------
// Number scanning with the classic "%d", "%f", "%lf" rules: leading white
// space skipped, a decimal number only. glibc's scanf would also take "inf",
// "nan" and hexadecimal forms, which would turn words after a key into values.
namespace {

bool TrIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool TrIsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal real number at s (after white space), 0 when none.
std::size_t TrRealLength(const char* s) {
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (TrIsDigit(*p)) {
    ++p;
    digits = true;
  }
  if (*p == '.') {
    ++p;
    while (TrIsDigit(*p)) {
      ++p;
      digits = true;
    }
  }
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (TrIsDigit(*q)) {
      while (TrIsDigit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<std::size_t>(p - s);
}

bool TrScanDouble(const char* s, double* out) {
  if (!s) return false;
  while (TrIsSpace(*s)) ++s;
  std::size_t n = TrRealLength(s);
  if (n == 0) return false;
  std::string t(s, n);
  *out = platform::StrToDouble(t.c_str(), nullptr);
  return true;
}

bool TrScanFloat(const char* s, float* out) {
  if (!s) return false;
  while (TrIsSpace(*s)) ++s;
  std::size_t n = TrRealLength(s);
  if (n == 0) return false;
  std::string t(s, n);
  *out = platform::StrToFloat(t.c_str(), nullptr);
  return true;
}

bool TrScanInt(const char* s, int* out) {
  if (!s) return false;
  while (TrIsSpace(*s)) ++s;
  const char* p = s;
  if (*p == '+' || *p == '-') ++p;
  if (!TrIsDigit(*p)) return false;
  errno = 0;
  long v = std::strtol(s, nullptr, 10);
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *out = static_cast<int>(v);
  return true;
}

// The value position after the first occurrence of key, or null.
const char* TrAfterKey(const char* line, const char* key) {
  if (!line || !key) return nullptr;
  const char* p = std::strstr(line, key);
  return p ? p + std::strlen(key) : nullptr;
}

bool TrIsSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

// ---------------------------------------------------------------------------
QZ_TextReader::QZ_TextReader() = default;
QZ_TextReader::~QZ_TextReader() { Close(); }

QZ_File* QZ_TextReader::Open(const char* path, unsigned flags) {
  Close();
  error_.clear();
  if (!path || !*path) {
    error_ = "no file name";
    return nullptr;
  }
  try {
    if (platform::IsWebAddress(path)) {
      platform::UrlResult r = platform::ReadUrl(path);
      if (!r.ok) {
        error_ = r.error;
        platform::MessageBox::Show(std::string("Cannot read ") + path + "\n" + r.error,
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return nullptr;
      }
      file_ = QZ_File::FromBytes(std::move(r.data), path);
    } else {
      file_ = QZ_File::OpenLocal(path, flags, &error_);
    }
  } catch (const std::exception& e) {
    // e.g. no memory for a large download: a failed open, not the end of the program
    file_.reset();
    error_ = e.what();
    if (platform::IsWebAddress(path))
      platform::MessageBox::Show(std::string("Cannot read ") + path + "\n" + error_,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return file_.get();
}

void QZ_TextReader::Close() {
  if (file_) {
    file_->Close();
    file_.reset();
  }
}

std::size_t QZ_TextReader::ReadBlock(void* buffer, std::size_t n) {
  if (!file_ || !buffer) return 0;
  auto* b = static_cast<char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    std::size_t got = file_->Read(b + total, n - total);
    if (got == 0) break;
    total += got;
  }
  return total;
}

bool QZ_TextReader::Write(const void* buffer, std::size_t n) {
  return file_ && file_->Write(buffer, n);
}

bool QZ_TextReader::ReadDataLine(char* buffer, int size) {
  return ::ReadDataLine(buffer, file_.get(), size);
}

// ---------------------------------------------------------------------------
bool ReadDataLine(char* buffer, QZ_File* file, int size) {
  if (!buffer || !file) return false;
  for (;;) {
    if (!file->ReadString(buffer, size)) return false;
    if (std::strncmp(buffer, "[END]", 5) == 0) return false;
    char* p = buffer;
    while (*p == ' ' || *p == '\t') ++p;
    if (static_cast<unsigned char>(*p) < 32) continue;  // empty or blank line
    std::size_t len = std::strlen(p);
    if (len > 1 && static_cast<unsigned char>(p[len - 1]) < 32) p[len - 1] = '\0';
    if (*p == '\0' || std::strchr("/!#%*", *p)) continue;  // comment
    return true;
  }
}

bool SkipToLineContaining(char* buffer, QZ_File* file, const char* text) {
  if (!text) return false;
  while (ReadDataLine(buffer, file, 256))
    if (std::strstr(buffer, text)) return true;
  return false;
}

int ReadDoubleBlock(QZ_File* file, double* values, int n) {
  int count = 0;
  char buf[256];
  while (count < n) {
    if (!ReadDataLine(buf, file, 256)) break;
    if (std::strstr(buf, "</")) break;
    const char* p = buf;
    for (;;) {
      // Tabs separate values as blanks do (files written by spreadsheets).
      while (*p == ' ' || *p == '\t') ++p;
      // Trailing blanks end the line; they do not stand for a missing value.
      if (*p == '\0' || (static_cast<unsigned char>(*p) < 32)) break;
      double v;
      if (TrScanDouble(p, &v)) values[count] = v;
      ++count;
      if (count >= n) break;
      const char* q = std::strpbrk(p, " \t");
      if (!q) break;
      p = q;
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
float GetKeyFloat(const char* line, const char* key, float def) {
  float v;
  return TrScanFloat(TrAfterKey(line, key), &v) ? v : def;
}

double GetKeyDouble(const char* line, const char* key, double def) {
  double v;
  return TrScanDouble(TrAfterKey(line, key), &v) ? v : def;
}

int GetKeyInt(const char* line, const char* key, int def) {
  int v;
  return TrScanInt(TrAfterKey(line, key), &v) ? v : def;
}

std::string GetKeyWord(const char* line, const char* key, const char* def) {
  const char* p = TrAfterKey(line, key);
  if (!p) return def ? def : "";
  while (*p == ' ' || *p == '"') ++p;
  // A quote or a tag opening ends the word even past blanks and commas;
  // only without them do blanks and punctuation end it.
  const char* q = std::strpbrk(p, "\"<");
  if (!q) q = std::strpbrk(p, " ,;\n\t\r");
  return q ? std::string(p, q) : std::string(p);
}

std::string GetKeyQuoted(const char* line, const char* key, const char* def) {
  const char* p = TrAfterKey(line, key);
  if (!p) return def ? def : "";
  while (*p == ' ') ++p;
  if (*p == '"') ++p;
  if (*p == '"') return {};
  const char* q = std::strchr(p, '"');
  return q ? std::string(p, q) : std::string(p);
}

bool GetKeyBool(const char* line, const char* key, bool def) {
  std::string w = GetKeyWord(line, key, "");
  if (::strcasecmp(w.c_str(), "true") == 0) return true;
  if (::strcasecmp(w.c_str(), "false") == 0) return false;
  return def;
}

std::string GetTagText(const char* text, const char* tag, const char* trim) {
  const char* p = TrAfterKey(text, tag);
  if (!p) return {};
  const char* q = std::strchr(p, '<');
  if (q) return std::string(p, q);
  std::string s(p);
  while (!s.empty() && trim && std::strchr(trim, s.back())) s.pop_back();
  return s;
}

// ---------------------------------------------------------------------------
namespace {
struct TrUnitRow {
  const char* sought[2];
  const char* unit;
  double factor;
};
// Per-unit rows before plain ones, times before lengths and stresses; the
// first row whose text occurs anywhere wins.
const TrUnitRow kTrUnits[] = {
    {{"/yr", "/year"}, "/yr", 1.0 / 31557600.0},
    {{"/day", nullptr}, "/day", 1.0 / 86400.0},
    {{"/hou", nullptr}, "/hou", 1.0 / 3600.0},
    {{"/min", nullptr}, "/min", 1.0 / 60.0},
    {{"/ms", nullptr}, "/ms", 1000.0},
    {{"/us", nullptr}, "/us", 1000000.0},
    {{"yr", "year"}, "yr", 31557600.0},
    {{"day", nullptr}, "day", 86400.0},
    {{"hou", nullptr}, "hou", 3600.0},
    {{"min", nullptr}, "min", 60.0},
    {{"ms", nullptr}, "ms", 0.001},
    {{"us", nullptr}, "us", 0.000001},
    {{"/km", nullptr}, "/km", 0.001},
    {{"/cm", nullptr}, "/cm", 100.0},
    {{"/mm", nullptr}, "/mm", 1000.0},
    {{"km", nullptr}, "km", 1000.0},
    {{"cm", nullptr}, "cm", 0.01},
    {{"mm", nullptr}, "mm", 0.001},
    {{"/MPa", nullptr}, "/MPa", 0.000001},
    {{"MPa", nullptr}, "MPa", 1000000.0},
};
}  // namespace

double ParseUnitFactor(const char* text, char* unit) {
  if (text) {
    for (const TrUnitRow& row : kTrUnits) {
      for (const char* s : row.sought) {
        if (s && std::strstr(text, s)) {
          if (unit) std::strcpy(unit, row.unit);
          return row.factor;
        }
      }
    }
  }
  if (unit) std::strcpy(unit, "SI");
  return 1.0;
}

double ParseUnitFactor(const std::string& text, std::string* unit) {
  char buf[8];
  double f = ParseUnitFactor(text.c_str(), buf);
  if (unit) *unit = buf;
  return f;
}

// ---------------------------------------------------------------------------
char* CopyColumns(const char* line, int first, int last, char* buffer) {
  if (!buffer) return buffer;
  int n = 0;
  if (line && first >= 0) {
    int len = static_cast<int>(std::strlen(line));
    for (int i = first; i <= last && i < len; ++i) buffer[n++] = line[i];
  }
  buffer[n] = '\0';
  return buffer;
}

namespace {
// The field first..last as its own text: the scan cannot run past column
// last, exactly as if the character after it were a comma.
bool TrField(const char* line, int first, int last, std::string* field) {
  if (!line || first < 0 || last < first) return false;
  int len = static_cast<int>(std::strlen(line));
  if (first >= len) return false;
  int end = std::min(last + 1, len);
  field->assign(line + first, line + end);
  return true;
}
}  // namespace

int ReadColumnsInt(const char* line, int first, int last, int def) {
  std::string f;
  int v;
  return TrField(line, first, last, &f) && TrScanInt(f.c_str(), &v) ? v : def;
}

float ReadColumnsFloat(const char* line, int first, int last, float def) {
  std::string f;
  float v;
  return TrField(line, first, last, &f) && TrScanFloat(f.c_str(), &v) ? v : def;
}

double ReadColumnsDouble(const char* line, int first, int last, double def) {
  std::string f;
  double v;
  return TrField(line, first, last, &f) && TrScanDouble(f.c_str(), &v) ? v : def;
}

void PadCopy(char* dest, const char* src, int width) {
  if (!dest || width < 0) return;
  int i = 0;
  if (src)
    for (; i < width && src[i]; ++i) dest[i] = src[i];
  for (; i < width; ++i) dest[i] = ' ';
  dest[width] = '\0';
}

void TrimTrailingSeparators(char* text, int length) {
  if (!text) return;
  if (length <= 0) length = static_cast<int>(std::strlen(text));
  // Fixed-width fields need not be terminated, so work on exactly `length`
  // characters; a terminator already there counts as trimmed.
  for (int i = length - 1; i >= 0; --i) {
    if (TrIsSeparator(text[i]) || text[i] == '\0')
      text[i] = '\0';
    else
      break;
  }
}

void TrimLeadingSeparators(char* text, int length) {
  if (!text) return;
  if (length <= 0) length = static_cast<int>(std::strlen(text));
  int k = 0;
  while (k < length && TrIsSeparator(text[k])) ++k;
  if (k == 0) return;
  std::memmove(text, text + k, static_cast<std::size_t>(length - k));
  std::memset(text + (length - k), 0, static_cast<std::size_t>(k));
}

int CopyUntilChar(const char* text, char c, char* buffer) {
  if (!buffer) return 0;
  if (!text) {
    buffer[0] = '\0';
    return 0;
  }
  const char* q = std::strchr(text, c);
  std::size_t n = q ? static_cast<std::size_t>(q - text) : std::strlen(text);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

bool CopyReversedLines(const char* source, const char* target) {
  if (!source || !target) return false;
  std::vector<std::string> lines;
  {
    QZ_TextReader in;
    QZ_File* f = in.Open(source, QZ_File::modeRead | QZ_File::typeText);
    if (!f) return false;
    // Whole lines, so a long line stays one line after reversing.
    std::string line;
    char piece[512];
    while (f->ReadString(piece, sizeof piece)) {
      line += piece;
      if (!line.empty() && line.back() == '\n') {
        lines.push_back(std::move(line));
        line.clear();
      }
    }
    // The last line may lack its newline; it is written first, so give it one.
    if (!line.empty()) lines.push_back(line + "\n");
    if (f->Error()) return false;
  }
  platform::AtomicFile out;
  if (!out.Open(target, "wb")) return false;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) out.Write(*it);
  return out.Commit();
}

// ---------------------------------------------------------------------------
namespace {

template <class T>
void TrApplyProfile(const char* command, T* y, const float* x, int n) {
  if (!command || !y || !x || n <= 0) return;
  if (command[0] == 'S') {
    // Passes are bounded: long before the bound the profile is the straight
    // line between its ends, and a command must not run for hours.
    constexpr long kMaxPasses = 10000;
    long passes = command[1] ? std::strtol(command + 2, nullptr, 10) : 0;
    if (passes > kMaxPasses) {
      platform::Log(platform::LogLevel::Warning, "Smoothing %ld times is cut to %ld times", passes,
                    kMaxPasses);
      passes = kMaxPasses;
    }
    if (n < 3) return;  // the two end samples never change
    std::vector<float> t(static_cast<std::size_t>(n));
    for (long p = 0; p < passes; ++p) {
      for (int j = 0; j < n; ++j) t[j] = static_cast<float>(y[j]);
      for (int j = 1; j < n - 1; ++j) y[j] = (2.0f * t[j] + t[j - 1] + t[j + 1]) * 0.25f;
    }
    return;
  }
  if (command[0] == 'C') {
    float xc = 0, w = 0, v0 = 0, v1 = 0;
    int k = command[1] ? platform::ScanC(command + 2, "%f %f %f %f", &xc, &w, &v0, &v1) : 0;
    if (k < 3) return;  // no value given: nothing to set
    if (k < 4) v1 = v0;
    for (int i = 0; i < n; ++i) {
      float d = std::fabs(x[i] - xc);
      if (d <= w) y[i] = (w > 0.0f) ? v0 + (v1 - v0) * d / w : v0;
    }
    return;
  }
  float x0 = 0, x1 = 0, v0 = 0, v1 = 0;
  int k = platform::ScanC(command, "%f %f %f %f", &x0, &x1, &v0, &v1);
  if (k == 1) {
    for (int i = 0; i < n; ++i) y[i] = x0;
    return;
  }
  if (k < 3) return;  // a range without a value changes nothing
  if (k < 4) v1 = v0;
  int i = 0;
  while (i < n && !(x[i] >= x0 - 0.0001f)) ++i;
  for (; i < n && x[i] <= x1 + 0.0001f; ++i)
    y[i] = (x1 != x0) ? v0 + (v1 - v0) * (x[i] - x0) / (x1 - x0) : v0;
}

}  // namespace

void ApplyProfileCommandF(const char* command, float* y, const float* x, int n) {
  TrApplyProfile(command, y, x, n);
}

void ApplyProfileCommand(const char* command, double* y, const float* x, int n) {
  TrApplyProfile(command, y, x, n);
}
