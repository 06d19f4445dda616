#pragma once
// What the modules' shared document (app/FenrikDoc.h) makes of a path before
// a module opens it: the kind named by pseudo names, extensions and the
// header of a text file, and the simulator back-end a header's "lib=" names.
// "lib=" only selects one of a fixed list of known back-ends; their libraries
// come from the program's folder or a configured folder, never from the
// document's.
#include <string>

enum class QZ_FenrikKind {
  Demo1,           // "DEMO#1": the demo formation
  Demo2,           // "DEMO#2": the demo cylinder
  PointFile,       // *.ps0 with its domain file
  Locations,       // *.loc
  SimulatorSave,   // *.sav
  SimulatorGrid,   // grid_in.txt
  WaveModel,       // *.mac
  GriddedData,     // *.xyz
  OnlineSample,    // "ONLINE#1" .. "ONLINE#3"
  OnlineChooser,   // "ONLINE#9"
  CoulombProject,  // *.xml
  Text,            // anything else: read the header
};

QZ_FenrikKind QZ_ClassifyFenrikPath(const std::string& path);

struct QZ_FenrikHeader {
  bool opened = false;
  std::string lib;          // "lib=" upper-cased, empty when absent
  std::string mode;         // "mode=", default "EQ"
  bool poreModel = false;   // a 1-D pore-pressure model text ("</pore-f")
  bool mapSection = false;  // a "<map" section for a formation mesh
};
// The first two data lines (the second is the header line) and a scan of the
// rest for the model sections.
QZ_FenrikHeader QZ_ReadFenrikHeader(const std::string& path);

struct QZ_SimulatorBackend {
  const char* key;        // the first of these found in "lib=" decides
  const char* className;  // the model class of the coupling
  const char* library;    // file name of its library
};
// The back-end a "lib=" value names ("T2_MESH" is the mesh maker, told apart
// by the caller); null for an empty value. Unknown values fall to the plain
// back-end, as the model classes do.
const QZ_SimulatorBackend* QZ_FindSimulatorBackend(const std::string& libUpper,
                                                   const std::string& modeUpper);
// Full path of the back-end's library in the configured folder or the
// program's folder (in that order), empty when in neither.
std::string QZ_LocateSimulatorLibrary(const QZ_SimulatorBackend& backend,
                                      const std::string& programFolder,
                                      const std::string& configuredFolder);
