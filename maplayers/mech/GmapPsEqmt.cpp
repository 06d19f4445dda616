// The focal-mechanism layer: option rows, display pass, drawings, CMT text,
// clipboard text, import and the fault blocks of the Coulomb project reader.
#include "maplayers/mech/GmapPsEqmt.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "core/DateTime.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/Rounding.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombRequests.h"
#include "earth/Earth.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/SectionMapping.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/StrFormat.h"

namespace {
// Plane angles are held in radians; this is applied only where they are written as text.
constexpr double kEqmtLayerRadToDeg = 57.29577951308232;

// Overrides one row that the base class has already set up. Numbers at or below -1e49 and negative
// flags mean "leave as it is", so the base class's value stays in that field.
void EqmtLayerRow(QZ_OptionRow& r, const char* label, const char* kind, const char* hint,
                  double first, double second, int flags) {
  r.label = label;
  r.kind = kind;
  r.hint = hint;
  if (first > -1e49) r.value = first;
  if (second > -1e49) r.value2 = second;
  if (flags >= 0) r.type = std::int16_t(flags);
}
// Lies well below the -1e49 limit of EqmtLayerRow, so passing it keeps the row's present number.
constexpr double kEqmtLayerKeep = -2e50;

// An absolute Julian day in the layer's time zone. The display code subtracts refTime before
// comparing it with the window; ContributingPatches compares it as it is.
double EqmtLayerTime(const QZ_EQMT& m, float zone) {
  return JulianDayOfDate(m.eventYear, m.eventMonth, m.eventDay, m.eventHour, m.eventMinute,
                         m.eventSecond, zone);
}
}  // namespace

QZ_GmapPs_EQMT::QZ_GmapPs_EQMT(const std::string& p, const std::string& name)
    : QZ_GmapPs_EQ(p, name) {
  // Paired with the call that passes 0 in the destructor.
  QZ_EqmtLiveLayers(this, 1);
  // The indices are fixed: the drawing code and OnOptionChanged read rows by number, so moving a
  // row means changing them too. Rows 6, 7 and 8 are not touched here but are read by Draw as
  // symbol size, line colour and hypocentre symbol.
  QZ_OptionRow* r = header.rows;
  EqmtLayerRow(r[1], "Color(P)", "0: Grey\n1: White\n2: Bright pink\n3: Bright blue\n",
               "Select a color for filling", 0, kEqmtLayerKeep, 3);
  EqmtLayerRow(r[2], "Color(T)", "0: F-value\n1: F-type\n", "Select a color for filling", 0,
               kEqmtLayerKeep, 3);
  EqmtLayerRow(r[5], "Set..", "0: On/Off Enlarge Flt1 to surface\n", "More options or utilities", 0,
               1, 3);
  EqmtLayerRow(r[9], "Do..", "0: Add events\n", "Data utilities", 0, 1, -1);
  EqmtLayerRow(r[10], "Text", "0:None\n1:Time & Mw\n2:2+H\n", "Select iterms to show", 0,
               kEqmtLayerKeep, -1);
  EqmtLayerRow(r[11], "Symbole size", "0:Uniform\n1:M-dependent\n", "Options for symbole size", 1,
               kEqmtLayerKeep, -1);
  EqmtLayerRow(r[12], "Map type",
               "0: Nodal planes\n1: P-Radiation\n2: Sv-Radiation\n3: Sh-Radiation\n4: "
               "S-Radiation\n5: S/P-Radiation\n6: P-axis\n7: T-axis\n",
               "Type of map", 0, kEqmtLayerKeep, -1);
  EqmtLayerRow(r[13], "Option", "0: All\n1: Thrust\n2: Strike-Slip\n3: Normal\n4: Other\n",
               "Select type by mechanism", 0, kEqmtLayerKeep, -1);
  EqmtLayerRow(r[14], "TPS/Declustering/Simulation..", "BT:", "Time Point Processing.", 95,
               kEqmtLayerKeep, -1);
  r[14].first.clear();
  EqmtLayerRow(r[15], "Seperate", "", "dCFS", kEqmtLayerKeep, kEqmtLayerKeep, -1);
  EqmtLayerRow(r[16], "Fault..",
               "0: Fault1\n1: Fault2\n2: Smaller dip\n3: Greater dip\n4: min(Snorm)\n5: "
               "max(Sshear)\n6: max(dCFS)\n",
               "Select fault plane for dCFS(Histo)", 0, 16, -1);
  EqmtLayerRow(r[17], "run..",
               "0: +Tidal phase(Uud)[type=1]\n1: +Tidal phase(dCFS) \n2: +Tidal phase(Evol)\n3: "
               "+Tidal phase(Sshear)\n4: +Tidal phase(Snorm)\n5: List EQs with T.Phase[type=1]\n6: "
               "List EQs with dCFS[type=1]\n7: Create slip data\n",
               "Calculate tidal phase and dCFS from selected sources.", 1, 17, -1);
  EqmtLayerRow(r[18], "dCFS source", "QZ_CHECK", "On/Off source for dCFS", 0, 0, -1);
  EqmtLayerRow(r[19], "Seperate", "", "Stress regime and inversion. ?=../Lunavex_Stress.pdf",
               kEqmtLayerKeep, kEqmtLayerKeep, -1);
  EqmtLayerRow(r[20], "Draw..",
               "0: Map to MohrDiag. F1\n1: Map to MohrDiag. F2\n2: Map to MohrDiag. Max ST\n3: Pp "
               "estimation [type=1]\n",
               "Mapping utilities", 0, 10, -1);
  EqmtLayerRow(r[21], "Run..",
               "0: (Az,Ad)(P,T,N) [type=1]\n1: P(Az,Ad) [type=1]\n2: T(Az,Ad) [type=1]\n3: "
               "N(Az,Ad) [type=1]\n4: Riedel shear system[type=1]\n5: Triangle Diagram\n6: "
               "Triangle Diagram++\n",
               "Static & other utilities", 0, 11, -1);
  EqmtLayerRow(r[22], "nX, nY", "##", "Box number along X- and Y-axis", 1, 1, 3);
  EqmtLayerRow(r[23], "nZ, nT", "##", "Box number along Z- and T-axis", 1, 1, 3);
  EqmtLayerRow(r[24], "Run..",
               "0: Create data file (flt1)\n1: Create data file (flt2)\n2: Trade Off (space) "
               "[type=1]\n3: Trade Off (time)  [type=1]\n4: inversion\n5: Bootstrape (100)\n6: "
               "Bootstrape (1000)\n7: Bootstrape (5000)\n8: Get BS results [type=1]\n9: Map BS "
               "results\n10: Pp estimation [type=1]\n11: Map FitAng & Pp\n",
               "Stress inversion", 0, 12, -1);
  // Rows 0 to 24 are in use; this must grow with any row added after 24.
  header.rowCount = 25;
  // Agrees with the 0 that row 18 starts with; from then on OnOptionChanged copies the row into
  // it.
  SourceSelection = 0;
}

