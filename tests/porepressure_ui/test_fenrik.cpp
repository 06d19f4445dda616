// The module document in the real Lunavex shell (offscreen): a Coulomb
// project opens into its Coulomb model with its map domain; the sample 1-D
// model opens, steps on the frame's timer and draws its profile; formation
// files and the demos build the formation mesh; the online samples open from
// a set sample folder and are greyed without one; files that cannot be read
// are refused and nothing opens; the poroelastic wave sample runs from its
// layer sheet and a simulator's saved state opens as a results mesh.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_Frame.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPs.h"
#include "maplayers/LayerKinds.h"
#include "maplayers/Mesh.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/View.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/MultiVar.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelSheets.h"
#include "app/GeoModelView.h"
#include "platform/FileDialog.h"
#include "platform/ui/Grid.h"
#include "porepressure/GmapMac.h"
#include "porepressure/MacWave.h"
#include "porepressure/PorePress1D.h"
#include "simulator/GmapTough.h"
#include "app/FenrikDoc.h"
#include "tests/screenshot.h"
#include "tests/window_watch.h"

using namespace platform;

namespace {

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_porepressure_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string SourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

class Lunavex : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQt();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    cwd = QDir::currentPath();
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    frame = std::make_unique<CMainFrame>(app.get());
    frame->SetHandOverTitle("LunavexFenrikTest" +
                            std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(frame->OnCreate());
    app->SetMainFrame(frame.get());
  }
  void TearDown() override {
    app->CloseAllDocuments();
    frame.reset();
    app.reset();
    Profile::SetFolderForTests({});
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string p = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  QTemporaryDir dir;
  QString cwd;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> frame;
  MessageRecorder messages;
};

}  // namespace

TEST_F(Lunavex, SamplePoreModelRunsOnTheTimerAndDrawsItsProfile) {
  frame->show();
  Document* d = app->OpenDocumentFile(SourceRoot() + "/samples/pore_pressure_1d.fq");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  auto* f = dynamic_cast<CFenrikFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  ASSERT_TRUE(doc->GetSolution());
  EXPECT_TRUE(f->TimerActive());
  EXPECT_TRUE(doc->IsRunning());
  // The document's folder did not become the current one.
  EXPECT_EQ(QDir::currentPath(), cwd);

  // A few ticks of the real 100 ms timer.
  QElapsedTimer clock;
  clock.start();
  while (doc->GetRunning()->stepCount < 3 && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_GE(doc->GetRunning()->stepCount, 3);
  EXPECT_NEAR(doc->GetRunning()->currentTime, 0.01 * doc->GetRunning()->stepCount, 1e-4);
  EXPECT_NE(frame->StatusText(0).find("pore_pressure_1d.fq: t = "), std::string::npos)
      << frame->StatusText(0);

  // The graph pane shows the profile: depth against pressure, rising to the
  // held 1 MPa at the surface.
  CGraphView* graph = f->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kYYX);
  QZ_MultiVarObj* t = graph->GetTable();
  // The run's own table, not the document's table its other frames fill.
  ASSERT_EQ(t, doc->GetProfileTable());
  EXPECT_NE(t, doc->GetTable());
  ASSERT_EQ(t->GetColumnCount(), 2);
  const int n = t->vars[1].count;
  EXPECT_EQ(n, 101);
  EXPECT_DOUBLE_EQ(t->Column(1)[n - 1], 1e6);
  EXPECT_GT(t->Column(1)[n - 2], 1e3);
  EXPECT_LT(t->Column(1)[n / 2], t->Column(1)[n - 2]);
  EXPECT_TRUE(lv_test::Screenshot("lunavex_porepressure", frame.get()));

  // The frame's Stop button ends the run at once; the command is then greyed.
  frame->ActivateFrame(f);
  auto* stop = f->findChild<QAction*>(QStringLiteral("FenrikStop"));
  ASSERT_TRUE(stop);
  stop->trigger();
  EXPECT_FALSE(doc->IsRunning());
  EXPECT_FALSE(f->TimerActive());
  EXPECT_FALSE(frame->ExecuteCommand(ID_FENRIK_STOP));  // greyed: nothing runs
  const int steps = doc->GetRunning()->stepCount;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 250);
  EXPECT_EQ(doc->GetRunning()->stepCount, steps);
}

