#pragma once
// The Coulomb failure-stress engine: earth model, source and receiver faults,
// regional stress and background-stress models, the receiver fault and its
// modes, and the name tables the module shows. Stresses in pascals: changes
// tension positive ("Convention: + for extension"), regional and background
// stress compression positive. Map metres, z up, radians.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "coulomb/CoulombDisplay.h"
#include "coulomb/CoulombProject.h"
#include "maplayers/EQMT.h"

class QZ_Earth;
class QZ_FaultPatch;
class QZ_Gmap;
class QZ_Vector2D;
class QZ_GeoProj;
class QZ_GeoProjMapper;
class QZ_SurfLoad;
struct QZ_SurfLoadQuads;
class QZ_Pal1C;
class QZ_LonLatMapper;
class QZ_MultiVarObj;
class QZ_DemEx;
class QZ_GmapMesh;
struct QZ_EqEvent;
namespace platform {
class DC;
class JobControl;
}  // namespace platform

// Progress of a long evaluation: told after each summed source and each
// derived block of nodes; returning false stops the evaluation, which then
// reports that it did not finish (no file is written from a stopped result).
class QZ_CoulombProgress {
public:
  virtual ~QZ_CoulombProgress() = default;
  virtual bool Continue(long long done, long long total) = 0;
};

// Columns of a result set (point table or grid set): x, y, z; the output
// variables 01 to 28 in columns 3 to 30 (variable + 2); the receiver strike,
// dip and rake used at the node; the azimuth of the first principal axis of
// the total stress.
namespace QZ_ResultColumn {
enum : int {
  X = 0,
  Y,
  Z,
  Ux,
  Uy,
  Uz,
  Uh,
  U,
  Exx,
  Eyy,
  Ezz,
  Exy,
  Exz,
  Eyz,
  Evol,
  Txx,
  Tyy,
  Tzz,
  Txy,
  Txz,
  Tyz,
  Shear,
  Normal,
  Cfs,
  SlipTendency,
  Pp,
  Diffusivity,
  Los1,
  Los2,
  Los3,
  Los4,
  Strike,
  Dip,
  Rake,
  S1Azimuth,
  Count
};
}
// The engine's pore-pressure response table: the pressure of a unit step at
// the source at distances (m) after elapsed times (s), values [distance][time].
struct QZ_PoreResponse {
  std::vector<double> distances, times, values;
  // Linear in time within the distance interval holding `distance` (no
  // interpolation across distances); 0 outside either axis.
  double At(double distance, double seconds) const;
};

// A point of a point-set layer with its time in days after the layer's start.
struct QZ_StartTimePoint {
  double x = 0, y = 0, z = 0;  // map metres, z up
  float time = 0;              // days after the start time
  float size = 0;
  float tidalPhase = 0;
};

// The InSAR track a layer title names, the first found of "1_Asc" (0),
// "1_Desc" (1), "2_Asc" (2), "2_Desc" (3); -1 for none.
int QZ_LosTrackOfTitle(const std::string& title);

// The name of a result column as point tables show it ("X", "Ux", "dCFS" ...).
const char* QZ_ResultColumnName(int column);

// How near a point lies to the source dislocations of an engine (map
// metres): the nearest dislocation surface and the nearest dislocation edge,
// where the elastic field is singular.
struct QZ_SourceProximity {
  double surface = 1e300;  // distance to the nearest source rectangle or cell
  double edge = 1e300;     // distance to the nearest of their edges
  // The point lies on an edge: closer than 1e-3 of its rectangle's size.
  bool singular = false;
  std::string name;  // the source of the nearest edge
};

// Principal-axis record: azimuth [0, pi), plunge (elevation, up), value.
struct QZ_PrincipalAxis {
  double azimuth = 0;
  double plunge = 0;
  double value = 0;
};

struct QZ_TextPair {
  std::string name;
  std::string unit;  // or the description
};

// Display ranges the engine's variables are drawn with.
struct QZ_CoulombRanges {
  double displacementMin = -0.2, displacementMax = 0.2;
  double strainMin = -1e-5, strainMax = 1e-5;
  double stressMin = -500000, stressMax = 500000;
  double porePressureMin = 0, porePressureMax = 0.5;
};

class QZ_Coulomb {
public:
  static constexpr double kNoPlane = 1001.0;  // strike marking "no plane"
  static constexpr int kOutputCount = 29;

  QZ_Coulomb();
  virtual ~QZ_Coulomb();
  QZ_Coulomb(const QZ_Coulomb&) = delete;
  QZ_Coulomb& operator=(const QZ_Coulomb&) = delete;

