// The finite fault patch a mechanism stands for: its plane, size from the
// magnitude, slip from the moment and the rigidity.
#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "core/Vector.h"
#include "faults/FaultPatch.h"
#include "maplayers/EQMT.h"
#include "maplayers/GeoProj.h"

// patch.index must be set before the call, as it selects the nodal plane. Lengths and heights are
// in metres, angles in radians.
int QZ_EQMT::MakeFaultPatch(double rigidity, const QZ_GeoProj& proj, QZ_FaultPatch& patch,
                            double zoneHours, int subPatches, int mode) {
  double c[2] = {0, 0};
  proj.ToMapXYF(float(centroidLongitude), float(centroidLatitude), c);
  const float cx = float(c[0]), cy = float(c[1]);
  const float cz = float(-1000.0 * centroidDepthKm);
  // The standard moment relation in newton metres. Mw 6 gives about 1.26e18 and, below, an area of
  // 1e8 square metres.
  const double m0 = std::pow(10.0, 1.5 * Mw + 9.1);
  const float area = float(std::pow(10.0, Mw + 2));
  // A negative ratio means not set. The derived one is stored in the mechanism, so later calls
  // reuse it and WriteFile prints it. Mw 6 gives 1.5, hence W about 8165 and L about 12247.
  if (aspectRatio < 0) aspectRatio = float(Mw < 5 ? 1.0 : 1.0 + (Mw - 5) / 2);
  float W = std::sqrt(area / aspectRatio);
  float L = W * aspectRatio;
  const double slip = rigidity > 0 ? m0 / rigidity / area : 0.0;
  QZ_NodalPlane plane = patch.index == 0 ? plane1 : plane2;
  const float zg = proj.GroundHeight;
  const float sd = float(std::sin(plane.dip));
  if (sd > 0 && zg > cz) {
    // The top edge would rise above the ground, so W shrinks until it meets the ground and L grows
    // to keep the area. A vertical plane centred 2000 below ground with an area of 1e8 gets W =
    // 4000 and L = 25000.
    if (cz + sd * W / 2 > zg) {
      W = 2 * (zg - cz) / sd;
      L = area / W;
    } else if (mode == 1) {
      // Mode 1 widens a buried patch up to the ground and makes it at least as long as wide; slip
      // keeps the value found from the first area.
      W = 2 * (zg - cz) / sd;
      L = std::max(L, W);
    }
  }
  patch.SetGeometryFromRecord(plane, cx, cy, cz, L, W);
  QZ_Vector3D r, s, n, d;
  PlaneVectors(plane, r, s, n, d);
  double ll[2];
  proj.ToLoLaF(float(cx - L / 2 * s.x - W / 2 * r.x), float(cy - L / 2 * s.y - W / 2 * r.y), ll);
  patch.lon1 = ll[0], patch.lat1 = ll[1];
  proj.ToLoLaF(float(cx + L / 2 * s.x - W / 2 * r.x), float(cy + L / 2 * s.y - W / 2 * r.y), ll);
  patch.lon2 = ll[0], patch.lat2 = ll[1];
  patch.isReceiver = 0;
  patch.isSource = 1;
  patch.isVisible = 1;
  patch.slip.rake = float(plane.rake);
  patch.slip.amount = float(slip);
  patch.fullSlip = patch.slip;
  patch.originTime = JulianDayOfDate(eventYear, eventMonth, eventDay, eventHour, eventMinute,
                                     eventSecond, float(zoneHours));
  // A negative count tapers the slip by the final length, 500 or less staying uniform; 0 and 1
  // leave a single patch.
  if (subPatches < 0) {
    if (L > 3000)
      patch.SetTaperedSlip7();
    else if (L > 1500)
      patch.SetTaperedSlip5();
    else if (L > 500)
      patch.SetTaperedSlip3();
  } else if (subPatches > 1) {
    patch.MakeSubPatches(subPatches, subPatches);
  }
  return 0;
}
