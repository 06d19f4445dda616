// The Coulomb layer of a map: every map has one ("Lunavex_CFS"); a Coulomb
// project file added to the map loads into it and its faults and water load
// are drawn through the map's projection; its rows report the point values,
// tabulate histories, profiles and the seismicity-rate response, and make a
// dCFS mesh layer. The real map program takes a dropped project the same way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <regex>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "faults/FaultPatch.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapMesh.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"

namespace {

const std::string kMapCoulombProject = std::string(LV_TEST_DATA) + "/mapcoulomb/kanto_rupture.xml";

// Pixels of the two pictures that differ.
int MapCoulombChanged(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

// A new map with the project added: the doc's Coulomb layer.
QZ_GmapCoulomb* MapCoulombLoaded(CTerrovaDoc& doc) {
  if (doc.ReadMapFile(kMapCoulombProject) != 1) return nullptr;
  return doc.MapCoulombLayer();
}

}  // namespace

TEST(MapCoulombLayer, EveryMapHasOneAndAProjectLoadsIntoIt) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc fresh;
  ASSERT_TRUE(fresh.OnNewDocument());
  QZ_GmapCoulomb* builtIn = fresh.MapCoulombLayer();
  ASSERT_NE(builtIn, nullptr) << "a new map lists the Coulomb layer";
  EXPECT_EQ(builtIn->GetTitle(), "Lunavex_CFS");
  EXPECT_GT(builtIn->keepCount, 0);
  // Tools that know only a document reach the same layer and its engine.
  QZ_Doc& asDoc = fresh;
  EXPECT_EQ(asDoc.GetCoulombLayer(), builtIn);
  EXPECT_EQ(asDoc.GetCoulomb(), builtIn->GetCoulomb());
  EXPECT_FALSE(builtIn->HasModel());
  EXPECT_EQ(builtIn->GetOptionRowCount(), 21);
  EXPECT_EQ(fresh.GetCoulomb(), builtIn->GetCoulomb()) << "the map's engine is the layer's";
  // It is drawn only with a model: an empty one adds no drawing step.
  for (const QZ_RenderStep& s : fresh.RenderSteps()) EXPECT_NE(s.layer, builtIn);
  EXPECT_EQ(fresh.MapFileText().find("Lunavex_CFS"), std::string::npos);

  // A project opened as a map: the map is made around its region.
  CTerrovaDoc doc;
  QZ_GmapCoulomb* layer = MapCoulombLoaded(doc);
  ASSERT_NE(layer, nullptr) << doc.LastMessage();
  ASSERT_TRUE(layer->HasModel());
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), 2);
  EXPECT_EQ(layer->GetCoulomb()->SurfaceLoadCount(), 1);
  EXPECT_EQ(layer->GetCoulomb()->title, "Strike-slip rupture under the Kanto plain");
  ASSERT_NE(doc.GetBaseMap(), nullptr);
  EXPECT_EQ(doc.GetBaseMap()->West(), 139);
  EXPECT_EQ(doc.GetBaseMap()->East(), 141);
  EXPECT_EQ(doc.GetBaseMap()->South(), 35);
  EXPECT_EQ(doc.GetBaseMap()->North(), 37);
  EXPECT_FLOAT_EQ(layer->header.west, 139.5f);
  EXPECT_FLOAT_EQ(layer->header.east, 140.5f);
  // Drawing settings: the engine's defaults until rows 1 and 2 are edited.
  EXPECT_EQ(layer->DisplayMode(), 3);
  EXPECT_DOUBLE_EQ(layer->MaxSlip(), 0.2);
  layer->GetOptionRow(2)->value = 1;
  EXPECT_EQ(layer->OnOptionChanged(2), kQZ_RedrawView);
  EXPECT_DOUBLE_EQ(layer->MaxSlip(), 1.0);
  layer->GetOptionRow(1)->value = 1;
  EXPECT_EQ(layer->OnOptionChanged(1), kQZ_RedrawView);
  EXPECT_EQ(layer->DisplayMode(), 1);
  EXPECT_EQ(layer->OnOptionChanged(5), 0);
  // A reload returns them to the defaults; a project that cannot be read
  // keeps the model that is there.
  ASSERT_EQ(layer->LoadProject(nullptr, kMapCoulombProject), 1);
  EXPECT_DOUBLE_EQ(layer->MaxSlip(), 0.2);
  EXPECT_EQ(layer->DisplayMode(), 3);
  std::string why;
  EXPECT_EQ(layer->LoadProject(nullptr, kMapCoulombProject + ".missing", &why), 0);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), 2);
  // Added to a map that has a base map already: the map keeps its box.
  CTerrovaDoc world;
  ASSERT_TRUE(world.OnNewDocument());
  EXPECT_EQ(world.AddFile(kMapCoulombProject), 1);
  EXPECT_EQ(world.GetBaseMap()->West(), -180);
  EXPECT_TRUE(world.MapCoulombLayer()->HasModel());
  // A file without a Coulomb line and without layers adds nothing.
  QTemporaryDir dir;
  const std::string other = dir.path().toStdString() + "/other.xml";
  map_test::WriteAll(other, "<?xml version=\"1.0\"?>\n<notes>\n</notes>\n");
  EXPECT_EQ(world.AddFile(other), 0);
  EXPECT_TRUE(rec.Saw("no Coulomb project and no map layer")) << world.LastMessage();
}