  virtual void Reset();
  virtual int TerrainGrids() { return 0; }
  virtual QZ_MultiVarObj* ElevationGrids() { return nullptr; }
  virtual int LoadDem(const std::string&) { return 0; }
  // The metric box of the domain from its geographic region and projection.
  virtual void SyncMapRegion(int);
  // Pore pressure from surface loads; none are attached to the plain engine.
  virtual float LoadPorePressure(double x, double y, double z, double time, int type,
                                 float* diffusivity);

  // ---- grids and point tables
  // Derives the output variables of a result set whose displacement and
  // strain columns hold the summed source fields: magnitudes and dilatation
  // always; with a receiver the stress change, the plane used, its shear,
  // normal and Coulomb stress change, slip tendency and principal azimuth.
  // table: 35 column arrays of n values; grid: 35 float tables [rows][cols].
  void EvaluateTable(const QZ_FaultRecord* receiver, double** table, int n) const;
  void EvaluateGrid(const QZ_FaultRecord* receiver, float*** grid, int rows, int cols) const;
  // Sums every source fault and switched-on surface load into a zeroed grid
  // set (columns 0 to 2 hold the nodes), derives the outputs, adds the
  // surface-load pore pressure (type >= 1), sets the receiver mechanism and
  // the result caption. Returns 1; 0 when the progress hook stopped it.
  int ComputeGrid(float*** grid, int rows, int cols, const QZ_FaultRecord* receiver, double time);
  // A horizontal grid at height z over a longitude-latitude box: a new mesh
  // of 35 frames (owned by the caller), node (i, j) at longitude
  // west + i (east - west)/(rows - 1), latitude south + j (north - south)/(cols - 1).
  // Each InSAR track layer of `mapLayers` fills its line-of-sight column
  // ("LOS(1)" .. "LOS(4)" for "1_Asc" .. "2_Desc") with -(U . look) of the
  // look vector of its data point nearest to the node (m).
  // Null when rows or cols < 2, the mesh cannot be allocated, or stopped.
  std::unique_ptr<QZ_DemEx> HorizontalGridsDeg(double west, double east, int rows, double south,
                                               double north, int cols, float z,
                                               const QZ_FaultRecord* receiver, double time);
  // A 3-D mesh layer "CFS" of the output variables flagged for output and
  // the selected one (first, the one shown), nz levels from zLow to zTop (m,
  // up) over the box, at time. Null when a level cannot be computed.
  std::unique_ptr<QZ_GmapMesh> MakeMeshLayer(double west, double east, int nx, double south,
                                             double north, int ny, float zLow, float zTop, int nz,
                                             double time);
  // The 512-byte header HorizontalGridsDeg gives its mesh.
  static void HorizontalGridsHeader(double west, double east, int rows, double south, double north,
                                    int cols, unsigned char out[512]);
  // Every output variable at the points of a table (columns 0 to 2, rows
  // 0..n-1; columns 3 and above cleared by the caller), in display units
  // (mm, 1e-6, Pa), with the 35 column descriptors and four header lines.
  // Returns 0; -1 (table untouched) when the table is too small.
  int ComputeTable(int n, QZ_MultiVarObj& table, const QZ_FaultRecord* receiver, double time);
  // n equally spaced points from P1 to P2 (36 columns: column 35 the distance).
  // n below 2 gives one row at P1. Returns what ComputeTable returns, -1 when
  // the table cannot be sized.
  int LineProfile(float x1, float y1, float z1, float x2, float y2, float z2, int n,
                  QZ_MultiVarObj& table, const QZ_FaultRecord* receiver, double time);
  // n points spaced along a polyline of 3-D points (x, y, z floats each).
  int PolylineProfile(const std::vector<std::array<float, 3>>& polyline, int n,
                      QZ_MultiVarObj& table, const QZ_FaultRecord* receiver, double time);
  // Everything at one point and instant: with reset the accumulators start at
  // 0; every source fault and switched-on surface load adds its displacement
  // (m) and strain (xx, yy, zz, yz, xz, xy); stress receives the stress change
  // (Pa, extension positive) and result shear, normal, dCFS (with the
  // surface-load pore pressure times friction) and that pore pressure. A
  // non-empty report path gets the plain-text point report (an unwritable
  // path is skipped; the outputs stand). Returns 0.
  int PointReport(float x, float y, float z, const QZ_FaultRecord* receiver,
                  QZ_Vector3D& displacement, double* strain, double* stress, double* result,
                  double time, int reset, std::string reportPath);
  // Where (x, y, z) lies against the source dislocations: plane patches and
  // their sub-patches, the cells of curved faults (the patch rectangle until
  // they are laid out).
  QZ_SourceProximity SourceProximity(double x, double y, double z) const;
  // A default observation point off the sources: (x, y) itself when every
  // source dislocation lies at least `margin` away from (x, y, z), else the
  // first such point of rings of eight directions around it (radius steps
  // of `margin`, 20 rings); unchanged when none is.
  void PointOffSources(double& x, double& y, double z, double margin) const;
  // Displacement, strain, stress and Coulomb stress at one point over a
  // span of time: the range text gives the start (days after `reference`, a
  // Julian day), the step (raised to whole minutes) and up to 4096 rows; rows
  // around each source's origin inside the series move to just before and
  // after it. 21 columns ("Time", "Ux" .. "dCFS"). Returns 0 (an empty table
  // when the text yields no value), -1 when the table cannot be sized.
  int PointTimeSeries(float x, float y, float z, const QZ_FaultRecord* receiver,
                      const std::string& rangeText, QZ_MultiVarObj& table, double reference);
  // The Coulomb stress change at the hypocentre of every event of a
  // catalogue at its time (zone: the layer's offset in hours), resolved on one
  // receiver (null: the engine's). Flag -1 skips an event, -2 ends the list;
  // the first event is the reference of time and distance. 8 columns; rows
  // up to the table's row capacity. Returns 1; 0 (table untouched) when the
  // table holds fewer than 8 columns or no row.
  int EventsDcfs(const std::vector<QZ_EqEvent>& events, float zone, QZ_MultiVarObj& table,
                 const QZ_FaultRecord* receiver);
  // The Coulomb stress change at the hypocentre of every focal mechanism at
  // its time, resolved on each of its two nodal planes (the engine's
  // friction, the planes used as they are): 14 columns ("i", "Time", "Date",
  // "R", "M", F1 and F2 volume strain, shear, normal and dCFS, "max. dCFS").
  // Flags -1 and -2 and the reference event as in EventsDcfs. Returns 1; 0
  // (table untouched) when the table holds fewer than 14 columns or no row.
  int EventsDcfsByMechanism(const std::vector<QZ_EQMT>& events, float zone, QZ_MultiVarObj& table);

