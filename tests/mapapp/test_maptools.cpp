// The map frame's tool dialogs, reached from the real program: the Coulomb
// layer's "Option.." opens "CoulombV options and utilities" on the layer's
// engine (an edit there changes what the layer draws and reports), the
// earth-model dialog opens on the map's earth model, and the point-process
// code fills the simulated-events layer from the active catalogue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTreeWidgetItem>
#include <string>

#include "coulomb/Coulomb.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "earth/ui/EarthSheet.h"
#include "faults/FaultPatch.h"
#include "map_program_fixture.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgCLBin.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"

namespace {

const std::string kToolsProject = std::string(LV_TEST_DATA) + "/mapcoulomb/kanto_rupture.xml";

int ToolsPixelsChanged(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// Presses the button of an option row of the shown layer.
int ToolsPress(CMapLayerOptView* options, int k) {
  const int row = options->SheetRow(k);
  return options->PressButton(row, options->Button(row, 0) ? 0 : 1);
}

}  // namespace

TEST(MapToolDialogs, CoulombOptionRowOpensTheSheetAndItsEditsChangeTheLayer) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("MapTools", 600, 500));
  ASSERT_EQ(p.frame->AddFiles({kToolsProject}), 1);
  QApplication::processEvents();
  QZ_GmapCoulomb* layer = p.doc->MapCoulombLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->HasModel());
  QZ_Coulomb* engine = layer->GetCoulomb();
  ASSERT_NE(engine, nullptr);
  ASSERT_GT(engine->FaultCount(), 0);
  // The user picks the layer in the tree: its rows are in "LayerOpt".
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem("Lunavex_CFS");
  ASSERT_NE(item, nullptr);
  tree->setCurrentItem(item);
  QApplication::processEvents();
  CMapLayerOptView* options = p.frame->GetLayerOptionsPane(false);
  ASSERT_EQ(options->ShownLayer(), layer);
  EXPECT_EQ(p.frame->CoulombOptionsDialog(), nullptr);

  // "Option.." (row 7) opens the dialog beside the map.
  ASSERT_EQ(ToolsPress(options, 7), 1);
  QApplication::processEvents();
  CDlgCLBin* dlg = p.frame->CoulombOptionsDialog();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle(), "CoulombV options and utilities");
  CLB_GridIn* sheet = dlg->Sheet();
  EXPECT_EQ(sheet->Engine(), engine) << "the sheet works on the layer's engine";
  EXPECT_EQ(sheet->geometry(), dlg->rect());
  // Resized, the sheet still fills the dialog exactly.
  dlg->resize(900, 500);
  QApplication::processEvents();
  EXPECT_EQ(sheet->geometry(), dlg->rect());

  // The point report of the layer before the edit.
  layer->GetOptionRow(11)->value = 140.1;
  layer->GetOptionRow(12)->value = 36.0;
  ASSERT_EQ(options->ChooseNumber(options->SheetRow(14), 1), 1);
  p.rec.texts.clear();
  ASSERT_EQ(ToolsPress(options, 14), 1);
  ASSERT_FALSE(p.rec.texts.empty());
  const std::string reportBefore = p.rec.texts.back();
  EXPECT_NE(reportBefore.find("dCFS="), std::string::npos) << reportBefore;
  const QImage before = p.view->Picture(600, 500);

  // The fault page: the slip of the shown fault typed as the user types.
  const int faultSheet = sheet->SheetOfPage(3);
  ASSERT_GE(faultSheet, 0);
  sheet->SetSheetNumber(faultSheet);
  QZ_FaultPatch* f = engine->GetFault(engine->currentFault);
  ASSERT_NE(f, nullptr);
  const double oldSlip = f->slip.amount;
  ASSERT_TRUE(sheet->EditCellAsUser(1, 7, "4.5, 90"));
  EXPECT_DOUBLE_EQ(f->slip.amount, 4.5);
  EXPECT_NE(f->slip.amount, oldSlip);
  QApplication::processEvents();
  // The map shows the new slip colours and the report follows the model.
  const QImage after = p.view->Picture(600, 500);
  EXPECT_GT(ToolsPixelsChanged(before, after), 0) << "the fault is drawn with its new slip";
  p.rec.texts.clear();
  ASSERT_EQ(ToolsPress(options, 14), 1);
  ASSERT_FALSE(p.rec.texts.empty());
  EXPECT_NE(p.rec.texts.back(), reportBefore) << "dCFS at p1 follows the edited slip";

  // "Option.." again: a fresh dialog in place of the old one.
  QPointer<CDlgCLBin> old(dlg);
  ASSERT_EQ(ToolsPress(options, 7), 1);
  QApplication::processEvents();
  EXPECT_TRUE(old.isNull());
  ASSERT_NE(p.frame->CoulombOptionsDialog(), nullptr);
  EXPECT_EQ(p.frame->CoulombOptionsDialog()->Sheet()->Engine(), engine);
}

TEST(MapToolDialogs, EarthModelAndPointProcessCodes) {
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapToolsEarth", 600, 500));
  // 91: the earth-model dialog on the map's earth model.
  p.frame->OpenEqStatistics(91);
  QApplication::processEvents();
  auto* earth = qobject_cast<CDlgEarth*>(p.frame->EarthModelDialog());
  ASSERT_NE(earth, nullptr);
  EXPECT_TRUE(earth->isVisible());
  EXPECT_EQ(earth->Sheet()->layer, p.doc->EarthModelLayer());
  QPointer<QDialog> first(earth);
  p.frame->OpenEqStatistics(91);
  EXPECT_TRUE(first.isNull()) << "a second request replaces the dialog";

  // 96 on a layer that holds no events: nothing, the simulated layer stays
  // hidden.
  QZ_GmapPs_* sim = nullptr;
  for (const QZ_MapLayer& l : p.doc->BuiltInLayers())
    if (l.layer && l.title == "SimEqs_ETAS") sim = dynamic_cast<QZ_GmapPs_*>(l.layer.get());
  ASSERT_NE(sim, nullptr);
  EXPECT_FALSE(sim->IsVisible());
  p.doc->SetActiveLayer(p.doc->MapCoulombLayer());
  EXPECT_EQ(p.frame->FillPointProcessLayer(), 0);
  EXPECT_FALSE(sim->IsVisible());
  // 96 on the sample's catalogue: its events in the simulated layer, shown.
  QZ_GmapPs* quakes = nullptr;
  for (const QZ_MapLayer& l : p.doc->Layers(CTerrovaDoc::kObjectMaps))
    if (auto* q = dynamic_cast<QZ_GmapPs*>(l.layer.get()); q && (q->kind & 0x1000)) quakes = q;
  ASSERT_NE(quakes, nullptr);
  p.doc->SetActiveLayer(quakes);
  p.frame->OpenEqStatistics(96);
  EXPECT_TRUE(sim->IsVisible());
  ASSERT_GT(quakes->GetPointList()->size(), 0u);
  EXPECT_EQ(sim->events.size(), quakes->GetPointList()->size());
  EXPECT_EQ(p.doc->GetStatLayer(), quakes);
  EXPECT_DOUBLE_EQ(sim->GetStartTime(), quakes->GetStartTime());
}