QZ_GmapPs_EQMT::~QZ_GmapPs_EQMT() {
  // Comes before the mechanisms are freed, while the layer is still whole.
  QZ_EqmtLiveLayers(this, 0);
  ClearMechanisms();
}

// Mechanisms, map objects and catalogue events are matched by index throughout this class, so the
// three lists have to be dropped together. Emptying just one would pair a mechanism with another
// event's object.
void QZ_GmapPs_EQMT::ClearMechanisms() {
  DeleteAllObjects();
  QZ_GmapPs_EQ::DeleteAllPoints();
  mechanisms.clear();
}

// The result tells the caller what to do next: 1 goes with the row numbers placed in refreshRows,
// 2 is returned for the map type and the mechanism filter, which change what is drawn, and 0 asks
// for nothing.
int QZ_GmapPs_EQMT::OnOptionChanged(int row) {
  QZ_OptionRow* r = header.rows;
  switch (row) {
    case 12:
    case 13: return 2;
    case 18: SourceSelection = int(r[18].value); return 0;
    case 21:
      r[21].hint = int(r[21].value) == 4 ? "strike=90, dip=90, rake=0" : "Statics";
      refreshRows[0] = 21;
      return 1;
    case 24: {
      // Rows 22 and 23 serve as shared inputs for whichever stress inversion step row 24 selects,
      // so each choice gives them new labels, hints, formats and values. Choices 0 to 7 show the
      // layer's own box counts or damping factors again; the later ones start from fixed defaults,
      // for example 8 events and 95 for confidence.
      const int c = int(r[24].value);
      auto set = [](QZ_OptionRow& x, const char* label, const char* hint, double a, double b,
                    const char* kind, int flags) {
        x.label = label, x.hint = hint, x.value = a, x.value2 = b, x.kind = kind;
        x.type = std::int16_t(flags);
      };
      if (c < 2) {
        set(r[22], "nX, nY", "Box number along X- and Y-axis", nX, nY, "##", 3);
        set(r[23], "nZ, nT", "Box number along Z- and T-axis", nZ, nT, "##", 3);
      } else if (c < 4) {
        set(r[22], "", "", 0, 0, "##", 0);
        set(r[23], "e_s, e_t", "S- and T-domainf dampping factors", e_s, e_t, "##", c == 2 ? 2 : 1);
      } else if (c < 8) {
        set(r[22], " ", " ", 0, 0, "##", 0);
        set(r[23], "e_s, e_t", "S- and T-domainf dampping factors", e_s, e_t, "##.##", 3);
      } else if (c < 10) {
        set(r[22], "miEv#, Conf.", "Minimum number of event, confidence", 8, 95, "##", 3);
        // Only choice 8 shows a single box and needs its indices; choice 9 leaves the row blank.
        if (c == 8)
          set(r[23], "iX, iY", "X-, Y-index of box to show", 0, 0, "##", 3);
        else
          set(r[23], " ", " ", 0, 0, "##", 0);
      } else if (c == 10) {
        set(r[22], "Ro, Ro_w", "Density of overburden rock and pore fluid", 2560, 1000, "##", 3);
        set(r[23], "Mu", "Friction coieficient", 0.6, 0, "##", 1);
      } else if (c == 11) {
        set(r[22], "", "", 0, 0, "##", 0);
        set(r[23], "fitAng_mx", "maximum misfit rake angle", 15, 0, "##", 1);
      }
      // Both rows were rewritten above, whichever branch ran, so both are reported.
      refreshRows[0] = 22;
      refreshRows[1] = 23;
      return 1;
    }
    default: return 0;
  }
}

std::string QZ_GmapPs_EQMT::SelectionSummary() {
  std::string s = QZ_Gmap::GetTitle();
  if (SourceSelection == 0) s += "not selected!";
  return s;
}

int QZ_GmapPs_EQMT::ReadFile(int limit) {
  // A nonzero limit reports success without reading; only 0 loads the file.
  if (limit) return 1;
  return ReadMechanisms(path, nullptr);
}

int QZ_GmapPs_EQMT::ReadFileWithProjection(const QZ_GeoProj* p) {
  // Reduces the reader's result to 1 or 0, where ReadFile passes it on unchanged. Without a
  // projection no region is handed over.
  return ReadMechanisms(path, p ? p->GetRegionF() : nullptr) ? 1 : 0;
}

