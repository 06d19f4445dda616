// The time-to-failure commands of the " PS-t " page that run the
// critical-point analysis: the synthetic tests on the model curve of the
// block's parameter rows, and the fits and extrapolations of the series'
// cumulative energy.
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "numerics/Funct.h"
#include "platform/CLocale.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointProcCPB.h"
#include "seismicity/ui/StatDialog.h"

namespace pst_critical {

// Four or five numbers into a format without texts.
std::string Fmt(const char* f, double a, double b, double c, double d, double e = 0) {
  platform::CNumericScope cl;
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d, e);
  return buf;
}

}  // namespace pst_critical

bool QZ_GridEQ::RunCriticalPoint(int choice) {
  if (choice < 3 || choice > 7) return false;
  const int P = kPagePst, R = periodicRow_ + 13;
  // The range text: after the "=" of the first parameter row's cell 1.
  std::string range = CellText(P, R + 1, 1);
  if (const auto eq = range.find('='); eq != std::string::npos && eq < 3)
    range = range.substr(eq + 1);
  QZ_Range r(range, 10000);
  const int n = r.count;
  if (n < 3) return true;
  std::vector<double> t(static_cast<std::size_t>(n)), E(static_cast<std::size_t>(n));
  QZ_PointProc_CPB cpb;
  cpb.timeUnitText = s_->timeUnit;
  cpb.title = s_->title;
  cpb.description = s_->sourceTitle;
  QZ_MultiVarObj table;
  if (choice == 3 || choice == 5) {
    // The model curve of the rows: y = f(x) of the log-periodic exponential
    // law; times (1 - x) 1000, energies y 10000, in time order.
    double q[6] = {0,
                   CellValue(P, R + 2, 1),
                   CellValue(P, R + 2, 2),
                   CellValue(P, R + 2, 3),
                   CellValue(P, R + 3, 1),
                   CellValue(P, R + 3, 2)};
    for (int i = 0; i < n; ++i) {
      q[0] = r.GetValue(i);
      t[std::size_t(n - 1 - i)] = (1 - q[0]) * 1000;
      E[std::size_t(n - 1 - i)] = QZ_Funct::LogPeriodicExp(q) * 10000;
    }
    if (choice == 3)
      cpb.NormalizedEnergyCurves(t.data(), E.data(), n, 0, 1000, 0, 10000, range, &table);
    else
      cpb.SelfSimilarExtrapolationRGS(t.data(), E.data(), n, (1 - CellValue(P, R + 3, 3)) * 1000,
                                      &table, 50, -1.0f);
  } else {
    // The series' cumulative energy sum 10^(c + q M) at the times
    // (1 - r_j) S after the start of the time selection.
    const double* tc = s_->GetColumn(s_->timeColumn);
    const double* m = s_->GetColumn(s_->magnitudeColumn);
    const int rows = s_->GetRowCount();
    if (!tc || !m || rows < 2) return true;
    const auto [lo, hi] = std::minmax_element(tc, tc + rows);
    const double S = *hi - *lo;
    if (!(S > 0)) return true;
    for (int j = 0; j < n; ++j) t[std::size_t(n - 1 - j)] = (1 - r.GetValue(j)) * S;
    std::fill(E.begin(), E.end(), 0.0);
    s_->CumulativeEnergyCurve(t.data(), E.data(), n, s_->momentC, s_->momentQ);
    const double Tk = (1 - CellValue(P, R + 3, 3)) * S;
    std::string line1;
    if (choice == 4) {
      cpb.NormalizedEnergyCurves(t.data(), E.data(), n, 0, S, 0, E[std::size_t(n - 1)], range,
                                 &table);
      line1 = pst_critical::Fmt("Data: @, T(%.2f, %.2f), E=10^(%.2f + %.2f)\n", *lo, *hi,
                                s_->momentC, s_->momentQ);
    } else {
      const int nMC = CellInt(P, R + 3, 1);
      const float err = float(CellValue(P, R + 3, 2));
      if (nMC < 2)
        cpb.SelfSimilarExtrapolationNGS(t.data(), E.data(), n, Tk, &table);
      else if (choice == 6)
        cpb.SelfSimilarExtrapolationRGS(t.data(), E.data(), n, Tk, &table, nMC, err);
      else
        cpb.EnergyRateMonteCarlo(t.data(), E.data(), n, Tk, &table, nMC, err);
      line1 = pst_critical::Fmt("Data: @, T(%.2f, %.2f), E=10^(%.2f + %.2f), tk=%.2f\n", *lo, *hi,
                                s_->momentC, s_->momentQ, Tk);
    }
    // The series title in place of the mark.
    const auto at = line1.find('@');
    if (at != std::string::npos) line1.replace(at, 2, s_->title);
    if (table.headerCount + 2 <= QZ_MultiVarObj::kHeaderSlots) {
      table.header[std::size_t(table.headerCount++)] = line1;
      table.header[std::size_t(table.headerCount++)] =
          "START_TIME: " + FormatJulianDay(s_->timeOrigin, 0);
    }
  }
  owner_->ShowTable(table);
  SetCellText(P, R, 4, table.header[std::size_t(std::min(table.headerCount, 4) - 1)]);
  return true;
}
