// The " X-Y " page of the statistics sheet: the statistic of the chosen
// per-point function at one map point (b-value of the nearest events, the
// Beta statistic or the z-test of the rate change at a main event).
#include <QString>
#include <cctype>
#include <cmath>
#include <cstring>

#include "app/QZ_Frame.h"
#include "core/DateTime.h"
#include "core/Palette.h"
#include "maplayers/GeoProj.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointStats.h"
#include "seismicity/ScanGrid.h"
#include "faults/GeoProjMapper.h"
#include "faults/GmapProfile.h"
#include "maplayers/GmapMesh.h"
#include "platform/ui/BackgroundJob.h"
#include <QPointer>
#include <memory>
#include "app/SpaceTimeView.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// The position in this list is the value kept in pointFunction, and other code tests those numbers
// directly: 7 and 8 choose the Beta and z scans, 1 to 3 have a colour range, 2 to 6 pick a
// variable of the scan. An entry added in the middle would shift these tests.
const char* const kFunctions[9] = {"00:none",     "01:b-value(ML)", "02:b-value(LS)",
                                   "03:q of NTF", "04:p(Season)",   "05:p(MoonAge)",
                                   "06:p(Tide)",  "07:Beta-static", "08:z-value"};
// One entry per line, each closed by a newline. The line number is stored in spatialMethod as it
// is, so 0 must stay the event count and 1 the radius.
const char* const kXyMethods = "0:Fix event number\n1:Fix Radius\n";
// The palette of the page's maps and profiles until the user picks one: the
// mesh layers' own default.
constexpr int kXyDefaultPalette = 7;
// The palette list's current line (its number leads the line).
int XyPaletteTypeOf(const QZ_GridTPS* xy, int row) {
  // A page that is not built yet gives -1, the same as no selection, and both fall back to the
  // default. The upper bound keeps an index past the palette count from reaching SetType.
  const int k = xy ? xy->ListIndex(2, row) : -1;
  return k >= 0 && k < QZ_Pal1C::kPaletteCount ? k : kXyDefaultPalette;
}
// Kilometres in one degree of latitude. PointOffset also uses it for longitude, after multiplying
// by the cosine of the centre's latitude.
constexpr double kKmPerDegree = 111.19492664;
}  // namespace

// Keeps the series' centre and shows it on two pages. With byProjection set, the plain degree
// formula of PointOffset is switched off, so point estimates wait until SetMapProjection has
// supplied a projection. Each page's cells are written under that page's own filling flag.
void QZ_GridEQ::SetGeoReference(double lon0, double lat0, bool byProjection) {
  lon0_ = lon0;
  lat0_ = lat0;
  byProjection_ = byProjection;
  tsFilling_ = true;
  SetCellText(kPageXy, kXyCheck, 1, QString::asprintf("Lo=%7.2f", lon0).toStdString());
  SetCellText(kPageXy, kXyCheck, 2, QString::asprintf("La=%6.2f", lat0).toStdString());
  tsFilling_ = false;
  // The " PS-t " rows that start from the centre of the catalogue.
  filling_ = true;
  // The offsets 10 and 8 count from the first rows of the " PS-t " blocks, so rows inserted inside
  // those blocks must be matched here.
  SetCellText(kPagePst, axisRow_ + 10, 1,
              QString::asprintf("lo,la=%.4f, %.4f", lon0, lat0).toStdString());
  SetCellText(kPagePst, periodicRow_ + 8, 1, QString::asprintf("lo=%.4f", lon0).toStdString());
  SetCellText(kPagePst, periodicRow_ + 8, 2, QString::asprintf("la=%.4f", lat0).toStdString());
  filling_ = false;
}

// Creates the page and fills it from the current settings, with both filling flags raised until
// the end because almost every call here writes a cell. The map and profile rows are left to two
// helpers, since SetMapProjection has to rebuild them when the region changes.
void QZ_GridEQ::BuildXy() {
  const int P = kPageXy;
  // xy_ has to be set before the helpers below run, because they reach the page through it without
  // a null test.
  xy_ = new QZ_GridTPS(this, kPageXy, this);
  QZ_GridTPS& g = *xy_;
  g.filling = true;
  tsFilling_ = true;
  g.ResetPage(21, 5);
  g.SetPageTitle(0, "Spatial distribution of EQ statistics");
  // The page's help mark: the row heading of row 1.
  g.QuickSetText(-1, kXyFunction, "?");
  g.QuickSetCellType(-1, kXyFunction, g.ButtonType());
  g.SetReadOnly(0, kXyFunction, "Function");
  std::string functions;
  for (const char* f : kFunctions) functions += std::string(f) + "\n";
  g.SetList(1, kXyFunction, functions, pointFunction);
  g.SetReadOnly(4, kXyFunction, "Select viewing function & range");
  g.SetReadOnly(0, kXyMethod, "Method");
  g.SetList(1, kXyMethod, kXyMethods, spatialMethod);
  g.SetReadOnly(4, kXyMethod, "Select method for the calculation");
  g.SetReadOnly(0, kXyEvents, "N");
  g.SetEditField(1, kXyEvents, std::to_string(spatialEvents));
  g.SetReadOnly(2, kXyEvents, "-");
  g.SetReadOnly(3, kXyEvents, "-");
  g.SetReadOnly(4, kXyEvents, "Number of events for evry b-value");
  g.SetReadOnly(0, kXyRadius, "Rmax");
  g.SetEditField(1, kXyRadius, QString::asprintf("%g", spatialRadius).toStdString());
  g.SetReadOnly(2, kXyRadius, "-");
  g.SetReadOnly(3, kXyRadius, "-");
  g.SetReadOnly(4, kXyRadius, "The maximum radius of searching circle");
  g.SetReadOnly(0, kXyMain, "Tmain");
  // Without a main event the field starts at the series' time origin. The text is written with the
  // series' zone hours, and the same zone is applied when the runs read the date back, so an
  // unedited field returns the same moment to the precision of the text.
  const double tmain = s_->mainEventTime > 0 ? s_->mainEventTime : s_->timeOrigin;
  g.SetEditField(1, kXyMain, FormatJulianDay(tmain, s_->zoneHours));
  // The key is part of the cell's text. The span itself is not taken over on edit: EstimateAt and
  // RunXyMap read this cell when they start.
  g.SetEditField(2, kXyMain, QString::asprintf("Ta=%g", mainEventSpan).toStdString());
  g.SetReadOnly(3, kXyMain, "");
  g.SetReadOnly(4, kXyMain, "Time of the main event for Beta-statistic");
  g.SetButtonCell(0, kXyCheck, "Check=.");
  g.SetEditField(1, kXyCheck, "Lo=   0.00");
  g.SetEditField(2, kXyCheck, "La=  0.00");
  g.SetReadOnly(3, kXyCheck, "-");
  g.SetReadOnly(4, kXyCheck, "Calculated b-value and others at given location.");
  g.SetPageTitle(7, "Visulization options");
  // The palette's hue range, shared with the density map of " H-V ", and
  // the palette of the maps and profiles the page makes.
  g.SetReadOnly(0, kXyPalette, "Palette");
  // The hues are printed as whole degrees padded to three places, so 20 and 220 appear as "h= 20,
  // 220". OnXyEdit parses the same form, and other code that draws with s_->options sees the
  // change too.
  g.SetEditField(
      1, kXyPalette,
      QString::asprintf("h=%3.0f, %3.0f", s_->options.hueMin, s_->options.hueMax).toStdString());
  {
    // Palettes are listed in number order from 0, because XyPaletteTypeOf uses the selected line's
    // index directly as the palette type.
    const QZ_Pal1C names;
    std::string lines;
    for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i) lines += names.GetPaletteName(i) + "\n";
    g.SetList(2, kXyPalette, lines, kXyDefaultPalette);
  }
  g.SetReadOnly(3, kXyPalette, "-");
  g.SetReadOnly(4, kXyPalette, "Color palette for visualization");
  BuildXyMapRows();
  BuildXyProfileRows();
  tsFilling_ = false;
  g.filling = false;
  (void)P;
  tabs_->addTab(xy_, " X-Y ");
}