TEST(MapCoulombLayer, DrawsFaultsAndLoadThroughTheMapProjection) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  QZ_GmapCoulomb* layer = MapCoulombLoaded(doc);
  ASSERT_NE(layer, nullptr) << doc.LastMessage();
  bool step = false;
  for (const QZ_RenderStep& s : doc.RenderSteps()) step = step || s.layer == layer;
  EXPECT_TRUE(step) << "a loaded model is drawn";
  QZ_GeoProj* p = doc.GetProjection();
  ASSERT_NE(p, nullptr);
  // Before the map handed it a view, the layer draws nothing.
  QImage image(400, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  auto draw = [&](QZ_GeoProj* view) {
    platform::DC dc(&image);
    return layer->Draw(dc, 0, 0, view, 0.001f);
  };
  EXPECT_EQ(draw(p), 0);
  EXPECT_EQ(layer->ProjectSources(p), 1);
  EXPECT_TRUE(layer->HasMapView());
  // Two faults and the four wet cells of the load.
  EXPECT_EQ(draw(p), 2 + 4);
  // A view whose region holds neither trace midpoint draws no fault, even
  // though the second trace reaches into it.
  std::unique_ptr<QZ_GeoProj> part(p->Clone());
  part->SetRegion(140.01, 140.4, 36.1, 36.4, -100000, 0);
  EXPECT_EQ(draw(part.get()), 4) << "only the load's cells";
  // A region apart from the model's box: nothing.
  part->SetRegion(100, 101, 10, 11, -100000, 0);
  EXPECT_EQ(draw(part.get()), 0);
}

