// Tide tables: the own solid-earth tide in the ocean-tide library's table,
// the own series, the library's series and the two side by side.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"
#include "tides/SolidTides.h"

namespace {
// SolidSeriesRows keeps its count strictly below this cap by widening the step; CompareSolidOcean
// cuts the span at it and keeps the step.
constexpr int kOwnRowCap = 59800;
constexpr int kOceanRowCap = 540000;

const char* TideKindDescription(int kind) {
  switch (kind) {
    case 1: return "Solid tides + ocean load";
    case 2: return "Solid tides";
    case 3: return "ocean load";
    default: return "";
  }
}

// Display scale of a column of the 21-column tide table.
double TideTableScale(int col) {
  if ((col >= 1 && col <= 3) || col == 17) return 1000.0;
  if (col == 12) return 1e8;
  return 1e9;
}

// Rows of a span at a step, capped; spans beyond the int range are capped too.
int TideRowsCapped(int days, int step, int cap) {
  const double n = std::trunc(double(days) * 1440.0 / double(step));
  return int(std::min(n, double(cap)));
}

// Fills row q of a 21-column table from a mode-1 record (SI units).
void TideTableRow(const QZ_TideRecord& t, double** table, int q) {
  table[1][q] = t.v[QZ_TideRecord::kEast];
  table[2][q] = t.v[QZ_TideRecord::kNorth];
  table[3][q] = t.v[QZ_TideRecord::kUp];
  table[4][q] = t.v[QZ_TideRecord::kEew];
  table[5][q] = t.v[QZ_TideRecord::kEns];
  table[6][q] = t.v[QZ_TideRecord::kEzz];
  table[7][q] = t.v[QZ_TideRecord::kExy];
  table[8][q] = t.v[QZ_TideRecord::kExz];
  table[9][q] = t.v[QZ_TideRecord::kEyz];
  table[10][q] = t.v[QZ_TideRecord::kVolumetric] - t.v[QZ_TideRecord::kEzz];
  table[11][q] = t.v[QZ_TideRecord::kVolumetric];
  table[12][q] = t.v[QZ_TideRecord::kGravity];
}
}  // namespace

// Changes the caller's step in place. For 365 days at 5 minutes the count is 105120, so the step
// becomes 10 and the result 52560. The count always stays below the cap, never equal to it. For a
// span or step below 1 it returns 0 and leaves the step alone, which also keeps zero out of the
// division.
int QZ_SolidTides::SolidSeriesRows(int days, int& stepMinutes) {
  if (days < 1 || stepMinutes < 1) return 0;
  while (std::trunc(double(days) * 1440.0 / stepMinutes) >= kOwnRowCap) stepMinutes *= 2;
  return int(std::trunc(double(days) * 1440.0 / stepMinutes));
}

std::string QZ_SolidTides::SiteSpanError(double latitude, double longitude, int days,
                                         int stepMinutes) {
  // The finite test is needed because a NaN compares false with both limits and would pass them.
  // Longitude has no range test, only the finite one. The first failing test decides the message.
  if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
    return platform::StrFormat("The latitude %g is outside -90 to 90 degrees.", latitude);
  if (!std::isfinite(longitude)) return "The longitude is not a number.";
  if (days < 1) return platform::StrFormat("The span of %d days is not a positive count.", days);
  if (stepMinutes < 1)
    return platform::StrFormat("The step of %d minutes is below one minute.", stepMinutes);
  return {};
}

// Reads column 0 and writes columns 1 to 12, so the offsets must be filled before the call. With a
// table but no rows the record is left as it was.
void QZ_SolidTides::SolidTideTable(double latitude, double longitude, double height,
                                   QZ_DateTime instant, float zone, QZ_TideRecord& out,
                                   double** table, int rows) {
  if (!table) {
    SolidTideAt(latitude, longitude, height, instant, zone, out, 2);
    return;
  }
  if (rows < 1) return;
  const double jd = JulianDayOfDateTime(instant, zone);
  // Rows are independent: each thread evaluates with a model of its own
  // (the evaluation keeps the day it computes).
#pragma omp parallel
  {
    // Copied inside the parallel region so that each thread owns one; sharing this object would
    // let threads overwrite each other's day.
    QZ_SolidTides model(*this);
#pragma omp for schedule(static)
    for (int q = 0; q < rows; ++q) {
      QZ_DateTime ut;
      // The zone was already applied in jd, so the instants from here on are universal time and go
      // on with zone 0; passing the zone again would shift them twice.
      JulianDayToDateTime(jd + table[0][q], ut, 0.0f);
      // A fresh zeroed record per row. If SolidTideAt refuses an instant, the row becomes zeros
      // rather than a repeat of another row's values.
      QZ_TideRecord t;
      model.SolidTideAt(latitude, longitude, height, ut, 0.0f, t, 1);
      TideTableRow(t, table, q);
    }
  }
  QZ_DateTime last;
  JulianDayToDateTime(jd + table[0][rows - 1], last, 0.0f);
  // The records above are local to the threads, so the last row is evaluated once more to hand it
  // to the caller.
  SolidTideAt(latitude, longitude, height, last, 0.0f, out, 1);
}