TEST_F(Lunavex, ACoulombProjectOpensIntoTheDocumentsCoulombModel) {
  frame->show();
  const std::string path = SourceRoot() + "/samples/coulomb/strike_slip.xml";
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 150);
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  // The faults of the project: two chained segments, the one-line fault,
  // the two lines of the csv file and the finite-fault parent.
  QZ_Coulomb* c = doc->GetCoulomb();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->FaultCount(), 6);
  EXPECT_EQ(c->projectPath, path);
  // The map domain reaches the document's model mesh and projection.
  QZ_Mesh* m = doc->GetModel();
  ASSERT_TRUE(m);
  EXPECT_EQ(doc->GetFormationMesh(), nullptr);
  const QZ_MeshView& v = *m->GetView();
  EXPECT_FLOAT_EQ(v.domain.xMin, -45000);
  EXPECT_FLOAT_EQ(v.domain.yMax, 44000);
  EXPECT_FLOAT_EQ(v.domain.zMin, -20000);
  EXPECT_EQ(v.ngridX, 61);
  EXPECT_FLOAT_EQ(v.lonWest, 137.5f);
  EXPECT_FLOAT_EQ(v.latNorth, 36.4f);
  ASSERT_TRUE(doc->GetProjection());
  EXPECT_EQ(doc->GetProjection(), v.projection);
  EXPECT_TRUE(doc->GetPolygon());
  // The project's text in the Coulomb frame's read-only "Input file" pane.
  auto* f = dynamic_cast<QZ_Frame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  EditView* edit = nullptr;
  for (View* v : d->GetViews())
    if ((edit = dynamic_cast<EditView*>(v))) break;
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_NE(edit->GetRawText().find("<Lunavex_Coulomb"), std::string::npos);
  EXPECT_EQ(frame->windowTitle().toStdString(), "strike_slip.xml - Lunavex");
  EXPECT_EQ(QDir::currentPath(), cwd);

  // A file that is not a project, and a project cut before its map, open
  // nothing and say why.
  for (const char* text : {"data\n", "<Lunavex_Coulomb>\n<project\n"}) {
    messages.texts.clear();
    EXPECT_EQ(app->OpenDocumentFile(File("broken.xml", text)), nullptr) << text;
    EXPECT_EQ(app->Documents().size(), 1u);
    EXPECT_TRUE(messages.Saw("nothing was opened")) << text;
    // On the document itself a failed read keeps the model it had.
    EXPECT_FALSE(doc->OnOpenDocument(dir.filePath("broken.xml").toStdString()));
    EXPECT_EQ(doc->GetCoulomb(), c);
    EXPECT_EQ(c->FaultCount(), 6);
    EXPECT_EQ(doc->GetModel(), m);
  }

  // Without a Coulomb model the layer commands that need one say so.
  CFenrikDoc plain;
  QZ_GmapPs layer("events.txt", "events");
  layer.GetOptionRow(22)->value = 1;
  messages.texts.clear();
  EXPECT_EQ(plain.OnLayerCommand(&layer, nullptr, 102, nullptr), 0);
  EXPECT_TRUE(messages.Saw("Can not find the Coulomb_V layer which is required for dCFS!"));
  EXPECT_EQ(plain.OnLayerCommand(&layer, nullptr, 210, nullptr), 0);
  EXPECT_TRUE(
      messages.Saw("Lunavex_Map can not find the Coulomb_V layer which is required for dCFS!"));
  // Mode 0 of 212 clears the layer's tidal phases after a Yes; No keeps them.
  layer.tidalFlag = 1;
  messages.Answer(IDNO);
  EXPECT_EQ(plain.OnLayerCommand(&layer, nullptr, 212, nullptr), 0);
  EXPECT_EQ(layer.tidalFlag, 1);
  EXPECT_TRUE(messages.Saw("Are you sure to replace the old tidal phase data?"));
  messages.Answer(IDYES);
  EXPECT_EQ(plain.OnLayerCommand(&layer, nullptr, 212, nullptr), 1);
  EXPECT_EQ(layer.tidalFlag, 0);
  // With the Coulomb model, mode 3 asks first; No changes nothing.
  layer.tidalFlag = 1;
  layer.GetOptionRow(17)->value = 3;
  messages.texts.clear();
  messages.Answer(IDNO);
  EXPECT_EQ(doc->OnLayerCommand(&layer, nullptr, 212, nullptr), 0);
  EXPECT_EQ(layer.tidalFlag, 1);
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST(FenrikDoc, LayersAreSampledAtThePointsOfAPointSet) {
  struct Field : QZ_Gmap {
    using QZ_Gmap::QZ_Gmap;
    double ValueAt(double x, double y) override { return x + 2 * y; }
  };
  Field a("a.lem"), b("b.lem");
  a.SetTitle("A");
  a.nextLayer = &b;
  QZ_GmapPs points("p.ps0", "wells");
  CFenrikDoc doc;
  QZ_MultiVarObj table;
  ASSERT_TRUE(table.Allocate(3, 4));
  table.columnCount = 3;
  // No points, or no layer: nothing changes.
  EXPECT_EQ(doc.SampleLayersAtPoints(&points, &a, &table, nullptr), 0);
  points.GetPointList()->push_back({});
  EXPECT_EQ(doc.SampleLayersAtPoints(&points, nullptr, &table, nullptr), 0);
  EXPECT_EQ(table.GetColumnCount(), 3);
  QZ_TimedPoint p;
  p.x = 100, p.y = 10, p.z = -500, p.t = 2.5f, p.m = 3;
  points.GetPointList()->push_back(p);
  ASSERT_EQ(doc.SampleLayersAtPoints(&points, &a, &table, nullptr), 2);
  EXPECT_EQ(table.GetColumnCount(), 8);
  EXPECT_DOUBLE_EQ(table.Column(0)[1], 1);
  EXPECT_DOUBLE_EQ(table.Column(1)[1], 2.5);
  EXPECT_DOUBLE_EQ(table.Column(4)[1], -500);
  EXPECT_DOUBLE_EQ(table.Column(6)[1], 120);
  EXPECT_DOUBLE_EQ(table.Column(7)[1], 120);
  EXPECT_EQ(table.vars[1].name, "Time");
  EXPECT_DOUBLE_EQ(table.vars[1].vmax, 3);
  EXPECT_EQ(table.vars[6].name, "A");
  EXPECT_EQ(table.header[0], "wells");
  EXPECT_EQ(table.header[1].rfind("START_TIME: ", 0), 0u);
}

