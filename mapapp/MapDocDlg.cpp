// Line graphs (DLG files) and navigation tracks (Navi files) as layers of a
// map, and the map of one DLG file.
#include <cctype>
#include <cmath>
#include <memory>

#include "mapapp/BaseMap.h"
#include "mapapp/GmapImgDlg.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/ImgObjDlg.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapDocNames.h"

#include "mapapp/FileKinds.h"
#include "mapapp/MapFile.h"

namespace {

constexpr const char* kMapDocDlgKind = "digital line graph";

using QZ_MapDocNames::Contains;

}  // namespace

int CTerrovaDoc::AddDlgLayer(const std::string& tag, const std::string& path,
                             const std::string& title, int shown) {
  auto layer = std::make_unique<QZ_GmapImg_DLG>(path);
  layer->LoadLayerPalette();
  (void)tag;
  // Areas go under the other layers with the base images; a file of lines
  // only (or a full base-image list) goes to the object maps, where only
  // its lines are drawn.
  const bool base = layer->AreaTotal() >= 1 && int(lists_[kBaseImages].size()) < kMaxBaseImages;
  QZ_GmapImg_DLG* raw = layer.get();
  if (!Place(std::move(layer), kMapDocDlgKind, base ? "[BASE_IMG]" : "[DLG_MAP]", StoredPath(path),
             title, shown))
    return 0;
  // Set once placed: the document's placing takes kind 8 for a section.
  raw->kind = QZ_GmapImg_DLG::kKind;
  return 1;
}

int CTerrovaDoc::OpenDlgAsMap(const std::string& path) {
  folder_ = path.substr(0, std::size_t(QZ_MapFile::LastPathSeparator(path) + 1));
  auto layer = std::make_unique<QZ_GmapImg_DLG>(path);
  float box[4] = {0, 0, 0, 0};
  layer->LoadLayerPalette(&box[0], &box[1], &box[2], &box[3]);
  QZ_ImgObjDlg* object = layer->DlgObject();
  if (!object || !object->HeaderRead()) {
    Tell("Cannot read the line graph " + path +
         (object && !object->LastError().empty() ? ": " + object->LastError() : std::string()));
    return 0;
  }
  const int projection = layer->ProjectionKind();
  QZ_GmapImg_DLG* raw = layer.get();
  if (!Place(std::move(layer), kMapDocDlgKind, "[BASE_IMG]", StoredPath(path), "", 1)) return 0;
  raw->kind = QZ_GmapImg_DLG::kKind;
  double w = std::floor(box[0]), e = std::ceil(box[1]);
  double s = std::floor(box[2]), n = std::ceil(box[3]);
  if (!(w < e) || !(s < n) || !std::isfinite(w + e + s + n)) w = -180, e = 180, s = -90, n = 90;
  baseMap_ = std::make_unique<CBaseMap>("");
  baseMap_->SetRange(w, e, s, n, -100000, 0, 0, 0, -1);
  baseMap_->SetProjection(projection, 0.5 * (box[0] + box[1]), 0.5 * (box[2] + box[3]));
  baseMap_->SetVisible(1);
  KeepEmptyBaseMapEntry(w, e, s, n);
  title_ = path;
  note_ = "Lunavex_Map";
  SelectCurrentLayers();
  baseImage_ = raw;
  return 1;
}

bool CTerrovaDoc::IsNaviFile(const std::string& tag, const std::string& path) {
  return QZ_FileKinds::IsNaviFile(tag, path);
}

int CTerrovaDoc::AddNaviLayer(const std::string& tag, const std::string& path,
                              const std::string& title, int shown) {
  auto layer = std::make_unique<QZ_GmapNavi>(path);
  // A file that cannot be read still gives its (empty) layer.
  if (!layer->ReadFile(0)) message_ = layer->LastError();
  std::string section = "[NAVI_MAP]";
  if (Contains(tag, "NAVI_MAP")) section = tag;
  return Place(std::move(layer), QZ_GmapNavi::kKind, section, StoredPath(path), title, shown);
}
