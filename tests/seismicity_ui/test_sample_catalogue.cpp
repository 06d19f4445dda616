// The catalogue sample (samples/catalogue: every event of the published JMA
// data set in NE Japan, 139-145 E, 34-42 N, 1990-2007, M >= 4.5) opened in
// the analysis program: the statistics dialog's b-value and Mc fall in the
// published ranges, and the temporal ETAS fit gives an Omori exponent a
// seismologist expects.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "maplayers/EqCatalogue.h"
#include "seismicity/Etas.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"

using namespace seismicity_ui_test;

namespace {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";

// The magnitudes of the file, read here without the program's reader.
std::vector<double> Magnitudes() {
  std::ifstream in(kSample);
  std::vector<double> m;
  std::string line;
  while (std::getline(in, line)) {
    int y, mo, d, h, mi;
    double s, la, lo, dep, mag;
    if (std::sscanf(line.c_str(), "%d %d %d %d %d %lf %lf %lf %lf %lf", &y, &mo, &d, &h, &mi, &s,
                    &la, &lo, &dep, &mag) == 10)
      m.push_back(mag);
  }
  return m;
}

void Click(QZ_GridEQ* sh, int page, int row, int col) {
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, page, row, col)) << row << "," << col;
  QCoreApplication::processEvents();
}

}  // namespace

// Ranges: b of regional catalogues lies between 0.8 and 1.2 (Frohlich and
// Davis 1993, J. Geophys. Res. 98, 631-644), about 1 for shallow seismicity
// (Gutenberg and Richter 1944); the compiler cut this JMA data set at
// M 4.5, so its completeness lies at that cut or a tenth or two above. The
// maximum-likelihood b is also checked against Aki's closed form (Aki 1965,
// with Utsu's half-bin correction) computed here on the file's magnitudes:
// log10(e) / (mean(M >= Mc) - (Mc - dM/2)), dM = 0.1.
TEST(SampleCatalogue, StatisticsDialogShowsPublishedBValueAndMc) {
  EnsureQt();
  Shell shell("LunavexSampleCat");
  ASSERT_TRUE(shell.ok);
  CCatalogueDoc* doc = dynamic_cast<CCatalogueDoc*>(shell.app.OpenDocumentFile(kSample));
  ASSERT_TRUE(doc);
  QAction* cmd = shell.frame->Action(ID_EQ_STATISTICS);
  ASSERT_TRUE(cmd);
  cmd->trigger();
  QCoreApplication::processEvents();
  CDlgTPS* dlg = QZ_LastStatDialog();
  ASSERT_TRUE(dlg);
  const std::vector<double> mags = Magnitudes();
  ASSERT_EQ(dlg->Target()->GetRowCount(), int(mags.size()));
  EXPECT_GT(mags.size(), 1900u);
  const std::string b = dlg->Sheet()->CellText(0, dlg->Sheet()->PstRow(QZ_GridEQ::kRowBResult), 1);
  ASSERT_EQ(b.rfind("b_ml=", 0), 0u) << b;
  const double bShown = std::atof(b.c_str() + 5);
  const double mc = dlg->Target()->GetMFdist()->Mc;
  std::printf("sample catalogue: %zu events, Mc %.2f, %s\n", mags.size(), mc, b.c_str());
  EXPECT_GE(mc, 4.45);
  EXPECT_LE(mc, 4.75);
  EXPECT_GE(bShown, 0.8);
  EXPECT_LE(bShown, 1.1);
  double sum = 0;
  int n = 0;
  for (double m : mags)
    if (m >= mc - 0.05 - 1e-6) sum += m, ++n;
  ASSERT_GT(n, 500);
  const double aki = std::log10(std::exp(1.0)) / (sum / n - (mc - 0.05));
  EXPECT_NEAR(bShown, aki, 0.01) << "Aki-Utsu on " << n << " events";

  // The " TS " page: the whole series as the test window, the temporal ETAS
  // model fitted by "minAIC..". Omori's p of Japanese catalogues lies near
  // 1 (0.9 to 1.4: Utsu, Ogata and Matsu'ura 1995, J. Phys. Earth 43, 1-33;
  // Ogata 1988, J. Am. Stat. Assoc. 83, 9-27).
  QZ_GridEQ* sh = dlg->Sheet();
  const int P = QZ_GridEQ::kPageTs;
  sh->Tabs()->setCurrentIndex(P);
  sh->SetCellText(P, QZ_GridEQ::kTsWindow, 2, "nW=" + std::to_string(mags.size()));
  Click(sh, P, QZ_GridEQ::kTsStep, 1);
  ASSERT_EQ(sh->TsBuildState(), 2);
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 1, "0");
  sh->SetCellText(P, QZ_GridEQ::kTsEtasIndex, 2, std::to_string(sh->Etas()->Count() - 1));
  QElapsedTimer clock;
  clock.start();
  Click(sh, P, QZ_GridEQ::kTsMinAIC, 0);
  const double aic = sh->CellValue(P, QZ_GridEQ::kTsAIC, 1);
  const QZ_ETASPar& r = sh->Etas()->rec;
  std::printf("temporal ETAS on %d events: %lld ms, AIC %.1f, K %g, c %g, p %g, alfa %g, %s\n",
              sh->Etas()->WindowCount(), static_cast<long long>(clock.elapsed()), aic, r.K0, r.c,
              r.p, r.alfa, sh->CellText(P, QZ_GridEQ::kTsAIC, 3).c_str());
  EXPECT_TRUE(std::isfinite(aic) && aic != 0);
  EXPECT_GE(r.p, 0.9);
  EXPECT_LE(r.p, 1.4);
  EXPECT_GT(r.K0, 0);
  EXPECT_TRUE(shell.messages.texts.empty())
      << (shell.messages.texts.empty() ? "" : shell.messages.texts.front());
  delete dlg;
  shell.app.CloseAllDocuments();
}
