#include "mapapp/MapDoc.h"

#include <QImage>
#include <algorithm>
#include <cstring>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>

#include "faults/GmapProfile.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "core/Palette.h"
#include "coulomb/Coulomb.h"
#include "mapapp/FileKinds.h"
#include "mapapp/FractMap.h"
#include "mapapp/GmapImgDlg.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/GmapVect.h"
#include "mapapp/MapFile.h"
#include "mapapp/MapOnline.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapPs.h"
#include "maplayers/GmapWell.h"
#include "maplayers/LayerKinds.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/UrlReader.h"
#include "app/LunaveApp.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

using QZ_MapFile::EndsNoCase;

namespace {

bool Contains(const std::string& s, const char* t) { return s.find(t) != std::string::npos; }

std::string FileNameOf(const std::string& path) {
  const int sep = QZ_MapFile::LastPathSeparator(path);
  return sep < 0 ? path : path.substr(std::size_t(sep) + 1);
}

std::string FolderOf(const std::string& path) {
  const int sep = QZ_MapFile::LastPathSeparator(path);
  return sep < 0 ? std::string() : path.substr(0, std::size_t(sep) + 1);
}

std::string Upper(std::string t) {
  for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool AnyEnd(const std::string& path, std::initializer_list<const char*> exts) {
  for (const char* e : exts)
    if (EndsNoCase(path, e)) return true;
  return false;
}

// Kind names of the map program's own layers (the file-kind table's).
constexpr const char* kPointSetTextMap = QZ_FileKinds::kPointSetTextMap;
constexpr const char* kMapDocSimulatorKind = QZ_FileKinds::kSimulator;
constexpr const char* kMapDocVectorKind = QZ_FileKinds::kVector;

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
CTerrovaDoc::~CTerrovaDoc() = default;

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
         Contains(path, "ONLINE#") || Contains(path, "@@DROP@@") || EndsNoCase(path, ".WAV");
}

void CTerrovaDoc::SetPathName(const std::string& path, bool addToRecent) {
  if (!IsPseudoName(path) && !platform::IsWebAddress(path)) {
    QZ_Doc::SetPathName(path, addToRecent);
    return;
  }
  QZ_Doc::SetPathName("", false);
  SetTitle(webTitle_.empty() ? FileNameOf(path) : webTitle_);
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
  folder_ = names.empty() ? std::string() : FolderOf(names.front());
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
  folder_ = FolderOf(path);
  // Simulator grids and results are the simulator's layer; other grids the
  // gridded mesh.
  const bool simulator = QZ_FileKinds::IsSimulatorFile(path);
  QZ_LayerRequest r;
  r.path = path;
  r.name = FileNameOf(path);
  r.proj = GetProjection();
  QZ_LayerMade made =
      QZ_LayerKinds::CreateKind(simulator ? kMapDocSimulatorKind : QZ_LayerKinds::kGriddedMesh, r);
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
  else if (EndsNoCase(path, "P@@"))
    ok = OpenDroppedFilesAsMap(path);
  else if (EndsNoCase(path, "DLG") && !platform::IsWebAddress(path))
    ok = OpenDlgAsMap(path);
  else if (AnyEnd(path, {"XYZ", "SAV"}) ||
           (EndsNoCase(path, "LEM") && Contains(FileNameOf(path), "mesh.")))
    ok = OpenMeshAsMap(path);
  else if (EndsNoCase(path, ".WAV"))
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
  SetModifiedFlag(false);
  return true;
}

int CTerrovaDoc::ReadMapFile(const std::string& path) {
  folder_ = FolderOf(path);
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
        if (Contains(Upper(e.section), "[MASK_IMG]")) {
          if (MakeTerrainSection(e, path) > 0) ++counted;
          break;
        }
        // A tile definition text there is a meshed image too.
        if (Contains(Upper(e.section), "[BASE_IMG") &&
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

bool CTerrovaDoc::IsDateNamedWinFile(const std::string& name) {
  return QZ_FileKinds::IsDateNamedWinFile(name);
}

int CTerrovaDoc::AddFile(const std::string& path, int moreFiles) {
  (void)moreFiles;
  // The file's kind by the one table every road asks.
  switch (QZ_FileKinds::KindOf(path)) {
    case QZ_FileKind::kCoulombProject: return AddCoulombProject(path);
    case QZ_FileKind::kElevation: return AddTerrainLayer(path);
    case QZ_FileKind::kTerrainDefinition:
      return CreateLayerForFile("[MASK_IMG]", path, FileNameOf(path), 1);
    case QZ_FileKind::kMeshedDefinition: return AddMeshedDefinition(path);
    case QZ_FileKind::kWaveform: {
      const int traces = LoadWaveFile(path);
      waveWindowWanted_ = traces > 0;
      return traces > 0 ? 1 : 0;
    }
    case QZ_FileKind::kLayer: return CreateLayerForFile("", path, FileNameOf(path), 1);
    case QZ_FileKind::kMapDescription: break;
  }
  // Anything else is read as a map description.
  QZ_MapText map;
  std::string why;
  if (!QZ_MapFile::ReadFile(path, false, map, &why)) {
    Tell(path + ": " + why);
    return 0;
  }
  const int n = ApplyMapText(map, FolderOf(path));
  if (n == 0) message_ = "no layer taken from " + path;
  return n;
}

int CTerrovaDoc::CreateLayerForFile(const std::string& tag, const std::string& path,
                                    const std::string& title, int shown) {
  QZ_LayerMade made;
  const std::string upTag = [&] {
    std::string t = tag;
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  }();
  const bool baseImage = Contains(upTag, "[BASE_IMG");
  const bool lemAsc = AnyEnd(path, {"LEM", "ASC"});
  // Terrain or a picture coloured by its values, by the table of kinds.
  const bool terrain = QZ_FileKinds::TakenAsTerrain(upTag, path);
  bool asImage = QZ_FileKinds::TakenAsImage(upTag, path);
  // From a web address only the layers read through the text reader.
  if (platform::IsWebAddress(path) &&
      (terrain || asImage || QZ_FileKinds::VectorKind(upTag, path, title).empty())) {
    std::string kind;
    if (!terrain && !asImage) {
      const std::string byRules = QZ_FileKinds::LayerKind(tag, path),
                        byType = QZ_LayerKinds::KindOf(path);
      // The kind the factory below will be asked for.
      if (tag.empty() || baseImage)
        kind = byType.empty() ? byRules : byType;
      else
        kind = byRules.empty() ? byType : byRules;
    }
    if (!QZ_MapOnline::KindReadsWeb(kind)) {
      Tell(QZ_MapOnline::NeedsLocalFile(title, path));
      return 0;
    }
  }
  if (terrain) {
    auto layer = std::make_unique<QZ_GmapTerrain>(path, title);
    if (layer->ReadImageExtent(nullptr, nullptr, nullptr, nullptr))
      return PlaceTerrain(std::move(layer), "[MASK_IMG]", StoredPath(path), title, 1);
    if (lemAsc || Contains(upTag, "[MASK_IMG]") || !QZ_MapFile::IsImageFileName(path)) {
      Tell(layer->LastError().empty() ? "no elevation grid in " + path : layer->LastError());
      return 0;
    }
    asImage = true;
  }
  // Line graphs and navigation tracks (MapDocDlg.cpp).
  if (EndsNoCase(path, "DLG")) return AddDlgLayer(tag, path, title, shown);
  if (IsNaviFile(upTag, path)) return AddNaviLayer(tag, path, title, shown);
  // Files tagged "[V2D]" (by section or in their title) are vector layers,
  // unless an earlier name rule claims them.
  if (QZ_FileKinds::VectorKind(upTag, path, title) == kMapDocVectorKind)
    return AddVectorLayer(tag, path, title, shown);
  std::string ruled = QZ_FileKinds::LayerKind(tag, path);
  // A file whose first line says it is a line map is one, whatever its name.
  if ((ruled.empty() || ruled == QZ_LayerKinds::kTextMap) && !Contains(upTag, "OBJ_MAP") &&
      !Contains(upTag, "GEO_OBJ_FILE") && QZ_GmapLine::IsLineMapFile(path))
    ruled = QZ_GmapLine::kKind;
  if (ruled == "seismic event") return AddPhaseFile(path, tag.empty() ? "" : title, shown);
  if (ruled == "station network") return AddStationFile(path, tag.empty() ? "" : title, shown);
  if (asImage) {
    QZ_LayerRequest r;
    r.path = path;
    r.name = FileNameOf(path);
    r.proj = GetProjection();
    made = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kImage, r);
  } else if ((tag.empty() || baseImage) &&
             (ruled == QZ_GmapWell::kKind || ruled == QZ_GmapLine::kKind)) {
    // Kinds by name or first line come before the kinds by file type.
    QZ_LayerRequest r;
    r.path = path;
    r.name = FileNameOf(path);
    r.proj = GetProjection();
    made = QZ_LayerKinds::CreateKind(ruled, r);
  } else if (tag.empty() || baseImage) {
    made = QZ_LayerKinds::Create(path, GetProjection());
    if (made.status == QZ_LayerMade::kUnknown && !ruled.empty()) {
      QZ_LayerRequest r;
      r.path = path;
      r.name = FileNameOf(path);
      r.proj = GetProjection();
      made = QZ_LayerKinds::CreateKind(ruled, r);
    }
  } else {
    // A kind tag names the kind; the registry's file types come second.
    std::string kind = ruled;
    if (kind.empty()) kind = QZ_LayerKinds::KindOf(path);
    if (kind.empty()) {
      Tell("no layer kind takes " + path);
      return 0;
    }
    QZ_LayerRequest r;
    r.path = path;
    r.name = FileNameOf(path);
    r.proj = GetProjection();
    r.line = tag;
    made = QZ_LayerKinds::CreateKind(kind, r);
  }
  if (made.status != QZ_LayerMade::kCreated) {
    Tell(made.message.empty() ? "no layer kind takes " + path : made.message);
    return 0;
  }
  std::string section = tag;
  if (section.empty()) {
    using namespace QZ_LayerKinds;
    if (made.kind == kTextMap || made.kind == QZ_GmapWell::kKind)
      section = "[OBJ_MAP]";
    else if (made.kind == QZ_GmapLine::kKind)
      section = "[LINE_MAP]";
    else if (made.kind == kQuakes)
      section = "[EQ_MAP]";
    else if (made.kind == kMechanisms)
      section = "[EQMT_MAP]";
    else if (made.kind == kMif)
      section = "[MIF_MAP]";
    else if (made.kind == kStructureLines)
      section = "[STR_MAP]";
    else if (made.kind == kPointSet || made.kind == kPointSetTextMap)
      section = "[PS_MAP]";
    else if (made.kind == kGriddedMesh && !AnyEnd(path, {"LEM", "ASC", "XYZ"}))
      // Meshes by other names lie at the head of the object maps; a section
      // of no kind of its own brings them back there by their name.
      section = "[MESH_MAP]";
    else if (made.kind == kImage || made.kind == kGriddedMesh || made.kind == kMapDocSimulatorKind)
      section = "[BASE_IMG]";
    else
      section = "[" + made.kind + "_MAP]";
    for (char& c : section)
      if (c == ' ') c = '_';
  }
  return Place(std::move(made.layer), made.kind, section, StoredPath(path), title, shown);
}

int CTerrovaDoc::AddVectorLayer(const std::string& tag, const std::string& path,
                                const std::string& title, int shown) {
  auto layer = std::make_unique<QZ_GmapVect>(path, title);
  // The layer stays in the map whatever its file gives (then empty); the
  // user is told why it is empty.
  if (!layer->ReadFile(0))
    Tell("Cannot read " + path + " as a vector layer: " + layer->LastError());
  return Place(std::move(layer), kMapDocVectorKind, tag.empty() ? "[VECT_MAP] [V2D]" : tag,
               StoredPath(path), title, shown);
}

std::string CTerrovaDoc::StoredPath(const std::string& path) const {
  // A section of a map text keeps its path as written, relative to the
  // folder of the text; a text of another folder (a map description) gets
  // it rebased to the map's folder.
  if (reading_) return RebasePath(reading_->path, readingFolder_, folder_);
  if (!folder_.empty() && path.rfind(folder_, 0) == 0) return path.substr(folder_.size());
  return path;
}

int CTerrovaDoc::Place(std::unique_ptr<QZ_Gmap> layer, const std::string& kind,
                       const std::string& section, const std::string& path,
                       const std::string& title, int shown) {
  using namespace QZ_LayerKinds;
  // A profile layer read from its file is a section of the map.
  if (layer->kind == 8) return AddSectionLayer(std::move(layer)) >= 0 ? 1 : 0;
  const std::string up = [&] {
    std::string t = section;
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
  }();
  int list = kObjectMaps;
  bool head = false;
  if (Contains(up, "[MASK_IMG]")) {
    list = kTerrain;
  } else if (Contains(up, "[BASE_IMG") || kind == kImage || kind == kMapDocSimulatorKind ||
             (kind == kGriddedMesh && AnyEnd(path, {"LEM", "ASC", "XYZ"}))) {
    list = kBaseImages;
  } else if (kind == kTriangleMesh || kind == kGps || kind == kSar || kind == kStress ||
             kind == kGriddedMesh) {
    // Meshes by other names ("...mesh", "mesh." inside) lie over the maps.
    head = true;
  } else if (QZ_FileKinds::IsRegionLayer(path)) {
    list = kBaseImages;
  }
  if (list == kTerrain && int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  if (list == kBaseImages && int(lists_[kBaseImages].size()) >= kMaxBaseImages) {
    Tell("Only 12 layers can be added!");
    return 0;
  }
  layer->SetVisible(shown);
  if (!title.empty()) layer->SetTitle(title);
  layer->host = this;
  QZ_MapLayer entry{std::move(layer), section, path, title, kind, {}};
  TakeOptions(entry, reading_);
  QZ_Gmap* raw = entry.layer.get();
  auto& l = lists_[list];
  if (head)
    l.insert(l.begin(), std::move(entry));
  else
    l.push_back(std::move(entry));
  if (list == kObjectMaps) active_ = raw;
  return 1;
}

void CTerrovaDoc::TakeOptions(QZ_MapLayer& entry, const QZ_MapEntry* stored) {
  QZ_Gmap* g = entry.layer.get();
  const int rows = std::clamp(g->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
  entry.defaults.clear();
  for (int i = 0; i < rows; ++i) {
    const QZ_OptionRow* r = g->GetOptionRow(i);
    entry.defaults.emplace_back(r->value, r->value2);
  }
  if (!stored || stored->options.empty()) return;
  auto set = [&](const QZ_MapOption& o) {
    QZ_OptionRow* r = g->GetOptionRow(o.row);
    r->value = o.value;
    if (o.hasValue2) r->value2 = o.value2;
  };
  // Each row as the sheet would set it, so that the layer reacts (a row
  // may rebuild the rows that depend on it); then every stored value again,
  // so the layer ends with exactly the rows that were saved.
  for (const QZ_MapOption& o : stored->options) {
    if (o.row >= rows) {
      platform::Log(platform::LogLevel::Warning,
                    "%s has no option row %d; the stored value is left", entry.path.c_str(), o.row);
      continue;
    }
    set(o);
    g->OnOptionChanged(o.row);
  }
  for (const QZ_MapOption& o : stored->options)
    if (o.row < rows) set(o);
  ++g->editCount;
}

bool CTerrovaDoc::AddObject(QZ_Gmap* object) {
  if (!object) return false;
  std::unique_ptr<QZ_Gmap> owned(object);
  QZ_MapLayer entry{std::move(owned), "[OBJ_MAP]", object->GetPath(), "", "", {}};
  TakeOptions(entry, nullptr);
  lists_[kObjectMaps].push_back(std::move(entry));
  return true;
}

bool CTerrovaDoc::MoveLayer(QZ_Gmap* layer, int step) {
  for (auto& l : lists_) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i].layer.get() != layer) continue;
      const long to = std::clamp(long(i) + step, 0L, long(l.size()) - 1);
      if (to == long(i)) return false;
      QZ_MapLayer moved = std::move(l[i]);
      l.erase(l.begin() + long(i));
      l.insert(l.begin() + to, std::move(moved));
      return true;
    }
  }
  return false;
}

