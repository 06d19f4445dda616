#pragma once
// Layered half-spaces: a one-dimensional layered model (built-in models and the
// velocity-model text file) and the deformation of rectangular sources summed
// from precomputed Green-function tables of four fundamental point sources
// (strike-slip, dip-slip, vertical CLVD, opening), elastic or with a time axis.
#include <string>
#include <vector>

#include "earth/Earth.h"

class QZ_Earth_LayEHS : public QZ_Earth_EHS {
public:
  static constexpr int kComponentCount = 34;

  QZ_Earth_LayEHS(double lambda, double mu);
  ~QZ_Earth_LayEHS() override;

  int GetModelType() const override { return 2; }
  void ClearLayers() override;
  std::string Describe(int option) override;
  int GetLayerAtDepth(double z, QZ_EarthLayer& out) override;
  // Reads an elastic Green-table file; 1 on success, 0 when it cannot be opened
  // or does not hold what its header announces (the model is then unchanged).
  int ReadModel(const std::string& path) override;
  // The tables hold no point-source response: 12 zeros and kUnsupportedSource.
  int PointDislocation(double alpha, double x, double y, double z, double time, double depth,
                       double dip, double pot1, double pot2, double pot3, double pot4,
                       double* out) override;
  // Sum of table point sources over the rectangle; the output holds the
  // symmetric strain in the gradient places. Returns the number of patches left
  // out because they lay outside the tables (also added to skippedPatchCount).
  int Dislocation(double alpha, double x, double y, double z, double time, double depth, double dip,
                  double al1, double al2, double aw1, double aw2, double disl1, double disl2,
                  double disl3, double* out) override;
  int PlotModel(QZ_MultiVarObj& table) override;
  int RefineBySpline(QZ_MultiVarObj& table, int a, int b) override;

  void SetModelFourLayer();
  void SetModelScMean();
  void SetModelCtSc();
  void SetModelDxMean();
  void SetModelIasp91();
  int ReadModelFile(const std::string& path);
  int WriteModelFile(const std::string& path);

  int GreenTableVsDistance(double zs, double zobs, double t, QZ_MultiVarObj& table);
  int GreenTableVsObservationDepth(double zs, double r, double t, QZ_MultiVarObj& table);
  int GreenTableVsSourceDepth(double zobs, double r, double t, QZ_MultiVarObj& table);
  int GreenTableVsTime(double zs, double zobs, double r, QZ_MultiVarObj& table);

  bool HasTables() const { return sourceDepthCount > 0 && obsDepthCount > 0 && distanceCount > 0; }
  // Run of component k at observation depth o and source depth s:
  // timeCount x distanceCount values, time sample major.
  double* Run(int k, int o, int s) {
    return greenTables[k].data() + (static_cast<size_t>(o) * sourceDepthCount + s) * RunLength();
  }
  const double* Run(int k, int o, int s) const {
    return greenTables[k].data() + (static_cast<size_t>(o) * sourceDepthCount + s) * RunLength();
  }
  size_t RunLength() const { return static_cast<size_t>(timeCount) * distanceCount; }

  // Index rules shared by the lookups and the plots.
  int ObsDepthIndex(double z) const;
  int SourceDepthIndex(double z) const;
  int TimeIndex(double t) const;
  int DistanceIndex(double r) const;

  std::string greenFilePath;
  std::string componentName[kComponentCount];
  std::string componentUnit[kComponentCount];
  int componentCount = kComponentCount;
  std::vector<double> greenTables[kComponentCount];
  int sourceDepthCount = 0;
  double sourceDepthMin = 0, sourceDepthMax = 0, sourceDepthStep = 0;
  int obsDepthCount = 0;
  double obsDepthMin = 0, obsDepthMax = 0, obsDepthStep = 0;
  int distanceCount = 0;
  std::vector<QZ_EarthLayer> obsDepthMedia;
  std::vector<double> distances;
  double timeSpan = 1.0;
  int timeCount = 1;

protected:
  // Shared by both table readers after the header was read and checked.
  void ResetTables();
  void AllocateTables();
  void MakeDistances(double r1, double r2, double q, bool linearSteps);
  // Fills the output from the tables at time sample position (it, ft); the
  // elastic model passes one sample with weight 1. Returns the patches left out.
  int SumPatches(double x, double y, double z, double depth, double dip, double al1, double al2,
                 double aw1, double aw2, double disl1, double disl2, double disl3, int it, float ft,
                 bool limitPatches, bool firstStep, double* out);
  void LoadBuiltIn(const char* modelName, int n, const double* rows, int columns, bool gradient);
};

class QZ_Earth_LayViscoEHS : public QZ_Earth_LayEHS {
public:
  QZ_Earth_LayViscoEHS(double lambda, double mu);
  ~QZ_Earth_LayViscoEHS() override;

  int GetModelType() const override { return 3; }
  std::string Describe(int option) override;
  // Reads a visco-elastic Green-table file; 1 on success, 0 when it cannot be
  // opened or does not hold what its header announces (model unchanged).
  int ReadModel(const std::string& path) override;
  int PointDislocation(double alpha, double x, double y, double z, double time, double depth,
                       double dip, double pot1, double pot2, double pot3, double pot4,
                       double* out) override;
  // The elastic half-space solution plus the table response interpolated in time.
  int Dislocation(double alpha, double x, double y, double z, double time, double depth, double dip,
                  double al1, double al2, double aw1, double aw2, double disl1, double disl2,
                  double disl3, double* out) override;
};
