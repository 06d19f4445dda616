#pragma once
// Profile layer: a vertical section plane with a regular grid of nodes along
// strike and down dip on which functions were computed (for example the
// statistics of a catalogue); its options pick the function, palette and
// ranges, it draws the section in 2-D and 3-D and makes result tables.
// Nodes without a result hold -32500.
#include <memory>
#include <string>
#include <vector>

#include "faults/GeoProfile.h"
#include "maplayers/Gmap.h"

class QZ_DemEx;
class QZ_MeshSectionPlane;

class QZ_GmapProfile : public QZ_Gmap {
public:
  explicit QZ_GmapProfile(const std::string& path);
  ~QZ_GmapProfile() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // The profile file of the layer's path (see ReadProfileFile), the plane
  // placed by a plain projection centred on it, or by the given one.
  int ReadFile(int mode = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj* proj) override;
  // Asks for a file ("Save profile data") and writes it; 0 when cancelled.
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The profile file: a title line, the plane line "PROFILE lon1 lat1 lon2
  // lat2 half-thickness bottom top dip(degrees) nAlong nDown nFunctions", one
  // "FUNCTION<TAB>name<TAB>unit<TAB>min<TAB>max" line per function and one
  // line "j i f0 f1 ..." per node (numbers in the C locale). 1 written, 0
  // with the reason (the old file kept) when it cannot be.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  void InitOptions() override;
  // The plane's values in the 3-D view; 0.
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  QZ_Pal1C* GetPalette() override { return palette.get(); }
  // The section view of the current function; 1 drawn, 0 nothing to draw.
  virtual int DrawSection(platform::DC& dc, int x0, int y0, QZ_GeoProj* proj, double scale,
                          int flags);
  // The section surface under a plane: x, y, z of its nodes, values and
  // reliabilities 0, titled by the layer's short name; the caller owns it.
  virtual QZ_DemEx* MakeSectionSurface(QZ_GeoProj* view, const QZ_MeshSectionPlane& plane);

  // 1 when the file gave a plane and at least one function (nodes it does
  // not list hold -32500); 0 with the reason, the layer unchanged, when it is
  // no profile file, its counts are out of range or more than the file can
  // hold, or a line is broken.
  int ReadProfileFile(const std::string& path, int flag, const QZ_GeoProj* proj = nullptr);
  // Depth and the current function at every node as a table; 1.
  int MakeDataSheet(QZ_MultiVarObj* table);
  // One pass of the five-point mean over the inner nodes of the function.
  void SmoothFunction();
  // Mean and variance of the function along strike for every depth row; 1.
  int MeanVarianceTable(QZ_MultiVarObj* table);

  // The node value of function v at (along j, down i).
  float& Value(int v, int j, int i) { return plane->grid.At(3 + v, j, i); }

  std::unique_ptr<QZ_GeoProfile> plane;
  std::string varNames[32];
  std::string varUnits[32];
  float varMin[32] = {};
  float varMax[32] = {};
  int varCount = 0;
  int currentVar = 0;

private:
  bool Drawable(const QZ_GeoProj* proj) const;
  void PreparePalette();
  std::string FunctionLabel(int v) const;
};