int CTerrovaDoc::AddResultLayer(QZ_Gmap* layer, int keepLast) {
  if (!layer) return -1;
  std::unique_ptr<QZ_Gmap> owned(layer);
  if (layer->kind == 8) {
    // "New.." replaces the last section of the same title, "Add.." keeps it.
    if (!keepLast && !sections_.empty() && sections_.back().profile && !layer->GetTitle().empty() &&
        sections_.back().profile->GetTitle() == layer->GetTitle())
      RemoveLayer(sections_.back().profile.get());
    return AddSectionLayer(std::move(owned));
  }
  const int list = layer->kind == 4 ? kBaseImages : kObjectMaps;
  auto& l = lists_[list];
  if (!keepLast && !l.empty() && l.back().layer->GetTitle() == layer->GetTitle())
    RemoveLayer(l.back().layer.get());
  if (list == kBaseImages && int(l.size()) >= kMaxBaseImages) {
    Tell("Only 12 layers can be added!");
    return -1;
  }
  QZ_MapLayer entry{std::move(owned),
                    list == kBaseImages ? "[BASE_IMG]" : "[OBJ_MAP]",
                    layer->GetPath(),
                    "",
                    "",
                    {}};
  TakeOptions(entry, nullptr);
  l.push_back(std::move(entry));
  SetModifiedFlag(true);
  return list;
}