TEST(MapCoulombLayer, RowsReportTabulateAndMakeAMesh) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc doc;
  QZ_GmapCoulomb* layer = MapCoulombLoaded(doc);
  ASSERT_NE(layer, nullptr) << doc.LastMessage();
  layer->host = &doc;
  QZ_MultiVarObj* table = doc.GetTable();
  ASSERT_NE(table, nullptr);
  QZ_GeoProj* p = doc.GetProjection();
  // p1 off the faults (east of them), p2 further east.
  layer->GetOptionRow(11)->value = 140.1, layer->GetOptionRow(11)->value2 = 140.3;
  layer->GetOptionRow(12)->value = 36.0, layer->GetOptionRow(12)->value2 = 36.0;
  layer->GetOptionRow(13)->value = -7.5, layer->GetOptionRow(13)->value2 = -7.5;

  // "1: dCFS(p0,t0)": the engine's values in the message, stresses in whole pascals.
  layer->GetOptionRow(14)->value = 1;
  rec.texts.clear();
  EXPECT_EQ(layer->RunOption(p, 10, table), 0);
  ASSERT_FALSE(rec.texts.empty());
  const std::string report = rec.texts.back();
  const std::regex form(
      "Disp\\((-?[0-9.]+)mm, (-?[0-9.]+)mm, (-?[0-9.]+)mm\\), Volumetric "
      "strain=(-?[0-9.]+)\\(1e-6\\), "
      "dTao=(-?[0-9]+)Pa, dSn=(-?[0-9]+)Pa, dCFS=(-?[0-9]+)Pa\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(report, m, form)) << report;
  // The same point straight from the engine.
  QZ_Coulomb* engine = layer->GetCoulomb();
  double x = 0, y = 0;
  engine->projection->ToMapXY(140.1, 36.0, x, y);
  QZ_Vector3D u;
  double strain[6] = {}, stress[6] = {}, result[4] = {};
  engine->PointReport(float(x), float(y), -7500.0f, &engine->receiver, u, strain, stress, result,
                      layer->GetOptionRow(9)->value, 1, "");
  EXPECT_NEAR(std::stod(m[1]), u.x * 1000, 1e-5);
  EXPECT_EQ(std::stol(m[7]), std::lround(result[2]));
  EXPECT_NE(std::stol(m[7]), 0) << "a right-lateral rupture changes the stress beside it";
  // On a source fault the numbers stay finite.
  layer->GetOptionRow(11)->value = 140.0;
  EXPECT_EQ(layer->RunOption(p, 10, table), 0);
  EXPECT_EQ(rec.texts.back().find("nan"), std::string::npos) << rec.texts.back();
  layer->GetOptionRow(11)->value = 140.1;

  // "2: dCFS(t[t0-t1], p0)": the history at p1, titled with its position.
  layer->GetOptionRow(14)->value = 2;
  EXPECT_EQ(layer->RunOption(p, 10, table), kQZ_RedrawView);
  EXPECT_EQ(table->header[0], "Lo=140.1000, La=36.0000, Dep=-7500.00m");
  EXPECT_GT(table->columnCount, 2);
  // "3: dCFS(r[p0-p1], t0)": 500 points from p1 to p2.
  layer->GetOptionRow(14)->value = 3;
  EXPECT_EQ(layer->RunOption(p, 10, table), kQZ_RedrawView);
  EXPECT_EQ(table->GetColumnVar(0)->count, 500);
  EXPECT_EQ(table->header[0].rfind("P1(Lo=140.1000, La=36.0000, Dep=-7500.00m)->P2(Lo=140.3000", 0),
            0u)
      << table->header[0];
  // "0: Move map center to p1": the map's view is centred there.
  layer->GetOptionRow(14)->value = 0;
  EXPECT_EQ(layer->RunOption(p, 10, table), kQZ_RedrawView);
  CBaseMap* bm = doc.GetBaseMap();
  EXPECT_NEAR(0.5 * (bm->ViewWest() + bm->ViewEast()), 140.1, 0.5);

  // "R(t)..": A = 1 gives dTao 0.5, 1, 1.5 and 2 over t/ta from 0.001 on,
  // each cell the rate-and-state response.
  layer->GetOptionRow(19)->value = 1;
  EXPECT_EQ(layer->RunOption(p, 20, table), kQZ_RedrawView);
  ASSERT_EQ(table->columnCount, 5);
  EXPECT_NEAR(table->Column(0)[0], 0.001, 1e-12);
  const double steps[4] = {0.5, 1, 1.5, 2};
  const int rows = table->GetColumnVar(1)->count;
  EXPECT_GT(rows, 20);
  EXPECT_DOUBLE_EQ(table->Column(0)[rows - 1], 100);
  for (int k = 0; k < 4; ++k) {
    const std::string name = table->GetColumnVar(k + 1)->GetName();
    EXPECT_NE(name.find(platform::StrFormat("dTao=%f", steps[k])), std::string::npos) << name;
    EXPECT_EQ(name.rfind("R(t)/r(t/ts)", 0), 0u) << name;
    for (int i = 0; i < rows; ++i) {
      const double t = table->Column(0)[i];
      // Each row 1.5 times the one before; the last one stops at 100.
      if (i > 0 && i + 1 < rows) {
        EXPECT_NEAR(t / table->Column(0)[i - 1], 1.5, 1e-9);
      }
      const double expected = 1.0 / ((std::exp(-steps[k]) - 1.0) * std::exp(-t) + 1.0);
      EXPECT_NEAR(table->Column(k + 1)[i], expected, 1e-12 * expected);
    }
  }
  // At once after the step the rate jumps by exp(dTao); long after it is back.
  EXPECT_NEAR(QZ_GmapCoulomb::RateResponse(0, 2), std::exp(2.0), 1e-12);
  EXPECT_NEAR(QZ_GmapCoulomb::RateResponse(50, 2), 1.0, 1e-12);

  // "3D Mesh": a mesh layer "CFS" over the view's region at nZ levels.
  layer->GetOptionRow(15)->value = 6, layer->GetOptionRow(15)->value2 = 5;
  layer->GetOptionRow(16)->value = 3, layer->GetOptionRow(16)->value2 = 10;
  std::unique_ptr<QZ_Gmap> made(layer->CreateLayer(p, 20));
  auto* mesh = dynamic_cast<QZ_GmapMesh*>(made.get());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetTitle(), "CFS");
  ASSERT_EQ(mesh->nx * mesh->ny * mesh->nz, 6 * 5 * 3);
  // dCFS is always among the variables and is the one shown; its deepest
  // level (10 km down) is the engine's horizontal grid there, node by node.
  const int cur = mesh->currentVar;
  EXPECT_EQ(mesh->varNames[cur].rfind("dCFS", 0), 0u) << mesh->varNames[cur];
  const float* r = p->GetRegionF();
  std::unique_ptr<QZ_DemEx> deep = engine->HorizontalGridsDeg(
      r[QZ_GeoProj::kWest], r[QZ_GeoProj::kEast], 6, r[QZ_GeoProj::kSouth], r[QZ_GeoProj::kNorth],
      5, -10000.0f, &engine->receiver, layer->GetOptionRow(9)->value);
  ASSERT_TRUE(deep);
  float** dcfs = deep->Frame(engine->selectedOutput + 2);
  ASSERT_NE(dcfs, nullptr);
  float largest = 0;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 6; ++i) {
      EXPECT_FLOAT_EQ(mesh->Var(cur)[mesh->CellIndex(i, j, 0)], dcfs[i][j]) << i << "," << j;
      largest = std::max(largest, std::fabs(dcfs[i][j]));
    }
  EXPECT_GT(largest, 0.0f) << "the rupture changes the stress under the map";
  EXPECT_EQ(layer->CreateLayer(p, 21), nullptr);
  layer->GetOptionRow(15)->value = 1;
  rec.texts.clear();
  EXPECT_EQ(layer->CreateLayer(p, 20), nullptr);
  EXPECT_FALSE(rec.texts.empty()) << "sizes out of range are refused with a message";
}

