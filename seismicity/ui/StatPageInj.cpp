// The " INJection " page of the statistics sheet: the wells of the target
// series (load, tick, their pressure and injection tables), injection and
// event rates, pore-pressure diffusion from the injection point in one, two
// or three dimensions, the distance-time plot with the triggering front and
// the magnitude-frequency distribution of all events.
#include <QPointer>
#include <QString>
#include <algorithm>
#include <memory>
#include <vector>
#include <cmath>

#include "app/SpaceTimeView.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MathUtil.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Tabulate.h"
#include "core/TextReader.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "seismicity/PSdata.h"
#include "seismicity/Well.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {

// Kilometres in one degree of latitude. A degree of longitude is this times the cosine of the
// latitude, which toLonLat applies separately.
constexpr double kInjKmPerDegree = 111.19492664;

// The format must hold exactly one floating-point conversion, because one double is all that is
// passed. "x=%.0f" with 1234.4 gives "x=1234".
std::string InjFormat(const char* fmt, double a) { return QString::asprintf(fmt, a).toStdString(); }

// The date text of a Julian day as the page shows it (slash style).
std::string InjDate(double jd) {
  // Hour, minute and second are decoded but dropped. A period read back from the page by
  // InjectionPeriod therefore starts and ends at midnight of the dates shown.
  int y, m, d, h, mi;
  float s;
  JulianDayToDate(jd, y, m, d, h, mi, s, 0);
  return QString::asprintf("%04d/%02d/%02d", y, m, d).toStdString();
}

// The pressure model of the page's tabulations: the table's arguments t
// and r in the series' time and space units, turned into seconds and metres.
struct InjPressureArgs : QZ_FormulaArgs {
  // 1 takes the 1D formula and 2 the 2D one; InjPressure sends any other value to the 3D formula.
  int model = 3;
  // Seconds in one time unit and metres in one space unit of the series; the defaults stand for
  // days and kilometres.
  double timeScale = 86400, spaceScale = 1000;
  // The formula's parameters in SI units. Slots 0 and 1 belong to time and distance and are filled
  // at each evaluation; the order of the rest depends on the model and is set in
  // RunInjectionPressure.
  double p[8] = {};
};

// The cast is unchecked, so the argument block must really be an InjPressureArgs. The parameters
// are copied before t and r go in, which leaves the caller's block unchanged from one evaluation
// to the next.
double InjPressure(QZ_FormulaArgs* a) {
  auto* q = static_cast<InjPressureArgs*>(a);
  double v[8];
  std::copy(q->p, q->p + 8, v);
  // With timeScale 86400, t = 2 becomes 172800 s; with spaceScale 1000, r = 0.5 becomes 500 m.
  v[0] = q->first * q->timeScale;
  v[1] = q->second * q->spaceScale;
  if (q->model == 1) return QZ_Well::Pressure1D(v);
  if (q->model == 2) return QZ_Well::Pressure2D(v);
  return QZ_Well::Pressure3D(v);
}

// The values a job computed, handed to a tabulation in the order it asks.
struct InjPressureReplay : QZ_FormulaArgs {
  // Borrowed, not owned: the vector has to outlive the tabulation that reads it.
  const std::vector<double>* values = nullptr;
  // Index of the value to hand out next. After the tabulation it equals the vector's size when
  // every value was taken.
  std::size_t next = 0;
};

// Ignores the t and r it is asked for and returns the stored values by position, so it is right
// only while the tabulation asks in the order in which the worker computed them. Requests past the
// end get NaN and leave the counter at the size.
double InjPressureReplayed(QZ_FormulaArgs* a) {
  auto* q = static_cast<InjPressureReplay*>(a);
  return q->next < q->values->size() ? (*q->values)[q->next++] : std::nan("");
}

}  // namespace

