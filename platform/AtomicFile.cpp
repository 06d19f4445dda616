/*
 * Writes files so that a reader finds either the old content or the whole new one. A single file
 * goes through Open, Write and Commit: the bytes reach a temporary beside the target, are synced,
 * and a rename puts them under the final name. A set gathers files in a hidden folder inside the
 * target folder, syncs once for all and then renames each; members opened on a set join it through
 * OpenMember and HandOver. A failed write is remembered rather than reported at once, so the
 * result of Commit is the one that counts. The set's mutex guards its lists, flags and
 * descriptors, while most bytes are written outside it.
 */
#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace platform {
namespace {
std::atomic<int> g_failAfter{0};  // 0: off
std::atomic<bool> g_failSync{false};
std::atomic<int> g_syncDelayMs{0};  // 0: off

// Counts one write and tells whether it is the one to fail. With the counter at 3 two calls pass,
// the third returns true and leaves 0, after which nothing fails. The exchange reloads n when
// another thread got in between, so one thread alone sees the step from 1 to 0.
bool InjectedFailure() {
  int n = g_failAfter.load(std::memory_order_relaxed);
  while (n > 0)
    if (g_failAfter.compare_exchange_weak(n, n - 1)) return n == 1;
  return false;
}

// A new file of a name no other has: base + ".~" and six letters, created
// with O_EXCL (a name taken is tried again) relative to dir (AT_FDCWD: base
// is a path). The mode is the one fopen would give (0666 less the umask,
// applied by the system: the process umask is never read, which would
// change it for every thread for a moment), open for reading and writing
// (a "w+b" stream reads back what it wrote). Returns the fd, or -1 with
// errno set.
int CreateUnique(int dir, const std::string& base, std::string* made) {
  static std::atomic<uint64_t> counter{0};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Counter, process id and clock are mixed so that threads and processes working in the same
    // folder rarely try the same name. O_EXCL, not the mixing, is what guarantees that the name is
    // new.
    uint64_t x = counter.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
    x ^= uint64_t(::getpid()) << 32;
    x ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    std::string name = base + ".~";
    // Takes six base-62 digits, lowest first: x = 63 gives 1, 1, 0, 0, 0, 0 and so "bbaaaa".
    for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *made = std::move(name);
      return fd;
    }
    // Only a taken name is worth another try; a missing folder or a lacking permission would fail
    // the same way for any name.
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of bytes to fd; 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
  // repeated. Empty bytes return 0 without a call.
  while (done < bytes.size()) {
    if (InjectedFailure()) return ENOSPC;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += std::size_t(n);
  }
  return 0;
}

// Starts the system writing a finished file to the disk without waiting
// for it, so that a later sync of many files finds most of them written.
void StartWriteBack(int fd) {
#ifdef __linux__
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}
}  // namespace

void AtomicFile::FailWriteAfterForTesting(int n) { g_failAfter = n; }

void AtomicFile::DelaySyncForTesting(int ms) { g_syncDelayMs = ms; }

AtomicFile::~AtomicFile() { Abandon(); }