bool CTerrovaDoc::RemoveLayer(QZ_Gmap* layer) {
  for (auto& l : lists_) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (l[i].layer.get() != layer) continue;
      if (active_ == layer) active_ = nullptr;
      if (picked_ == layer) picked_ = nullptr;
      linkedObject_ = nullptr;
      // A graph pane drawing the layer stops drawing it.
      ForgetLayerDrawing(layer);
      std::erase(coulombSources_, layer);
      l.erase(l.begin() + long(i));
      SelectCurrentLayers();
      return true;
    }
  }
  // A section goes with its profile layer (the later ones keep their names).
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].profile.get() != layer) continue;
    if (active_ == layer) active_ = nullptr;
    if (picked_ == layer) picked_ = nullptr;
    sections_.erase(sections_.begin() + long(i));
    return true;
  }
  // The built-in station and event layers may go; the others stay.
  for (std::size_t i = 0; i < builtIn_.size(); ++i) {
    if (builtIn_[i].layer.get() != layer || layer->keepCount > 0) continue;
    if (active_ == layer) active_ = nullptr;
    if (picked_ == layer) picked_ = nullptr;
    ForgetLayerDrawing(layer);
    std::erase(coulombSources_, layer);
    if (QZ_GmapSeisEvt* events = SeismicEventLayer(); events && events->GetSeisNetLayer() == layer)
      events->SetSeisNetLayer(nullptr);
    builtIn_.erase(builtIn_.begin() + long(i));
    return true;
  }
  return false;
}

QZ_GeoObj* CTerrovaDoc::FindObjectsNear(int x, int y, int argument) {
  QZ_GeoObj* head = nullptr;
  QZ_GeoObj* tail = nullptr;
  picked_ = nullptr;
  for (QZ_MapLayer& l : lists_[kObjectMaps]) {
    if (!l.layer->IsVisible()) continue;
    QZ_GeoObj* chain = l.layer->FindObjectsNear(x, y, argument);
    if (!chain) continue;
    if (!head) {
      head = chain;
      picked_ = l.layer.get();
    } else {
      tail->SetNext(chain);
    }
    tail = chain;
    // The walk is bounded by the layer's object count (a chain never holds
    // an object twice).
    for (int n = l.layer->GetObjectCount(); tail->GetNext() && n > 0; --n) tail = tail->GetNext();
  }
  if (tail) tail->SetNext(nullptr);
  return head;
}

QZ_GeoObj* CTerrovaDoc::FindObjectsAtGeoPoint(double lon, double lat, int argument) {
  picked_ = nullptr;
  if (!baseMap_) return nullptr;
  QZ_GeoProj* p = baseMap_->GetGeoProj();
  if (!p->InRegion(lon, lat)) return nullptr;
  // The point where the last rendering drew it: the layers pick their
  // objects by their drawn positions.
  double m[2];
  p->ToMapXYOffset(lon, lat, m);
  const double f = baseMap_->Factor();
  const double x = origin_[0] + f * m[0], y = origin_[1] + f * m[1];
  if (!(std::abs(x) < 2e9 && std::abs(y) < 2e9)) return nullptr;
  return FindObjectsNear(int(std::lround(x)), int(std::lround(y)), argument);
}

void CTerrovaDoc::SetPointPairOnLayers(double lon1, double lat1, double lon2, double lat2) {
  for (int list : {kBaseImages, kObjectMaps})
    for (QZ_MapLayer& l : lists_[list]) SetPointPairOnLayer(l.layer.get(), lon1, lat1, lon2, lat2);
}

void CTerrovaDoc::SetPointPairOnLayer(QZ_Gmap* layer, double lon1, double lat1, double lon2,
                                      double lat2) {
  if (!layer) return;
  const int rows = std::clamp(layer->GetOptionRowCount(), 0, int(QZ_GmapHeader::kMaxRows));
  for (int i = 0; i < rows; ++i) {
    QZ_OptionRow* r = layer->GetOptionRow(i);
    if (Contains(r->label, "La:")) r->value = lat1, r->value2 = lat2;
    if (Contains(r->label, "Lo:")) r->value = lon1, r->value2 = lon2;
  }
}

QZ_Coulomb* CTerrovaDoc::GetCoulomb() {
  QZ_GmapCoulomb* layer = MapCoulombLayer();
  QZ_Coulomb* engine = layer ? layer->GetCoulomb() : nullptr;
  if (!engine) {
    if (!coulomb_) coulomb_ = std::make_unique<QZ_Coulomb>();
    engine = coulomb_.get();
  }
  // Without a project the engine works about the map's centre, so that the
  // map's sources can be placed.
  if (!engine->geoProj)
    if (QZ_GeoProj* map = GetProjection()) {
      const QZ_LonLat c = map->GetCentre();
      engine->geoProj = std::make_unique<QZ_GeoProj>(c.lon, c.lat, "WGS 84");
    }
  // The engine's map-layer sources are the map's layers, as the model's
  // engine takes the model's: a mechanism or tide layer whose compute flag
  // is set adds to the point report, grids and tidal phases, unless the
  // Coulomb layer's "Effects from other Object Map" is off.
  coulombSources_.clear();
  if (layer && layer->GetOptionRow(6)->value == 0) {
    engine->mapLayers = &coulombSources_;
    return engine;
  }
  for (const QZ_MapLayer& l : builtIn_)
    if (l.layer && l.layer.get() != layer) coulombSources_.push_back(l.layer.get());
  for (const auto& list : lists_)
    for (const QZ_MapLayer& l : list)
      if (l.layer && l.layer.get() != layer) coulombSources_.push_back(l.layer.get());
  engine->mapLayers = &coulombSources_;
  return engine;
}

std::string CTerrovaDoc::GetLayerSummary() {
  std::string text;
  // The current base image as last chosen (only while the list still holds it).
  for (QZ_MapLayer& l : lists_[kBaseImages])
    if (l.layer.get() == baseImage_ && baseImage_->IsVisible()) {
      text += baseImage_->GetTitle() + "; ";
      break;
    }
  if (baseMap_) text += baseMap_->GetDataFilesText();
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) text += l.layer->GetTitle() + "; ";
  return text;
}

QZ_Gmap* CTerrovaDoc::GetFirstShownLayer() {
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) return l.layer.get();
  return nullptr;
}

int CTerrovaDoc::ExportKmlPlacemarks(std::FILE* file) {
  if (!file || groups_[kGroupObjectMaps] < 1) return 0;
  int n = 0;
  // The built-in layers that hold objects first, as they are drawn.
  for (QZ_MapLayer& l : builtIn_)
    if (l.layer->IsVisible() && l.layer->GetObjectCount() > 0) {
      l.layer->ExportKml(0, file);
      ++n;
    }
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) {
      l.layer->ExportKml(0, file);
      ++n;
    }
  return n;
}