TEST_F(Lunavex, FormationFilesAndTheDemosBuildTheFormationMesh) {
  Document* d = app->OpenDocumentFile(SourceRoot() + "/samples/formation_map.fqf");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 134);
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  QZ_Mesh* m = doc->GetModel();
  ASSERT_TRUE(m);
  EXPECT_EQ(m, doc->GetFormationMesh());
  EXPECT_FLOAT_EQ(m->GetView()->domain.xMin, -5000);
  EXPECT_FLOAT_EQ(m->GetView()->domain.yMax, 4000);
  EXPECT_TRUE(doc->GetProjection());
  EXPECT_EQ(doc->GetCoulomb(), nullptr);

  // A formation text without a map opens with no model (its text only).
  Document* t = app->OpenDocumentFile(File("plain_formation.txt", "# no map\nregion= 0, 1\n"));
  ASSERT_TRUE(t);
  EXPECT_EQ(dynamic_cast<CFenrikDoc*>(t)->GetModel(), nullptr);
  // The sample formation text places its model and names its layer file.
  Document* s = app->OpenDocumentFile(SourceRoot() + "/samples/formation_model.txt");
  ASSERT_TRUE(s);
  QZ_Mesh* sm = dynamic_cast<CFenrikDoc*>(s)->GetModel();
  ASSERT_TRUE(sm);
  EXPECT_NEAR(sm->GetView()->centreLon, 104.03, 1e-6);
  EXPECT_FLOAT_EQ(sm->GetView()->domain.xMax, 2500);
  bool wells = false;
  for (QZ_Gmap* g : sm->GetExtraLayers()) wells = wells || g->GetTitle() == "Wells";
  EXPECT_TRUE(wells);

  // The demos: a cube at 100 E, 30 N with a terrain and two point sets; a
  // cylinder of radius 25 with two point sets.
  CFenrikDoc demo;
  ASSERT_TRUE(demo.OnOpenDocument("DEMO#1"));
  ASSERT_TRUE(demo.GetModel());
  EXPECT_FLOAT_EQ(demo.GetModel()->GetView()->domain.xMax, 2500);
  EXPECT_NEAR(demo.GetModel()->GetView()->centreLon, 100.0, 1e-9);
  // The two random point sets, once the point-set kind is in the program.
  const std::size_t sets = QZ_LayerKinds::IsBuilt(QZ_LayerKinds::kPointSet) ? 2u : 0u;
  EXPECT_EQ(demo.GetModel()->GetLayers().size(), sets);
  EXPECT_FALSE(demo.GetModel()->GetDemLayers().empty());
  ASSERT_TRUE(demo.OnOpenDocument("DEMO#2"));
  EXPECT_FLOAT_EQ(demo.GetModel()->GetView()->domain.xMax, 25);
  EXPECT_EQ(demo.GetModel()->GetLayers().size(), sets);
  // A point file takes its domain from the ".par" file beside it.
  File("wells.par", "CUBE Xmin=-10 Xmax=10 Ymin=-20 Ymax=20 Zmin=-5 Zmax=5\n");
  ASSERT_TRUE(demo.OnOpenDocument(File("wells.ps0", "PSDATA01\n")));
  EXPECT_FLOAT_EQ(demo.GetModel()->GetView()->domain.xMax, 10);
  EXPECT_FLOAT_EQ(demo.GetModel()->GetView()->domain.yMin, -20);
  // A layer the document is given goes to the active mesh's extra list.
  const std::size_t extra = demo.GetModel()->GetExtraLayers().size();
  EXPECT_TRUE(demo.AddObject(new QZ_Gmap("extra.txt")));
  EXPECT_EQ(demo.GetModel()->GetExtraLayers().size(), extra + 1);
}

// A gridded mesh file opened in the program becomes a mesh layer of the
// formation container, which answers value lookups at its cells.
TEST_F(Lunavex, AGriddedMeshFileOpensAsAMeshLayerOfTheFormation) {
  QZ_GmapMesh made("made");
  ASSERT_EQ(made.CreateGrid(139, 140.5f, 4, 35, 35.5f, 2, 0, 1, 1, 1), 1);
  made.zEdges = {0, 1};
  made.SetVariableInfo(0, "CFS", "bar", -1, 1);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 4; ++i) {
      made.Var(0)[made.CellIndex(i, j, 0)] = float(10 * j + i);
      made.reliability[std::size_t(made.CellIndex(i, j, 0))] = 1;
    }
  made.InitOptions();
  const std::string path = dir.filePath("stress.xyz").toStdString();
  ASSERT_EQ(made.WriteGmapFile(path, 0), 1);

  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 134);
  QZ_Mesh* m = dynamic_cast<CFenrikDoc*>(d)->GetModel();
  ASSERT_TRUE(m);
  const QZ_GmapMesh* layer = nullptr;
  for (QZ_Gmap* g : m->GetExtraLayers())
    if (auto* mesh = dynamic_cast<const QZ_GmapMesh*>(g)) layer = mesh;
  ASSERT_TRUE(layer);
  float rel = 0;
  // Cells are 0.5 deg x 0.5 deg from 139 E, 35 N.
  EXPECT_FLOAT_EQ(layer->LookupValue(139.25f, 35.25f, 0.5f, &rel, 0, 0), 0);
  EXPECT_FLOAT_EQ(layer->LookupValue(140.75f, 35.75f, 0.5f, &rel, 0, 0), 13);
}

TEST_F(Lunavex, OnlineSamplesOpenFromTheSampleFolderAndAreGreyedWithoutOne) {
  // No sample folder: greyed, with the hint; the pseudo name is refused.
  EXPECT_FALSE(frame->QueryCommand(ID_ONLINE_SAMPLE1).enabled);
  EXPECT_FALSE(frame->QueryCommand(ID_ONLINE_MORE).enabled);
  EXPECT_EQ(app->OpenDocumentFile("ONLINE#1.xml"), nullptr);
  EXPECT_TRUE(messages.Saw(CLunaveApp::kSamplesHint));
  EXPECT_TRUE(app->Documents().empty());

  // A local sample folder holding the first sample (and the files it names).
  QTemporaryDir samples;
  const std::string from = SourceRoot() + "/samples/coulomb/";
  for (const char* n : {"strike_slip.xml", "segments.csv", "finite_fault.txt"})
    std::filesystem::copy_file(
        from + n,
        samples.filePath(QString::fromUtf8(n == std::string("strike_slip.xml") ? "Niigata.xml" : n))
            .toStdString());
  Profile::SetString("Settings", "SampleFolder", samples.path().toStdString());
  EXPECT_TRUE(frame->QueryCommand(ID_ONLINE_SAMPLE1).enabled);
  messages.texts.clear();
  ASSERT_TRUE(frame->ExecuteCommand(ID_ONLINE_SAMPLE1));
  ASSERT_EQ(app->Documents().size(), 1u) << (messages.texts.empty() ? "" : messages.texts.back());
  auto* doc = dynamic_cast<CFenrikDoc*>(app->Documents()[0]);
  ASSERT_TRUE(doc && doc->GetCoulomb());
  EXPECT_EQ(doc->GetCoulomb()->FaultCount(), 6);
  EXPECT_EQ(doc->GetCoulomb()->title, "Right-lateral strike-slip rupture in two segments");
  // The second sample is not in the folder: refused, nothing more opens.
  EXPECT_FALSE(frame->ExecuteCommand(ID_ONLINE_SAMPLE2) && app->Documents().size() > 1);
  EXPECT_EQ(app->Documents().size(), 1u);
  Profile::SetString("Settings", "SampleFolder", "");
}

