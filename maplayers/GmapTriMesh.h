#pragma once
// Triangle-mesh layer: scattered points with up to 32 float variables, their
// Delaunay triangulation and one Thiessen cell per point, drawn as coloured
// cells or colour-interpolated triangles with optional mesh lines.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Vector.h"
#include "maplayers/Geometry.h"
#include "maplayers/Gmap.h"

// One data point of the layer; every field starts at 0.
struct QZ_TriMeshPoint {
  double x = 0;  // longitude, degrees
  double y = 0;  // latitude, degrees
  double z = 0;  // third coordinate
  float values[32] = {};
  std::int16_t flag = 0;
};

class QZ_GmapTriMesh : public QZ_Gmap {
public:
  explicit QZ_GmapTriMesh(const std::string& path);
  ~QZ_GmapTriMesh() override;

  // The geo-object text map: 'N' tags become variables ("name,unit"), objects
  // become points. 1 when points were read; 0 (the reason in LastError) when
  // the file cannot be read or holds no point, the layer then empty.
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int OnOptionChanged(int row) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawLegend(platform::DC& dc, int x, int y, int h, int w) override;
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  using QZ_Gmap::InfoAt;
  // The info object labelled "Lo=.., la=.., <Func>=.." of the point whose
  // Thiessen cell holds the position (degrees), inside and not on its
  // border; null when the layer is not triangulated or no cell holds it.
  virtual QZ_GeoObj* InfoAt(double x, double y);
  // The label of what InfoAt gives; empty for none.
  std::string ValueTextAt(double x, double y, QZ_GeoProj* proj) override;

  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // Draws nothing; 1 when the data box meets the view region.
  int DrawOverlay(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale,
                  const QZ_SectionMapping* section) override;

  // 2 when triangulated, 0 with fewer than 5 points.
  virtual int Triangulate();
  virtual int CopyValuesToVertices();
  // Each vertex of flag >= 0 takes the mean of itself and its neighbours of
  // flag >= 0 (at most 15, from the triangle edges); hull points keep theirs.
  virtual int SmoothNeighbours();
  // Each value becomes the weighted mean of itself (weight 0.5) and every
  // other point's value (weight 1 / (2500 d^2 + 0.001), d in degrees).
  virtual int SmoothSpread();
  // Edge midpoints where the first variable of an end reaches the threshold
  // (and, with the projection's polygon, an end lies inside it), then
  // re-triangulated; the number of points added.
  virtual int Refine(int threshold, QZ_GeoProj* proj);
  // The points in the region (and polygon) with their values; the column
  // count.
  virtual int MakeDataList(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  // The points within W degrees of the segment A-A' of rows 16-18 (at most
  // 10000); the row count.
  virtual int MakeProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table);
  // A test lattice over the box (east, west, north, south) with two
  // variables "V1" and "V2" (the current one), cleaned, triangulated; 1, or
  // 0 when no lattice can be made.
  virtual int SetPoints(const float box[4], int n, int mode, int valueFlag);
  // Appends a triangular lattice n across over the box (east, west, north,
  // south): jitter 0: 2 %, 1: 10 % of the spacing, other: random inner
  // positions; the edges bulge outward by 5 % of a spacing at most. With
  // valueFlag >= 0 the points get two smooth test values. 1, or 0 for a box
  // or count that gives no lattice (at most 4 M points).
  static int MakeLatticePoints(std::vector<QZ_TriMeshPoint>& list, const float box[4], int n,
                               int mode, int valueFlag, std::uint32_t seed = 1);
  // The unique edges (a < b) of the triangulation, sorted.
  std::vector<std::pair<int, int>> Edges() const;

  std::vector<QZ_TriMeshPoint>& GetPointList() { return points; }
  // Variable ranges (rounded outward to one digit) and removal of points
  // within 0.0001 degree of an earlier one.
  int CleanPointsAndRanges();
  // Hexagonal lattice over the region (west, east, south, north), n across;
  // jitter 0: 2 %, 1: 10 % of the spacing, 2: random positions.
  static void AddLatticeNodes(std::vector<QZ_TriMeshPoint>& list, const float region[4], int n,
                              int jitter, int mark);
  std::string GetVariableLabel(int i) const;
  bool IsTriangulated() const { return triangulated; }
  const QZ_Geometry& GetGeometry() const { return geometry; }

  std::string varNames[32];
  std::string varUnits[32];
  float varMin[32] = {};
  float varMax[32] = {};
  int varCount = 0;
  int currentVar = 0;
  int overlayVar = -1;
  int functionFlag = 0;
  float latticeStep = 0;  // kernel length of the density maps (map units)
  float maxima[3] = {};   // of the density variables

  // Fills option row i (InitOptions of this layer and of those built on it).
  void SetOptionRow(int i, const char* label, const char* hint, const std::string& kind,
                    double value, double second, int type);

private:
  bool FlagPasses(int flag) const;
  bool BoxMeetsRegion(const QZ_GeoProj* proj) const;
  std::vector<QZ_TriMeshPoint> points;
  QZ_Geometry geometry;
  bool triangulated = false;
};
