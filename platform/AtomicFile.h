#pragma once
// The one way every writer of this program writes a file: the bytes go to a
// temporary file with a unique name in the target's folder, which is flushed
// and renamed over the target only when everything was written. On any
// failure (or when the object is destroyed without Commit) the temporary is
// removed and the old file stays as it was.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class AtomicFileSet;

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
  // Opens the file as a member of batch, whose folder must hold path: the
  // temporary lies in the batch's hidden folder, and Commit hands the whole
  // file to the batch without a sync or a rename of its own. The batch's
  // Commit makes all its members durable with one sync and moves them into
  // place by order (a later order replaces an earlier file of the same
  // name; -1 keeps the order of the hand-overs). A member that fails is
  // removed alone; the batch's other members go on. Members are committed
  // or abandoned before their batch; they may be written on any thread.
  std::FILE* Open(const std::string& path, const char* mode, AtomicFileSet& batch, long order = -1);
  std::FILE* Get() const { return file_; }
  bool IsOpen() const { return file_ != nullptr; }

  // Writes; a failed write is remembered and makes Commit fail.
  bool Write(const void* buf, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  bool WriteAt(int64_t offset, const void* buf, size_t n);
  // printf-style text.
  bool Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Flushes, syncs, closes and renames over the target (a batch member is
  // handed to its batch instead); false (the target untouched) on any error.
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
  // Test seam: every Commit from now on waits ms before its sync, as a
  // loaded disk does (0: off).
  static void DelaySyncForTesting(int ms);

private:
  std::FILE* file_ = nullptr;
  std::string path_, temp_, error_;
  bool ok_ = true;
  // A batch member: its batch, the temporary's name in the batch's folder
  // and the target's name.
  AtomicFileSet* batch_ = nullptr;
  std::string memberTemp_, memberName_;
  long order_ = -1;
};

// Many files of one folder written as one: each file goes whole into a
// temporary folder inside the target folder; Commit makes them durable with
// one sync of the file system and moves them into place (replacing files of
// the same names). Until Commit nothing that Add wrote is in the folder, and
// a failed Add or Commit (or the object destroyed without Commit) removes the
// temporary folder: no file of the set half-written, none left behind. For
// exports of thousands of small files, where one sync per file costs more
// than the writing (AddMany: one directory operation per new file). Files
// streamed through AtomicFile members (see AtomicFile::Open with a batch)
// share the sync and the moves but fail alone. Add, AddMany, members and
// Commit may be called from several threads.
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
  // The files added and handed over so far.
  int Count() const;
  // After Commit: the names of the files added or handed over that are not
  // in place (all of them when the set could not be made durable).
  const std::vector<std::string>& NotMoved() const { return notMoved_; }

  // Test seam: when set, the next Commit finds the file system failing to
  // make the files durable.
  static void FailSyncForTesting(bool on);

private:
  friend class AtomicFile;
  struct Entry {
    std::string temp, name;  // in the temporary folder, in the target folder
    long order;
    long seq;
  };
  bool Fail(const std::string& why);
  // The target folder's entries that a file of the set may not replace
  // (folders, read-only files) and the modes of its other files, read once
  // at the first file: one listing in place of a look-up per file. False
  // with why when name may not be written; else the mode to give it (0:
  // new).
  bool CheckTarget(const std::string& name, unsigned* mode, std::string* why);
  void ReadTargets();
  // A member's temporary: created in the temporary folder, its fd.
  int OpenMember(const std::string& path, unsigned* mode, std::string* name, std::string* temp,
                 std::string* why);
  bool HandOver(const std::string& temp, const std::string& name, long order, std::string* why);
  void DropMember(const std::string& temp);
  // Writes bytes to a new file name of the folder dirFd (with the given mode
  // when keepMode, else as fopen would) and starts its write-back; 0 or the
  // errno; *made when the file was created (and must be removed on failure).
  static int WriteNew(int dirFd, const std::string& name, std::string_view bytes, unsigned mode,
                      bool keepMode, bool* made);
  std::string folder_, temp_, error_;
  std::vector<Entry> entries_;
  std::vector<std::string> notMoved_;
  std::vector<std::string> inPlace_;  // made new in the folder itself (AddMany)
  std::vector<std::pair<std::string, unsigned>> targets_;  // sorted by name
  bool targetsRead_ = false;
  int tempFd_ = -1;
  int folderFd_ = -1;
  bool failed_ = false, closed_ = false;
  long seq_ = 0;
  struct Lock;
  std::unique_ptr<Lock> lock_;
};

// Writes bytes to path atomically; true on success, else why in *error.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

}  // namespace platform