TEST_F(Lunavex, KindsThisVersionCannotBuildAreRefused) {
  std::ifstream in(SourceRoot() + "/samples/pore_pressure_1d.fq");
  std::string sample((std::istreambuf_iterator<char>(in)), {});
  sample.replace(sample.find("ng=101"), 6, "ng=5000");
  struct Case {
    std::string name, text, says;
  } cases[] = {
      {"sim.fqt", "# project\n<Fenrik>\n<header lib=t+ch4 >\n",
       "simulator project (QZ_ToughP_CH4_EQ"},
      {"mesh.fq", "<Fenrik>\n<header lib=T2_MESH>\n", "mesh maker"},
      {"bad.fq", sample, "2 to 1501 nodes, not 5000"},
  };
  for (const Case& c : cases) {
    messages.texts.clear();
    const std::size_t before = app->Documents().size();
    EXPECT_EQ(app->OpenDocumentFile(File(c.name, c.text)), nullptr) << c.name;
    EXPECT_EQ(app->Documents().size(), before) << c.name;
    EXPECT_TRUE(messages.Saw(c.says))
        << c.name << ": " << (messages.texts.empty() ? "" : messages.texts.back());
  }
  // Layer kinds this version has not, a missing project, a sample without a
  // sample folder.
  CFenrikDoc doc;
  for (const char* p : {"/x/a.sav", "/x/grid_in.txt", "/x/ONLINE#1.xml", "/x/ONLINE#9.xml",
                        "/x/p.xml", "/x/w.mac"}) {
    messages.texts.clear();
    EXPECT_FALSE(doc.OnOpenDocument(p)) << p;
    EXPECT_TRUE(messages.Saw("nothing was opened")) << p;
  }
  // A pore-pressure file without a model opens as plain text.
  Document* d = app->OpenDocumentFile(File("plain.fq", "a=1\n"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(dynamic_cast<CFenrikDoc*>(d)->GetSolution());
}

// The document's one Coulomb model is engine, map mesh and solution at once:
// a project read twice into it keeps its layers single, and a horizontal
// result grid computed on it stays in its list across the second read.
TEST_F(Lunavex, TheCoulombModelIsEngineMeshAndResultGridsOfOneObject) {
  const std::string path = SourceRoot() + "/samples/coulomb/strike_slip.xml";
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<CFenrikDoc*>(d);
  ASSERT_TRUE(doc);
  QZ_CoulombVyr* model = doc->GetCoulombVyr();
  ASSERT_TRUE(model);
  EXPECT_EQ(doc->GetCoulomb(), model->AsEngine());
  EXPECT_EQ(doc->GetModel(), model->AsMesh());
  EXPECT_EQ(doc->GetCoulombMesh(), model->AsMesh());
  EXPECT_EQ(model->AsSolution()->name, "Right-lateral strike-slip rupture in two segments");
  EXPECT_EQ(model->meshFlag, 1);
  const std::size_t extra = model->GetExtraLayers().size();
  const QZ_CoulombDomain& dom = model->domain;
  QZ_DemEx* grid = model->HorizontalGrids(float(dom.xmin), float(dom.xmax), 31, float(dom.ymin),
                                          float(dom.ymax), 31, -7500, &model->receiver, 0, 0);
  ASSERT_TRUE(grid);
  ASSERT_EQ(model->GetResultGrids().size(), 1u);
  // Near the right-lateral rupture the Coulomb stress change is not zero.
  double largest = 0;
  for (int i = 0; i < 31; ++i)
    for (int j = 0; j < 31; ++j)
      largest = std::max(largest, std::fabs(double(grid->Frame(QZ_ResultColumn::Cfs)[i][j])));
  EXPECT_GT(largest, 1e4);
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->GetCoulombVyr(), model);
  EXPECT_EQ(model->FaultCount(), 6);
  EXPECT_EQ(model->GetExtraLayers().size(), extra);
  EXPECT_EQ(model->GetResultGrids().size(), 1u);
}

// The poroelastic wave road: the sample model opens into a wave layer of the
// formation frame; its option sheet starts the run (Log.txt and the station
// file beside the model), three ticks of the sheet's timer advance it, End
// stops it, the stations become SAC traces, and a snapshot minus itself is
// zero everywhere. A simulator's saved state opens as a results mesh.
TEST_F(Lunavex, TheWaveSampleRunsFromItsLayerSheet) {
  const std::string folder = dir.path().toStdString();
  for (const char* n : {"model_par.mac", "model_par_2D.mac"})
    std::filesystem::copy_file(SourceRoot() + "/samples/poro_wave/" + n, folder + "/" + n);
  Document* d = app->OpenDocumentFile(folder + "/model_par.mac");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 134);
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  ASSERT_TRUE(model);
  QZ_GmapMac* layer = nullptr;
  for (QZ_Gmap* g : model->GetExtraLayers())
    if (auto* w = dynamic_cast<QZ_GmapMac*>(g)) layer = w;
  ASSERT_TRUE(layer);
  EXPECT_FALSE(dynamic_cast<QZ_GmapMac2D*>(layer));
  EXPECT_EQ(layer->varCount, 1);
  EXPECT_EQ(layer->varNames[0], "Mat. ID");
  model->currentLayer = layer;
  f->ShowLayerOptions(1);
  CGridLayOpt* opt = f->GetLayerOptionPage(0)->Options();
  ASSERT_EQ(opt->SelectedLayer(), layer);
  EXPECT_EQ(opt->QuickGetText(0, 1), "Do..");
  EXPECT_NE(opt->QuickGetText(1, 1).find("1: Start"), std::string::npos);

  // Start: 25 steps (on the worker thread), the seven wave fields, the log
  // and the stations.
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  ASSERT_TRUE(layer->Engine3D()->IsRunning()) << layer->LastMessage();
  EXPECT_EQ(layer->Engine3D()->GetStepCounter(), 25);
  EXPECT_TRUE(std::filesystem::exists(folder + "/Log.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/model_out.dat"));
  EXPECT_TRUE(std::filesystem::exists(folder + "/00000_mac.xyz"));
  EXPECT_EQ(layer->varCount, 8);
  EXPECT_EQ(layer->varNames[7], "SS");
  EXPECT_EQ(layer->varUnits[7], "nPa");
  EXPECT_EQ(layer->SnapshotLabel(), "2.50 ms");
  EXPECT_NE(opt->QuickGetText(1, 1).find("Forward"), std::string::npos);
  // The function list offers the fields.
  EXPECT_NE(layer->header.rows[2].kind.find("07: SS"), std::string::npos);

  // Forward: 25 steps and the timer; three ticks of 5 steps.
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  ASSERT_TRUE(BackgroundJob::Wait(60000));
  ASSERT_TRUE(opt->TimerRunning());
  for (int tick = 0; tick < 3; ++tick) {
    opt->OnRunTimer(opt->TimerId());
    ASSERT_TRUE(BackgroundJob::Wait(60000));
  }
  EXPECT_EQ(layer->Engine3D()->GetStepCounter(), 65);
  EXPECT_TRUE(opt->TimerRunning());
  EXPECT_EQ(layer->SnapshotLabel(), "6.50 ms");
  // Show the solid x velocity and look at the 3-D view.
  opt->OnCellTypeNotify(kGridDropList, 1, 2, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("01: Vx_s"));
  EXPECT_EQ(layer->currentVar, 1);
  f->Get3DView(1);
  EXPECT_TRUE(lv_test::Screenshot("lunavex_poro_wave", frame.get()));
  // The 3-D view shows the run's time at the map box's south-east corner,
  // at the reference elevation, moved a little in and up.
  {
    QZ_GeoProj* proj = model->GetView()->projection;
    ASSERT_TRUE(proj);
    QZ_GmapMesh::Label3D label;
    ASSERT_TRUE(layer->SceneLabel(proj, 2.0f, 0.5f, 0.25f, 0.0f, &label));
    EXPECT_EQ(label.text, "6.50 ms");
    const float* reg = proj->GetRegionF();
    double corner[2];
    proj->ToMapXYF(reg[QZ_GeoProj::kEast], reg[QZ_GeoProj::kSouth], corner);
    EXPECT_GT(corner[0], 0);
    EXPECT_LT(corner[1], 0);
    EXPECT_NEAR(label.x, 0.5 + 2.0 * corner[0] - 1.5, 1e-6);
    EXPECT_NEAR(label.y, 0.25 + 2.0 * corner[1] + 0.2, 1e-6);
    EXPECT_NEAR(label.z, 2.0 * proj->zScale * proj->GroundHeight + 0.1, 1e-6);
    EXPECT_FLOAT_EQ(label.size, 0.3f);
  }

  // End.
  opt->OnCellTypeNotify(kGridDropList, 1, 1, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("3: End"));
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  EXPECT_FALSE(opt->TimerRunning());
  EXPECT_FALSE(layer->Engine3D()->IsRunning());

  // SAC traces: four stations, seven components each.
  const std::string sac = folder + "/sac";
  std::filesystem::create_directory(sac);
  {
    FileDialogRecorder dialogs;
    dialogs.Answer(sac);
    opt->OnCellTypeNotify(kGridDropList, 1, 1, kGridDropListSelect,
                          reinterpret_cast<intptr_t>("4: Result -> Seg2 file"));
    opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Select SAC folder.");
  }
  int files = 0;
  for (auto& p : std::filesystem::directory_iterator(sac)) files += p.path().extension() == ".sac";
  EXPECT_EQ(files, 28);
  EXPECT_TRUE(std::filesystem::exists(sac + "/0003_Pp.sac"));

  // A snapshot, then its difference with itself: zero everywhere.
  {
    FileDialogRecorder dialogs;
    dialogs.Answer(folder + "/00050_mac.xyz");
    dialogs.Answer(folder + "/00050_mac.xyz");
    opt->OnCellTypeNotify(kGridDropList, 1, 1, kGridDropListSelect,
                          reinterpret_cast<intptr_t>("5: Load a snapshot"));
    opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
    ASSERT_EQ(layer->varCount, 14) << layer->LastMessage();
    EXPECT_EQ(layer->SnapshotLabel(), "00050_mac.xyz");
    double peak = 0;
    for (int v = 1; v < layer->varCount; ++v)
      for (float x : layer->varData[std::size_t(v)]) peak = std::max(peak, double(std::fabs(x)));
    EXPECT_GT(peak, 0);
    opt->OnCellTypeNotify(kGridDropList, 1, 1, kGridDropListSelect,
                          reinterpret_cast<intptr_t>("10: Difference of snapshot"));
    opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
    EXPECT_EQ(dialogs.requests.size(), 2u);
    for (int v = 1; v < layer->varCount; ++v)
      for (float x : layer->varData[std::size_t(v)]) ASSERT_EQ(x, 0.0f) << v;
  }
  // The gridded-mesh layer reads the snapshot too.
  {
    std::string error;
    auto mesh = makeMeshLayerFromFile(folder + "/00050_mac.xyz", &error);
    ASSERT_TRUE(mesh) << error;
    auto* m = dynamic_cast<QZ_GmapMesh*>(mesh.get());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->varCount, 13);
    EXPECT_EQ(m->nx, 41);
  }

  // The x-z model opens into the 2-D layer.
  Document* d2 = app->OpenDocumentFile(folder + "/model_par_2D.mac");
  ASSERT_TRUE(d2) << (messages.texts.empty() ? "" : messages.texts.back());
  bool twoD = false;
  for (QZ_Gmap* g : dynamic_cast<QZ_Doc*>(d2)->GetModel()->GetExtraLayers())
    twoD = twoD || dynamic_cast<QZ_GmapMac2D*>(g);
  EXPECT_TRUE(twoD);
}

