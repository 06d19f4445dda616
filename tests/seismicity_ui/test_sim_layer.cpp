// The simulation layer in the real Lunavex shell (offscreen): a new
// formation document holds the demo formation with its two simulated point
// sets; the user picks one in the layer list, chooses the method and the
// number in its option sheet, presses "Run..", sees the events in the plan,
// the count and the forced share in the sheet and the model in the title,
// then declusters.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <string>

#include "platform/MessageRecorder.h"
#include "seismicity_ui_test_util.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelSheets.h"
#include "app/GeoModelView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "maplayers/GmapPs.h"
#include "maplayers/Mesh.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/Grid.h"

using namespace platform;

namespace {
using seismicity_ui_test::EnsureQt;
}  // namespace

TEST(SimulationLayerProgram, RunFromTheLayerSheetSimulatesAndDeclusters) {
  EnsureQt();
  {
    seismicity_ui_test::Shell shell("LunavexSimLayerTest");
    ASSERT_TRUE(shell.ok);
    CLunaveApp& app = shell.app;
    CMainFrame& frame = *shell.frame;
    MessageRecorder& messages = shell.messages;
    frame.resize(1400, 1000);
    frame.show();

    // File > New on the formation template: the demo formation.
    DocTemplate* formation = nullptr;
    for (const auto& t : app.Templates())
      if (t->ResourceId() == 134) formation = t.get();
    ASSERT_TRUE(formation);
    auto* doc = dynamic_cast<QZ_Doc*>(formation->OpenDocumentFile({}));
    ASSERT_TRUE(doc);
    auto* f = dynamic_cast<QZ_GeoModelFrame*>(doc->FirstFrame());
    ASSERT_TRUE(f);
    QZ_Mesh* model = doc->GetModel();
    ASSERT_TRUE(model);
    QZ_GmapPs_* sim = nullptr;
    for (QZ_Gmap* g : model->GetLayers())
      if (!sim) sim = dynamic_cast<QZ_GmapPs_*>(g);
    ASSERT_TRUE(sim);
    EXPECT_EQ(sim->header.shortName, "SimEQs");
    EXPECT_TRUE(sim->events.empty());

    // The layer list: a click on its row makes it current and shows its rows.
    CGridLayList* list = f->GetLayerListPage(1)->List();
    const long row = list->RowOfLayer(sim);
    ASSERT_GT(row, 0);
    list->OnSH_LClicked(-1, row, true);
    ASSERT_EQ(model->currentLayer, sim);
    CGridLayOpt* opt = f->GetLayerOptionPage(1)->Options();
    ASSERT_EQ(opt->SelectedLayer(), sim);
    const long r0 = opt->FirstOptionRow();
    EXPECT_EQ(opt->QuickGetText(0, r0 + 26), "Run..");
    EXPECT_EQ(opt->QuickGetText(0, r0 + 24), "Number");

    QZ_GeoModel2Dview* plan = f->Get2DPage(1);
    plan->resize(900, 700);
    const QImage before = plan->RenderImage();

    // Method "1: ETAS(adding)" relabels the number row; 300 events typed in.
    opt->OnCellTypeNotify(kGridDropList, 1, r0 + 23, kGridDropListSelect,
                          reinterpret_cast<intptr_t>("1: ETAS(adding) "));
    EXPECT_EQ(sim->GetOptionRow(23)->value, 1);
    EXPECT_EQ(opt->QuickGetText(0, r0 + 24), "+Number");
    opt->OnCellEdited(1, r0 + 24, "300");
    EXPECT_EQ(sim->GetOptionRow(24)->value, 300);
    // "Run..": the command button of the row.
    opt->OnCellTypeNotify(kGridButton, 0, r0 + 26, kGridButtonUp, 0);
    ASSERT_EQ(sim->events.size(), 300u) << (messages.texts.empty() ? "" : messages.texts.back());
    EXPECT_TRUE(messages.texts.empty());
    // The sheet shows the count and the forced share of the run.
    EXPECT_EQ(opt->QuickGetText(2, r0 + 24).find("300"), 0u) << opt->QuickGetText(2, r0 + 24);
    const double fs = sim->etas.fs;
    EXPECT_GT(fs, 0);
    EXPECT_LT(fs, 100);
    EXPECT_NEAR(std::stod(opt->QuickGetText(1, r0 + 25)), fs, 1e-3 * fs + 1e-3);
    EXPECT_EQ(sim->GetOptionRow(25)->value, fs);
    // The title names the model; the plan draws the events.
    EXPECT_EQ(sim->GetTitle().rfind("Simulated: N=300, t(0.1000, 0.0000)", 0), 0u)
        << sim->GetTitle();
    EXPECT_NE(plan->RenderImage(), before);
    // The forced share counts the events placed around the one before them.
    int triggered = 0;
    for (const QZ_TimedPoint& e : sim->events) triggered += e.cluster > 0;
    EXPECT_NEAR(fs, 100.0 * (300 - triggered) / 300, 1e-9);

    // "1: Decluster" on the same row: probabilities become 0 or 1, as many
    // ones as the probabilities added up to.
    double sum = 0;
    for (const QZ_TimedPoint& e : sim->events) sum += e.probability;
    opt->OnCellTypeNotify(kGridDropList, 1, r0 + 26, kGridDropListSelect,
                          reinterpret_cast<intptr_t>("1: Decluster"));
    EXPECT_EQ(sim->GetOptionRow(26)->value, 1);
    opt->OnCellTypeNotify(kGridButton, 0, r0 + 26, kGridButtonUp, 0);
    int ones = 0;
    for (const QZ_TimedPoint& e : sim->events) {
      EXPECT_TRUE(e.probability == 0.0f || e.probability == 1.0f);
      ones += e.probability == 1.0f;
    }
    EXPECT_NEAR(ones, sum, 1.0);
    EXPECT_EQ(sim->events.size(), 300u);
    app.CloseAllDocuments();
  }
}