  // ---- tidal phase of events: the phase of the tidal cycle of a quantity
  // (0 vertical displacement, 1 dCFS, 2 volume strain, 3 shear, 4 normal
  // stress) at each event: 0 at a peak, -180 at a trough, negative while
  // rising. 180 samples 10 minutes apart around the event from the first
  // map layer chosen as a source (the tide); -999 for events out of range.
  // Return 0 (nothing changed) without a tide source, else 1. job, when
  // given, gets the events done of all and ends the run early on Stop (the
  // events not reached keep what they held).
  // Mechanisms, resolved on the plane chosen per event (0 plane 1, 1 plane
  // 2, 2 smaller dip, 3 greater dip, 4 min normal, 5 max shear, 6 max dCFS).
  int EventsTidalPhaseByMechanism(std::vector<QZ_EQMT*>& events, float zone, int planeChoice,
                                  int quantity, platform::JobControl* job = nullptr);
  // Catalogue events on one receiver (null: the engine's), with the model's
  // sources added to the tide.
  int EventsTidalPhase(std::vector<QZ_EqEvent>& events, float zone, const QZ_FaultRecord* receiver,
                       int quantity, platform::JobControl* job = nullptr);
  // The points of a point-set layer at start + their time (days), in map
  // metres, on one receiver (null: the engine's).
  int EventsTidalPhaseFromStart(std::vector<QZ_StartTimePoint>& points, double start, float zone,
                                const QZ_FaultRecord* receiver, int quantity,
                                platform::JobControl* job = nullptr);
  // The phases of every plane choice and quantity (28 columns after time).
  int TidalPhaseTable(std::vector<QZ_EQMT*>& events, float zone, QZ_MultiVarObj& table);
  // One row per shown mechanism of `list` (up to the first ending the list):
  // position, size, the better-fitting plane (1 or 2), its slip tendency and
  // failure pore pressure, then strike, dip, rake, rake misfit to the largest
  // shear, tensor correlation, slip tendency and failure pore pressure (MPa)
  // of both planes, in the regional stress at the event's depth. The rake
  // misfit is the short angle (0 to 180 degrees). The mechanisms keep their
  // plane order ("Flt" names the better one: 2 when it fits at least as
  // well) and receive the better plane's misfit and failure pore pressure.
  // The row count; 0 and the table untouched without a list.
  int MechanismStressFit(std::vector<QZ_EQMT*>* list, QZ_MultiVarObj& table);
  // ---- slip-tendency plots of a mechanism list
  // One plotted plane: effective normal and shear stress (MPa, as the slip
  // tendency of the background model gives them), slip tendency, strike and
  // dip (radians), and which nodal plane it is (1 or 2).
  struct SlipTendencyPoint {
    double normal = 0, shear = 0, tendency = 0, strike = 0, dip = 0;
    int plane = 1;
  };
  // Copies the shown mechanisms of `list` (up to the first ending it) for the
  // plots, with the plot mode: 1 nodal plane 1, 2 nodal plane 2, 3 the plane
  // of larger slip tendency.
  void SetSlipTendencyList(const std::vector<QZ_EQMT*>& list, int mode);
  // The planes of the plotted list in the background stress at the
  // reference depth (friction of the receiver); their number.
  int SlipTendencyPoints(std::vector<SlipTendencyPoint>& out) const;
  // Effective principal stresses S1 >= S2 >= S3 (MPa) of the same state.
  void SlipTendencyPrincipal(double s[3]) const;
  std::vector<QZ_EQMT> slipTendencyList;
  int slipTendencyMode = 3;
  bool slipTendencyListGiven = false;

