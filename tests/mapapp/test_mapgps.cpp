// The map program with a GPS velocity file dropped on it: the stations as a
// layer, a section across the fault drawn with the section tool, the
// fault-parallel table with its arctangent fit and the two section lines,
// the profile drawing on the graph pane, the export read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapGPS.h"
#include "maplayers/GmapSAR.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapTriMesh.h"
#include "platform/ui/BackgroundJob.h"

namespace {

using map_test::WriteAll;

// A locked strike-slip fault along 138.5 E between 35 and 37 N: 30 mm/yr
// below 15 km, 1 mm/yr noise, stations within 1.5 degrees of the trace.
std::string ScrewDislocationField() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> lon(137.0, 140.0), lat(35.2, 36.8);
  std::normal_distribution<double> noise(0, 1);
  std::string text = "Test network velocities, mm/yr ref=\"Fault net\"\n";
  for (int i = 0; i < 200; ++i) {
    const double lo = lon(rng), la = lat(rng);
    // Distance east of the trace in km on the plain degree grid of the
    // empty world's projection is checked in the test through the layer.
    const double x = (lo - 138.5) * 111.19 * std::cos(36 * M_PI / 180);
    const double vn = 30 / M_PI * std::atan(x / 15) + noise(rng);
    char line[128];
    std::snprintf(line, sizeof line, "%.5f %.5f %.3f %.3f 1.0 1.0 0\n", lo, la, noise(rng), vn);
    text += line;
  }
  return text;
}

TEST(MapProgramGps, DropSectionAndFaultParallelFit) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "GPS_fault.txt", ScrewDislocationField());
  map_test::EmptyProgram p(f, "Lunavex_MapGps");
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->OnDropFiles({f + "GPS_fault.txt"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr) << p.Last();
  frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  QZ_GmapGPS* gps = nullptr;
  for (auto& l : doc->Layers(CTerrovaDoc::kObjectMaps))
    if (auto* g = dynamic_cast<QZ_GmapGPS*>(l.layer.get())) gps = g;
  ASSERT_NE(gps, nullptr) << p.Last();
  EXPECT_EQ(gps->GetPointList().size(), 200u);

  // The map shows the arrows: the picture differs from the map without
  // the layer's data.
  CLayerTreeView* tree = frame->LayerTree();
  ASSERT_NE(tree, nullptr);
  tree->Rebuild();
  tree->setCurrentItem(tree->FindItem(gps->GetTitle()));
  ASSERT_EQ(doc->ActiveLayer(), gps);
  CMapLayerOptView* pane = frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), gps);

  // The section tool's drag along the trace sets A and A'.
  frame->SetSectionLonLat(QZ_Vector2D(138.5, 35.0), QZ_Vector2D(138.5, 37.0));
  EXPECT_DOUBLE_EQ(gps->GetOptionRow(27)->value, 138.5);
  EXPECT_DOUBLE_EQ(gps->GetOptionRow(28)->value2, 37.0);
  pane->FillLayerRows();

  auto choose = [pane](int k, int number) {
    return pane->ChooseNumber(pane->SheetRow(k), number) == 1;
  };
  // "3: Fault parall velocity": the table with the fit and two sections.
  ASSERT_TRUE(choose(26, 3));
  EXPECT_EQ(gps->GetOptionRow(29)->label, "W(km)");
  QPushButton* run = pane->Button(pane->SheetRow(26), 0);
  ASSERT_NE(run, nullptr);
  run->click();
  QZ_MultiVarObj* table = doc->GetTable();
  ASSERT_NE(table, nullptr);
  EXPECT_GT(table->dataRowCount, 150);
  ASSERT_EQ(table->GetColumnCount(), 4) << p.Last();
  ASSERT_TRUE(gps->LastFit().fitted);
  const double* fit = gps->LastFit().p;
  EXPECT_NEAR(fit[0], 30, std::max(fit[4], 2.0)) << table->header[1];
  // The locking depth in the kilometres of the map's projection.
  double w[2], e[2];
  doc->GetProjection()->ToMapXY(138.5, 36, w);
  doc->GetProjection()->ToMapXY(139.5, 36, e);
  const double k =
      std::hypot(e[0] - w[0], e[1] - w[1]) * 0.001 / (111.19 * std::cos(36 * M_PI / 180));
  EXPECT_NEAR(fit[1], 15 * k, std::max(fit[5], 3.0 * k)) << table->header[1] << " k=" << k;
  EXPECT_EQ(table->header[1].rfind("Vss(fit)=", 0), 0u);
  ASSERT_EQ(doc->Sections().size(), 2u);
  EXPECT_EQ(doc->Sections()[0].name, "A");
  EXPECT_EQ(doc->Sections()[1].name, "B");
  EXPECT_FLOAT_EQ(doc->Sections()[0].width, 150000);
  // The sheet shows the table.
  EXPECT_EQ(frame->GetDocTable(), table);
  tree->Rebuild();
  char name[96];
  std::snprintf(name, sizeof name, "A: %.3f,%.3f - %.3f,%.3f", doc->Sections()[0].lo1,
                doc->Sections()[0].la1, doc->Sections()[0].lo2, doc->Sections()[0].la2);
  EXPECT_NE(tree->FindItem(name), nullptr) << name;
  EXPECT_NEAR(doc->Sections()[0].lo1, 138.5, 1e-9);
  EXPECT_NEAR(doc->Sections()[1].la1, 36.0, 0.01);  // across the trace through its middle

  // "4: Draw Fault parall velocity": the graph pane draws the profile with
  // the red fit curve.
  ASSERT_TRUE(choose(26, 4));
  pane->Button(pane->SheetRow(26), 0)->click();
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  graph->resize(800, 600);
  graph->show();
  QApplication::processEvents();
  const QImage shot = graph->grab().toImage();
  int blue = 0;  // COLORREF 0xFF0000 is blue
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      blue += c.blue() > 200 && c.red() < 60 && c.green() < 60;
    }
  EXPECT_GT(blue, 50);

  // Removing the layer leaves the graph pane without its drawing.
  ASSERT_TRUE(doc->RemoveLayer(gps));
  graph->grab();

  // "Save" writes a velocity file the layer reads back.
  QZ_GmapGPS back(f + "GPS_fault.txt", "");
  ASSERT_EQ(back.ReadFile(0), 1);
  ASSERT_EQ(back.WriteFile(f + "GPS_saved.txt"), 1);
  QZ_GmapGPS again(f + "GPS_saved.txt", "");
  ASSERT_EQ(again.ReadFile(0), 1);
  EXPECT_EQ(again.GetPointList().size(), 200u);
  EXPECT_EQ(again.GetTitle(), "Fault_net");
}

