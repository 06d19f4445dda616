#include "platform/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace platform {
namespace {
std::atomic<int> g_failAfter{0};  // 0: off

bool InjectedFailure() {
  int left = g_failAfter.load(std::memory_order_relaxed);
  while (left > 0 && !g_failAfter.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

// Permissions a new file gets from the process umask, as fopen would give.
mode_t DefaultMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}
}  // namespace

void AtomicFile::FailWriteAfterForTesting(int n) { g_failAfter = n; }

AtomicFile::~AtomicFile() { Abandon(); }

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
  if (exists && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    error_ = "the file is read-only";
    Log(LogLevel::Warning, "%s is read-only; it is not replaced", path.c_str());
    return nullptr;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    error_ = "a folder of that name exists";
    return nullptr;
  }
  std::string tmpl = path + ".~XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    const int e = errno;
    const std::size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    error_ = "the folder " + folder + " cannot be written: " + std::strerror(e);
    Log(LogLevel::Warning, "cannot create a temporary file beside %s: %s", path.c_str(),
        std::strerror(e));
    return nullptr;
  }
  // Keep the target's permissions when it exists, else those fopen would give.
  if (exists)
    ::fchmod(fd, st.st_mode & 07777);
  else
    ::fchmod(fd, DefaultMode());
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

bool AtomicFile::Write(const void* buf, size_t n) {
  if (!file_) return false;
  if (InjectedFailure()) ok_ = false;
  if (ok_ && n > 0 && std::fwrite(buf, 1, n, file_) != n) ok_ = false;
  return ok_;
}

bool AtomicFile::WriteAt(int64_t offset, const void* buf, size_t n) {
  if (!file_) return false;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) ok_ = false;
  return Write(buf, n);
}

bool AtomicFile::Printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = StrFormatV(fmt, ap);
  va_end(ap);
  return Write(s);
}

bool AtomicFile::Commit() {
  if (!file_) return false;
  bool ok = ok_ && std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok) ok = ::fsync(::fileno(file_)) == 0 || errno == EINVAL;
  int e = ok ? 0 : errno;
  ok = (std::fclose(file_) == 0) && ok;
  if (!ok && !e) e = errno;
  file_ = nullptr;
  if (ok) {
    ok = std::rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok) e = errno;
  }
  if (!ok) {
    error_ = e ? std::string("writing failed: ") + std::strerror(e) : "writing failed";
    Log(LogLevel::Warning, "writing %s failed; the old file is kept", path_.c_str());
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  path_.clear();
  return ok;
}

void AtomicFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(temp_.c_str());
  }
  temp_.clear();
  path_.clear();
  ok_ = true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFile f;
  bool ok = f.Open(path, "wb") != nullptr;
  if (ok) {
    f.Write(bytes);
    ok = f.Commit();
  }
  if (!ok && error) *error = f.Error();
  return ok;
}

AtomicFileSet::AtomicFileSet(const std::string& folder) : folder_(folder) {
  if (folder_.empty()) folder_ = "./";
  if (folder_.back() != '/') folder_ += '/';
  std::string tmpl = folder_ + ".lv_set.~XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    const int e = errno;
    Fail("the folder " + folder_ + " cannot be written: " + std::strerror(e));
    return;
  }
  temp_ = tmpl + "/";
  tempFd_ = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (tempFd_ < 0)
    Fail(std::string("the temporary folder cannot be opened: ") + std::strerror(errno));
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) Fail("the folder " + folder_ + " cannot be opened: " + std::strerror(errno));
}

AtomicFileSet::~AtomicFileSet() { Abandon(); }

bool AtomicFileSet::Fail(const std::string& why) {
  if (!failed_) {
    error_ = why;
    Log(LogLevel::Warning, "%s: %s; nothing of the set is written", folder_.c_str(), why.c_str());
  }
  failed_ = true;
  return false;
}

bool AtomicFileSet::CheckName(const std::string& name, bool* exists, unsigned* mode) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail("\"" + name + "\" is no plain file name");
  if (!targetsRead_) ReadTargets();
  const auto it = std::lower_bound(
      targets_.begin(), targets_.end(), name,
      [](const std::pair<std::string, unsigned>& t, const std::string& n) { return t.first < n; });
  *exists = it != targets_.end() && it->first == name;
  *mode = *exists ? it->second : 0;
  if (*exists && S_ISDIR(*mode)) return Fail(folder_ + name + ": a folder of that name exists");
  if (*exists && S_ISREG(*mode) && (*mode & 0222) == 0)
    return Fail(folder_ + name + ": the file is read-only");
  return true;
}