int CTerrovaDoc::ExportLayerPoints(std::FILE* file) {
  if (!file || groups_[kGroupObjectMaps] < 1) return 0;
  int n = 0;
  // The built-in layers that hold objects first, as in the KML document.
  for (QZ_MapLayer& l : builtIn_)
    if (l.layer->IsVisible() && l.layer->GetObjectCount() > 0) {
      l.layer->ExportPoints(GetProjection(), file);
      ++n;
    }
  for (QZ_MapLayer& l : lists_[kObjectMaps])
    if (l.layer->IsVisible()) {
      l.layer->ExportPoints(GetProjection(), file);
      ++n;
    }
  return n;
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
  if (!EndsNoCase(path, ".gmp") && !EndsNoCase(path, ".gm0")) {
    Tell("A map is saved as a map file (*.gmp): " + path);
    return false;
  }
  // Paths relative to the map's folder are written relative to the folder
  // saved into; a map description (*.gm0) is the sections without the
  // three header lines, as maps read it when it is added to them.
  const std::string to = FolderOf(path);
  const bool description = EndsNoCase(path, ".gm0");
  const std::string text = MapText(to, !description);
  platform::AtomicFile f(path, "wb");
  if (!f.IsOpen() || !f.Write(text) || !f.Commit()) {
    Tell("The map file could not be written: " + path + " (" +
         (f.Error().empty() ? std::string("writing failed") : f.Error()) + ")");
    return false;
  }
  if (!SameFolder(folder_, to)) {
    // The map now lives in the new folder: its paths are kept as written there.
    for (QZ_MapEntry& e : kept_) e.path = RebasePath(e.path, folder_, to);
    for (auto& list : lists_)
      for (QZ_MapLayer& l : list) l.path = RebasePath(l.path, folder_, to);
    folder_ = to;
  }
  SetModifiedFlag(false);
  return true;
}

namespace {
CTerrovaDoc::ProgressSink& Sink() {
  static CTerrovaDoc::ProgressSink sink;
  return sink;
}
}  // namespace

void CTerrovaDoc::SetProgressSink(ProgressSink sink) { Sink() = std::move(sink); }

namespace {
void Report(int value, const std::string& message = {}) {
  if (Sink()) Sink()(value, message);
}
}  // namespace

void CTerrovaDoc::ReportStatus(const std::string& text) { Report(-1, text); }

void CTerrovaDoc::ReportRenderStart() {
  Report(0);
  Report(1);
}

void CTerrovaDoc::ReportStepStart(const QZ_RenderStep& step) {
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: Report(-1, "Create img from dem"); break;
    case QZ_RenderStep::kBaseImage: Report(-1, "Drawing BI"); break;
    case QZ_RenderStep::kBaseMap: Report(-1, "Drawing BM"); break;
    case QZ_RenderStep::kObjectMap: Report(-1, "Drawing ObjM"); break;
    case QZ_RenderStep::kGrid: Report(-1, "Drawing Grid"); break;
    default: break;
  }
}

void CTerrovaDoc::ReportStepEnd(const QZ_RenderStep& step, int drawn, const QZ_RenderStep* next) {
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: Report(drawn * 10 + 12); break;
    case QZ_RenderStep::kBaseImage:
      Report(drawn * 10 + 2);
      if (!next || next->kind != QZ_RenderStep::kBaseImage) Report(drawn * 10 + 22);
      break;
    case QZ_RenderStep::kBaseMap:
    case QZ_RenderStep::kObjectMap: Report(drawn * 10 + 22); break;
    case QZ_RenderStep::kLegends: Report(drawn * 10 + 32); break;
    default: break;
  }
  // 60 once the pictures under the object maps are drawn.
  if (step.kind <= QZ_RenderStep::kBaseMap && (!next || next->kind > QZ_RenderStep::kBaseMap))
    Report(60);
}

void CTerrovaDoc::ReportRenderEnd() { Report(100); }

int CTerrovaDoc::RenderMap(platform::DC& dc, int x0, int y0, int cx, int cy) {
  if (!baseMap_) return 0;
  ReportRenderStart();
  SetDrawingOrigin(x0, y0);
  int drawn = 0;
  const std::vector<QZ_RenderStep> steps = RenderSteps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ReportStepStart(steps[i]);
    drawn += RenderStep(dc, steps[i], x0, y0, cx, cy);
    ReportStepEnd(steps[i], drawn, i + 1 < steps.size() ? &steps[i + 1] : nullptr);
  }
  ReportRenderEnd();
  return drawn;
}

std::vector<std::string> CTerrovaDoc::TitleLines() {
  std::vector<std::string> lines{title_, note_};
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible()) lines.push_back(l.layer->GetTitle());
  return lines;
}

bool CTerrovaDoc::PageShown(platform::DC& dc, int x0) {
  // Only with room left of and above the map (a margin), and only when a
  // picture is drawn: the terrain image, a base image or the base map.
  if (x0 <= 0 || (dc.IsPrinting() && x0 <= 100)) return false;
  bool anyImage = false;
  if (groups_[kGroupBaseImages] > 0)
    for (QZ_MapLayer& l : lists_[kBaseImages]) anyImage = anyImage || l.layer->IsVisible();
  const bool terrainImage = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
  return terrainImage || anyImage || groups_[kGroupBaseMap] > 0;
}

bool CTerrovaDoc::LegendsShown(platform::DC& dc, int x0) {
  return legendSwitch_ != 0 && PageShown(dc, x0);
}

CTerrovaDoc::PageRoom CTerrovaDoc::GetPageRoom(platform::DC* measure, bool beside) {
  PageRoom room;
  room.beside = beside;
  int legends = 0;
  if (groups_[kGroupBaseImages] > 0)
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible() && l.layer->GetPalette()) ++legends;
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps]) {
      if (!l.layer->IsVisible()) continue;
      if (l.layer->GetPalette() || dynamic_cast<QZ_GmapPs_*>(l.layer.get())) ++legends;
    }
  // The terrain's colour scale heads the first place of the column.
  const bool terrainBar = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
  const int places = std::max(legends, terrainBar ? 1 : 0);
  room.legendRoom = places > 0 ? 1000 + 2000 * (places - 1) + 3000 : 1000;
  const std::vector<std::string> lines = TitleLines();
  if (measure) {
    std::optional<platform::FontSelect> font;
    if (textFont_) font.emplace(*measure, *textFont_);
    for (const std::string& t : lines)
      room.titleWidth = std::max(room.titleWidth, measure->GetTextExtent(t).cx);
  }
  const int block = 750 * (int(lines.size()) - 1) + 500;
  // Below the map the graticule's labels need 800, the names of the legends
  // standing on the map's bottom line 900.
  room.titleGap = 1000;
  if (beside) {
    room.right = room.legendRoom + room.titleWidth + 500;
    room.below = 1000;
  } else {
    room.right = room.legendRoom;
    room.below = room.titleGap + block;
  }
  return room;
}

std::vector<QZ_RenderStep> CTerrovaDoc::RenderSteps() {
  std::vector<QZ_RenderStep> steps;
  if (!baseMap_) return steps;
  SelectCurrentLayers();
  if (terrain_ && groups_[kGroupTerrain] > 0)
    steps.push_back({QZ_RenderStep::kTerrainImage, nullptr});
  // Line graphs (kind bit 8) fill their areas with the base images and draw
  // their lines over all of them; those of the object maps draw their lines
  // before the base map.
  auto dlgFlags = [](QZ_Gmap* g) {
    if (dynamic_cast<QZ_GmapImg_DLG*>(g)) {
      const double v = g->GetOptionRow(QZ_GmapImg::kRowDlgFlag)->value;
      return std::isfinite(v) ? int(v) : 0;
    }
    auto* img = dynamic_cast<QZ_GmapImg*>(g);
    return img ? img->dlgFlag : 0;
  };
  if (groups_[kGroupBaseImages] > 0) {
    for (QZ_MapLayer& l : lists_[kBaseImages]) {
      if (!l.layer->IsVisible()) continue;
      if (!(l.layer->kind & 8))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get()});
      else if (dlgFlags(l.layer.get()) & 2)
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 2});
    }
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible() && l.layer->kind == 8 && (dlgFlags(l.layer.get()) & 1))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 1});
  }
  if (groups_[kGroupObjectMaps] > 0)
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible() && (l.layer->GetAuxValue() & 8) && (dlgFlags(l.layer.get()) & 1))
        steps.push_back({QZ_RenderStep::kBaseImage, l.layer.get(), 1});
  if (groups_[kGroupBaseMap] > 0) steps.push_back({QZ_RenderStep::kBaseMap, nullptr});
  if (groups_[kGroupObjectMaps] > 0) {
    // The built-in layers come first, drawn once they hold objects.
    for (QZ_MapLayer& l : builtIn_) {
      const auto* coulomb = dynamic_cast<const QZ_GmapCoulomb*>(l.layer.get());
      if (l.layer->IsVisible() &&
          (l.layer->GetObjectCount() > 0 || (coulomb && coulomb->HasModel())))
        steps.push_back({QZ_RenderStep::kObjectMap, l.layer.get()});
    }
    for (QZ_MapLayer& l : lists_[kObjectMaps])
      if (l.layer->IsVisible() && !(l.layer->kind & 8))
        steps.push_back({QZ_RenderStep::kObjectMap, l.layer.get()});
  }
  if (groups_[kGroupSections] > 0 && !sections_.empty())
    steps.push_back({QZ_RenderStep::kSections, nullptr});
  steps.push_back({QZ_RenderStep::kUserPolygon, nullptr});
  // The graticule lies over every layer and the polygon.
  steps.push_back({QZ_RenderStep::kGrid, nullptr});
  steps.push_back({QZ_RenderStep::kLegends, nullptr});
  return steps;
}

