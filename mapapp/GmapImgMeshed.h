#pragma once
// QZ_GmapImg_Meshed: the meshed elevation image layer, a base image made of
// elevation grids (tiles, each with its geographic box) drawn as coloured
// pictures in their places on the map. The colours come from the layer's
// palette file (".pal") when one is among its files, else from a default
// elevation colour scale over the grids' range. Its grids come from one
// file, a folder, the application's dropped-file list, or a survey data
// disc (the "ZUMEI.CSV" index of primary meshes, each assembled from the
// disc's 50 m mesh files).
#include <memory>
#include <string>
#include <vector>

#include "mapapp/ElevationTiles.h"
#include "mapapp/PaletteTable.h"
#include "maplayers/GmapImg.h"

class QImage;

class QZ_GmapImg_Meshed : public QZ_GmapImg {
public:
  static constexpr int kKind = 2048;
  // Cells of all disc sheets kept at most (one float each, 64 MiB); the
  // sheets of a large disc are reduced by a whole factor to stay below it.
  static constexpr long long kMaxDiscSamples = 16ll * 1024 * 1024;
  // Primary meshes a disc index may list.
  static constexpr int kMaxDiscSheets = 1024;

  // path: the layer's file (a grid, or a disc's "ZUMEI.CSV"), folder: the
  // folder its relative names are read in.
  QZ_GmapImg_Meshed(const std::string& path, const std::string& folder);
  ~QZ_GmapImg_Meshed() override;

  // Reads the layer's path: a disc index ("ZUMEI.CSV") loads the disc
  // (LoadGsiMeshElevations), a tile definition text its tiles
  // (ReadDefinition), a code list of primary meshes over a folder of the
  // survey's 1 km / 250 m / 50 m mesh files (LoadGsiCodeList), any other
  // path is read as one grid file. 1 when something was read, 0 otherwise
  // (LastError says why).
  int ReadFile(int mode = 0) override;
  // A tile definition text: a title whose "DEM" (else "MSH", else "DLG")
  // makes elevation tiles (else pictures), a palette file name (in the
  // folder) where the terrain layer reads its height range, and the tiles
  // of the generated or listed form, each page a source of its tile read
  // when drawn. The number of tiles, 0 (LastError; logged unless quiet)
  // when none.
  int ReadDefinition(const std::string& file, bool quiet = false);
  // The survey's code list (lines "code word", six-digit codes cut to their
  // primary mesh): one elevation tile of 1 x 2/3 degree per code whose
  // sources are the folder's "data/%04d/%04d??.MEM" (1600 samples, when
  // "Form50m.txt" is there), "data/250m/%04d.SEM" (320) and
  // "data/1kmav/%04dav.TEM" (80, both when "data/1kmav" holds a file). 1
  // when the list was read (box: the tiles' union), 0 when the folder holds
  // neither kind or the list cannot be opened (the layer unchanged).
  int LoadGsiCodeList(float* box);
  // The LEM and DEM files of a folder (not its sub-folders, name order) and
  // its palette files (the last that reads colours the grids). The number of
  // grids read; box (west, east, south, north) when something was read.
  int ReadFolder(const std::string& folder, float* box);
  // The dropped files up to the first empty name: their grids (LEM, DEM)
  // are taken only when a palette file is among them, which then colours
  // them (without one they are left to the terrain layer). The number of
  // grids read, box as above.
  int ReadDroppedFiles(const std::vector<std::string>& names, float* box);
  // The survey disc whose root is the layer's folder: each primary mesh
  // code of its "ZUMEI.CSV" becomes a tile over the mesh's box. The number
  // of sheets read; box as above (not rounded).
  int LoadGsiMeshElevations(float* box);

  int DrawLegend(platform::DC& dc, int x, int y, int w, int h) override;
  std::string ValueTextAt(double x, double y, QZ_GeoProj* proj) override;

  // Colours one grid into a picture (north row first): void cells (below
  // -29990) transparent, the others by the table when it has entries, else
  // by the scale. The picture is ARGB32 premultiplied, columns x rows.
  static void ColourGrid(const QZ_Dem& grid, const QZ_PaletteTable& table, const QZ_Pal1C& scale,
                         QImage& out);

  const QZ_PaletteTable& PaletteTable() const { return table_; }
  QZ_PaletteTable& PaletteTable() { return table_; }
  const QZ_ElevationTiles& Tiles() const { return tiles_; }
  // The folder as given, and the reduction of the disc's sheets (1: none).
  const std::string& Folder() const { return folder_; }
  int SheetReduction() const { return reduction_; }

  // The yes/no member the map view's box counting reads to choose its
  // marked mode; no by default.
  bool markedMode = false;

private:
  // The survey data kinds in a folder: 1 when "data/1kmav" holds a file, 2
  // when "Form50m.txt" is there.
  static int GsiCodeListKinds(const std::string& root);
  // The palette files among files, then the grids (none without a
  // palette that reads when needPalette); the number of grids read.
  int TakeFiles(const std::vector<std::string>& files, bool needPalette, float* box);
  bool TakeGrid(const std::string& file);
  bool TakePalette(const std::string& file);
  // Rebuilds the colour scale and the pictures from the tiles; the layer's
  // box from theirs.
  void Rebuild(float* box);

  QZ_ElevationTiles tiles_;
  QZ_PaletteTable table_;
  std::string folder_;
  int reduction_ = 1;
  bool disc_ = false;  // tiles of a survey disc
};