void QZ_SolidTides::SolidTideSeries(double latitude, double longitude, double height,
                                    QZ_DateTime instant, float zone, int days, int stepMinutes,
                                    QZ_MultiVarObj* table) {
  if (!table) return;
  const double jd = JulianDayOfDateTime(instant, zone);
  int step = stepMinutes;
  // Widens the local step only. A caller that needs the step really used must call SolidSeriesRows
  // itself.
  const int n = SolidSeriesRows(days, step);
  if (!table->Allocate(19, n)) {
    platform::Log(platform::LogLevel::Error, "solid tide series: no room for %d rows", n);
    // Leaves the table with no rows to show, so an earlier content is not taken for this series.
    table->dataRowCount = 0;
    return;
  }
  double** c = table->GetColumns();
  const double span = double(days) * 1440.0;
  // Row 0 is the start and the end of the span is not a row: one day at 60 minutes gives 24 rows,
  // the last at 23 hours.
  int rows = 0;
  while (rows < n && double(rows) * step < span) ++rows;
#pragma omp parallel
  {
    QZ_SolidTides model(*this);
#pragma omp for schedule(static)
    for (int i = 0; i < rows; ++i) {
      // modelStep turns minutes into days, by default 1/1440: row 3 at a 10-minute step lies at 30
      // / 1440 = 0.02083 days.
      const double offset = double(i) * step * modelStep;
      QZ_DateTime ut;
      JulianDayToDateTime(jd + offset, ut, 0.0f);
      QZ_TideRecord t;
      model.SolidTideAt(latitude, longitude, height, ut, 0.0f, t, 1);
      c[0][i] = offset;
      c[1][i] = t.v[QZ_TideRecord::kEast] * 1000;
      c[2][i] = t.v[QZ_TideRecord::kNorth] * 1000;
      c[3][i] = t.v[QZ_TideRecord::kUp] * 1000;
      c[4][i] = t.v[QZ_TideRecord::kEew] * 1e9;
      c[5][i] = t.v[QZ_TideRecord::kEns] * 1e9;
      c[6][i] = t.v[QZ_TideRecord::kEzz] * 1e9;
      c[7][i] = t.v[QZ_TideRecord::kExy] * 1e9;
      c[8][i] = t.v[QZ_TideRecord::kExz] * 1e9;
      c[9][i] = t.v[QZ_TideRecord::kEyz] * 1e9;
      c[10][i] = t.v[QZ_TideRecord::kTiltNS] * 1e9;
      c[11][i] = t.v[QZ_TideRecord::kTiltEW] * 1e9;
      // Areal strain as the sum of the two horizontal normal strains. Column 14 is skipped here
      // because it needs the neighbouring rows, which other threads may not have written yet.
      c[12][i] = (t.v[QZ_TideRecord::kEew] + t.v[QZ_TideRecord::kEns]) * 1e9;
      c[13][i] = t.v[QZ_TideRecord::kVolumetric] * 1e9;
      c[15][i] = t.v[QZ_TideRecord::kGravity] * 1e8;
    }
  }
  // The rate of the vertical displacement, mm per hour; the ends repeat
  // their neighbours.
  if (rows >= 3) {
    // A central difference over two steps, in mm: dividing by 2 * step minutes and multiplying by
    // 60 gives the factor 30 / step. At a 10-minute step a change of 2 mm between the neighbours
    // is 6 mm per hour. It needs a row on both sides, hence the minimum of three rows.
    for (int i = 1; i + 1 < rows; ++i) c[14][i] = (c[3][i + 1] - c[3][i - 1]) * 30.0 / step;
    c[14][0] = c[14][1];
    c[14][rows - 1] = c[14][rows - 2];
  }
  table->columnCount = 16;
  table->dataRowCount = rows;
  QZ_Var1D* v = table->GetVariables();
  struct Col {
    const char* name;
    const char* unit;
    double range;
    int plot;
  };
  // The order must follow the columns filled above, as entry k names, scales and labels column k.
  // The range is applied as plus and minus, except for time, which runs from 0 to the number of
  // days.
  static const Col kCols[16] = {
      {"Time", "day", 0, 1},      {"ew", "mm", 250, 2},     {"ns", "mm", 250, 2},
      {"ud", "mm", 250, 2},       {"Exx", "1e-9", 50, 0},   {"Eyy", "1e-9", 50, 0},
      {"Ezz", "1e-9", 50, 0},     {"Exy", "1e-9", 50, 0},   {"Exz", "1e-9", 100, 0},
      {"Eyz", "1e-9", 50, 0},     {"TLns", "nRad", 100, 0}, {"TLew", "nRad", 100, 0},
      {"Ea", "1e-9", 50, 0},      {"Ev", "1e-9", 50, 0},    {"d(ud)/dt", "mm/hour", 500, 0},
      {"Gv(up+)", "uGal", 200, 0}};
  v[0].Set(rows, 0, days, kCols[0].name, kCols[0].unit, kCols[0].plot);
  for (int k = 1; k < 16; ++k)
    v[k].Set(rows, -kCols[k].range, kCols[k].range, kCols[k].name, kCols[k].unit, kCols[k].plot);
  const std::string when = FormatDateTime(instant, zone);
  table->header[0] = platform::StrFormat("Solid tide at (lo=%.4fd, la=%.4fd, H=%.0fm), from %s",
                                         longitude, latitude, height, when.c_str());
  table->header[1] = "Convention: ST, UP & extension positive, checked with Gotic2";
  table->headerCount = 2;
  // Stored past headerCount, so it is not one of the counted header lines.
  table->header[2] = when;
}