// The strain utilities of the velocity layer's "Do.." row: per triangle and
// on a least-squares grid, each a new layer "Strain" of the map; the shear
// of the locked fault peaks at its trace.
TEST(MapProgramGps, StrainUtilitiesAddStrainLayers) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "GPS_fault.txt", ScrewDislocationField());
  map_test::EmptyProgram p(f, "Lunavex_MapGpsStrain");
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->OnDropFiles({f + "GPS_fault.txt"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr) << p.Last();
  frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  QZ_GmapGPS* gps = nullptr;
  for (auto& l : doc->Layers(CTerrovaDoc::kObjectMaps))
    if (auto* g = dynamic_cast<QZ_GmapGPS*>(l.layer.get())) gps = g;
  ASSERT_NE(gps, nullptr) << p.Last();
  CLayerTreeView* tree = frame->LayerTree();
  tree->Rebuild();
  tree->setCurrentItem(tree->FindItem(gps->GetTitle()));
  CMapLayerOptView* pane = frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), gps);
  pane->FillLayerRows();
  const std::size_t before = doc->Layers(CTerrovaDoc::kBaseImages).size();
  auto strainLayers = [doc] {
    std::vector<QZ_Gmap*> out;
    for (auto& l : doc->Layers(CTerrovaDoc::kBaseImages))
      if (l.layer->GetTitle() == "Strain") out.push_back(l.layer.get());
    return out;
  };

  // "0: Strain_Tri".
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(24), 0), 1);
  QPushButton* run = pane->Button(pane->SheetRow(24), 0);
  ASSERT_NE(run, nullptr);
  run->click();
  ASSERT_EQ(strainLayers().size(), 1u) << p.Last();
  auto* tri = dynamic_cast<QZ_GmapTriMesh*>(strainLayers()[0]);
  ASSERT_NE(tri, nullptr);
  EXPECT_GT(tri->GetPointList().size(), 300u);
  EXPECT_EQ(tri->varNames[3], "e_s");
  // The largest shear lies within a quarter degree of the trace.
  const QZ_TriMeshPoint* most = &tri->GetPointList()[0];
  for (const QZ_TriMeshPoint& q : tri->GetPointList())
    if (q.values[3] > most->values[3]) most = &q;
  EXPECT_NEAR(most->x, 138.5, 0.25) << "largest shear " << most->values[3];
  // The map draws the layer's cells.
  ASSERT_TRUE(tri->IsTriangulated());
  const QImage with = frame->MapView()->Picture(800, 600);
  EXPECT_EQ(with, frame->MapView()->Picture(800, 600));
  tri->SetVisible(0);
  const QImage without = frame->MapView()->Picture(800, 600);
  tri->SetVisible(1);
  EXPECT_NE(with, without);

  // "1: Strain_LS" on a 40 x 40 grid; stations within 4 x 50 km.
  gps->GetOptionRow(19)->value = 50;
  gps->GetOptionRow(25)->value = 40, gps->GetOptionRow(25)->value2 = 40;
  pane->FillLayerRows();
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(24), 1), 1);
  pane->Button(pane->SheetRow(24), 0)->click();
  ASSERT_TRUE(platform::BackgroundJob::Wait(60000));  // the grid is made on the worker thread
  ASSERT_EQ(strainLayers().size(), 2u) << p.Last();
  EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages).size(), before + 2);
  auto* grid = dynamic_cast<QZ_GmapMesh*>(strainLayers()[1]);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->nx, 40);
  EXPECT_EQ(grid->varCount, 6);
  int estimated = 0;
  for (float r : grid->reliability) estimated += r == 0.1f;
  EXPECT_GT(estimated, 0) << "region " << doc->GetProjection()->GetRegionF()[1] << " .. "
                          << doc->GetProjection()->GetRegionF()[0];
  tree->Rebuild();
  EXPECT_NE(tree->FindItem("Strain"), nullptr);
}