int CTerrovaDoc::RenderStep(platform::DC& dc, const QZ_RenderStep& step, int x0, int y0, int cx,
                            int cy) {
  if (!baseMap_) return 0;
  QZ_GeoProj* p = baseMap_->GetGeoProj();
  const float s = baseMap_->Factor();
  // Texts are written in the map's text font unless a layer picks its own.
  std::optional<platform::FontSelect> font;
  if (textFont_) font.emplace(dc, *textFont_);
  // The layers stay inside the map's frame: a view record narrower than the
  // map leaves objects and coastlines beyond it, which must not cover the
  // margins. (Only then: a clipped painter draws large catalogues on its
  // slow path.)
  struct FrameClip {
    platform::DC& dc;
    int saved = 0;
    FrameClip(platform::DC& d, const CBaseMap& bm, int x0, int y0, bool on) : dc(d) {
      if (!on) return;
      int w = 0, h = 0;
      bm.PixelSize(&w, &h);
      saved = dc.SaveDC();
      dc.IntersectClipRect(x0, y0, x0 + w, y0 - h);
    }
    ~FrameClip() {
      if (saved) dc.RestoreDC(saved);
    }
  } clip(
      dc, *baseMap_, x0, y0,
      step.kind != QZ_RenderStep::kGrid && step.kind != QZ_RenderStep::kLegends &&
          (baseMap_->ViewWest() > baseMap_->West() || baseMap_->ViewEast() < baseMap_->East() ||
           baseMap_->ViewSouth() > baseMap_->South() || baseMap_->ViewNorth() < baseMap_->North()));
  switch (step.kind) {
    case QZ_RenderStep::kTerrainImage: {
      if (!terrain_) return 0;
      // The terrain picture: the raster (reloaded only when what it shows
      // changed) coloured by the current terrain layer's palette, or grey
      // relief for the stereo modes, painted under everything else.
      const int loads = LoadRaster(cx, cy, dc.LogicalPerPixelX());
      if (loads > 0) {
        const QZ_TerrainShading& sh = terrain_->Shading();
        const int rstep = rasterPlace_[4];
        const int rx = x0 + rasterPlace_[0], ry = y0 - rasterPlace_[1];
        const int rw = rasterPlace_[2] * rstep, rh = -rasterPlace_[3] * rstep;
        const int cols = raster_->GetColumnCount(), rows = raster_->GetRowCount();
        platform::DC::PixelWindow win;
        if (sh.mode != 3 && sh.mode != 4 && dc.PicturePixels(rx, ry, rw, rh, cols, rows, &win)) {
          // One raster cell a device pixel: the colours go straight into
          // the picture (what the painter's copy of the colour picture
          // would leave there).
          if (win.x1 > win.x0 && win.y1 > win.y0)
            raster_->LegendPixels(terrain_->GetPalette(), win.bits + win.y0 * win.stride + win.x0,
                                  win.stride, win.x0 - win.left, win.y0 - win.top, win.x1 - win.x0,
                                  win.y1 - win.y0);
          return loads;
        }
        if (sh.mode != 3 && sh.mode != 4) {
          // The colour picture in memory kept from the last one (no fresh
          // pages), drawn to its rectangle by the painter.
          bool made = false;
          try {
            terrainPixels_.resize(std::size_t(cols) * std::size_t(rows));
            made = raster_->LegendPixels(terrain_->GetPalette(), terrainPixels_.data(), cols, 0, 0,
                                         cols, rows);
          } catch (const std::bad_alloc&) {
            std::vector<std::uint32_t>().swap(terrainPixels_);
          }
          if (made) {
            const QImage picture(reinterpret_cast<const uchar*>(terrainPixels_.data()), cols, rows,
                                 qsizetype(cols) * 4, QImage::Format_RGB32);
            dc.StretchImage(rx, ry, rw, rh, picture);
          }
          return loads;
        }
        platform::ImageDesc image;
        if (sh.mode == 3)
          image = raster_->MakeShadeImage(sh.zZoom, &sh.light);
        else
          image = raster_->MakeShadeImage(sh.zZoom, nullptr);
        if (!image.IsEmpty()) {
          dc.StretchDib(x0 + rasterPlace_[0], y0 - rasterPlace_[1], rasterPlace_[2] * rstep,
                        -rasterPlace_[3] * rstep, image.dib);
        }
      }
      return loads;
    }
    case QZ_RenderStep::kBaseImage:
    case QZ_RenderStep::kObjectMap:
      if (!step.layer) return 0;
      // A catalogue's time or depth colour bar goes with the legends when
      // they are drawn (under the map it would lie over the title block).
      if (auto* ps = dynamic_cast<QZ_GmapPs_*>(step.layer))
        ps->colourBarInLegends = LegendsShown(dc, x0);
      // The Coulomb layer is handed the map's projection first.
      if (auto* coulomb = dynamic_cast<QZ_GmapCoulomb*>(step.layer)) coulomb->ProjectSources(p);
      if (auto* dlg = dynamic_cast<QZ_GmapImg_DLG*>(step.layer); dlg && step.dlgPass)
        dlg->DrawPass(dc, x0, y0, p, s, step.dlgPass);
      else
        step.layer->Draw(dc, x0, y0, p, s);
      return 1;
    case QZ_RenderStep::kBaseMap:
      // The coastlines and boundaries of the current level (the graticule
      // is a step of its own, over all layers).
      baseMap_->DrawBaseData(dc, x0, y0);
      return 1;
    case QZ_RenderStep::kGrid:
      // Only with room left of and above the map (a margin), whatever the
      // base-map switch.
      if (x0 <= 0 || (dc.IsPrinting() && x0 <= 100)) return 0;
      baseMap_->DrawGrid(dc, x0, y0);
      return 0;
    case QZ_RenderStep::kLegends: {
      // Only with room left of and above the map (a margin), and only when a
      // picture was drawn: the terrain image, a base image or the base map.
      if (!PageShown(dc, x0)) return 0;
      const bool terrainImage = terrain_ && terrain_->IsVisible() && groups_[kGroupTerrain] > 0;
      int lx = 0, ly = 0;
      baseMap_->PixelSize(&lx, &ly);  // the legend size: the map's own
      const int column = x0 + lx + 1000 - (x0 % 1000 == 100 ? 1200 : 0);
      const PageRoom room = GetPageRoom(nullptr, titleBeside_);
      if (legendSwitch_ != 0) {
        // The legends stand on the map's bottom line; the terrain's colour
        // scale hangs from its top line in the first place, so a legend
        // there stays clear of that scale and its name (on a small map).
        const bool terrainBar = terrainImage && terrain_->GetPalette();
        const int terrainHeight = std::min(ly / 4, 2500);
        auto height = [&](int x, int h) {
          return terrainBar && x == column ? std::max(0, std::min(h, ly - terrainHeight - 1000))
                                           : h;
        };
        int x = column;
        if (groups_[kGroupBaseImages] > 0)
          for (QZ_MapLayer& l : lists_[kBaseImages])
            if (l.layer->IsVisible() &&
                l.layer->DrawLegend(dc, x, y0 - ly, 500, height(x, ly / 2)) > 0)
              x += 2000;
        if (groups_[kGroupObjectMaps] > 0)
          for (QZ_MapLayer& l : lists_[kObjectMaps]) {
            if (!l.layer->IsVisible()) continue;
            bool drew = l.layer->DrawLegend(dc, x, y0 - ly, 500, height(x, ly / 4)) > 0;
            // A catalogue's colour bar hangs from the top of its place (below
            // the terrain's scale in the first place).
            const int top = terrainBar && x == column ? y0 - terrainHeight - 1000 : y0;
            if (dynamic_cast<QZ_GmapPs_*>(l.layer.get()))
              drew = l.layer->DrawScale(dc, x, top, 500, std::min(ly / 4, 2500)) > 0 || drew;
            if (drew) x += 2000;
          }
        if (terrainBar)
          terrain_->GetPalette()->DrawVerticalBar(dc, column, y0, terrainHeight, 500, 1.0);
      }
      // The title block: the map's title and note, then the shown object maps.
      // Below the map, or beside it right of the legend column (GetPageRoom).
      int y = y0 - ly - room.titleGap + (x0 % 1000 == 100 ? 600 : 0);
      int x = x0;
      if (room.beside) {
        x = x0 + lx + room.legendRoom - (x0 % 1000 == 100 ? 1200 : 0);
        y = y0;
      }
      const unsigned align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
      dc.SetTextColor(0);
      for (const std::string& line : TitleLines()) {
        dc.TextOut(x, y, line);
        y -= 750;
      }
      dc.SetTextAlign(align);
      return 0;
    }
    case QZ_RenderStep::kSections: {
      // Each section as its line (black, 3 wide) with the name at the first
      // end and the name and "'" at the second.
      platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 3, 0x000000));
      const int bk = dc.SetBkMode(1);
      int drawn = 0;
      for (const QZ_MapSection& sec : sections_) {
        if (sec.profile && !sec.profile->IsVisible()) continue;
        double a[2], b[2];
        p->ToMapXYOffset(sec.lo1, sec.la1, a);
        p->ToMapXYOffset(sec.lo2, sec.la2, b);
        const int ax = int(x0 + s * a[0]), ay = int(y0 + s * a[1]);
        const int bx = int(x0 + s * b[0]), by = int(y0 + s * b[1]);
        dc.MoveTo(ax, ay);
        dc.LineTo(bx, by);
        dc.TextOut(ax, ay, sec.name);
        dc.TextOut(bx, by, sec.name + "'");
        ++drawn;
      }
      dc.SetBkMode(bk);
      return drawn > 0 ? 1 : 0;
    }
    case QZ_RenderStep::kUserPolygon: {
      // The user polygon is drawn from a copy of its projected vertices; the
      // polygon itself is never changed here.
      const std::vector<QZ_Vector2D>& poly = p->GetPolygon();
      std::vector<platform::POINT> pts;
      for (const QZ_Vector2D& v : poly) {
        if (!p->InRegion(v.x, v.y)) continue;
        double m[2];
        p->ToMapXYOffset(v.x, v.y, m);
        pts.push_back({int(x0 + s * m[0]), int(y0 + s * m[1])});
      }
      if (pts.size() >= 3) {
        platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 2, 0xff8000));
        dc.MoveTo(pts.back().x, pts.back().y);
        for (const platform::POINT& q : pts) dc.LineTo(q.x, q.y);
      }
      return 0;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- terrain

