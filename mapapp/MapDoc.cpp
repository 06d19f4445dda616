// The map document: a new map, the maps of files and pseudo names opened,
// the map file read (its entries applied, the base map fitted to the
// layers) and written back with its paths rebased to the folder saved into.
#include "mapapp/MapDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/LunaveApp.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "mapapp/BaseMap.h"
#include "mapapp/FileKinds.h"
#include "mapapp/FractMap.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDocNames.h"
#include "mapapp/MapFile.h"
#include "mapapp/MapOnline.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapImg.h"
#include "maplayers/LayerKinds.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/UrlReader.h"
#include "platform/ui/BackgroundJob.h"

namespace {

using QZ_MapDocNames::AnyEnd;
using QZ_MapDocNames::Contains;

// Folders compared as absolute, normalised paths.
bool SameFolder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  const std::filesystem::path pa = std::filesystem::absolute(a, ec).lexically_normal();
  const std::filesystem::path pb = std::filesystem::absolute(b, ec).lexically_normal();
  return pa == pb;
}

// A relative path of a map text that was read in folder `from`, written so
// that it names the same file from folder `to`: relative to `to` (with
// "../" steps where needed). Absolute paths, web addresses, the empty base
// map "NULL" and paths of a text read in `to` itself stay as they are.
std::string RebasePath(const std::string& p, const std::string& from, const std::string& to) {
  if (p.empty() || Contains(p, "NULL") || Contains(p, "http") || Contains(p, "ftp://")) return p;
  const std::string full = QZ_MapFile::Resolve(from, p);
  if (full == p || SameFolder(from, to)) return p;
  if (to.empty()) return full;
  const std::filesystem::path rel =
      std::filesystem::path(full).lexically_normal().lexically_relative(
          std::filesystem::path(to).lexically_normal());
  return rel.empty() ? full : rel.generic_string();
}

// The box of a layer: its objects' positions, else its header's data box.
void LayerBox(QZ_Gmap* g, float box[4]) {
  box[0] = 1e9f, box[1] = -1e9f, box[2] = 1e9f, box[3] = -1e9f;
  for (int i = 0; i < g->GetObjectCount(); ++i) {
    const QZ_GeoObj* o = g->GetObjectAt(i);
    const double x = o->position.x, y = o->position.y;
    if (!(std::fabs(y) <= 90) || !(std::fabs(x) <= 360)) continue;
    box[0] = std::min(box[0], float(x));
    box[1] = std::max(box[1], float(x));
    box[2] = std::min(box[2], float(y));
    box[3] = std::max(box[3], float(y));
  }
  if (box[0] <= box[1]) {
    // A single point gets a small box around it.
    if (box[0] == box[1]) box[0] -= 0.05f, box[1] += 0.05f;
    if (box[2] == box[3]) box[2] -= 0.05f, box[3] += 0.05f;
    return;
  }
  box[0] = g->header.west, box[1] = g->header.east;
  box[2] = g->header.south, box[3] = g->header.north;
}

}  // namespace

namespace {
// The base map of a new map: the whole world.
std::unique_ptr<CBaseMap> WorldBaseMap() {
  auto bm = std::make_unique<CBaseMap>("");
  bm->SetRange(-180, 180, -90, 90, -100000, 0, 0, 0, -1);
  bm->SetProjection(0, 0, 0);
  return bm;
}
}  // namespace

CTerrovaDoc::CTerrovaDoc() : baseMap_(WorldBaseMap()) { MakeBuiltInLayers(); }
CTerrovaDoc::~CTerrovaDoc() {
  if (layerJob_) platform::BackgroundJob::Abandon();
}

bool CTerrovaDoc::HoldsLayer(const QZ_Gmap* layer) const {
  for (const auto& list : lists_)
    for (const QZ_MapLayer& l : list)
      if (l.layer.get() == layer) return true;
  for (const QZ_MapLayer& l : builtIn_)
    if (l.layer.get() == layer) return true;
  return false;
}

void CTerrovaDoc::Tell(const std::string& text) {
  message_ = text;
  platform::LogText(platform::LogLevel::Warning, text);
  platform::MessageBox::Show(text);
}