// A file still open in this object is abandoned first. The target is checked before the temporary
// is made, so a refusal leaves nothing behind. On success the stream belongs to this object, and
// Commit or Abandon closes it.
std::FILE* AtomicFile::Open(const std::string& path, const char* mode) {
  Abandon();
  error_.clear();
  if (path.empty() || !mode) {
    error_ = "no file name";
    return nullptr;
  }
  // A file marked read-only is not replaced (the rename below would replace
  // it whatever its permissions say).
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Any write bit lets the file pass: 0644 is replaced, 0444 is refused.
  if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    error_ = "the file is read-only";
    Log(LogLevel::Warning, "%s is read-only; it is not replaced", path.c_str());
    return nullptr;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error_ = "a folder of that name exists";
    return nullptr;
  }
  std::string tmpl;
  int fd = CreateUnique(AT_FDCWD, path, &tmpl);
  if (fd < 0) {
    // errno is saved before the string work below, which may change it.
    const int e = errno;
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    error_ = "the folder " + folder + " cannot be written: " + std::strerror(e);
    Log(LogLevel::Warning, "cannot create a temporary file beside %s: %s", path.c_str(),
        std::strerror(e));
    return nullptr;
  }
  // Keep the target's permissions when it exists.
  if (exists) ::fchmod(fd, st.st_mode & 07777);
  // From here the stream owns fd and fclose closes it. When fdopen fails nothing owns it yet, so
  // descriptor and temporary are both cleaned up by hand.
  file_ = ::fdopen(fd, mode);
  if (!file_) {
    error_ = std::strerror(errno);
    ::close(fd);
    ::unlink(tmpl.c_str());
    return nullptr;
  }
  path_ = path;
  temp_ = tmpl;
  ok_ = true;
  return file_;
}

// Same contract as the plain Open, but the batch checks the target and creates the temporary. A
// failure here is told in error_ and does not fail the batch.
std::FILE* AtomicFile::Open(const std::string& path, const char* mode, AtomicFileSet& batch,
                            long order) {
  Abandon();
  error_.clear();
  if (path.empty() || !mode) {
    error_ = "no file name";
    return nullptr;
  }
  unsigned keep = 0;
  std::string name, temp;
  const int fd = batch.OpenMember(path, &keep, &name, &temp, &error_);
  if (fd < 0) {
    Log(LogLevel::Warning, "%s is not written: %s", path.c_str(), error_.c_str());
    return nullptr;
  }
  // keep is the target's full st_mode, or 0 for a new file. The mask drops the file type: 0100644
  // becomes 0644.
  if (keep) ::fchmod(fd, mode_t(keep) & 07777);
  file_ = ::fdopen(fd, mode);
  if (!file_) {
    error_ = std::strerror(errno);
    ::close(fd);
    batch.DropMember(temp);
    return nullptr;
  }
  // Members are many files written at once: a large buffer passes each to
  // the system in a few writes.
  std::setvbuf(file_, nullptr, _IOFBF, std::size_t(1) << 20);
  path_ = path;
  // The full path serves TempPath; removal and hand-over use memberTemp_, which is relative to the
  // batch's folder.
  temp_ = batch.temp_ + temp;
  batch_ = &batch;
  memberTemp_ = temp;
  memberName_ = name;
  order_ = order;
  ok_ = true;
  return file_;
}

// ok_ stays false after the first failure, so later calls write nothing more and Commit refuses
// the file. A short fwrite counts as a failure.
bool AtomicFile::Write(const void* buf, size_t n) {
  if (!file_) return false;
  if (InjectedFailure()) ok_ = false;
  if (ok_ && n > 0 && std::fwrite(buf, 1, n, file_) != n) ok_ = false;
  return ok_;
}

// Leaves the stream just behind the bytes written, so a following Write goes on from there and not
// from the old end. If the seek fails ok_ is cleared first, which keeps Write from putting the
// bytes at a wrong place.
bool AtomicFile::WriteAt(int64_t offset, const void* buf, size_t n) {
  if (!file_) return false;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) ok_ = false;
  return Write(buf, n);
}

// The text is formatted whole and passed on as one Write, so it also counts as one for the failure
// counter.
bool AtomicFile::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatV(fmt, ap);
  va_end(ap);
  return Write(s);
}