TEST_F(Lunavex, ASimulatorSavedStateOpensAsAResultsMesh) {
  const std::string f = dir.path().toStdString() + "/";
  std::string mesh = "ELEME\n";
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 3; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "A%02d%02d%-10s%-5s%30s%10.1f%10.1f%10.1f\n", i, 0, "",
                    k == 0 ? "ROCK1" : "ROCK2", "", 50.0 + 100 * i, 25.0, -5.0 - 10 * (1 - k));
      mesh += line;
    }
  File("Mesh.txt", mesh + "\nCONNE\n");
  std::string bin(8, '\0');
  const std::string names = "P;T;";
  const std::int32_t L = std::int32_t(names.size());
  std::memcpy(&bin[4], &L, 4);
  bin += names;
  const double t = 86400;
  bin.append(reinterpret_cast<const char*>(&t), 8);
  for (int c = 0; c < 6; ++c)
    for (int v = 0; v < 2; ++v) {
      const double x = 10.0 * c + v;
      bin.append(reinterpret_cast<const char*>(&x), 8);
    }
  File("run_bin.sav", bin);
  Document* d = app->OpenDocumentFile(f + "run_bin.sav");
  ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
  QZ_Mesh* m = dynamic_cast<QZ_Doc*>(d)->GetModel();
  ASSERT_TRUE(m);
  const QZ_GmapTough* layer = nullptr;
  for (QZ_Gmap* g : m->GetExtraLayers())
    if (auto* r = dynamic_cast<const QZ_GmapTough*>(g)) layer = r;
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->nx, 3);
  EXPECT_EQ(layer->nz, 2);
  // A saved state that cannot be read opens nothing (and says so).
  messages.texts.clear();
  std::filesystem::remove(f + "Mesh.txt");
  const std::size_t before = app->Documents().size();
  EXPECT_EQ(app->OpenDocumentFile(File("other_bin.sav", bin)), nullptr);
  EXPECT_EQ(app->Documents().size(), before);
  EXPECT_TRUE(messages.Saw("nothing was opened"));
}

