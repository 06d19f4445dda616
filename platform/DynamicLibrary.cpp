/*
 * Opens a shared library with dlopen and hands out its symbols. Load turns the given name into
 * Linux file names, tries them folder by folder and keeps the first handle that opens; Symbol
 * looks addresses up through that handle. The object owns the handle, so an address from Symbol
 * must not be used after Unload, another Load or the destructor.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <climits>

#include "platform/Portable.h"

namespace platform {

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)), path_(std::move(other.path_)) {
  // The handle has one owner: left in other, it would be closed a second time by other's
  // destructor.
  other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  // On self-assignment Unload would close the very handle that is to be kept.
  if (this != &other) {
    Unload();
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    path_ = std::move(other.path_);
    other.handle_ = nullptr;
  }
  return *this;
}

std::vector<std::string> DynamicLibrary::CandidateNames(const std::string& name) {
  std::string file = FileNameOf(name);
  std::string stem = file;
  auto endsWith = [&](const char* ext) {
    std::size_t n = std::char_traits<char>::length(ext);
    return stem.size() > n && ::strcasecmp(stem.c_str() + stem.size() - n, ext) == 0;
  };
  // "Gotic2.DLL" gives the stem "Gotic2", tried as libGotic2.so and then Gotic2.so.
  if (endsWith(".dll") || endsWith(".so")) stem.erase(stem.rfind('.'));
  if (stem.rfind("lib", 0) == 0) return {stem + ".so"};
  return {"lib" + stem + ".so", stem + ".so"};
}

std::string DynamicLibrary::ProgramFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero; the size passed above leaves room for this one.
  buf[n] = '\0';
  return FolderOf(buf);
}

bool DynamicLibrary::Load(const std::string& name, const std::vector<std::string>& folders) {
  Unload();
  error_.clear();
  if (name.empty()) {
    error_ = "no library name";
    return false;
  }
  const std::vector<std::string> names = CandidateNames(name);
  std::vector<std::string> paths;
  std::string own = FolderOf(name);
  if (!own.empty()) {
    // "C:/plug/" becomes "/plug/", since drive letters mean nothing to dlopen.
    if (HasDriveLetter(own)) own = own.substr(2);
    for (const std::string& n : names) paths.push_back(JoinPath(own, n));
  } else {
    std::vector<std::string> dirs = folders;
    dirs.push_back(ProgramFolder());
    for (const std::string& d : dirs)
      if (!d.empty())
        for (const std::string& n : names) paths.push_back(JoinPath(d, n));
    // bare names: the dynamic loader's own search (LD_LIBRARY_PATH, ld.so.cache)
    for (const std::string& n : names) paths.push_back(n);
  }
  std::string firstError;
  for (const std::string& p : paths) {
    bool bare = p.find('/') == std::string::npos;
    if (!bare && !FileExists(p)) continue;
    // Clears an older message, so that the one read below belongs to this dlopen. RTLD_NOW makes
    // unresolved symbols fail here instead of at a later call.
    dlerror();
    void* h = ::dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) {
      handle_ = h;
      path_ = p;
      return true;
    }
    const char* e = dlerror();
    // a file that exists but does not load tells more than "not found"
    if (firstError.empty() && !bare && e) firstError = e;
  }
  error_ = !firstError.empty() ? firstError : "library not found: " + name;
  return false;
}

void DynamicLibrary::Unload() {
  if (handle_) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
  path_.clear();
}

void* DynamicLibrary::Symbol(const char* name) {
  if (!handle_) {
    error_ = "no library loaded";
    return nullptr;
  }
  dlerror();
  void* p = ::dlsym(handle_, name);
  if (!p) {
    const char* e = dlerror();
    error_ = e ? e : std::string("symbol not found: ") + name;
  }
  return p;
}

}  // namespace platform
