#pragma once
// The one way every writer of this program writes a file: the bytes go to a
// temporary file with a unique name in the target's folder, which is flushed
// and renamed over the target only when everything was written. On any
// failure (or when the object is destroyed without Commit) the temporary is
// removed and the old file stays as it was.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class AtomicFile {
public:
  AtomicFile() = default;
  explicit AtomicFile(const std::string& path, const char* mode = "wb") { Open(path, mode); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Opens the temporary for the target path; mode is an fopen mode for writing
  // ("w", "wb", "w+b"). Returns the stream, nullptr on failure.
  std::FILE* Open(const std::string& path, const char* mode = "wb");
  std::FILE* Get() const { return file_; }
  bool IsOpen() const { return file_ != nullptr; }

  // Writes; a failed write is remembered and makes Commit fail.
  bool Write(const void* buf, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  bool WriteAt(int64_t offset, const void* buf, size_t n);
  // printf-style text.
  bool Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Flushes, syncs, closes and renames over the target; false (the target
  // untouched) on any error.
  bool Commit();
  // Closes and removes the temporary; the target is untouched.
  void Abandon();

  // Why the last Open or Commit failed, in words for a message ("the file
  // is read-only", "the folder ... cannot be written: Permission denied").
  const std::string& Error() const { return error_; }

  // The temporary's path while open (tests).
  const std::string& TempPath() const { return temp_; }

  // Test seam: when set, the n-th Write from now on (counting from 1) fails
  // as a full disk would.
  static void FailWriteAfterForTesting(int n);

private:
  std::FILE* file_ = nullptr;
  std::string path_, temp_, error_;
  bool ok_ = true;
};

// Writes bytes to path atomically; true on success, else why in *error.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace platform