TEST(MapCoulombLayer, FileUtilityLoadsAndAddsSources) {
  map_test::EnsureQt();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  CTerrovaDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  QZ_GmapCoulomb* layer = doc.MapCoulombLayer();
  ASSERT_NE(layer, nullptr);
  // "2: Load main <xml> file".
  layer->GetOptionRow(4)->value = 2;
  files.Answer(kMapCoulombProject);
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 6);
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].title, "Lunavex_Coulomb file");
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), 2);
  files.Cancel();
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 0);
  // "3: Add Lake/faults": a file of fault blocks adds to the model.
  map_test::WriteAll(f + "more_Lake.xml",
                     "<?xml version=\"1.0\"?>\n<Lunavex_Coulomb>\n<project>\n"
                     "  <fault>\n    <title>East branch</title>\n    <geometry>\n"
                     "      <up_lft_corner unit=\"deg\">xl=140.2000, yl=35.9000</up_lft_corner>\n"
                     "      <up_rgt_corner unit=\"deg\">xr=140.2000, yr=36.0500</up_rgt_corner>\n"
                     "      <elevat-range unit=\"km\"> hb=-10.0, ht=0.0</elevat-range>\n"
                     "      <dip unit=\"deg\">dip=90.0</dip>\n    </geometry>\n"
                     "    <slip>rake=180.0, slip=1.000m</slip>\n    <type>source</type>\n"
                     "    <visuable>yes</visuable>\n  </fault>\n</project>\n");
  layer->GetOptionRow(4)->value = 3;
  files.Answer(f + "more_Lake.xml");
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 6);
  EXPECT_EQ(files.requests.back().title, "Lake fle");
  ASSERT_EQ(layer->GetCoulomb()->FaultCount(), 3);
  EXPECT_GT(std::fabs(layer->GetCoulomb()->GetFault(2)->xy1.y), 1000) << "placed in the project";
  // A file cut short adds what it holds and says what was not read.
  const std::string lake = map_test::ReadAll(f + "more_Lake.xml");
  map_test::WriteAll(f + "cut_Lake.xml", lake.substr(0, lake.find("<slip>")));
  files.Answer(f + "cut_Lake.xml");
  rec.texts.clear();
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 6);
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), 4);
  EXPECT_TRUE(
      rec.Saw("cut_Lake.xml: the file ends without its closing line: 1 fault(s) and 0 "
              "surface load(s) were read; the last one (\"East branch\") may be cut "
              "short."))
      << doc.LastMessage();
  // A file with no source: refused with a message.
  map_test::WriteAll(f + "empty.xml", "<?xml version=\"1.0\"?>\n<a>\n<b>\n</b>\n");
  files.Answer(f + "empty.xml");
  rec.texts.clear();
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 0);
  EXPECT_TRUE(rec.Saw("No fault or surface load could be read")) << doc.LastMessage();
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), 4);
  // "4: Lunch Lunavex": the main program named by the user, started with
  // the project as its one argument.
  std::vector<std::string> started;
  platform::Shell::SetStartHookForTests(
      [&](const std::string& program, const std::vector<std::string>& args, const std::string&) {
        started.push_back(program);
        started.insert(started.end(), args.begin(), args.end());
        return true;
      });
  layer->GetOptionRow(4)->value = 4;
  map_test::WriteAll(f + "Lunavex", "#!/bin/sh\n");
  files.Answer(f + "Lunavex");
  EXPECT_EQ(doc.OnLayerCommand(layer, doc.GetProjection(), 300, nullptr), 0);
  platform::Shell::SetStartHookForTests(nullptr);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], f + "Lunavex");
  EXPECT_EQ(started[1], kMapCoulombProject);
}

