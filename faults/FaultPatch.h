#pragma once
// A rectangular dislocation on a profile plane: slip, source and receiver
// roles, origin time, sub-patches carrying a slip distribution, and the sums
// of its displacement and strain at points, point tables and grid nodes
// through an earth model. Map metres, z up, radians, Julian days.
#include <memory>
#include <vector>

#include "faults/FaultGL.h"
#include "faults/GeoProfile.h"

class QZ_Earth;
class QZ_GeoProj;
class QZ_FaultCurved;
class QZ_FaultCurved_2Dip;
class QZ_Pal1C;
namespace platform {
class File;
}
struct QZ_NodalPlane;
namespace platform {
class DC;
}

struct QZ_SlipVector {
  double rake = 0;       // 0 left-lateral, pi/2 reverse, pi right-lateral
  double amount = 0;     // m
  double opening = 0;    // m
  double inflation = 0;  // m^3
};

// What one reading of several fault blocks shares: the curved and two-dip
// fault read last, which a connection line chains the next one to. Start a
// fresh context for every file; it refers to faults of the list being read.
struct QZ_FaultReadContext {
  QZ_FaultCurved* lastCurved = nullptr;
  QZ_FaultCurved_2Dip* lastTwoDip = nullptr;
};

// One rectangle as the earth model takes it (depth positive down, m).
struct QZ_DislocationSetup {
  double depth = 0, dip = 0;
  double halfLength1 = 0, halfLength2 = 0, halfWidth1 = 0, halfWidth2 = 0;
  double slipStrike = 0, slipDip = 0, slipOpen = 0, inflation = 0;
};

// Point table columns (each an array of doubles by row): x, y, z, ux, uy, uz,
// two columns not touched here, exx, eyy, ezz, exy, exz, eyz. A grid table has
// the same columns, each a float table [row][column].
namespace QZ_FieldColumn {
enum : int { X = 0, Y, Z, Ux, Uy, Uz, Spare1, Spare2, Exx, Eyy, Ezz, Exy, Exz, Eyz, Count };
}

// What the top-water profile of a patch needs of a surface load: its water
// state brought to a time, and the wet cell holding a point (within the
// load's 5 m slab). The surface-load model answers through an adapter.
class QZ_WetCellSource {
public:
  virtual ~QZ_WetCellSource() = default;
  virtual void PrepareAt(double time) = 0;
  virtual bool WetCellAt(double x, double y, double z, float& base, float& depth) = 0;
};

class QZ_FaultPatch : public QZ_GeoProfile {
public:
  QZ_FaultPatch();
  // Copies duplicate the sub-patches and the top-water profile, so a copy and
  // its original never share what they free.
  QZ_FaultPatch(const QZ_FaultPatch& o);
  QZ_FaultPatch& operator=(const QZ_FaultPatch& o);
  ~QZ_FaultPatch() override;

  float FillGrid(QZ_NodeTable& grid, int nAlong, int nDown) override;

  virtual void UpdateFault(int retaper, const QZ_LonLatMapper* projection = nullptr);
  // Reads the fault text block from the line after its opening "<fault" line
  // through its closing "</fault>" line. Lengths in the text are multiplied by
  // lengthFactor (1000: km in the file, m inside). Corners in degrees are
  // placed with the projection; without one their map position stays 0.
  // Questions ("Non-zero slip ...") go through the message-box seam. Missing
  // keys read as 0; the end of the input ends the block and keeps what was
  // read. Returns 1.
  virtual int ReadText(platform::File* file, const QZ_LonLatMapper* projection, float lengthFactor,
                       QZ_FaultReadContext* context = nullptr);
  // A slip line of a block: "rake" with "ke=" and "ip=", or the strike and
  // reverse components after "ke=" and "se="; the opening after "le=".
  static void ReadSlipLine(const char* line, QZ_SlipVector& slip);
  virtual int Refresh();
  // The top-water profile from surface loads at a time: samples every `step`
  // metres along the top edge at elevation z; the profile keeps the wet
  // stretch and one dry sample beyond either end. Returns the number of
  // profile points (0, and no profile, when no two samples are wet).
  int TopWaterFromLoads(const std::vector<QZ_WetCellSource*>& loads, float step, float z,
                        double time);
  virtual int SlipAt(const QZ_Vector3D& p, QZ_SlipVector& out) const;
  virtual void FieldAtReceiver(float x, float y, float z, QZ_Vector3D& displacement, double* strain,
                               QZ_Earth* earth, double time) const;
  virtual void FieldAtPoints(double** table, int n, QZ_Earth* earth, double time) const;
  virtual void FieldOnGrid(float*** table, int rows, int cols, QZ_Earth* earth, double time) const;