  // ---- stress plots of the regional stress. The drawings only read the
  // engine (the mechanisms they place and the regional stress stay as they
  // are); SetReceiverToOptimalPlane is the one call that changes it.
  // The stresses of the Mohr diagram (MPa; model 2 normalised to S1 - S3 =
  // 2 with S1 = sqrt(1 + mu^2) / mu + 1, the S1-S3 circle touching tau = mu
  // sigma), the axis maximum X and the page units per stress unit H.
  struct MohrScale {
    double S1 = 0, S2 = 0, S3 = 0, X = 1, H = 1;
  };
  MohrScale MohrStresses() const;
  // The pore pressure at which the circle (S1, S3) touches the line of slope
  // mu: ((S1 + S3) - sqrt(1 + mu^2) (S1 - S3) / mu) / 2.
  static double MohrTangentPressure(double S1, double S3, double mu);
  // The regional stress the plots resolve: background model 2 with the
  // magnitudes of MohrStresses (Pa), model 4 the lithostatic magnitudes at
  // depthKm (a negative depth: the reference depth), others as stored.
  void PlotRegional(QZ_PrincipalStress out[3], double depthKm = -1) const;
  // The mechanisms the plots place: the list given to SetSlipTendencyList,
  // else the run-time CMT list; up to the first flagged -2, flag -1 skipped.
  std::vector<const QZ_EQMT*> PlotMechanisms() const;
  // The nodal plane (0 or 1) the plots place a mechanism by: choice 1 plane
  // 1, 2 plane 2, else plane 1 when its slip tendency exceeds plane 2's.
  // t, n (when given) receive both planes' tendency, shear and normal.
  int PlotPlane(const QZ_EQMT& m, const QZ_PrincipalStress* reg, double* tendency = nullptr,
                double* shear = nullptr, double* normal = nullptr) const;
  // Graph-pane drawings with the engine as data (x and y margins, page size).
  static void DrawMohrDiagram(void* coulomb, platform::DC& dc, int x, int y, int width, int height);
  // The rake net and strike-dip chart at (x, y); returns the S2 azimuth.
  static double DrawRakeStereonet(const QZ_Coulomb& c, platform::DC& dc, int x, int y);
  static void DrawSlipTendencyStereoplots(void* coulomb, platform::DC& dc, int x, int y, int width,
                                          int height);
  // The largest slip tendency (pore pressure 0) of the stereoplot net,
  // over every `step`-th node of the 100 x 100 grid.
  double StereoplotMaxTendency(int step) const;
  // The plane optimally oriented for Coulomb failure in the regional
  // stress: at (90 - atan mu) / 2 degrees from S1 (the largest magnitude,
  // the first on ties), containing S2, its normal upward; the rake the
  // direction of S1 in it. Strike in [0, 2 pi).
  QZ_NodalPlane OptimalRadiationPlane() const;
  // The receiver fault becomes that plane (the "Opt.Faul.." command).
  void SetReceiverToOptimalPlane();
  // The receiver's P (kind 0) or S (kind 1) radiation on the lower
  // hemisphere with the three principal axes.
  static void DrawOptimalPlaneRadiation(void* coulomb, platform::DC& dc, int x, int y, int width,
                                        int height);
  // Far-field double-couple amplitudes in the fault frame (theta from the
  // normal, phi from the slip): P sin 2 theta cos phi; S the length of
  // cos 2 theta cos phi e_theta - cos theta sin phi e_phi.
  static double RadiationAmplitude(bool s, double theta, double phi);
  // The surface of RenderRadiationPattern3D: per triangle corner the
  // geographic position (sphere of radius 5, or lobes of radius 5 |A| for
  // kinds above 5), its normal, the amplitude and the colour at the
  // brightness |view . d|.
  struct RadiationVertex {
    float x, y, z, nx, ny, nz, amplitude, r, g, b;
  };
  void RadiationPatternSurface(int kind, int depth, const QZ_Vector3D& view,
                               std::vector<RadiationVertex>& out) const;
  // The 3-D pane's render function with the engine as data.
  static void RenderRadiationPattern3D(void* coulomb, float scale, QZ_Vector3D lower,
                                       QZ_Vector3D light, int drawArg, float rotZ, float rotX);