// Takes a new selection from the Function or Method list. A negative index means nothing is
// selected and is ignored. Choosing the current function again returns early, so a method the user
// set by hand is not put back to the function's default.
void QZ_GridEQ::OnXyChoice(int row, int k) {
  if (k < 0) return;
  if (row == kXyFunction) {
    if (k == pointFunction) return;
    pointFunction = k;
    // Beta and z work on a fixed radius, the others on a number of events.
    spatialMethod = k >= 7 ? 1 : 0;
    xy_->SetListIndex(1, kXyMethod, spatialMethod);
    float lo = 0, hi = 1;
    // The previous flag is restored rather than cleared, so a call made during a larger fill does
    // not end that fill's protection.
    const bool was = tsFilling_;
    tsFilling_ = true;
    // The condition runs before either text is made, so lo and hi are already filled when they are
    // printed. It also switches the series to the new function. Functions 1 to 3 show their range;
    // the others show "-".
    xy_->SetEditField(1, kXyRange,
                      XyFunctionRange(lo, hi) ? QString::asprintf("%g, %g", lo, hi).toStdString()
                                              : std::string("-"));
    tsFilling_ = was;
  } else if (row == kXyMethod) {
    spatialMethod = k;
  }
}

// Handles typed values in column 1 only; the fields of other columns are read when a calculation
// starts. A bad count or radius is dropped silently, while a bad range or hue pair brings a
// message and the stored values are written back into the cell.
void QZ_GridEQ::OnXyEdit(int row, int col) {
  if (col != 1) return;
  const int P = kPageXy;
  // Counts and radii that cannot be searched with keep the previous value.
  if (row == kXyEvents) {
    const double v = CellValue(P, row, 1);
    // The upper limit keeps the conversion to int in range, and a NaN fails the comparison.
    // Fractions are cut: 150.7 becomes 150.
    if (v >= 1 && v <= 1e8) spatialEvents = int(v);
  } else if (row == kXyRadius) {
    const double v = CellValue(P, row, 1);
    if (v > 0) spatialRadius = float(v);
  } else if (row == kXyRange) {
    float v[6];
    float lo = 0, hi = 1;
    // This call must come before SetFunctionRange, because it also sets s_->pointFunction, which
    // is then passed on as the function whose range changes. For a function without a range the
    // edit has no effect.
    const bool known = XyFunctionRange(lo, hi);
    // Exactly two rising numbers are accepted: "0.5, 1.5" is stored, while "1.5, 0.5", "1, 1" or a
    // single number is refused.
    if (known && QZ_GridTPS::ParseCellNumbers(CellText(P, row, 1), v) == 2 && v[1] > v[0]) {
      s_->SetFunctionRange(v[0], v[1], s_->pointFunction);
    } else if (known) {
      platform::MessageBox::Show(
          "The range is two numbers, the first below the second: \"0.5, 1.5\".");
      const bool was = tsFilling_;
      tsFilling_ = true;
      xy_->SetEditField(1, kXyRange, QString::asprintf("%g, %g", lo, hi).toStdString());
      tsFilling_ = was;
    }
  } else if (row == kXyPalette) {
    float h[6];
    // Both ends of the circle are allowed, and the first hue may be the larger one, so "h=220, 20"
    // is accepted as well.
    if (QZ_GridTPS::ParseCellNumbers(CellText(P, row, 1), h) == 2 && h[0] >= 0 && h[1] >= 0 &&
        h[0] <= 360 && h[1] <= 360) {
      s_->options.hueMin = h[0];
      s_->options.hueMax = h[1];
      owner_->Redraw();
    } else {
      platform::MessageBox::Show("The palette is two hues from 0 to 360: \"h=20, 220\".");
      const bool was = tsFilling_;
      tsFilling_ = true;
      xy_->SetEditField(1, kXyPalette,
                        QString::asprintf("h=%3.0f, %3.0f", s_->options.hueMin, s_->options.hueMax)
                            .toStdString());
      tsFilling_ = was;
    }
  }
}

// Takes a clone, so the caller keeps its own projection. The origin is in map metres, and
// aboutOrigin tells which of the two projection calls gives coordinates that match it. The rows
// are then rebuilt from the new region, which also resets grid counts, heights, dip and profile
// ends typed before.
void QZ_GridEQ::SetMapProjection(const QZ_GeoProj& proj, double originX, double originY,
                                 bool aboutOrigin) {
  mapProj_.reset(proj.Clone());
  mapOriginX_ = originX;
  mapOriginY_ = originY;
  mapAboutOrigin_ = aboutOrigin;
  // The map and profile rows take the map's region.
  if (xy_) BuildXyMapRows(), BuildXyProfileRows();
}

