#pragma once
// One earthquake focal mechanism: its two nodal planes, the P, T and B axes,
// the normals and slip vectors of both planes, and the plane and axis
// geometry that the mechanism layers, the stress inversion and the Coulomb
// engine share. x east, y north, z up; angles in radians; strike clockwise
// from north, dip to the right of the strike, rake positive for reverse slip.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Vector.h"

namespace platform {
class DC;
}
class QZ_GeoProj;
class QZ_FaultPatch;

struct QZ_NodalPlane {
  double strike = 0;
  double dip = 0;
  double rake = 0;
  std::int16_t given = 0;  // 1 for the plane the mechanism was given by
};

// Principal stress: azimuth clockwise from north, inclination, magnitude.
struct QZ_PrincipalStress {
  double azimuth = 0;
  double inclination = 0;
  double magnitude = 0;
};

// Fault record: strike, dip, rake, depth (not read here), friction.
struct QZ_FaultRecord {
  double strike = 0;
  double dip = 0;
  double rake = 0;
  double depth = 0;
  double friction = 0;
};

class QZ_EQMT {
public:
  QZ_EQMT() = default;
  QZ_EQMT(const QZ_EQMT& o);
  QZ_EQMT& operator=(const QZ_EQMT& o) = default;
  virtual ~QZ_EQMT() = default;

  void SetStrikeDipRake(double strike, double dip, double rake);
  void ComputeAxes();
  float GetRakeIndex() const;
  int IsThrust() const;
  int IsStrikeSlip() const;
  int IsNormal() const;
  int IsOther() const;
  // Double-couple moment tensor of plane 1 for a unit moment, x east, y north,
  // z up, row-major 3 x 3: M = n d^T + d n^T.
  void MomentTensor(double m[3][3]) const;

  // ---- finite patch and drawings (maplayers/mech, which links the fault
  // models); colours are 0x00bbggrr numbers, null for the routine's own ----
  // Fills `patch` from the centroid, Mw and the plane the patch's index
  // chooses (0 plane 1, else plane 2): area 10^(Mw+2) m2, aspect ratio from
  // Mw, slip M0 / rigidity / area; cut at (mode 1: widened to) the
  // projection's ground height, which is only read. subPatches < 0 tapers
  // by the patch length, > 1 divides into n x n. Returns 0.
  int MakeFaultPatch(double rigidity, const QZ_GeoProj& proj, QZ_FaultPatch& patch,
                     double zoneHours, int subPatches, int mode);
  void DrawBeachBall(platform::DC& dc, int x, int y, int R, const std::uint32_t* fill, int label,
                     const std::uint32_t* background) const;
  void DrawBeachBallInSection(platform::DC& dc, int x, int y, int R, float azimuth,
                              const std::uint32_t* fill, int label,
                              const std::uint32_t* background) const;
  void DrawAxes(platform::DC& dc, int x, int y, int R, int flags) const;
  // The three axes as small symbols on an equal-angle lower-hemisphere net
  // of radius R centred at (x, y): flag 4 the B axis as a grey dot, 2 the T
  // axis as a white dot with a bar, 1 the P axis as a black dot with a ring
  // and a cross; symbols a tenth of the radius, at most 100.
  void DrawAxesOnNet(platform::DC& dc, int x, int y, int R, int flags) const;
  void DrawAxisStick(platform::DC& dc, int x, int y, int a, int axis, const std::uint32_t* colour,
                     int width, int label) const;
  void DrawNodalPlanes(platform::DC& dc, int x, int y, int R, int mode) const;
  void DrawRadiationPattern(platform::DC& dc, int x, int y, int R, int type, int legend) const;
  // Screen position of an axis on the lower-hemisphere stereographic net.
  static void AxisPoint(const QZ_Vector3D& axis, int x, int y, int R, double& px, double& py);
  // Points of a nodal arc (strike, dip) of the net, from the strike end to
  // the opposite end (reverse: the other way), step `step` x m, offset eps.
  static void NodalArc(double strike, double dip, int x, int y, int R, double step, double eps,
                       bool reverse, std::vector<std::pair<double, double>>& out);
  // Label text of the drawings (type 1 time and Mw, 2 with depth; else empty).
  std::string LabelText(int type) const;

