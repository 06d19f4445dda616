// Focal mechanisms in the real Lunavex shell (offscreen): an NDK catalogue
// and a CMT text dropped on the geological-model frame become mechanism
// layers, listed in the layer list and drawn as beach balls in the plan
// (pickable) and as crosses with fault patches in the 3-D page; "Save As"
// writes CMT text that reads back equal, and the fault export writes one
// block per shown mechanism.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/CGraphView.h"
#include "app/GeoModel3DView.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelSheets.h"
#include "app/GeoModelView.h"
#include "app/LayerCommand.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Mesh.h"
#include "maplayers/mech/GmapPsEqmt.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Document.h"

using namespace platform;

namespace {

void MechEnsureQt() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string MechSourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

// Two NDK events inside the sample model's box (104.005..104.055 E,
// 30.165..30.215 N): a thrust and a strike-slip event.
const char* kMechNdk =
    "PDE  2013/04/20 00:02:47.5  30.18  104.02  12.0 6.1 6.6 SICHUAN, CHINA          \n"
    "C201304200002A   B: 70  165  50 S: 90  207  50 M:  0    0   0 CMT: 1 TRIHD:  4.3\n"
    "CENTROID:      5.1 0.1  30.19 0.01  104.03 0.01  13.0  0.4 FREE S-20130420000252\n"
    "25  7.400 0.020 -0.260 0.020 -7.140 0.020  4.920 0.100  1.390 0.100  0.560 0.020\n"
    "V10   9.730 50 303  -0.150  5  39  -9.580 40 133   9.650 213 39   95  27 51   86\n"
    "PDE  2013/07/22 00:45:29.0  30.20  104.04   8.0 5.6 5.9 SICHUAN, CHINA          \n"
    "C201307220045A   B: 60  165  50 S: 80  207  50 M:  0    0   0 CMT: 1 TRIHD:  2.0\n"
    "CENTROID:      2.1 0.1  30.20 0.01  104.04 0.01   9.0  0.4 FREE S-20130722004531\n"
    "24 -0.100 0.020 -2.000 0.020  2.100 0.020  0.100 0.100 -0.200 0.100  1.300 0.020\n"
    "V10   2.450  3 251   0.000 87  90  -2.450  1 341   2.450 116 88 -178  26 88   -2\n";

class MechanismProgram : public ::testing::Test {
protected:
  void SetUp() override {
    MechEnsureQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexMechTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->resize(1400, 1000);
    main->show();
  }
  void TearDown() override {
    app->CloseAllDocuments();
    main.reset();
    app.reset();
    Profile::SetFolderForTests({});
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string Read(const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  QTemporaryDir dir;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  MessageRecorder messages;
};

TEST_F(MechanismProgram, DroppedCataloguesBecomeBeachBallLayers) {
  Document* d = app->OpenDocumentFile(MechSourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  auto* doc = dynamic_cast<QZ_Doc*>(d);
  ASSERT_TRUE(f && doc && doc->GetModel());
  QZ_Mesh* model = doc->GetModel();
  QCoreApplication::processEvents();
  QZ_GeoModel2Dview* plan = f->Get2DPage(1);
  ASSERT_TRUE(plan);
  const QImage before = plan->RenderImage();

  // The CMT text of the same events, written by the layer itself.
  const std::string ndk = Write("sichuan.ndk", kMechNdk);
  std::string cmt;
  {
    QZ_GmapPs_EQMT source(ndk, "sichuan");
    ASSERT_EQ(source.ReadFile(0), 1);
    cmt = dir.filePath("sichuan_copy.cmt").toStdString();
    ASSERT_EQ(source.WriteFile(cmt), 2);
  }
  const std::size_t layerCount = model->GetLayers().size() + model->GetExtraLayers().size();
  {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(ndk)),
                  QUrl::fromLocalFile(QString::fromStdString(cmt))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f, &drop);
  }
  ASSERT_EQ(model->GetLayers().size() + model->GetExtraLayers().size(), layerCount + 2)
      << (messages.texts.empty() ? "" : messages.texts.back());
  std::vector<QZ_GmapPs_EQMT*> layers;
  for (QZ_Gmap* g : model->GetExtraLayers())
    if (auto* m = dynamic_cast<QZ_GmapPs_EQMT*>(g)) layers.push_back(m);
  for (QZ_Gmap* g : model->GetLayers())
    if (auto* m = dynamic_cast<QZ_GmapPs_EQMT*>(g)) layers.push_back(m);
  ASSERT_EQ(layers.size(), 2u);
  for (QZ_GmapPs_EQMT* m : layers) EXPECT_EQ(m->mechanisms.size(), 2u);
  // Listed in the layer list.
  CGridLayList* list = f->GetLayerListPage(0)->List();
  EXPECT_GT(list->RowOfLayer(layers[0]), 0);
  EXPECT_GT(list->RowOfLayer(layers[1]), 0);

  // Drawn in the plan: the picture changes and the balls are pickable.
  f->RedrawPanes();
  QCoreApplication::processEvents();
  const QImage after = plan->RenderImage();
  ASSERT_EQ(after.size(), before.size());
  long changed = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) changed += after.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 200);
  for (QZ_GmapPs_EQMT* m : layers)
    EXPECT_NE(m->GetObjectAt(0)->GetScreenPoint().x, kQZ_NotDrawn) << m->GetTitle();

