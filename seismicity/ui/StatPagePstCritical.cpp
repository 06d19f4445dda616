// The time-to-failure commands of the " PS-t " page that run the
// critical-point analysis: the model curves of the block's parameter rows,
// the synthetic tests on them, and the fits and extrapolations of the
// series' cumulative energy. Results go into the document table.
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Range.h"
#include "core/Tabulate.h"
#include "numerics/Funct.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "seismicity/PSdata.h"
#include "seismicity/PointProcCPB.h"
#include "seismicity/ui/StatDialog.h"

namespace pst_critical {

// Four or five numbers into a format without texts.
std::string Fmt(const char* f, double a, double b, double c, double d, double e = 0) {
  // The scope object stays alive until the return, so the snprintf below runs inside it.
  platform::CNumericScope cl;
  char buf[256];
  // Formats with fewer than five conversions are allowed, since C ignores surplus arguments;
  // callers fill the unused places with 0. The text is cut at 255 characters and is always
  // terminated.
  std::snprintf(buf, sizeof buf, f, a, b, c, d, e);
  return buf;
}

// The model's parameter vector behind the tabulation's argument: p[0] is x.
struct ModelArgs : QZ_FormulaArgs {
  // The function reads the whole array: x in p[0] and its parameters from p[1] on. The pointer
  // must be set before the tabulation starts, because Evaluate calls it without a test.
  double (*model)(double*) = nullptr;
  double p[6] = {0, 0, 0, 0, 0, 0};
};

// The callback given to TabulateFunction. The downcast holds because RunCriticalPoint passes a
// ModelArgs; another QZ_FormulaArgs must not be used with it. Each call overwrites p[0] and leaves
// the parameters as they are.
double Evaluate(QZ_FormulaArgs* args) {
  auto* a = static_cast<ModelArgs*>(args);
  a->p[0] = a->first;
  return a->model(a->p);
}

// The three parameter rows of a method: name, cells 1-3 and help of each.
struct Labels {
  // Pointers to string literals, so the tables own nothing and their texts last as long as the
  // program.
  const char* cells[3][5];
};

// The tables are built at the first call and live on, so the returned reference stays valid.
// Choices 2 and 3 have no case of their own and share the default table.
const Labels& LabelsOf(int choice) {
  static const Labels kAmr{
      {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {"a,b", "a=1.0", "b=-1.0", "-", "a1,a2,fai of the model"},
       {"m", "m=0.3", "-", "-", "Alfa and Omg of the model"}}};
  static const Labels kRgs{
      {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {"a1,a2,fai", "a1=-0.97", "a2=0.05", "c=2.36", "a1,a2,fai of the model"},
       {"alf, omg", "alf=0.3", "omg=5.0", " ", "Alfa and Omg of the model"}}};
  static const Labels kSelfSimilar{
      {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {"a,b,c", "a=0.02", "b=0.1", "c=-6.0", "a,b,c of the model"},
       {"alf, omg", "alf=0.8", "omg=5.0", " ", "Alfa and Omg of the model"}}};
  static const Labels kFitting{
      {{"N.T.", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {" ", " ", " ", " ", " "},
       {" ", " ", " ", " ", " "}}};
  static const Labels kTestPrediction{
      {{"Time", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {"a,b,c", "a=0.02", "b=0.1", "c=-6.0", "a,b,c of the model"},
       {"alf, omg", "alf=0.8", "omg=5.0", "x=0.2", "Alfa and Omg of the model"}}};
  static const Labels kPrediction{
      {{"Time", "t=0.01,1,*=1.02", "", "", "Discretization of time to failure"},
       {" ", " ", " ", " ", " "},
       {" ", "nMC=50", "e=0.01", "x=0.2 ", "MC simulation"}}};
  switch (choice) {
    case 0: return kAmr;
    case 1: return kRgs;
    case 4: return kFitting;
    case 5: return kTestPrediction;
    case 6:
    case 7: return kPrediction;
    default: return kSelfSimilar;
  }
}

}  // namespace pst_critical

// Rewrites the rows periodicRow_ + 14 to + 16, the ones RunCriticalPoint reads as R + 1 to R + 3.
// The cell order of the tables and the cell numbers read there must therefore change together.
void QZ_GridEQ::RelabelCriticalRows(int choice) {
  if (choice < 0 || choice > 7) return;
  const pst_critical::Labels& l = pst_critical::LabelsOf(choice);
  // The old value is put back at the end instead of false, so that a call made during a larger
  // fill does not end that fill's protection.
  const bool was = filling_;
  filling_ = true;
  for (int k = 0; k < 3; ++k) {
    const char* const* c = l.cells[k];
    Row(kPagePst, periodicRow_ + 14 + k, c[0], c[1], c[2], c[3], c[4]);
  }
  filling_ = was;
}

// False means that the command could not start: a choice out of range, no series or no table. Once
// the range is read the result is true, even when a message ended the run, so true does not mean
// that a result was shown.
bool QZ_GridEQ::RunCriticalPoint(int choice) {
  if (choice < 0 || choice > 7 || !s_) return false;
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table) return false;
  const int P = kPagePst, R = periodicRow_ + 13;
  // The range text: after the "=" of the first parameter row's cell 1.
  std::string range = CellText(P, R + 1, 1);
  // The "=" counts as the end of a name just within the first three characters. "t=0.01,1,*=1.02"
  // has it at 1 and becomes "0.01,1,*=1.02"; the same range typed without "t=" has its first "="
  // at 8, in the step, and stays whole.
  if (const auto eq = range.find('='); eq != std::string::npos && eq < 3)
    range = range.substr(eq + 1);
  QZ_Range r(range, 10000);
  // CriticalEnergyCurve refuses fewer than three values too, but silently, so the user has to be
  // told here.
  if (r.count < 3) {
    platform::MessageBox::Show("Give at least three times to failure as \"t=first, last, step\".");
    return true;
  }
  // These choices compute from the parameter rows alone. Choices 4, 6 and 7 work on the energy of
  // the series' events.
  if (choice <= 3 || choice == 5) {
    // The model curve of the rows over the range, then its header.
    pst_critical::ModelArgs a;
    const double c1 = CellValue(P, R + 2, 1), c2 = CellValue(P, R + 2, 2),
                 c3 = CellValue(P, R + 2, 3), d1 = CellValue(P, R + 3, 1),
                 d2 = CellValue(P, R + 3, 2);
    if (choice == 0) {
      // The power law takes three parameters, the third from the row below: the default rows give
      // p = x, 1.0, -1.0, 0.3.
      a.model = &QZ_Funct::PowerLaw;
      a.p[1] = c1, a.p[2] = c2, a.p[3] = d1;
    } else {
      // Both log-periodic models share one parameter order, the three cells of the upper row
      // before the two of the lower. The default rows of choice 2 give p = x, 0.02, 0.1, -6.0,
      // 0.8, 5.0.
      a.model = choice == 1 ? &QZ_Funct::LogPeriodic : &QZ_Funct::LogPeriodicExp;
      a.p[1] = c1, a.p[2] = c2, a.p[3] = c3, a.p[4] = d1, a.p[5] = d2;
    }
    QZ_FormulaLabels labels;
    labels.first = "(tc-t)/tc";
    labels.result = "E/Ec";
    if (table->TabulateFunction(&pst_critical::Evaluate, &a, labels, range.c_str()) < 2) {
      platform::MessageBox::Show("The model curve does not fit the document table.");
      return true;
    }
    // The length comes from the table and not from the range, so that the copies made below match
    // the rows that were really tabulated.
    const int n = table->GetVariables()[0].count;
    table->dataRowCount = n;
    // The axis runs from 1 down to 0, which puts the failure time, where (tc-t)/tc is 0, at its
    // far end.
    table->GetVariables()[0].SetRange(1, 0);
    table->GetVariables()[1].SetRange(0, 1);
    if (choice == 0) {
      table->header[0] = pst_critical::Fmt("AMR: A=%.2f, B=%.2f, m=%.2f\n", c1, c2, d1, 0);
      table->headerCount = 1;
    } else if (choice == 1) {
      table->header[0] = pst_critical::Fmt("RGS: a1=%.2f, a2=%.2f, fai=%.2f, alfa=%.2f, omg=%.2f\n",
                                           c1, c2, c3, d1, d2);
      table->headerCount = 1;
    } else if (choice != 5) {
      table->header[0] = pst_critical::Fmt(
          "Self-similar extracpolation of RGS: a=%.2f, b=%.2f, c=%.2f, alfa=%.2f, omg=%.2f\n", c1,
          c2, c3, d1, d2);
      // The amplitude and phase that a and b stand for. With a=0.02 and b=0.1, Ro is 0.10 and Fai
      // = atan(0.2) = 0.20. A zero b with a nonzero a gives an infinite quotient and a phase of
      // pi/2 in size.
      table->header[1] =
          pst_critical::Fmt(" Ro=%.2f, Fai=%.2f\n", std::hypot(c1, c2), std::atan(c1 / c2), 0, 0);
      table->headerCount = 2;
    }
    if (choice == 3 || choice == 5) {
      QZ_PointProc_CPB cpb;
      cpb.timeUnitText = s_->timeUnit;
      cpb.title = s_->title;
      cpb.description = s_->sourceTitle;
      // The curve as a synthetic catalogue: times (1 - x) 1000, energies
      // y 10000, in time order.
      std::vector<double> t(static_cast<std::size_t>(n)), E(static_cast<std::size_t>(n));
      // The columns are copied out before the analysis starts, because it gets this same table for
      // its results.
      const double* x = table->GetColumns()[0];
      const double* y = table->GetColumns()[1];
      for (int i = 0; i < n; ++i) {
        // The index is reversed because time falls as x rises: for x from 0.01 to 1, the last row
        // goes to t[0] = 0 and the first to t[n-1] = 990. A range that falls would give the times
        // in descending order.
        t[std::size_t(n - 1 - i)] = (1 - x[i]) * 1000;
        E[std::size_t(n - 1 - i)] = y[i] * 10000;
      }
      // The limits 1000 and 10000 repeat the scales used for t and E above and must change with
      // them. For choice 5 the cell "x=0.2" puts the end of the known data at (1 - 0.2) * 1000 =
      // 800; 50 and -1.0f take the places where PredictFailureTime passes nMC and err.
      if (choice == 3)
        cpb.NormalizedEnergyCurves(t.data(), E.data(), n, 0, 1000, 0, 10000, range, table);
      else
        cpb.SelfSimilarExtrapolationRGS(t.data(), E.data(), n, (1 - CellValue(P, R + 3, 3)) * 1000,
                                        table, 50, -1.0f);
    }
  } else if (choice == 4) {
    // A refused fit counts as handled, but skips the display of the table and the summary text
    // below.
    if (!FitCriticalPoint(range, table)) return true;
  } else if (!PredictFailureTime(choice, range, table)) {
    return true;
  }
  owner_->ShowDocTable();
  // The result's last summary line beside the list.
  if (table->headerCount > 0)
    SetCellText(P, R, 4, table->header[std::size_t(std::min(table->headerCount, 4) - 1)]);
  return true;
}

// Fills t and E in step, with t counted from the first event. span gets the first time, the last
// time and their difference, cq the c and q of the energy formula. On false the outputs may be
// partly filled and must not be used.
bool QZ_GridEQ::CriticalEnergyCurve(const std::string& range, std::vector<double>& t,
                                    std::vector<double>& E, double span[3], double cq[2]) {
  QZ_Range r(range, 10000);
  const int n = r.count;
  const double* tc = s_->GetColumn(s_->timeColumn);
  const int rows = s_->GetRowCount();
  if (!tc || rows < 2 || n < 3) return false;
  // A search over the whole column, so the rows need not be in time order.
  const auto [lo, hi] = std::minmax_element(tc, tc + rows);
  span[0] = *lo, span[1] = *hi, span[2] = *hi - *lo;
  // Written as a negation so that a NaN difference is refused as well.
  if (!(span[2] > 0)) {
    platform::MessageBox::Show("The events of " + s_->title + " span no time.");
    return false;
  }
  // The first "Create new series" row, whose cells RunCreateSeries also reads as c and q.
  cq[0] = CellValue(kPagePst, axisRow_ + 8, 1);
  cq[1] = CellValue(kPagePst, axisRow_ + 8, 2);
  t.assign(static_cast<std::size_t>(n), 0.0);
  E.assign(static_cast<std::size_t>(n), 0.0);
  // For a span of 200, x = 0.01 becomes 198 at the end of the array and x = 1 becomes 0 at its
  // start, so a rising range yields ascending times.
  for (int j = 0; j < n; ++j) t[std::size_t(n - 1 - j)] = (1 - r.GetValue(j)) * span[2];
  s_->CumulativeEnergyCurve(t.data(), E.data(), n, float(cq[0]), float(cq[1]));
  // FitCriticalPoint passes this last value as the upper energy limit, so a zero or NaN here would
  // leave nothing to normalise by.
  if (!(E[std::size_t(n - 1)] > 0)) {
    platform::MessageBox::Show("No energy is released in the time selection of " + s_->title);
    return false;
  }
  return true;
}

// Appends two lines or none: without two free slots the header stays unchanged.
void QZ_GridEQ::CriticalHeader(QZ_MultiVarObj* table, const std::string& dataLine) {
  if (table->headerCount + 2 > QZ_MultiVarObj::kHeaderSlots) return;
  // The series title in place of the mark.
  std::string line1 = dataLine;
  // The title comes in here because Fmt takes numbers only; this way its length is not bound by
  // that buffer either. Just the first "@" is replaced, so one inside the title stays.
  if (const auto at = line1.find('@'); at != std::string::npos) line1.replace(at, 1, s_->title);
  table->header[std::size_t(table->headerCount++)] = line1;
  int Y, M, D, h, mi;
  float sec;
  JulianDayToDate(s_->timeOrigin, Y, M, D, h, mi, sec, 0);
  platform::CNumericScope cl;
  char buf[96];
  // The cast drops the fraction of the seconds: 59.9 prints as 59, where rounding would print 60.
  std::snprintf(buf, sizeof buf, "START_TIME: %04d/%02d/%02d %02d:%02d:%02d\n", Y, M, D, h, mi,
                int(sec));
  table->header[std::size_t(table->headerCount++)] = buf;
}

bool QZ_GridEQ::FitCriticalPoint(const std::string& range, QZ_MultiVarObj* table) {
  std::vector<double> t, E;
  double span[3], cq[2];
  if (!CriticalEnergyCurve(range, t, E, span, cq)) return false;
  QZ_PointProc_CPB cpb;
  cpb.timeUnitText = s_->timeUnit;
  cpb.title = s_->title;
  cpb.description = s_->sourceTitle;
  const int n = int(t.size());
  // The limits are the length of the series and its last cumulative energy, so time and energy
  // both start from 0 as the arrays do.
  if (!cpb.NormalizedEnergyCurves(t.data(), E.data(), n, 0, span[2], 0, E[std::size_t(n - 1)],
                                  range, table)) {
    platform::MessageBox::Show("The energy curve of " + s_->title + " could not be fitted.");
    return false;
  }
  // Added after the fit, so that the data lines follow the header lines it has left in the table.
  CriticalHeader(table, pst_critical::Fmt("Data: @, T(%.2f, %.2f), E=10^(%.2f + %.2f)\n", span[0],
                                          span[1], cq[0], cq[1]));
  return true;
}

bool QZ_GridEQ::PredictFailureTime(int choice, const std::string& range, QZ_MultiVarObj* table) {
  std::vector<double> t, E;
  double span[3], cq[2];
  if (!CriticalEnergyCurve(range, t, E, span, cq)) return false;
  QZ_PointProc_CPB cpb;
  cpb.timeUnitText = s_->timeUnit;
  cpb.title = s_->title;
  cpb.description = s_->sourceTitle;
  const int P = kPagePst, R = periodicRow_ + 13, n = int(t.size());
  // The cell holds the remaining fraction of the time span: "x=0.2" with a span of 200 puts Tk at
  // 160, on the same zero-based scale as t.
  const double Tk = (1 - CellValue(P, R + 3, 3)) * span[2];
  const int nMC = CellInt(P, R + 3, 1);
  const float err = float(CellValue(P, R + 3, 2));
  int ok = 0;
  // Fewer than two Monte-Carlo runs lead to the extrapolation without a run count, whichever of
  // choices 6 and 7 was asked for.
  if (nMC < 2)
    ok = cpb.SelfSimilarExtrapolationNGS(t.data(), E.data(), n, Tk, table);
  else if (choice == 6)
    ok = cpb.SelfSimilarExtrapolationRGS(t.data(), E.data(), n, Tk, table, nMC, err);
  else
    ok = cpb.EnergyRateMonteCarlo(t.data(), E.data(), n, Tk, table, nMC, err);
  if (!ok) {
    platform::MessageBox::Show("The failure time of " + s_->title +
                               " could not be extrapolated with these settings.");
    return false;
  }
  CriticalHeader(table, pst_critical::Fmt("Data: @, T(%.2f, %.2f), E=10^(%.2f + %.2f), tk=%.2f\n",
                                          span[0], span[1], cq[0], cq[1], Tk));
  return true;
}