TEST(MapCoulombProgram, DroppedProjectDrawsItsFaultsAndItsRowsRun) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapCoulomb", 600, 500));
  platform::FileDialogRecorder files;
  const QImage before = p.view->Picture(600, 500);
  // The project dropped on the map view.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(kMapCoulombProject))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.view, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.view, &drop);
  QApplication::processEvents();
  QZ_GmapCoulomb* layer = p.doc->MapCoulombLayer();
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->HasModel()) << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  EXPECT_EQ(p.doc->GetBaseMap()->West(), 139) << "the map keeps its own box";
  // The faults are drawn on the map: red traces where there were none.
  const QImage after = p.view->Picture(600, 500);
  EXPECT_TRUE(layer->HasMapView());
  EXPECT_GT(MapCoulombChanged(before, after), 50);
  // The built-in layer is listed in the tree; its rows are in the pane.
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem("Lunavex_CFS");
  ASSERT_NE(item, nullptr);
  tree->setCurrentItem(item);
  QApplication::processEvents();
  CMapLayerOptView* options = p.frame->GetLayerOptionsPane(false);
  ASSERT_NE(options, nullptr);
  ASSERT_EQ(options->ShownLayer(), layer);
  // "S. fault" 0 (outline): the picture changes, the slip colours go.
  ASSERT_EQ(options->ChooseNumber(options->SheetRow(1), 0), 1);
  EXPECT_EQ(layer->DisplayMode(), 0);
  QApplication::processEvents();
  const QImage outline = p.view->Picture(600, 500);
  EXPECT_GT(MapCoulombChanged(after, outline), 0);
  // "Run.." 1 reports dCFS at p1 in a message.
  layer->GetOptionRow(11)->value = 140.1;
  layer->GetOptionRow(12)->value = 36.0;
  ASSERT_EQ(options->ChooseNumber(options->SheetRow(14), 1), 1);
  const int run = options->SheetRow(14);
  const int runColumn = options->Button(run, 0) ? 0 : 1;
  p.rec.texts.clear();
  ASSERT_EQ(options->PressButton(run, runColumn), 1);
  ASSERT_FALSE(p.rec.texts.empty());
  EXPECT_NE(p.rec.texts.back().find("dCFS="), std::string::npos) << p.rec.texts.back();
  // "R(t)..": the rate table.
  const int rate = options->SheetRow(20);
  ASSERT_EQ(options->PressButton(rate, options->Button(rate, 1) ? 1 : 0), 1);
  EXPECT_EQ(p.doc->GetTable()->columnCount, 5);
  // "3D Mesh": the dCFS mesh joins the map and is drawn.
  layer->GetOptionRow(15)->value = 8, layer->GetOptionRow(15)->value2 = 8;
  layer->GetOptionRow(16)->value = 2, layer->GetOptionRow(16)->value2 = 10;
  const int before3d = p.doc->LayerCount();
  const int mesh = options->SheetRow(17);
  ASSERT_EQ(options->PressButton(mesh, options->Button(mesh, 1) ? 1 : 0), 1);
  EXPECT_EQ(p.doc->LayerCount(), before3d + 1);
  QApplication::processEvents();
  const QImage withMesh = p.view->Picture(600, 500);
  EXPECT_GT(MapCoulombChanged(outline, withMesh), 1000) << "the dCFS mesh is drawn";
  // "Do.." 2 loads the project again through the file dialog.
  ASSERT_EQ(options->ChooseNumber(options->SheetRow(4), 2), 1);
  files.Answer(kMapCoulombProject);
  const int load = options->SheetRow(4);
  ASSERT_EQ(options->PressButton(load, options->Button(load, 0) ? 0 : 1), 1);
  ASSERT_FALSE(files.requests.empty());
  EXPECT_EQ(files.requests.back().title, "Lunavex_Coulomb file");
  EXPECT_EQ(layer->DisplayMode(), 3) << "a new load returns to the engine's settings";
  // "Do.." 3 adds the faults of a lake file cut short: the one it holds
  // joins the model, and the message says what was not read.
  QTemporaryDir dir;
  const std::string cut = dir.path().toStdString() + "/cut_Lake.xml";
  map_test::WriteAll(cut,
                     "<?xml version=\"1.0\"?>\n<Lunavex_Coulomb>\n<project>\n"
                     "  <fault>\n    <title>East branch</title>\n    <geometry>\n"
                     "      <up_lft_corner unit=\"deg\">xl=140.2000, yl=35.9000</up_lft_corner>\n"
                     "      <up_rgt_corner unit=\"deg\">xr=140.2000, yr=36.0500</up_rgt_corner>\n"
                     "      <elevat-range unit=\"km\"> hb=-10.0, ht=0.0</elevat-range>\n"
                     "      <dip unit=\"deg\">dip=90.0</dip>\n    </geometry>\n");
  const int faults = layer->GetCoulomb()->FaultCount();
  ASSERT_EQ(options->ChooseNumber(options->SheetRow(4), 3), 1);
  files.Answer(cut);
  p.rec.texts.clear();
  ASSERT_EQ(options->PressButton(load, options->Button(load, 0) ? 0 : 1), 1);
  EXPECT_EQ(files.requests.back().title, "Lake fle");
  EXPECT_EQ(layer->GetCoulomb()->FaultCount(), faults + 1);
  EXPECT_TRUE(
      p.rec.Saw("cut_Lake.xml: the file ends without its closing line: 1 fault(s) and 0 "
                "surface load(s) were read"))
      << (p.rec.texts.empty() ? "no message" : p.rec.texts.back());
}