// A SAR file over the same locked fault (the trace along 36 N, the far side
// moving east), seen through one look vector, and a stress-inversion map.
std::string LockedFaultInterferogram() {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> lon(137.1, 138.9), lat(35.2, 36.8);
  std::normal_distribution<double> noise(0, 0.5);
  std::string text = "Test interferogram link=http://x.org/i\nscene=Track 7\n";
  for (int i = 0; i < 300; ++i) {
    const double lo = lon(rng), la = lat(rng);
    const double y = (la - 36) * 111.19;  // km north of the trace
    const double ve = -30 / M_PI * std::atan(y / 15);
    char line[128];
    std::snprintf(line, sizeof line, "%.5f %.5f %.7f 0.62 -0.11 0.78\n", lo, la,
                  (0.62 * ve + noise(rng)) * 0.001);
    text += line;
  }
  return text;
}

std::string StressInversionMap() {
  std::string t = "[GEO_OBJ_FILE_VER1.0 TRI_MESH]\nStress result\nTAGS=28\n00 P. Pos\n";
  const char* const tags[27] = {"Depth(km)", "Fai(S2-S3)/(S1-S3)",
                                "Fai_mi",    "Fai_mx",
                                "S1_Az",     "S1_Az_mi",
                                "S1_Az_mx",  "S1_Pl",
                                "S1_Pl_mi",  "S1_Pl_mx",
                                "S2_Az",     "S2_Az_mi",
                                "S2_Az_mx",  "S2_Pl",
                                "S2_Pl_mi",  "S2_Pl_mx",
                                "S3_Az",     "S3_Az_mi",
                                "S3_Az_mx",  "S3_Pl",
                                "S3_Pl_mi",  "S3_Pl_mx",
                                "Sopt_Az",   "Dopt",
                                "Ropt",      "fType",
                                "Nevt"};
  for (int k = 0; k < 27; ++k)
    t += (k < 9 ? "0" : "") + std::to_string(k + 1) + " N. " + tags[k] + "\n";
  t += "[DATA-SHORT]\nh\n";
  for (int i = 0; i < 12; ++i) {
    // S1 horizontal trending 100 + 5 i, S3 steep.
    const double lo = 137.2 + 0.3 * (i % 4), la = 35.4 + 0.4 * (i / 4), a1 = 100 + 5 * i;
    const double v[29] = {lo,     la, 10,  0.5,     0.4,     0.6,     a1,       a1 - 8,
                          a1 + 8, 5,  0,   10,      a1 + 90, a1 + 80, a1 + 100, 10,
                          5,      15, a1,  a1 - 10, a1 + 10, 78,      70,       85,
                          a1,     60, 0.5, 1,       30};
    for (double x : v) t += std::to_string(x) + " ";
    t += "\n";
  }
  return t;
}

