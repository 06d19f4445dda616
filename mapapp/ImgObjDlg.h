#pragma once
// A vector map of the Digital Line Graph kind (the optional text format) on
// the map: areas filled with the colours of a legend palette and lines drawn
// as coloured polylines. The header (projection, control points, category
// counts) is read when the object is made, the areas, lines and points at the
// first drawing. After the first full reading of the text a binary copy (the
// DLB file beside it: the DLG path with its last three characters replaced by
// "DLB") is written, which later readings take instead of the text.
//
// Every count read from either file is checked against the bytes the file
// holds before anything is sized by it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maplayers/ImgObj.h"

class QZ_GeoProj;
class QZ_GeoPal;
namespace platform {
class DC;
struct POINT;
}  // namespace platform

// One area: its entries in the reference list (the outer boundary's line
// numbers, negative against the area's direction, then per island a 0 and
// the island's line numbers).
struct QZ_DlgArea {
  std::int32_t first = 0;
  std::int16_t count = 0;
  std::int16_t islands = 0;
  std::int32_t code = -1;  // -1 without attributes
};

// One line: its points in the point list and the areas on its two sides.
struct QZ_DlgLine {
  std::int32_t first = 0;
  std::int16_t count = 0;
  std::int16_t code = 0;  // 0 without attributes
  std::int16_t left = 0;
  std::int16_t right = 0;
};

struct QZ_DlgCorner {
  double lon = 0, lat = 0, x = 0, y = 0;
};

struct QZ_DlgPoint {
  double lon = 0, lat = 0;
};

class QZ_ImgObjDlg : public QZ_ImgObj {
public:
  enum { kSW = 0, kNW, kNE, kSE };
  // Screen points of one polygon or polyline, islands at most.
  static constexpr int kBufferPoints = 16400;
  static constexpr int kPolygonPoints = 16389;
  static constexpr int kLinePoints = 6400;
  static constexpr int kMaxIslands = 998;

  QZ_ImgObjDlg(double west, double north, double east, double south);
  ~QZ_ImgObjDlg() override;

  // Projection header, control points and category counts of source 0 (the
  // DLB file when there is one); the box becomes the NW and SE control
  // points. 1, or 0 when the file cannot be opened (the box stays).
  int ReadDlgHeader();
  // The area and line records (the DLB file when there is one; after a
  // reading of the text the DLB file is written and a message tells so). 1,
  // or 0 when the file cannot be opened or its counts exceed what it holds.
  int ReadDlgBody();
  // File coordinates to degrees.
  void ToGeographic(double x, double y, double& lon, double& lat) const;
  // Writes the DLB file unless a file of that name exists; 1 when written.
  int WriteDlb(const std::string& path) const;
  // Reads the DLB file beside the DLG file; 1 when read (its magic, counts
  // and size agree).
  int ReadDlb(bool headerOnly);
  std::string DlbPath() const;

  // Draws with the display record's DLG flag (3 without one).
  int Draw(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
           const QZ_ImgDisplay* display, const QZ_GeoPal* palette = nullptr) override;
  // flags: bit value 1 lines, 2 areas (areas first). The number of areas
  // and lines drawn.
  int DrawDlg(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
              const QZ_GeoPal* palette, int flags);
  // Fills one area and then, over it, the areas of its islands; 1 filled.
  int DrawArea(platform::DC& dc, int area, std::vector<platform::POINT>& points, int x0, int y0,
               const QZ_GeoProj& proj, float scale, const QZ_GeoPal* palette);
  // No raster: a line graph has no picture.
  const QImage* GetPicture(int) override { return nullptr; }
  int DrawGL(const QZ_GeoProj&, float, float, float, const QZ_GeoPal* = nullptr) override {
    return 0;
  }

  // ---- what was read (tests, the layer).
  const QZ_DlgCorner& Corner(int i) const { return corners_[i]; }
  int LevelCode() const { return level_; }
  int UnitsCode() const { return units_; }
  int EffectiveUnitsCode() const { return effectiveUnits_; }
  int ReferenceSystem() const { return refSystem_; }
  int Zone() const { return zone_; }
  double SemiMajorAxis() const { return semiMajor_; }
  const double* Coefficients() const { return a_; }
  const QZ_GeoProj* Projection() const { return projection_.get(); }
  int NodeCount() const { return nodeCount_; }
  int AreaCount() const { return areaCount_; }
  int LineCount() const { return lineCount_; }
  int ReferenceCount() const { return refCount_; }
  int PointCount() const { return pointCount_; }
  const std::vector<QZ_DlgArea>& Areas() const { return areas_; }
  const std::vector<QZ_DlgLine>& Lines() const { return lines_; }
  const std::vector<std::int32_t>& References() const { return refs_; }
  const std::vector<QZ_DlgPoint>& Points() const { return points_; }
  bool HeaderRead() const { return areaSection_ != 0; }
  bool BodyRead() const { return lineSection_ != 0; }
  // The projection kind of the file's reference system for a base map: 1
  // UTM, 2 Lambert azimuthal equal-area, 0 geographic.
  int ProjectionKind() const;
  // How the last drawing ended: the messages it gave (tests).
  int islandMessages = 0, pointMessages = 0;
  const std::string& LastError() const { return error_; }

private:
  void AreaScreenPoint(const QZ_GeoProj& proj, const QZ_DlgPoint& p, const float* region, int x0,
                       int y0, float scale, platform::POINT& out, bool& inside) const;
  void SetBoxFromCorners();
  int DrawAreaAt(platform::DC& dc, int area, std::vector<platform::POINT>& points, int x0, int y0,
                 const QZ_GeoProj& proj, float scale, const QZ_GeoPal* palette, int depth);

  std::unique_ptr<QZ_GeoProj> projection_;
  std::int64_t areaSection_ = 0;  // 1 when the header came from the DLB file
  std::int64_t lineSection_ = 0;  // 1 when the body came from the DLB file
  bool bodyFailed_ = false;
  int fillBudget_ = 0;
  std::vector<int> ringCounts_;  // points per ring of the area being filled
  int largestNode_ = 0, nodeCount_ = 0;
  int largestArea_ = 0, areaCount_ = 0;
  int largestLine_ = 0, lineCount_ = 0;
  int refCount_ = 0, pointCount_ = 0;
  std::vector<QZ_DlgArea> areas_;
  std::vector<std::int32_t> refs_;
  std::vector<QZ_DlgLine> lines_;
  std::vector<QZ_DlgPoint> points_;
  QZ_DlgCorner corners_[4];
  std::int16_t level_ = 0, units_ = 0, effectiveUnits_ = 0, reserved_ = 0;
  int refSystem_ = 0, zone_ = 0;
  double semiMajor_ = 0;
  double a_[4] = {0, 0, 0, 0};
  std::string error_;
};
