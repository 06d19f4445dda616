/*
 * Sorts a path into a kind by its spelling alone, and reads a text file's header and section marks
 * on request. The upper-cased lib and mode of that header feed the back-end search, and the row
 * found there names the library file looked up on disk. No state is kept between calls; the one
 * shared table is constant, and its row order is part of the search.
 */
#include "app/FenrikOpen.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/TextReader.h"
#include "core/Tokens.h"

namespace {

// The comparison is case-sensitive and matches anywhere in the string, so back-end searches need
// upper-cased values.
bool FenrikOpenHas(const std::string& s, const char* part) {
  return s.find(part) != std::string::npos;
}

// The fixed list of simulator back-ends.
const QZ_SimulatorBackend kBackends[] = {
    {"T+CO2", "QZ_ToughP_CO2", "libtough_plus_co2.so"},
    {"T+CH4/KIINH", "QZ_ToughP_CH4_KIinh", "libtough_plus_hydrate.so"},
    {"T+CH4/KI", "QZ_ToughP_CH4_KI", "libtough_plus_hydrate.so"},
    {"T+CH4/INH", "QZ_ToughP_CH4_EQinh", "libtough_plus_hydrate.so"},
    {"T+CH4/EQ", "QZ_ToughP_CH4_EQ", "libtough_plus_hydrate.so"},
    {"T2_ECO2N", "QZ_ToughP_ECO2N", "libt2_eco2n.so"},
    {"T2_ECO2M", "QZ_ToughP_ECO2M", "libt2_eco2m.so"},
    {"TR_", "QZ_ToughR", "libtoughreact.so"},
    {"", "QZ_ToughP", "libtough_plus.so"},
};

}  // namespace

// The first match wins, so "DEMO#1.loc" is Demo1 and not Locations. Nothing is opened here, and a
// path that matches no test counts as Text.
QZ_FenrikKind QZ_ClassifyFenrikPath(const std::string& path) {
  if (FenrikOpenHas(path, "DEMO#1")) return QZ_FenrikKind::Demo1;
  if (FenrikOpenHas(path, "DEMO#2")) return QZ_FenrikKind::Demo2;
  if (EndsWithNoCase(path, "PS0")) return QZ_FenrikKind::PointFile;
  if (EndsWithNoCase(path, "loc")) return QZ_FenrikKind::Locations;
  if (EndsWithNoCase(path, "sav")) return QZ_FenrikKind::SimulatorSave;
  if (FenrikOpenHas(path, "grid_in.txt")) return QZ_FenrikKind::SimulatorGrid;
  if (EndsWithNoCase(path, "mac")) return QZ_FenrikKind::WaveModel;
  if (EndsWithNoCase(path, "xyz")) return QZ_FenrikKind::GriddedData;
  if (FenrikOpenHas(path, "ONLINE#1") || FenrikOpenHas(path, "ONLINE#2") ||
      FenrikOpenHas(path, "ONLINE#3"))
    return QZ_FenrikKind::OnlineSample;
  if (FenrikOpenHas(path, "ONLINE#9")) return QZ_FenrikKind::OnlineChooser;
  if (EndsWithNoCase(path, "XML")) return QZ_FenrikKind::CoulombProject;
  return QZ_FenrikKind::Text;
}

QZ_FenrikHeader QZ_ReadFenrikHeader(const std::string& path) {
  QZ_FenrikHeader h;
  QZ_TextReader reader;
  if (!reader.Open(path)) return h;
  h.opened = true;
  char line[256] = "";
  QZ_File* f = reader.GetFile();
  // The second read overwrites the first, leaving the header line in the buffer. If either read
  // fails, lib and mode both stay empty; the "EQ" default needs a header line to have been read.
  if (ReadDataLine(line, f, 256) && ReadDataLine(line, f, 256)) {
    h.lib = UpperAscii(GetKeyWord(line, "lib=", ""));
    h.mode = UpperAscii(GetKeyWord(line, "mode=", "EQ"));
  }
  // Starts at the third data line, so a mark within the first two is not seen.
  while (ReadDataLine(line, f, 256)) {
    if (std::strstr(line, "</pore-f")) h.poreModel = true;
    if (std::strstr(line, "<map")) h.mapSection = true;
  }
  return h;
}

const QZ_SimulatorBackend* QZ_FindSimulatorBackend(const std::string& lib,
                                                   const std::string& mode) {
  if (lib.empty()) return nullptr;
  if (FenrikOpenHas(lib, "T+CO2")) return &kBackends[0];
  if (FenrikOpenHas(lib, "T+CH4") || FenrikOpenHas(lib, "T+HYDRATE")) {
    // "KIINH" sets both flags and picks row 1, "KI" row 2, "INH" row 3 and "EQ" row 4. These are
    // positions in kBackends, so moving a row there means changing the indices here.
    const bool ki = FenrikOpenHas(mode, "KI"), inh = FenrikOpenHas(mode, "INH");
    return &kBackends[ki && inh ? 1 : ki ? 2 : inh ? 3 : 4];
  }
  if (FenrikOpenHas(lib, "T2_ECO2N")) return &kBackends[5];
  if (FenrikOpenHas(lib, "T2_ECO2M")) return &kBackends[6];
  if (FenrikOpenHas(lib, "TR_")) return &kBackends[7];
  return &kBackends[8];
}

std::string QZ_LocateSimulatorLibrary(const QZ_SimulatorBackend& b, const std::string& program,
                                      const std::string& configured) {
  for (const std::string& folder : {configured, program}) {
    if (folder.empty()) continue;
    // With the error code, a folder that cannot be examined counts as a miss instead of throwing,
    // and the search goes on to the next one.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::path(folder) / b.library;
    if (std::filesystem::is_regular_file(p, ec)) return p.string();
  }
  return {};
}