namespace {
std::string g_programFolder;
const std::vector<std::string>* g_droppedFiles = nullptr;
}  // namespace

void CTerrovaDoc::SetProgramFolder(const std::string& folder) { g_programFolder = folder; }
const std::string& CTerrovaDoc::ProgramFolder() { return g_programFolder; }
void CTerrovaDoc::SetDroppedFiles(const std::vector<std::string>* names) { g_droppedFiles = names; }

std::vector<std::string> CTerrovaDoc::DroppedFileNames() {
  std::vector<std::string> names;
  if (g_droppedFiles)
    for (const std::string& n : *g_droppedFiles) {
      if (n.empty()) break;
      names.push_back(n);
    }
  return names;
}

bool CTerrovaDoc::OnNewDocument() {
  DeleteContents();
  if (!QZ_Doc::OnNewDocument()) return false;
  title_ = "Try to connect online data base from [File][Connect online data base]";
  linkedPage_ = g_programFolder + "Pellmor/Help/Oper_URLE.htm";
  return true;
}

bool CTerrovaDoc::IsPseudoName(const std::string& path) {
  return Contains(path, "FRACT00#") || Contains(path, "FRACT01#") || Contains(path, "URL#") ||
         Contains(path, "ONLINE#") || Contains(path, "@@DROP@@") || EndsWithNoCase(path, ".WAV");
}

void CTerrovaDoc::SetPathName(const std::string& path, bool addToRecent) {
  if (!IsPseudoName(path) && !platform::IsWebAddress(path)) {
    QZ_Doc::SetPathName(path, addToRecent);
    return;
  }
  QZ_Doc::SetPathName("", false);
  SetTitle(webTitle_.empty() ? GetFileNamePart(path, false) : webTitle_);
}

std::string CTerrovaDoc::ProposeSaveName(bool replace) const {
  const std::string online = QZ_MapOnline::OnlineTitle("");
  if (replace && GetPathName().empty() && webTitle_.size() > online.size())
    return webTitle_.substr(0, webTitle_.size() - online.size());
  return QZ_Doc::ProposeSaveName(replace);
}

int CTerrovaDoc::MakeFractalWorld(double west, double east, double south, double north, int mode) {
  baseMap_ = std::make_unique<CBaseMap>("");
  const bool narrow = east - west < 181;
  baseMap_->SetRange(west, east, south, north, narrow ? 1.0 : 0.0, narrow ? east - west : 0.0, 0, 0,
                     -1);
  baseMap_->SetProjection(0, 0, 0);
  baseMap_->SetVisible(1);
  KeepEmptyBaseMapEntry(west, east, south, north);
  // The placeholder picture: an empty image layer, hidden, as the current
  // base image until the current layers are chosen again (below, where a
  // hidden one is not taken). It draws nothing and is never saved.
  auto placeholder = std::make_unique<QZ_GmapImg>("null");
  placeholder->SetNullImage();
  placeholder->SetVisible(0);
  baseImage_ = placeholder.get();
  lists_[kBaseImages].push_back(
      QZ_MapLayer{std::move(placeholder), "[BASE_IMG]", "null", "Null", kPlaceholderKind, {}});
  if (mode == 2) {
    // The fractal world's pattern layer and terrain: made here, not read,
    // so (like the placeholder) the map file never lists them.
    auto fract = std::make_unique<CFractMap>();
    fract->SetupLayer();
    fract->SetVisible(1);
    active_ = fract.get();
    lists_[kObjectMaps].push_back(
        QZ_MapLayer{std::move(fract), "[OBJ_MAP]", "", "Fractal Graph", kPlaceholderKind, {}});
    auto terrain = std::make_unique<QZ_GmapTerrain>("", "");
    terrain->SetTitle("Fractal Terrain");
    terrain->SetVisible(1);
    terrain->SetDataBox(float(west), float(east), float(south), float(north), 0, 0);
    if (!terrain->ReadFile(0)) Tell(terrain->LastError());
    terrain->terrainShown = 1;
    lists_[kTerrain].push_back(
        QZ_MapLayer{std::move(terrain), "[MASK_IMG]", "", "Fractal Terrain", kPlaceholderKind, {}});
  }
  title_ = "Fractal World, Terrova";
  SelectCurrentLayers();
  return 1;
}

