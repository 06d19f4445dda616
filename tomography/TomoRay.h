#pragma once
// Ray tracing through the tomography mesh and the model update that works on
// the rays. A tracer finds, for every (source, receiver) pair of the
// observations, a ray path (straight segments, each tagged with the cell it
// crosses) and its travel time; Update turns the residuals into a
// path-length-weighted back-projection of the model values, and
// RunBootstrap repeats the inversion on resampled residuals.
//
// The grid-search tracer finds first arrivals as shortest paths in a graph
// of the sources, receivers, mesh nodes and lineNodes extra points per mesh
// line, edges joining points that share a cell (Moser's shortest-path
// method); its error falls as lineNodes grows.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Portable.h"
#include "tomography/TomoObs.h"

namespace platform {
class DC;
}
class QZ_Mesh2DSeis;

// Settings and curves of one inversion (travel times or amplitudes).
struct TomoParams {
  static constexpr int kCurveLength = 50;  // iterations a curve holds

  int tracerKind = 0;  // 1 wavefront migration, 2 shooting, else grid search
  int lineNodes = 20;
  int anisoMode = 0;  // 0 isotropic, 1 elliptic in the tracers, 2+ directional weighting
  float vLow = 2.0f, vHigh = 8.0f;
  float dampLow = 0, dampHigh = 0;
  float anisoRelax = 1.0f;
  float startValue = 0, startAniso = 0, startAngle = 0;
  const TomoGrid* observed = nullptr;
  const TomoGrid* weights = nullptr;
  const TomoGrid* computed = nullptr;  // null: integrated along the rays
  double* values = nullptr;
  double* aniso = nullptr;
  double* direction = nullptr;
  double* fuzzy = nullptr;
  std::array<double, 150> curves{};
  int slownessUpdate = 1;
  int valueKind = 1;  // 1 cells, 2 nodes
  int iterations = 10;
  int resamples = 0;
};

struct RaySegment {
  float x = 0, y = 0;    // start point
  float dx = 0, dy = 0;  // unit direction, towards the receiver
  float length = 0;
  int cell = -1;  // -1: the terminal segment (the path's last point)
};

class QZ_Ray {
public:
  static constexpr int kMaxDrawPoints = 1000;
  virtual ~QZ_Ray() = default;
  // Start points of the segments mapped to the device (at most 1000), a
  // circle of radius 50 at the first, one polyline through them.
  void Draw(platform::DC& dc, int originX, int originY, float offsetX, float offsetY, double scaleX,
            double scaleY) const;
  std::vector<RaySegment> segments;
  int source = 0, receiver = 0;
  int shot = 0;
  float length = 0;
};

class QZ_RayTracing {
public:
  QZ_RayTracing();
  virtual ~QZ_RayTracing();
  QZ_RayTracing(const QZ_RayTracing&) = delete;
  QZ_RayTracing& operator=(const QZ_RayTracing&) = delete;

  virtual void Clear();
  virtual bool Init(QZ_Mesh2DSeis* mesh, LObsData* observations, int option);
  // Traces the listed sources (null: all) and fills travelTime, rayLength
  // and the rays.
  virtual bool Trace(const int* sourceList, int count, const TomoParams* params) = 0;
  virtual void DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                        int source) const;
  // -1 without observed values or weights; else writes the misfit (weighted
  // mean squared residual, 0 when no pair is used) and returns valueKind.
  virtual int Update(TomoParams& params, double* misfit);
  virtual int ValueLocation() const = 0;
  virtual std::string GetName() const = 0;

  // N iterations (at most 50, the curves' length) on each of B resamples;
  // keepGoing (may be empty) is asked after every resample and ends the run
  // early when it answers false. 1 after a run, -1 when Update refuses.
  int RunBootstrap(TomoParams& params, int iterations, int resamples,
                   const std::function<bool()>& keepGoing = {});
  void ResampleObservations(TomoParams& params, const TomoGrid& observedCopy,
                            const TomoGrid& computedCopy, TomoGrid& target);
  void SeedResampling(unsigned seed) { random_.Seed(seed); }

  const std::vector<QZ_Ray>& Rays() const { return rays; }
  const TomoGrid& TravelTimes() const { return travelTime; }
  const TomoGrid& RayLengths() const { return rayLength; }
  QZ_Mesh2DSeis* Mesh() const { return mesh; }

protected:
  // The value of a cell in the array handed to the update: the cell's own,
  // or the mean of its three nodes for node values.
  double CellValue(const double* a, int cell, int valueKind) const;

  QZ_Mesh2DSeis* mesh = nullptr;
  LObsData* observations = nullptr;
  std::vector<QZ_Ray> rays;
  int sourceCount = 0, receiverCount = 0;
  int nodeCount = 0, lineCount = 0, cellCount = 0, crackCount = 0;
  TomoGrid rayLength, travelTime;
  std::vector<double> cellMean, cellLength, regionCorrection, regionLength, nodeSum;
  std::vector<int> cellEntries, nodeHits;
  platform::Rand15 random_{1};
};

// The shortest-path tracer on cell values.
class QZ_RayGrid : public QZ_RayTracing {
public:
  QZ_RayGrid();
  ~QZ_RayGrid() override;
  void Clear() override;
  bool Init(QZ_Mesh2DSeis* mesh, LObsData* observations, int lineNodes) override;
  bool Trace(const int* sourceList, int count, const TomoParams* params) override;
  int ValueLocation() const override { return 1; }
  std::string GetName() const override { return "Ray_Grid"; }

  int LineNodes() const { return lineNodes_; }
  int PointCount() const { return pointCount_; }
  int FirstLinePoint() const { return firstLinePoint_; }
  // Position of graph point i (sources, receivers, nodes, line points).
  float PointX(int i) const { return px_[std::size_t(i)]; }
  float PointY(int i) const { return py_[std::size_t(i)]; }
  // Threads of the trace (0: OpenMP's choice, 1: serial).
  void SetThreads(int n) { threads_ = n; }

private:
  struct Work;
  void TraceSource(int s, bool aniso, Work& w, std::vector<QZ_Ray>& out, double* timeRow,
                   double* lengthRow) const;
  double Cost(int a, int b, int cell, bool aniso, const double* v, const double* dv,
              const double* dir) const;

  int lineNodes_ = 20;
  int pointCount_ = 0;
  int firstReceiver_ = 0, firstNode_ = 0, firstLinePoint_ = 0;
  int threads_ = 0;
  std::vector<float> px_, py_;
  std::vector<double> slowness_;
};
