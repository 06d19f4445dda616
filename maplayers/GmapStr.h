#pragma once
// The structure-line layer: 3-D polylines (faults, geological contacts,
// survey traverses) read from STR text files whose lines are geographic
// coordinates or survey measurements (absolute offsets from an origin, or
// azimuth, inclination and distance steps) in the projection the file's
// header names; drawn in map and 3-D views, written back in degree mode.
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

struct QZ_StrLine {
  std::vector<QZ_XYZ> vertices;  // x longitude, y latitude (degrees), z height
  int count = 0;                 // at least 2
};

class QZ_GmapStr : public QZ_Gmap {
public:
  enum { kRowColour = 1, kRowLineWidth = 2, kRowCount = 3, kMaxVertices = 1000 };

  QZ_GmapStr(const std::string& path, const std::string& title);
  ~QZ_GmapStr() override;

  // Reads the layer's file; the origin values are in/out (a key of the
  // header replaces them). 1 when read, 0 when the file cannot be opened
  // (the lines kept as they were).
  int ReadStrFile(int ignored, float* x0, float* y0, float* z0);
  // With the survey origin given to the constructor's caller (0 by default).
  int ReadFile(int mode = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  // Asks for a file ("Save file for STR data"); WriteFile's result, 0 when
  // cancelled.
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The polylines in degree mode (each ended by a line of flag 0); 1, or 0
  // with the old file kept when it cannot be written.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  int Draw(platform::DC& dc, int x0, int y0, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float x0, float y0, float z0) override;
  void InitOptions() override;

  // The origin keys of a project's or map file's line ("XYZ_org lo= la= X=
  // Y= Z="): the geographic origin and the offsets, as held.
  std::string OriginKeys() const;
  // Takes lo=, la=, X=, Y= and Z= of such a line (each 0 when missing).
  void TakeOriginKeys(const std::string& line);

  std::vector<QZ_StrLine> lines;
  // The survey origin ReadFile starts from (map units, height unit).
  float originX = 0, originY = 0, originZ = 0;
  // The geographic origin a project names with the offsets (degrees); held
  // and written back with them.
  double originLon = 0, originLat = 0;
};