int AtomicFileSet::WriteNew(int dirFd, const std::string& name, std::string_view bytes,
                            unsigned mode, bool keepMode, bool* made) {
  *made = false;
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          keepMode ? mode_t(mode & 07777) : mode_t(0666));
  if (fd < 0) return errno;
  *made = true;
  if (keepMode) ::fchmod(fd, mode_t(mode & 07777));
  std::size_t done = 0;
  int e = 0;
  while (done < bytes.size()) {
    if (InjectedFailure()) {
      e = ENOSPC;
      break;
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    done += std::size_t(n);
  }
#ifdef __linux__
  // The disk starts on the bytes at once (no waiting): the set's one sync
  // then finds them mostly written.
  if (!e && bytes.size() > 0) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  if (::close(fd) != 0 && !e) e = errno;
  return e;
}

bool AtomicFileSet::Add(const std::string& name, std::string_view bytes) {
  if (failed_) return false;
  bool exists = false;
  unsigned mode = 0;
  if (!CheckName(name, &exists, &mode)) return false;
  bool made = false;
  const int e = WriteNew(tempFd_, name, bytes, mode, exists, &made);
  if (made) names_.push_back(name);
  if (e) return Fail(folder_ + name + ": " + (made ? "writing failed: " : "") + std::strerror(e));
  return true;
}

bool AtomicFileSet::AddMany(const std::vector<std::string>& names,
                            const std::vector<std::string>& bytes) {
  if (failed_) return false;
  if (names.size() != bytes.size()) return Fail("a file without its bytes");
  {
    std::vector<std::string_view> all(names_.begin(), names_.end());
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
    bool e = false;
    if (!CheckName(names[std::size_t(i)], &e, &modes[std::size_t(i)])) return false;
    exists[std::size_t(i)] = e;
  }
  // 1: made in place, 2: made in the temporary folder.
  std::vector<unsigned char> where(std::size_t(n), 0), madeAt(std::size_t(n), 0);
  std::vector<int> errors(std::size_t(n), 0);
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
      e = WriteNew(tempFd, names[k], bytes[k], modes[k], exists[k], &made);
      if (made) where[k] = 2;
    }
    if (e) {
      errors[k] = e;
      madeAt[k] = made;
      stop.store(true, std::memory_order_relaxed);
    }
  }
  for (long i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    if (where[k] == 1) inPlace_.push_back(names[k]);
    if (where[k] == 2) names_.push_back(names[k]);
  }
  for (long i = 0; i < n; ++i) {
    const std::size_t k = std::size_t(i);
    if (errors[k])
      return Fail(folder_ + names[k] + ": " + (madeAt[k] ? "writing failed: " : "") +
                  std::strerror(errors[k]));
  }
  return true;
}

void AtomicFileSet::ReadTargets() {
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

bool AtomicFileSet::Commit() {
  if (failed_ || tempFd_ < 0) {
    Abandon();
    return false;
  }
  // One sync for the whole set (the files share the file system).
#ifdef __linux__
  if (::syncfs(tempFd_) != 0) {
    Fail(std::string("the files cannot be made durable: ") + std::strerror(errno));
    Abandon();
    return false;
  }
#else
  ::sync();
#endif
  std::vector<std::string> notMoved;
  for (const std::string& n : names_)
    if (::renameat(tempFd_, n.c_str(), folderFd_, n.c_str()) != 0) notMoved.push_back(n);
  if (folderFd_ >= 0) ::fsync(folderFd_);
  if (!notMoved.empty())
    Fail(std::to_string(notMoved.size()) + " of " + std::to_string(names_.size()) +
         " files could not be moved into place (the first: " + notMoved.front() + ")");
  const bool ok = notMoved.empty();
  names_.clear();
  inPlace_.clear();
  Abandon();
  return ok;
}

void AtomicFileSet::Abandon() {
  if (tempFd_ >= 0) {
    for (const std::string& n : names_) ::unlinkat(tempFd_, n.c_str(), 0);
    ::close(tempFd_);
    tempFd_ = -1;
  }
  if (folderFd_ >= 0) {
    for (const std::string& n : inPlace_) ::unlinkat(folderFd_, n.c_str(), 0);
    ::close(folderFd_);
    folderFd_ = -1;
  }
  names_.clear();
  inPlace_.clear();
  if (!temp_.empty()) ::rmdir(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