std::uint32_t QZ_GmapPs_EQMT::TypeColour(const QZ_EQMT& m) {
  // The tests run in this order, so the first that holds decides the colour; grey is left for a
  // mechanism that meets none of them.
  if (m.IsThrust()) return platform::RGB(0, 0, 255);
  if (m.IsStrikeSlip()) return platform::RGB(0, 255, 0);
  if (m.IsNormal()) return platform::RGB(255, 0, 0);
  return platform::RGB(164, 164, 164);
}

bool QZ_GmapPs_EQMT::TypePasses(const QZ_EQMT& m) const {
  // Any value outside 1 to 4 lets every mechanism through, as choice 0 does.
  switch (int(header.rows[13].value)) {
    case 1: return m.IsThrust();
    case 2: return m.IsStrikeSlip();
    case 3: return m.IsNormal();
    case 4: return m.IsOther();
    default: return true;
  }
}

bool QZ_GmapPs_EQMT::RegionOverlaps(const QZ_GeoProj& p) const {
  const float* g = p.GetRegionF();
  // Only boxes that lie strictly apart are refused; touching edges count as an overlap.
  return !(g[QZ_GeoProj::kEast] < header.west || g[QZ_GeoProj::kWest] > header.east ||
           g[QZ_GeoProj::kNorth] < header.south || g[QZ_GeoProj::kSouth] > header.north);
}

int QZ_GmapPs_EQMT::SymbolSize(const QZ_EQMT& m) const {
  double base = header.rows[6].value * 500;
  // Mw 5 keeps the base size and Mw 7 gives 1.4 times as much. The floor of 0.1 applies below Mw
  // 0.5, so that a tiny or negative magnitude still has a visible, positive size.
  if (TruncToInt(header.rows[11].value) == 1) base *= std::max(0.2 * m.Mw, 0.1);
  return DeviceCoord(base);
}

// Rebuilds the drawn points and, as a side effect, sets the time window and the event states that
// the other methods use. State 0 marks an event as selected, -1 as left out, and -2 as the first
// one past the window. Later loops skip on -1 and stop at -2, so the states must be current before
// exporting or computing.
int QZ_GmapPs_EQMT::Project(QZ_GeoProj* p) {
  ClearDrawnPoints();
  if (!p) return 0;
  // Kept in members because Draw and DrawGL compare against the same window, also counted from
  // refTime.
  windowStart = header.lower[2] - refTime;
  windowEnd = header.upper[2] - refTime;
  const float k = p->compactSymbols ? 2.0f : std::fabs(float(header.rows[6].value)) * 10;
  for (std::size_t i = 0; i < mechanisms.size(); ++i) {
    QZ_EQMT& m = *mechanisms[i];
    // The catalogue list may be shorter than the mechanism list; e is then null and only the
    // mechanism carries the state.
    QZ_EqEvent* e = i < quakes.size() ? &quakes[i] : nullptr;
    auto state = [&](int s) {
      m.eventState = std::int16_t(s);
      if (e) e->state = std::int16_t(s);
    };
    // Starts as left out, so each early continue below leaves the right state behind.
    state(-1);
    const double t = EqmtLayerTime(m, timeZone) - refTime;
    if (t < windowStart) continue;
    if (m.eventDepthKm < header.lower[0] || m.eventDepthKm > header.upper[0] ||
        m.Mw < header.lower[1] || m.Mw > header.upper[1])
      continue;
    // Relies on the mechanisms being in time order. Events after this one keep their old state,
    // which does no harm because the loops that read states stop at -2 and never reach them.
    if (t > windowEnd) {
      state(-2);
      break;
    }
    if (!p->InRegionF(float(m.eventLongitude), float(m.eventLatitude))) continue;
    double xy[2];
    p->ToMapXYF(float(m.eventLongitude), float(m.eventLatitude), xy);
    state(0);
    // Comes after the state is set to 0, so an event dropped only by its mechanism type keeps
    // state 0 here, though it gets no point. Draw tests the type first, and there it ends as -1.
    if (!TypePasses(m)) continue;
    QZ_TimedPoint tp;
    tp.x = xy[0], tp.y = xy[1];
    // Depth in kilometres downward becomes height in metres upward.
    tp.z = -m.eventDepthKm * 1000.0;
    tp.t = float(t);
    tp.m = m.eventMagnitude;
    tp.tidalPhase = m.eventTidalPhase;
    tp.probability = 0;
    if (e) {
      tp.errorX = e->errorX, tp.errorY = e->errorY, tp.errorZ = e->errorZ;
      tp.source = e;
    }
    tp.cluster = m.eventCluster;
    // A magnitude far out of the symbol table's range gives the largest symbol.
    tp.size =
        std::int16_t(std::clamp(TruncToInt(SizeOfValue(m.eventMagnitude) * k), -32768, 32767));
    drawn.push_back(tp);
  }
  return int(drawn.size());
}

