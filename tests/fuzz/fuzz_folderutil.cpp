// The file utilities' readers: LEM grids to text and to half resolution,
// BIL rasters with their header, class runs and the fixed-size raster.
// The first byte chooses the reader; for BIL the text up to the first zero
// byte is the header and the rest the raster.
// fuzz-program: Lunavex_Map
#include <cstdio>
#include <string>

#include "FuzzInput.h"
#include "mapapp/FolderUtilities.h"

namespace {
std::string FuzzFolderStem(const std::string& path, std::size_t n) {
  return path.substr(0, path.size() - n);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  if (size < 1) return 0;
  const int mode = data[0] % 5;
  const uint8_t* body = data + 1;
  const size_t n = size - 1;
  std::string why;
  switch (mode) {
    case 0: {
      const std::string path = lv_fuzz::ScratchFile(body, n, ".lem");
      folder_util::LemToText(path, &why);
      std::remove((FuzzFolderStem(path, 3) + "txt").c_str());
      break;
    }
    case 1: {
      const std::string path = lv_fuzz::ScratchFile(body, n, ".lem");
      folder_util::HalveLem(path, false, &why);
      std::remove((FuzzFolderStem(path, 4) + "_2.lem").c_str());
      break;
    }
    case 2: {
      size_t split = 0;
      while (split < n && body[split] != 0) ++split;
      const std::string hdr = lv_fuzz::ScratchFile(body, split, ".hdr");
      const std::string bil = FuzzFolderStem(hdr, 3) + "bil";
      if (std::FILE* f = std::fopen(bil.c_str(), "wb")) {
        if (n > split + 1) std::fwrite(body + split + 1, 1, n - split - 1, f);
        std::fclose(f);
      }
      folder_util::UsgsBilToLem(bil, &why);
      std::remove(bil.c_str());
      std::remove((FuzzFolderStem(hdr, 3) + "lem").c_str());
      break;
    }
    case 3: {
      const std::string path = lv_fuzz::ScratchFile(body, n, ".ms");
      folder_util::MshToLem(path, &why);
      std::remove((FuzzFolderStem(path, 2) + "lem").c_str());
      break;
    }
    default: {
      const std::string path = lv_fuzz::ScratchFile(body, n, ".cdf");
      folder_util::NetCdfToLem(path, &why);
      std::remove((FuzzFolderStem(path, 3) + "lem").c_str());
      break;
    }
  }
  return 0;
}
