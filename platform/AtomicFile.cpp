#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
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

}  // namespace platform