  // The phase of sample 90 of 180 samples q.
  static double TidalPhaseOfSamples(const double* q);
  QZ_Gmap* TideSource() const;
  // Solves the response of a unit pressure step (distance and time range
  // texts, times in days), keeps it for pore-pressure types 2 and 3 and
  // tabulates it: column 0 the distances, column e + 1 the time t_e. Returns
  // nt + 1; 0 when a range yields no value or the table cannot be sized.
  int PorePressureOutput(QZ_MultiVarObj& table, const std::string& distanceText,
                         const std::string& timeText);
  std::unique_ptr<QZ_PoreResponse> poreResponse;
  // One quantity along a segment of n points at the times of a range text
  // (values in its unit, after `reference`): 0 "Ev" (1e-6), 1 "Ss", 2 "Sn",
  // 3 "Pa" (pore pressure), 4 "CFS" (Pa). ProfileAtTimes: a row per point
  // (column 0 the distance in km), a column per time; TimeSeriesAlongProfile:
  // a row per time, a column per point. Returns 1; 0 when the table cannot be
  // sized. An empty range gives only the distance or time column.
  int ProfileAtTimes(float x1, float y1, float z1, float x2, float y2, float z2, int n,
                     const std::string& rangeText, QZ_MultiVarObj& table,
                     const QZ_FaultRecord* receiver, double reference, int quantity);
  int TimeSeriesAlongProfile(float x1, float y1, float z1, float x2, float y2, float z2, int n,
                             const std::string& rangeText, QZ_MultiVarObj& table,
                             const QZ_FaultRecord* receiver, double reference, int quantity);
  // ProfileAtTimes of the Coulomb stress change on the first two points of a
  // polyline, columns "dCFS(days)", the segment's end points in header line
  // 0. The quantity argument is not used. Returns 1; 0 for fewer than 2 points.
  int DcfsProfileAtTimes(const std::vector<std::array<float, 3>>& polyline, int n,
                         const std::string& rangeText, QZ_MultiVarObj& table,
                         const QZ_FaultRecord* receiver, double reference, int quantity);
  // The quantity of the space-time tables at one point and time.
  double QuantityAt(float x, float y, float z, const QZ_FaultRecord* receiver, double time,
                    int quantity);
  // The same for the points of a point-set layer at start + their time (the
  // zone is not used); the Time column counts from the first point.
  int EventsDcfsFromStart(const std::vector<QZ_StartTimePoint>& points, double start, float zone,
                          QZ_MultiVarObj& table, const QZ_FaultRecord* receiver);
  // Observed InSAR line of sight along a track of longitude-latitude points:
  // the track sampled at steps of its length / (n - 1) (each segment from its
  // own first point, its last step unsampled), and at each sample the
  // nearest point of the map layers whose titles name a track ("1_Asc",
  // "1_Desc", "2_Asc", "2_Desc": LOS in mm and the unit look vector east,
  // north, up pointing to the satellite, LOS positive away from it). Columns:
  // "Dist" (deg), "Lo", "La", four groups of LOS and look vector, and "Ue",
  // "Uz" solved by least squares from the four tracks (0 where they do not
  // determine them). Returns the rows filled; 0 (table untouched) when n < 2
  // or the table holds fewer than 21 columns. Rows stop at its capacity.
  int SampleLosAlongTrack(const std::vector<QZ_Vector2D>& track, int n, QZ_MultiVarObj& table);
  // The track of SampleLosAlongTrack with the modelled surface displacement
  // added: columns 21 to 23 "Ux", "Uy", "Uz" (mm) and 24 to 27 the line of
  // sight of each track's look vector, -(U . look) (mm), "LOS_1a" ..
  // "LOS_2d". The table is sized here (38 columns). Returns the rows, -1
  // when the table cannot be sized.
  int LosProfile(const std::vector<QZ_Vector2D>& track, int n, QZ_MultiVarObj& table,
                 const QZ_FaultRecord* receiver, double time);
  // The surface loads of the plan view: a palette "WH, m" over 0 .. 20 x
  // slipMax (hues 20 and 240, type 2); every visible load, placed with the
  // engine's projection, draws its cells at the origin and page factor; with
  // one drawn, the palette's vertical bar (1000 by 300) at (right + 500,
  // top - 6000 - 3000 x the loads drawn). Returns the loads drawn.
  int DrawSurfaceLoads(platform::DC& dc, int x0, int y0, float pageFactor, float slipMax, int right,
                       int top);
  // The surface loads of the 3-D view: the palette set to (-20 ds, 20 ds,
  // hues 20 and 240, type 2) for the displacement scale ds; every visible
  // load, placed with the engine's projection, draws its cells (scale s,
  // vertical factor v); then the palette is set back to (0, ds, 20, 240, 2).
  // With `built` the quads are collected there instead of drawn (no OpenGL
  // context needed). Returns the switched-on loads among those drawn.
  int DrawSurfaceLoadsGL(QZ_Pal1C& palette, float s, float displacementScale, float v,
                         std::vector<QZ_SurfLoadQuads>* built = nullptr);
  // The map layers of the model (borrowed from its container; null: none).
  std::vector<QZ_Gmap*>* mapLayers = nullptr;
  // Hydrostatic pore pressure (Pa) at height z: fluid density x g x depth
  // below the surface, 0 above it.
  double HydrostaticPressure(double z) const;
  // Slip tendency (column "S.Tend") of the plane strike, dip at a node of
  // height z with the surface-load excess pore pressure pp (Pa): the
  // background stress of the node is an effective stress (model 4 at the
  // node's depth with its hydrostatic pressure taken off, models 1 and 5 as
  // given, 2 and 3 normalised), so only pp is subtracted. 0 for no plane.
  double NodeSlipTendency(double z, double pp, double friction, double strike, double dip) const;
  // Progress hook of grids (not owned; null: none).
  QZ_CoulombProgress* progress = nullptr;

