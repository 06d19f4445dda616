// The "Create new series" rows of the " PS-t " page: derived columns of the
// target column appended to the series, after which the pages that list the
// columns are built again.
#include <QTabWidget>
#include <QTableWidget>
#include <string>

#include "core/TextReader.h"
#include "platform/CLocale.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"

void QZ_GridEQ::RebuildSeriesPages() {
  // Remembered because removing a tab can change the current index.
  const int current = tabs_->currentIndex();
  // The " H-V " grid stays and gets its rows again; the " PS-t " page is
  // made anew.
  QWidget* oldPst = tabs_->widget(kPagePst);
  // Qt's removeTab takes the page out of the tabs without deleting it, hence the pointer fetched
  // before and the deletion below.
  tabs_->removeTab(kPagePst);
  if (oldPst) {
    oldPst->hide();
    // Deferred to the event loop, so that a handler of the old page still on the call stack does
    // not lose its widget while it runs.
    oldPst->deleteLater();
  }
  BuildPst();
  BuildHv();
  BuildTsAxisRows();
  tabs_->setCurrentIndex(current);
}

// The command k reads its cells from row axisRow_ + 8 + k, so the case numbers must follow the
// order of the rows. True means that a column was added and the pages rebuilt.
bool QZ_GridEQ::RunCreateSeries(int k) {
  if (!s_ || k < 0 || k > 9) return false;
  const int P = kPagePst, row = axisRow_ + 8 + k, col = s_->targetColumn;
  if (col < 0 || col >= s_->GetColumnCount()) {
    platform::MessageBox::Show("Select a target series first.");
    return false;
  }
  if (s_->GetColumnCount() >= QZ_PSdata::kMaxColumns) {
    platform::MessageBox::Show(platform::StrFormat(
        "The series already holds %d columns: no room for a new one.", QZ_PSdata::kMaxColumns));
    return false;
  }
  int done = 0;
  switch (k) {
    case 0:  // "c*10^(q*M).."
      // The typed factors are stored in the series because case 1 takes them from there and not
      // from its own row.
      s_->momentC = float(CellValue(P, row, 1));
      s_->momentQ = float(CellValue(P, row, 2));
      done = s_->MagnitudeToMoment(col, s_->momentC, s_->momentQ, true);
      break;
    case 1:  // "SUM(c*10^(q*M)).."
      done = s_->CumulativeMoment(col, s_->momentC, s_->momentQ, true);
      break;
    case 2: {  // "Distance.."
      double lola[2] = {0, 0};
      const std::string text = CellText(P, row, 1);
      const size_t eq = text.find('=');
      const char* p = text.c_str() + (eq == std::string::npos ? 0 : eq + 1);
      char* end = nullptr;
      // For "lo,la=120.5, 30.2" the first call reads 120.5, the loop skips the comma and blank,
      // and the second reads 30.2. A call that finds no number leaves end at p, which is why the
      // first outcome is kept before p moves on.
      lola[0] = platform::StrToDouble(p, &end);
      const bool first = end != p;
      p = end;
      while (*p == ',' || *p == ' ') ++p;
      lola[1] = platform::StrToDouble(p, &end);
      float x = 0, y = 0;
      if (!first || end == p) {
        platform::MessageBox::Show("Give the point as \"lo,la=longitude, latitude\".");
        return false;
      }
      if (!PointOffset(lola[0], lola[1], x, y)) {
        platform::MessageBox::Show(
            "The point cannot be placed without the map projection of the series.");
        return false;
      }
      const std::string zText = CellText(P, row, 2);
      // The unit typed with the depth scales it to metres, as SeriesMetres does for x and y, so
      // that the three offsets agree: "10km" gives 10000.
      const double z = CellValue(P, row, 2) * ParseUnitFactor(zText);
      done = s_->MakeDistance(float(x * SeriesMetres()), float(y * SeriesMetres()), float(z), col,
                              true);
      break;
    }
    case 3: done = s_->MakeLog(col, true); break;
    case 4: done = s_->Normalise(col, false, true); break;
    case 5: done = s_->Normalise(col, true, true); break;
    case 6: done = s_->TrendCut(col, true); break;
    case 7: done = s_->AutoCorrelation(col, true); break;
    case 8: done = s_->MakeRandom(col, 0, true); break;
    case 9:
      if (col + 1 >= s_->GetColumnCount()) {
        platform::MessageBox::Show("Sum2 needs a column after the target series.");
        return false;
      }
      // Combines the target with its right-hand neighbour, with the factors 1 and 2.
      done = s_->LinearCombination(col, col + 1, 1.0f, 2.0f, true);
      break;
  }
  if (!done) {
    platform::MessageBox::Show("The new series cannot be made from " + s_->names[std::size_t(col)] +
                               " (its axis maximum must be positive to normalise).");
    return false;
  }
  RebuildSeriesPages();
  owner_->Redraw();
  return true;
}
