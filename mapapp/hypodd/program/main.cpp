// Lunavex_HypoDD: the relocation engine from a command line. With a pairing
// control file (ph2dt.inp) it pairs; with any other control file it
// relocates. Started without arguments (the sheet's "GO..") it relocates
// with hypodd.inp of the current folder, or pairs with its ph2dt.inp when
// there is no hypodd.inp. Exit status 0 on success.
#include <cstdio>
#include <cstring>
#include <string>

#include "mapapp/hypodd/HypoDD.h"
#include "platform/CLocale.h"

int main(int argc, char** argv) {
  platform::UseCNumericLocale();
  std::string defaultPath;
  if (argc == 1) {
    for (const char* name : {"hypodd.inp", "ph2dt.inp"})
      if (std::FILE* f = std::fopen(name, "r")) {
        std::fclose(f);
        defaultPath = name;
        break;
      }
  }
  if ((argc < 2 && defaultPath.empty()) || argc > 3) {
    std::fprintf(stderr,
                 "usage: Lunavex_HypoDD [ph2dt|hypodd] <control file>\n"
                 "  ph2dt   pairs events (dt.ct, event.sel, station.sel, ph2dt.log)\n"
                 "  hypodd  relocates (<base>_All.reloc, HypoDD_Lunavex.log)\n"
                 "Without the stage word a file named ph2dt* pairs, any other relocates.\n");
    return 2;
  }
  std::string stage, path = argc > 1 ? argv[argc - 1] : defaultPath;
  if (argc == 3) {
    stage = argv[1];
  } else {
    const std::size_t k = path.find_last_of('/');
    const std::string name = k == std::string::npos ? path : path.substr(k + 1);
    stage = name.rfind("ph2dt", 0) == 0 ? "ph2dt" : "hypodd";
  }
  QZ_HypoDD engine;
  if (stage == "ph2dt") {
    const int n = engine.RunPh2dt(path);
    if (n < 1) {
      std::fprintf(stderr, "Ended with errors, check ph2dt.log\n");
      return 1;
    }
    std::printf("%d differential times written\n", n);
    return 0;
  }
  if (stage != "hypodd") {
    std::fprintf(stderr, "unknown stage \"%s\" (ph2dt or hypodd)\n", stage.c_str());
    return 2;
  }
  if (engine.RunDoubleDifferenceRelocation(path) < 1) {
    std::fprintf(stderr, "Ended with errors, check HypoDD_Lunavex.log\n");
    return 1;
  }
  std::printf("%d cluster(s) relocated\n", engine.relocatedClusters);
  return 0;
}