// Both functions capture this and read the origin when they are called, so the returned projection
// must not be used after the sheet is gone.
QZ_WellProjection QZ_GridEQ::WellProjection() const {
  QZ_WellProjection p;
  // Map metres about the series' origin, as the injection points are.
  p.toMap = [this](double lon, double lat, double out[2]) {
    // A point that PointOffset refuses is put at the origin, since the projection has no way to
    // report a failure to its user.
    float x = 0, y = 0;
    if (!PointOffset(lon, lat, x, y)) x = y = 0;
    out[0] = x * SeriesMetres(), out[1] = y * SeriesMetres();
  };
  // Inverse on a flat map about the origin. At latitude 60 the cosine is 0.5, so x = 1000 m is 1 /
  // (111.19 * 0.5), about 0.018 degrees of longitude. The lower bound on the cosine keeps the
  // division finite at the poles.
  p.toLonLat = [this](double x, double y, double out[2]) {
    const double c = std::cos(lat0_ * M_PI / 180);
    out[0] = lon0_ + x * 0.001 / (kInjKmPerDegree * (c > 1e-6 ? c : 1e-6));
    out[1] = lat0_ + y * 0.001 / kInjKmPerDegree;
  };
  return p;
}

// Lays out the whole page from the well list. Every row below the wells is counted from n, and the
// handlers repeat the same offsets, so a row moved here must be moved there too. A rebuild puts
// the default texts back over what was typed.
void QZ_GridEQ::BuildInjection() {
  QZ_GridTPS& g = *inj_;
  const int P = kPageInjection;
  (void)P;
  // Both flags mark the writes below as the program's own. They are lowered only at the end, so an
  // early return added in between would have to lower them as well.
  g.filling = true;
  tsFilling_ = true;
  g.ResetPage(30);
  const auto& wells = s_->GetWellList();
  const int n = int(wells.size());
  g.SetPageTitle(0, "Injection wells");
  for (int i = 0; i < n; ++i) {
    const QZ_Well& w = *wells[i];
    // Wells start at row 1 under the title, so row r shows wells[r - 1]; OnInjectionCheck uses the
    // same shift when it stores the box.
    g.SetCheckCell(0, i + 1, w.name.c_str(), w.selected > 0 ? 1 : 0);
    g.SetReadOnly(1, i + 1, " ");
    g.SetButtonCell(2, i + 1, "Draw(Pres)..");
    g.SetButtonCell(3, i + 1, "Draw(Inj.)..");
    // Column 4 carries the explanations and is written only on a grid that has it.
    if (g.GetNumberCols() > 4)
      g.SetReadOnly(4, i + 1,
                    QString::asprintf("Well:%s, (%.0f, %.0f, %.0f), injection:%4.0f, %4.0f",
                                      w.name.c_str(), w.points[0][0], w.points[0][1],
                                      w.points[0][2], w.points[1][2], w.points[2][2])
                        .toStdString());
  }
  g.SetButtonCell(0, n + 1, "Add well..");
  g.SetReadOnly(1, n + 1, "-");
  g.SetButtonCell(2, n + 1, "Virtual well..");
  g.SetReadOnly(3, n + 1, "");
  if (g.GetNumberCols() > 4) g.SetReadOnly(4, n + 1, "Add new injection data");
  // The analysis rows need at least one well: the means below divide by n, and RunInjection
  // ignores these rows while the list is empty.
  if (n > 0) {
    auto help = [&](int row, const char* text) {
      if (g.GetNumberCols() > 4) g.SetReadOnly(4, row, text);
    };
    const double tmin = s_->axisMin[s_->timeColumn], tmax = s_->axisMax[s_->timeColumn];
    float dT = QZ_Math::CeilOneDigitF(float((tmax - tmin) / 100));
    // The cell shows two decimals, so a smaller step would read "0.00" and be refused by
    // RunEventRates. The negated comparison also catches NaN.
    if (!(dT > 0.01f)) dT = 0.01f;
    g.SetPageTitle(n + 3, "Analysis of injection-induced seismicity");
    g.SetReadOnly(0, n + 4, "Rate");
    g.SetEditField(1, n + 4,
                   QString::asprintf("dT=%.2f %s", dT, s_->timeUnit.c_str()).toStdString());
    g.SetReadOnly(2, n + 4, " ");
    g.SetButtonCell(3, n + 4, "Do..");
    help(n + 4, "Calculate & plot injection rate every given unit times.");
    g.SetReadOnly(0, n + 5, "Monthly rate");
    g.SetReadOnly(1, n + 5, " ");
    g.SetReadOnly(2, n + 5, " ");
    g.SetButtonCell(3, n + 5, "Do..");
    help(n + 5, "Calculate & plot Monthly injection rate.");
    g.SetPageTitle(n + 7, "1D flow or 2D/3D radial flow in homogeneous isotropic reservoir");
    g.SetList(0, n + 8, "0: Center\n1: Nearst\n2:Given\n", 0);
    help(n + 8, "Select method for calculation of distance");
    // The mean of the wells' injection-interval midpoints; the earliest start
    // and latest end of their injection.
    double mx = 0, my = 0, mz = 0, start = 1e10, end = 0;
    for (const auto& w : wells) {
      // The depth of a well is the middle of its interval: ends at 2000 and 2200 count as 2100.
      mx += w->points[1][0], my += w->points[1][1], mz += 0.5 * (w->points[1][2] + w->points[2][2]);
      if (!w->injection.empty()) {
        // The first injection time is relative to the well's own reference time, so the two are
        // added before wells are compared.
        start = std::min(start, w->referenceTime + w->injection.front().t0);
        end = std::max(end, w->endTime);
      }
    }
    mx /= n, my /= n, mz /= n;
    g.SetEditField(0, n + 9, " ");
    g.SetEditField(1, n + 9, InjFormat("x=%.0f", mx));
    g.SetEditField(2, n + 9, InjFormat("y=%.0f", my));
    g.SetEditField(3, n + 9, InjFormat("z=%.0f", mz));
    help(n + 9, "X,Y,Z of injection point");
    g.SetReadOnly(0, n + 10, "Inj. Period");
    g.SetEditField(1, n + 10, InjDate(start));
    g.SetEditField(2, n + 10, InjDate(end));
    g.SetReadOnly(3, n + 10,
                  QString::asprintf("T=%.2f %s", end - start, s_->timeUnit.c_str()).toStdString());
    help(n + 10, "Date of injection peorid");
    g.SetReadOnly(0, n + 11, "Diffusivity");
    g.SetEditField(1, n + 11, "Dx=0.4m^2/s");
    g.SetEditField(2, n + 11, "Dy=0.4m^2/s");
    g.SetEditField(3, n + 11, "Dz=0.4m^2/s");
    help(n + 11, "Define anisotropic diffusivity");
    g.SetList(0, n + 12, "1:1D\n2: 2D\n3: 3D\n", 2);
    g.SetEditField(1, n + 12, "Q=1MPa");
    g.SetReadOnly(2, n + 12, " ");
    g.SetReadOnly(3, n + 12, " ");
    help(n + 12, "Injection pressure(Px)/rate(Q)/strength(q), period (T) of injection.");
    // Must agree with index 2 preselected in the list above. It also replaces the strength cell
    // just written and fills row n + 13.
    SetInjectionModel(3);
    g.SetButtonCell(0, n + 14, "P(t)|r..");
    g.SetEditField(1, n + 14, "nT=100");
    g.SetEditField(2, n + 14, "nR=10");
    g.SetReadOnly(3, n + 14, "");
    help(n + 14, "Draw P(t)");
    g.SetButtonCell(0, n + 15, "P(t,r)..");
    g.SetEditField(1, n + 15, "nT=100");
    g.SetEditField(2, n + 15, "nR=50");
    g.SetReadOnly(3, n + 15, "");
    help(n + 15, "Draw P(t,r)");
    g.SetReadOnly(0, n + 16, "Vis.Opt.");
    g.SetEditField(1, n + 16, "P_max=0.1MPa");
    g.SetEditField(2, n + 16, InjFormat("R_max=%.2f", s_->options.distanceMax));
    g.SetReadOnly(3, n + 16, "-");
    help(n + 16, "Parameters of visualization");
    g.SetReadOnly(0, n + 17, "Trg. front");
    g.SetReadOnly(1, n + 17, " ");
    g.SetReadOnly(2, n + 17, " ");
    g.SetButtonCell(3, n + 17, "Do..");
    help(n + 17, "Draw (R, D) with trigger front and back front vs time plots");
    g.SetPageTitle(n + 20,
                   "Forcast: probability-based models. (Reasenberg and Jones 1989; Ogata 1988)");
    g.SetList(0, n + 21, "0: RJ\n1: ETAS\n", 0);
    help(n + 21, "Select a model");
    g.SetReadOnly(0, n + 22, "a, b");
    g.SetEditField(1, n + 22, "?");
    g.SetEditField(2, n + 22, "1.0");
    g.SetButtonCell(3, n + 22, "Find..");
    help(n + 22, "a, b in GR-law. Find: estimate from entile data");
    g.SetReadOnly(0, n + 23, "p, c");
    g.SetEditField(1, n + 23, "1.0");
    g.SetEditField(2, n + 23, "0.1");
    g.SetButtonCell(3, n + 23, "Find..");
    help(n + 23, "p, c in Omori-Utsu-law. Find: estimate from entile data");
    g.SetReadOnly(0, n + 24, "Mu, cf");
    g.SetEditField(1, n + 24, "?");
    g.SetEditField(2, n + 24, "0.0");
    g.SetButtonCell(3, n + 24, "Find..");
    help(n + 24, "Mu, cf in ETAS. Find: estimate from entile data");
    g.SetReadOnly(0, n + 25, "K, alfa");
    g.SetEditField(1, n + 25, "?");
    g.SetEditField(2, n + 25, "1.0");
    help(n + 25, "K, alfa in ETAS. Find: estimate from entile data");
  }
  tsFilling_ = false;
  g.filling = false;
}