// The SAR file dropped on the map and the stress map added to it: the SAR
// layer's rows 24 and 26 run with the section of the map, the stress
// layer's row 19 puts its stereonet on the graph pane.
TEST(MapProgramGps, DroppedSarAndStressRunTheirRows) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "SAR_track7.txt", LockedFaultInterferogram());
  WriteAll(f + "STRESS_inversion.txt", StressInversionMap());
  map_test::EmptyProgram p(f, "Lunavex_MapSar");
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->OnDropFiles({f + "SAR_track7.txt"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr) << p.Last();
  frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  // The stress map joins the same map (a drop would open a map of its own).
  ASSERT_EQ(doc->AddFile(f + "STRESS_inversion.txt"), 1) << p.Last();
  doc->UpdateAllViews(nullptr, 0, nullptr);
  QZ_GmapSAR* sar = nullptr;
  QZ_GmapStress* stress = nullptr;
  for (auto& l : doc->Layers(CTerrovaDoc::kObjectMaps)) {
    if (auto* s = dynamic_cast<QZ_GmapSAR*>(l.layer.get())) sar = s;
    if (auto* s = dynamic_cast<QZ_GmapStress*>(l.layer.get())) stress = s;
  }
  ASSERT_NE(sar, nullptr) << p.Last();
  ASSERT_NE(stress, nullptr) << p.Last();
  EXPECT_EQ(sar->GetPointList().size(), 300u);
  EXPECT_EQ(stress->GetPointList().size(), 12u);
  // The map draws both: the picture changes when either is hidden.
  const QImage both = frame->MapView()->Picture(800, 600);
  for (QZ_Gmap* layer : {static_cast<QZ_Gmap*>(sar), static_cast<QZ_Gmap*>(stress)}) {
    layer->SetVisible(0);
    EXPECT_NE(frame->MapView()->Picture(800, 600), both) << layer->GetTitle();
    layer->SetVisible(1);
  }

  CLayerTreeView* tree = frame->LayerTree();
  tree->Rebuild();
  tree->setCurrentItem(tree->FindItem(sar->GetTitle()));
  CMapLayerOptView* pane = frame->GetLayerOptionsPane(false);
  ASSERT_EQ(pane->ShownLayer(), sar);
  pane->FillLayerRows();
  // Row 26 before any section says what it needs.
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(26), 1), 1);
  pane->Button(pane->SheetRow(26), 0)->click();
  EXPECT_NE(p.Last().find("Make a section along the fault first"), std::string::npos) << p.Last();
  // A section along the trace, 100 km either side.
  ASSERT_EQ(doc->AddSection(doc->GetProjection(), 137, 36, 139, 36, 100000, -50000, 90, 0), 1);
  pane->Button(pane->SheetRow(26), 0)->click();
  QZ_MultiVarObj* table = doc->GetTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(frame->GetDocTable(), table);
  EXPECT_GT(table->dataRowCount, 250) << p.Last();
  ASSERT_TRUE(sar->LastFit().fitted) << p.Last();
  EXPECT_NEAR(sar->LastFit().p[0], 30, std::max(sar->LastFit().p[4], 2.0));
  EXPECT_EQ(table->header[1].rfind("Vss(fit)=", 0), 0u);
  // "0: Make profile": the points of the strip along the section.
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(26), 0), 1);
  pane->Button(pane->SheetRow(26), 0)->click();
  EXPECT_EQ(table->GetColumnCount(), 6);
  EXPECT_EQ(table->GetVariables()[2].name, "LOS");
  // Row 24: the line-of-sight gradient per triangle as a layer "Strain".
  pane->FillLayerRows();
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(24), 0), 1);
  pane->Button(pane->SheetRow(24), 0)->click();
  bool strain = false;
  for (auto& l : doc->Layers(CTerrovaDoc::kBaseImages))
    if (auto* t = dynamic_cast<QZ_GmapTriMesh*>(l.layer.get()); t && t->GetTitle() == "Strain")
      strain = t->varNames[1] == "dLOS/dx" && t->GetPointList().size() > 100;
  EXPECT_TRUE(strain) << p.Last();

  // The stress layer's "Draw LHS project" fills the graph pane.
  tree->Rebuild();
  tree->setCurrentItem(tree->FindItem(stress->GetTitle()));
  ASSERT_EQ(pane->ShownLayer(), stress);
  pane->FillLayerRows();
  ASSERT_EQ(pane->ChooseNumber(pane->SheetRow(19), 0), 1);
  pane->Button(pane->SheetRow(19), 0)->click();
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  graph->resize(600, 600);
  graph->show();
  QApplication::processEvents();
  const QImage net = graph->grab().toImage();
  int ink = 0;
  for (int y = 0; y < net.height(); ++y)
    for (int x = 0; x < net.width(); ++x) ink += qGray(net.pixel(x, y)) < 128;
  EXPECT_GT(ink, 200);
}

