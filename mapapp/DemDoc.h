#pragma once
// The map program's elevation-model document: one DEM opened from a grid
// file (LEM, HGT, GRD, GeoTIFF, ESRI ASCII) or made as fractal terrain from
// a "DEM_HURST" name, its colour and shading picture, the view settings the
// DEM sheet edits, the result table and the point list the view fills.
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"
#include "core/Vector.h"
#include "platform/ImageKit.h"

class QZ_Dem;
class QZ_DemEx;
class QZ_GeoProj;
class QZ_MultiVarObj;

// What the DEM sheet shows and edits.
struct CDemSettings {
  float west = 0, east = 0, south = 0, north = 0;  // region, degrees
  float xMin = 0, xMax = 100, yMin = 0, yMax = 100, zMin = -100, zMax = 0;
  float paletteLow = 0, paletteHigh = 1000;  // "Z=" of the sheet, metres
  float hueFrom = 210, hueTo = 20;           // "Hue=" of the sheet, degrees
  int paletteIndex = 5;
  int scale = 1;
  float unitFactor = 1000;
  QZ_Vector3D light{135.0, 30.0};
  double centreLon = 0, centreLat = 0;
};

class CDemDoc : public QZ_Doc {
public:
  CDemDoc();
  ~CDemDoc() override;

  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  // A changed grid is written as a 4-byte LEM file; a name of another
  // kind (the opened ASCII grid or GeoTIFF) is refused with a message and
  // nothing is written, so that no file changes its format under its name.
  bool OnSaveDocument(const std::string& path) override;

  // Rebuilds the picture by the shading mode and updates the views (hint 4,
  // or 4100 when fullUpdate is false).
  void MakeElevationImage(bool fullUpdate);

  QZ_MultiVarObj* GetTable() override { return table_.get(); }
  QZ_GeoProj* GetProjection() override { return projection_.get(); }
  QZ_Dem* GetDem() override { return dem_.get(); }
  std::vector<QZ_Vector2D>* GetPolygon() override { return &points_; }
  QZ_DemEx* GetDerivedModel() { return derived_.get(); }
  const platform::ImageDesc& Picture() const { return picture_; }
  CDemSettings& Settings() { return settings_; }
  // Takes a DEM made elsewhere (an edit of the sheet) as the document's own
  // and sets the region, projection and palette range from it.
  void AdoptDem();

  // The derived five-band model ("Model derived from DEM"): zenith and
  // nadir openness, their mean, slope and aspect of the DEM over profiles
  // of lmaxMetres, the distances divided by the elevation zoom. Eight
  // directions are what the openness takes; other counts give eight too.
  // False (no model) without a DEM or without memory.
  bool ComputeOpenness(float lmaxMetres, float zoom, int directions);
  // The picture of band 1 .. 5 of the derived model over low..high in the
  // settings' hues; nothing without a derived model. Views get hint 4.
  void MakeOpennessImage(int band, float low, float high);
  // The slope band coloured over low..high, each cell's brightness from
  // band `band` over shadeLow..shadeHigh; nothing without a derived model.
  void MakeShadedSlopeImage(int band, float shadeLow, float shadeHigh, float low, float high);

  // Hurst exponent of a "DEM_HURST" name: the number after "HURST" over ten,
  // 0.5 without one; negative for a name without "DEM_HURST".
  static double HurstOfName(const std::string& path);
  // True for the grid endings this document reads.
  static bool IsDemName(const std::string& path);

  QZ_Vector3D shadingLight{135.0, 30.0};
  // 0 gradients, 1 sun-shaded, 2 slope-shaded, 3 and 4 their red-cyan
  // phantograms.
  int shadingMode = 1;
  float phantogramFactor = 1.0f;

private:
  std::unique_ptr<QZ_MultiVarObj> table_;
  CDemSettings settings_;
  std::unique_ptr<QZ_GeoProj> projection_;
  std::unique_ptr<QZ_Dem> dem_;
  std::unique_ptr<QZ_DemEx> derived_;
  platform::ImageDesc picture_;
  std::vector<QZ_Vector2D> points_;
};