int CTerrovaDoc::PlaceTerrain(std::unique_ptr<QZ_GmapTerrain> layer, const std::string& section,
                              const std::string& path, const std::string& title, int shown) {
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  layer->SetVisible(shown);
  layer->terrainShown = shown;
  if (!title.empty()) layer->SetTitle(title);
  QZ_MapLayer entry{std::move(layer), section, path, title, "terrain", {}};
  TakeOptions(entry, reading_);
  lists_[kTerrain].push_back(std::move(entry));
  SelectCurrentLayers();
  return 1;
}

int CTerrovaDoc::ReadLayerSection(const QZ_MapEntry& e, const std::string& path,
                                  int (CTerrovaDoc::*addFolder)(const std::string&,
                                                                const std::string&, float*),
                                  const std::function<std::unique_ptr<QZ_Gmap>()>& make,
                                  const std::function<int(std::unique_ptr<QZ_Gmap>)>& place) {
  if (Contains(e.path, "*.*")) {
    // A folder: the path without its "*.*".
    const std::size_t star = path.rfind("*.*");
    reading_ = &e;
    const int n = (this->*addFolder)(path.substr(0, star), e.title, nullptr);
    reading_ = nullptr;
    return n;
  }
  std::unique_ptr<QZ_Gmap> layer = make();
  if (!layer->ReadFile(0)) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + path : layer->LastError());
    return 0;
  }
  reading_ = &e;
  const int placed = place(std::move(layer));
  reading_ = nullptr;
  return placed;
}

int CTerrovaDoc::MakeTerrainSection(const QZ_MapEntry& e, const std::string& path) {
  return ReadLayerSection(
      e, path, &CTerrovaDoc::AddTerrainFolder,
      [&] { return std::unique_ptr<QZ_Gmap>(new QZ_GmapTerrain(path, FolderOf(path))); },
      [&](std::unique_ptr<QZ_Gmap> layer) {
        std::unique_ptr<QZ_GmapTerrain> t(static_cast<QZ_GmapTerrain*>(layer.release()));
        return PlaceTerrain(std::move(t), e.section, StoredPath(path), e.title, e.shown ? 1 : 0);
      });
}

int CTerrovaDoc::AddTerrainLayer(const std::string& path) {
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  if (!QZ_FileKinds::IsDroppedElevation(path)) return 1;
  auto layer = std::make_unique<QZ_GmapTerrain>("", "");
  QZ_Dem* image = layer->LoadBilDemImage(path);
  if (!image) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + path : layer->LastError());
    return 0;
  }
  layer->SetPath(path);
  return PlaceTerrain(std::move(layer), "[MASK_IMG]", StoredPath(path), FileNameOf(path), 1);
}

int CTerrovaDoc::AddTerrainTiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return 0;
  if (int(lists_[kTerrain].size()) >= kMaxTerrains) {
    Tell("Only 4 layers can be added!");
    return 0;
  }
  auto layer = std::make_unique<QZ_GmapTerrain>("", "");
  std::vector<std::string> read, refused;
  for (const std::string& p : paths) (layer->LoadBilDemImage(p) ? read : refused).push_back(p);
  if (read.empty()) {
    Tell(layer->LastError().empty() ? "no elevation grid in " + paths.front() : layer->LastError());
    return 0;
  }
  if (!refused.empty())
    Tell(std::to_string(refused.size()) + " of " + std::to_string(paths.size()) +
         " elevation files could not be read, the first " + refused.front() + ": " +
         layer->LastError());
  // The map file names the tiles' folder when they are all of its grids;
  // otherwise the first tile (and says so).
  const std::string folder = FolderOf(read.front());
  bool wholeFolder = std::all_of(read.begin(), read.end(),
                                 [&](const std::string& p) { return FolderOf(p) == folder; });
  if (wholeFolder) {
    std::vector<std::string> inFolder;
    std::string why;
    QZ_ElevationTiles::ListFolder(folder.empty() ? "." : folder, {".lem", ".dem"}, inFolder, &why);
    std::vector<std::string> a = read;
    for (std::string& p : a) p = std::filesystem::path(p).filename().string();
    for (std::string& p : inFolder) p = std::filesystem::path(p).filename().string();
    std::sort(a.begin(), a.end());
    wholeFolder = a == inFolder;
  }
  const std::string title = std::to_string(read.size()) + " tiles from " + FileNameOf(read.front());
  if (!wholeFolder)
    Tell("The map file will name only " + read.front() + " of the " + std::to_string(read.size()) +
         " tiles of this terrain layer");
  layer->SetPath(wholeFolder ? folder : read.front());
  return PlaceTerrain(std::move(layer), "[MASK_IMG]",
                      StoredPath(wholeFolder ? folder : read.front()), title, 1) > 0
             ? 1
             : 0;
}

int CTerrovaDoc::AddTerrainFolder(const std::string& folder, const std::string& title, float* box) {
  return AddFolderLayer(kTerrain, folder, title, box);
}

void CTerrovaDoc::SetTextFont(const platform::Font& font) {
  textFont_ = std::make_shared<const platform::Font>(font);
}