  static void PlaneVectors(QZ_NodalPlane p, QZ_Vector3D& downDip, QZ_Vector3D& strikeDir,
                           QZ_Vector3D& normal, QZ_Vector3D& slip);
  static QZ_NodalPlane PlaneFromVectors(const QZ_Vector3D& downDip, const QZ_Vector3D& strikeDir,
                                        const QZ_Vector3D& unused, const QZ_Vector3D& slip);
  static QZ_NodalPlane AuxiliaryPlane(const QZ_NodalPlane& p);
  static void StrikeDipVectors(double strike, double dip, QZ_Vector3D& strikeDir,
                               QZ_Vector3D& downDip, QZ_Vector3D& normal);
  static void FaultVectors(double strike, double dip, double rake, QZ_Vector3D& strikeDir,
                           QZ_Vector3D& downDip, QZ_Vector3D& normal, QZ_Vector3D& slip);
  static QZ_Vector3D SlipVector(double strike, double dip, double rake);
  // Rake of the line of trend (clockwise from north) and plunge (downwards).
  static double RakeOfDirection(double strike, double dip, double trend, double plunge);
  static double SlipAngle(double s1, double d1, double r1, double s2, double d2, double r2);
  static void TernaryXY(double plungeP, double plungeT, double plungeB, double& x, double& y);
  static QZ_Vector3D ShearTractionDir(double strike, double dip, const double* s5);
  static QZ_Vector3D ShearTractionDirFromMatrix(double strike, double dip, const double* m33);
  // The plane at the friction angle from sigma-1 that contains sigma-2. The
  // inclinations count upwards (elevation angles), as the Coulomb engine
  // gives them.
  static bool OptimalPlaneFromStress(const QZ_PrincipalStress* axes, const QZ_FaultRecord& in,
                                     QZ_FaultRecord& out);

  // Event fields the geometric users read (the catalogue event record).
  double eventLongitude = 0;
  double eventLatitude = 0;
  double eventDepthKm = 0;      // positive downwards
  std::int16_t eventState = 0;  // -1 skipped by per-event tables, -2 ends the list
  // Date and time of the event in its layer's zone (year 0 when none).
  std::int16_t eventYear = 0;
  std::uint8_t eventMonth = 0, eventDay = 0, eventHour = 0, eventMinute = 0;
  float eventSecond = 0;
  float eventMagnitude = 0;
  std::int16_t eventTidalPhase = -999;  // whole degrees, -999 when none
  std::int16_t eventCluster = 0;
  double Mw = 0;
  double mb = 0;
  double Ms = 0;
  double scalarMoment = 0;  // N m as the reader stores it (dyn cm in CMT text)
  double tensorExponent = 0;
  double tensor[6] = {};  // catalogue order (NDK: Mpp, Mtp, Mrp, Mtt, Mrt, Mrr)
  double centroidLongitude = 0;
  double centroidLatitude = 0;
  double centroidDepthKm = 0;
  double varianceReduction = 0;
  double halfDuration = 0;       // s
  double centroidTimeShift = 0;  // s, centroid minus hypocentre time

  QZ_NodalPlane plane1;
  QZ_NodalPlane plane2;
  QZ_Vector3D pAxis, tAxis, bAxis;
  QZ_Vector3D normal1, normal2;
  QZ_Vector3D slip1, slip2;
  std::int16_t marker = 1;
  float aspectRatio = -1.0f;
  std::string name;
  // Set by the pore-pressure estimate of the mechanism layer: the angle
  // between the slip and the box stress's shear traction (degrees) and the
  // pore-pressure rise that brings the fault plane to failure (MPa).
  float fitAngle = 0;
  float porePressure = 0;
};