int QZ_GmapPs_EQMT::Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale) {
  if (!p) return 0;
  proj = p;
  // Must come before everything below: it refreshes the window that this loop compares with. It
  // also runs when the region test then ends the drawing, so DrawGL still finds a current window.
  Project(p);
  if (!RegionOverlaps(*p)) return 0;
  // The compact form is left to the point layer's own drawing; the projection has just filled the
  // points.
  if (p->compactSymbols) return QZ_GmapPs_::Draw(dc, ox, oy, p, scale);
  QZ_Pal1C patchPalette;
  patchPalette.Set(0.0, 5.0, 20.0, 240.0, 3);
  const int mapType = int(header.rows[12].value);
  const int label = int(header.rows[10].value);
  const int colourP = int(header.rows[1].value);
  const COLORREF backgrounds[] = {platform::RGB(198, 198, 198), platform::RGB(255, 255, 255),
                                  platform::RGB(255, 212, 255), platform::RGB(198, 255, 255)};
  // The clamp keeps any option value inside the four-entry table.
  const COLORREF background = backgrounds[std::clamp(colourP, 0, 3)];
  const bool typeFill = int(header.rows[2].value) == 1;
  const int symbolSet = int(header.rows[8].value);
  const int thick =
      p->compactSymbols
          ? 2
          : DeviceCoord(header.rows[6].value2 > -1e49 ? header.rows[6].value2 * 20 : 20);
  const COLORREF lineColour = COLORREF(header.rows[7].value);
  double centre[2];
  p->ToMapXYOffset(p->CentreLon(), p->CentreLat(), centre);
  // Fault patches are drawn relative to the projection's centre, so they need the centre's place
  // on the drawing. The symbols below are placed from ox and oy directly.
  const int px0 = DeviceCoord(ox + scale * centre[0]), py0 = DeviceCoord(oy + scale * centre[1]);
  const std::vector<QZ_Vector2D>& polygon = p->GetPolygon();
  int count = 0;
  for (std::size_t i = 0; i < mechanisms.size() && i < objects.size(); ++i) {
    QZ_EQMT& m = *mechanisms[i];
    QZ_GeoObj& obj = *objects[i];
    QZ_EqEvent* e = i < quakes.size() ? &quakes[i] : nullptr;
    auto state = [&](int s) {
      m.eventState = std::int16_t(s);
      if (e) e->state = std::int16_t(s);
    };
    // Done before any test, so a mechanism that is filtered out does not keep the position of an
    // earlier drawing.
    obj.ClearScreenPoint();
    state(-1);
    const double t = EqmtLayerTime(m, timeZone) - refTime;
    if (t < windowStart) continue;
    if (t > windowEnd) {
      state(-2);
      break;
    }
    // The depth limits apply here to the centroid, where the symbol is drawn; Project applies them
    // to the event depth.
    if (m.centroidDepthKm < header.lower[0] || m.centroidDepthKm > header.upper[0] ||
        m.Mw < header.lower[1] || m.Mw > header.upper[1])
      continue;
    if (!p->InRegionF(float(m.eventLongitude), float(m.eventLatitude))) continue;
    if (!TypePasses(m)) continue;
    state(0);
    // An event outside the polygon is still drawn and counted, but its state of -1 keeps it out of
    // the section drawing, the exports and the stress computations. Fewer than three corners set
    // no limit.
    if (polygon.size() > 2 && QZ_InsidePolygon(polygon, m.eventLongitude, m.eventLatitude) < 0)
      state(-1);
    // Picks the plane marked as given, the second one first if both are marked. With -1 no patch
    // is drawn on the map.
    const int chosen = m.plane2.given == 1 ? 1 : m.plane1.given == 1 ? 0 : -1;
    if (chosen >= 0) {
      QZ_FaultPatch patch;
      patch.index = chosen;
      // The index has to be set before this call. A sub-patch count of 0 keeps one uniform patch,
      // and a surfaceSwitch of 1 extends a buried one to the ground.
      m.MakeFaultPatch(rigidity, *p, patch, timeZone, 0, surfaceSwitch);
      // MakeFaultPatch marks every patch as a source; both roles are cleared for this drawing.
      patch.isSource = patch.isReceiver = 0;
      patch.isVisible = 1;
      patch.DrawOnMap(dc, px0, py0, scale, 0, patchPalette, 0);
    }
    double c[2];
    p->ToMapXYOffsetF(float(m.centroidLongitude), float(m.centroidLatitude), c);
    const int x = DeviceCoord(ox + scale * c[0]), y = DeviceCoord(oy + scale * c[1]);
    const int size = SymbolSize(m);
    // 0 draws beach balls, 1 to 5 the radiation patterns, and what remains the axis sticks, with 6
    // for P and the rest for T. A null fill leaves the colour to DrawBeachBall.
    if (mapType == 0) {
      const COLORREF fill = TypeColour(m);
      m.DrawBeachBall(dc, x, y, size, typeFill ? &fill : nullptr, label, &background);
    } else if (mapType <= 5) {
      m.DrawRadiationPattern(dc, x, y, size, mapType, 0);
    } else {
      m.DrawAxisStick(dc, x, y, size, mapType == 6 ? 0 : 1, &lineColour, thick, 0);
    }
    obj.SetScreenPoint(x, y);
    // Symbol set 4 leaves the hypocentre unmarked. Otherwise it gets its own mark, since it can
    // lie apart from the centroid that carries the main symbol.
    if (symbolSet != 4) {
      double h[2];
      p->ToMapXYOffsetF(float(m.eventLongitude), float(m.eventLatitude), h);
      DrawEventSymbol(dc, DeviceCoord(ox + scale * h[0]), DeviceCoord(oy + scale * h[1]),
                      float(m.Mw), float(size / 6), symbolSet);
    }
    ++count;
  }
  return count;
}