void CTerrovaDoc::SelectCurrentLayers() {
  // The current base image: a shown meshed image (kind 2048) while the
  // base-image switch is on, else the first shown base image.
  baseImage_ = nullptr;
  if (groups_[kGroupBaseImages] != 0)
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible() && (l.layer->kind & ~14) == 2048) {
        baseImage_ = l.layer.get();
        break;
      }
  if (!baseImage_)
    for (QZ_MapLayer& l : lists_[kBaseImages])
      if (l.layer->IsVisible()) {
        baseImage_ = l.layer.get();
        break;
      }
  // Only terrain layers take part (the list holds nothing else).
  terrain_ = nullptr;
  QZ_GmapTerrain* first = nullptr;
  for (QZ_MapLayer& l : lists_[kTerrain]) {
    auto* t = dynamic_cast<QZ_GmapTerrain*>(l.layer.get());
    if (!t) continue;
    if (!first) first = t;
    if (t->IsVisible()) {
      terrain_ = t;
      break;
    }
  }
  if (!terrain_) terrain_ = first;
}

void CTerrovaDoc::SetRasterWindow(int left, int top, int w, int h) {
  window_[0] = left, window_[1] = top, window_[2] = w, window_[3] = h;
  windowSet_ = true;
}

namespace {
// The last raster load of any map document: a rendering of another map
// with other terrain or another scale reloads the raster.
unsigned g_lastMask = ~0u;
float g_lastScale = -1;
int g_lastLoads = 0;
// The raster's largest side in cells; larger windows get coarser cells.
constexpr int kMaxRasterSide = 4096;
}  // namespace

// 0 when no shown terrain layer was loaded, else the number loaded.
int CTerrovaDoc::LoadRaster(int cx, int cy, double unitsPerPixel) {
  QZ_GeoProj* p = baseMap_->GetGeoProj();
  const float s = baseMap_->Factor();
  int left = 0, top = 0, w = cx, h = cy;
  if (windowSet_) {
    left = std::max(0, window_[0]), top = std::max(0, window_[1]);
    w = std::min(window_[2], cx - left), h = std::min(window_[3], cy - top);
  }
  if (w <= 0 || h <= 0) return 0;
  // One cell per device pixel at most: page units finer than the screen's
  // pixels give cells of several units.
  const int pixelStep = std::max(1, int(std::floor(unitsPerPixel)));
  const int step = std::max(pixelStep, (std::max(w, h) + kMaxRasterSide - 1) / kMaxRasterSide);
  const int cols = (w + step - 1) / step, rows = (h + step - 1) / step;
  const QZ_LonLat c = p->GetCentre();
  const float* region = p->GetRegionF();
  const int place[5] = {left, top, cols, rows, step};
  bool valid = raster_ && raster_->GetGrid() && terrainMask_ == g_lastMask &&
               rasterKind_ == baseMap_->ProjectionKind() && std::fabs(s - g_lastScale) <= 1e-4f &&
               std::fabs(c.lon - rasterLon_) <= 0.001 && std::fabs(c.lat - rasterLat_) <= 0.001 &&
               std::equal(place, place + 5, rasterPlace_) && terrain_->editCount < 1;
  if (valid) {
    const QZ_LemHeader& hd = raster_->header;
    valid = std::fabs(hd.y0 - region[QZ_GeoProj::kSouth]) <= 0.001f &&
            std::fabs(hd.x0 - region[QZ_GeoProj::kWest]) <= 0.001f &&
            std::fabs(hd.y1 - region[QZ_GeoProj::kNorth]) <= 0.001f &&
            std::fabs(hd.x1 - region[QZ_GeoProj::kEast]) <= 0.001f;
  }
  // The shown set decides as well: a layer turned on or off reloads.
  unsigned mask = 0, bit = 1;
  for (QZ_MapLayer& l : lists_[kTerrain]) {
    if (l.layer->IsVisible()) mask |= bit;
    bit <<= 1;
  }
  if (valid && mask == terrainMask_) {
    g_lastMask = terrainMask_;
    return g_lastLoads;
  }
  terrain_->editCount = 0;
  rasterKind_ = baseMap_->ProjectionKind();
  rasterLon_ = c.lon, rasterLat_ = c.lat;
  g_lastScale = s;
  std::copy(place, place + 5, rasterPlace_);
  if (!raster_) raster_ = std::make_unique<QZ_Dem>();
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.version = 3;
  hd.valueBytes = 4;
  hd.nx = std::int16_t(std::uint16_t(cols));
  hd.ny = std::int16_t(std::uint16_t(rows));
  hd.frameCount = 1;
  hd.scale = 1.0f;
  hd.y0 = region[QZ_GeoProj::kSouth], hd.x0 = region[QZ_GeoProj::kWest];
  hd.y1 = region[QZ_GeoProj::kNorth], hd.x1 = region[QZ_GeoProj::kEast];
  hd.bands = 1;
  QZ_Dem::SetUtmExtent(&hd);
  int loads = 0;
  terrainMask_ = 0;
  // Every cell is written below: the raster of the last load lends its
  // memory when it has as many cells.
  if (raster_->CreateForOverwrite(hd)) {
    float* z = raster_->GetHeights();
    const std::int64_t n = std::int64_t(cols) * rows;
    // Cells that no tile covers stay empty rather than at height 0.
#pragma omp parallel for schedule(static) if (n > 65536)
    for (std::int64_t k = 0; k < n; ++k) z[k] = QZ_Dem::kNoData;
    raster_->header.vmin = 1e10f;
    raster_->header.vmax = -1e10f;
    QZ_RasterPlace where;
    where.factor = s, where.left = left, where.top = top, where.step = step;
    bit = 1;
    for (QZ_MapLayer& l : lists_[kTerrain]) {
      auto* t = dynamic_cast<QZ_GmapTerrain*>(l.layer.get());
      if (t && t->IsVisible()) {
        t->ApplyOptions();
        t->proj = p;
        t->RenderToDem(*raster_, *p, where);
        ++loads;
        terrainMask_ |= bit;
      }
      bit <<= 1;
    }
    ++rasterLoads_;
  } else {
    platform::LogText(platform::LogLevel::Warning, "no memory for the terrain raster");
  }
  g_lastLoads = loads;
  g_lastMask = terrainMask_;
  return loads;
}

namespace {
// Pixels 0 .. n - 1 of a picture row, each of its colour bytes times the
// pixel's factor (kept within 0 .. 255): one multiply and one clamp a byte,
// no branch, so that it runs on vectors (every lane rounds as the scalar
// operation does).
template <int PixelBytes>
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("avx2", "default")))
#endif
void MapDocShadeRow(unsigned char* row, const double* factor, int n) {
  for (int x = 0; x < n; ++x)
    for (int b = 0; b < 3; ++b)
      row[PixelBytes * x + b] =
          (unsigned char)(std::clamp(row[PixelBytes * x + b] * factor[x], 0.0, 255.0));
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same for 4-byte pixels, a pixel's four bytes in the lanes of one
// vector of doubles: the colour bytes times the factor, the fourth byte
// times 1 (itself); the product, the clamp and the truncation are those of
// the loop above, lane by lane.
__attribute__((target("avx2"))) void MapDocShadeRowWide(unsigned char* row, const double* factor,
                                                        int n) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255.0);
  const __m256d one = _mm256_set1_pd(1.0);
  int x = 0;
  for (; x + 2 <= n; x += 2) {
    std::int64_t two;
    std::memcpy(&two, row + 4 * x, 8);
    const __m128i bytes = _mm_cvtsi64_si128(two);
    const __m256d p0 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(bytes));
    const __m256d p1 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4)));
    const __m256d f0 = _mm256_blend_pd(_mm256_broadcast_sd(factor + x), one, 8);
    const __m256d f1 = _mm256_blend_pd(_mm256_broadcast_sd(factor + x + 1), one, 8);
    const __m256d v0 = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(p0, f0), zero), top);
    const __m256d v1 = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(p1, f1), zero), top);
    const __m128i w = _mm_packus_epi32(_mm256_cvttpd_epi32(v0), _mm256_cvttpd_epi32(v1));
    two = _mm_cvtsi128_si64(_mm_packus_epi16(w, w));
    std::memcpy(row + 4 * x, &two, 8);
  }
  if (x < n) MapDocShadeRow<4>(row + 4 * x, factor + x, n - x);
}
bool MapDocWide() {
  static const bool wide = __builtin_cpu_supports("avx2") != 0;
  return wide;
}
#else
void MapDocShadeRowWide(unsigned char* row, const double* factor, int n) {
  MapDocShadeRow<4>(row, factor, n);
}
bool MapDocWide() { return false; }
#endif
}  // namespace