// Rewrites the strength cell and the parameter row below it for the chosen model. The same cell
// means different things per model (column 2 is L in 1D, Mu in 2D), and RunInjectionPressure reads
// by position, so both places have to change together.
void QZ_GridEQ::SetInjectionModel(int choice) {
  QZ_GridTPS& g = *inj_;
  const int n = int(s_->GetWellList().size());
  // The former flag is kept and put back at the end, because BuildInjection calls this while its
  // own filling is still going on.
  const bool was = g.filling;
  g.filling = true;
  auto help = [&](const char* text) {
    if (g.GetNumberCols() > 4) g.SetReadOnly(4, n + 13, text);
  };
  g.SetReadOnly(0, n + 13, " ");
  if (choice == 1) {
    g.SetEditField(1, n + 12, "Px=1MPa");
    g.SetEditField(1, n + 13, "Tchar=10s");
    g.SetEditField(2, n + 13, InjFormat("L=%.2f", s_->options.distanceMax));
    g.SetReadOnly(3, n + 13, "-");
    help("Tchar: characteristic time of pressure setup. (Shapiro et al. 1997)");
  } else if (choice == 2) {
    g.SetEditField(1, n + 12, "Q=2e-4m^3/s");
    g.SetEditField(1, n + 13, "H=10m");
    g.SetEditField(2, n + 13, "Mu=0.001 Pa*s");
    g.SetEditField(3, n + 13, "K=1e-14");
    help("H: Layer thickness, Mu: Viscosity of fluid, K: Permeability");
  } else {
    g.SetEditField(1, n + 12, "q=1 MPa");
    // The 3D model takes no further parameters; the cells become read-only dashes so that no value
    // of another model stays in them.
    g.SetReadOnly(1, n + 13, "-");
    g.SetReadOnly(2, n + 13, "-");
    g.SetReadOnly(3, n + 13, "-");
    help(" ");
  }
  g.filling = was;
}

