#pragma once
// Portability helpers that the file formats of the system lean on: a 15-bit
// random generator with the classic 0..32767 range, printf with three-digit
// exponents, fixed-width little/big-endian binary access, line reading that
// treats CRLF like LF, path helpers for names written on other systems, and
// the file object that the text reader hands out.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------
// 15-bit generator. The formulas of the system divide by 32767 and expect the
// classic linear-congruential sequence (state * 214013 + 2531011, bits 16..30),
// which also makes runs repeat across machines for the same seed.
class Rand15 {
public:
  static constexpr int kMax = 32767;
  explicit Rand15(std::uint32_t seed = 1) : state_(seed) {}
  void Seed(std::uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7fffu);
  }

private:
  std::uint32_t state_;
};

// The program-wide pair, in place of srand/rand (seed 1 until set).
void Rand15Seed(std::uint32_t seed);
int Rand15Next();

// ---------------------------------------------------------------------------
// printf variants whose %e/%E (and the exponent form of %g/%G) carry at least
// three exponent digits, "1.000000e-002", for formats that were written so.
std::string StrFormatExp3(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatExp3V(const char* fmt, va_list ap);
int FprintfExp3(std::FILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Widens the exponent of one formatted number ("1.5e-05" -> "1.5e-005").
std::string WidenExponent(const std::string& number, int digits = 3);

// ---------------------------------------------------------------------------
// Byte order. Get/Put work on memory, Read/Write on a FILE*; Read* return
// false (output unchanged) when the bytes are not all there.
void SwapBytes16(void* p);
void SwapBytes32(void* p);
void SwapBytes64(void* p);

std::int16_t GetI16LE(const void* p);
std::uint16_t GetU16LE(const void* p);
std::int32_t GetI32LE(const void* p);
std::uint32_t GetU32LE(const void* p);
float GetF32LE(const void* p);
double GetF64LE(const void* p);
std::int16_t GetI16BE(const void* p);
std::uint16_t GetU16BE(const void* p);
std::int32_t GetI32BE(const void* p);
std::uint32_t GetU32BE(const void* p);
float GetF32BE(const void* p);
double GetF64BE(const void* p);

void PutI16LE(void* p, std::int16_t v);
void PutU16LE(void* p, std::uint16_t v);
void PutI32LE(void* p, std::int32_t v);
void PutU32LE(void* p, std::uint32_t v);
void PutF32LE(void* p, float v);
void PutF64LE(void* p, double v);
void PutI16BE(void* p, std::int16_t v);
void PutU16BE(void* p, std::uint16_t v);
void PutI32BE(void* p, std::int32_t v);
void PutU32BE(void* p, std::uint32_t v);
void PutF32BE(void* p, float v);
void PutF64BE(void* p, double v);

bool ReadI16LE(std::FILE* f, std::int16_t* v);
bool ReadI32LE(std::FILE* f, std::int32_t* v);
bool ReadU32LE(std::FILE* f, std::uint32_t* v);
bool ReadF32LE(std::FILE* f, float* v);
bool ReadF64LE(std::FILE* f, double* v);
bool ReadI16BE(std::FILE* f, std::int16_t* v);
bool ReadI32BE(std::FILE* f, std::int32_t* v);
bool ReadU32BE(std::FILE* f, std::uint32_t* v);
bool ReadF32BE(std::FILE* f, float* v);
bool ReadF64BE(std::FILE* f, double* v);

bool WriteI16LE(std::FILE* f, std::int16_t v);
bool WriteI32LE(std::FILE* f, std::int32_t v);
bool WriteU32LE(std::FILE* f, std::uint32_t v);
bool WriteF32LE(std::FILE* f, float v);
bool WriteF64LE(std::FILE* f, double v);
bool WriteI16BE(std::FILE* f, std::int16_t v);
bool WriteI32BE(std::FILE* f, std::int32_t v);
bool WriteU32BE(std::FILE* f, std::uint32_t v);
bool WriteF32BE(std::FILE* f, float v);
bool WriteF64BE(std::FILE* f, double v);

// ---------------------------------------------------------------------------
// Line reading. Both fold "\r\n" into "\n".
// Like fgets: at most size - 1 characters, the newline kept; null at the end.
char* ReadLine(char* buffer, int size, std::FILE* f);
// The whole line without its line end; false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line);

// ---------------------------------------------------------------------------
// Paths. Names read from files may use '\\', carry a drive letter ("C:") and
// differ in letter case from the file on disk.
struct PathParts {
  std::string drive;   // "C:" or empty
  std::string folder;  // with its trailing '/', or empty
  std::string name;    // without extension
  std::string ext;     // with its '.', or empty
};
std::string ToSlashes(const std::string& path);    // every '\\' becomes '/'
bool HasDriveLetter(const std::string& path);      // "C:..." (either separator)
PathParts SplitPath(const std::string& path);      // accepts both separators
std::string FolderOf(const std::string& path);     // with trailing '/', or empty
std::string FileNameOf(const std::string& path);   // name and extension
std::string BaseNameOf(const std::string& path);   // name without extension
std::string ExtensionOf(const std::string& path);  // with its '.', or empty
std::string ReplaceExtension(const std::string& path, const std::string& ext);
std::string JoinPath(const std::string& folder, const std::string& name);
bool FileExists(const std::string& path);  // a regular file
bool FolderExists(const std::string& path);
// Finds an existing file whose path equals `path` up to letter case, folder by
// folder; the exact path wins. Empty when there is none.
std::string FindNoCase(const std::string& path);
// Resolves a file name read from a file: separators normalised, a relative
// name taken in `baseFolder`, a name with a drive letter tried without it and
// then by its file name in `baseFolder` (so is an absolute name that does not
// exist here); each with the letter-case fallback.
// Returns the existing file, or (found false) the normalised candidate.
std::string ResolveFileName(const std::string& name, const std::string& baseFolder,
                            bool* found = nullptr);

// ---------------------------------------------------------------------------
// The file object that the text reader returns: a local file or the bytes of
// a web address held in memory. Open flags keep the classic numeric values so
// that callers pass them through unchanged.
class File {
public:
  enum : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000
  };
  enum SeekFrom { begin = 0, current = 1, end = 2 };

  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens a local file; null with the reason in *error on failure.
  static std::unique_ptr<File> OpenLocal(const std::string& path, unsigned flags,
                                         std::string* error = nullptr);
  // A read-only file over bytes already in memory (a downloaded document).
  static std::unique_ptr<File> FromBytes(std::string bytes, const std::string& name);

  // Bytes as they are; returns the count read (0 at the end or on error).
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
  virtual bool Write(const void* buffer, std::size_t n) = 0;
  // Next line with its newline kept, at most size - 1 characters ("\r\n" read
  // as "\n"); null at the end of the file or on a read error, the buffer
  // then left as it was.
  char* ReadString(char* buffer, int size);
  // Next whole line without its line end; false at the end of the file.
  bool ReadString(std::string& line);
  bool WriteString(const char* text);
  bool WriteString(const std::string& text) { return Write(text.data(), text.size()); }

  virtual std::uint64_t GetPosition() const = 0;
  // Returns the new position, or -1 when the position is not possible.
  virtual std::int64_t Seek(std::int64_t offset, int from) = 0;
  void SeekToBegin() { Seek(0, begin); }
  std::uint64_t SeekToEnd() { return static_cast<std::uint64_t>(Seek(0, end)); }
  virtual std::uint64_t GetLength() const = 0;
  virtual void Flush() {}
  virtual void Close() = 0;
  virtual bool Error() const = 0;  // a read or write failed
  const std::string& GetFilePath() const { return path_; }

protected:
  File() = default;
  // Byte-wise access for the line readers: -1 at the end.
  virtual int GetByte() = 0;
  virtual int PeekByte() = 0;
  std::string path_;
};

}  // namespace platform
