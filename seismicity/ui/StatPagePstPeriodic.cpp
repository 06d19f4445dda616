// The periodicity rows of the " PS-t " page: the tidal, lunar, seasonal and
// hour-of-day tests, the Schuster spectrum and KORRECT scans, and the Moon's
// age of a date. Results go into the document table of the dialog's owner.
#include <QTableWidget>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// The number right after the key in the text, def when the key is absent.
double StatPeriodicKey(const std::string& text, const char* key, double def) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return def;
  const char* p = text.c_str() + at + std::char_traits<char>::length(key);
  char* end = nullptr;
  const double v = platform::StrToDouble(p, &end);
  return end == p ? def : v;
}
}  // namespace

bool QZ_GridEQ::RunPeriodicity(int k) {
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table || !s_) return false;
  platform::WaitCursor wait;
  if (k >= 0 && k <= 2) {
    if (!s_->HasTidalPhases()) {
      platform::MessageBox::Show("No associated tidal phases for events in " + s_->title);
      return false;
    }
    s_->TidalPhaseTest(table, float(360 / ((k + 1) * 12)));
  } else if (k == 3 || k == 4) {
    s_->MoonAgeSchusterTest(table, (k - 2) * 15);
  } else if (k == 5 || k == 6) {
    s_->SeasonalSchusterTest(table, (k - 4) * 12);
  } else if (k == 7) {
    s_->HourOfDayFrequency(table, 24);
  } else if (k == 8 || k == 9) {
    // Mode 0 puts the weighted correlations of the components into the
    // table's child, mode 1 the eigenvalues.
    if (!table->child) table->child = std::make_unique<QZ_MultiVarObj>();
    if (s_->MonthlyCountSSA(table, k - 8) < 1) {
      platform::MessageBox::Show("Too few calendar months in " + s_->title +
                                 " for a singular spectrum analysis (at least 4 are needed).");
      return false;
    }
  } else {
    return false;
  }
  owner_->ShowDocTable();
  return true;
}

bool QZ_GridEQ::RunPeriodScan(int choice) {
  QZ_MultiVarObj* table = owner_->DocTable();
  if (!table || !s_) return false;
  const std::string text = CellText(kPagePst, periodicRow_ + 3, 1);
  platform::WaitCursor wait;
  bool ok = false;
  if (choice == 0) {
    const size_t eq = text.find('=');
    ok = s_->SchusterSpectrum(table, eq == std::string::npos ? text : text.substr(eq + 1), 0, 0);
  } else {
    const float T = float(StatPeriodicKey(text, "T=", 0.5));
    const float pulse = float(StatPeriodicKey(text, "e=", 0.1));
    const float shift = float(StatPeriodicKey(text, "t=", 0.01));
    ok = s_->KorrectDensity(table, T, pulse, shift);
  }
  if (!ok) {
    platform::MessageBox::Show("Fewer than 10 events in the time selection, or no period in \"" +
                               text + "\".");
    return false;
  }
  owner_->ShowDocTable();
  return true;
}

void QZ_GridEQ::RunMoonAge() {
  const int row = periodicRow_ + 5;
  std::string text = CellText(kPagePst, row, 1);
  if (const size_t eq = text.find('='); eq != std::string::npos) text = text.substr(eq + 1);
  QZ_DateTime dt;
  ParseDateTime(text.c_str(), dt, 0);
  if (dt.year < 1 || dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31) {
    platform::MessageBox::Show("Not a date (year/month/day hour:minute:second): \"" + text + "\"");
    return;
  }
  const double jd = JulianDayOfDateTime(dt, 0);
  SetCellText(kPagePst, row, 3, platform::StrFormat("Mage=%4.1f", MoonAge(jd)));
}
