/*
 * Runs an image layer made of QZ_ImgObjDlg pictures. Both read methods end in LoadLayerPalette,
 * which builds one object from the path, takes its bounds as the data box and settles the palette.
 * Draw is DrawPass with the two lowest flag bits let through, and it finds nothing to draw until a
 * load has added an object.
 */
#include "mapapp/GmapImgDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "mapapp/ImgObjDlg.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"

QZ_GmapImg_DLG::QZ_GmapImg_DLG(const std::string& path) : QZ_GmapImg(path) {
  kind = 0;
  aux_ = 8;
}

QZ_GmapImg_DLG::~QZ_GmapImg_DLG() = default;

QZ_ImgObjDlg* QZ_GmapImg_DLG::CreateDlgObject(const std::string& file) {
  auto object = std::make_unique<QZ_ImgObjDlg>(0, 0, 0, 0);
  object->AddSource(500, 500, file, true);
  // The header is read before the area count is taken and before the object moves into the picture
  // list; the returned pointer is not the caller's to delete.
  object->ReadDlgHeader();
  areaTotal_ += object->AreaCount();
  return static_cast<QZ_ImgObjDlg*>(AddObject(std::move(object)));
}

QZ_ImgObjDlg* QZ_GmapImg_DLG::DlgObject() {
  for (int i = 0; i < PictureCount(); ++i)
    if (auto* d = dynamic_cast<QZ_ImgObjDlg*>(Picture(i))) return d;
  return nullptr;
}

int QZ_GmapImg_DLG::ProjectionKind() {
  QZ_ImgObjDlg* d = DlgObject();
  return d ? d->ProjectionKind() : 0;
}

int QZ_GmapImg_DLG::LoadLayerPalette(float* west, float* east, float* south, float* north) {
  // CreateDlgObject adds to this total, so a reload without the reset would count the areas twice.
  areaTotal_ = 0;
  // Keeps the last 12 characters: data/maps/region.dlg becomes s/region.dlg.
  header.shortName = path.size() > 12 ? path.substr(path.size() - 12) : path;
  ClearPictures();
  QZ_ImgObjDlg* object = CreateDlgObject(path);
  if (!object) return 0;
  aux_ |= 8;
  if (west) *west = float(object->west);
  if (east) *east = float(object->east);
  if (south) *south = float(object->south);
  if (north) *north = float(object->north);
  if (object->east > object->west && object->north > object->south)
    SetDataBox(float(object->west), float(object->east), float(object->south), float(object->north),
               0, 0);
  if (!FindPaletteBeside(path)) {
    palette = std::make_unique<QZ_GeoPal>(0, 256, 256, 90, 0, 1, 1, 1, 1, 0);
    palettePath = "NULL, using default palette";
  }
  InitOptions();
  return 1;
}

int QZ_GmapImg_DLG::ReadFile(int flag) {
  if (flag != 0) return 0;
  return LoadLayerPalette();
}

int QZ_GmapImg_DLG::ReadFileWithProjection(const QZ_GeoProj*) { return LoadLayerPalette(); }

int QZ_GmapImg_DLG::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  return DrawPass(dc, ox, oy, p, scale, 3);
}

int QZ_GmapImg_DLG::DrawPass(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale,
                             int mask) {
  proj = p;
  drawOrigin = {ox, oy};
  const double opacity = header.rows[kRowOpacity].value;
  if (std::isfinite(opacity)) display.opacity = float(std::clamp(opacity, 0.0, 1.0));
  const double flag = header.rows[kRowDlgFlag].value;
  // Limited before the conversion, because casting an out-of-range double to int is undefined.
  if (std::isfinite(flag)) dlgFlag = int(std::clamp(flag, -32768.0, 32767.0));
  if (!p) return 0;
  const float* region = p->GetRegionF();
  auto* own = dynamic_cast<QZ_GeoPal*>(palette.get());
  int drawn = 0;
  for (int i = 0; i < PictureCount(); ++i) {
    auto* object = dynamic_cast<QZ_ImgObjDlg*>(Picture(i));
    if (!object) continue;
    // Regions that merely touch at an edge still count as overlapping.
    if (region[QZ_GeoProj::kEast] < object->west || region[QZ_GeoProj::kSouth] > object->north ||
        region[QZ_GeoProj::kWest] > object->east || region[QZ_GeoProj::kNorth] < object->south)
      continue;
    // The layer's own palette takes precedence over the object's.
    const QZ_GeoPal* used = own ? own : object->GetPalette();
    // The mask picks the flag bits for this pass: flag 7 with mask 3 gives 3.
    object->DrawDlg(dc, ox, oy, *p, scale, used, dlgFlag & mask);
    ++drawn;
  }
  return drawn;
}
