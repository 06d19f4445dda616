#pragma once
// The toolkit through which every text format is read: a reader that opens a
// local file or a web address, a data-line reader that skips blank and
// comment lines and stops at "[END]", and stateless helpers that pick values
// out of a line by key, by tag, by fixed columns or by unit suffix.
//
// The rules are deliberately simple and many readers depend on them exactly:
// a key is a substring found anywhere in the line (so "T=" also matches
// inside "dT="), and only one trailing control character is cut from a line.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/Portable.h"

using QZ_File = platform::File;

class QZ_TextReader {
public:
  // Default open flags of a text reader.
  static constexpr unsigned kReadText = platform::File::modeRead | platform::File::typeText;

  QZ_TextReader();
  ~QZ_TextReader();
  QZ_TextReader(const QZ_TextReader&) = delete;
  QZ_TextReader& operator=(const QZ_TextReader&) = delete;

  // Closes what is open, then opens `path`: a web address ("http://",
  // "https://", "ftp://" at the start) is read whole through the network and
  // served from memory (the flags are not used); anything else is a local file
  // opened with `flags`. Null when it cannot be opened; a network failure is
  // also shown to the user. The reader owns the stream.
  QZ_File* Open(const char* path, unsigned flags = kReadText);
  QZ_File* Open(const std::string& path, unsigned flags = kReadText) {
    return Open(path.c_str(), flags);
  }
  void Close();
  QZ_File* GetFile() const { return file_.get(); }
  bool IsOpen() const { return file_ != nullptr; }
  // Why the last Open failed.
  const std::string& LastError() const { return error_; }

  // Reads up to n bytes, repeating short reads until n are in or a read gives
  // nothing; returns the count placed in the buffer.
  std::size_t ReadBlock(void* buffer, std::size_t n);
  bool Write(const void* buffer, std::size_t n);
  bool ReadDataLine(char* buffer, int size);

private:
  std::unique_ptr<QZ_File> file_;
  std::string error_;
};

// ---------------------------------------------------------------------------
// Line reading.

// Next data line into buffer (each line read takes at most size - 1
// characters): blank lines and lines whose first non-blank character is one
// of "/!#%*" are skipped, one trailing control character is cut, leading
// blanks stay. False at the end of the stream, on a read error, or at a line
// that begins with "[END]" at its very first character.
bool ReadDataLine(char* buffer, QZ_File* file, int size);
// Data lines (256 characters) until one contains `text`; buffer must hold 256.
bool SkipToLineContaining(char* buffer, QZ_File* file, const char* text);
// Up to n blank-separated doubles from successive data lines; a line holding
// "</" ends the block. Returns the count.
int ReadDoubleBlock(QZ_File* file, double* values, int n);

// ---------------------------------------------------------------------------
// key=value lookup; the key carries its own punctuation ("dt_max=").
float GetKeyFloat(const char* line, const char* key, float def);
double GetKeyDouble(const char* line, const char* key, double def);
int GetKeyInt(const char* line, const char* key, int def);
std::string GetKeyWord(const char* line, const char* key, const char* def);
std::string GetKeyQuoted(const char* line, const char* key, const char* def);
bool GetKeyBool(const char* line, const char* key, bool def);
// The text after the first `tag` up to the next "<"; without a "<", the rest
// with trailing characters of `trim` removed. Empty when the tag is absent.
std::string GetTagText(const char* text, const char* tag, const char* trim);

inline float GetKeyFloat(const std::string& line, const char* key, float def) {
  return GetKeyFloat(line.c_str(), key, def);
}
inline double GetKeyDouble(const std::string& line, const char* key, double def) {
  return GetKeyDouble(line.c_str(), key, def);
}
inline int GetKeyInt(const std::string& line, const char* key, int def) {
  return GetKeyInt(line.c_str(), key, def);
}
inline std::string GetKeyWord(const std::string& line, const char* key, const char* def) {
  return GetKeyWord(line.c_str(), key, def);
}
inline std::string GetKeyQuoted(const std::string& line, const char* key, const char* def) {
  return GetKeyQuoted(line.c_str(), key, def);
}
inline bool GetKeyBool(const std::string& line, const char* key, bool def) {
  return GetKeyBool(line.c_str(), key, def);
}

// ---------------------------------------------------------------------------
// Units: the factor that turns a value written in the unit found in `text`
// into SI (s, m, Pa or their reciprocals); `unit` (at least 5 characters, may
// be null) gets the unit's short text, "SI" when nothing matched.
double ParseUnitFactor(const char* text, char* unit);
double ParseUnitFactor(const std::string& text, std::string* unit = nullptr);

// ---------------------------------------------------------------------------
// Fixed columns, 0-based, both ends inclusive.
char* CopyColumns(const char* line, int first, int last, char* buffer);
// The number that starts at or after column `first` and ends by column
// `last`; `def` when the field holds none.
int ReadColumnsInt(const char* line, int first, int last, int def);
float ReadColumnsFloat(const char* line, int first, int last, float def);
double ReadColumnsDouble(const char* line, int first, int last, double def);
// At most width characters of src, blank-padded to width, terminated at width.
void PadCopy(char* dest, const char* src, int width);

// Separators are blank, tab and comma; a length of 0 or less means the whole text.
void TrimTrailingSeparators(char* text, int length);
void TrimLeadingSeparators(char* text, int length);

// ---------------------------------------------------------------------------
// Copies the text before the first `c` (all of it when there is none); returns its length.
int CopyUntilChar(const char* text, char c, char* buffer);
// Writes the lines of `source` into `target` in reverse order. False (nothing
// written) when either cannot be opened.
bool CopyReversedLines(const char* source, const char* target);

// Edits profile y at increasing positions x by one command line:
// "S n" smooths n times, "C xc w v0 [v1]" sets a tent, "x0 x1 v0 [v1]" a ramp.
void ApplyProfileCommandF(const char* command, float* y, const float* x, int n);
void ApplyProfileCommand(const char* command, double* y, const float* x, int n);