namespace {

// The pixels of `image` within `area` (those marked true) and the colours
// they take.
int ColoursWithin(const QImage& image, const std::vector<bool>& area) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (area[std::size_t(y) * image.width() + x]) colours.insert(image.pixel(x, y));
  return int(colours.size());
}

// The wave layer of a model opened from its file, its sheet on the page.
QZ_GmapMac* OpenWaveLayer(CLunaveApp& app, const std::string& path, QZ_GeoModelFrame** frame,
                          CGridLayOpt** opt) {
  Document* d = app.OpenDocumentFile(path);
  if (!d) return nullptr;
  *frame = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  QZ_Mesh* model = dynamic_cast<QZ_Doc*>(d)->GetModel();
  if (!*frame || !model) return nullptr;
  QZ_GmapMac* layer = nullptr;
  for (QZ_Gmap* g : model->GetExtraLayers())
    if (auto* w = dynamic_cast<QZ_GmapMac*>(g)) layer = w;
  if (!layer) return nullptr;
  model->currentLayer = layer;
  (*frame)->ShowLayerOptions(1);
  *opt = (*frame)->GetLayerOptionPage(0)->Options();
  return layer;
}

}  // namespace

// The x-z sample on its 2D page: at open the rock map fills the model's box
// with the source and the stations on it; "1: Start" steps on the worker
// thread, and the shown "02: Vz_s" paints the wave in many colours where the
// rock map was (the page is not one colour); the fields are those of the
// same steps made directly by a second engine.
TEST_F(Lunavex, TheTwoDimensionalWavePageShowsTheRockMapAndTheFieldAfterStart) {
  frame->resize(1400, 900);
  frame->show();
  const std::string folder = dir.path().toStdString() + "/page";
  std::filesystem::create_directories(folder + "/direct");
  for (const std::string& to : {folder, folder + "/direct"})
    std::filesystem::copy_file(SourceRoot() + "/samples/poro_wave/model_par_2D.mac",
                               to + "/model_par_2D.mac");
  QZ_GeoModelFrame* f = nullptr;
  CGridLayOpt* opt = nullptr;
  QZ_GmapMac* layer = OpenWaveLayer(*app, folder + "/model_par_2D.mac", &f, &opt);
  ASSERT_TRUE(layer && opt && dynamic_cast<QZ_GmapMac2D*>(layer));
  QZ_GeoModel2Dview* page = f->Get2DPage(1);
  ASSERT_TRUE(page);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  page->RebuildCache();
  const QImage rock = page->CacheImage().copy();
  ASSERT_FALSE(rock.isNull());
  // The rock map: one formation, the palette's lowest colour, over most of
  // the box; the stations are blue triangles on it.
  const QRgb rockColour = rock.pixel(rock.width() / 3, rock.height() / 3);
  std::vector<bool> area(std::size_t(rock.width()) * rock.height());
  long rockPixels = 0;
  for (int y = 0; y < rock.height(); ++y)
    for (int x = 0; x < rock.width(); ++x)
      if (rock.pixel(x, y) == rockColour)
        area[std::size_t(y) * rock.width() + x] = true, ++rockPixels;
  EXPECT_NE(rockColour, qRgb(255, 255, 255));
  EXPECT_GT(rockPixels, 40000) << "the rock map fills the model's box";
  // The source, a red disc, and the stations, white triangles, left of the
  // colour bar.
  int red = 0, white = 0;
  for (int y = 0; y < rock.height(); ++y)
    for (int x = 0; x < rock.width() / 2; ++x) {
      const QColor c = rock.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      white += c == Qt::white && y > 0 && rock.pixel(x, y - 1) != qRgb(255, 255, 255) &&
               area[std::size_t(y - 1) * rock.width() + x];
    }
  EXPECT_GE(red, 8) << "the source";
  EXPECT_GE(white, 10) << "the stations";
  if (const char* dump = std::getenv("LV_DUMP_PROGRAM")) rock.save(QString(dump) + ".rock.png");

  // "1: Start" on the worker thread, then the vertical solid velocity.
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  ASSERT_TRUE(BackgroundJob::Wait(120000));
  ASSERT_TRUE(layer->Engine2D()->IsRunning()) << layer->LastMessage();
  ASSERT_EQ(layer->Engine2D()->GetStepCounter(), 50);
  opt->OnCellTypeNotify(kGridDropList, 1, 2, kGridDropListSelect,
                        reinterpret_cast<intptr_t>("02: Vz_s"));
  ASSERT_EQ(layer->currentVar, 2);
  page->RebuildCache();
  const QImage wave = page->CacheImage().copy();
  ASSERT_EQ(wave.size(), rock.size());
  if (const char* dump = std::getenv("LV_DUMP_PROGRAM")) wave.save(QString(dump) + ".wave.png");
  EXPECT_GT(ColoursWithin(wave, area), 20) << "the page is not one colour";
  lv_test::Screenshot("lunavex_poro_wave_2d", frame.get());

  // The same 50 steps made directly.
  QZ_MacWave2D direct;
  ASSERT_EQ(direct.ReadModel(folder + "/direct/model_par_2D.mac"), 1) << direct.LastError();
  ASSERT_EQ(direct.Start(folder + "/direct/model_out.dat"), 1) << direct.LastError();
  ASSERT_EQ(direct.GetStepCounter(), 50);
  const std::size_t cells = std::size_t(direct.nx) * direct.nz;
  for (int q : {QZ_MacWave2D::Vxs, QZ_MacWave2D::Vzs, QZ_MacWave2D::Pp}) {
    const double* got = layer->Engine2D()->GetField(q);
    const double* want = direct.GetField(q);
    ASSERT_TRUE(got && want);
    for (std::size_t c = 0; c < cells; ++c) ASSERT_EQ(got[c], want[c]) << q << " " << c;
  }
}