void QZ_GridEQ::OnInjectionCheck(int row, bool on) {
  auto& wells = s_->wells;
  if (row >= 1 && row <= int(wells.size())) wells[row - 1]->selected = on ? 1 : 0;
}

// List indices 0, 1, 2 stand for models 1, 2, 3. A negative index, no choice, is ignored.
void QZ_GridEQ::OnInjectionChoice(int row, int index) {
  const int n = int(s_->GetWellList().size());
  if (n > 0 && row == n + 12 && index >= 0) SetInjectionModel(index + 1);
}

// Refreshes the length shown beside the two dates after either is edited. If a date cannot be
// read, InjectionPeriod has already told the user and the old length stays.
void QZ_GridEQ::OnInjectionEdit(int row, int col) {
  const int n = int(s_->GetWellList().size());
  if (n == 0 || row != n + 10 || (col != 1 && col != 2)) return;
  double a, b;
  if (!InjectionPeriod(a, b)) return;
  const bool was = inj_->filling;
  inj_->filling = true;
  inj_->SetReadOnly(3, row,
                    QString::asprintf("T=%.2f %s", b - a, s_->timeUnit.c_str()).toStdString());
  inj_->filling = was;
}

// Reads the two date cells into Julian days at midnight. The first result may already be written
// when the second date is refused, so callers must not use either value after false.
bool QZ_GridEQ::InjectionPeriod(double& a, double& b) {
  const int n = int(s_->GetWellList().size());
  const int P = kPageInjection;
  int y, m, d;
  for (int k = 0; k < 2; ++k) {
    const std::string t = CellText(P, n + 10, 1 + k);
    // Cleared first, so that parts the parser does not fill fail the range test below instead of
    // keeping the previous date's numbers.
    y = m = d = 0;
    ParseDate(t.c_str(), y, m, d);
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) {
      platform::MessageBox::Show("\"Inj. Period\" takes two dates y/m/d: \"" + t + "\" is none.",
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    }
    (k ? b : a) = JulianDayOfDate(y, m, d, 0, 0, 0, 0);
  }
  return true;
}