  // ---- model lists
  QZ_FaultPatch* GetFault(int i) const;
  int FaultCount() const { return static_cast<int>(faults.size()); }
  // Takes ownership; returns the index.
  int AddFault(std::unique_ptr<QZ_FaultPatch> f);
  void ClearFaults();
  void ClearSurfaceLoads();
  int SurfaceLoadCount() const { return static_cast<int>(surfaceLoads.size()); }

  // ---- projects
  // Reading a project never changes a model half-way: the file is read into
  // a fresh QZ_CoulombProject and, only when that succeeded, the engine takes
  // over its faults, surface loads, domain, projection, regional stress,
  // receiver fault, memo and ground-surface elevation (the earth model keeps
  // its kind and constants). A failed read leaves the engine untouched, and
  // reading the same file again replaces what the first read gave.
  //
  // LoadProject opens a local path or a web address; names inside the
  // project resolve against the project's folder, and a project from the web
  // fetches other files only after the user agreed (message-box seam).
  // Returns 1 when read, 0 (with the reason in `error`) otherwise.
  int LoadProject(const std::string& path, std::string* error = nullptr);
  // The same from an open file; `path` names it for the folder of relative names.
  int ReadProject(platform::File* file, int flag, const std::string& path = {},
                  std::string* error = nullptr);
  // A new engine holding the project at `path`, or null (reason in `error`).
  // This is the call a document uses to open a project file.
  static std::unique_ptr<QZ_Coulomb> OpenProject(const std::string& path,
                                                 std::string* error = nullptr);
  // Takes over a project read into a QZ_CoulombProject (emptied).
  virtual void AdoptProject(QZ_CoulombProject& project);
  // Whether a project that was read is taken over: false (reason in
  // `error`) leaves the engine as it was. The plain engine takes every one.
  virtual bool AcceptProject(QZ_CoulombProject& project, std::string* error) {
    (void)project, (void)error;
    return true;
  }
  void LinkFaultChain() { QZ_LinkFaultChain(faults); }
  // Adds the field of the active surface loads at (x, y, z): their water at
  // `time` (a Julian day; 1 or less: a static computation, the loads at
  // their full level whatever ran before), each wet
  // cell a vertical point force. strain: xx, yy, zz, yz, xz, xy.
  void AddSurfaceLoadField(double x, double y, double z, double time, QZ_Vector3D& u,
                           double* strain);
  const QZ_GeoProj* GetProjection() const { return geoProj.get(); }

