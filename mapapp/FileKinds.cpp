#include "mapapp/FileKinds.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "core/Tokens.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapFile.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapWell.h"
#include "maplayers/LayerKinds.h"
#include "platform/Dib.h"

namespace {

bool KindsHas(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

bool KindsAnyEnd(const std::string& path, std::initializer_list<const char*> ends) {
  for (const char* e : ends)
    if (EndsWithNoCase(path, e)) return true;
  return false;
}

// ---- name rules and content looks of the table ----------------------------

bool CoulombByName(const std::string& path, const std::string&) {
  return KindsAnyEnd(path, {"XML", "FQF"});
}

// Elevation GeoTIFFs named so ("dem" or "DEM" in the file's name), and the
// grid formats taken as elevation by their ending alone.
bool ElevationByName(const std::string& path, const std::string& name) {
  if (EndsWithNoCase(path, "TIF") && (KindsHas(name, "dem") || KindsHas(name, "DEM"))) return true;
  return QZ_FileKinds::IsOtherElevationFile(path);
}

// A tile definition text may carry any name but map files, grids and the
// endings that name a layer kind of their own (their content is not looked
// at).
bool DefinitionByName(const std::string& path, const std::string&) {
  return !KindsAnyEnd(path, {"GMP", "GM0", "LEM", "ASC", "GRD", "EQT", "EQU", "YPO", "LOC", "CMT",
                             "EMT", "NDK", "PHA", "MIF", "KML", "STR", "NVI", "DLG", "XYZ", "SAV",
                             "PS0", "PSM", "JPG", "PNG", "BMP", "GIF", "TIF", "TIFF"});
}

bool DefinitionTitleHasDem(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  return UpperAscii(line).find("DEM") != std::string::npos;
}

// Elevation tiles ("DEM" in the title) make terrain; pictures, meshes and
// line graphs a meshed image.
QZ_FileKind DefinitionLook(const std::string& path) {
  if (!QZ_GmapTerrain::IsDefinitionText(path)) return QZ_FileKind::kMapDescription;
  return DefinitionTitleHasDem(path) ? QZ_FileKind::kTerrainDefinition
                                     : QZ_FileKind::kMeshedDefinition;
}

bool WaveformByName(const std::string& path, const std::string& name) {
  return KindsAnyEnd(path, {"EVT", "SAC", "SACS", "SEED", "CNT", "SG2", "GSE", ".00"}) ||
         QZ_FileKinds::IsDateNamedWinFile(name) || QZ_FileKinds::IsSacSetMember(path);
}

bool LayerByName(const std::string& path, const std::string& name) {
  return !QZ_LayerKinds::KindOf(path).empty() || !QZ_FileKinds::LayerKind("", path).empty() ||
         !QZ_FileKinds::VectorKind("", path, name).empty() || EndsWithNoCase(path, "DLG") ||
         QZ_FileKinds::IsNaviFile("", path);
}

// Files of no kind by their name that say so on their first line (map
// files are not looked at).
bool NotMapFileName(const std::string& path, const std::string&) {
  return !KindsAnyEnd(path, {"GMP", "GM0"});
}
QZ_FileKind LineMapLook(const std::string& path) {
  return QZ_GmapLine::IsLineMapFile(path) ? QZ_FileKind::kLayer : QZ_FileKind::kMapDescription;
}

}  // namespace

namespace QZ_FileKinds {

const std::vector<Entry>& Table() {
  static const std::vector<Entry> table = {
      {QZ_FileKind::kCoulombProject, "Coulomb project", CoulombByName, nullptr},
      {QZ_FileKind::kElevation, "elevation grid", ElevationByName, nullptr},
      {QZ_FileKind::kWaveform, "waveform data", WaveformByName, nullptr},
      {QZ_FileKind::kMeshedDefinition, "tile definition", DefinitionByName, DefinitionLook},
      {QZ_FileKind::kLayer, "layer file", LayerByName, nullptr},
      {QZ_FileKind::kLayer, "line map", NotMapFileName, LineMapLook},
  };
  return table;
}

QZ_FileKind KindOf(const std::string& path) {
  const std::string name = FileName(path);
  for (const Entry& e : Table()) {
    if (!e.byName(path, name)) continue;
    if (!e.look) return e.kind;
    if (const QZ_FileKind k = e.look(path); k != QZ_FileKind::kMapDescription) return k;
  }
  return QZ_FileKind::kMapDescription;
}

const char* Name(QZ_FileKind kind) {
  if (kind == QZ_FileKind::kMapDescription) return "map description";
  if (kind == QZ_FileKind::kTerrainDefinition) return "terrain tile definition";
  for (const Entry& e : Table())
    if (e.kind == kind) return e.name;
  return "";
}

std::string FileName(const std::string& path) {
  const int sep = QZ_MapFile::LastPathSeparator(path);
  return sep < 0 ? path : path.substr(std::size_t(sep) + 1);
}

bool IsDateNamedWinFile(const std::string& name) {
  if (name.size() < 7 || name[name.size() - 7] != '.') return false;
  for (std::size_t k = name.size() - 6; k < name.size(); k += 2) {
    const char a = name[k], b = name[k + 1];
    if (!std::isdigit(static_cast<unsigned char>(b))) return false;
    if (!(a == ' ' || std::isdigit(static_cast<unsigned char>(a)))) return false;
  }
  return true;
}

bool IsSacSetMember(const std::string& path) {
  const std::string name = FileName(path);
  if (KindsHas(name, "_SAC_")) return true;
  if (name.size() < 3) return false;
  const std::string tail = UpperAscii(name.substr(name.size() - 3));
  return tail.find(".R") != std::string::npos || tail == ".KO" || tail == ".HT" || tail == ".GE" ||
         tail == "SAC";
}

bool IsOtherElevationFile(const std::string& path) {
  return KindsAnyEnd(path, {".HGT", ".FLT", ".BIL", ".DEM"});
}

bool IsDroppedElevation(const std::string& path) {
  return KindsAnyEnd(path, {"lem", "dem", "tif"}) || IsOtherElevationFile(path);
}

bool IsSingleLayerFile(const std::string& path) {
  return KindsAnyEnd(path, {"TXT", "WELL", "EQT", "EQU",  "YPO", "LOC", "CMT", "EMT", "NDK",
                            "PHA", "XYZ",  "NVI", "STR",  "MIF", "KML", "LEM", "TIF", "JPG",
                            "PNG", "DEM",  "ASC", "TIFF", "BMP", "GIF", "DLG", "SAV"}) ||
         IsOtherElevationFile(path);
}

namespace {

// A file name ending in ".tif" or ".tiff" written in lower case (elevation
// GeoTIFFs by the habit of their makers; "PHOTO.TIF" stays a picture).
bool LowerTiffEnding(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  return ext == "tif" || ext == "tiff";
}

// A picture placed by a ".hdr" side file or a degree box in its name (the
// way pictures are georeferenced; elevation GeoTIFFs carry theirs inside).
bool HasPictureGeoreference(const std::string& path) {
  if (!QZ_MapFile::IsImageFileName(path)) return false;
  float w, e, s, n;
  if (platform::ParseDegreeBoxName(QZ_FileKinds::FileName(path), w, e, s, n)) return true;
  const std::string side = path.substr(0, path.size() - 3) + "hdr";
  std::error_code ec;
  return std::filesystem::is_regular_file(side, ec);
}

}  // namespace

bool TakenAsTerrain(const std::string& upTag, const std::string& path) {
  if (KindsHas(upTag, "[MASK_IMG]")) return true;
  if (KindsHas(upTag, "[BASE_IMG")) return false;
  const std::string name = FileName(path);
  if (KindsAnyEnd(path, {"LEM", "ASC"})) return !KindsHas(name, "mesh.") && KindsHas(name, "dem");
  return LowerTiffEnding(name) && !HasPictureGeoreference(path);
}

bool TakenAsImage(const std::string& upTag, const std::string& path) {
  const bool baseImage = KindsHas(upTag, "[BASE_IMG");
  if (baseImage && EndsWithNoCase(path, "DEM")) return true;
  return (upTag.empty() || baseImage) && KindsAnyEnd(path, {"LEM", "ASC"}) &&
         !KindsHas(FileName(path), "mesh.");
}

bool TakenAsMeshedImage(const std::string& tag, const std::string& path) {
  if (KindsHas(path, "*.*") || KindsHas(FileName(path), "ZUMEI.CSV")) return true;
  return !KindsAnyEnd(path, {"DEM", "DLG", "XYZ", "SAV", "MIF", "KML"}) &&
         !QZ_MapFile::IsImageFileName(path) && QZ_LayerKinds::KindOf(path).empty() &&
         LayerKind(tag, path).empty() && VectorKind(tag, path, "").empty();
}

int EventLayout(const std::string& n) {
  if (KindsHas(n, "CEDC_L_")) return 1;
  if (KindsHas(n, "CEDC_S1_")) return 2;
  if (KindsHas(n, "CEDC_S_")) return 3;
  if (KindsHas(n, "CEDC")) return 4;
  if (KindsHas(n, "_HB")) return 5;
  if (KindsHas(n, "_BUL") || KindsHas(n, "_bul")) return 6;
  if (KindsHas(n, "deck")) return 7;
  return 8;
}

bool IsSimulatorFile(const std::string& path) {
  const std::string name = FileName(path);
  return KindsHas(name, "mesh_grid") || KindsHas(UpperAscii(name), ".SAV");
}

bool IsRegionLayer(const std::string& path) {
  return FileName(path).find("REGION", 1) != std::string::npos;
}

std::string LayerKind(const std::string& tag, const std::string& path) {
  using namespace QZ_LayerKinds;
  const std::string name = FileName(path);
  if (KindsHas(tag, "EQPHASE_MAP") || EndsWithNoCase(path, "PHA")) return kSeismicEvent;
  // Bulletins by the layout key of their name (the event layer's reader
  // chooses the layout by it).
  if (tag.empty() && EndsWithNoCase(path, "TXT") && !KindsHas(name, "tation") &&
      EventLayout(name) < 8)
    return kSeismicEvent;
  if (KindsHas(tag, "SEISMIC_STATION") || KindsHas(tag, "SEISNET_MAP")) return kStationNetwork;
  // Well lists by their file name, unless a kind of its own takes the file
  // by its ending or its section.
  if ((EndsWithNoCase(path, "WELL") || KindsHas(name, "Well") || KindsHas(name, "WELL")) &&
      !KindsAnyEnd(path, {"CMT", "EMT", "NDK", "EQT", "EQU", "YPO", "LOC", "MIF", "KML", "STR",
                          "PS0", "PSM", "NVI", "river"}) &&
      !KindsHas(name, "River") && !KindsHas(tag, "EQ_MAP") && !KindsHas(tag, "EQMT_MAP") &&
      !KindsHas(tag, "MIF_MAP") && !KindsHas(tag, "STR_MAP") && !KindsHas(tag, "NAVI_MAP") &&
      !KindsHas(tag, "PS_MAP") && !KindsHas(tag, "[V2D]"))
    return QZ_GmapWell::kKind;
  // Files whose ending names their kind keep it in an object-map section
  // (map files list quakes, mechanisms, MIF and structure lines there).
  if (KindsHas(tag, "EQMT_MAP") || KindsAnyEnd(path, {"CMT", "EMT", "NDK"})) return kMechanisms;
  if (KindsHas(tag, "EQ_MAP") || KindsAnyEnd(path, {"EQT", "EQU", "YPO", "LOC"})) return kQuakes;
  if (KindsHas(tag, "MIF_MAP") || KindsAnyEnd(path, {"MIF", "KML"})) return kMif;
  if (KindsHas(tag, "STR_MAP") || KindsAnyEnd(path, {"STR"})) return kStructureLines;
  if (KindsHas(tag, "OBJ_MAP") || KindsHas(tag, "GEO_OBJ_FILE")) return kTextMap;
  if (KindsHas(tag, "LINE_MAP") || KindsHas(tag, "MAPTXT")) return QZ_GmapLine::kKind;
  // Point-set text maps by their section or name; PSDATA01 point series by
  // theirs (also when a map file lists one in a point-set section).
  if (KindsAnyEnd(path, {"PS0"})) return kPointSet;
  if (KindsHas(tag, "PS_MAP") || KindsAnyEnd(path, {"PSM"})) return kPointSetTextMap;
  if (EndsWithNoCase(path, "river") || KindsHas(name, "River")) return kRiver;
  if (KindsHas(name, "tri_mesh") || KindsHas(tag, "TRI_MESH")) return kTriangleMesh;
  if (KindsAnyEnd(path, {"LEM", "ASC", "XYZ"}) || EndsWithNoCase(path, "mesh")) return kGriddedMesh;
  if (QZ_MapFile::IsImageFileName(path)) return kImage;
  if (KindsAnyEnd(path, {"TXT", "DAT"}) && KindsHas(name, "tation")) return kStationNetwork;
  return {};
}

std::string VectorKind(const std::string& tag, const std::string& path, const std::string& title) {
  if (KindsAnyEnd(path, {"DLG", "XYZ"})) return {};
  if (KindsHas(tag, "EQ_MAP") || KindsAnyEnd(path, {"EQT", "EQU", "YPO", "LOC"})) return {};
  if (KindsHas(tag, "EQMT_MAP") || KindsAnyEnd(path, {"CMT", "EMT", "NDK"})) return {};
  if (KindsHas(tag, "EQPHASE_MAP") || EndsWithNoCase(path, "PHA")) return {};
  if (KindsHas(tag, "MIF_MAP") || KindsAnyEnd(path, {"MIF", "KML"})) return {};
  if (KindsHas(tag, "STR_MAP") || EndsWithNoCase(path, "STR")) return {};
  if (KindsHas(tag, "NAVI_MAP") || EndsWithNoCase(path, "NVI")) return {};
  if (KindsHas(tag, "PS_MAP") || KindsAnyEnd(path, {"PSM", "PS0"})) return {};
  if (KindsHas(tag, "[V2D]") || KindsHas(title, "[V2D]")) return kVector;
  return {};
}

bool IsNaviFile(const std::string& tag, const std::string& path) {
  if (!KindsHas(tag, "NAVI_MAP") && !EndsWithNoCase(path, "NVI")) return false;
  // The earlier rules: catalogues, mechanisms, phases, MIF and KML maps,
  // structure lines.
  if (KindsHas(tag, "EQ_MAP") || KindsHas(tag, "EQMT_MAP") || KindsHas(tag, "EQPHASE_MAP") ||
      KindsHas(tag, "MIF_MAP") || KindsHas(tag, "STR_MAP"))
    return false;
  return !KindsAnyEnd(path, {"EQT", "EQU", "YPO", "LOC", "CMT", "EMT", "NDK", "PHA", "MIF", "KML",
                             "STR", "XYZ", "DLG"});
}

}  // namespace QZ_FileKinds