// "1: Start" of a 3-D model of 81^3 cells (steps of about half a second):
// the click answers at once, the read-out counts the steps, the window's
// timer keeps firing, Stop ends the start within a second, and the fields
// are those of as many steps made directly.
TEST_F(Lunavex, WaveStartOfALargeModelAnswersStopsAndMatchesADirectRun) {
  frame->resize(1400, 900);
  frame->show();
  const std::string folder = dir.path().toStdString() + "/large";
  std::filesystem::create_directories(folder + "/direct");
  std::string model;
  {
    std::ifstream in(SourceRoot() + "/samples/poro_wave/model_par.mac");
    std::stringstream s;
    s << in.rdbuf();
    model = s.str();
  }
  for (const char* axis : {"<x>", "<y>", "<z>"}) {
    const std::size_t at = model.find(axis);
    ASSERT_NE(at, std::string::npos);
    const std::size_t ng = model.find("ng=41", at);
    ASSERT_NE(ng, std::string::npos);
    model.replace(ng, 5, "ng=81");
  }
  for (const std::string& to : {folder, folder + "/direct"})
    std::ofstream(to + "/model_par.mac") << model;
  QZ_GeoModelFrame* f = nullptr;
  CGridLayOpt* opt = nullptr;
  QZ_GmapMac* layer = OpenWaveLayer(*app, folder + "/model_par.mac", &f, &opt);
  ASSERT_TRUE(layer && opt && layer->Engine3D());
  ASSERT_EQ(layer->nx, 81);

  lv_test::WindowWatch::IdleGap();
  QElapsedTimer clock;
  clock.start();
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  lv_test::ExpectAnswersAtOnce(clock.elapsed(), "Start");
  ASSERT_TRUE(BackgroundJob::Running()) << layer->LastMessage();
  EXPECT_TRUE(opt->JobRunning());
  lv_test::WindowWatch watch;
  std::string readout;
  watch.Run(
      1500, [] { return !BackgroundJob::Running(); },
      [&] { readout = BackgroundJob::ReadoutText(); });
  ASSERT_TRUE(BackgroundJob::Running()) << "the 25 steps ran out in 1.5 s";
  watch.ExpectAnswering("wave Start");
  EXPECT_NE(readout.find("Poroelastic waves, Start: "), std::string::npos) << readout;
  EXPECT_NE(readout.find("t = "), std::string::npos) << readout;
  clock.restart();
  BackgroundJob::Stop();
  lv_test::WindowWatch stopping;
  stopping.Run(
      5000, [] { return !BackgroundJob::Running(); }, [] {});
  EXPECT_FALSE(BackgroundJob::Running());
  EXPECT_LT(clock.elapsed(), 1000);
  stopping.ExpectAnswering("stopping the wave Start");
  QCoreApplication::processEvents();
  const int made = layer->Engine3D()->GetStepCounter();
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 25);
  // The run stands ready to go forward from where it stopped.
  EXPECT_NE(opt->QuickGetText(1, 1).find("Forward"), std::string::npos);
  EXPECT_EQ(layer->varCount, 8);

  QZ_MacWave3D direct;
  ASSERT_EQ(direct.ReadModel(folder + "/direct/model_par.mac"), 1) << direct.LastError();
  ASSERT_EQ(direct.Begin(folder + "/direct/model_out.dat"), 1) << direct.LastError();
  ASSERT_EQ(direct.Step(made), 1);
  const std::size_t cells = std::size_t(direct.nx) * direct.ny * direct.nz;
  for (int q : {QZ_MacWave3D::Vxs, QZ_MacWave3D::Vzs, QZ_MacWave3D::Pp}) {
    const double* got = layer->Engine3D()->GetField(q);
    const double* want = direct.GetField(q);
    ASSERT_TRUE(got && want);
    for (std::size_t c = 0; c < cells; ++c) ASSERT_EQ(got[c], want[c]) << q << " " << c;
  }
}

