// The statistics dialog's rows as the user edits them in the analysis
// program on the catalogue sample: the ETAS parameter rows follow the model
// type on both pages (rows shown, editable, "-" and closed otherwise; the
// background percentage, "Reset" and the help texts); the cells whose edits
// used to change nothing (the M-F plot height and the scan ranges of " TS ",
// the typed Mc and the plot ranges of " TPS/Decluster ", the palette of
// " X-Y "); the link-window "Run.." of a series without "Prob_trg"; and the
// catalogue's "Go.." > "4: Decluster".
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>
#include <cmath>
#include <string>
#include <vector>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/SpaceTimeView.h"
#include "maplayers/GmapPsEq.h"
#include "platform/MessageRecorder.h"
#include "seismicity/Etas.h"
#include "seismicity/MFdist.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/CatalogueDoc.h"
#include "seismicity/ui/StatDialog.h"
#include "seismicity_ui_test_util.h"

namespace stat_rows_test {

const std::string kSample = std::string(LV_SAMPLES) + "/catalogue/japan_ne_1990_2007.eqt";

struct Opened {
  seismicity_ui_test::Shell shell{"LunavexStatRows"};
  CCatalogueDoc* doc = nullptr;
  CDlgTPS* dlg = nullptr;
  QZ_GridEQ* sh = nullptr;
  bool ok = false;
  Opened() {
    if (!shell.ok) return;
    doc = dynamic_cast<CCatalogueDoc*>(shell.app.OpenDocumentFile(kSample));
    if (!doc) return;
    shell.frame->Action(ID_EQ_STATISTICS)->trigger();
    QCoreApplication::processEvents();
    dlg = QZ_LastStatDialog();
    if (!dlg) return;
    dlg->show();
    sh = dlg->Sheet();
    ok = true;
  }
  ~Opened() {
    delete dlg;
    shell.app.CloseAllDocuments();
  }
  bool Editable(int page, int row, int col) { return sh->Grid(page)->OnEditStart(col, row); }
  // The user types text into the cell (false when it takes no edit).
  bool Type(int page, int row, int col, const std::string& text) {
    sh->Tabs()->setCurrentIndex(page);
    return sh->Grid(page)->EditCellAsUser(col, row, text);
  }
};

}  // namespace stat_rows_test

