#pragma once
// Scratch folders of tests. A test makes its own (ScratchDir: a fresh folder
// under TMPDIR, removed with all it holds when the object goes); helpers that
// many tests of one program share use the program's folder (ProgramScratch:
// made on first use, removed when the program exits). Nothing is left in
// the temporary folder after a run.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace lvtest {

inline std::string MakeScratchFolder(const std::string& stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "_XXXXXX";
  if (char* made = ::mkdtemp(pattern.data())) return std::string(made);
  return std::string();
}

class ScratchDir {
public:
  explicit ScratchDir(const std::string& stem = "lv_test") : path_(MakeScratchFolder(stem)) {}
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// One folder for the whole test program, removed at its exit (never
// destroyed before the exit handler has run).
inline const std::string& ProgramScratch() {
  static const std::string& dir = *new std::string([] {
    std::string d = MakeScratchFolder("lv_test_" + std::to_string(::getpid()));
    std::atexit([] {
      std::error_code ec;
      if (!ProgramScratch().empty()) std::filesystem::remove_all(ProgramScratch(), ec);
    });
    return d;
  }());
  return dir;
}

}  // namespace lvtest