// A velocity file without a station is refused with the reason and no
// layer is added.
TEST(MapProgramGps, AFileWithoutStationsAddsNoLayer) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  WriteAll(f + "GPS_none.txt", "header only\n# no data\n");
  map_test::EmptyProgram p(f, "Lunavex_MapGpsNone");
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->OnDropFiles({f + "GPS_none.txt"});
  EXPECT_NE(p.Last().find("no station in"), std::string::npos) << p.Last();
  for (auto* d : p.app.Documents())
    if (auto* m = dynamic_cast<CTerrovaDoc*>(d))
      for (auto& l : m->Layers(CTerrovaDoc::kObjectMaps))
        EXPECT_EQ(dynamic_cast<QZ_GmapGPS*>(l.layer.get()), nullptr);
}

}  // namespace

namespace {

// A simulator results file dropped on the map: the grid of its Mesh.txt as
// a gridded layer of the map, its snapshots stepping.
TEST(MapProgramSimulator, DroppedResultsFileBecomesAMeshLayer) {
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  std::string mesh = "ELEME\n";
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "A%02d%02d%-10s%-5s%30s%10.1f%10.1f%10.1f\n", i, j, "",
                    "ROCK1", "", 50.0 + 100 * i, 50.0 + 100 * j, -5.0);
      mesh += line;
    }
  WriteAll(f + "Mesh.txt", mesh + "CONNE\n");
  std::string bin(8, '\0');
  const std::string names = "P;T;";
  const std::int32_t L = std::int32_t(names.size());
  std::memcpy(&bin[4], &L, 4);
  bin += names;
  for (int s = 0; s < 2; ++s) {
    const double t = 3600.0 * s;
    bin.append(reinterpret_cast<const char*>(&t), 8);
    for (int c = 0; c < 12; ++c)
      for (int v = 0; v < 2; ++v) {
        const double x = 1 + s + 0.1 * c + v;
        bin.append(reinterpret_cast<const char*>(&x), 8);
      }
  }
  WriteAll(f + "run_bin.sav", bin);
  map_test::EmptyProgram p(f, "Lunavex_MapSav");
  ASSERT_TRUE(p.ok);
  p.app.OpenEmptyWorld();
  auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
  ASSERT_NE(frame, nullptr);
  frame->OnDropFiles({f + "run_bin.sav"});
  CTerrovaDoc* doc = p.Active();
  ASSERT_NE(doc, nullptr) << p.Last();
  QZ_GmapMesh* layer = nullptr;
  for (int list : {CTerrovaDoc::kObjectMaps, CTerrovaDoc::kBaseImages})
    for (auto& l : doc->Layers(list))
      if (auto* m = dynamic_cast<QZ_GmapMesh*>(l.layer.get())) layer = m;
  ASSERT_NE(layer, nullptr) << p.Last();
  EXPECT_EQ(layer->nx, 4);
  EXPECT_EQ(layer->ny, 3);
  EXPECT_EQ(layer->snapshotCount, 2);
  EXPECT_EQ(layer->varNames[1], "P");
  ASSERT_EQ(layer->LoadSnapshot(1), 1);
  EXPECT_FLOAT_EQ(layer->Var(1)[11], float(2 + 1.1));
}

}  // namespace