// Row k from the first parameter row, per model type: the name shown, and
// the model types that have it.
TEST(StatRows, EtasParameterRowsFollowTheModelType) {
  using namespace stat_rows_test;
  seismicity_ui_test::EnsureQt();
  Opened o;
  ASSERT_TRUE(o.ok);
  QZ_GridEQ* sh = o.sh;
  const int P = QZ_GridEQ::kPageTps, T = QZ_GridEQ::kPageTs;
  sh->Tabs()->setCurrentIndex(T);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, T, QZ_GridEQ::kTsStep, 1));  // Set..
  struct Case {
    int type;
    const char* names[7];  // "-": not this type's row
  } cases[] = {
      {0, {"p0 | %", "-", "-", "-", "-", "-", "-"}},
      {1, {"p0 | %", "p1,p2,p3", "-", "-", "-", "-", "-"}},
      {3, {"p0 | %", "-", "a0,a1,beta", "-", "-", "-", "-"}},
      {5, {"p0 | %", "p1,p2,p3", "a0,a1,beta", "-", "-", "-", "-"}},
      {6, {"p0 | %", "-", "-", "Mc, Alfa", "K, c, p", "AIC(c)..", "-"}},
      {13, {"p0 | %", "-", "-", "Mc, Alfa", "K, c, p", "-", "-"}},
      {14, {"p0 | %", "p1,p2,p3", "-", "Mc, Alfa", "K, c, p", "-", "-"}},
      {15, {"p0 | %", "-", "-", "Mc, Alfa", "K, c, p", "ne_2,oder", "dim"}},
      {16, {"p0 | %", "-", "-", "Mc, Alfa", "K, c, p", "-", "ne_2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(seismicity_ui_test::PickLine(sh, T, QZ_GridEQ::kTsEtasModel, 1, c.type));
    ASSERT_EQ(sh->Etas()->rec.type, c.type);
    for (int page : {T, P}) {
      const int r0 = page == T ? int(QZ_GridEQ::kTsEtasFirstPar) : int(QZ_GridEQ::kTpsEtasFirstPar);
      for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(page * 100 + k);
        const std::string name = sh->CellText(page, r0 + k, 0);
        EXPECT_EQ(name, c.names[k]);
        const bool has = std::string(c.names[k]) != "-";
        if (!has) {
          for (int col = 1; col <= 3; ++col) {
            EXPECT_EQ(sh->CellText(page, r0 + k, col), "-") << col;
            EXPECT_FALSE(o.Editable(page, r0 + k, col)) << col;
          }
          continue;
        }
        EXPECT_NE(sh->CellText(page, r0 + k, 4), " ") << "help text";
        if (k <= 4 && k != 0)
          for (int col = 1; col <= (k == 3 ? 2 : 3); ++col)
            EXPECT_TRUE(o.Editable(page, r0 + k, col)) << col;
      }
      // p0 editable, its percentage shown and closed; "Reset" with the ETAS rows.
      EXPECT_TRUE(o.Editable(page, r0, 1));
      EXPECT_FALSE(o.Editable(page, r0, 2));
      EXPECT_NE(sh->CellText(page, r0, 2).find('%'), std::string::npos);
      EXPECT_EQ(sh->CellText(page, r0, 4), "Random component and it's percentage");
      EXPECT_EQ(seismicity_ui_test::HasButton(sh, page, r0 + 3, 3), c.type >= 6);
    }
  }
  // A cell of another type's row takes no typed value.
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, T, QZ_GridEQ::kTsEtasModel, 1, 13));
  const double p1 = sh->Etas()->rec.p1;
  EXPECT_FALSE(o.Type(T, QZ_GridEQ::kTsEtasFirstPar + 1, 1, "p1=7"));
  EXPECT_EQ(sh->Etas()->rec.p1, p1);
  EXPECT_TRUE(o.Type(T, QZ_GridEQ::kTsEtasFirstPar + 4, 1, "K=0.02"));
  EXPECT_DOUBLE_EQ(sh->Etas()->rec.K0, 0.02);
  // "Reset": the window's start values (K = rate / 100, alpha 2, c 0.1)
  // and the AIC at them.
  QZ_SelfExcite_Ext* e = sh->Etas();
  sh->SetCellText(T, QZ_GridEQ::kTsAIC, 1, "");
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, T, QZ_GridEQ::kTsEtasFirstPar + 3, 3));
  EXPECT_DOUBLE_EQ(e->rec.alfa, 2.0);
  EXPECT_DOUBLE_EQ(e->rec.c, 0.1);
  EXPECT_NEAR(e->rec.K0, e->rec.p0 / 100, 1e-12);
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsEtasFirstPar + 3, 2),
            QString::asprintf("alfa=%g", 2.0).toStdString());
  const double aic = sh->CellValue(T, QZ_GridEQ::kTsAIC, 1);
  EXPECT_TRUE(std::isfinite(aic));
  EXPECT_NE(aic, 0.0);
  // The other rows' help texts, closed to edits.
  struct Help {
    int page, row;
    const char* text;
  } helps[] = {
      {T, QZ_GridEQ::kTsBValue, "Parameters for calculation of b-value"},
      {T, QZ_GridEQ::kTsMagnitudes, "Parameters for M-F distribution"},
      {T, QZ_GridEQ::kTsAIC, "<AIC> calcualte AIC for the given model and parameters"},
      {T, QZ_GridEQ::kTsMinAIC, "<minAIC>: estimation of optimal parameters taht minimize AIC"},
      {P, QZ_GridEQ::kTpsWindow, "Window of event, and dimension (2: ignoring Z)"},
      {P, QZ_GridEQ::kTpsNpDistance, "Descretization of distance"},
      {P, QZ_GridEQ::kTpsLenTime, "km, delay or delay range"},
  };
  for (const Help& h : helps) {
    EXPECT_EQ(sh->CellText(h.page, h.row, 4), h.text) << h.row;
    EXPECT_FALSE(o.Editable(h.page, h.row, 4)) << h.row;
  }
  EXPECT_TRUE(o.shell.messages.texts.empty())
      << (o.shell.messages.texts.empty() ? "" : o.shell.messages.texts.front());
}

