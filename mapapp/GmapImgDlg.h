#pragma once
// The DLG image layer: one Digital Line Graph file (optional format) as a
// vector map, an image layer whose object list holds one line-graph object.
// Its "DLG flag" row chooses areas, lines or both; its legend palette is the
// ".pal" of the file's name, else the first "*.pal" of its folder, else a
// 256-colour default.
#include <string>

#include "maplayers/GmapImg.h"

class QZ_ImgObjDlg;

class QZ_GmapImg_DLG : public QZ_GmapImg {
public:
  // The kind code the map document gives the layer (its DLG passes).
  static constexpr int kKind = 8;

  explicit QZ_GmapImg_DLG(const std::string& path);
  ~QZ_GmapImg_DLG() override;

  // Loads the layer's file: the object, its palette and the rows (row 4
  // shows the palette path). 1, or 0 when no object could be made; the
  // outputs (may be null) receive the object's box (zero when the file
  // cannot be read).
  int LoadLayerPalette(float* west = nullptr, float* east = nullptr, float* south = nullptr,
                       float* north = nullptr);
  // Makes and appends the line-graph object of a file (its header read);
  // its area count is added to the area total.
  QZ_ImgObjDlg* CreateDlgObject(const std::string& path);
  // 0 when flag is not 0; else LoadLayerPalette.
  int ReadFile(int flag = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  // Draws every object meeting the region with the DLG flag of row 1 and
  // the opacity of row 2; the number of objects drawn.
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  // The same with the DLG flag limited to `mask` (the rendering's area and
  // line passes).
  int DrawPass(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale, int mask);

  // The sum of the area counts of the layer's objects.
  int AreaTotal() const { return areaTotal_; }
  // The first object, or null.
  QZ_ImgObjDlg* DlgObject();
  // The projection kind of the first object's file (0 geographic, 1 UTM, 2
  // Lambert azimuthal equal-area).
  int ProjectionKind();

private:
  int areaTotal_ = 0;
};