bool QZ_SolidTides::OceanTideSeries(double latitude, double longitude, double height,
                                    QZ_DateTime instant, float zone, int days, int stepMinutes,
                                    QZ_MultiVarObj* table, int waveGroup, int kind) {
  if (!table) return false;
  const std::string bad = SiteSpanError(latitude, longitude, days, stepMinutes);
  if (!bad.empty()) {
    platform::Log(platform::LogLevel::Warning, "ocean tide series: %s", bad.c_str());
    return false;
  }
  // Here a long span is cut and the step kept: at 1 minute the cap of 540000 rows is reached after
  // 375 days.
  const int n = TideRowsCapped(days, stepMinutes, kOceanRowCap);
  // More columns are allocated than shown: the prediction works on a 21-column table, so columns 0
  // to 20 must exist although columnCount is 20.
  if (n < 1 || !table->Allocate(24, n)) return false;
  table->columnCount = 20;
  table->dataRowCount = 0;  // nothing to show until the prediction filled it
  double** c = table->GetColumns();
  // PredictOceanTide expects its caller to fill the offsets, so this comes first. At a 10-minute
  // step row 144 is exactly one day.
  for (int i = 0; i < n; ++i) c[0][i] = double(stepMinutes) * i / 1440.0;
  QZ_TideRecord rec;
  if (!PredictOceanTide(latitude, longitude, height, instant, zone, rec, waveGroup, kind, c, n,
                        stepMinutes))
    return false;
  // Scales in place, so it must run once only and after the prediction. Starting at 1 leaves the
  // time column in days.
  for (int k = 1; k <= 19; ++k) {
    const double scale = TideTableScale(k);
    for (int i = 0; i < n; ++i) c[k][i] *= scale;
  }
  QZ_Var1D* v = table->GetVariables();
  static const char* const kNames[20] = {"Time", "EW",   "NS",   "UD",    "Eew",    "Ens", "Ezz",
                                         "Exy",  "Exz",  "Eyz",  "Earea", "Ecubic", "GV",  "TLns",
                                         "TLew", "DVns", "DVew", "Az",    "Eaz",    "TLaz"};
  v[0].Set(n, 0, days, "Time", "day", 1);
  for (int k = 1; k < 20; ++k) {
    const char* unit = k <= 3 || k == 17               ? "mm"
                       : k == 12                       ? "uG"
                       : k == 13 || k == 14 || k == 19 ? "nRad"
                                                       : "E-9";
    // The three tests name different columns, so their order does not matter; columns named by
    // none keep 50.
    double range = 50;
    if (k <= 3 || k == 17) range = 250;
    if (k == 8 || k == 13 || k == 14 || k == 19) range = 100;
    if (k == 12 || k == 15 || k == 16) range = 200;
    v[k].Set(n, -range, range, kNames[k], unit, k <= 3 ? 2 : 0);
  }
  // Set only now, so that every failure return above leaves the table with no rows.
  table->dataRowCount = n;
  table->header[0] =
      platform::StrFormat("Predicted tide at (lo=%.4fd, la=%.4fd, H=%.0fm), from %s using Gotic2",
                          longitude, latitude, height, FormatDateTime(instant, zone).c_str());
  table->header[1] = "Convention: Tilt: U-n, U-e, ST: extension positive";
  table->header[2] = WaveDescription(waveGroup);
  table->header[3] = TideKindDescription(kind);
  table->headerCount = 4;
  table->header[4] = FormatDateTime(instant, 0);
  return true;
}