  // ---- new receiver fault and vertical-fault profile
  // A receiver fault "New fault" between two geographic points (a curved one
  // when curvature >= 0.001); returns 1.
  int AddNewFault(const QZ_GeoProj* projection, double lon1, double lat1, double lon2, double lat2,
                  float bottom, float top, float dipDeg, float curvature);
  // Uy across a 2-D vertical strike-slip fault x = 0 with unit slip between
  // depths Ht and Hb (positive down, map metres), sampled at n points from
  // p1 to p2 into a five-column table. Returns 0; n below 2 gives one row at p1.
  int VerticalFaultProfile(float Hb, float Ht, const float* p1, const float* p2, int n,
                           QZ_MultiVarObj& table) const;
  QZ_Earth* GetEarth() const { return earth.get(); }
  int SetEarthModel(int kind);

  // Makes `d` the engine's map domain filled with the Coulomb defaults: x and
  // y from -50 to 50 km, z from -25 km to 0 on 101 x 101 x 51 nodes, the box
  // 138-139 E, 36-37 N centred at (138.5, 36.5), line spacing 0.25,
  // elevations 0 to 6000 m, map scale 1:1,000,000, km in files; the display
  // ranges return to their defaults, and a projection the engine already has
  // gets that region with the z range and no vertical exaggeration.
  void AttachDomain(const QZ_CoulombDomain& d);
  void GetDisplayRange(double& vmin, double& vmax, int variable) const;
  int CheckStressAxes() const;
  int CompleteStressAxes(int i, int j, int k);
  std::string ReceiverFaultText(int detail) const;
  std::string SourcesText() const;
  std::string BackgroundStressText() const;

  // ---- stress at a point
  void StrainToStress(const double* strain, double* stress, double z) const;
  void BackgroundStressAt(double x, double y, double z, double* stress,
                          double waterTableDepth) const;
  // The three principal axes of that background stress at height z, S1 >= S2
  // >= S3 for models 2 to 4 (effective stresses there); the regional stress
  // as stored for the other models.
  void BackgroundPrincipalAt(double z, QZ_PrincipalStress* out, double waterTableDepth) const;
  void LithostaticStress(int verticalAxis);
  void PrincipalToGeographic(const QZ_PrincipalStress& a, const QZ_PrincipalStress& b,
                             const QZ_PrincipalStress& c, double* t) const;
  void PrincipalAxes(const double* stress, QZ_PrincipalAxis* axes) const;
  void OptimalPlane(const QZ_PrincipalAxis* axes, const QZ_FaultRecord& receiver,
                    QZ_FaultRecord& plane) const;
  int NearestFaultPlane(double x, double y, double z, const QZ_FaultRecord& receiver,
                        QZ_FaultRecord& plane) const;
  const QZ_EQMT* FindNearestCmt(double x, double y, double z, double& distance) const;
  int NearestCmtPlane(double x, double y, double z, const QZ_FaultRecord& receiver,
                      QZ_FaultRecord& plane, int nodalPlane) const;
  // The whole chain at one point. res: shear, normal, dCFS, 0. With axes
  // given they receive the principal axes of the total stress.
  void CoulombAtPoint(const QZ_FaultRecord* receiver, double x, double y, double z,
                      const double* strain, double* dsig, double* res,
                      QZ_PrincipalAxis* axes = nullptr) const;