// "1: Start" of a 3-D model of 101^3 cells, whose steps take over a second:
// a Stop asked in the middle of a step ends the start within a second (and
// well before the step would have ended), and
// the run stands at its last whole step (the fields those of as many steps
// made directly; the step cut short is not kept).
TEST_F(Lunavex, WaveStopInsideAStepOfALargeModelKeepsTheLastWholeStep) {
  frame->resize(1400, 900);
  frame->show();
  const std::string folder = dir.path().toStdString() + "/largest";
  std::filesystem::create_directories(folder + "/direct");
  std::string model;
  {
    std::ifstream in(SourceRoot() + "/samples/poro_wave/model_par.mac");
    std::stringstream s;
    s << in.rdbuf();
    model = s.str();
  }
  for (const char* axis : {"<x>", "<y>", "<z>"}) {
    const std::size_t at = model.find(axis);
    ASSERT_NE(at, std::string::npos);
    const std::size_t ng = model.find("ng=41", at);
    ASSERT_NE(ng, std::string::npos);
    model.replace(ng, 5, "ng=101");
  }
  for (const std::string& to : {folder, folder + "/direct"})
    std::ofstream(to + "/model_par.mac") << model;
  QZ_GeoModelFrame* f = nullptr;
  CGridLayOpt* opt = nullptr;
  QZ_GmapMac* layer = OpenWaveLayer(*app, folder + "/model_par.mac", &f, &opt);
  ASSERT_TRUE(layer && opt && layer->Engine3D());
  ASSERT_EQ(layer->nx, 101);

  lv_test::WindowWatch::IdleGap();
  opt->OnCellTypeNotify(kGridButton, 0, 1, kGridButtonUp, 0);
  ASSERT_TRUE(BackgroundJob::Running()) << layer->LastMessage();
  // The time of the second step, then the Stop a quarter into the third.
  lv_test::WindowWatch watch;
  auto madeSteps = [&](int n) {
    watch.Run(
        120000,
        [&] { return !BackgroundJob::Running() || layer->Engine3D()->GetStepCounter() >= n; },
        [] {});
  };
  madeSteps(1);
  QElapsedTimer stepClock;
  stepClock.start();
  madeSteps(2);
  const qint64 stepMs = stepClock.elapsed();
  ASSERT_TRUE(BackgroundJob::Running()) << "the 25 steps ran out";
  watch.Run(
      int(stepMs / 4), [] { return !BackgroundJob::Running(); }, [] {});
  ASSERT_TRUE(BackgroundJob::Running());
  QElapsedTimer clock;
  clock.start();
  BackgroundJob::Stop();
  lv_test::WindowWatch stopping;
  stopping.Run(
      10000, [] { return !BackgroundJob::Running(); }, [] {});
  EXPECT_FALSE(BackgroundJob::Running());
  const qint64 stopMs = clock.elapsed();
  std::printf("a step %lld ms, the Stop inside one %lld ms\n", (long long)stepMs,
              (long long)stopMs);
  EXPECT_LT(stopMs, 1000);
  // It did not wait for the step under way to end.
  EXPECT_LT(stopMs, stepMs / 2);
  stopping.ExpectAnswering("stopping inside a wave step");
  QCoreApplication::processEvents();
  const int made = layer->Engine3D()->GetStepCounter();
  EXPECT_GE(made, 2);
  EXPECT_LT(made, 25);
  EXPECT_NE(opt->QuickGetText(1, 1).find("Forward"), std::string::npos);

  QZ_MacWave3D direct;
  ASSERT_EQ(direct.ReadModel(folder + "/direct/model_par.mac"), 1) << direct.LastError();
  ASSERT_EQ(direct.Begin(folder + "/direct/model_out.dat"), 1) << direct.LastError();
  ASSERT_EQ(direct.Step(made), 1);
  EXPECT_EQ(layer->Engine3D()->GetTime(), direct.GetTime());
  const std::size_t cells = std::size_t(direct.nx) * direct.ny * direct.nz;
  for (int q = 0; q < QZ_MacWave3D::kFields; ++q) {
    const double* got = layer->Engine3D()->GetField(q);
    const double* want = direct.GetField(q);
    ASSERT_TRUE(got && want);
    ASSERT_EQ(std::memcmp(got, want, cells * sizeof(double)), 0) << q;
  }
}