  // Drawing. Device point of a map position (x, y) is (x0 + scale x,
  // y0 + scale y), y up. Flag 1: centre mark and slip arrow; flag 2: slip
  // colours. verticalFactor multiplies elevations in 3-D.
  virtual void DrawPatchOnMap(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                              const QZ_Pal1C& palette, int flags, double verticalFactor = 1) const;
  virtual void DrawOnMap(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                         const QZ_Pal1C& palette, int flags, double verticalFactor = 1) const;
  virtual void DrawInPlane(platform::DC& dc, int x0, int y0, double scale, double arrowScale,
                           const QZ_Pal1C& palette, int flags) const;
  // Section view of one value layer on the patch's plane (see
  // QZ_GeoProfile::DrawSection), then, with a top-water profile, the water
  // depth curve and its axis above the section.
  void DrawSection(platform::DC& dc, int x0, int y0, double scale, double verticalFactor,
                   float* const* values, int nAlong, int nDown, const QZ_Pal1C& palette,
                   int smoothing, int flags) const override;
  // OpenGL (fixed-function, in a current context): each lists its vertex
  // arrays with the matching GL... operation and submits them.
  void DrawGLInMap(const QZ_GeoProj* projection, double scale, double tx, double ty, double tz,
                   const QZ_Pal1C& palette, double arrowScale) const;
  void DrawGL(double scale, double verticalFactor, double tx, double ty, double tz,
              const QZ_Pal1C& palette, double arrowScale) const;
  void DrawGLFrame(double scale, double verticalFactor, double tx, double ty, double tz) const;
  void DrawGLOpening(double scale, double verticalFactor, const QZ_Pal1C& palette,
                     double arrowScale) const;
  // The vertex arrays of the operations above, appended to `out`.
  // GLInMap takes the projection's vertical scale factor (1 without one).
  virtual void GLInMap(QZ_GLBatch& out, const QZ_GeoProj* projection, double scale, double tx,
                       double ty, double tz, const QZ_Pal1C& palette, double arrowScale) const;
  virtual void GLPatch(QZ_GLBatch& out, double scale, double verticalFactor, double tx, double ty,
                       double tz, const QZ_Pal1C& palette, double arrowScale) const;
  virtual void GLFrame(QZ_GLBatch& out, double scale, double verticalFactor, double tx, double ty,
                       double tz) const;
  virtual void GLOpening(QZ_GLBatch& out, double scale, double verticalFactor,
                         const QZ_Pal1C& palette, double arrowScale) const;
  // Colour of the slip magnitude sqrt(amount^2 + opening^2).
  unsigned SlipColour(const QZ_Pal1C& palette) const;

  void MakeSubPatches(int nStrike, int nDip);
  void MakeTaperPatches(int count, float insetStrike, float insetDip);
  void SetGeometry(double strike, double dip, double rake, float cx, float cy, float cz, float L,
                   float W, float amount);
  void SetGeometryFromRecord(const QZ_NodalPlane& plane, float cx, float cy, float cz, float L,
                             float W);
  void SetTaperedSlip7();
  void SetTaperedSlip5();
  void SetTaperedSlip3();
  int IsSource() const { return isSource; }
  int IsReceiver() const { return isReceiver; }
  void GetSlipComponents(float& a, float& b) const;
  void GetDislocationSetup(QZ_DislocationSetup& setup, float& cx, float& cy, QZ_Vector2D& strike2,
                           QZ_Vector2D& normal2) const;
  // The patch's own slip takes part in the sums: not for a patch divided into
  // a sub-patch grid, whose sub-patches carry its slip distribution.
  bool OwnSlipCounts() const { return !(subCount > 1 && nStrike * nDip > 1); }
  QZ_FaultPatch* SubPatch(int i) { return i >= 0 && i < subCount ? &subPatches[i] : nullptr; }
  const QZ_FaultPatch* SubPatch(int i) const {
    return i >= 0 && i < subCount ? &subPatches[i] : nullptr;
  }

  QZ_SlipVector fullSlip;
  QZ_SlipVector slip;
  int subCount = 0;
  float taperInsetStrike = 0, taperInsetDip = 0;
  int nStrike = 0, nDip = 0;
  std::vector<QZ_FaultPatch> subPatches;
  int isReceiver = 0;
  int isSource = 0;
  int isVisible = 1;
  int index = 0;
  // The kind code: kPlane for a plane patch, kCurved for a curved fault
  // (QZ_FaultCurved and its two-dip form). Nothing else is coded in it.
  static constexpr int kPlane = 1;
  static constexpr int kCurved = 2;
  int kind = kPlane;
  // The sub-patches were placed one by one (a finite-fault file): they are
  // never re-laid on the patch's own grid.
  bool placedSubPatches = false;
  QZ_FaultPatch* prevPatch = nullptr;  // not owned
  QZ_FaultPatch* nextPatch = nullptr;  // not owned
  double originTime = 0;
  QZ_Vector2D lowerXY1, lowerXY2;
  QZ_Vector3D centre;
  std::vector<float> waterDistance, waterBase, waterDepth;
  int waterCount = 0;
  float damageCMax = 0.3f, damageWidth = 1000.0f, damageGrad = 0.0f;

protected:
  // Pieces of the block readers shared with the curved faults.
  void ReadTitleLine(const char* line, bool withDate);
  void ReadCornerLine(const char* line, int end, const QZ_LonLatMapper* projection, float lf);
  void ReadDamageLine(const char* line);
  void ReadRolesLines(const char* typeLine, const char* visibleLine);
  // The optional top-water list; `line` holds its opening line and receives
  // the line after the list. False at the end of the input.
  bool ReadTopWater(platform::File* file, char* line, const QZ_LonLatMapper* projection);
  // Strike position where the line R + s strikeDir meets the neighbour's
  // plane; false when the line runs parallel to it.
  bool NeighbourCrossing(const QZ_Vector3D& R, const QZ_FaultPatch& n, const QZ_Vector3D& nNormal,
                         double& s) const;
  void RowExtent(const QZ_Vector3D& R, double& start, double& end) const;
  void SetTaperedSlip(const double* profile, int n, double factor);
};

// atan2(reverse, -strike): a positive strike component is right-lateral.
double RakeFromComponents(float strikeComponent, float reverseComponent);
// The patch of the auxiliary nodal plane of the mechanism the patch defines.
QZ_FaultPatch FaultPatchFromMechanism(const QZ_FaultPatch& p);