// The order matters: fflush hands the stream's buffer to the system, fsync brings it to the disk,
// and only then does the rename make it visible. Renaming first could leave the target's name on
// an incomplete file after a crash. Whatever the result, the object is closed afterwards and a
// second Commit returns false.
bool AtomicFile::Commit() {
  if (!file_) return false;
  bool ok = ok_ && std::fflush(file_) == 0 && !std::ferror(file_);
  if (const int delay = g_syncDelayMs.load(std::memory_order_relaxed); delay > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  // A member only starts its write-back, since its batch syncs later. For a single file, fsync
  // answering EINVAL means that syncing is not supported there and is not taken as a failure.
  if (ok && batch_)
    StartWriteBack(::fileno(file_));  // the batch syncs once for all
  else if (ok)
    ok = ::fsync(::fileno(file_)) == 0 || errno == EINVAL;
  int e = ok ? 0 : errno;
  // fclose stands first in the condition so that the stream is closed even when ok is already
  // false. It can also report a late write error, which then stops the rename.
  ok = (std::fclose(file_) == 0) && ok;
  if (!ok && !e) e = errno;
  file_ = nullptr;
  std::string why;
  if (ok && batch_) {
    // From a successful hand-over on, the batch owns the temporary and moves or removes it.
    ok = batch_->HandOver(memberTemp_, memberName_, order_, &why);
  } else if (ok) {
    ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok) e = errno;
  }
  if (!ok) {
    error_ = !why.empty() ? why
             : e          ? std::string("writing failed: ") + std::strerror(e)
                          : "writing failed";
    Log(LogLevel::Warning, "writing %s failed; the old file is kept", path_.c_str());
    if (batch_)
      batch_->DropMember(memberTemp_);
    else
      ::unlink(temp_.c_str());
  }
  temp_.clear();
  path_.clear();
  batch_ = nullptr;
  return ok;
}

// Runs from the destructor and at the start of each Open, so it must cope with nothing being open:
// after Commit file_ is null and no file is touched. error_ is kept, so the reason of a failure
// can still be read.
void AtomicFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    if (batch_)
      batch_->DropMember(memberTemp_);
    else
      ::unlink(temp_.c_str());
  }
  temp_.clear();
  path_.clear();
  batch_ = nullptr;
  ok_ = true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFile f;
  bool ok = f.Open(path, "wb") != nullptr;
  if (ok) {
    // The result can be ignored here because Commit fails after a failed write.
    f.Write(bytes);
    ok = f.Commit();
  }
  if (!ok && error) *error = f.Error();
  return ok;
}

// Guards the set's lists, flags and descriptors. It is not recursive, so a method holding it must
// let go before calling Abandon.
struct AtomicFileSet::Lock {
  std::mutex m;
};

void AtomicFileSet::FailSyncForTesting(bool on) { g_failSync = on; }

// A constructor cannot return a failure, so it is kept in failed_, and Add, AddMany and Commit
// then return false. The temporary folder lies inside the target folder so that the later renames
// stay within one file system.
AtomicFileSet::AtomicFileSet(const std::string& folder)
    : folder_(folder), lock_(std::make_unique<Lock>()) {
  if (folder_.empty()) folder_ = "./";
  if (folder_.back() != '/') folder_ += '/';
  std::string tmpl = folder_ + ".lv_set.~XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    const int e = errno;
    Fail("the folder " + folder_ + " cannot be written: " + std::strerror(e));
    return;
  }
  temp_ = tmpl + "/";
  // Files are created, moved and removed relative to these two descriptors, not by building paths
  // again.
  tempFd_ = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tempFd_ < 0)
    Fail(std::string("the temporary folder cannot be opened: ") + std::strerror(errno));
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) Fail("the folder " + folder_ + " cannot be opened: " + std::strerror(errno));
}

AtomicFileSet::~AtomicFileSet() { Abandon(); }

int AtomicFileSet::Count() const {
  std::lock_guard<std::mutex> hold(lock_->m);
  return int(entries_.size() + inPlace_.size());
}

// Called with the lock held.
bool AtomicFileSet::Fail(const std::string& why) {
  if (!failed_) {
    error_ = why;
    Log(LogLevel::Warning, "%s: %s; nothing of the set is written", folder_.c_str(), why.c_str());
  }
  failed_ = true;
  return false;
}