// Metres in one unit of the series' coordinates. Without a series, or with a scale that is not
// positive, a kilometre is assumed, which also keeps the division in PointOffset away from zero.
double QZ_GridEQ::SeriesMetres() const {
  return s_ && s_->spaceScale > 0 ? s_->spaceScale : 1000.0;
}

// Turns a longitude and latitude into the series' own x and y. A projection is used when there is
// one; otherwise a flat approximation about the centre is used, unless the series was placed by
// projection. In that last case the result is false and x and y are left untouched.
bool QZ_GridEQ::PointOffset(double lon, double lat, float& x, float& y) const {
  // Map metres to the series' unit (spaceScale metres each: km, m).
  const double scale = SeriesMetres();
  if (mapProj_) {
    double xy[2];
    if (mapAboutOrigin_)
      mapProj_->ToMapXY(lon, lat, xy);
    else
      mapProj_->ToMapXYOffset(lon, lat, xy);
    // For example, a map x of 25000 m with the origin at 5000 m and a scale of 1000 gives 20
    // series units.
    x = float((xy[0] - mapOriginX_) / scale);
    y = float((xy[1] - mapOriginY_) / scale);
    return true;
  }
  if (byProjection_) return false;
  // With the centre at latitude 60 and a scale of 1000, one degree east is 111.19 * 0.5 = 55.6
  // units, while one degree north is 111.19. The cosine is taken at the centre and not at the
  // point, so the error grows with the north-south distance.
  x = float((lon - lon0_) * kKmPerDegree * std::cos(lat0_ * M_PI / 180) * 1000 / scale);
  y = float((lat - lat0_) * kKmPerDegree * 1000 / scale);
  return true;
}

namespace {
// The window statistic of a point function of the "Function" list (b-value
// ML, LS, q), -1 for the others.
int XyStatItem(int function) {
  return function == 1 ? 2 : function == 2 ? 3 : function == 3 ? 6 : -1;
}
}  // namespace

// More than a query: on success it also makes the statistic the series' current function. On
// failure lo and hi keep the caller's values, so callers set them first: 0 and 1 for a text to
// show, 0 and 0 where an empty range must be recognised.
bool QZ_GridEQ::XyFunctionRange(float& lo, float& hi) {
  const int k = XyStatItem(pointFunction);
  if (k < 0) return false;
  s_->pointFunction = k;
  s_->GetFunctionRange(lo, hi, k);
  return true;
}

// Fills the rows that set up a map scan. It needs xy_ and runs both while the page is being built
// and later, when a map arrives; hence the filling flag is saved and put back.
void QZ_GridEQ::BuildXyMapRows() {
  QZ_GridTPS& g = *xy_;
  const bool was = g.filling;
  g.filling = true;
  float lo = 0, hi = 1;
  XyFunctionRange(lo, hi);
  g.SetReadOnly(0, kXyRange, "Range");
  g.SetEditField(1, kXyRange, QString::asprintf("%g, %g", lo, hi).toStdString());
  g.SetReadOnly(2, kXyRange, " ");
  g.SetReadOnly(3, kXyRange, "-");
  g.SetPageTitle(10, "Horizontal distrubution.");
  // The map's region, else a degree about the series' centre.
  double w = lon0_ - 1, e = lon0_ + 1, so = lat0_ - 1, n = lat0_ + 1;
  if (mapProj_) {
    // A region that is empty or reversed in either direction is passed over, and the one-degree
    // box about the centre stays.
    const float* r = mapProj_->GetRegionF();
    if (r[QZ_GeoProj::kEast] > r[QZ_GeoProj::kWest] &&
        r[QZ_GeoProj::kNorth] > r[QZ_GeoProj::kSouth])
      w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast], so = r[QZ_GeoProj::kSouth],
      n = r[QZ_GeoProj::kNorth];
  }
  // A region narrower than a hundredth of a degree is shown to four
  // decimals and kept as it is (read-only); a wider one is the user's.
  const bool narrow = e - w < 0.01;
  // With two decimals, edges at 120.001 and 120.009 would read 120.00 and 120.01, and the scan,
  // which reads the cells back, would cover a different area. The west-east width alone decides
  // the format, also for the S,N row.
  const char* f = narrow ? "%s%.4f" : "%s%.2f";
  auto region = [&](int col, long row, const char* key, double v) {
    const std::string t = QString::asprintf(f, key, v).toStdString();
    if (narrow)
      g.SetReadOnly(col, row, t);
    else
      g.SetEditField(col, row, t);
  };
  const bool help = g.GetNumberCols() > 4;
  if (help) g.SetReadOnly(4, kXyRange, "Range of selected function");
  g.SetReadOnly(0, kXyWE, "W,E");
  region(1, kXyWE, "w=", w);
  region(2, kXyWE, "e=", e);
  // Zt and Zb are the two limits of the height interval, in series units with negative values
  // below the surface. They sit in the spare third column of the W,E and S,N rows, which is where
  // RunXyMap looks for them.
  g.SetEditField(3, kXyWE, "Zt=0");
  if (help) g.SetReadOnly(4, kXyWE, "Define logitude range");
  g.SetReadOnly(0, kXySN, "S,N");
  region(1, kXySN, "s=", so);
  region(2, kXySN, "n=", n);
  g.SetEditField(3, kXySN, "Zb=-20");
  if (help) g.SetReadOnly(4, kXySN, "Define latitude range");
  g.SetReadOnly(0, kXyGrids, "nGrids");
  g.SetEditField(1, kXyGrids, "101");
  g.SetEditField(2, kXyGrids, "101");
  g.SetReadOnly(3, kXyGrids, "-");
  if (help) g.SetReadOnly(4, kXyGrids, "Number of grids");
  g.SetReadOnly(0, kXyMapNew, " ");
  // The column tells the two buttons apart: RunXY passes column 2 on as keepLast, so "Add.." keeps
  // the earlier results and "New.." does not.
  g.SetButtonCell(1, kXyMapNew, "New..");
  g.SetButtonCell(2, kXyMapNew, "Add..");
  g.SetReadOnly(3, kXyMapNew, " ");
  if (help) g.SetReadOnly(4, kXyMapNew, "New to clear pprevious meshes");
  g.filling = was;
}