int CTerrovaDoc::OpenDroppedFilesAsMap(const std::string& path) {
  (void)path;
  std::vector<std::string> names;
  if (g_droppedFiles)
    for (const std::string& n : *g_droppedFiles) {
      if (n.empty()) break;
      names.push_back(n);
    }
  folder_ = names.empty() ? std::string() : GetFolderPart(names.front());
  // Grids with a palette among them make a meshed image; the terrain
  // layers take the elevation files it did not take.
  float meshedBox[4];
  std::vector<std::string> taken;
  const int meshed = AddDroppedMeshedImage(names, meshedBox, taken);
  int added = 0;
  std::vector<std::string> elevation;
  for (const std::string& n : names) {
    if (!QZ_FileKinds::IsDroppedElevation(n)) continue;
    if (std::find(taken.begin(), taken.end(), n) != taken.end()) continue;
    elevation.push_back(n);
  }
  if (int(elevation.size() + lists_[kTerrain].size()) > kMaxTerrains) {
    // More grids than terrain layers: one layer of them all as its tiles.
    added += AddTerrainTiles(elevation);
  } else {
    for (const std::string& n : elevation) {
      const std::size_t before = lists_[kTerrain].size();
      AddTerrainLayer(n);
      if (lists_[kTerrain].size() > before) ++added;
    }
  }
  if (!added && !meshed) {
    Tell("No Terrova files(DEM,LEM,PAL)!!");
    return 0;
  }
  // The box of the terrains and the meshed image, rounded outward to
  // whole degrees.
  float box[4];
  double w = 1e9, e = -1e9, s = 1e9, n = -1e9;
  if (meshed) {
    w = meshedBox[0], e = meshedBox[1], s = meshedBox[2], n = meshedBox[3];
  }
  for (QZ_MapLayer& l : lists_[kTerrain]) {
    LayerBox(l.layer.get(), box);
    if (!(box[0] < box[1]) || !(box[2] < box[3])) continue;
    w = std::min(w, double(box[0]));
    e = std::max(e, double(box[1]));
    s = std::min(s, double(box[2]));
    n = std::max(n, double(box[3]));
  }
  if (w > e) w = -180, e = 180, s = -90, n = 90;
  w = std::floor(w), s = std::floor(s), e = std::ceil(e), n = std::ceil(n);
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(w, e, s, n, -100000, 0, 0, 0, -1);
  baseMap_->SetProjection(0, std::trunc(w + e) * 0.5, std::trunc(s + n) * 0.5);
  KeepEmptyBaseMapEntry(w, e, s, n);
  title_ = names.front() + "...";
  SelectCurrentLayers();
  return 1;
}

int CTerrovaDoc::OpenMeshAsMap(const std::string& path) {
  folder_ = GetFolderPart(path);
  // Simulator grids and results are the simulator's layer; other grids the
  // gridded mesh.
  const bool simulator = QZ_FileKinds::IsSimulatorFile(path);
  QZ_LayerRequest r;
  r.path = path;
  r.name = GetFileNamePart(path, false);
  r.proj = GetProjection();
  QZ_LayerMade made = QZ_LayerKinds::CreateKind(
      simulator ? QZ_FileKinds::kSimulator : QZ_LayerKinds::kGriddedMesh, r);
  if (made.status != QZ_LayerMade::kCreated) {
    Tell(made.message.empty() ? "no mesh layer takes " + path : made.message);
    return 0;
  }
  const QZ_GmapHeader& h = made.layer->header;
  double w = std::floor(h.west), e = std::ceil(h.east), s = std::floor(h.south),
         n = std::ceil(h.north);
  const double zmin = h.zmin, zmax = h.zmax;
  // A box that is no geographic one (a grid in metres, an empty grid) shows
  // the grid on the whole world.
  if (!(w < e) || !(s < n) || w < -360 || e > 360 || s < -90 || n > 90)
    w = -180, e = 180, s = -90, n = 90;
  if (!Place(std::move(made.layer), made.kind, "[BASE_IMG]", StoredPath(path), "", 1)) return 0;
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(w, e, s, n, std::isfinite(zmin) ? zmin : 0, std::isfinite(zmax) ? zmax : 0, 0,
                     0, -1);
  baseMap_->SetVisible(1);
  baseMap_->SetProjection(0, std::trunc(w + e) * 0.5, std::trunc(s + n) * 0.5);
  KeepEmptyBaseMapEntry(w, e, s, n);
  title_ = path;
  note_ = kVersion;
  SelectCurrentLayers();
  return 1;
}