// Called with the lock held.
bool AtomicFileSet::CheckTarget(const std::string& name, unsigned* mode, std::string* why) {
  const std::string target = folder_ + name;
  if (!targetsRead_) ReadTargets();
  // A binary search, which relies on ReadTargets having sorted the list by name.
  const auto it = std::lower_bound(
      targets_.begin(), targets_.end(), name,
      [](const std::pair<std::string, unsigned>& t, const std::string& n) { return t.first < n; });
  const bool exists = it != targets_.end() && it->first == name;
  *mode = exists ? it->second : 0;
  if (exists && S_ISDIR(mode_t(*mode))) {
    *why = target + ": a folder of that name exists";
    return false;
  }
  if (exists && S_ISREG(mode_t(*mode)) && (*mode & 0222) == 0) {
    *why = target + ": the file is read-only";
    return false;
  }
  return true;
}

// Adding the same name twice fails the set, because O_EXCL refuses the second file in the
// temporary folder.
bool AtomicFileSet::Add(const std::string& name, std::string_view bytes) {
  std::unique_lock<std::mutex> hold(lock_->m);
  if (failed_ || closed_) return false;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail("\"" + name + "\" is no plain file name");
  const std::string target = folder_ + name;
  unsigned mode = 0;
  std::string why;
  if (!CheckTarget(name, &mode, &why)) return Fail(why);
  const int fd = ::openat(tempFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          mode ? (mode & 07777) : 0666);
  if (fd < 0) return Fail(target + ": " + std::strerror(errno));
  // Recorded before the bytes are written, so that Abandon also removes a file whose writing
  // failed. The lock is then released to let other threads write at the same time.
  entries_.push_back({name, name, -1, seq_++});
  hold.unlock();
  // The mode given to openat is reduced by the umask; fchmod sets the target's exact permissions.
  if (mode) ::fchmod(fd, mode & 07777);
  int e = WriteAll(fd, bytes);
  if (!e && !bytes.empty()) StartWriteBack(fd);
  if (::close(fd) != 0 && !e) e = errno;
  if (e) {
    hold.lock();
    return Fail(target + ": writing failed: " + std::strerror(e));
  }
  return true;
}

// Uses no member of the set, so the parallel loop of AddMany can call it without further locking.
int AtomicFileSet::WriteNew(int dirFd, const std::string& name, std::string_view bytes,
                            unsigned mode, bool keepMode, bool* made) {
  *made = false;
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          keepMode ? mode_t(mode & 07777) : mode_t(0666));
  if (fd < 0) return errno;
  *made = true;
  if (keepMode) ::fchmod(fd, mode_t(mode & 07777));
  int e = WriteAll(fd, bytes);
  if (!e && !bytes.empty()) StartWriteBack(fd);
  if (::close(fd) != 0 && !e) e = errno;
  return e;
}

