#pragma once
// The well layer of a map: well locations read from geo-object text maps
// ("*.txt", "*.well") by the layer base, a utility row that adds further
// well files, and a short export of the wells inside the map region (one
// line of longitude, latitude and name per well).
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

class QZ_GmapWell : public QZ_Gmap {
public:
  // The kind name the map's layer factory knows the layer by.
  static constexpr const char* kKind = "well";
  enum { kRowCount = 10 };
  // Titled `title`, or the path's file name when that is empty.
  QZ_GmapWell(const std::string& path, const std::string& title);
  ~QZ_GmapWell() override;

  // A nonzero mode: 1 without reading; else LoadFile with the layer's path.
  int ReadFile(int mode = 0) override;
  // LoadFile with the layer's path (the projection is not used).
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  // The short well list of the objects inside the view's region, in order:
  // "%.4f %.4f %s\n" (longitude, latitude, name); written whole or not at
  // all. 1, or 0 when the file cannot be written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // Command 11 (row 9 "Do.."): 0 adds a well file, 1 writes the short list
  // to a file asked for, 2 does nothing. Other commands 0.
  int RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) override;
  // The base drawing when the view's region overlaps the data box; 0.
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj*, float, float, float, float) override { return 0; }

  // The layer's path becomes `path` and the base reader reads it; false
  // (the layer as it was) when it cannot be read.
  bool LoadFile(const std::string& path);
  // Asks for a well file ("Gmap File") and reads it into the layer after
  // the wells it has: the number of wells added, 0 when none was chosen or
  // the file could not be read.
  int AddWellFile();
  // The view's region overlaps the layer's data box.
  bool Overlaps(const QZ_GeoProj* proj) const;

private:
  void AddRows();
  // Further wells of the layer's own (none are filled by this system).
  std::vector<std::unique_ptr<QZ_GeoObj>> wells_;
};