void CTerrovaDoc::DeleteContents() {
  linkedObject_ = nullptr;
  for (auto& l : lists_) l.clear();
  sections_.clear();
  statLayer_ = nullptr;
  MakeBuiltInLayers();
  kept_.clear();
  active_ = nullptr;
  picked_ = nullptr;
  std::fill(groups_, groups_ + kGroupCount, 1);
  terrain_ = nullptr;
  baseImage_ = nullptr;
  raster_.reset();
  terrainMask_ = 0;
  baseMap_ = WorldBaseMap();
  title_ = " NULL";
  note_.clear();
  linkedPage_.clear();
  picturePath_.clear();
  hasHeader_ = false;
  webTitle_.clear();
}

QZ_GeoProj* CTerrovaDoc::GetProjection() { return baseMap_ ? baseMap_->GetGeoProj() : nullptr; }

std::vector<QZ_Vector2D>* CTerrovaDoc::GetPolygon() {
  QZ_GeoProj* p = GetProjection();
  return p ? &p->GetPolygon() : nullptr;
}

int CTerrovaDoc::LayerCount() const {
  int n = 0;
  for (const auto& l : lists_) n += int(l.size());
  return n;
}

bool CTerrovaDoc::OnOpenDocument(const std::string& path) {
  DeleteContents();
  int ok = 0;
  if (const std::string online = QZ_MapOnline::OnlineMapAddress(path, CLunaveApp::WebBaseAddress());
      !online.empty())
    ok = ReadMapFile(online);
  else if (Contains(path, "ZUMEI.CSV"))
    ok = OpenMeshFolderAsMap(path);
  else if (Contains(path, "URL#"))
    ok = NewMapDialog();
  else if (Contains(path, "FRACT00#"))
    ok = MakeFractalWorld(-180, 180, -90, 90, 0);
  else if (Contains(path, "FRACT01#"))
    ok = MakeFractalWorld(102, 107, 25, 30, 2);
  else if (EndsWithNoCase(path, "P@@"))
    ok = OpenDroppedFilesAsMap(path);
  else if (EndsWithNoCase(path, "DLG") && !platform::IsWebAddress(path))
    ok = OpenDlgAsMap(path);
  else if (AnyEnd(path, {"XYZ", "SAV"}) ||
           (EndsWithNoCase(path, "LEM") && Contains(GetFileNamePart(path, false), "mesh.")))
    ok = OpenMeshAsMap(path);
  else if (EndsWithNoCase(path, ".WAV"))
    ok = OpenWaveformsAsMap(path.substr(0, path.size() - 4));
  else if (AnyEnd(path, {"SEED", "GSE", "SG2"}))
    ok = OpenWaveformsAsMap(path);
  else if (QZ_FileKinds::KindOf(path) == QZ_FileKind::kWaveform) {
    // A waveform file opens on an empty world with the waveform window.
    ok = MakeFractalWorld(-180, 180, -90, 90, 0) && LoadWaveFile(path) > 0;
    waveWindowWanted_ = ok != 0;
  } else
    ok = ReadMapFile(path);
  if (!ok) return false;
  PlaceTideSiteAtMapCentre();
  SetModifiedFlag(false);
  return true;
}

