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
class JobControl;
}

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

// Threads of a ray run whose caller set none: all OpenMP offers (one
// without OpenMP).
int TomoRayThreads();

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
  // A job watching the traces (null: none): Trace gives it the sources
  // traced of all, and a Stop ends Trace early with false.
  void SetJob(platform::JobControl* job) { job_ = job; }
  virtual void DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                        int source) const;
  // -1 without observed values or weights; else writes the misfit (weighted
  // mean squared residual, 0 when no pair is used) and returns valueKind.
  virtual int Update(TomoParams& params, double* misfit);
  virtual int ValueLocation() const = 0;
  virtual std::string GetName() const = 0;

  // N iterations (at most 50, the curves' length) on each of B resamples;
  // keepGoing (may be empty) is asked after every resample and ends the run
  // early when it answers false. stopAsked (may be empty) is asked between
  // the N iterations before the first resample: when it answers true the run
  // ends there with the iterations made and no resample. 1 after a run, -1
  // when Update refuses.
  int RunBootstrap(TomoParams& params, int iterations, int resamples,
                   const std::function<bool()>& keepGoing = {},
                   const std::function<bool()>& stopAsked = {});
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
  // For the tracers' source loops (any thread): whether the job asked to
  // stop, and one more source traced of `of`.
  bool StopAsked() const;
  void SourceTraced(int of);
  platform::JobControl* job_ = nullptr;
  int traced_ = 0;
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

// The shooting tracer on node values. The velocity is linear inside each
// cell, so a ray is an exact circular arc there (straight along the gradient
// or in a constant cell) and its time has a closed form: the tracer follows
// a ray cell by cell without step control. Each source shoots a fan of 202
// rays; every receiver is bracketed by two fan rays and the take-off
// direction is bisected until the ray ends within a tolerance of it.
class QZ_RayShoot : public QZ_RayTracing {
public:
  // One cell crossing: the exit side (-1 none), exit point and direction,
  // arc length, time, radius (0 straight), centre and the unit vector from
  // the entry towards the centre.
  struct Step {
    int side = -1;
    double x = 0, y = 0, dx = 0, dy = 0;
    double length = 0, time = 0;
    double radius = 0, cx = 0, cy = 0, nx = 0, ny = 0;
    int cell = -1;
    double startX = 0, startY = 0, startDx = 0, startDy = 0;
  };
  // The end of one followed ray.
  struct Shot {
    double x = 0, y = 0, length = 0, time = 0;
    double dx = 0, dy = 0;  // direction at the end
    double v = 0;           // velocity at the end
  };

  QZ_RayShoot();
  ~QZ_RayShoot() override;
  void Clear() override;
  bool Init(QZ_Mesh2DSeis* mesh, LObsData* observations, int option) override;
  bool Trace(const int* sourceList, int count, const TomoParams* params) override;
  void DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                int source) const override;
  int ValueLocation() const override { return 2; }
  std::string GetName() const override { return "Ray_Shooting"; }

  // Take-off directions, times and lengths of the receivers of one source
  // (receiverDir, and that source's row of travelTime and rayLength).
  void FindReceiverDirections(int source);

  // The receiver tolerance: 0.1 x the distance between the first two
  // sources, or with one source (or two at one place) 0.002 x the model's
  // larger side.
  double Tolerance() const { return tolerance_; }
  // Follows the ray of a source in a direction; steps (may be null) receive
  // every cell crossing. False when the source lies in no cell.
  bool Follow(int source, double ux, double uy, Shot& end, std::vector<Step>* steps) const;
  // Take-off direction of a pair; x 2 marks a pair without a ray.
  float ShotDirX(int s, int r) const { return shotDir_[Index(s, r)].x; }
  float ShotDirY(int s, int r) const { return shotDir_[Index(s, r)].y; }
  // Threads of the trace (0: OpenMP's choice, 1: serial).
  void SetThreads(int n) { threads_ = n; }

  static constexpr int kFanSize = 210;

