// The map program's utility readers: the grid parting (sizes taken from the
// first bytes, the rest the grid file) and the polyline test's text copy.
// fuzz-deps: lv_mapapp_ui lv_platform
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzInput.h"
#include "mapapp/ui/MapUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size < 3) return 0;
  // The folder's name is never destroyed, and its clean-up is registered
  // once the name exists, so that the handler still reads it at exit.
  static const std::string& out = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/lv_fuzz_mainutil_" +
                    std::to_string(getpid()) + "/";
    std::filesystem::create_directories(d);
    return d;
  }());
  static const bool cleaned = std::atexit([] {
                                std::error_code ec;
                                std::filesystem::remove_all(out, ec);
                              }) == 0;
  (void)cleaned;
  map_util::GrdParting p;
  p.tile = 1 + data[0] % 8;
  p.columns = p.tile * (1 + data[1] % 4);
  p.rows = p.tile * (1 + data[2] % 4);
  const std::string grid = lv_fuzz::ScratchFile(data + 3, size - 3, ".grd");
  std::string error;
  map_util::PartGrdFile(grid, out, p, &error);
  map_util::CopyPolylinesToMif(grid, out + "copy.mif");
  return 0;
}
