// The map document's own reading: a map file and the files it names (layer
// sections, terrain and base-image folders "*.*"), a survey disc's index
// "ZUMEI.CSV" opened as a map, and dropped files ("@@DROP@@": the other
// parts are the dropped list), each a part of the input (FuzzFolder.h).
// fuzz-deps: lv_mapapp lv_platform
// fuzz-program: Lunavex_Map
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzInput.h"
#include "mapapp/MapDoc.h"
#include "platform/Profile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  lv_fuzz::NoNetwork();
  static QApplication app(*argc, *argv);
  platform::Profile::SetFolderForTests(lv_fuzz::PartsFolder() + "profile");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lv_fuzz::Quiet();
  const std::vector<lv_fuzz::FolderPart> parts = lv_fuzz::WriteParts(data, size, "map.gmp");
  if (parts.empty()) return 0;
  const std::string& first = parts[0].name;
  if (first.size() >= 3 && first.compare(first.size() - 3, 3, "P@@") == 0) {
    std::vector<std::string> dropped;
    for (std::size_t k = 1; k < parts.size(); ++k) dropped.push_back(parts[k].path);
    dropped.emplace_back();
    CTerrovaDoc::SetDroppedFiles(&dropped);
    CTerrovaDoc doc;
    doc.OnOpenDocument(parts[0].path);
    CTerrovaDoc::SetDroppedFiles(nullptr);
    return 0;
  }
  CTerrovaDoc doc;
  doc.OnOpenDocument(parts[0].path);
  return 0;
}