private:
  struct Point2 {
    float x = 0, y = 0;
  };
  struct Fan;
  std::size_t Index(int s, int r) const {
    return std::size_t(s) * std::size_t(receiverCount) + std::size_t(r);
  }
  void PrepareCells();
  void Cross(int cell, double px, double py, double ux, double uy, Step& st) const;
  // The crossing of the cell the ray enters from a point of cell hint (a
  // point on a side or corner may lead into a neighbour); -1 none.
  int Enter(int hint, double px, double py, double ux, double uy, Step& st) const;
  bool Holds(int cell, double px, double py) const;
  void FindDirections(int source, Fan& fan, Point2* dirOut, double* timeRow,
                      double* lengthRow) const;
  void DrawShot(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                int source, double ux, double uy) const;

  std::vector<Point2> receiverDir_;
  std::vector<Point2> shotDir_;
  const double* nodeV = nullptr;
  const double* nodeDv = nullptr;
  const double* nodeDir = nullptr;
  // Velocity plane of every cell: v = gx x + gy y + g0.
  std::vector<double> gx_, gy_, g0_;
  // The node pairs' line of every cell side (side k joins corners k, k + 1).
  std::vector<std::array<int, 3>> sideLine_;
  double tolerance_ = 0;
  int threads_ = 0;
};

// The wavefront-migration tracer on node values: for each source a front
// (a polyline of points) advances in equal time steps through a velocity
// raster of the node values (Huygens' construction), points are added and
// removed to keep their spacing, receivers between two fronts get their
// times by interpolation and their rays by walking back along the parent
// links of the front points.
class QZ_RayWFmig : public QZ_RayTracing {
public:
  struct FrontPoint {
    float x = 0, y = 0;
    int parent1 = 0, parent2 = 0;  // points of the previous front it descends from
    float weight = 1;              // position between the parents, 1 at parent1
  };
  // The fronts of one source and its receiver hits.
  struct Fronts {
    std::vector<FrontPoint> points;        // 0 the source, then the fronts in order
    std::vector<int> frontStart;           // front k spans frontStart[k] .. frontStart[k + 1]
    std::vector<FrontPoint> receiverHits;  // parent1 -1: not hit
    std::vector<double> hitTime;
    int frontCount = 0;
    int source = -1;
    int pseudoFront = 0;  // where the receivers' records start in points
  };

  QZ_RayWFmig();
  ~QZ_RayWFmig() override;
  void Clear() override;
  bool Init(QZ_Mesh2DSeis* mesh, LObsData* observations, int option) override;
  bool Trace(const int* sourceList, int count, const TomoParams* params) override;
  // One source's fronts into the tracer's own record (the fronts drawn for
  // a chosen source).
  virtual void PropagateWavefront(int source, const TomoParams* params);
  void DrawRays(platform::DC& dc, int originX, int originY, double scaleX, double scaleY,
                int source) const override;
  int ValueLocation() const override { return 2; }
  std::string GetName() const override { return "Ray_WFM"; }

  float Dt() const { return dt; }
  float Ds() const { return ds; }
  int RasterX() const { return nx; }
  int RasterY() const { return ny; }
  double CellSize() const { return h; }
  double RasterVelocity(int i, int j) const {
    return vRaster[std::size_t(i) * std::size_t(ny) + std::size_t(j)];
  }
  const Fronts& LastFronts() const { return last_; }
  // Back-traced points of pair (s, r), from the receiver to the source.
  std::vector<std::array<float, 2>> PathOf(int s, int r) const;
  void SetThreads(int n) { threads_ = n; }

private:
  double V(double x, double y) const;
  int CellAt(double x, double y) const;
  bool Rasterize();
  void Propagate(int source, bool aniso, Fronts& f) const;
  void BackTrace(const Fronts& f, int receiver, std::vector<std::array<float, 2>>& out) const;
  double Advance(const FrontPoint& a, const FrontPoint& b, const std::vector<FrontPoint>& pts,
                 bool aniso, double& nx, double& ny, double& stepB) const;

  float dt = 0, ds = 0;
  int nx = 0, ny = 0;
  double h = 1;
  double meanV = 0;
  std::vector<int> cellMap;     // [i * ny + j]
  std::vector<double> vRaster;  // [i * ny + j]
  std::vector<std::array<float, 2>> pathPoints;
  std::vector<std::int64_t> pathStart;  // sources x receivers + 1
  const double* cellV = nullptr;
  const double* cellDv = nullptr;
  const double* cellDir = nullptr;
  const double* nodeV = nullptr;
  const double* nodeDv = nullptr;
  const double* nodeDir = nullptr;
  Fronts last_;
  const TomoParams* lastParams_ = nullptr;
  int lastAniso_ = 0;
  int threads_ = 0;
};