int CTerrovaDoc::ReadMapFile(const std::string& path) {
  folder_ = GetFolderPart(path);
  // A layer file or an elevation grid opens as the map around it; a map
  // file (or a description) has the map-file header.
  const QZ_FileKind kind = QZ_FileKinds::KindOf(path);
  const bool single = QZ_FileKinds::IsSingleLayerFile(path) || kind == QZ_FileKind::kLayer ||
                      kind == QZ_FileKind::kElevation;
  bool fitted = false;
  if (single) {
    if (!AddFile(path, 0)) return 0;
  } else if (kind == QZ_FileKind::kCoulombProject) {
    // A Coulomb project opened as a map makes the base map of its region.
    baseMap_.reset();
    if (!AddFile(path, 0)) {
      baseMap_ = WorldBaseMap();
      return 0;
    }
    fitted = baseMap_ != nullptr;
  } else {
    QZ_MapText map;
    std::string why;
    if (!QZ_MapFile::ReadFile(path, true, map, &why)) {
      if (Contains(why, "GMAP_FILE"))
        Tell(path + " is not a validated Lunavex_Map file!!");
      else
        Tell(path + ": " + why);
      return 0;
    }
    hasHeader_ = true;
    title_ = map.title;
    note_ = map.note;
    for (const QZ_MapEntry& e : map.entries)
      if (e.kind == QZ_MapEntry::kBaseMap) fitted = true;
    ShowLoadingNotice(path);
    ApplyMapText(map, folder_);
    CloseLoadingNotice(path);
  }
  if (!fitted) FitBaseMap();
  SelectCurrentLayers();
  // The map's picture file: the map file's name with ".bmp" (none for a
  // map from the web).
  if (!platform::IsWebAddress(path)) {
    const std::size_t dot = path.rfind('.');
    picturePath_ =
        (dot != std::string::npos && dot > std::size_t(QZ_MapFile::LastPathSeparator(path) + 1)
             ? path.substr(0, dot)
             : path) +
        ".bmp";
  }
  // A map from the web is titled so in its window (and keeps no path).
  const bool web = platform::IsWebAddress(path);
  if (web) {
    webTitle_ = QZ_MapOnline::OnlineTitle(path);
    SetTitle(webTitle_);
  }
  // A page named as the map file with ".htm" is the map's linked page (a
  // local file only).
  if (const std::size_t dot = path.rfind('.');
      !web && dot != std::string::npos &&
      dot > std::size_t(QZ_MapFile::LastPathSeparator(path) + 1)) {
    const std::string page = path.substr(0, dot) + ".htm";
    if (std::FILE* f = std::fopen(page.c_str(), "rb")) {
      std::fclose(f);
      linkedPage_ = page;
    }
  }
  return 1;
}

void CTerrovaDoc::FitBaseMap() {
  double w = 180, e = -180, s = 90, n = -90;
  double cw = 0, ce = 0, cs = 0, cn = 0;
  auto merge = [&](QZ_Gmap* g) {
    if (!g) return;
    float box[4];
    LayerBox(g, box);
    if (!(box[0] < box[1]) || !(box[2] < box[3])) return;
    w = std::min(w, double(box[0]));
    e = std::max(e, double(box[1]));
    s = std::min(s, double(box[2]));
    n = std::max(n, double(box[3]));
    cw = box[0];
    ce = box[1];
    cs = box[2];
    cn = box[3];
  };
  if (!lists_[kTerrain].empty()) merge(lists_[kTerrain].front().layer.get());
  // A map of a phase file fits its events, not the whole station list.
  const bool events = SeismicEventLayer() != nullptr;
  for (auto& l : lists_[kObjectMaps])
    if (!l.layer->GetPath().empty() && !Contains(l.layer->GetPath(), "_new_") &&
        !(events && dynamic_cast<QZ_GmapSeisNet*>(l.layer.get())))
      merge(l.layer.get());
  for (auto& l : lists_[kBaseImages]) merge(l.layer.get());
  // The active layer (the last added) centres the map when it has a box.
  if (active_ && w <= e) {
    float box[4];
    LayerBox(active_, box);
    if (box[0] < box[1] && box[2] < box[3]) cw = box[0], ce = box[1], cs = box[2], cn = box[3];
  }
  if (w > e) {
    w = -180, e = 180, s = -90, n = 90;
    cw = w, ce = e, cs = s, cn = n;
  } else {
    auto widen = [](double& lo, double& hi) {
      const double ext = hi - lo;
      double step = 0;
      for (double st : {1.0, 0.1, 0.01, 0.001, 0.0001})
        if (ext > st * 5) {
          step = st;
          break;
        }
      if (step == 0) {
        if (ext <= 0) {
          lo -= 0.5;
          hi += 0.5;
        }
        return;
      }
      lo = std::floor(lo / step + 1e-9) * step;
      hi = std::ceil(hi / step - 1e-9) * step;
    };
    widen(w, e);
    widen(s, n);
  }
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(w, e, s, n, -100000, 0, 0, 0, -1);
  const double clon = std::trunc(cw + ce) * 0.5, clat = std::trunc(cs + cn) * 0.5;
  baseMap_->SetProjection(0, clon, clat);
  KeepEmptyBaseMapEntry(w, e, s, n);
}

