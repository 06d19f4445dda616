#pragma once
// The kinds of files the map program takes, in one table. Every road into a
// map (open, a drop on the main window or on a map view, "Add layers...",
// the sections of map files and descriptions, the main program's hand-over)
// asks this table what a file is, so that one file is the same kind on every
// road.
//
// Each entry is a name rule on the file's own name (never its folders: a
// folder "demo/" or "scientific_tif/" says nothing about the files in it),
// then, for the few kinds whose name does not decide, a look at the start of
// the content. The table is tried in order; the first entry that takes the
// file decides. A file no entry takes is read as a map description.
#include <string>
#include <vector>

enum class QZ_FileKind {
  kCoulombProject,     // *.xml, *.fqf
  kElevation,          // elevation grid made a terrain layer by its name
  kTerrainDefinition,  // tile definition text of elevation tiles ("DEM" in its title)
  kMeshedDefinition,   // tile definition text of pictures, meshes or line graphs
  kWaveform,           // waveform data
  kLayer,              // one layer file; QZ_FileKinds::LayerKind names the layer
  kMapDescription      // anything else: read as a map description
};

namespace QZ_FileKinds {

struct Entry {
  QZ_FileKind kind;
  const char* name;  // as shown in tests and messages
  // The name rule: path, and the file's own name (after the last separator).
  bool (*byName)(const std::string& path, const std::string& fileName);
  // The look at the content, or null when the name decides alone: the kind
  // it finds, kMapDescription when the content is not of this entry.
  QZ_FileKind (*look)(const std::string& path);
};

// The table in trial order.
const std::vector<Entry>& Table();
// The kind of a file by the table.
QZ_FileKind KindOf(const std::string& path);
// The entry name of a kind.
const char* Name(QZ_FileKind kind);

// The file's own name: the text after the last '/' or '\\'.
std::string FileName(const std::string& path);

// Name rules the roads share.
// A date-named WIN file: the name ends in a point and three two-digit
// numbers (".yymmdd"; a blank may stand for a leading zero).
bool IsDateNamedWinFile(const std::string& fileName);
// A SAC file of a station set by its name ("_SAC_" in the name, a ".R?"
// tail, ".KO", ".HT", ".GE" or "SAC" at the end): the main window reads a
// drop of such files as one set.
bool IsSacSetMember(const std::string& path);
// An elevation grid of a dropped set of files (LEM, DEM and lower- or
// upper-case TIF, and the other grid formats), taken as terrain tiles.
bool IsDroppedElevation(const std::string& path);
// A grid file taken as elevation by its ending alone (HGT, FLT, BIL, DEM).
bool IsOtherElevationFile(const std::string& path);
// A file opened alone as a map: the map is built around the one layer (no
// map-file header is asked for).
bool IsSingleLayerFile(const std::string& path);

// Grids and pictures added without a section or in a base-image section
// (upTag: the section line in upper case, or empty): terrain are elevation
// grids named so ("dem" in a LEM or ASC grid's name, never "mesh."), and
// TIFF files by their lower-case ending that no side file or degree box in
// the name places as pictures; every section "[MASK_IMG]" too.
bool TakenAsTerrain(const std::string& upTag, const std::string& path);
// Grids by other names are pictures coloured by their values, as is a BIL
// grid in a base-image section.
bool TakenAsImage(const std::string& upTag, const std::string& path);

// Base-image sections make meshed elevation images of folders ("*.*"), of
// disc indexes ("ZUMEI.CSV") and of files no other layer kind takes.
bool TakenAsMeshedImage(const std::string& tag, const std::string& path);

// The layout of an event bulletin by its file name's layout key: 1
// "CEDC_L_", 2 "CEDC_S1_", 3 "CEDC_S_", 4 "CEDC", 5 "_HB", 6 "_BUL" or
// "_bul", 7 "deck"; 8 (phase lists of the relocation) for every other name.
int EventLayout(const std::string& fileName);

// Simulator grids and results opened as a map: "mesh_grid" in the file's
// name, or a ".sav" in it.
bool IsSimulatorFile(const std::string& path);
// A layer file of a region (drawn among the base images): "REGION" in the
// file's name after its first character.
bool IsRegionLayer(const std::string& path);

// The layer kind of a layer file or a map-file section by its tag (the
// section line, or empty) and name: the name rules of the layer kinds, in
// their order. Empty when no rule names a kind (the layer registry's file
// types then decide).
std::string LayerKind(const std::string& tag, const std::string& path);
// "vector" when the file is tagged "[V2D]" (by its section or its title)
// and no earlier name rule claims it; empty otherwise.
std::string VectorKind(const std::string& tag, const std::string& path, const std::string& title);
// A navigation track by its section or its ".nvi" ending, unless an earlier
// rule claims the file.
bool IsNaviFile(const std::string& tag, const std::string& path);

// Kind names of the map program's own layers.
inline constexpr const char* kSeismicEvent = "seismic event";
inline constexpr const char* kStationNetwork = "station network";
inline constexpr const char* kPointSetTextMap = "point-set text map";
inline constexpr const char* kSimulator = "simulator output";
inline constexpr const char* kVector = "vector";

}  // namespace QZ_FileKinds