// A project file cut short, added to a map, opens with what it holds and
// says what was not read, as the analysis program does.
TEST(MapCoulombLayer, TruncatedProjectSaysWhatWasNotRead) {
  map_test::EnsureQt();
  const std::string samples = std::string(LV_TEST_DATA) + "/../../samples/coulomb/";
  const std::string whole = map_test::ReadAll(samples + "strike_slip.xml");
  std::string cut;
  int lines = 0;
  for (std::size_t k = 0; k < whole.size() && lines < 42; ++k) {
    cut += whole[k];
    lines += whole[k] == '\n';
  }
  QTemporaryDir dir;
  const std::string base = dir.path().toStdString() + "/";
  for (const char* name : {"segments.csv", "finite_fault.txt"})
    map_test::WriteAll(base + name, map_test::ReadAll(samples + name));
  map_test::WriteAll(base + "cut.xml", cut);
  map_test::WriteAll(base + "whole.xml", whole);
  {
    platform::MessageRecorder rec;
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.AddFile(base + "cut.xml", 0), 1);
    ASSERT_NE(doc.MapCoulombLayer(), nullptr);
    EXPECT_EQ(doc.MapCoulombLayer()->GetCoulomb()->FaultCount(), 2);
    EXPECT_TRUE(rec.Saw("the file ends without its closing </project> line")) << "the cut is told";
  }
  {
    platform::MessageRecorder rec;
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.AddFile(base + "whole.xml", 0), 1);
    EXPECT_FALSE(rec.Saw("the file ends")) << "a whole file reads without a word";
  }
}
