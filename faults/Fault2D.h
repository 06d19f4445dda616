#pragma once
// The 2-D seismic-cycle fault: segments read from the F2D text, cells,
// stress transfer by plane-strain edge dislocations in a full space, event
// detection with seismic moment, and the demonstration model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "faults/FaultRS.h"

class QZ_Running;
class QZ_Var1D;
namespace platform {
class DC;
}

class QZ_FaultSeg_2D {
public:
  QZ_FaultSeg_2D() = default;
  virtual ~QZ_FaultSeg_2D() = default;
  virtual void Allocate(int n);

  int n = 0;
  float length = 0;
  std::vector<double> nodes;    // (x, z) pairs, n+1
  std::vector<double> angle;    // radians, n
  std::vector<float> distance;  // n+1
  // a, b, Dc, alpha, Vpl, initial log10 V, mu - mu0, sigma, slip, weight
  std::vector<float> values[10];
  float rake = 90;
  float Vpl = 0.1f / 31557600.0f;
  std::string name;
  unsigned char semiInfinite = 0;
  int kind = 0;  // 0 fault, 1 driving, 2 surface
};

enum QZ_FaultSegValue {
  kSegA,
  kSegB,
  kSegDc,
  kSegAlpha,
  kSegVpl,
  kSegLogV,
  kSegMu,
  kSegSigma,
  kSegSlip,
  kSegWeight
};

struct QZ_FaultCellGeom {
  double x = 0, z = 0, length = 0, angle = 0, rake = 0;
};

class QZ_Fault2D_3X : public QZ_Fault0_3X {
public:
  QZ_Fault2D_3X(QZ_RockFluidSet* rockFluid = nullptr, QZ_Running* running = nullptr);
  ~QZ_Fault2D_3X() override;

  // The F2D reader: 1 after a complete read (the model is then built), 0
  // when the file cannot be opened, its first line lacks "F2D_V2000.1" or its
  // body is broken; then the model is unchanged and LastReadError says why.
  int ReadFile(const std::string& path) override;
  long DetectEvent(long pos, QZ_FaultEvent* e) override;
  virtual void BuildCells();
  virtual void SetUp();
  virtual void DrawMap(platform::DC* dc, int x, int y, int w, int h);
  // The segments as lines in the map rectangle, each named near 40 % of its
  // length (offset by labelDx, labelDy), and the model's name above it:
  // the pen of kind 0 is colourKind0 (RGB as 0x00bbggrr), the others colourOther.
  void DrawSegmentMap(platform::DC* dc, int x, int y, int w, int h, std::uint32_t colourKind0,
                      std::uint32_t colourOther, int labelDx, int labelDy);
  virtual void DislocationStress(double x1, double z1, double x2, double z2, double angle,
                                 double nu, double stress[3], double disp[2]);
  virtual void ComputeStressTransfer();
  virtual void SetUpPorePressure() {}
  // The damage-zone diffusivity per fault cell, null without a pore-pressure
  // model.
  virtual double* DiffusivityArray() { return nullptr; }

  void ClearSegments() { segments.clear(); }
  // Reads a table of profile commands into values (n cells at distance[i]).
  static bool ReadTable(std::FILE* f, float* values, const float* distance, int n);
  void MakeDemo();
  // The profiles of one or two variables (first red, second blue) along the
  // fault (left to right) or down it (top to bottom) in the box of upper-left
  // corner (x, y): the scale in page units per metre along the fault.
  double DrawProfileAlong(platform::DC* dc, int x, int y, int w, int h, QZ_Var1D* first,
                          QZ_Var1D* second);
  double DrawProfileDown(platform::DC* dc, int x, int y, int w, int h, QZ_Var1D* first,
                         QZ_Var1D* second);
  const std::string& LastReadError() const { return readError_; }
  // The plane-strain factor of the unit edge dislocation, G / (2 pi (1 - nu)).
  double DislocationFactor() const;

  float W = -2500, E = 2500, S = -500, N = 500, L = 0;
  QZ_RockFluidSet* rockFluid = nullptr;  // the document's rock and fluids, not owned
  QZ_Running* running = nullptr;
  std::vector<std::unique_ptr<QZ_FaultSeg_2D>> segments;
  std::vector<QZ_FaultCellGeom> geom;

protected:
  std::string readError_;
};