// Draws the mechanisms on a vertical section. It applies no time, depth or magnitude limits of its
// own but goes by the event states, so Project or Draw must have run with the current settings.
int QZ_GmapPs_EQMT::DrawOverlay(platform::DC& dc, int ox, int oy, QZ_GeoProj* p, float scale,
                                const QZ_SectionMapping* section) {
  if (!p || !section || !RegionOverlaps(*p)) return 0;
  // Heights are stretched by the projection's vertical scale; distances along the section use
  // scale alone.
  const double v = scale * p->zScale;
  const int mapType = int(header.rows[12].value);
  const int label = int(header.rows[10].value);
  const int colourP = int(header.rows[1].value);
  const COLORREF backgrounds[] = {platform::RGB(198, 198, 198), platform::RGB(255, 255, 255),
                                  platform::RGB(255, 212, 255), platform::RGB(198, 255, 255)};
  const COLORREF background = backgrounds[std::clamp(colourP, 0, 3)];
  QZ_Pal1C rakePalette;
  // Must stay the same as the range and hues in DrawLegend, or the colour bar would no longer
  // match the symbols.
  rakePalette.Set(-1.0, 1.4, 0.0, 360.0, 3);
  int count = 0;
  for (std::size_t i = 0; i < mechanisms.size() && i < objects.size(); ++i) {
    QZ_EQMT& m = *mechanisms[i];
    objects[i]->ClearScreenPoint();
    // The objects are cleared one by one as the loop goes, so those after the stop mark are not
    // visited.
    if (m.eventState == -2) break;
    if (m.eventState == -1) continue;
    double xy[2];
    p->ToMapXYF(float(m.centroidLongitude), float(m.centroidLatitude), xy);
    double a = 0, b = 0;
    // A mechanism that the section does not take in is skipped before anything is drawn for it.
    if (!section->MapToSection(xy[0], xy[1], -m.centroidDepthKm * 1000, a, b)) continue;
    const int x = DeviceCoord(ox + scale * a), y = DeviceCoord(oy - v * b);
    const int size = SymbolSize(m);
    if (mapType == 0) {
      const COLORREF fill =
          colourP == 1 ? TypeColour(m) : rakePalette.ValueToColor(m.GetRakeIndex(), 1.0);
      m.DrawBeachBallInSection(dc, x, y, size, float(section->Azimuth()), &fill, label,
                               &background);
    } else {
      m.DrawRadiationPattern(dc, x, y, size, mapType, 0);
    }
    objects[i]->SetScreenPoint(x, y);
    // Reuses xy, a and b for the hypocentre once the centroid symbol is done.
    p->ToMapXYF(float(m.eventLongitude), float(m.eventLatitude), xy);
    section->MapToSection(xy[0], xy[1], -m.eventDepthKm * 1000.0, a, b);
    DrawEventSymbol(dc, DeviceCoord(ox + scale * a), DeviceCoord(oy - v * b), float(m.Mw),
                    float(size / 4), 3);
    ++count;
  }
  return count;
}

// Draws the 3D view. It filters by the time window left by the last Project call and by depth,
// magnitude and region, but neither reads nor changes the event states and does not apply the
// mechanism type filter.
int QZ_GmapPs_EQMT::DrawGL(QZ_GeoProj* p, float scale, float x0, float y0, float z0) {
  (void)z0;
  if (!p) return 0;
  QZ_Pal1C patchPalette;
  patchPalette.Set(0.0, 5.0, 20.0, 240.0, 3);
  const double d = scale, v = d * p->zScale;
  const double s = header.rows[6].value;
  int count = 0;
  for (auto& mp : mechanisms) {
    QZ_EQMT& m = *mp;
    const double t = EqmtLayerTime(m, timeZone) - refTime;
    if (t < windowStart) continue;
    // Ends at the first event past the window, which again needs the list in time order.
    if (t > windowEnd) break;
    if (m.centroidDepthKm < header.lower[0] || m.centroidDepthKm > header.upper[0] ||
        m.Mw < header.lower[1] || m.Mw > header.upper[1])
      continue;
    if (!p->InRegionF(float(m.eventLongitude), float(m.eventLatitude))) continue;
    // A red cross at the hypocentre, its arms SizeOfValue(Mw) x s x 0.01
    // long each way (the vertical one undoing the vertical scale).
    {
      double xy[2];
      p->ToMapXYF(float(m.eventLongitude), float(m.eventLatitude), xy);
      const float px = float(d * xy[0] + x0), py = float(d * xy[1] + y0);
      const float pz = float(-m.eventDepthKm * 1000.0 * v);
      const float L = SizeOfValue(float(m.Mw)) * float(s) * 0.01f;
      // The test avoids a division by zero when the projection has no vertical scale.
      const float Lz = p->zScale > 0 ? L / float(p->zScale) : L;
      glColor3f(1, 0, 0);
      glBegin(GL_LINES);
      glVertex3f(px - L, py, pz);
      glVertex3f(px + L, py, pz);
      glVertex3f(px, py - L, pz);
      glVertex3f(px, py + L, pz);
      glVertex3f(px, py, pz - Lz);
      glVertex3f(px, py, pz + Lz);
      glEnd();
    }
    const int chosen = m.plane2.given == 1 ? 1 : m.plane1.given == 1 ? 0 : -1;
    // With a given plane, one pass draws just that plane. Without one, both nodal planes are
    // drawn, the first as a source and the second as a receiver.
    for (int k = 0; k < 2; ++k) {
      if (chosen >= 0 && k == 1) break;
      QZ_FaultPatch patch;
      patch.index = chosen >= 0 ? chosen : k;
      // Only the first patch follows the surface option; the second keeps the size found from the
      // magnitude unless it has to be clipped at the ground.
      m.MakeFaultPatch(rigidity, *p, patch, timeZone, 0, k == 0 ? surfaceSwitch : 0);
      // Set after MakeFaultPatch, which would otherwise overwrite both roles.
      patch.isSource = k == 0;
      patch.isReceiver = k == 1;
      patch.isVisible = 1;
      patch.DrawGLInMap(p, d, x0, y0, 0, patchPalette, s / 2);
    }
    ++count;
  }
  return count;
}