  // The 3-D page: the shown mechanisms' crosses and fault patches.
  auto* scene = dynamic_cast<QZ_GeoModel3Dview*>(f->Get3DView(1));
  ASSERT_TRUE(scene);
  auto grab3d = [&] {
    f->RedrawPanes();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    return scene->grabFramebuffer();
  };
  for (QZ_GmapPs_EQMT* m : layers) m->SetVisible(0);
  const QImage hidden = grab3d();
  for (QZ_GmapPs_EQMT* m : layers) m->SetVisible(1);
  const QImage shown = grab3d();
  ASSERT_EQ(hidden.size(), shown.size());
  long drawn3d = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) drawn3d += shown.pixel(x, y) != hidden.pixel(x, y);
  EXPECT_GT(drawn3d, 50);
  f->Get2DPage(1);

  // Save As through the save dialog: CMT text that reads back equal.
  QZ_GmapPs_EQMT* layer = layers[0];
  {
    FileDialogRecorder dialogs;
    const std::string saved = dir.filePath("saved.cmt").toStdString();
    dialogs.Answer(saved);
    EXPECT_EQ(layer->SaveAs(doc->GetProjection(), nullptr), 2);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Save CMT/EQ data");
    EXPECT_TRUE(dialogs.requests[0].confirmOverwrite);
    QZ_GmapPs_EQMT back(saved, "back");
    ASSERT_EQ(back.ReadFile(0), 1);
    ASSERT_EQ(back.mechanisms.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(back.mechanisms[i]->eventMinute, layer->mechanisms[i]->eventMinute);
      EXPECT_NEAR(back.mechanisms[i]->Mw, layer->mechanisms[i]->Mw, 0.05);
      EXPECT_NEAR(back.mechanisms[i]->plane1.strike, layer->mechanisms[i]->plane1.strike, 1e-3);
      EXPECT_NEAR(back.mechanisms[i]->centroidDepthKm, layer->mechanisms[i]->centroidDepthKm, 0.01);
    }
  }
  // The clipboard text of a picked mechanism.
  EXPECT_EQ(layer->CopyObjectText(0).substr(0, 29), "[00]\t2013/04/20 00:02:47.00\r\n");
  // Fault blocks of the shown mechanisms for the Coulomb project reader.
  const std::string faults = dir.filePath("faults.txt").toStdString();
  EXPECT_EQ(layer->WriteFaultXml(doc->GetProjection(), faults, 3.2e10f, 0), 2);
  const std::string text = Read(faults);
  EXPECT_NE(text.find("<title>2013/04/20 00:02:47, Mw6.59</title>"), std::string::npos) << text;

  // "Triangle Diagram" from the run list: the frame's graph pane draws the
  // layer's classes; a layer deleted later leaves the pane drawing nothing.
  layer->GetOptionRow(21)->value = 5;
  QZ_ButtonCommand triangle;
  triangle.code = 11;
  QZ_RunButtonCommand(layer, doc, f, doc->GetProjection(), triangle, false, nullptr);
  CGraphView* graph = f->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  const QImage diagram = graph->RenderImage();
  long dark = 0;
  for (int y = 0; y < diagram.height(); ++y)
    for (int x = 0; x < diagram.width(); ++x) dark += qGray(diagram.pixel(x, y)) < 128;
  EXPECT_GT(dark, 300);
  {
    QZ_GmapPs_EQMT gone(ndk, "gone");
    ASSERT_EQ(gone.ReadFile(0), 1);
    gone.GetOptionRow(21)->value = 5;
    QZ_RunButtonCommand(&gone, doc, f, doc->GetProjection(), triangle, false, nullptr);
  }
  const QImage blank = graph->RenderImage();
  long darkAfter = 0;
  for (int y = 0; y < blank.height(); ++y)
    for (int x = 0; x < blank.width(); ++x) darkAfter += qGray(blank.pixel(x, y)) < 128;
  EXPECT_LT(darkAfter, dark / 4);
}

}  // namespace
