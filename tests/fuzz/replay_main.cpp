// Runs a fuzz target's entry point once over every file of the folders (or
// files) given, so that the normal build replays each corpus as a test:
//   fuzz_replay <reader> <folder or file>...
// Fails when the reader is unknown or a folder is missing or holds nothing, so
// a target cannot silently replay zero inputs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ReplayReaders.h"

int main(int argc, char** argv) {
  const lv_fuzz::Reader* reader = nullptr;
  for (const lv_fuzz::Reader* r = lv_fuzz::kReaders; argc > 1 && r->name; ++r)
    if (std::string(r->name) == argv[1]) reader = r;
  if (!reader) {
    std::fprintf(stderr, "replay: unknown reader %s; the readers:", argc > 1 ? argv[1] : "(none)");
    for (const lv_fuzz::Reader* r = lv_fuzz::kReaders; r->name; ++r)
      std::fprintf(stderr, " %s", r->name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  // The reader's name is not one of its inputs.
  --argc;
  ++argv;
  argv[0] = argv[-1];
  if (reader->init) reader->init(&argc, &argv);
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    fs::path p(argv[i]);
    if (fs::is_directory(p, ec)) {
      for (const auto& e : fs::recursive_directory_iterator(p, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argv[i]);
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs (give the corpus folder)\n");
    return 2;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // A copy of exactly the file's size, so that reading past it is caught.
    reader->run(data.empty() ? nullptr : data.data(), data.size());
  }
  std::printf("replay: %zu inputs\n", files.size());
  return 0;
}
