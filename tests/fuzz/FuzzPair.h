#pragma once
// Fuzz inputs for readers that take a data file and a text companion (a BIL
// or float grid with its .hdr, a PDS image with its .lbl): the first two
// bytes give the companion's length (little-endian, cut to what is there),
// the companion's text follows, the data file is the rest. Both are written
// under fixed names into a scratch folder of this process.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace lv_fuzz {

// The files written so far (removed with the folder at exit).
// Never destroyed, so that the exit handler can still read them.
inline std::set<std::string>& PairFiles() {
  static auto* files = new std::set<std::string>;
  return *files;
}

inline const std::string& PairFolder() {
  static const std::string& dir = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_fuzz_pair_" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    // A reader may leave files of its own beside the pair (an index, a
    // side file): the whole folder goes.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(PairFolder(), ec);
    });
    return d;
  }());
  return dir;
}

inline void WriteBytes(const std::string& p, const uint8_t* data, size_t size) {
  PairFiles().insert(p);
  if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// Writes <stem>.<dataExt> and <stem>.<textExt>; returns the data file's path.
inline std::string WritePair(const uint8_t* data, size_t size, const char* stem,
                             const char* dataExt, const char* textExt) {
  size_t n = size >= 2 ? size_t(data[0] | (data[1] << 8)) : 0;
  const uint8_t* p = data + (size >= 2 ? 2 : size);
  const size_t left = size >= 2 ? size - 2 : 0;
  if (n > left) n = left;
  const std::string base = PairFolder() + "/" + stem;
  WriteBytes(base + "." + textExt, p, n);
  WriteBytes(base + "." + dataExt, p + n, left - n);
  return base + "." + dataExt;
}

// Writes the bytes under a fixed file name in the scratch folder.
inline std::string WriteNamed(const uint8_t* data, size_t size, const char* name) {
  const std::string p = PairFolder() + "/" + name;
  WriteBytes(p, data, size);
  return p;
}

}  // namespace lv_fuzz
