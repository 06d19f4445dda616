#pragma once
// Run-time libraries loaded by the names the program was written with
// ("gotic2.dll" is looked for as libgotic2.so, then gotic2.so).
#include <string>
#include <vector>

namespace platform {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Loads the library. A bare name is looked for in `folders` (trusted
  // folders the caller chose, such as the plug-in folder from the settings),
  // then in the program's folder, then on the system library path. A name
  // with a folder is looked for in that folder only. False with Error() set.
  bool Load(const std::string& name, const std::vector<std::string>& folders = {});
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  // The address of an exported symbol, or null (Error() tells why).
  void* Symbol(const char* name);
  template <class Fn>
  Fn Function(const char* name) {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }  // the file that was loaded

  // The file names tried for `name`: "x.dll" -> {"libx.so", "x.so"};
  // "x.so" -> {"libx.so", "x.so"}; "libx.so" -> {"libx.so"}; "x" -> {"libx.so", "x.so"}.
  static std::vector<std::string> CandidateNames(const std::string& name);
  // The folder of the running program, with a trailing '/'.
  static std::string ProgramFolder();

private:
  void* handle_ = nullptr;
  std::string error_;
  std::string path_;
};

}  // namespace platform
