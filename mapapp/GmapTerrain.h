#pragma once
// QZ_GmapTerrain: the terrain layer of the map program. It holds elevation
// grids as georeferenced tiles, the colour palette ("H, m") and the shading
// settings of the terrain picture, and carries its option rows. It does not
// draw itself: the map document asks each shown terrain layer to apply its
// options and paste its tiles into the document's render raster (one height
// per map pixel), then turns the raster into a picture with the current
// terrain layer's palette and shading.
#include <memory>
#include <string>
#include <vector>

#include "core/Vector.h"
#include "mapapp/ElevationTiles.h"
#include "maplayers/Gmap.h"

class QZ_Dem;
class QZ_GeoProj;
class QZ_ImgObj;
class QZ_MultiVarObj;

// Where the render raster lies on the map: raster column j, row i (row 0
// the southern row) covers the map pixels from (left + j * step, top +
// (rows - 1 - i) * step), counted from the map's north-west corner with y
// growing southwards, step pixels wide and high; factor is the drawing
// factor (pixels per map unit).
struct QZ_RasterPlace {
  float factor = 1;
  int left = 0, top = 0, step = 1;
};

// The shading record the map document reads.
struct QZ_TerrainShading {
  QZ_Vector3D light;  // unit vector
  int mode = 1;       // 0 none, 1 light, 2 gradient, 3 and 4 stereo pairs
  float zZoom = 2;
  float brightness = 1.2f;
  float background = 0.2f;
};

class QZ_GmapTerrain : public QZ_Gmap {
public:
  // Option rows of the layer (see the constructor).
  enum {
    kRowLight = 1,
    kRowShade = 2,
    kRowBrightness = 3,
    kRowZoom = 4,
    kRowPalette = 5,
    kRowHue = 6,
    kRowRange = 7,
    kRowProfileLon = 13,
    kRowProfileLat = 14,
    kRowProfile = 15,
    kRowHurst = 17,
    kRowHeightScale = 18,
    kRowCount = 16,
    kRowCountWithoutFile = 20
  };
  enum { kProfileCommand = 15, kNewDemCommand = 21 };

  QZ_GmapTerrain(const std::string& path, const std::string& folder);
  ~QZ_GmapTerrain() override;

  // Copies the option rows into the shading record and the palette.
  int ApplyOptions();
  // Reads the layer's path as a tile definition text (see ReadDefinition)
  // or as one elevation file (see LoadBilDemImage), or without a path makes
  // a fractal terrain tile over the layer's box; 1 when a tile was made, 0
  // otherwise (LastError says why).
  int ReadFile(int mode = 0) override;
  // True when the file is a tile definition text.
  static bool IsDefinitionText(const std::string& file);
  // Reads a tile definition text: one image tile of one to eight pages per
  // tile, page paths after the base folder (the layer's folder, else the
  // definition's own); the title, "Hmin=" and "Hmax=" become the layer's
  // title and elevation range. The number of tiles, 0 (LastError) when the
  // text is no definition.
  int ReadDefinition(const std::string& file);
  // Loads a list of elevation files: "DEM" and "LEM" endings, "TIF" when
  // the path holds "dem"; others are passed over. The title becomes the
  // first path and "..."; box (west, east, south, north) is widened by the
  // tiles loaded. The number of paths of an accepted kind.
  int LoadDemFiles(const std::vector<std::string>& files, float* box);
  // The code when a tile of the definition carries it, else 0.
  int FindTileByCode(int code) const;
  // Command 15 (profile A-A' of rows 13, 14, or the drawn polyline) on the
  // document's working grid into table, 21 (a generated series of the
  // Hurst and height scale rows). 2 (redraw) done, 0 otherwise.
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // The grid and polyline command 15 reads (the map document's).
  void SetProfileSource(const QZ_Dem* grid, const std::vector<QZ_Vector2D>* polyline) {
    profileGrid_ = grid, profileLine_ = polyline;
  }
  // The layer draws nothing itself.
  int Draw(platform::DC&, int, int, QZ_GeoProj*, float) override { return 0; }
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  void* GetAuxObject() override { return palette.get(); }

  // Reads one elevation file of any kind the grid reader takes and appends
  // it as a tile; the tile's grid, or null (LastError says why).
  QZ_Dem* LoadBilDemImage(const std::string& file);
  // Reads every LEM and DEM file of a folder (not its sub-folders, in name
  // order) as tiles; files that are no elevation grid are skipped (logged).
  // The number of tiles read; box (west, east, south, north) the layer's
  // bounds when it is not null and something was read.
  int ReadFolder(const std::string& folder, float* box);
  // Loads the layer's own path and gives the tile's bounds (outputs may be
  // null); false when it gives no tile.
  bool ReadImageExtent(float* west, float* east, float* south, float* north);
  // Pastes the tiles that overlap the projection's region into the raster
  // (cells no tile covers are left as they are); the raster's value range
  // is widened by the tiles'. True when a tile was used.
  bool RenderToDem(QZ_Dem& raster, const QZ_GeoProj& proj, const QZ_RasterPlace& place);

  const QZ_TerrainShading& Shading() const { return shading_; }
  int ImageTileCount() const { return int(imageTiles_.size()); }
  // The mesh images of a tile definition, in list order: each keeps its
  // mesh number (16 bits; 0 for a listed tile without one) and title.
  int MeshNumber(int i) const;
  std::string MeshTitle(int i) const;
  bool HasMeshNumber(int number) const;
  QZ_ImgObj* ImageTile(int i) const { return imageTiles_[std::size_t(i)].get(); }
  int TileCount() const { return tiles_.Count(); }
  QZ_Dem* Tile(int i) { return tiles_.Tile(i); }
  const std::string& LastError() const { return error_; }

  int terrainShown = 1;  // the layer's own terrain-shown flag

private:
  QZ_ElevationTiles tiles_;
  std::vector<std::unique_ptr<QZ_ImgObj>> imageTiles_;
  std::vector<int> meshNumbers_;  // beside imageTiles_
  std::vector<std::string> meshTitles_;
  const QZ_Dem* profileGrid_ = nullptr;
  const std::vector<QZ_Vector2D>* profileLine_ = nullptr;
  std::string folder_;
  QZ_TerrainShading shading_;
};
