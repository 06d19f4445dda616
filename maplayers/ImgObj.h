#pragma once
// A georeferenced picture: one raster placed on the map by its geographic
// box (west, north the upper-left corner; east, south the lower-right). The
// image layer keeps a list of them and asks each to draw itself through the
// map projection with the layer's opacity. A picture may be registered at up
// to nine resolutions (finest first); drawing takes the coarsest one that is
// still as wide as the screen rectangle. A geological legend (the ".pal"
// file beside the picture) may come with it: it colours an indexed picture
// and names the unit of a pixel.
#include <memory>
#include <string>

namespace platform {
class DC;
class Dib;
}  // namespace platform
class QZ_GeoProj;
class QZ_GeoPal;
class QImage;

// What the image layer hands to each picture when drawing.
struct QZ_ImgDisplay {
  float opacity = 1.0f;             // 0..1; at most 0.02 draws nothing
  double offset[3] = {0, 0, 0};     // shift of the picture (not used by plain pictures)
  float numbers[4] = {0, 2, 1, 1};  // settings of derived pictures
  int settings[2] = {0, 0};         // handed on to derived pictures' sources
  // Elevation pictures: shading switch, relief (vertical exaggeration),
  // the brightness of the lowest shade and the light direction.
  int shading = 0;
  float relief = 2.0f;
  float colourFactor = 1.0f;
  double light[3] = {0, 0, 1};
  // Line graphs: bit value 1 lines, 2 areas (the image layer's DLG flag).
  int dlgFlag = 3;
};

class QZ_ImgObj {
public:
  enum { kMaxSources = 9 };
  enum : unsigned {
    kFileSources = 1,  // the sources are picture files
    kDrawsItself = 4,  // DrawElevation draws after the common geometry
    kScreenSized = 8   // rendered at screen size (nothing drawn by Draw)
  };

  QZ_ImgObj(double west, double north, double east, double south);
  virtual ~QZ_ImgObj();
  QZ_ImgObj(const QZ_ImgObj&) = delete;
  QZ_ImgObj& operator=(const QZ_ImgObj&) = delete;

  // Registers a source (finest first); false (nothing changed) when nine
  // are registered. With loadLegend and no legend yet, the legend file of
  // the same name with the extension ".pal" is read when it exists.
  bool AddSource(int width, int height, const std::string& path, bool loadLegend = false);
  // The legend read with the picture, or null.
  QZ_GeoPal* GetPalette() const { return legend_.get(); }
  // Draws the picture into the map frame whose upper-left corner is (x0, y0)
  // (logical units, y northwards); scale is logical units per projected map
  // unit. 1 when something was drawn.
  // With a palette that has entries, an indexed picture takes the
  // palette's colours (a legend's by index; a ramp's by brightness).
  virtual int Draw(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                   const QZ_ImgDisplay* display, const QZ_GeoPal* palette = nullptr);
  // Objects that draw themselves (kDrawsItself): source `level` with the
  // palette handed to Draw.
  virtual int DrawElevation(platform::DC&, int, int, const QZ_GeoProj&, float, const QZ_GeoPal*,
                            int, const QZ_ImgDisplay*) {
    return 0;
  }
  // The picture of a source, or null when it cannot be had.
  virtual const QImage* GetPicture(int source) = 0;
  // The indexed (8-bit) picture of a source, or null when the source is no
  // indexed picture.
  virtual const platform::Dib* GetDib(int /*source*/) { return nullptr; }
  // OpenGL drawing at height zValue: the outline and, for small pictures,
  // one quad per pixel of source 0 (larger ones are sampled down to at most
  // 1024 quads a side). 1 when the picture meets the region.
  virtual int DrawGL(const QZ_GeoProj& proj, float scale, float x0, float y0,
                     const QZ_GeoPal* palette = nullptr);
  // The box as a polygon in plain degrees: corner (lon, lat) at
  // ((lon - originLon) * scale, (lat - originLat) * scale).
  void DrawOutline(platform::DC& dc, float originLon, float originLat, float scale) const;
  // The colour index under (lon, lat) for a drawing at `scale` logical
  // units per projected unit (pixel size from the device): the pixel byte
  // of an indexed picture, the legend entry of a true-colour pixel's colour
  // (with a palette), else -1. Points in the last pixel column or row,
  // outside the picture, or on a source wider than 1500 pixels without a
  // coarser one give -1.
  int PaletteIndexAt(const platform::DC* dc, double lon, double lat, const QZ_GeoProj& proj,
                     float scale, const QZ_GeoPal* palette = nullptr);

  // The logical rectangle of the picture for a frame at (x0, y0): false
  // when its corners come out inverted.
  bool PictureRect(int x0, int y0, const QZ_GeoProj& proj, float scale, double rect[4]) const;
  // The source that drawing w logical units wide takes.
  int ChooseSource(double width) const;

  // The translucent copy of the part cut = (x0, y0, x1, y1) (pixels, top
  // row 0) of a source's picture, sampled to outW x outH pixels (at most the
  // part's own size; nearest pixel): every pixel at the opacity, near-white
  // pixels (all channels 250 or more) left out. Kept until the part, its
  // size, the opacity or the palette changes. Null when the part is empty.
  const QImage* Translucent(int source, float opacity, const QZ_GeoPal* palette, const int cut[4],
                            int outW, int outH);
  // The picture of a source in the palette's colours (indexed pictures
  // with a palette of entries), else the picture itself.
  const QImage* Coloured(int source, const QZ_GeoPal* palette);

  float zValue = 0;
  int sourceCount = 0;
  int sourceWidth[kMaxSources] = {};
  int sourceHeight[kMaxSources] = {};
  std::string sourcePath[kMaxSources];
  double west, north, east, south;
  unsigned flags = 0;

private:
  std::unique_ptr<QZ_GeoPal> legend_;
  std::unique_ptr<QImage> blended_;
  int blendedKey_[7] = {-1, 0, 0, 0, 0, 0, 0};  // source, part, size
  float blendedOpacity_ = -1;
  unsigned long blendedPalette_ = 0;
  std::unique_ptr<QImage> coloured_;
  int colouredSource_ = -1;
  unsigned long colouredPalette_ = 0;
};

// Pictures read from files. The picture of a source is decoded once, when
// it is first asked for (or handed over by the layer that read it), and
// kept with the object: the views draw the same picture again at every
// pan and zoom.
class QZ_ImgObjBmp : public QZ_ImgObj {
public:
  QZ_ImgObjBmp(double west, double north, double east, double south);
  ~QZ_ImgObjBmp() override;
  const QImage* GetPicture(int source) override;
  const platform::Dib* GetDib(int source) override;
  // Takes a picture already read for a source.
  void SetPicture(int source, const QImage& picture);
  // The same from a bitmap; an indexed one is kept with its indexes.
  void SetPicture(int source, const platform::Dib& dib);
  // Loads the picture of a source from its file; 1 when loaded.
  int LoadSource(int source);

private:
  std::unique_ptr<QImage> pictures_[kMaxSources];
  std::unique_ptr<platform::Dib> indexed_[kMaxSources];
  bool failed_[kMaxSources] = {};
};
