// The map document's layer lists: a file made into a layer by its kind
// (the file-kind table, the section tag, the layer registry), the layer
// placed in its list with its stored option rows, layers added, moved and
// removed, the current base image and terrain layer chosen, and the shown
// object maps' objects at a point.
#include <algorithm>
#include <cmath>

#include "core/Tokens.h"
#include "faults/GmapProfile.h"
#include "mapapp/BaseMap.h"
#include "mapapp/FileKinds.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/GmapVect.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapDocNames.h"
#include "mapapp/MapFile.h"
#include "mapapp/MapOnline.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapLine.h"
#include "maplayers/GmapWell.h"
#include "maplayers/LayerKinds.h"
#include "platform/Log.h"
#include "platform/UrlReader.h"

namespace {

using QZ_MapDocNames::AnyEnd;
using QZ_MapDocNames::Contains;

// Kind names of the map program's own layers (the file-kind table's).
constexpr const char* kPointSetTextMap = QZ_FileKinds::kPointSetTextMap;
constexpr const char* kMapDocSimulatorKind = QZ_FileKinds::kSimulator;
constexpr const char* kMapDocVectorKind = QZ_FileKinds::kVector;

}  // namespace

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
      return CreateLayerForFile("[MASK_IMG]", path, GetFileNamePart(path, false), 1);
    case QZ_FileKind::kMeshedDefinition: return AddMeshedDefinition(path);
    case QZ_FileKind::kWaveform: {
      const int traces = LoadWaveFile(path);
      waveWindowWanted_ = traces > 0;
      return traces > 0 ? 1 : 0;
    }
    case QZ_FileKind::kLayer: return CreateLayerForFile("", path, GetFileNamePart(path, false), 1);
    case QZ_FileKind::kMapDescription: break;
  }
  // Anything else is read as a map description.
  QZ_MapText map;
  std::string why;
  if (!QZ_MapFile::ReadFile(path, false, map, &why)) {
    Tell(path + ": " + why);
    return 0;
  }
  const int n = ApplyMapText(map, GetFolderPart(path));
  if (n == 0) message_ = "no layer taken from " + path;
  return n;
}

int CTerrovaDoc::CreateLayerForFile(const std::string& tag, const std::string& path,
                                    const std::string& title, int shown) {
  QZ_LayerMade made;
  const std::string upTag = UpperAscii(tag);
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
  if (EndsWithNoCase(path, "DLG")) return AddDlgLayer(tag, path, title, shown);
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
    r.name = GetFileNamePart(path, false);
    r.proj = GetProjection();
    made = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kImage, r);
  } else if ((tag.empty() || baseImage) &&
             (ruled == QZ_GmapWell::kKind || ruled == QZ_GmapLine::kKind)) {
    // Kinds by name or first line come before the kinds by file type.
    QZ_LayerRequest r;
    r.path = path;
    r.name = GetFileNamePart(path, false);
    r.proj = GetProjection();
    made = QZ_LayerKinds::CreateKind(ruled, r);
  } else if (tag.empty() || baseImage) {
    made = QZ_LayerKinds::Create(path, GetProjection());
    if (made.status == QZ_LayerMade::kUnknown && !ruled.empty()) {
      QZ_LayerRequest r;
      r.path = path;
      r.name = GetFileNamePart(path, false);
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
    r.name = GetFileNamePart(path, false);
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

int CTerrovaDoc::Place(std::unique_ptr<QZ_Gmap> layer, const std::string& kind,
                       const std::string& section, const std::string& path,
                       const std::string& title, int shown) {
  using namespace QZ_LayerKinds;
  // A profile layer read from its file is a section of the map.
  if (layer->kind == 8) return AddSectionLayer(std::move(layer)) >= 0 ? 1 : 0;
  const std::string up = UpperAscii(section);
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
