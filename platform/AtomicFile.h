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
#include <utility>
#include <vector>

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

// Many files of one folder written as one: each file goes whole into a
// temporary folder inside the target folder; Commit makes them durable with
// one sync of the file system and moves them into place (replacing files of
// the same names). Until Commit nothing that Add wrote is in the folder, and
// a failed Add or Commit (or the object destroyed without Commit) removes the
// temporary folder: no file of the set half-written, none left behind. For
// exports of thousands of small files, where one sync per file costs more
// than the writing (AddMany: one directory operation per new file).
class AtomicFileSet {
public:
  explicit AtomicFileSet(const std::string& folder);
  ~AtomicFileSet();
  AtomicFileSet(const AtomicFileSet&) = delete;
  AtomicFileSet& operator=(const AtomicFileSet&) = delete;
  // A plain file name (no separator); false (the set failed) when it cannot
  // be written or its target is read-only or a folder.
  bool Add(const std::string& name, std::string_view bytes);
  // Many files at once, written on several threads: names[i] gets bytes[i].
  // Every name is checked before anything is written. A name new to the
  // folder is made in place under its own name (one directory operation,
  // no rename: nothing the folder held can be lost by it); a name the folder
  // holds goes through the temporary folder as with Add. The new files are
  // thus in the folder before Commit, so they suit files that only files of
  // the set added later refer to (an index page added last lands after
  // them); a failed Add or Commit, or Abandon, removes them again. False
  // when the set failed.
  bool AddMany(const std::vector<std::string>& names, const std::vector<std::string>& bytes);
  // False when an Add failed or the files cannot be made durable or moved.
  bool Commit();
  void Abandon();
  const std::string& Error() const { return error_; }
  int Count() const { return int(names_.size() + inPlace_.size()); }

private:
  bool Fail(const std::string& why);
  // Checks a name against the folder; false (the set failed) when it may
  // not be written, else whether a file of that name exists in *exists.
  bool CheckName(const std::string& name, bool* exists, unsigned* mode);
  // Writes bytes to a new file of the folder dirFd (with the given mode when
  // keepMode, else as fopen would); 0 or the errno; *made when the file was
  // created (and must be removed on failure).
  static int WriteNew(int dirFd, const std::string& name, std::string_view bytes, unsigned mode,
                      bool keepMode, bool* made);
  // The target folder's entries that a file of the set may not replace
  // (folders, read-only files) and the modes of its other files, read once
  // at the first Add: one listing in place of a look-up per file.
  void ReadTargets();
  std::string folder_, temp_, error_;
  std::vector<std::string> names_;    // in the temporary folder, moved on Commit
  std::vector<std::string> inPlace_;  // made new in the folder itself
  std::vector<std::pair<std::string, unsigned>> targets_;  // sorted by name
  bool targetsRead_ = false;
  int tempFd_ = -1;
  int folderFd_ = -1;
  bool failed_ = false;
};

// Writes bytes to path atomically; true on success, else why in *error.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace platform