// Cells whose edits now change what they name; a text that is no value is
// refused with a message and the cell shows the value kept.
TEST(StatRows, EditedCellsChangeTheirSettings) {
  using namespace stat_rows_test;
  seismicity_ui_test::EnsureQt();
  Opened o;
  ASSERT_TRUE(o.ok);
  QZ_GridEQ* sh = o.sh;
  QZ_PSdata* s = o.dlg->Target();
  QZ_MFdist* mf = s->GetMFdist();
  const int T = QZ_GridEQ::kPageTs, P = QZ_GridEQ::kPageTps, X = QZ_GridEQ::kPageXy;
  sh->Tabs()->setCurrentIndex(T);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, T, QZ_GridEQ::kTsStep, 1));

  // " TS " row 11: the M-F plot's height in decades.
  EXPECT_TRUE(o.Type(T, QZ_GridEQ::kTsGR, 2, "3"));
  EXPECT_EQ(mf->fixedDecades, 3);
  EXPECT_TRUE(o.Type(T, QZ_GridEQ::kTsGR, 2, "2.5"));
  EXPECT_EQ(mf->fixedDecades, 3);
  EXPECT_TRUE(o.shell.messages.Saw("whole number of decades"));
  EXPECT_EQ(sh->CellText(T, QZ_GridEQ::kTsGR, 2), "3");
  // Rows 68-90: the display range of each scan statistic.
  struct Range {
    int item, col;
    const char* text;
    float want;
  } ranges[] = {{2, 2, "0.4", 0.4f}, {2, 3, "1.8", 1.8f}, {0, 3, "500", 500.0f}, {22, 2, "-1", -1}};
  for (const Range& r : ranges) {
    EXPECT_TRUE(o.Type(T, QZ_GridEQ::kTsFirstItem + r.item, r.col, r.text)) << r.item;
    const QZ_StatItem& it = s->statItems[r.item];
    EXPECT_FLOAT_EQ(r.col == 2 ? it.min : it.max, r.want) << r.item;
  }

  // " TPS/Decluster " row 8: a typed Mc is the one "Set.." keeps.
  sh->Tabs()->setCurrentIndex(P);
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGR, 1, "Mc=5.2"));
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsSet, 1));
  EXPECT_FLOAT_EQ(mf->Mc, 5.2f);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsGR, 1), "Mc=5.20");
  const double* m = s->GetColumn(s->magnitudeColumn);
  int above = 0;
  for (int i = 0; i < s->GetRowCount(); ++i) above += m[i] >= 5.2 - 1e-6;
  EXPECT_EQ(sh->Etas()->Count(), above);
  // Its M-F range, and the "G-R(N-m).." button with the typed Mc.
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGR, 2, "M=4, 7.5, +=0.2"));
  EXPECT_FLOAT_EQ(mf->M0, 4.0f);
  EXPECT_FLOAT_EQ(mf->M1, 7.5f);
  EXPECT_FLOAT_EQ(mf->dM, 0.2f);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsGR, 0));
  EXPECT_FLOAT_EQ(mf->Mc, 5.2f);
  EXPECT_FLOAT_EQ(float(sh->Etas()->rec.b), mf->bML);
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGR, 1, "Mc=abc"));
  EXPECT_FLOAT_EQ(mf->Mc, 5.2f);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsGR, 1), "Mc=5.20");
  // Rows 23-24: the plot ranges of the residual analysis.
  QZ_SelfExcite_Ext* e = sh->Etas();
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsGRange, 0), "gAmx | gTmx");
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGRange, 1, "gAmx=4"));
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGRange, 2, "gTmx=30"));
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsGRange, 3, "2"));
  EXPECT_FLOAT_EQ(e->gAmx, 4.0f);
  EXPECT_FLOAT_EQ(e->gTmx, 30.0f);
  EXPECT_EQ(e->lamdRange[0], -3);
  EXPECT_EQ(e->lamdRange[1], 2);
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsPlotRange, 1, "n=10, 90"));
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsPlotRange, 2, "nT=0, 50"));
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsPlotRange, 3, "Lamd=-1, 4"));
  EXPECT_EQ(e->nRange[0], 10);
  EXPECT_EQ(e->nRange[1], 90);
  EXPECT_EQ(e->nTRange[1], 50);
  EXPECT_EQ(e->lamdRange[0], -1);
  EXPECT_EQ(e->lamdRange[1], 4);
  // The residual pane keeps the typed event ranges.
  (void)o.dlg->TpsPane()->Picture(QSize(400, 300));
  EXPECT_EQ(e->nRange[1], 90);
  EXPECT_TRUE(o.Type(P, QZ_GridEQ::kTpsPlotRange, 1, "n=90, 10"));
  EXPECT_EQ(e->nRange[0], 10);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsPlotRange, 1), "n=10, 90");

  // " X-Y " row 8: the palette's hues.
  EXPECT_TRUE(o.Type(X, QZ_GridEQ::kXyPalette, 1, "h=0, 300"));
  EXPECT_FLOAT_EQ(s->options.hueMin, 0.0f);
  EXPECT_FLOAT_EQ(s->options.hueMax, 300.0f);
  EXPECT_TRUE(o.Type(X, QZ_GridEQ::kXyPalette, 1, "h=400"));
  EXPECT_FLOAT_EQ(s->options.hueMax, 300.0f);
  EXPECT_TRUE(o.shell.messages.Saw("two hues from 0 to 360"));
}

