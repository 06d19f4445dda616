#pragma once
// The earth-tide layer: a site, a base time and a prediction span; tidal
// series and stress tables at the site, the tidal displacement and strain
// the Coulomb engine adds at points, tables and grids, a 3-D mesh of the
// tide over the map region, and the conversion of the ocean models of the
// ocean-loading package by its converter program.
#include <memory>
#include <string>

#include "maplayers/Gmap.h"
#include <vector>

#include "tides/SolidTides.h"

class QZ_Coulomb;
class QZ_Vector3D;
class QZ_GmapMesh;
struct QZ_DateTime;

class QZ_GmapTide : public QZ_Gmap {
public:
  QZ_GmapTide();
  ~QZ_GmapTide() override;

  int OnOptionChanged(int row) override;
  // 1 the series of row 6 (items 0 solid tide, 2 its stresses, 5 the Julian
  // day), 2 the ocean-load series, 22 the model conversion.
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // Kind 5: the tidal 3-D mesh (the caller owns it).
  QZ_Gmap* CreateLayer(QZ_GeoProj* proj, int kind) override;
  int ComputeForEvents(QZ_CoulombEvents& request) override;
  int ComputeAtPoint(QZ_CoulombPoint& request) override;
  int ComputeOnSection(QZ_CoulombSection& request) override;
  int ComputeOnMesh(QZ_CoulombMesh& request) override;
  std::string SelectionSummary() override;

  // The engine's requests (all 0 when the layer is no source, else 1): the
  // tide at map point (x, y, z) and Julian day `time` (UT) added to a
  // displacement and six strains, or, with an event table, to its rows 1-9
  // for `count` samples at time + row 0; the tide added to the rows of a
  // result table and to the nodes of a result grid.
  int TideAtPoint(float x, float y, float z, QZ_Vector3D* displacement, double* strain,
                  const QZ_GeoProj* proj, double time, double** table, int count);
  int TideOnPoints(double** table, int count, const QZ_GeoProj* proj, double time);
  int TideOnGrid(float*** grid, int rows, int cols, const QZ_GeoProj* proj, double time);
  // The tide at map point (x, y, z) and Julian day `time` (UT); 0 when the
  // layer is no source or the place or time is undefined.
  int TideAt(const QZ_GeoProj* proj, float x, float y, float z, double time, QZ_TideRecord& out);
  // The ocean-tide program's answer added to the rows of an event request
  // (displacements in m, strains); nothing is added when it cannot run.
  int OceanTideForEvents(QZ_CoulombEvents& request);
  // The tide of the ocean-tide program (source selections above 1) at one
  // instant; 0 (logged) when the program gives none.
  int OceanTideAt(const QZ_GeoProj* proj, float x, float y, float z, double time,
                  QZ_TideRecord& out);
  // The same with a tide model of the caller's (for parallel callers).
  int TideWith(QZ_SolidTides& model, const QZ_GeoProj* proj, float x, float y, float z, double time,
               QZ_TideRecord& out) const;
  std::unique_ptr<QZ_GmapMesh> BuildTideMesh(QZ_GeoProj* proj);
  // The converter of the ocean models: every "ascii/*.asc" of `folder` to
  // its ".bin"; the number converted, -1 when the program cannot be started.
  int ConvertOceanModels(const std::string& folder);
  // The converter program: the setting "Settings/SpotlModcon" or "modcon".
  static std::string ConverterProgram();

  // One predicted instant of the ocean-tide library: gravity (microgal),
  // displacements east, north, up (mm), strains Eew, Ens, Ezz, Exy, Exz, Eyz
  // (1e-9).
  struct OceanSample {
    double gravity = 0;
    double u[3] = {};
    double e[6] = {};
  };
  // The ocean-tide library's series of n samples from Julian day `start`
  // (UT), `step` whole minutes apart, at the layer's site (or the given
  // one), with the layer's wave set, ocean-tide mode and mesh flags. `ask`
  // lets the engine ask for the library's folder (user commands only).
  bool OceanSeries(double longitude, double latitude, double height, double start, int n, int step,
                   std::vector<OceanSample>& out, bool ask);
  // The Coulomb model whose receiver and elasticity turn strains into
  // stresses (set by the host; a default model otherwise).
  QZ_Coulomb* coulomb = nullptr;
  float zone = 9.0f;
  double baseTime = 0;  // Julian day, local time of the zone
  int waveSet = 1;
  int oceanMode = 1;
  QZ_SolidTides tides;

private:
  // The series of the own solid tide (16 columns), or (ocean) of the
  // ocean-tide program (20 columns), with the stresses of 23 columns when
  // asked.
  int SolidSeries(QZ_MultiVarObj* table, bool stresses, bool ocean);
  // The program's (g.) and the own (s.) series side by side: 23 columns, or
  // 25 with each side's stresses.
  int CompareSeries(QZ_MultiVarObj* table, bool stresses);
  // The start, days and step of the series rows; false (a message) when the
  // site or the step cannot be predicted.
  bool SeriesSpan(QZ_DateTime& start, int& days, int& step);
  // Stresses of the strains of columns 4 to 9 into columns 14 to 22.
  void AddStresses(QZ_MultiVarObj* table);
  void StressNotes(QZ_MultiVarObj* table, const QZ_DateTime& start);
  // Loads the ocean-tide library and hands it the layer's mesh flags.
  bool PrepareOcean(bool ask);
  QZ_Coulomb& StressModel();
  std::unique_ptr<QZ_Coulomb> ownModel_;
};