// Finds the command from the cell's row and column, with the row offsets of BuildInjection. The
// well rows and the row that adds wells come before the test for an empty list, because the first
// well has to be addable.
void QZ_GridEQ::RunInjection(int row, int col) {
  if (!s_ || buildState < 1) return;
  const int P = kPageInjection;
  auto& wells = s_->wells;
  const int n = int(wells.size());
  if (row >= 1 && row <= n && (col == 2 || col == 3)) {
    QZ_MultiVarObj* table = owner_->DocTable();
    const QZ_Well& w = *wells[row - 1];
    const int ok = col == 2 ? w.PressureTable(table) : w.InjectionTable(table);
    if (!ok) {
      platform::MessageBox::Show("The well's table does not fit in memory.");
      return;
    }
    owner_->ShowDocTable();
    return;
  }
  if (row == n + 1 && col == 0) {
    const std::string path = platform::FileDialog::AskOpen("Add injection well", "(*.inj)|*.inj||");
    if (path.empty()) return;
    std::string why;
    // The file's coordinates go through this sheet's projection, so the well ends up in the same
    // map metres as the injection points.
    if (!s_->AddWellFromFile(path, WellProjection(), s_->timeOrigin, &why)) {
      platform::MessageBox::Show("The well was not added: " + why,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
    // One more well moves every row below the list down by one, so the page is laid out again
    // rather than patched.
    BuildInjection();
    return;
  }
  if (row == n + 1 && col != 0) {
    const double* t = s_->GetColumn(s_->timeColumn);
    if (!t || s_->GetRowCount() < 1) return;
    const double tmin = s_->axisMin[s_->timeColumn], tmax = s_->axisMax[s_->timeColumn];
    // A quarter into the time axis, as a Julian day: with an axis of 0 to 400 days the virtual
    // well starts 100 days after the origin, and its second date is 500 days later.
    const double jd = s_->timeOrigin + (tmin + (tmax - tmin) / 4) * s_->timeScale / 86400.0;
    QZ_DateTime a, b;
    JulianDayToDateTime(jd, a, 0);
    JulianDayToDateTime(jd + 500, b, 0);
    auto w = std::make_unique<QZ_Well>();
    w->MakeVirtualWell(WellProjection(), a, b);
    s_->AddWell(std::move(w));
    BuildInjection();
    return;
  }
  if (n == 0) return;
  if (row == n + 4 && col == 3) {
    RunEventRates(P, row, false);
    return;
  }
  if (row == n + 5 && col == 3) {
    RunEventRates(P, row, true);
    return;
  }
  if ((row == n + 14 || row == n + 15) && col == 0) {
    RunInjectionPressure(row == n + 15);
    return;
  }
  if (row == n + 17 && col == 3) {
    double a, b;
    if (!InjectionPeriod(a, b)) return;
    const double tmin = s_->axisMin[s_->timeColumn];
    const double start = s_->timeOrigin + tmin * s_->timeScale / 86400.0;
    s_->overlayTable = owner_->DocTable();
    // These cells already hold map metres, filled from the wells' points, so no projection is
    // applied here, unlike in RunInjectionFront.
    for (int k = 0; k < 3; ++k) s_->injectionPoints[0][k] = CellValue(P, n + 9, 1 + k);
    s_->injectionPointCount = 1;
    // The axis start is subtracted in double before the value is narrowed. A Julian day near 2.46
    // million held in a float would resolve only a quarter of a day.
    s_->injectionStart = float(a - start);
    s_->injectionEnd = float(b - start);
    s_->diffusivity = float(CellValue(P, n + 11, 1));
    owner_->SetTpsMode(kPlotInjectionDistance);
    return;
  }
  if (row == n + 22 && col == 3) {
    if (!s_->RangeBValue(0, s_->GetRowCount() - 1)) {
      platform::MessageBox::Show("N<10, further processing is not available !");
      return;
    }
    owner_->SetTpsMode(kPlotMagnitudeFrequency);
  }
}

// Serves both the injection page and the PS-t page. The monthly form ignores the dT cell; the
// other form checks it before the document table is touched.
bool QZ_GridEQ::RunEventRates(int page, int row, bool monthly) {
  QZ_MultiVarObj* table = owner_->DocTable();
  const int n = s_->CountActiveWells();
  if (monthly) {
    s_->MonthlyRates(table);
  } else {
    // "dT=" with its time unit (none: the series' time unit), in days.
    std::string unit;
    const std::string text = CellText(page, row, 1);
    const double factor = ParseUnitFactor(text, &unit);
    // The number is brought to seconds and then to days: "dT=2 hour" is 2 * 3600 / 86400, about
    // 0.083 day. Without a unit the series' own scale replaces the factor.
    const double e = CellValue(page, row, 1) * (unit == "SI" ? s_->timeScale : factor) / 86400.0;
    if (!(e > 0) || !(e < 1e7)) {
      platform::MessageBox::Show(
          "\"dT=\" takes a positive time, as \"dT=1 day\": \"" + text + "\" is none.",
          platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    }
    // Only the PS-t page keeps the step in the series, where BuildPst takes its dT text from.
    if (page == kPagePst) s_->timeBin = float(e);
    // The larger of the present and the needed size is asked for, so a table that is already
    // bigger is not cut down. Three active wells need 2 * 3 + 6 = 12 columns.
    if (!table->Allocate(std::max(table->GetColumnCapacity(), 2 * n + 6),
                         std::max(table->GetRowCapacity(), 2000))) {
      platform::MessageBox::Show("The rate table does not fit in memory.");
      return false;
    }
    s_->IntervalRates(table, float(e));
  }
  owner_->ShowDocTable();
  return true;
}

// Tabulates P(t, r) into the document table, at once for a small grid and through a background job
// for a large one. Both ways use the same ranges, tabulation and finishing step, so they must stay
// in agreement.
void QZ_GridEQ::RunInjectionPressure(bool surface) {
  const int P = kPageInjection;
  const int n = int(s_->GetWellList().size());
  const int row = surface ? n + 15 : n + 14;
  const float rmax = float(CellValue(P, n + 16, 2));
  if (!(rmax > 0)) {
    platform::MessageBox::Show("\"R_max=\" takes a positive distance.");
    return;
  }
  s_->options.distanceMax = rmax;
  const double D = CellValue(P, n + 11, 1);
  // With no choice the index is negative and is clamped to 0, which gives model 1.
  const int model = std::clamp(ChoiceIndex(P, n + 12, 0), 0, 2) + 1;
  const int nT = CellInt(P, row, 1), nR = CellInt(P, row, 2);
  if (nT < 2 || nR < 2 || nT > 10000 || nR > 10000 || !(D > 0)) {
    platform::MessageBox::Show("nT and nR take 2 .. 10000 steps and Dx a positive diffusivity.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  double a, b;
  if (!InjectionPeriod(a, b)) return;
  const double tmin = s_->axisMin[s_->timeColumn], tmax = s_->axisMax[s_->timeColumn];
  const double start = s_->timeOrigin + tmin * s_->timeScale / 86400.0;
  const double ts = a - start, te = b - start;
  const double T = (te - ts) * s_->timeScale;
  // Time in the table counts from the start of injection. With an axis of 0 to 200 days, injection
  // from day 50 and nT = 100, the range is -50 to 150 in steps of 2.
  const std::string tRange = QString::asprintf("%f, %f, %f %s", -ts, tmax - tmin - ts,
                                               (tmax - tmin) / nT, s_->timeUnit.c_str())
                                 .toStdString();
  const std::string rRange = QString::asprintf("%f, %f, %f %s", 0.0, double(rmax),
                                               double(rmax) / nR, s_->spaceUnit.c_str())
                                 .toStdString();
  InjPressureArgs args;
  args.model = model;
  args.timeScale = s_->timeScale;
  args.spaceScale = s_->spaceScale;
  if (model == 1) {
    const double L = CellValue(P, n + 13, 2) * s_->spaceScale * 1.0248;
    if (L < 1e-5) return;
    // The order Pressure1D expects: t, r, L, Px, Tchar, D, T. The two leading zeros are places for
    // t and r.
    const double v[7] = {0, 0, L, CellValue(P, n + 12, 1), CellValue(P, n + 13, 1), D, T};
    std::copy(v, v + 7, args.p);
  } else if (model == 2) {
    // The order for Pressure2D: t, r, Mu, K, D, Q, H, T. It follows the formula, not the order of
    // the cells on the page.
    const double v[8] = {0,
                         0,
                         CellValue(P, n + 13, 2),
                         CellValue(P, n + 13, 3),
                         D,
                         CellValue(P, n + 12, 1),
                         CellValue(P, n + 13, 1),
                         T};
    std::copy(v, v + 8, args.p);
  } else {
    const double v[5] = {0, 0, CellValue(P, n + 12, 1), D, T};
    std::copy(v, v + 5, args.p);
  }
  QZ_FormulaLabels labels;
  labels.first = "t";
  labels.second = "r";
  labels.result = "P,MPa";
  QZ_MultiVarObj* table = owner_->DocTable();
  // The table takes the rows and columns asked for (the ranges' points and a
  // margin), not a square of the larger count: nT = 10000 and nR = 2 make
  // 10004 x 6 cells, not 10004 x 10004.
  const bool vsFirst = !surface && nT > nR;
  const int rows = (vsFirst ? nT : nR) + 4, columns = (vsFirst ? nR : nT) + 4;
  if ((long long)columns * rows > QZ_MultiVarObj::kMaxCells) {
    platform::MessageBox::Show("The table does not fit in memory.");
    return;
  }
  // The tabulation: the table's rows over the first range, a column for
  // each value of the second; t is the formula's first argument, r its second.
  auto tabulate = [vsFirst, tRange, rRange, labels](QZ_MultiVarObj* t, QZ_FormulaFn f,
                                                    QZ_FormulaArgs* a) {
    return vsFirst ? t->TabulateFunctionVsFirst(f, a, labels, tRange.c_str(), rRange.c_str(), 0)
                   : t->TabulateFunctionVsSecond(f, a, labels, rRange.c_str(), tRange.c_str());
  };
  // The limit ends up in MPa like the table: "500 kPa" gives 500 * 1e3 / 1e6 = 0.5, and a number
  // without a unit is taken as MPa already.
  double pmax = CellValue(P, n + 16, 1);
  {
    std::string unit;
    const double f = ParseUnitFactor(CellText(P, n + 16, 1), &unit);
    if (unit != "SI") pmax *= f / 1e6;  // MPa
  }
  auto finish = [pmax](QZ_MultiVarObj* t, int cols) {
    // The tabulation counts its rows in the columns; the table shows them.
    if (t->columnCount > 0) t->dataRowCount = t->GetColumnVar(0)->count;
    // Column 0 holds the row variable and keeps its own range. The pressure columns all get 0 to
    // pmax, so that their curves share one scale.
    for (int c = 1; c < cols && c < t->columnCount; ++c) {
      t->GetColumnVar(c)->vmin = 0;
      t->GetColumnVar(c)->vmax = pmax;
    }
  };
  // As the tabulation takes them: the rows' and the columns' values (the
  // table holds more than either range, so its capacity does not cut them).
  const QZ_Range rowRange(vsFirst ? tRange : rRange, rows);
  // One column fewer than the table has, because the first is taken by the row variable.
  const QZ_Range colRange(vsFirst ? rRange : tRange, columns - 1);
  const int nRows = rowRange.count, nCols = colRange.count;
  if ((long long)nRows * std::max(nCols, 0) <= kInjectionOnWindow) {
    if (!table->Allocate(columns, rows)) {
      platform::MessageBox::Show("The table does not fit in memory.");
      return;
    }
    const int cols = tabulate(table, InjPressure, &args);
    finish(table, cols);
    owner_->ShowDocTable();
    return;
  }
  // More than a moment's work: the values on the worker, in the order the
  // tabulation asks for them; the table is filled from them at the end.
  auto values = std::make_shared<std::vector<double>>();
  // Turns null if the sheet is closed while the job runs; the finishing function tests it before
  // using the sheet.
  QPointer<QZ_GridEQ> self(this);
  platform::BackgroundJob::Start(
      "Injection pressure",
      [values, args, rowRange, colRange, nRows, nCols, vsFirst](platform::JobControl& control) {
        // A working copy, since the captured block is const inside the lambda and each evaluation
        // writes t and r.
        InjPressureArgs a = args;
        values->reserve(std::size_t(nRows) * std::size_t(nCols));
        for (int k = 0; k < nRows; ++k) {
          control.SetProgress(k, nRows);
          control.ThrowIfStopped();
          const double row = rowRange.GetValue(k) * rowRange.unitFactor;
          for (int p = 0; p < nCols; ++p) {
            const double col = colRange.GetValue(p) * colRange.unitFactor;
            // Whichever variable runs down the rows, t must be the first argument and r the
            // second.
            a.first = vsFirst ? row : col;
            a.second = vsFirst ? col : row;
            values->push_back(InjPressure(&a));
          }
        }
      },
      [self, values, tabulate, finish, columns, rows](const platform::JobOutcome& out) {
        if (!self || out.stopped) return;
        if (!out.error.empty()) {
          platform::MessageBox::Show(out.error, platform::MB_OK | platform::MB_ICONEXCLAMATION);
          return;
        }
        // The table is fetched and sized only now, so a stopped or failed job leaves the one on
        // show as it was.
        QZ_MultiVarObj* t = self->owner_->DocTable();
        if (!t || !t->Allocate(columns, rows)) {
          platform::MessageBox::Show("The table does not fit in memory.");
          return;
        }
        InjPressureReplay replay;
        replay.values = values.get();
        const int cols = tabulate(t, InjPressureReplayed, &replay);
        finish(t, cols);
        // Catches a tabulation that asked for fewer values than were computed, which would mean
        // that the two loops no longer match.
        if (replay.next != values->size())
          platform::MessageBox::Show("The pressure table did not take every value computed.",
                                     platform::MB_OK | platform::MB_ICONEXCLAMATION);
        self->owner_->ShowDocTable();
      },
      this);
}
