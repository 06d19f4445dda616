#pragma once
// A store of elevation grids as georeferenced tiles: the terrain layer and
// the meshed elevation image layer keep their grids in one. Each tile keeps
// its geographic box (x0..x1 west to east, y0..y1 south to north); the
// store keeps the box around all of them.
#include <memory>
#include <string>
#include <vector>

class QZ_Dem;

class QZ_ElevationTiles {
public:
  QZ_ElevationTiles();
  ~QZ_ElevationTiles();
  QZ_ElevationTiles(const QZ_ElevationTiles&) = delete;
  QZ_ElevationTiles& operator=(const QZ_ElevationTiles&) = delete;

  // Reads one file of any kind the grid readers take and appends it; the
  // tile, or null with the reason in *why (a grid of fewer than 2 x 2 cells
  // or without a geographic box is refused).
  QZ_Dem* Load(const std::string& file, std::string* why);
  // Appends a grid made elsewhere; null (the grid dropped) without a box.
  QZ_Dem* Add(std::unique_ptr<QZ_Dem> dem, std::string* why);
  // The files of a folder (not its sub-folders) whose extensions, compared
  // without case, are among exts (".lem", ...), in name order. False (and
  // *why) when the folder cannot be listed.
  static bool ListFolder(const std::string& folder, const std::vector<std::string>& exts,
                         std::vector<std::string>& files, std::string* why);

  int Count() const { return int(tiles_.size()); }
  QZ_Dem* Tile(int i) const { return tiles_[std::size_t(i)].get(); }
  // The box around all tiles: west, east, south, north (unset while empty).
  const float* Box() const { return box_; }
  void Clear();

private:
  std::vector<std::unique_ptr<QZ_Dem>> tiles_;
  float box_[4] = {0, 0, 0, 0};
};
