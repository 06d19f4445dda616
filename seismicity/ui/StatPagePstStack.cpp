// The stacking rows of the " PS-t " page: fore- and aftershocks stacked
// around main events of the series itself or of the cause series with
// their Omori-law fit, and the aftershock productivity.
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/GridTPS.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// Up to n numbers after the first "=" of a text (from its start when it has
// none); the count read.
int StatStackNumbers(const std::string& text, double* out, int n) {
  const size_t eq = text.find('=');
  const char* p = text.c_str() + (eq == std::string::npos ? 0 : eq + 1);
  int k = 0;
  while (k < n) {
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    const double v = platform::StrToDouble(p, &end);
    if (end == p || !std::isfinite(v)) break;
    out[k++] = v;
    p = end;
    while (*p == ',' || *p == ' ' || *p == '\t' || std::isalpha(static_cast<unsigned char>(*p)))
      ++p;
  }
  return k;
}
}  // namespace

int QZ_GridEQ::RunStacking(bool cross, bool logLog) {
  const int P = kPagePst, K = stackRow_;
  QZ_PSdata* cause = owner_->Cause();
  if (cross && !cause) {
    platform::MessageBox::Show("Cause PS has not been specified!");
    return 0;
  }
  QZ_PSdataOptions& o = s_->options;
  auto choice = [&](int row) { return std::max(0, ChoiceIndex(kPagePst, row, 0)); };
  o.omoriModel = choice(K + 1);
  o.mainEventMode = choice(K + 2);
  if (cross && o.mainEventMode == 1) {
    platform::MessageBox::Show(
        "Cross triggering needs main events given by their magnitude (0:given Mc_m).");
    return 0;
  }
  const std::string mainText = CellText(P, K + 2, 1);
  if (o.mainEventMode == 1) {
    const size_t eq = mainText.find('=');
    const std::string date = eq == std::string::npos ? mainText : mainText.substr(eq + 1);
    QZ_DateTime dt;
    ParseDateTime(date.c_str(), dt, 1);
    if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31) {
      platform::MessageBox::Show("Not a date of the main event (year/month/day hh:mm:ss): \"" +
                                 mainText + "\"");
      return 0;
    }
    o.mainEventT0 = JulianDayOfDateTime(dt, 0);
  } else {
    double mc[2] = {o.mainMcMin, o.mainMcMax};
    StatStackNumbers(mainText, mc, 2);
    o.mainMcMin = float(mc[0]);
    o.mainMcMax = float(mc[1]);
  }
  o.omoriN0 = float(CellValue(P, K + 1, 1));
  o.omoriC = float(CellValue(P, K + 1, 2));
  o.omoriP = float(CellValue(P, K + 1, 3));
  o.stackTimeMax = float(CellValue(P, K + 2, 2));
  const double grids = CellValue(P, K + 2, 3);
  if (!(grids >= 1 && grids <= kMaxStackBins) || !(o.stackTimeMax > 0)) {
    platform::MessageBox::Show(platform::StrFormat(
        "The time span T must be positive and the number of grids nT between 1 and %d.",
        kMaxStackBins));
    return 0;
  }
  o.stackGrids = int(grids);
  // D in metres as typed ("1000km"), held in the series' space units.
  const std::string dText = CellText(P, K + 3, 1);
  double d[2] = {0, 1e6};
  StatStackNumbers(dText, d, 2);
  const double f = ParseUnitFactor(dText) / (s_->spaceScale > 0 ? s_->spaceScale : 1.0);
  s_->options.distanceMin = float(d[0] * f);
  s_->options.distanceMax = float(d[1] * f);
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table) return 0;
  platform::WaitCursor wait;
  const int nm = s_->StackForeAftershocks(table, logLog, cross ? cause : nullptr);
  if (nm < 1) {
    platform::MessageBox::Show("No event of M>= Mc! in " + (cross ? cause->title : s_->title));
    return 0;
  }
  owner_->ShowDocTable();
  return nm;
}

bool QZ_GridEQ::RunProductivity() {
  const int P = kPagePst, K = stackRow_;
  // T and nM: the first number after "T=" of cell 1 (the magnitude range
  // follows it there), nM of cell 2.
  const std::string tText = CellText(P, K + 5, 1);
  const size_t at = tText.find("T=");
  double T = 5;
  if (at != std::string::npos) StatStackNumbers(tText.substr(at), &T, 1);
  const int nM = CellInt(P, K + 5, 2);
  if (!(T > 0) || nM < 1 || nM > 1000) {
    platform::MessageBox::Show("The time window T must be positive and nM between 1 and 1000.");
    return false;
  }
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table) return false;
  platform::WaitCursor wait;
  s_->AftershockProductivity(table, float(T), nM);
  owner_->ShowDocTable();
  return true;
}