void CTerrovaDoc::KeepEmptyBaseMapEntry(double west, double east, double south, double north) {
  QZ_MapEntry entry;
  entry.kind = QZ_MapEntry::kBaseMap;
  entry.section = "[BASE_MAP]";
  entry.path = "NULL";
  entry.range[0] = float(west), entry.range[1] = float(east);
  entry.range[2] = float(south), entry.range[3] = float(north);
  kept_.insert(kept_.begin(), entry);
}

int CTerrovaDoc::ApplyMapText(const QZ_MapText& map, const std::string& folder) {
  int counted = 0;
  readingFolder_ = folder;
  // Entries kept as read name their files from the map's own folder.
  auto keep = [&](const QZ_MapEntry& e) {
    kept_.push_back(e);
    kept_.back().path = RebasePath(e.path, folder, folder_);
  };
  const bool web = platform::IsWebAddress(folder);
  for (const QZ_MapEntry& e : map.entries) {
    std::string path = QZ_MapFile::Resolve(folder, e.path);
    // A map text from the web names only files of the web (safe form);
    // entries at web addresses are only those read from the web.
    if (std::string why; (web || platform::IsWebAddress(e.path)) &&
                         !QZ_MapOnline::WebEntryPath(folder, e, &path, &why)) {
      Tell(why);
      continue;
    }
    switch (e.kind) {
      case QZ_MapEntry::kOutview:
        if (baseMap_) baseMap_->overviewPath = path;
        keep(e);
        break;
      case QZ_MapEntry::kProjection:
      case QZ_MapEntry::kBaseMap: {
        if (e.kind == QZ_MapEntry::kBaseMap) {
          baseMap_ = std::make_unique<CBaseMap>(Contains(e.path, "NULL") ? "" : path);
          if (Contains(e.path, "NULL")) {
            baseMap_->SetRange(e.range[0], e.range[1], e.range[2], e.range[3], -50000, 0, e.levels,
                               e.ignored, e.startLevel);
            baseMap_->SetVisible(0);
            ++counted;
          } else if (baseMap_->ReadGeoMap()) {
            baseMap_->SetVisible(e.shown);
            ++counted;
          } else {
            // The base map keeps its defaults; the section does not count.
            baseMap_->SetVisible(e.shown);
            Tell(path + ": " + baseMap_->LastError() +
                 "; the base map keeps its default range (80 to 150 east, 20 to 50 north)");
          }
        }
        if (e.kind == QZ_MapEntry::kProjection || e.hasProjection) {
          const int kind = Contains(e.projType, "Lamb") ? 2 : Contains(e.projType, "UTM") ? 1 : 0;
          baseMap_->SetProjection(kind, e.nums[0], e.nums[1]);
          // All four numbers: the view is centred on the last two.
          if (e.numCount >= 4 && std::isfinite(e.nums[2]) && std::isfinite(e.nums[3]))
            baseMap_->SetViewCorner(e.nums[2], e.nums[3], true);
        }
        keep(e);
        break;
      }
      case QZ_MapEntry::kLayer: {
        if (Contains(UpperAscii(e.section), "[MASK_IMG]")) {
          if (MakeTerrainSection(e, path) > 0) ++counted;
          break;
        }
        // A tile definition text there is a meshed image too.
        if (Contains(UpperAscii(e.section), "[BASE_IMG") &&
            (QZ_FileKinds::TakenAsMeshedImage(e.section, e.path) ||
             QZ_GmapTerrain::IsDefinitionText(path))) {
          if (MakeMeshedSection(e, path) > 0) ++counted;
          break;
        }
        reading_ = &e;
        readingFolder_ = folder;
        const int n = CreateLayerForFile(e.section, path, e.title, e.shown ? 1 : 0);
        reading_ = nullptr;
        if (n > 0) ++counted;
        break;
      }
    }
  }
  return counted;
}