// "Run.." of the link windows on a series without a "Prob_trg" column says
// why nothing was done; "Go.." > "4: Decluster" of the catalogue says what
// it did, and without probabilities that it had nothing to do.
TEST(StatRows, DeclusteringRoadsSayWhatTheyDid) {
  using namespace stat_rows_test;
  seismicity_ui_test::EnsureQt();
  Opened o;
  ASSERT_TRUE(o.ok);
  QZ_GridEQ* sh = o.sh;
  QZ_PSdata* s = o.dlg->Target();
  QZ_GmapPs_EQ* layer = o.doc->Layer();
  ASSERT_TRUE(layer);
  const int P = QZ_GridEQ::kPageTps;

  // The catalogue has no probabilities yet: "4: Decluster" changes nothing.
  for (QZ_EqEvent& q : layer->quakes) q.probability = 0;
  o.shell.frame->Action(ID_EQ_GO + 4)->trigger();
  ASSERT_EQ(o.shell.messages.texts.size(), 1u);
  EXPECT_TRUE(o.shell.messages.Saw("no probabilities of being triggered yet"));
  for (const QZ_EqEvent& q : layer->quakes) ASSERT_EQ(q.probability, 0.0f);

  // The ETAS fit of the page and "3: Update Omg data field" give them.
  sh->Tabs()->setCurrentIndex(P);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsSet, 1));
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsMinAIC, 0));
  ASSERT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTpsDo, 1, 3));
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsDo, 0));
  double sum = 0;
  for (const QZ_EqEvent& q : layer->quakes) sum += q.probability;
  ASSERT_GT(sum, 10);
  o.shell.messages.texts.clear();
  o.shell.frame->Action(ID_EQ_GO + 4)->trigger();
  ASSERT_EQ(o.shell.messages.texts.size(), 1u);
  int ones = 0;
  for (const QZ_EqEvent& q : layer->quakes) {
    ASSERT_TRUE(q.probability == 0.0f || q.probability == 1.0f);
    ones += q.probability == 1.0f;
  }
  // The running sum marks as many events as the probabilities add up to.
  EXPECT_NEAR(ones, sum, 1.0);
  const std::string said = o.shell.messages.texts.front();
  EXPECT_NE(said.find(std::to_string(ones) + " of " + std::to_string(layer->quakes.size()) +
                      " events are now marked as triggered"),
            std::string::npos)
      << said;

  // A series whose columns hold no "Prob_trg": the link windows say so.
  for (std::string& n : s->names)
    if (n.find("Prob_trg") != std::string::npos) n = "P(triggered)";
  o.shell.messages.texts.clear();
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsDecluster, 0));
  EXPECT_TRUE(o.shell.messages.Saw("\"Prob_trg\" column"));
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsDecluster, 3), "No Prob_trg column");
}

// "Run/Go.." > "1: 1 Simulation" after a fit: the seed is shown with the
// result, the same settings give the same catalogue again, another seed
// another catalogue.
TEST(StatRows, SimulationRepeatsFromItsSeed) {
  using namespace stat_rows_test;
  seismicity_ui_test::EnsureQt();
  Opened o;
  ASSERT_TRUE(o.ok);
  QZ_GridEQ* sh = o.sh;
  const int P = QZ_GridEQ::kPageTps;
  sh->Tabs()->setCurrentIndex(P);
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsSet, 1));
  ASSERT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsMinAIC, 0));
  QTableWidget* res = o.dlg->ResultTable();
  auto simulate = [&] {
    EXPECT_TRUE(seismicity_ui_test::PickLine(sh, P, QZ_GridEQ::kTpsRun, 1, 1));
    EXPECT_TRUE(seismicity_ui_test::PressButton(sh, P, QZ_GridEQ::kTpsRun, 0));
    std::vector<std::string> cells;
    for (int r = 0; r < res->rowCount(); ++r)
      for (int c = 0; c < res->columnCount(); ++c)
        cells.push_back(res->item(r, c) ? res->item(r, c)->text().toStdString() : "");
    return cells;
  };
  const std::vector<std::string> a = simulate();
  const std::string shownA = sh->CellText(P, QZ_GridEQ::kTpsRun, 2);
  ASSERT_GT(a.size(), 100u);
  const std::string seedText =
      "seed=" + std::to_string(static_cast<unsigned long long>(sh->Etas()->rec.seedUsed));
  EXPECT_NE(shownA.find(seedText), std::string::npos) << shownA;
  const std::vector<std::string> b = simulate();
  EXPECT_EQ(a, b);
  EXPECT_EQ(sh->CellText(P, QZ_GridEQ::kTpsRun, 2), shownA);
  sh->Etas()->rec.seed = 7;
  const std::vector<std::string> c = simulate();
  EXPECT_NE(a, c);
  EXPECT_NE(sh->CellText(P, QZ_GridEQ::kTpsRun, 2).find("seed=7"), std::string::npos);
  EXPECT_EQ(simulate(), c);
}