int QZ_GmapPs_EQMT::DrawLegend(platform::DC& dc, int x, int y, int w, int h) {
  // With this choice the section symbols are coloured by mechanism type, so a rake colour bar
  // would have nothing to explain.
  if (int(header.rows[1].value) == 1) return 0;
  QZ_Pal1C pal;
  pal.Set(-1.0, 1.4, 0.0, 360.0, 3);
  return pal.DrawVerticalBar(dc, x, y, h, w, 1.0);
}

// Writes the selected mechanisms as CMT text and returns how many were written. 0 can mean a
// failure, but also a finished file with no events in it.
int QZ_GmapPs_EQMT::WriteFile(const std::string& target, QZ_GeoProj*,
                              const std::vector<QZ_Vector2D>* polygon) {
  platform::AtomicFile f(target, "w");
  if (!f.IsOpen()) return 0;
  bool ok = f.Printf("Global CMT Catalog time zone: %5.2f\n", timeZone);
  // Once a print fails, ok stays false and the remaining prints are skipped; the last test then
  // abandons the file without trying to commit it.
  ok = ok && f.Printf("! CMT file save by Lunavex\n! Application: Lunavex, Lunavex_Map\n");
  ok = ok && f.Printf("! Original data set: %s\n! \nResults\n\n", path.c_str());
  int n = 0;
  for (const auto& mp : mechanisms) {
    const QZ_EQMT& m = *mp;
    // The states come from the latest display pass, so the export follows the filters then in
    // force, with the polygon as a further limit.
    if (m.eventState == -1) continue;
    if (m.eventState == -2) break;
    if (polygon && polygon->size() > 2 &&
        QZ_InsidePolygon(*polygon, m.eventLongitude, m.eventLatitude) < 0)
      continue;
    // Raised before the heading is printed, so the numbering starts at 1 and has no gaps for
    // skipped events.
    ++n;
    ok = ok && f.Printf("%s\n", std::string(80, '-').c_str());
    ok = ok && f.Printf("the %d-th earthquake\n\n", n);
    ok = ok &&
         f.Printf("  Date: %4d/%2d/%2d   Centroid Time: %2d:%2d:%3.1f UTC%+.2f\n", m.eventYear,
                  m.eventMonth, m.eventDay, m.eventHour, m.eventMinute, m.eventSecond, timeZone);
    ok = ok && f.Printf("  Located: Lat=%.4f  Lon=%.4f, Depth=%.2f", m.eventLatitude,
                        m.eventLongitude, m.eventDepthKm);
    // A phase outside this range counts as not known and is left out of the line.
    if (m.eventTidalPhase >= -180 && m.eventTidalPhase <= 180)
      ok = ok && f.Printf(" Tidal-phase=%d", m.eventTidalPhase);
    ok = ok && f.Printf("\n");
    ok = ok && f.Printf("  CMT Lat=%.4f  Lon=%.4f  depth=%.2f   Half duration=%.1f\n",
                        m.centroidLatitude, m.centroidLongitude, m.centroidDepthKm, m.halfDuration);
    ok = ok && f.Printf("  Centroid time minus hypocenter time: %.1f\n", m.centroidTimeShift);
    ok = ok &&
         f.Printf("  Moment Tensor: Expo=%.0f  %.4f %.4f %.4f %.4f %.4f %.4f\n", m.tensorExponent,
                  m.tensor[0], m.tensor[1], m.tensor[2], m.tensor[3], m.tensor[4], m.tensor[5]);
    ok = ok && f.Printf("  Mw =%.1f    mb =%.1f    Ms =%.1f   Scalar Moment =%.2e\n", m.Mw, m.mb,
                        m.Ms, m.scalarMoment);
    for (const QZ_NodalPlane* pl : {&m.plane1, &m.plane2}) {
      ok = ok && f.Printf("  Fault plane:  strike=%.1f    dip=%.1f   slip=%.1f",
                          pl->strike * kEqmtLayerRadToDeg, pl->dip * kEqmtLayerRadToDeg,
                          pl->rake * kEqmtLayerRadToDeg);
      // Written once, on the first plane's line. A negative ratio has not been set; it turns
      // positive when MakeFaultPatch derives it, so it appears after a patch has been made even if
      // the data did not give it.
      if (pl == &m.plane1 && m.aspectRatio > 0) ok = ok && f.Printf("  L/W=%.3f", m.aspectRatio);
      // Marks the plane chosen as the fault, the one that Draw and DrawGL turn into a patch.
      if (pl->given == 1) ok = ok && f.Printf("  :S");
      ok = ok && f.Printf("\n");
    }
    ok = ok && f.Printf("\n");
  }
  if (!ok || !f.Commit()) {
    f.Abandon();
    error_ = "cannot write " + target;
    return 0;
  }
  return n;
}

int QZ_GmapPs_EQMT::SaveAs(QZ_GeoProj* p, const std::vector<QZ_Vector2D>* polygon) {
  const std::string target =
      platform::FileDialog::AskSave("Save CMT/EQ data", "(*.cmt;*.eqt)|*.cmt;*.eqt||", {}, "cmt");
  if (target.empty()) return 0;
  // The ending of the chosen name decides the format: "cmt" in either case keeps the tensors and
  // planes, anything else is written by the catalogue layer's own writer. Cancelling returns 0.
  if (EndsWithNoCase(target, "CMT")) return WriteFile(target, p, polygon);
  return QZ_GmapPs_EQ::WriteFile(target, p, polygon);
}

