#include "platform/AtomicFile.h"

#include <algorithm>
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
int g_failAfter = 0;  // 0: off

bool InjectedFailure() {
  if (g_failAfter <= 0) return false;
  return --g_failAfter == 0;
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

bool AtomicFileSet::Add(const std::string& name, std::string_view bytes) {
  if (failed_) return false;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return Fail("\"" + name + "\" is no plain file name");
  const std::string target = folder_ + name;
  if (!targetsRead_) ReadTargets();
  const auto it = std::lower_bound(
      targets_.begin(), targets_.end(), name,
      [](const std::pair<std::string, unsigned>& t, const std::string& n) { return t.first < n; });
  const bool exists = it != targets_.end() && it->first == name;
  const mode_t mode = exists ? mode_t(it->second) : 0;
  if (exists && S_ISDIR(mode)) return Fail(target + ": a folder of that name exists");
  if (exists && S_ISREG(mode) && (mode & 0222) == 0)
    return Fail(target + ": the file is read-only");
  const int fd = ::openat(tempFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          exists ? (mode & 07777) : 0666);
  if (fd < 0) return Fail(target + ": " + std::strerror(errno));
  if (exists) ::fchmod(fd, mode & 07777);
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
  if (::close(fd) != 0 && !e) e = errno;
  names_.push_back(name);
  if (e) return Fail(target + ": writing failed: " + std::strerror(e));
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
    if (std::rename((temp_ + n).c_str(), (folder_ + n).c_str()) != 0) notMoved.push_back(n);
  if (const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (!notMoved.empty())
    Fail(std::to_string(notMoved.size()) + " of " + std::to_string(names_.size()) +
         " files could not be moved into place (the first: " + notMoved.front() + ")");
  const bool ok = notMoved.empty();
  names_.clear();
  Abandon();
  return ok;
}

void AtomicFileSet::Abandon() {
  if (tempFd_ >= 0) {
    for (const std::string& n : names_) ::unlinkat(tempFd_, n.c_str(), 0);
    ::close(tempFd_);
    tempFd_ = -1;
  }
  names_.clear();
  if (!temp_.empty()) ::rmdir(temp_.c_str());
  temp_.clear();
}

}  // namespace platform