// Holds the lock for the whole call, so other calls on the set wait until all files are written.
bool AtomicFileSet::AddMany(const std::vector<std::string>& names,
                            const std::vector<std::string>& bytes) {
  std::unique_lock<std::mutex> hold(lock_->m);
  if (failed_ || closed_) return false;
  if (names.size() != bytes.size()) return Fail("a file without its bytes");
  {
    // Sorting brings equal names together: a, b, a becomes a, a, b and the first pair is found.
    // Names already in the set take part, since two files made under one name could not both be
    // kept. The views point into strings that do not change within this block.
    std::vector<std::string_view> all;
    all.reserve(entries_.size() + inPlace_.size() + names.size());
    for (const Entry& e : entries_) all.push_back(e.name);
    all.insert(all.end(), inPlace_.begin(), inPlace_.end());
    all.insert(all.end(), names.begin(), names.end());
    std::sort(all.begin(), all.end());
    const auto twice = std::adjacent_find(all.begin(), all.end());
    if (twice != all.end()) return Fail("\"" + std::string(*twice) + "\" is in the set twice");
  }
  const long n = long(names.size());
  std::vector<unsigned char> exists(std::size_t(n), 0);
  std::vector<unsigned> modes(std::size_t(n), 0);
  for (long i = 0; i < n; ++i) {
    const std::string& name = names[std::size_t(i)];
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
      return Fail("\"" + name + "\" is no plain file name");
    std::string why;
    if (!CheckTarget(name, &modes[std::size_t(i)], &why)) return Fail(why);
    // A mode of 0 means new, as the mode of an existing file always holds its type bits.
    exists[std::size_t(i)] = modes[std::size_t(i)] != 0;
  }
  // 1: made in place, 2: made in the temporary folder.
  std::vector<unsigned char> where(std::size_t(n), 0), madeAt(std::size_t(n), 0);
  // Each thread writes only the slots of its own index, so these arrays need no lock. They hold
  // whole bytes because vector<bool> packs neighbours into one word, where such writes would
  // collide.
  std::vector<int> errors(std::size_t(n), 0);
  // An OpenMP loop cannot be left early; after an error the remaining rounds just pass through.
  std::atomic<bool> stop{false};
  const int folderFd = folderFd_, tempFd = tempFd_;
#pragma omp parallel for schedule(dynamic, 64)
  for (long i = 0; i < n; ++i) {
    if (stop.load(std::memory_order_relaxed)) continue;
    const std::size_t k = std::size_t(i);
    bool made = false;
    int e = 0;
    if (!exists[k]) {
      e = WriteNew(folderFd, names[k], bytes[k], 0, false, &made);
      if (made) where[k] = 1;
    }
    // An old file (or one that came meanwhile) is replaced only on Commit.
    if (exists[k] || (!made && e == EEXIST)) {
      // This result replaces e, so an EEXIST from the first try is forgotten when the second
      // succeeds.
      e = WriteNew(tempFd, names[k], bytes[k], modes[k], exists[k], &made);
      if (made) where[k] = 2;
    }
    if (e) {
      errors[k] = e;
      madeAt[k] = made;
      stop.store(true, std::memory_order_relaxed);
    }
  }
  // Files made are recorded before errors are reported, including those whose writing failed, so
  // that Abandon finds them all.
  for (long i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    if (where[k] == 1) inPlace_.push_back(names[k]);
    if (where[k] == 2) entries_.push_back({names[k], names[k], -1, seq_++});
  }
  // Reports the failure with the lowest index, which need not be the first in time.
  for (long i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    if (errors[k])
      return Fail(folder_ + names[k] + ": " + (madeAt[k] ? "writing failed: " : "") +
                  std::strerror(errors[k]));
  }
  return true;
}

// Folders are compared as text: for the folder "out/" the path "out/a.txt" fits and "./out/a.txt"
// does not. Failures go to why and not through Fail, so the rest of the set goes on.
int AtomicFileSet::OpenMember(const std::string& path, unsigned* mode, std::string* name,
                              std::string* temp, std::string* why) {
  const std::size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string("./") : path.substr(0, cut + 1);
  *name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name->empty() || *name == "." || *name == ".." || folder != folder_) {
    *why = path + ": not a file of the folder " + folder_;
    return -1;
  }
  {
    std::lock_guard<std::mutex> hold(lock_->m);
    if (tempFd_ < 0 || closed_) {
      *why = error_.empty() ? "the folder " + folder_ + " cannot be written" : error_;
      return -1;
    }
    if (!CheckTarget(*name, mode, why)) return -1;
  }
  // Members' temporaries begin with '.', which no added file of a set
  // does in practice; O_EXCL keeps them apart in any case.
  const int fd = CreateUnique(tempFd_, ".m", temp);
  if (fd < 0) *why = path + ": " + std::strerror(errno);
  return fd;
}

// Refused once the set is closed, because its entries have then been moved or dropped; the
// member's Commit reports why and drops its temporary.
bool AtomicFileSet::HandOver(const std::string& temp, const std::string& name, long order,
                             std::string* why) {
  std::lock_guard<std::mutex> hold(lock_->m);
  if (closed_ || tempFd_ < 0) {
    *why = "the set of files was closed before the file was whole";
    return false;
  }
  entries_.push_back({temp, name, order, seq_++});
  return true;
}