std::string QZ_GmapPs_EQMT::CopyObjectText(int index) {
  // A negative index is refused before the cast to an unsigned type, which would turn it into a
  // huge number.
  if (index < 0 || std::size_t(index) >= mechanisms.size()) return {};
  const QZ_EQMT& m = *mechanisms[std::size_t(index)];
  return platform::StrFormat("[00]\t%04d/%02d/%02d %02d:%02d:%.2f\r\n", m.eventYear, m.eventMonth,
                             m.eventDay, m.eventHour, m.eventMinute, m.eventSecond) +
         platform::StrFormat("[01]\t%9.4f %8.4f %6.1f\r\n", m.eventLongitude, m.eventLatitude,
                             m.centroidDepthKm) +
         platform::StrFormat("[02]\tMw=%3.1f\r\n", m.Mw) +
         platform::StrFormat("[03]\tF1(%.1f, %.1f, %.1f), F2(%.1f, %.1f, %.1f) \r\n",
                             m.plane1.strike * kEqmtLayerRadToDeg,
                             m.plane1.dip * kEqmtLayerRadToDeg, m.plane1.rake * kEqmtLayerRadToDeg,
                             m.plane2.strike * kEqmtLayerRadToDeg,
                             m.plane2.dip * kEqmtLayerRadToDeg, m.plane2.rake * kEqmtLayerRadToDeg);
}

int QZ_GmapPs_EQMT::ImportFile(QZ_GeoProj* p, int) {
  const std::string file =
      platform::FileDialog::AskOpen("Import mechanisms", "(*.cmt;*.ndk)|*.cmt;*.ndk||");
  // Cancelling gives 1 and a failed read 0. Otherwise the result is the number of mechanisms by
  // which the list grew.
  if (file.empty()) return 1;
  const int before = int(mechanisms.size());
  if (!ReadMechanisms(file, p ? p->GetRegionF() : nullptr)) return 0;
  return int(mechanisms.size()) - before;
}

// Makes the source patch used for stress changes. The sub-patch count of -1 asks for slip tapered
// by fault length, unlike the uniform patches of the drawings, and mode 0 does not extend it to
// the ground. The caller must pass a valid index.
void QZ_GmapPs_EQMT::ContributionPatch(std::size_t i, const QZ_GeoProj& p, double mu,
                                       QZ_FaultPatch& patch) {
  patch.index = int(header.rows[16].value) == 0 ? 0 : 1;
  mechanisms[i]->MakeFaultPatch(mu, p, patch, timeZone, -1, 0);
}

// Writes the selected mechanisms as fault blocks for a Coulomb project. The patch is made with
// uniform slip, and the taper is written as a table of weights instead, so that the reader can
// rebuild it. As with WriteFile, the events are those that the last display pass selected.
int QZ_GmapPs_EQMT::WriteFaultXml(QZ_GeoProj* p, const std::string& target, float mu,
                                  int planeChoice) {
  if (!p) return 0;
  platform::AtomicFile f(target, "w");
  if (!f.IsOpen()) return 0;
  bool ok = true;
  int n = 0;
  for (auto& mp : mechanisms) {
    QZ_EQMT& m = *mp;
    if (m.eventState == -1) continue;
    if (m.eventState == -2) break;
    QZ_FaultPatch patch;
    patch.index = planeChoice == 0 ? 0 : 1;
    m.MakeFaultPatch(mu, *p, patch, timeZone, 0, 0);
    ok = ok && f.Printf("   <fault>\n");
    ok =
        ok && f.Printf("     <title>%04d/%02d/%02d %02d:%02d:%02.0f, Mw%.2f</title>\n", m.eventYear,
                       m.eventMonth, m.eventDay, m.eventHour, m.eventMinute, m.eventSecond, m.Mw);
    ok = ok && f.Printf("     <geometry>\n");
    ok = ok && f.Printf("       <up_lft_corner unit=\"deg\">xl=%.4f, yl=%.4f</up_lft_corner>\n",
                        patch.lon1, patch.lat1);
    ok = ok && f.Printf("       <up_rgt_corner unit=\"deg\">xr=%.4f, yr=%.4f</up_rgt_corner>\n",
                        patch.lon2, patch.lat2);
    ok = ok && f.Printf("       <elevat-range unit=\"km\"> hb=%.1f, ht=%.1f</elevat-range>\n",
                        patch.bottomZ * 0.001, patch.topZ * 0.001);
    ok =
        ok && f.Printf("       <dip unit=\"deg\">dip=%.1f</dip>\n", patch.dip * kEqmtLayerRadToDeg);
    ok = ok && f.Printf("     </geometry>\n");
    ok = ok && f.Printf("      <slip>rake=%.1f, slip=%.3fm</slip>\n",
                        patch.slip.rake * kEqmtLayerRadToDeg, patch.slip.amount);
    ok = ok && f.Printf("      <type>source,receiver</type>\n      <visuable>yes</visuable>\n");
    const float L = patch.length;
    // The limits of 500, 1500 and 3000 metres are the ones MakeFaultPatch uses for its own tapers;
    // the two places have to change together. Shorter faults get no table and keep uniform slip.
    if (L > 500) {
      static const char* const rows7[] = {"0.200\t0.200\t0.200\t0.200\t0.200\t0.200\t0.200",
                                          "0.200\t0.500\t0.500\t0.500\t0.500\t0.500\t0.200",
                                          "0.200\t0.500\t1.000\t1.000\t1.000\t0.500\t0.200"};
      static const char* const rows5[] = {"0.500\t0.500\t0.500\t0.500\t0.500",
                                          "0.500\t1.000\t1.000\t1.000\t0.500"};
      static const char* const rows3[] = {"0.500\t0.500\t0.500", "0.500\t1.000\t0.500"};
      int nn = 3;
      // Each factor is the number of cells divided by the sum of the weights, which keeps the mean
      // slip, and so the moment, unchanged. For 3 x 3 the weights add up to 5, giving 9 / 5 = 1.8;
      // for 5 x 5 it is 25 / 17 = 1.4706, and for 7 x 7 49 / 21.8 = 2.248.
      double factor = 1.8;
      std::vector<const char*> rows;
      if (L > 3000) {
        nn = 7, factor = 2.248;
        // The tables are symmetric from top to bottom, so only the distinct rows are stored and
        // the outer ones are repeated.
        rows = {rows7[0], rows7[1], rows7[2], rows7[2], rows7[2], rows7[1], rows7[0]};
      } else if (L > 1500) {
        nn = 5, factor = 1.4705882352941178;
        rows = {rows5[0], rows5[1], rows5[1], rows5[1], rows5[0]};
      } else {
        rows = {rows3[0], rows3[1], rows3[0]};
      }
      ok = ok && f.Printf("\t   <sub_faults> n_strike=%d, n_dip=%d>\n", nn, nn);
      // The scale written is the slip of a cell with weight 1. A mean of 0.5 m on a 3 x 3 table is
      // written as 0.9.
      ok = ok && f.Printf("\t     <slip fmt=\"MATRIX\" slip=\"m\"> rake=%.1f, fSC=%.4f>\n",
                          patch.slip.rake * kEqmtLayerRadToDeg, patch.slip.amount * factor);
      for (const char* r : rows) ok = ok && f.Printf("           %s\n", r);
      ok = ok && f.Printf("        </slip>\n\t   </sub_faults>\n");
    }
    ok = ok && f.Printf("   </fault>\n\n");
    ++n;
  }
  if (!ok || !f.Commit()) {
    f.Abandon();
    error_ = "cannot write " + target;
    return 0;
  }
  return n;
}

