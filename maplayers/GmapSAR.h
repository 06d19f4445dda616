#pragma once
// Two more layers on the triangle mesh: line-of-sight displacements of a SAR
// interferogram at scattered points (drawn with their horizontal look
// direction), and the stations of a stress-tensor inversion (the horizontal
// maximum-stress direction with its bounds and the stress ratio, the three
// principal axes in 3-D, and a lower-hemisphere stereonet of all stations).
#include <string>

#include "maplayers/GmapGPS.h"

class QZ_GmapSAR : public QZ_GmapGPS {
public:
  QZ_GmapSAR(const std::string& path, const std::string& name);
  ~QZ_GmapSAR() override;

  int OnOptionChanged(int row) override { return QZ_GmapTriMesh::OnOptionChanged(row); }
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The points as a SAR text file this layer reads back; 1, or 0 with the
  // old file untouched.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // 1 when at least one point was read; 0 (reason in LastError) when the
  // file cannot be opened (layer unchanged), lacks its two header lines or
  // holds no point.
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  QZ_GeoObj* NearestPoint(double x, double y) override;
  int MakeDataList(QZ_GeoProj* proj, QZ_MultiVarObj* table) override;
  int MakeProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table) override {
    return QZ_GmapTriMesh::MakeProfile(proj, table);
  }

  // Row 24 ("Strain_Tri"): the gradient of the line-of-sight displacement
  // over every triangle of the region (planar offsets from the projection),
  // as the layer "Strain" with the variables LOS (mm), dLOS/dx, dLOS/dy,
  // |grad| (mm/km, i.e. 1e-6) and its azimuth Grad_Az (deg); null with the
  // reason in `why` when no triangle lies in the region.
  std::unique_ptr<QZ_Gmap> StrainOfChosenMethod(QZ_GeoProj* proj, std::string* why,
                                                platform::JobControl* job = nullptr) override;
  bool StrainMakesGrid() const override { return false; }
  // Row 26 on the line A-A' (degrees, from the document's section), points
  // of the region within `widthKm` of it. Item 0 ("Make profile"): distance
  // along (km), distance across (km) and the four variables. Item 1
  // ("Vertical SS fault"): A-A' is the trace of a vertical strike-slip
  // fault; the fault-parallel displacement LOS / (look . trace) of every
  // point whose look direction sees at least 10 % of it, against the
  // distance from the trace, with the arctangent (locking-depth) fit when
  // both sides hold 4 points or more (LastFit). The row count; -1 without
  // projection, table or line.
  int MakeSectionProfile(QZ_GeoProj* proj, int item, double lo1, double la1, double lo2, double la2,
                         double widthKm, QZ_MultiVarObj* table);
};

class QZ_GmapStress : public QZ_GmapTriMesh {
public:
  QZ_GmapStress(const std::string& path, const std::string& name);
  ~QZ_GmapStress() override;

  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The stations as the geo-object text map they came from; 1, or 0.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // The info object labelled with the station's stress ratio and axes at a
  // position: the Thiessen cell's station, or with 2 stations or fewer the
  // nearest; null when none.
  QZ_GeoObj* InfoAt(double x, double y) override;
  // The label of what InfoAt gives; empty for none.
  std::string ValueTextAt(double x, double y, QZ_GeoProj* proj) override;
  // The nearest station (squared distance in single precision); -1 none.
  int NearestPointF(double x, double y) const;

  // The horizontal axis of a station: S2 when S1 is the steepest axis, else
  // S1; its azimuth and bounds (degrees) and the axis number (1 or 2).
  static int HorizontalAxis(const float* values, float* azimuth, float* lower, float* upper);
  // Lower-hemisphere stereographic point of an axis (azimuth, plunge in
  // degrees) on a net of radius 4000 centred at (cx, cy).
  static void StereonetPoint(double azimuth, double plunge, double cx, double cy, double* x,
                             double* y);
};

// Graph-pane callback (data: the QZ_GmapStress layer): the stereonet of the
// three principal axes of every station.
void DrawStressStereonet(void* layer, platform::DC& dc, int xMargin, int yMargin, int width,
                         int height);