bool QZ_SolidTides::CompareSolidOcean(double latitude, double longitude, double height,
                                      QZ_DateTime instant, float zone, int days, int stepMinutes,
                                      QZ_MultiVarObj* table, int waveGroup, int kind) {
  if (!table) return false;
  const std::string bad = SiteSpanError(latitude, longitude, days, stepMinutes);
  if (!bad.empty()) {
    platform::Log(platform::LogLevel::Warning, "tide comparison: %s", bad.c_str());
    return false;
  }
  // Unlike the own series, the step is not widened: 100 days at 1 minute would be 144000 rows and
  // is cut to 59800, about 41.5 days.
  const int n = TideRowsCapped(days, stepMinutes, kOwnRowCap);
  if (n < 1 || !table->Allocate(24, n)) return false;
  table->columnCount = 23;
  table->dataRowCount = 0;
  // A separate 21-column table, because the result interleaves the two sources and cannot be
  // handed to the prediction directly. The pointers in w stay valid only while work is not
  // resized.
  std::vector<std::vector<double>> work(21, std::vector<double>(std::size_t(n), 0.0));
  std::vector<double*> w;
  for (auto& col : work) w.push_back(col.data());
  for (int i = 0; i < n; ++i) w[0][i] = double(stepMinutes) * i / 1440.0;
  QZ_TideRecord rec;
  if (!PredictOceanTide(latitude, longitude, height, instant, zone, rec, waveGroup, kind, w.data(),
                        n, stepMinutes))
    return false;
  double** c = table->GetColumns();
  for (int i = 0; i < n; ++i) c[0][i] = w[0][i];
  // Column k goes to 2k - 1 here and to 2k for the own tide, so EW fills 1 and 2 and the last pair
  // 21 and 22. This copy must finish before SolidTideTable runs, which overwrites the same work
  // columns.
  for (int k = 1; k <= 11; ++k) {
    const double scale = TideTableScale(k);
    for (int i = 0; i < n; ++i) c[2 * k - 1][i] = w[k][i] * scale;
  }
  // Reuses the offsets in w[0], so both sources are evaluated at the same instants. It takes
  // neither waveGroup nor kind: the "s." columns stay the same whatever is chosen for the library,
  // and only matching choices make the pairs comparable.
  SolidTideTable(latitude, longitude, height, instant, zone, rec, w.data(), n);
  for (int k = 1; k <= 11; ++k) {
    const double scale = TideTableScale(k);
    for (int i = 0; i < n; ++i) c[2 * k][i] = w[k][i] * scale;
  }
  QZ_Var1D* v = table->GetVariables();
  static const char* const kNames[11] = {"EW",  "NS",  "UD",  "Eew",   "Ens", "Ezz",
                                         "Exy", "Exz", "Eyz", "Earea", "Ev"};
  v[0].Set(n, 0, days, "Time", "day", 1);
  for (int k = 1; k <= 11; ++k) {
    const char* unit = k <= 3 ? "mm" : "E-9";
    const double range = k <= 3 ? 250 : k == 8 ? 100 : 50;
    const int plot = k == 8 ? 2 : 0;
    const std::string g = std::string("g.") + kNames[k - 1];
    const std::string s = std::string(k == 9 ? "S." : "s.") + kNames[k - 1];
    v[2 * k - 1].Set(n, -range, range, g.c_str(), unit, plot);
    v[2 * k].Set(n, -range, range, s.c_str(), unit, plot);
  }
  table->dataRowCount = n;
  table->header[0] = platform::StrFormat(
      "Predicted tide at (Lo=%.4fd, la=%.4fd, H=%.0fm), from %s: SolidTides(s.) vs Gotic2(g.)",
      longitude, latitude, height, FormatDateTime(instant, zone).c_str());
  table->header[1] = "Convention: Tilt: U-n, U-e, ST: extension positive";
  table->header[2] = WaveDescription(waveGroup);
  table->header[3] = TideKindDescription(kind);
  table->headerCount = 4;
  table->header[4] = FormatDateTime(instant, 0);
  return true;
}
