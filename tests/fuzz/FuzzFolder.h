#pragma once
// Fuzz inputs for readers that take a folder of files (a map file and the
// files it names, a survey disc, a recorder's minute files): the input is
// split at every "\n@@ " into parts, each a name line and the file's bytes,
//   @@ map.gmp
//   <bytes of map.gmp>
//   @@ tiles/a.lem
//   <bytes of tiles/a.lem>
// (bytes before the first "@@ " line form a part of the default name). The
// parts are written under their names into a scratch folder of this process,
// emptied before every input and removed at exit. A name keeps letters,
// digits and "._-@" (anything else becomes '_': no pseudo names such as
// "FRACT00#"), at most six folders deep;
// "." and ".." and hidden names are not kept, so no part lands outside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lv_fuzz {

struct FolderPart {
  std::string name;  // as written, relative to the folder
  std::string path;  // the folder and the name
  std::string_view bytes;
};

// The scratch folder (with a trailing '/'). Never destroyed, so that the
// exit handler registered after it can still read it.
inline const std::string& PartsFolder() {
  static const std::string& dir = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_fuzz_folder_" + std::to_string(getpid()) +
           "/";
  }());
  static const bool cleaned = std::atexit([] {
                                std::error_code ec;
                                std::filesystem::remove_all(PartsFolder(), ec);
                              }) == 0;
  (void)cleaned;
  return dir;
}

// A part's name as it is written: empty when nothing of it can be kept.
inline std::string CleanPartName(std::string_view raw) {
  std::string out, piece;
  int depth = 0;
  auto flush = [&] {
    if (!piece.empty() && piece[0] != '.' && depth < 7) {
      if (!out.empty()) out += '/';
      out += piece;
      ++depth;
    }
    piece.clear();
  };
  for (char c : raw.substr(0, 160)) {
    if (c == '/' || c == '\\') {
      flush();
      continue;
    }
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-' || c == '@';
    piece += plain ? c : '_';
  }
  flush();
  return out;
}

// Splits the input, empties the folder and writes the parts (at most
// maxParts; a later part of the same name replaces the earlier one).
inline std::vector<FolderPart> WriteParts(const uint8_t* data, size_t size, const char* defaultName,
                                          size_t maxParts = 24) {
  namespace fs = std::filesystem;
  const std::string& dir = PartsFolder();
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<FolderPart> parts;
  static constexpr std::string_view kMark = "\n@@ ";
  // The input read as if a line break came before it: a first line "@@ x"
  // names the first part.
  size_t pos = 0;
  std::string name = defaultName;
  if (in.substr(0, kMark.size() - 1) == kMark.substr(1)) {
    pos = kMark.size() - 1;
    const size_t eol = in.find('\n', pos);
    name = std::string(in.substr(pos, eol == std::string_view::npos ? in.size() - pos : eol - pos));
    pos = eol == std::string_view::npos ? in.size() : eol + 1;
  }
  for (;;) {
    const size_t next = in.find(kMark, pos);
    const std::string_view bytes =
        in.substr(pos, next == std::string_view::npos ? in.size() - pos : next - pos);
    const std::string clean = CleanPartName(name);
    if (!clean.empty() && parts.size() < maxParts) {
      FolderPart part{clean, dir + clean, bytes};
      fs::create_directories(fs::path(part.path).parent_path(), ec);
      if (std::FILE* f = std::fopen(part.path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        parts.push_back(part);
      }
    }
    if (next == std::string_view::npos) break;
    pos = next + kMark.size();
    const size_t eol = in.find('\n', pos);
    name = std::string(in.substr(pos, eol == std::string_view::npos ? in.size() - pos : eol - pos));
    pos = eol == std::string_view::npos ? in.size() : eol + 1;
  }
  return parts;
}

// Web addresses an input names go to a proxy that refuses at once (no
// transfer leaves the machine, none waits for a time-out). Call before the
// first input.
inline void NoNetwork() {
  for (const char* v :
       {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "ALL_PROXY", "all_proxy"})
    setenv(v, "http://127.0.0.1:9", 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
}

}  // namespace lv_fuzz