// Collects the source patches of all selected mechanisms, in time order. The rigidity passed in
// sets the slip, so a list belongs to one earth model and must not be reused for another.
std::vector<QZ_FaultPatch> QZ_GmapPs_EQMT::ContributingPatches(const QZ_GeoProj& p, double mu,
                                                               double time) {
  std::vector<QZ_FaultPatch> patches;
  for (std::size_t i = 0; i < mechanisms.size(); ++i) {
    QZ_EQMT& m = *mechanisms[i];
    if (m.eventState == -2) break;
    if (m.eventState == -1) continue;
    // A positive time admits only earlier events; one at exactly that time is left out, and the
    // list ends there because it is sorted. Zero or less takes every selected event.
    if (time > 0 && time <= EqmtLayerTime(m, timeZone)) break;
    patches.emplace_back();
    // Filled in place at the end of the list, which saves copying a patch with its sub-patches.
    ContributionPatch(i, p, mu, patches.back());
  }
  return patches;
}

// Applies each contributing patch to the request's result table, to its single receiver, or to
// both, depending on which outputs are supplied. An incomplete request returns 1 as well, with
// nothing computed.
int QZ_GmapPs_EQMT::ComputeAtPoint(QZ_CoulombPoint& r) {
  if (!r.earth || !r.projection) return 1;
  for (const QZ_FaultPatch& f : ContributingPatches(*r.projection, r.earth->mu, r.time)) {
    if (r.table && r.count > 0) f.FieldAtPoints(r.table, r.count, r.earth, r.time);
    if (r.displacement && r.strain)
      f.FieldAtReceiver(r.x, r.y, r.z, *r.displacement, r.strain, r.earth, r.time);
  }
  return 1;
}

int QZ_GmapPs_EQMT::ComputeOnSection(QZ_CoulombSection& r) {
  if (!r.earth || !r.projection || !r.table || r.rows <= 0 || r.cols <= 0) return 1;
  // Built once, before the parallel loop, because making a patch can store an aspect ratio in its
  // mechanism. The threads then only read the list.
  const std::vector<QZ_FaultPatch> patches =
      ContributingPatches(*r.projection, r.earth->mu, r.time);
  if (patches.empty()) return 1;
  // Row chunks of a few thousand nodes, all patches per chunk, so that a
  // node's sum does not depend on the thread count; the homogeneous
  // half-space keeps no state and runs the chunks in parallel.
  const int chunkRows = std::max(1, 4096 / r.cols);
  // Rounds up, so a short last chunk is kept: 1005 rows in chunks of 20 make 51, the last with 5
  // rows.
  const int chunks = (r.rows + chunkRows - 1) / chunkRows;
  const bool parallel = r.earth->GetModelType() == 1;
#pragma omp parallel for schedule(dynamic, 1) if (parallel && chunks > 1)
  for (int c = 0; c < chunks; ++c) {
    const int i0 = c * chunkRows, n = std::min(chunkRows, r.rows - i0);
    float** sub[QZ_ResultColumn::Count];
    // Moves each column's row pointers to the start of the chunk, so row 0 for the patch is row i0
    // of the table. Chunks share no rows, so two threads do not write to the same node.
    for (int k = 0; k < QZ_ResultColumn::Count; ++k) sub[k] = r.table[k] + i0;
    for (const QZ_FaultPatch& f : patches) f.FieldOnGrid(sub, n, r.cols, r.earth, r.time);
  }
  return 1;
}

int QZ_GmapPs_EQMT::ComputeOnMesh(QZ_CoulombMesh& r) {
  if (!r.earth || !r.projection || !r.displacement || !r.strain) return 1;
  // The patch list is built again on every call, so its cost is paid once per request.
  for (const QZ_FaultPatch& f : ContributingPatches(*r.projection, r.earth->mu, r.time))
    f.FieldAtReceiver(r.x, r.y, r.z, *r.displacement, r.strain, r.earth, r.time);
  return 1;
}