void AtomicFileSet::DropMember(const std::string& temp) {
  std::lock_guard<std::mutex> hold(lock_->m);
  if (tempFd_ >= 0) ::unlinkat(tempFd_, temp.c_str(), 0);
}

void AtomicFileSet::ReadTargets() {
  // Set before the listing, so a folder that cannot be read is not tried again and counts as
  // having no entries.
  targetsRead_ = true;
  DIR* d = ::opendir(folder_.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, 0) == 0) targets_.push_back({n, unsigned(st.st_mode)});
  }
  ::closedir(d);
  std::sort(targets_.begin(), targets_.end());
}

// Runs once: sync, sort, move, then clean up through Abandon. A failure up to the sync moves
// nothing, while a failed move leaves the files already moved in place and names the others in
// NotMoved.
bool AtomicFileSet::Commit() {
  std::unique_lock<std::mutex> hold(lock_->m);
  notMoved_.clear();
  // The names are copied before Abandon clears the lists, and the lock is released because Abandon
  // takes it itself.
  auto none = [&] {
    for (const Entry& e : entries_) notMoved_.push_back(e.name);
    notMoved_.insert(notMoved_.end(), inPlace_.begin(), inPlace_.end());
    hold.unlock();
    Abandon();
    return false;
  };
  if (failed_ || tempFd_ < 0 || closed_) return none();
  closed_ = true;
  if (entries_.empty() && inPlace_.empty()) {
    hold.unlock();
    Abandon();
    return true;
  }
  // One sync for the whole set (the files share the file system); the
  // members' writing to the disk was started as each was finished.
  int e = g_failSync.exchange(false) ? EIO : 0;
#ifdef __linux__
  if (!e && ::syncfs(tempFd_) != 0) e = errno;
#else
  if (!e) ::sync();
#endif
  if (e) {
    Fail(std::string("the files cannot be made durable: ") + std::strerror(e));
    return none();
  }
  // By order; the same name given later replaces the earlier.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.order != b.order ? a.order < b.order : a.seq < b.seq;
  });
  const int dir = folderFd_;
  for (const Entry& e : entries_) {
    // One failed move does not stop the others.
    if (dir >= 0 && ::renameat(tempFd_, e.temp.c_str(), dir, e.name.c_str()) == 0) continue;
    notMoved_.push_back(e.name);
  }
  // Syncs the folder itself, so that the new names last as the contents do.
  if (dir >= 0) ::fsync(dir);
  // Files made in place are whole and durable with the others: they stay.
  inPlace_.clear();
  const size_t total = entries_.size();
  if (!notMoved_.empty())
    Fail(std::to_string(notMoved_.size()) + " of " + std::to_string(total) +
         " files could not be moved into place (the first: " + notMoved_.front() + ")");
  const bool ok = notMoved_.empty();
  hold.unlock();
  Abandon();
  return ok;
}

// Can be called again at no cost, since descriptors and lists are reset. The files go first
// because rmdir removes only an empty folder.
void AtomicFileSet::Abandon() {
  std::lock_guard<std::mutex> hold(lock_->m);
  closed_ = true;
  if (tempFd_ >= 0) {
    // After Commit the moved files are no longer here and unlinkat simply fails for them; those
    // not moved are removed.
    for (const Entry& e : entries_) ::unlinkat(tempFd_, e.temp.c_str(), 0);
    ::close(tempFd_);
    tempFd_ = -1;
  }
  if (folderFd_ >= 0) {
    for (const std::string& n : inPlace_) ::unlinkat(folderFd_, n.c_str(), 0);
    ::close(folderFd_);
    folderFd_ = -1;
  }
  inPlace_.clear();
  entries_.clear();
  if (!temp_.empty()) ::rmdir(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