  // ---- slip tendency and critical stress (compression positive)
  double SlipTendency(const QZ_PrincipalStress* regional, double porePressure, double friction,
                      double strike, double dip, double* shear, double* normal, double* rake) const;
  double SlipTendencyHydrostatic(const QZ_PrincipalStress* regional, double friction, double strike,
                                 double dip, double* shear, double* normal, double* rake) const;
  double SlipTendencyGiven(const QZ_PrincipalStress* regional, const QZ_Vector3D& n,
                           double porePressure, double* shear, double* normal, double* rake) const;
  double SlipTendencyShapeRatio(const QZ_PrincipalStress* regional, const QZ_Vector3D& n, double R,
                                double friction, double* shear, double* normal, double* rake) const;
  double SlipTendencyRatios(const QZ_PrincipalStress* regional, const QZ_Vector3D& n, double ch,
                            double cH, double* shear, double* normal, double* rake) const;
  static double SlipTendencyOnPlane(double S1, double S2, double S3, const QZ_Vector3D& a1,
                                    const QZ_Vector3D& a2, const QZ_Vector3D& a3,
                                    const QZ_Vector3D& n, double porePressure, double* shear,
                                    double* normal, double* rake);
  static void StressOnPlaneFromPrincipal(double S1, double S2, double S3, double strike, double dip,
                                         double& shear, double& normal);
  double OptimalStressRatio(const QZ_PrincipalStress* regional, double porePressure,
                            double friction, double* shear, double* normal) const;
  int CriticalStressRatios(double target, QZ_MultiVarObj& table);
  static double MaxShearRake(double a, double b, double c);
  static double MaxShearRakeOfNormal(double a, const QZ_Vector3D& normal);
  // Pore-pressure term of the normalised models (2 and 3), in their units.
  double NormalisedPoreTerm(int model) const;

  // ---- members
  std::unique_ptr<QZ_Earth> earth;
  std::vector<std::unique_ptr<QZ_FaultPatch>> faults;
  std::vector<std::unique_ptr<QZ_SurfLoad>> surfaceLoads;
  QZ_CoulombDomain domain;
  std::unique_ptr<QZ_GeoProj> geoProj;
  std::unique_ptr<QZ_GeoProjMapper> geoMapper;  // `projection` when a project set one
  std::string title;
  std::vector<std::string> notFollowed;  // names of the last project not followed
  // What the last project left unread because its file was cut short
  // (QZ_CoulombProject::truncation); empty when it was read to its end.
  std::string projectTruncation;
  double hydraulicDiffusivity = 0.3;  // m^2/s, of the earth model
  int porePressureType = 0;
  QZ_EQMT receiverMechanism;
  std::array<QZ_PrincipalStress, 3> regional;
  int backgroundModel = 4;
  float shapeRatio = 0.5f;
  float kh = 20.0f, ch = 1.5f, kH = 50.0f, cH = 2.0f;
  float fluidRockRatio = 1000.0f / 2750.0f;
  float referenceDepthKm = 3.0f;
  float rockDensity = 2750.0f;
  float fluidDensity = 1000.0f;
  QZ_FaultRecord receiver;
  int receiverMode = 1;
  float receiverExtra1 = 5.0f, receiverExtra2 = 1.0f;
  float searchDistance = 10000.0f;
  double modelTime = 0;
  const std::vector<QZ_EQMT>* cmtList = nullptr;  // not owned
  // The mechanisms of a project's "*.cmt", "*.emt" or "*.ndk" layer line
  // (cmtList points here then).
  std::vector<QZ_EQMT> projectCmts;
  const QZ_LonLatMapper* projection = nullptr;  // not owned
  std::vector<QZ_TextPair> outputVariables;
  std::vector<QZ_TextPair> displayTypes;
  std::vector<QZ_TextPair> receiverModes;
  std::vector<QZ_TextPair> backgroundModels;
  std::array<int, kOutputCount> outputFlags{};
  int outputCount = kOutputCount;
  int selectedOutput = 21;
  int currentFault = 0;  // the fault the input sheet edits (index)
  int displayTypeCount = 6;
  int selectedDisplayType = 0;
  int receiverModeCount = 5;
  int backgroundEntryCount = 5;
  int earthKind = 0;
  int receiverFlag = 1;
  int meshFlag = 0;
  int radiationKind = 0;
  int stereoPaletteKind = 7;
  int nodalPlaneChoice = 3;
  std::string projectPath, author, caption, version, spare;
  QZ_CoulombRanges ranges;
  QZ_CoulombDisplay display;  // how the plan and section pictures draw the model
};

// Shear stress tau and normal stress sn on the plane of unit normal n of
// principal stresses s1, s2, s3 along e1, e2, e3: with li = n . ei,
// tau = sqrt(l1^2 l2^2 (s1 - s2)^2 + l2^2 l3^2 (s2 - s3)^2 + l3^2 l1^2 (s3 - s1)^2),
// sn = s1 l1^2 + s2 l2^2 + s3 l3^2. Returns tau / (sn - porePressure).
double ShearAndNormalStress(float s1, float s2, float s3, const QZ_Vector3D& e1,
                            const QZ_Vector3D& e2, const QZ_Vector3D& e3, double porePressure,
                            const QZ_Vector3D& n, double& shear, double& normal);