// Reads the rows, checks them, and starts the scan as a background job on copies. False is
// returned for refused input; otherwise the result is that of starting the job, not of the scan.
// The finished grid comes later through AddScanLayer.
bool QZ_GridEQ::RunXyMap(bool keepLast) {
  const int P = kPageXy;
  if (!mapProj_) {
    platform::MessageBox::Show("A map scan needs the series' map: open the statistics from a map.");
    return false;
  }
  const double w = CellValue(P, kXyWE, 1), e = CellValue(P, kXyWE, 2);
  const double so = CellValue(P, kXySN, 1), n = CellValue(P, kXySN, 2);
  const double zt = CellValue(P, kXyWE, 3), zb = CellValue(P, kXySN, 3);
  const double nx = CellValue(P, kXyGrids, 1), ny = CellValue(P, kXyGrids, 2);
  // The tests are written as negated comparisons so that a NaN is refused too. At least two nodes
  // are needed each way because AddScanLayer divides by nx - 1 and ny - 1 to get the spacing.
  if (!(e > w) || !(n > so) || !(nx >= 2) || !(ny >= 2) || nx != std::floor(nx) ||
      ny != std::floor(ny) || nx > 1e5 || ny > 1e5) {
    platform::MessageBox::Show("The map takes w < e, s < n and at least 2 x 2 whole grid numbers.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  QZ_DateTime dt;
  const std::string date = CellText(P, kXyMain, 1);
  ParseDateTime(date.c_str(), dt, 1);
  // A date is used only when it was read and its month and day are plausible; otherwise the
  // earlier main event stays. The new time is stored in the series itself, so it outlasts this
  // run.
  if (dt.year != 0 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31)
    s_->mainEventTime = JulianDayOfDateTime(dt, s_->zoneHours);
  mainEventSpan = float(CellValue(P, kXyMain, 2));
  // The scan works on its own copy of the series and the projection.
  std::shared_ptr<QZ_PSdata> copy(s_->CloneForScan().release());
  // The magnitude threshold and the dM setting are put on the copy explicitly, so the scan works
  // with the values now set on the series.
  copy->GetMFdist()->Mc = s_->GetMFdist()->Mc;
  copy->dMSetting = s_->dMSetting;
  std::shared_ptr<QZ_GeoProj> proj(mapProj_->Clone());
  QZ_ScanSettings set;
  set.events = spatialEvents, set.radius = spatialRadius;
  set.mainJulianDay = s_->mainEventTime, set.timeBin = timeBin, set.window = mainEventSpan;
  const double ox = mapOriginX_, oy = mapOriginY_, scale = s_->spaceScale;
  const bool about = mapAboutOrigin_;
  // The same arithmetic as PointOffset, but in double and without touching this object. Everything
  // is captured by value, and the shared projection lives as long as the settings do, so the
  // function can be called after RunXyMap has returned.
  set.toSeries = [proj, ox, oy, scale, about](double lon, double lat, double xy[2]) {
    double m[2];
    if (about)
      proj->ToMapXY(lon, lat, m);
    else
      proj->ToMapXYOffset(lon, lat, m);
    xy[0] = (m[0] - ox) / scale, xy[1] = (m[1] - oy) / scale;
  };
  // The choice is frozen here, so changing the list while the job runs does not alter which scan
  // is computed.
  const int fn = pointFunction;
  // The job fills the grid and the message, and the finishing callback reads them. Both closures
  // share the holders, since a unique_ptr alone could not be captured by two of them.
  auto grid = std::make_shared<std::unique_ptr<QZ_ScanGrid>>();
  auto why = std::make_shared<std::string>();
  const float fw = float(w), fe = float(e), fs = float(so), fn2 = float(n), ft = float(zt),
              fb = float(zb);
  const int ix = int(nx), iy = int(ny);
  // The page may be closed before the job ends. The guarded pointer then turns null and the
  // callback drops the result.
  QPointer<QZ_GridEQ> self(this);
  return platform::BackgroundJob::Start(
      "Map scan",
      [copy, set, fn, grid, why, fw, fe, fs, fn2, ft, fb, ix, iy](platform::JobControl& control) {
        // The control is lent for the length of the scan. The copy keeps just a pointer to it, so
        // it is detached again once the grid is made.
        copy->control = &control;
        // Depths below the surface are negative heights in the series.
        const float z0 = std::min(ft, fb), z1 = std::max(ft, fb);
        // Functions 0 to 6 share one scan that yields several variables; which of them is shown is
        // decided afterwards in AddScanLayer.
        if (fn == 7)
          *grid = copy->BetaMap(set, fw, fe, ix, fs, fn2, iy, z0, z1, why.get());
        else if (fn == 8)
          *grid = copy->ZTestMap(set, fw, fe, ix, fs, fn2, iy, z0, z1, why.get());
        else
          *grid = copy->ScanStatisticsMap(set, fw, fe, ix, fs, fn2, iy, z0, z1, why.get());
        copy->control = nullptr;
      },
      [self, grid, why, keepLast, fn](const platform::JobOutcome& out) {
        if (!self) return;
        // A stop by the user ends quietly. A failure shows the scan's own reason, or the job's
        // error text when the scan gave none.
        if (out.stopped || !*grid) {
          if (!out.stopped)
            platform::MessageBox::Show(why->empty() ? out.error : *why,
                                       platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        self->AddScanLayer(**grid, keepLast, fn);
      },
      this);
}

// Turns a finished scan into a map layer and gives it to the frame. Until that hand-over the mesh
// is owned locally, so an early return, or the lack of a frame, destroys it.
void QZ_GridEQ::AddScanLayer(const QZ_ScanGrid& g, bool keepLast, int function) {
  auto mesh = std::make_unique<QZ_GmapMesh>(g.path);
  // nx nodes have nx - 1 gaps between them, but each node gets a whole cell, so the layer reaches
  // half a step beyond the outer nodes. Nodes from 120 to 121 with nx = 101 are 0.01 apart, and
  // the 101 cells cover 119.995 to 121.005.
  const double dx = (g.lon1 - g.lon0) / (g.nx - 1), dy = (g.lat1 - g.lat0) / (g.ny - 1);
  // Cells centred on the nodes.
  const float x0 = float(g.NodeLon(0) - 0.5 * dx), x1 = float(g.NodeLon(g.nx - 1) + 0.5 * dx);
  const float y0 = float(g.NodeLat(0) - 0.5 * dy), y1 = float(g.NodeLat(g.ny - 1) + 0.5 * dy);
  if (!mesh->CreateGrid(x0, x1, g.nx, y0, y1, g.ny, g.z0, g.z1, 1, int(g.variables.size()))) {
    platform::MessageBox::Show("The scan's grid does not fit in a map layer.");
    return;
  }
  for (size_t v = 0; v < g.variables.size(); ++v) {
    const QZ_ScanVariable& sv = g.variables[v];
    mesh->SetVariableInfo(int(v), sv.name, sv.unit, sv.vmin, sv.vmax);
    std::vector<double> d(sv.values.begin(), sv.values.end());
    mesh->CopySolutionVariable(d.data(), d.size(), int(v));
  }
  // Copies no more than the shorter of the two arrays holds, so a difference in size cannot run
  // past either end.
  const size_t cells = std::min(mesh->reliability.size(), g.work.size());
  std::copy(g.work.begin(), g.work.begin() + long(cells), mesh->reliability.begin());
  // The map shows the chosen function: b-value (LS) and the periodicity
  // probabilities are variables 1 .. 5 of the b-value scan.
  if (function >= 2 && function <= 6) mesh->currentVar = function - 1;
  // The "Range" row colours the function's variable.
  float lo = 0, hi = 0;
  // This comes after currentVar is chosen, as it changes the limits of that variable only. Name
  // and unit are passed again because the call sets them together with the limits.
  if (XyFunctionRange(lo, hi) && hi > lo)
    mesh->SetVariableInfo(mesh->currentVar, g.variables[mesh->currentVar].name,
                          g.variables[mesh->currentVar].unit, lo, hi);
  mesh->SetTitle(g.title);
  mesh->InitOptions();
  // The page's palette colours the map (its "Filling" row).
  const int palette = XyPaletteTypeOf(xy_, kXyPalette);
  // The palette is set in the option row and on the palette object, so the number listed and the
  // colours drawn agree. It follows InitOptions so that the defaults do not replace it.
  if (mesh->header.rowCount > 3) mesh->header.rows[3].value = palette;
  if (QZ_Pal1C* pal = mesh->GetPalette()) pal->SetType(palette);
  mesh->SetPath("_new_");
  if (QZ_Frame* f = OwnerFrame()) {
    // The frame takes over the mesh here; the local pointer is empty afterwards.
    f->AddResultObject(mesh.release(), keepLast ? 1 : 0);
    f->RedrawPanes();
  }
  owner_->Redraw();
}

// Sorts the page's button presses by row and column: map scan, profile scan or the single-point
// check. Nothing happens without a loaded series.
void QZ_GridEQ::RunXY(int row, int col) {
  if (!s_ || s_->GetRowCount() == 0) return;
  if (row == kXyMapNew && (col == 1 || col == 2)) {
    RunXyMap(col == 2);
    return;
  }
  if (row == kXyProfileNew && (col == 1 || col == 2)) {
    RunXyProfile(col == 2);
    return;
  }
  if (row != kXyCheck) return;
  float x = 0, y = 0;
  // Only the return value matters here: whether a conversion exists does not depend on the point,
  // so (0, 0) serves as a probe. The test gives the user a message, where EstimateAt would simply
  // return.
  if (!PointOffset(0, 0, x, y)) {
    platform::MessageBox::Show("This function is unavailable!");
    return;
  }
  EstimateAt(CellValue(kPageXy, kXyCheck, 1), CellValue(kPageXy, kXyCheck, 2), false);
}

// Follows the cursor over the map. The position is shown at once, but the statistic is computed
// only while this page is in front. It uses the full position, whereas "Check" reads the cells: a
// cursor at 120.3456 is shown as 120.35, and a later check is made at 120.35.
void QZ_GridEQ::OnMapCursor(double lon, double lat) {
  if (!s_ || s_->GetRowCount() == 0) return;
  const int P = kPageXy;
  tsFilling_ = true;
  SetCellText(P, kXyCheck, 1, QString::asprintf("Lo=%7.2f", lon).toStdString());
  SetCellText(P, kXyCheck, 2, QString::asprintf("La=%6.2f", lat).toStdString());
  tsFilling_ = false;
  float x = 0, y = 0;
  if (tabs_->currentIndex() == P && PointOffset(lon, lat, x, y)) EstimateAt(lon, lat, true);
}

// Puts the two points into rows 16 and 17, below the profile title of row 15. Row 17 needs a page
// of at least 18 rows, so the page is extended first if necessary.
void QZ_GridEQ::OnMapCursorLonLat(double lon1, double lat1, double lon2, double lat2) {
  if (!s_ || s_->GetRowCount() == 0) return;
  const int P = kPageXy;
  if (xy_->GetNumberRows() < 18) xy_->SetRowCount(18);
  tsFilling_ = true;
  SetCellText(P, 16, 1, QString::asprintf("lo=%.2f", lon1).toStdString());
  SetCellText(P, 16, 2, QString::asprintf("la=%.2f", lat1).toStdString());
  SetCellText(P, 17, 1, QString::asprintf("lo=%.2f", lon2).toStdString());
  SetCellText(P, 17, 2, QString::asprintf("la=%.2f", lat2).toStdString());
  tsFilling_ = false;
}

// Finds the help document named after "?=" in a cell and returns an empty string if there is none.
// A negative column, the row heading, looks in column 0. Web pages get an anchor made from the
// row: "?=guide.htm" in row 5 gives "guide.htm#_005".
std::string QZ_GridEQ::HelpTarget(int page, int row, int col) {
  const std::string text = CellText(page, row, col < 0 ? 0 : col);
  const std::size_t at = text.find("?=");
  if (at == std::string::npos) return {};
  std::string name = text.substr(at + 2);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  if (name.empty()) return {};
  std::string upper = name;
  // The upper-case copy serves the comparison alone, so the returned name keeps its spelling. The
  // cast is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* e) {
    const std::size_t n = std::strlen(e);
    return upper.size() >= n && upper.compare(upper.size() - n, n, e) == 0;
  };
  if (endsWith("HTM") || endsWith("HTML")) name += QString::asprintf("#_%03d", row).toStdString();
  return name;
}

// False means that nothing was opened, either because the cell names no document or because there
// is no frame to open it in.
bool QZ_GridEQ::ShowHelp(int page, int row, int col) {
  const std::string name = HelpTarget(page, row, col);
  if (name.empty() || !frame_) return false;
  frame_->OpenReference(name, 0);
  return true;
}

void QZ_GridEQ::SetOwnerFrame(QZ_Frame* frame) { frame_ = frame; }
QZ_Frame* QZ_GridEQ::OwnerFrame() const { return frame_.data(); }

// Computes the chosen statistic at one point and writes it as a sentence into the check row. It
// also takes the main event's date and span from the page. With cursor set, the text of the
// b-value case is shorter and leaves out q.
void QZ_GridEQ::EstimateAt(double lon, double lat, bool cursor) {
  const int P = kPageXy;
  float x = 0, y = 0;
  if (!PointOffset(lon, lat, x, y)) return;
  // The main event: a date that does not read keeps the previous one.
  QZ_DateTime dt;
  const std::string date = CellText(P, kXyMain, 1);
  ParseDateTime(date.c_str(), dt, 1);
  if (dt.year != 0 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31)
    s_->mainEventTime = JulianDayOfDateTime(dt, s_->zoneHours);
  mainEventSpan = float(CellValue(P, kXyMain, 2));
  const float zc = -10, dz = 5;
  QString text;
  if (pointFunction == 7) {
    float bp = 0, bn = 0;
    QZ_BetaAtPoint(*s_, x, y, zc, dz, spatialRadius, s_->mainEventTime, timeBin, bp, bn);
    text = QString::asprintf("Beta-statistic=%f(Poisson), %f(null), at (%f, %f)", bp, bn, lon, lat);
  } else if (pointFunction == 8) {
    float z = 0, r0 = 0, sd = 0;
    QZ_ZTestAtPoint(*s_, x, y, zc, dz, spatialRadius, s_->mainEventTime, timeBin, mainEventSpan,
                    spatialEvents, z, r0, sd);
    text = QString::asprintf("z-test: z=%.2f, R0=%.4f(%.4f), at (%f, %f)", z, r0, sd, lon, lat);
  } else {
    QZ_PointStats st;
    std::vector<double> mags;
    // On success the magnitudes of the events used come back too. They feed the series' own
    // magnitude-frequency distribution, and the plot switches to it, so the curve shows the same
    // events as the text.
    if (QZ_LocalStatistics(*s_, x, y, zc, dz, spatialRadius, spatialEvents, st, &mags)) {
      // q of the nonextensive fit (1.78, its start, when the fit failed).
      if (cursor)
        text = QString::asprintf("b(ML)=%4.2f(%4.2f), p=%.4f(Moon age) at (%f, %f)", st.b,
                                 st.sigmaB, st.moonAge.schuster, lon, lat);
      else
        text = QString::asprintf("b(ML)=%4.2f(%4.2f), q=%.2f, p(Moon age)=%.4f, at (%f, %f)", st.b,
                                 st.sigmaB, st.q, st.moonAge.schuster, lon, lat);
      QZ_MFdist* mf = s_->GetMFdist();
      mf->Compute(mags.data(), int(mags.size()));
      owner_->SetTpsMode(kPlotMagnitudeFrequency);
    } else {
      text = "No enough events within the distance!!, try to increase Rmax.";
    }
    tsFilling_ = true;
    // The number of events used and the radius reached are shown next to the N and Rmax settings,
    // also after a failure, so the user can judge how far to raise Rmax.
    SetCellText(P, kXyEvents, 2, std::to_string(st.used));
    SetCellText(P, kXyRadius, 2, QString::asprintf("%.2f", st.radius).toStdString());
    tsFilling_ = false;
  }
  tsFilling_ = true;
  SetCellText(P, kXyCheck, 3, text.toStdString());
  tsFilling_ = false;
  owner_->Redraw();
}

// The plane of a profile scan: the ends, the half-width of its slab, the
// bottom and top heights (map metres) and the dip (radians).
struct QZ_XyProfileGeometry {
  // Ends are in degrees. The values are kept instead of a finished plane because the check, the
  // job and the new layer each build their own plane from them.
  double lon1 = 0, lat1 = 0, lon2 = 0, lat2 = 0;
  float halfWidth = 0, bottom = 0, top = 0, dip = 0;
};

// Fills the rows for a profile scan, again both at page creation and when the map changes. The
// default line runs from the west edge to the east edge at the middle latitude: a region from 30
// to 34 north puts both ends at 32.
void QZ_GridEQ::BuildXyProfileRows() {
  QZ_GridTPS& g = *xy_;
  const bool was = g.filling;
  g.filling = true;
  if (g.GetNumberRows() < kXyProfileNew + 1) g.SetRowCount(kXyProfileNew + 1);
  // The map's region, else a degree about the series' centre.
  double w = lon0_ - 1, e = lon0_ + 1, so = lat0_ - 1, n = lat0_ + 1;
  if (mapProj_) {
    const float* r = mapProj_->GetRegionF();
    if (r[QZ_GeoProj::kEast] > r[QZ_GeoProj::kWest] &&
        r[QZ_GeoProj::kNorth] > r[QZ_GeoProj::kSouth])
      w = r[QZ_GeoProj::kWest], e = r[QZ_GeoProj::kEast], so = r[QZ_GeoProj::kSouth],
      n = r[QZ_GeoProj::kNorth];
  }
  const double mid = 0.5 * (so + n);
  const bool help = g.GetNumberCols() > 4;
  g.SetPageTitle(15, "Vertical/dipping Profile.");
  g.SetReadOnly(0, kXyProfileLeft, "L");
  g.SetEditField(1, kXyProfileLeft, QString::asprintf("lo=%.2f", w).toStdString());
  g.SetEditField(2, kXyProfileLeft, QString::asprintf("la=%.2f", mid).toStdString());
  g.SetEditField(3, kXyProfileLeft, "Zt=0");
  if (help) g.SetReadOnly(4, kXyProfileLeft, "Define the left end point.");
  g.SetReadOnly(0, kXyProfileRight, "R");
  g.SetEditField(1, kXyProfileRight, QString::asprintf("lo=%.2f", e).toStdString());
  g.SetEditField(2, kXyProfileRight, QString::asprintf("la=%.2f", mid).toStdString());
  g.SetEditField(3, kXyProfileRight, "Zb=-20");
  if (help) g.SetReadOnly(4, kXyProfileRight, "Define the right end point and elevation range.");
  g.SetReadOnly(0, kXyProfileGrids, "nGrids");
  g.SetEditField(1, kXyProfileGrids, "101");
  g.SetEditField(2, kXyProfileGrids, "101");
  // The count along the profile takes the joined cells 1 and 2 and is read from column 1; the
  // count down the dip is in column 3.
  g.JoinCells(1, kXyProfileGrids, 2, kXyProfileGrids);
  g.SetEditField(3, kXyProfileGrids, "21");
  if (help) g.SetReadOnly(4, kXyProfileGrids, "Number of grids");
  g.SetReadOnly(0, kXyProfileDip, "Dip");
  g.SetEditField(1, kXyProfileDip, "90");
  g.SetReadOnly(2, kXyProfileDip, "-");
  g.SetReadOnly(3, kXyProfileDip, "-");
  if (help) g.SetReadOnly(4, kXyProfileDip, "(0,90), Define the dip angle");
  g.SetReadOnly(0, kXyProfileNew, " ");
  g.SetButtonCell(1, kXyProfileNew, "New..");
  g.SetButtonCell(2, kXyProfileNew, "Add..");
  g.SetReadOnly(3, kXyProfileNew, " ");
  if (help) g.SetReadOnly(4, kXyProfileNew, "New to clear pprevious profiles");
  g.filling = was;
}

// The profile counterpart of RunXyMap: it checks the rows, then builds the cells and scans them in
// the background, and AddProfileLayer shows the result. The z-test is turned away first, because
// the job below has no profile scan for it.
bool QZ_GridEQ::RunXyProfile(bool keepLast) {
  const int P = kPageXy;
  if (pointFunction == 8) {
    platform::MessageBox::Show("This function is unavailable!");
    return false;
  }
  if (!mapProj_) {
    platform::MessageBox::Show(
        "A profile scan needs the series' map: open the statistics from a map.");
    return false;
  }
  QZ_XyProfileGeometry geo;
  geo.lon1 = CellValue(P, kXyProfileLeft, 1), geo.lat1 = CellValue(P, kXyProfileLeft, 2);
  geo.lon2 = CellValue(P, kXyProfileRight, 1), geo.lat2 = CellValue(P, kXyProfileRight, 2);
  const double zt = CellValue(P, kXyProfileLeft, 3), zb = CellValue(P, kXyProfileRight, 3);
  const double nh = CellValue(P, kXyProfileGrids, 1), nz = CellValue(P, kXyProfileGrids, 3);
  const double dip = CellValue(P, kXyProfileDip, 1);
  // One test covers all four coordinates, since a NaN or an infinity in any of them makes the sum
  // non-finite. The heights must differ but may be given in either order, as they are sorted
  // below.
  if (!std::isfinite(geo.lon1 + geo.lat1 + geo.lon2 + geo.lat2) ||
      (geo.lon1 == geo.lon2 && geo.lat1 == geo.lat2) || !std::isfinite(zt) || !std::isfinite(zb) ||
      zt == zb) {
    platform::MessageBox::Show(
        "The profile takes two different end points (lo=, la=) and two different heights "
        "(Zt=, Zb=).",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (!(nh >= 2) || !(nz >= 2) || nh != std::floor(nh) || nz != std::floor(nz) || nh > 1e5 ||
      nz > 1e5) {
    platform::MessageBox::Show(
        "The profile takes at least 2 whole grid numbers along it and 2 down it.",
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  if (!(dip > 0) || !(dip <= 90)) {
    platform::MessageBox::Show("The dip is an angle above 0 and at most 90 degrees.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  const double scale = s_->spaceScale;
  // The search radius becomes the half-width of the slab. Radius and heights are in series units
  // and turn into metres here: with a scale of 1000, a radius of 20 is 20000 m and Zb=-20 is
  // -20000 m.
  geo.halfWidth = float(spatialRadius * scale);
  geo.top = float(std::max(zt, zb) * scale), geo.bottom = float(std::min(zt, zb) * scale);
  geo.dip = float(dip * M_PI / 180);
  // The cells of the plane on the map, in series units.
  const QZ_GeoProjMapper mapper(mapProj_.get());
  // This plane is made just to test its length, since two different positions in degrees can still
  // fall on one map point.
  QZ_GeoProfile plane;
  plane.Set(geo.lon1, geo.lat1, geo.lon2, geo.lat2, geo.halfWidth, geo.bottom, geo.top, geo.dip,
            &mapper);
  if (!(plane.length > 0)) {
    platform::MessageBox::Show("The profile's two ends are one point on the map.");
    return false;
  }
  // Each count may be as large as 100000, so the product can reach 10^10. It is therefore formed
  // in 64 bits before being compared with the scan's limit.
  const int ih = int(nh), iz = int(nz);
  // The sizes before the cells are made: a grid the scan refuses is never
  // allocated on the window's thread.
  if ((long long)ih * iz > QZ_PSdata::kScanMaxNodes) {
    platform::MessageBox::Show(
        platform::StrFormat("%d x %d cells are more than a scan can hold (%lld).", ih, iz,
                            QZ_PSdata::kScanMaxNodes),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  // The cells are made with the scan, off the window's thread, on a copy of
  // the map's projection.
  std::shared_ptr<const QZ_GeoProj> proj(mapProj_->Clone());
  const double ox = mapOriginX_, oy = mapOriginY_;
  const bool about = mapAboutOrigin_;
  // The date is stored in the series before the clone below is made, so the copy and the scan
  // settings start from the same main event.
  QZ_DateTime dt;
  const std::string date = CellText(P, kXyMain, 1);
  ParseDateTime(date.c_str(), dt, 1);
  if (dt.year != 0 && dt.month >= 1 && dt.month <= 12 && dt.day >= 1 && dt.day <= 31)
    s_->mainEventTime = JulianDayOfDateTime(dt, s_->zoneHours);
  std::shared_ptr<QZ_PSdata> copy(s_->CloneForScan().release());
  copy->GetMFdist()->Mc = s_->GetMFdist()->Mc;
  copy->dMSetting = s_->dMSetting;
  QZ_ScanSettings set;
  set.events = spatialEvents, set.radius = spatialRadius;
  set.mainJulianDay = s_->mainEventTime, set.timeBin = timeBin, set.window = mainEventSpan;
  const int fn = pointFunction;
  const float z0 = float(std::min(zt, zb)), z1 = float(std::max(zt, zb));
  auto made = std::make_shared<std::unique_ptr<QZ_ScanProfile>>();
  auto why = std::make_shared<std::string>();
  QPointer<QZ_GridEQ> self(this);
  return platform::BackgroundJob::Start(
      "Profile scan",
      [copy, set, fn, made, why, ih, iz, z0, z1, proj, geo, ox, oy, about,
       scale](platform::JobControl& control) {
        // The plane is built anew over the job's own projection, so the job does not use the
        // page's objects, which may change or go away meanwhile.
        const QZ_GeoProjMapper mapper(proj.get());
        QZ_GeoProfile plane;
        plane.Set(geo.lon1, geo.lat1, geo.lon2, geo.lat2, geo.halfWidth, geo.bottom, geo.top,
                  geo.dip, &mapper);
        QZ_NodeTable nodes;
        nodes.Resize(3, ih, iz);
        plane.FillGrid(nodes, ih, iz);
        std::vector<QZ_ScanCell> cells(size_t(ih) * iz);
        // A stop is noticed after each column of iz cells. The loop then leaves the remaining
        // cells unfilled, and ThrowIfStopped below keeps such a partial set from being scanned.
        for (int j = 0; j < ih && !control.StopRequested(); ++j)
          for (int i = 0; i < iz; ++i) {
            double lon = 0, lat = 0, m[2];
            // The plane's map position goes back to degrees and then forward through the call that
            // matches the map origin, so that subtracting ox and oy gives true series coordinates.
            mapper.ToLonLat(nodes.At(0, j, i), nodes.At(1, j, i), lon, lat);
            if (about)
              proj->ToMapXY(lon, lat, m);
            else
              proj->ToMapXYOffset(lon, lat, m);
            // Cells are stored column by column, with the position down the dip running fastest:
            // for iz = 21, j = 2 and i = 3 the index is 45. AddProfileLayer reads the scan's
            // values in the same order.
            QZ_ScanCell& c = cells[size_t(j) * iz + i];
            c.x = (m[0] - ox) / scale, c.y = (m[1] - oy) / scale, c.z = nodes.At(2, j, i) / scale;
          }
        control.ThrowIfStopped();
        copy->control = &control;
        if (fn == 7)
          *made = copy->BetaProfile(set, cells, ih, z0, z1, iz, why.get());
        else
          *made = copy->ScanStatisticsProfile(set, cells, ih, z0, z1, iz, why.get());
        copy->control = nullptr;
      },
      [self, made, why, geo, keepLast, fn](const platform::JobOutcome& out) {
        if (!self) return;
        if (out.stopped || !*made) {
          if (!out.stopped)
            platform::MessageBox::Show(why->empty() ? out.error : *why,
                                       platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        self->AddProfileLayer(**made, geo, keepLast, fn);
      },
      this);
}

// Builds the profile layer from the scan, with the plane taken from the geometry the scan was
// started with and not from what the page shows now. Without a projection no plane can be made and
// the result is dropped.
void QZ_GridEQ::AddProfileLayer(const QZ_ScanProfile& scan, const QZ_XyProfileGeometry& geo,
                                bool keepLast, int function) {
  if (!mapProj_) return;
  auto layer = std::make_unique<QZ_GmapProfile>("_new_");
  const QZ_GeoProjMapper mapper(mapProj_.get());
  layer->plane = std::make_unique<QZ_GeoProfile>();
  layer->plane->Set(geo.lon1, geo.lat1, geo.lon2, geo.lat2, geo.halfWidth, geo.bottom, geo.top,
                    geo.dip, &mapper);
  const int vars = int(scan.variables.size());
  layer->plane->MakeGrid(scan.nh, scan.nz, vars);
  layer->varCount = vars;
  // No more than 32 variables are named and copied.
  for (int v = 0; v < vars && v < 32; ++v) {
    const QZ_ScanVariable& sv = scan.variables[size_t(v)];
    layer->varNames[v] = sv.name, layer->varUnits[v] = sv.unit;
    layer->varMin[v] = sv.vmin, layer->varMax[v] = sv.vmax;
    for (int j = 0; j < scan.nh; ++j)
      for (int i = 0; i < scan.nz; ++i) layer->Value(v, j, i) = sv.values[size_t(j) * scan.nz + i];
  }
  // The b-value scan shows the chosen function (1 .. 6: variables 0 .. 5).
  layer->currentVar = function >= 1 && function <= 6 ? function - 1 : scan.currentVar;
  float lo = 0, hi = 0;
  // Beta keeps the limits the scan found. For the others the page's range replaces them, provided
  // it exists and is not empty.
  if (function != 7 && XyFunctionRange(lo, hi) && hi > lo)
    layer->varMin[layer->currentVar] = lo, layer->varMax[layer->currentVar] = hi;
  // The ends may have been given east to west or north to south, so the box sorts them; bottom and
  // top were sorted when the run started.
  layer->SetDataBox(float(std::min(geo.lon1, geo.lon2)), float(std::max(geo.lon1, geo.lon2)),
                    float(std::min(geo.lat1, geo.lat2)), float(std::max(geo.lat1, geo.lat2)),
                    geo.bottom, geo.top);
  layer->SetTitle(scan.title);
  layer->InitOptions();
  // The page's palette colours the profile (its palette row).
  const int palette = XyPaletteTypeOf(xy_, kXyPalette);
  // The palette is the second option row of a profile layer, unlike the fourth row in a mesh
  // layer.
  if (layer->header.rowCount > 1) layer->header.rows[1].value = palette;
  if (QZ_Pal1C* pal = layer->GetPalette()) pal->SetType(palette);
  if (QZ_Frame* f = OwnerFrame()) {
    f->AddResultObject(layer.release(), keepLast ? 1 : 0);
    f->RedrawPanes();
  }
  owner_->Redraw();
}