std::string CTerrovaDoc::StoredPath(const std::string& path) const {
  // A section of a map text keeps its path as written, relative to the
  // folder of the text; a text of another folder (a map description) gets
  // it rebased to the map's folder.
  if (reading_) return RebasePath(reading_->path, readingFolder_, folder_);
  if (!folder_.empty() && path.rfind(folder_, 0) == 0) return path.substr(folder_.size());
  return path;
}

std::string CTerrovaDoc::MapFileText() const { return MapText(folder_, true); }

std::string CTerrovaDoc::MapText(const std::string& folder, bool withHeader) const {
  QZ_MapText map;
  map.hasHeader = withHeader;
  map.title = title_;
  map.note = note_;
  for (const QZ_MapEntry& e : kept_) {
    map.entries.push_back(e);
    map.entries.back().path = RebasePath(e.path, folder_, folder);
  }
  for (int list : {kBaseImages, kTerrain, kObjectMaps}) {
    for (const QZ_MapLayer& l : lists_[list]) {
      // The empty world's placeholder and the fractal world's layers have
      // no file to name.
      if (l.kind == kPlaceholderKind) continue;
      QZ_MapEntry e;
      e.kind = QZ_MapEntry::kLayer;
      e.section = l.section;
      const bool shown = l.layer->IsVisible() != 0;
      if (!shown && !Contains(e.section, "OFF")) e.section += " OFF";
      if (shown && Contains(e.section, "OFF")) {
        const std::size_t at = e.section.rfind("OFF");
        e.section.erase(at, 3);
        while (!e.section.empty() && e.section.back() == ' ') e.section.pop_back();
      }
      e.path = RebasePath(l.path, folder_, folder);
      e.title = l.title;
      const int rows = std::min(l.layer->GetOptionRowCount(), int(l.defaults.size()));
      for (int i = 0; i < rows; ++i) {
        const QZ_OptionRow* r = l.layer->GetOptionRow(i);
        const auto& d = l.defaults[std::size_t(i)];
        const bool same1 = r->value == d.first, same2 = r->value2 == d.second;
        if (same1 && same2) continue;
        QZ_MapOption o;
        o.row = i;
        o.value = std::isfinite(r->value) ? r->value : 0;
        o.hasValue2 = !same2 && std::isfinite(r->value2);
        o.value2 = o.hasValue2 ? r->value2 : -2e50;
        e.options.push_back(o);
      }
      map.entries.push_back(e);
    }
  }
  return QZ_MapFile::Format(map);
}

bool CTerrovaDoc::OnSaveDocument(const std::string& path) {
  if (!EndsWithNoCase(path, ".gmp") && !EndsWithNoCase(path, ".gm0")) {
    Tell("A map is saved as a map file (*.gmp): " + path);
    return false;
  }
  // Paths relative to the map's folder are written relative to the folder
  // saved into; a map description (*.gm0) is the sections without the
  // three header lines, as maps read it when it is added to them.
  const std::string to = GetFolderPart(path);
  const bool description = EndsWithNoCase(path, ".gm0");
  const std::string text = MapText(to, !description);
  const unsigned long changes = ChangeCount();
  std::string why;
  if (!platform::WriteSavedFile(path, text, &why)) {
    Tell("The map file could not be written: " + path + " (" +
         (why.empty() ? std::string("writing failed") : why) + ")");
    return false;
  }
  if (!SameFolder(folder_, to)) {
    // The map now lives in the new folder: its paths are kept as written there.
    for (QZ_MapEntry& e : kept_) e.path = RebasePath(e.path, folder_, to);
    for (auto& list : lists_)
      for (QZ_MapLayer& l : list) l.path = RebasePath(l.path, folder_, to);
    folder_ = to;
  }
  // A change made while the file was written is not in it.
  if (ChangeCount() == changes) SetModifiedFlag(false);
  return true;
}
