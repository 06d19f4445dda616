#pragma once
// Helpers shared by the fuzz targets: the bytes as a scratch file for readers
// that take a path, and a quiet message box so that refusals do not scroll.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace lv_fuzz {

// Writes the bytes to a scratch file of this process (one per suffix, written
// over by every input) and gives its path. The suffix keeps readers that
// decide by extension on their path.
inline std::map<std::string, std::string>& ScratchPaths() {
  static std::map<std::string, std::string> paths;
  return paths;
}

inline std::string ScratchFile(const uint8_t* data, size_t size, const char* suffix = ".dat") {
  auto& paths = ScratchPaths();
  std::string& path = paths[suffix];
  if (path.empty()) {
    if (paths.size() == 1)
      std::atexit([] {
        for (auto& kv : ScratchPaths()) std::remove(kv.second.c_str());
      });
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_fuzz_" + std::to_string(getpid()) + "_" +
           std::to_string(paths.size()) + suffix;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// Answers every message box with its default button, without output, and
// lets only errors through the log. Call once per input (cheap; FuzzQuiet.cpp).
void Quiet();

}  // namespace lv_fuzz
