#pragma once
// The image layer: georeferenced raster pictures (a scanned geological map,
// an aerial photograph) placed by their geographic boxes and drawn through
// the map projection with an opacity, and grids (LEM, ESRI ASCII) shown as
// pictures coloured by the layer's palette. The box of a picture comes from
// its ".hdr" side file or a degree box in its file name; a picture without
// either covers the whole world.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"
#include "maplayers/ImgObj.h"

class QZ_GeoPal;
class QZ_ImgObjDem;

class QZ_GmapImg : public QZ_Gmap {
public:
  // Option rows.
  enum { kRowSeparate = 0, kRowDlgFlag, kRowOpacity, kRowLineSize, kRowPalette, kRowCount };

  explicit QZ_GmapImg(const std::string& path);
  ~QZ_GmapImg() override;

  // Loads the picture (or grid) named by the layer path and gives its box
  // (outputs may be null); a ".dem" grid becomes one elevation object
  // (OpenDemImage). 1 when loaded; 0 when the file cannot be read as
  // a picture, with the reason in LastError (the layer then holds nothing).
  int LoadImage(float* west = nullptr, float* east = nullptr, float* south = nullptr,
                float* north = nullptr);
  // Adds one picture of width x height pixels over the box; the object, or
  // null when it cannot be made. The picture's height level is the number
  // after "_Z" in its path.
  QZ_ImgObjBmp* AddImage(const std::string& path, int width, int height, double west, double north,
                         double east, double south);
  // The empty image: no picture (drawing it draws nothing), the title
  // "Null" and a 256-step palette named "NULL palette".
  void MakeEmpty();
  // The placeholder of a map without a base image: as MakeEmpty, with the
  // 256-colour default palette (0 to 256, hue 90 down to 0) and the palette
  // path text "NULL palette". 1.
  int SetNullImage();

  // ---- elevation grids as image objects.
  // One elevation object for a grid file: its box from the ".hdr" text
  // beside it, else from the header of a LEM, TIF or ASC grid (a version-1
  // LEM header from the primary mesh code of the file name). Appended to
  // the objects and returned; null (nothing appended) when the file gives
  // no box. a and b are set to 0.
  QZ_ImgObjDem* LoadBilDemImage(const std::string& path, int& a, int& b);
  // The layer's own file as one elevation object with its palette (the
  // ".pal" of the same name, else the first "*.pal" of its folder, else a
  // 256-colour default over the LEM value range or 0 to 256). Null when no
  // object can be made; the outputs (may be null) receive its box.
  QZ_ImgObjDem* OpenDemImage(float* west = nullptr, float* east = nullptr, float* south = nullptr,
                             float* north = nullptr);
  // Grid files (DEM, LEM, TIF, ASC) and palette files (PAL) up to the first
  // empty path: one elevation object per grid, the first palette read (else
  // one found beside the layer's file). The count of grid paths; the box
  // (west, east, south, north) of the objects made.
  int LoadDemFiles(const std::vector<std::string>& paths, float* west = nullptr,
                   float* east = nullptr, float* south = nullptr, float* north = nullptr);
  // Appends an object of any kind; returns it.
  QZ_ImgObj* AddObject(std::unique_ptr<QZ_ImgObj> object);

  int GetAuxValue() override { return aux_; }
  int OnOptionChanged(int row) override;
  // The layer is loaded by LoadImage; reading as a text map gives nothing.
  int ReadFile(int) override { return 0; }
  void InitOptions() override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  // The legend unit under a point: "PAL#:%03d " with the palette index of
  // the last picture that holds the point, the unit name, ":" and the
  // description; empty outside every picture.
  std::string ValueTextAt(double x, double y, QZ_GeoProj* proj) override;
  // The unit of a pixel colour in the legend in use.
  std::string ExtraTextAt(int colour) override;
  // The boxes of all pictures as polygons in plain degrees from the origin
  // (originLon, originLat); the number drawn.
  int DrawOutlines(platform::DC& dc, float originLon, float originLat, float scale);
  // Reads a legend file as the layer's palette (the "Palette" row); 1 when
  // it has entries, else 0 with the old palette kept.
  int LoadPalette(const std::string& path);
  // The legend that colours and names the pictures: a palette read by
  // LoadPalette, else the first picture's own legend, else the default
  // ramp (which leaves the pictures' colours as they are).
  QZ_GeoPal* LegendInUse();
  // The legend bar: a grid's palette, or a legend read from a file; 0 else.
  int DrawLegend(platform::DC& dc, int x, int y, int w, int h) override;
  int DrawScale(platform::DC& dc, int x, int y, int w, int h) override;

  int PictureCount() const { return int(pictures_.size()); }
  QZ_ImgObj* Picture(int i) { return pictures_[std::size_t(i)].get(); }
  // True when the layer shows a grid coloured by its palette.
  bool IsGrid() const { return grid_; }

  QZ_ImgDisplay display;
  int dlgFlag = 3;  // 0 disabled, 1 lines, 2 area filling, 3 lines and areas
  std::string palettePath = "NULL";

protected:
  // Layers that build their pictures themselves start again with none.
  void ClearPictures() { pictures_.clear(); }
  // The palette of a file: its ".pal" of the same name, else the first
  // "*.pal" of its folder (palette path text set); false when there is none.
  bool FindPaletteBeside(const std::string& file);
  // Content flags (1 pictures, 2 meshes, 4 elevation images, 8 line
  // graphs, 1024 meshed layer), what GetAuxValue returns.
  int aux_ = 1;

private:
  int LoadGrid(float box[4]);
  std::vector<std::unique_ptr<QZ_ImgObj>> pictures_;
  // The palette handed to a picture when drawing: a legend, or null.
  const QZ_GeoPal* DrawingPalette(QZ_ImgObj& picture);
  bool grid_ = false;
  float lastScale_ = 1.0f;  // of the last drawing, for the read-outs
};