int CTerrovaDoc::ShadeTerrain(unsigned char* top, int width, int height, long stride,
                              int pixelBytes, int ox, int oy, double unitsPerPixel) {
  if (!terrain_ || !raster_ || !top || (pixelBytes != 3 && pixelBytes != 4)) return 0;
  float** g = raster_->GetGrid();
  const int cols = raster_->GetColumnCount(), rows = raster_->GetRowCount();
  if (!g || cols < 1) return 0;
  terrain_->ApplyOptions();
  const QZ_TerrainShading& sh = terrain_->Shading();
  const int left = rasterPlace_[0], topRow = rasterPlace_[1], step = rasterPlace_[4];
  const double k = unitsPerPixel > 0 ? unitsPerPixel : 1.0;
  // Spacing of the normals: one raster cell in map units over the z-zoom.
  const double zoom = sh.zZoom != 0 ? sh.zZoom : 1.0;
  const double d = step / double(baseMap_->Factor()) / zoom;
  const double a = sh.background, q = 0.999 / (a + 1);
  const QZ_Vector3D L = sh.light;
  const int mode = sh.mode;
  if (mode < 1 || mode > 4) return 1;
  const double span = double(terrain_->GetPalette()->vmax) - terrain_->GetPalette()->vmin;
  const double shiftK = span != 0 ? 30.0 * raster_->header.scale / span : 0.0;
  // Stereo pairs read the picture as it was.
  std::vector<unsigned char> copy;
  if (mode >= 3) copy.assign(top, top + std::size_t(stride) * std::size_t(height));
  // Picture row y shows raster row rows - 1 - (y - oy - top) / step.
  const bool rowFactors = mode <= 2 && d * d > 0;
  // The raster column of every picture column, the same for every row: -1
  // left of the raster; from xEnd on the columns lie right of it.
  std::vector<int> columnOf(std::size_t(std::max(0, width)), -1);
  int xEnd = width;
  for (int x = 0; x < width; ++x) {
    const int mx = int(std::floor((x - ox) * k)) - left;
    if (mx < 0) continue;
    const int j = mx / step;
    if (j >= cols) {
      xEnd = x;
      break;
    }
    columnOf[std::size_t(x)] = j;
  }
  // Picture columns that are the raster's columns one to one from column xs
  // (a raster cell a pixel): the row factors then serve the pixels as they
  // are, with 1 put where the relief leaves a pixel.
  int xs = 0;
  while (xs < xEnd && columnOf[std::size_t(xs)] < 0) ++xs;
  bool oneToOne = xs < xEnd && columnOf[std::size_t(xs)] == 0;
  for (int x = xs; x < xEnd && oneToOne; ++x) oneToOne = columnOf[std::size_t(x)] == x - xs;
  const int runEnd = oneToOne ? std::min(xEnd, xs + cols) : 0;
  const bool wide = MapDocWide();
#pragma omp parallel
  {
    std::vector<double> factor(rowFactors ? std::size_t(cols) : 0);
    std::vector<unsigned char> valid(rowFactors ? std::size_t(cols) : 0);
    // The factor of every picture column of the row: 1 where the relief
    // leaves the pixel as it is (a pixel times 1 is the pixel).
    std::vector<double> columnFactor(rowFactors ? std::size_t(std::max(0, xEnd)) : 0);
    int lastRow = -1;
    // Blocks of rows taken in turn (a thread held up elsewhere does not
    // hold back the picture); a block's rows of one raster row share its
    // factors.
#pragma omp for schedule(dynamic, 16)
    for (int y = 0; y < height; ++y) {
      const int my = int(std::floor((y - oy) * k)) - topRow;
      if (my < 0) continue;
      const int i = rows - 1 - my / step;
      if (i < 0 || i > rows - 3) continue;
      unsigned char* row = top + std::size_t(y) * std::size_t(stride);
      const float* h0 = g[i];
      const float* h1 = g[i + 1];
      if (rowFactors && oneToOne) {
        if (i != lastRow) {
          QZ_ReliefFactors(h0, h1, 1, cols - 2, d, mode, a, q, L.x, L.y, L.z, factor.data(),
                           valid.data());
          double* f = factor.data();
          const unsigned char* v = valid.data();
          f[0] = 1.0;
          for (int j = 1; j < cols - 2; ++j) f[j] = v[j] ? f[j] : 1.0;
          for (int j = std::max(1, cols - 2); j < cols; ++j) f[j] = 1.0;
          lastRow = i;
        }
        // Pixels outside the run keep their colour (their factor is 1).
        unsigned char* run = row + std::size_t(xs) * std::size_t(pixelBytes);
        if (pixelBytes == 4 && wide)
          MapDocShadeRowWide(run, factor.data(), runEnd - xs);
        else if (pixelBytes == 4)
          MapDocShadeRow<4>(run, factor.data(), runEnd - xs);
        else
          MapDocShadeRow<3>(run, factor.data(), runEnd - xs);
        continue;
      }
      if (rowFactors && i != lastRow) {
        QZ_ReliefFactors(h0, h1, 1, cols - 2, d, mode, a, q, L.x, L.y, L.z, factor.data(),
                         valid.data());
        for (int x = 0; x < xEnd; ++x) {
          const int j = columnOf[std::size_t(x)];
          columnFactor[std::size_t(x)] =
              j >= 1 && j <= cols - 3 && valid[std::size_t(j)] ? factor[std::size_t(j)] : 1.0;
        }
        lastRow = i;
      }
      if (rowFactors) {
        if (pixelBytes == 4 && wide)
          MapDocShadeRowWide(row, columnFactor.data(), xEnd);
        else if (pixelBytes == 4)
          MapDocShadeRow<4>(row, columnFactor.data(), xEnd);
        else
          MapDocShadeRow<3>(row, columnFactor.data(), xEnd);
        continue;
      }
      for (int x = 0; x < xEnd; ++x) {
        const int j = columnOf[std::size_t(x)];
        if (j < 0) continue;
        unsigned char* px = row + std::size_t(x) * pixelBytes;
        if (rowFactors) {
          if (j < 1 || j > cols - 3 || !valid[std::size_t(j)]) continue;
          const double f = factor[std::size_t(j)];
          for (int b = 0; b < 3; ++b) px[b] = (unsigned char)(std::clamp(px[b] * f, 0.0, 255.0));
        } else if (mode <= 2) {
          if (j < 1 || j > cols - 3) continue;
          const double z = h0[j], ne = h1[j + 1], nw = h1[j - 1];
          if (z < -2900 || ne < -2900 || nw < -2900) continue;
          double ux = d, uy = d, uz = ne - z, wx = -d, wy = d, wz = nw - z;
          const double lu = std::sqrt(ux * ux + uy * uy + uz * uz);
          const double lw = std::sqrt(wx * wx + wy * wy + wz * wz);
          ux /= lu, uy /= lu, uz /= lu, wx /= lw, wy /= lw, wz /= lw;
          double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
          const double ln = std::sqrt(nx * nx + ny * ny + nz * nz);
          if (ln > 0) nx /= ln, ny /= ln, nz /= ln;
          double f;
          if (mode == 1) {
            double c = nx * L.x + ny * L.y + nz * L.z;
            if (!(c > 0)) c = 0;
            f = (a + c) * q;
          } else {
            f = nz * nz;
          }
          for (int b = 0; b < 3; ++b) px[b] = (unsigned char)(std::clamp(px[b] * f, 0.0, 255.0));
        } else {
          if (j < (mode == 3 ? 0 : 30) || j > cols - 33) continue;
          const int f =
              int(std::lround(std::clamp(std::trunc(h0[j] * shiftK), -30.0, 29.0) * step / k));
          const int right = x + f, leftX = x - f;
          if (right < 0 || right >= width || leftX < 0 || leftX >= width) continue;
          const unsigned char* src = copy.data() + std::size_t(y) * std::size_t(stride);
          px[0] = src[std::size_t(right) * pixelBytes];
          px[1] = src[std::size_t(right) * pixelBytes + 1];
          px[2] = src[std::size_t(leftX) * pixelBytes + 2];
        }
      }
    }
  }
  return 1;
}
