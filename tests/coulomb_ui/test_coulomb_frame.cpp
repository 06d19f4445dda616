// The Coulomb frame in the real Lunavex shell (offscreen): the strike-slip
// sample opens into the frame's tabbed panes with the input sheet filled from
// the project; the run sheet computes a horizontal grid whose nodes agree
// with the stress at a point; a picked point gives the point report; an edit
// of the receiver's friction changes the next grid; Stop ends a long run;
// saving writes the project back and reopening gives the same grid.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QDir>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/LunaveApp.h"
#include "app/QZ_glView.h"
#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "app/MainFrm.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/Coulomb3DView.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "coulomb/ui/CoulombViews.h"
#include "faults/FaultPatch.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoProj.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "platform/ui/Browser.h"
#include "platform/ui/View.h"
#include "app/SpaceTimeView.h"
#include "rockphysics/ui/ReservoirSheet.h"
#include "rockphysics/ui/RockFrame.h"
#include "seismicity/ui/StatDialog.h"
#include "app/TPSView.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPs.h"
#include "seismicity/PSdata.h"
#include "platform/ui/DocTemplate.h"
#include "app/FenrikDoc.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/coulomb_ui/timed_events_layer.h"
#include "tests/screenshot.h"
#include "tests/window_answers.h"

using namespace platform;

namespace {

const double kRunTime = JulianDayOfDate(2020, 3, 2, 0, 0, 0, 0);

std::string SourceRoot() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CoulombFrame : public CoulombShellTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(StartShell("LunavexCoulombTest"));
    Shell::SetOpenHookForTests([this](const std::string& p) {
      opened.push_back(p);
      return true;
    });
  }
  void TearDown() override {
    Shell::SetOpenHookForTests(nullptr);
    StopShell();
  }

  CLB_Frame* Open(const std::string& path) {
    Document* d = app->OpenDocumentFile(path);
    EXPECT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    if (!d) return nullptr;
    EXPECT_TRUE(dynamic_cast<CFenrikDoc*>(d));
    return dynamic_cast<CLB_Frame*>(d->FirstFrame());
  }

  // A small horizontal grid from the run sheet's "New.." of row 29.
  QZ_DemEx* RunHorizontalGrid(CLB_Frame* f) {
    CLB_GridOut* run = f->RunSheet();
    // A fixed time after the sample's rupture, so that runs repeat.
    run->QuickSetText(1, 0, "2020/03/02 00:00:00");
    run->QuickSetText(1, 28, "9");
    run->QuickSetText(2, 28, "7");
    EXPECT_EQ(RunAndWait(run, 1, 29), 1);
    QZ_CoulombVyr* m = f->GetModel();
    if (!m || m->GetResultGrids().empty()) return nullptr;
    return m->GetResultGrids().back()->grid.get();
  }

  // The grid's Coulomb stress change at a node against the whole chain at
  // that point: the summed source strain resolved by CoulombAtPoint.
  void ExpectNodesMatchPoint(CLB_Frame* f, QZ_DemEx* g) {
    QZ_CoulombVyr* m = f->GetModel();
    const int nx = g->header.nx, ny = g->header.ny;
    ASSERT_EQ(nx, 9);
    ASSERT_EQ(ny, 7);
    int compared = 0;
    for (auto [i, j] : {std::pair{0, 0}, {4, 3}, {8, 6}, {2, 5}, {6, 1}}) {
      const double x = g->Frame(QZ_ResultColumn::X)[i][j];
      const double y = g->Frame(QZ_ResultColumn::Y)[i][j];
      const double z = g->Frame(QZ_ResultColumn::Z)[i][j];
      EXPECT_NEAR(z, -7500.0, 1e-3);
      QZ_Vector3D u;
      double strain[6] = {0}, stress[6] = {0}, result[4] = {0}, dsig[6] = {0}, res[4] = {0};
      m->PointReport(float(x), float(y), float(z), &m->receiver, u, strain, stress, result,
                     kRunTime, 1, "");
      m->CoulombAtPoint(&m->receiver, x, y, z, strain, dsig, res);
      const double cfs = g->Frame(QZ_ResultColumn::Cfs)[i][j];
      EXPECT_NEAR(cfs, res[2], 1e-4 * std::fabs(res[2]) + 1e-2) << i << "," << j;
      ++compared;
    }
    EXPECT_EQ(compared, 5);
  }

  MessageRecorder messages;
  FileDialogRecorder files;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(CoulombFrame, SampleRunsFromTheRunSheetEditsSavesAndReopens) {
  // Work on a copy so that saving never touches the sample.
  const std::string src = SourceRoot() + "/samples/coulomb";
  const std::string work = dir.filePath("work").toStdString();
  std::filesystem::create_directories(work);
  for (const char* n : {"strike_slip.xml", "segments.csv", "finite_fault.txt"})
    std::filesystem::copy_file(src + "/" + n, work + "/" + n);
  CLB_Frame* f = Open(work + "/strike_slip.xml");
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  ASSERT_TRUE(m);
  EXPECT_GE(m->FaultCount(), 4);

  // The panes: the input sheet left, the output sheet upper right, the
  // hints lower right; the left column takes about 40 % of the width.
  EXPECT_EQ(f->LeftTabs()->count(), 4);
  EXPECT_EQ(f->UpperTabs()->count(), 3);
  EXPECT_EQ(f->LowerTabs()->count(), 7);
  EXPECT_EQ(f->LeftTabs()->tabText(f->LeftTabs()->currentIndex()), " CLB_In ");
  EXPECT_EQ(f->UpperTabs()->tabText(f->UpperTabs()->currentIndex()), "Output: sheet");
  // The plan view's first update shows the project's text in "Input file".
  EXPECT_EQ(f->LowerTabs()->tabText(f->LowerTabs()->currentIndex()), "Input file");
  ASSERT_TRUE(f->GetInputFilePane(0));
  EXPECT_TRUE(f->GetInputFilePane(0)->toPlainText().contains(QStringLiteral("<receiver_fault")));
  EXPECT_TRUE(f->GetInputFilePane(0)->isReadOnly());
  EXPECT_FALSE(f->GetDoc()->IsModified());
  EXPECT_EQ(f->LowerTabs()->tabText(3), "2D plot");
  EXPECT_EQ(f->LowerTabs()->tabText(4), "Fault/Sect");

  // The input sheet: six pages, the Coulomb page filled from the project.
  CLB_GridIn* in = f->InputSheet();
  ASSERT_TRUE(in);
  EXPECT_EQ(in->GetNumberSheets(), 6);
  EXPECT_EQ(in->PageOffset(), 2);
  in->SetSheetNumber(in->SheetOfPage(2));
  EXPECT_EQ(in->LogicalPage(), 2);
  EXPECT_EQ(in->QuickGetText(1, 1), "0");    // strike
  EXPECT_EQ(in->QuickGetText(2, 1), "90");   // dip
  EXPECT_EQ(in->QuickGetText(1, 2), "180");  // rake
  EXPECT_EQ(in->QuickGetText(1, 3), "0.4");  // friction
  EXPECT_EQ(in->QuickGetText(1, 10), "40.00");
  EXPECT_EQ(in->QuickGetText(1, 6), "4: 3+Lithostatic");  // the engine's pattern 4

  // The run sheet's horizontal grid, in the sample's geographic box.
  CLB_GridOut* run = f->RunSheet();
  ASSERT_TRUE(run);
  EXPECT_EQ(run->QuickGetText(1, 26), "w=137.50");
  EXPECT_EQ(run->QuickGetText(3, 29), "H= -7.5");
  QZ_DemEx* g = RunHorizontalGrid(f);
  ASSERT_TRUE(g);
  ExpectNodesMatchPoint(f, g);
  EXPECT_NE(main->StatusText(0).find("Horizontal grid: done"), std::string::npos)
      << main->StatusText(0);
  const double before = g->Frame(QZ_ResultColumn::Cfs)[2][5];
  // The plan view drew the grid.
  Clb_SurfView* plan = f->GetPlanPane(0);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->HasCache());
  const QImage pictureBefore = plan->RenderImage();
  if (const char* dump = std::getenv("LV_DUMP_FRAME")) main->grab().save(QString::fromUtf8(dump));
  EXPECT_TRUE(lv_test::Screenshot("lunavex_coulomb", main.get()));

  // A section grid from the left to the right end point (row 38) and a
  // grid on the receiver fault (row 23) join the result grids.
  run->QuickSetText(1, 35, "21");
  run->QuickSetText(3, 35, "6");
  EXPECT_EQ(RunAndWait(run, 2, 38), 1);  // "Add.."
  ASSERT_EQ(m->GetResultGrids().size(), 2u);
  EXPECT_TRUE(m->GetResultGrids().back()->profile);
  EXPECT_EQ(m->GetResultGrids().back()->grid->header.nx, 21);
  EXPECT_EQ(RunAndWait(run, 3, 23), 1);  // "Add.."
  ASSERT_EQ(m->GetResultGrids().size(), 3u);
  EXPECT_TRUE(m->GetResultGrids().back()->fault);
  EXPECT_TRUE(m->GetResultGrids().back()->fault->IsReceiver());

  // A straight profile fills the document table, shown in the data pane
  // and drawn in the graph pane.
  run->QuickSetText(1, 15, "51");
  EXPECT_EQ(run->RunCell(0, 16), 1);
  QZ_MultiVarObj* table = f->GetDocTable();
  ASSERT_TRUE(table);
  EXPECT_EQ(table->dataRowCount, 51);
  EXPECT_EQ(f->GetDataPane(0)->Data()->MainTable(), table);
  EXPECT_EQ(f->GetGraphPane(0)->GetTable(), table);
  EXPECT_EQ(f->LowerTabs()->tabText(f->LowerTabs()->currentIndex()), "X-Ys graph");
  // Column 0 runs from x = -50 km to 50 km along y = 0.
  EXPECT_NEAR(table->Column(0)[0], -50000, 1);
  EXPECT_NEAR(table->Column(0)[50], 50000, 1);
  // The space-time choices: a row per point (distance-time) or a row per
  // time (time-distance) of the quantity the choice names.
  struct Choice {
    int line;
    int rows;  // 51 points or the 11 times of "t=-10000, 0, +=1000day"
  } choices[] = {{2, 51}, {5, 51}, {7, 11}, {10, 11}};
  run->QuickSetText(1, 11, "t=-10000, 0, +=1000day");
  for (const Choice& c : choices) {
    run->ChooseFromList(1, 16, c.line);
    EXPECT_EQ(QZ_GridFit::ParseChoiceNumberStr(run->QuickGetText(1, 16)), c.line);
    EXPECT_EQ(run->RunCell(0, 16), 1);
    EXPECT_EQ(table->dataRowCount, c.rows) << c.line;
  }
  run->ChooseFromList(1, 16, 0);

  // A picked point goes to the run sheet; "->File.." writes the point
  // report there and hands it to the shell.
  f->SetPickedPoint(QZ_Vector2D(138.05, 36.05), -7.5);
  EXPECT_EQ(run->QuickGetText(1, 4), "lo=138.0500");
  EXPECT_EQ(run->QuickGetText(3, 4), "z=-7.50");
  const std::string report = dir.filePath("point.txt").toStdString();
  files.Answer(report);
  EXPECT_EQ(run->RunCell(0, 6), 1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], report);
  EXPECT_FALSE(ReadText(report).empty());
  double xy[2];
  m->GetProjection()->ToMapXY(138.05, 36.05, xy);
  QZ_Vector3D u;
  double strain[6], stress[6], result[4];
  m->PointReport(float(xy[0]), float(xy[1]), -7500.0f, &m->receiver, u, strain, stress, result,
                 kRunTime, 1, "");
  EXPECT_NEAR(run->GetCellValue(3, 10, nullptr, false), result[2],
              1e-3 * std::fabs(result[2]) + 1e-2);
  EXPECT_NEAR(run->GetCellValue(1, 5, nullptr, false), u.x, 1e-3 * std::fabs(u.x) + 1e-9);

  // An edit of the friction in the input sheet: the next grid differs and
  // still agrees with the point chain.
  ASSERT_TRUE(in->EditCellAsUser(1, 3, "=0.8"));
  EXPECT_DOUBLE_EQ(m->receiver.friction, 0.8);
  EXPECT_TRUE(f->GetDoc()->IsModified());
  g = RunHorizontalGrid(f);
  ASSERT_TRUE(g);
  ExpectNodesMatchPoint(f, g);
  const double after = g->Frame(QZ_ResultColumn::Cfs)[2][5];
  EXPECT_GT(std::fabs(after - before), 1e-3 * std::fabs(before));
  const QImage pictureAfter = plan->RenderImage();
  EXPECT_NE(pictureAfter, pictureBefore);
  std::vector<float> values(g->Frame(QZ_ResultColumn::Cfs)[0],
                            g->Frame(QZ_ResultColumn::Cfs)[0] + 7);

  // Save As into another folder: the edit is in the file, the referenced
  // sources are still found (named relative to the new folder), and
  // reopening gives the same grid.
  const std::string saved = dir.filePath("saved/strike_slip.xml").toStdString();
  std::filesystem::create_directories(dir.filePath("saved").toStdString());
  ASSERT_TRUE(f->GetDoc()->DoSave(saved, true)) << messages.texts.size();
  const std::string text = ReadText(saved);
  EXPECT_NE(text.find("friction=0.8"), std::string::npos) << text;
  // The references stay relative: from saved/ to the sources in work/.
  EXPECT_NE(text.find("file=\"../work/segments.csv\""), std::string::npos) << text;
  EXPECT_EQ(text.find("file=\"" + work), std::string::npos) << "no absolute reference";
  EXPECT_FALSE(f->GetDoc()->IsModified());
  // The "Input file" pane shows the file as written, not as opened.
  ASSERT_NE(f->GetInputFilePane(0), nullptr);
  EXPECT_EQ(f->GetInputFilePane(0)->GetRawText(), text);
  EXPECT_FALSE(f->GetDoc()->IsModified()) << "showing the saved text is no edit";
  const int faults = m->FaultCount();
  app->CloseAllDocuments();
  CLB_Frame* f2 = Open(saved);
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->GetModel()->FaultCount(), faults);
  EXPECT_DOUBLE_EQ(f2->GetModel()->receiver.friction, 0.8);
  QZ_DemEx* g2 = RunHorizontalGrid(f2);
  ASSERT_TRUE(g2);
  for (int j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(g2->Frame(QZ_ResultColumn::Cfs)[0][j], values[j]);
  ASSERT_TRUE(f2->GetPlanPane(0)->HasCache());
  const QImage reopened = f2->GetPlanPane(0)->RenderImage();
  EXPECT_EQ(reopened.size(), pictureAfter.size());
  EXPECT_EQ(reopened, pictureAfter);

  QZ_CoulombVyr* m2 = f2->GetModel();
  CLB_GridOut* run2 = f2->RunSheet();
  // The 3-D volume with "Save(mesh)": layers from -20 km up to the surface
  // (three for nz = 3) of the flagged variable go into a text mesh file,
  // which becomes the model's current layer; the map program, not running
  // and not beside this program, is asked for (and declined here).
  // No "Select" box ticked on the function sheet: the selected
  // variable, dCFS, goes into the file.
  m2->outputFlags.fill(0);
  ASSERT_EQ(m2->selectedOutput, 21);
  run2->QuickSetText(1, 28, "5");
  run2->QuickSetText(2, 28, "4");
  run2->QuickSetText(3, 28, "3");
  run2->SetCheckCell(2, 30, "Save(mesh)", 1);
  const std::string meshPath = dir.filePath("volume.xyz").toStdString();
  const std::size_t asked = files.requests.size();
  files.Answer(meshPath);
  files.Cancel();
  EXPECT_EQ(RunAndWait(run2, 1, 30), 1);
  EXPECT_TRUE(m2->GetResultGrids().empty());
  auto* volume = dynamic_cast<QZ_GmapMesh*>(m2->currentLayer);
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->GetTitle(), "3D Mesh by CoulombVyr");
  EXPECT_EQ(volume->nz, 3);
  ASSERT_EQ(files.requests.size(), asked + 2);
  EXPECT_EQ(files.requests[asked].title, "Save 3D Mesh(XYZ) file");
  EXPECT_EQ(files.requests[asked + 1].title, "Specify Lunavex_Map file!");
  QZ_GmapMesh back(meshPath);
  ASSERT_TRUE(back.ReadFile(0));
  EXPECT_EQ(back.nx, 5);
  EXPECT_EQ(back.ny, 4);
  EXPECT_EQ(back.nz, 3);
  ASSERT_EQ(back.varCount, 1);
  EXPECT_EQ(back.varNames[0], "dCFS");
  for (int k : {0, 7, 33, 59})
    EXPECT_NEAR(back.Var(0)[k], volume->Var(0)[k], 1e-3 * std::fabs(volume->Var(0)[k]) + 1e-3);
}

TEST_F(CoulombFrame, StopEndsALongGridRunAndTheStatusBarSaysSo) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 28, "1999");
  run->QuickSetText(2, 28, "1999");
  ASSERT_TRUE(f->StopAction());
  EXPECT_FALSE(f->StopAction()->isEnabled());
  // The window as the user sees it before the click (painted once).
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // The run goes on off the window's thread: the click returns at once, the
  // window's timer keeps firing, the read-out moves, Stop ends it within a
  // second.
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(run->RunCell(1, 29), 1);
  EXPECT_WINDOW_ANSWERS(clock.elapsed());
  ASSERT_TRUE(f->IsRunning());
  EXPECT_TRUE(f->StopAction()->isEnabled());
  // Another command meanwhile only says so.
  EXPECT_EQ(run->RunCell(1, 29), 1);
  EXPECT_EQ(main->StatusText(0), "A computation is running: Stop ends it first.");
  qint64 longest = 0;
  std::set<std::string> readouts;
  {
    QTimer tick;
    tick.setInterval(10);
    QElapsedTimer since;
    since.start();
    qint64 at = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 gap = since.restart();
      if (gap > longest) longest = gap, at = clock.elapsed();
      readouts.insert(BackgroundJob::ReadoutText());
    });
    tick.start();
    while (clock.elapsed() < 600 && BackgroundJob::Running())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    std::printf("longest gap of the window's timer %lld ms, at %lld ms\n",
                static_cast<long long>(longest), static_cast<long long>(at));
  }
  ASSERT_TRUE(BackgroundJob::Running()) << "the grid of 1999 x 1999 nodes ran out in 0.6 s";
  EXPECT_WINDOW_ANSWERS(longest);
  EXPECT_GE(readouts.size(), 2u);
  clock.restart();
  f->StopAction()->trigger();
  ASSERT_TRUE(BackgroundJob::Wait(5000));
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_TRUE(f->GetModel()->GetResultGrids().empty());
  EXPECT_NE(main->StatusText(0).find("Horizontal grid: stopped"), std::string::npos)
      << main->StatusText(0);
  EXPECT_FALSE(f->IsRunning());
  EXPECT_FALSE(f->StopAction()->isEnabled());

  // Counts the grid header cannot hold are said, not computed.
  for (const char* count : {"1", "40000", "1e12", "-5"}) {
    messages.texts.clear();
    run->QuickSetText(1, 28, count);
    EXPECT_EQ(run->RunCell(1, 29), 1);
    EXPECT_FALSE(BackgroundJob::Running());
    EXPECT_TRUE(messages.Saw("is outside 2 to 32767: nothing was computed")) << count;
    EXPECT_TRUE(f->GetModel()->GetResultGrids().empty());
  }
  run->QuickSetText(1, 28, "1999");

  // Closing the window or the document while a run goes only stops it:
  // nothing is deleted under the computation.
  for (int how = 0; how < 2; ++how) {
    EXPECT_EQ(run->RunCell(1, 29), 1);
    ASSERT_TRUE(f->IsRunning());
    if (how == 0)
      main->close();
    else
      f->OnCmdMsg(ID_FILE_CLOSE);
    ASSERT_TRUE(BackgroundJob::Wait(5000));
    EXPECT_NE(main->StatusText(0).find("Horizontal grid: stopped"), std::string::npos) << how;
    ASSERT_EQ(app->Documents().size(), 1u) << how;
    EXPECT_TRUE(main->isVisible());
  }
}

namespace {
// Paint events of the pages of a tab widget: what the user saw redrawn.
class PagePaints : public QObject {
public:
  explicit PagePaints(QTabWidget* tabs) : tabs_(tabs) { qApp->installEventFilter(this); }
  ~PagePaints() override { qApp->removeEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (e->type() == QEvent::Paint && w && tabs_->currentWidget() &&
        (w == tabs_->currentWidget() || tabs_->currentWidget()->isAncestorOf(w)))
      ++count;
    return false;
  }

private:
  QTabWidget* tabs_;
};

// The result grids' values, node for node and layer for layer, are equal.
void ExpectSameGrid(QZ_DemEx& a, QZ_DemEx& b) {
  ASSERT_EQ(a.header.nx, b.header.nx);
  ASSERT_EQ(a.header.ny, b.header.ny);
  ASSERT_EQ(a.GetFrameCount(), b.GetFrameCount());
  int differ = 0;
  for (int k = 0; k < a.GetFrameCount(); ++k)
    for (int i = 0; i < a.header.nx; ++i)
      for (int j = 0; j < a.header.ny; ++j) {
        const float u = a.Frame(k)[i][j], v = b.Frame(k)[i][j];
        differ += !(u == v || (u != u && v != v));
      }
  EXPECT_EQ(differ, 0);
}
}  // namespace

// The runs that show every step go as a chain of jobs, one section or grid
// each: the click returns at once, the window answers meanwhile and redraws
// each step, the outcome is in the status bar and the last step's grid is
// the one the model computes directly; Stop ends a chain after the step in
// hand.
TEST_F(CoulombFrame, RunsShowingEveryStepAnswerTheWindowAndStop) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  const std::string src = SourceRoot() + "/samples/coulomb";
  const std::string work = dir.filePath("twin").toStdString();
  std::filesystem::create_directories(work);
  for (const char* n : {"segments.csv", "finite_fault.txt"})
    std::filesystem::copy_file(src + "/" + n, work + "/" + n);
  std::filesystem::copy_file(src + "/strike_slip.xml", work + "/twin.xml");
  CLB_Frame* f = Open(src + "/strike_slip.xml");
  CLB_Frame* twin = Open(work + "/twin.xml");
  ASSERT_TRUE(f && twin && f != twin);
  QZ_CoulombVyr* m = f->GetModel();
  QZ_CoulombVyr* m2 = twin->GetModel();
  ASSERT_TRUE(m && m2 && m != m2);
  CLB_GridOut* run = f->RunSheet();
  CLB_GridOut* run2 = twin->RunSheet();
  for (CLB_GridOut* r : {run, run2}) r->QuickSetText(1, 0, "2020/03/02 00:00:00");
  main->ActivateFrame(f);
  QZ_Running* rs2 = twin->GetDoc()->GetRunning();
  ASSERT_TRUE(rs2);
  rs2->timeUnit = 1;

  // The last step of each run, computed directly on the twin; the number of
  // steps.
  using Direct = std::function<int(QZ_CoulombVyr&)>;
  const Direct movingSection = [](QZ_CoulombVyr& t) {
    const QZ_CoulombDomain& d = t.domain;
    const double step = (d.ymax - d.ymin) / 20;
    int n = 0;
    double last = 0;
    for (double y = d.ymax; y > d.ymin; y -= step) last = y, ++n;
    t.VerticalGrids(float(d.xmin), float(d.xmax), float(last), float(last), d.nx, float(d.zmin),
                    float(d.zmax), d.nz, &t.receiver, 0, 90, 0, kRunTime);
    return n;
  };
  const Direct movingGrid = [run2](QZ_CoulombVyr& t) {
    auto read = [run2](int c, long r) { return run2->GetCellValue(c, r, "=", true); };
    const float w = read(1, 26), e = read(2, 26), s = read(1, 27), n = read(2, 27);
    const int nx = int(read(1, 28)), ny = int(read(2, 28)), nz = int(read(3, 28));
    const float Zt = float(read(3, 26) * 1000.0), Zb = float(read(3, 27) * 1000.0);
    const float dz = (Zt - Zb) / float(nz);
    int count = 0;
    float last = 0;
    for (float z = Zb; z < 0; z += dz) last = z, ++count;
    t.HorizontalGridsDeg(w, e, nx, s, n, ny, last, &t.receiver, 0, kRunTime);
    return count;
  };
  const Direct poreSections = [run2, rs2](QZ_CoulombVyr& t) {
    float x0, x1, y0, y1, bottom, top;
    run2->GetCellFloat2(1, 47, x0, x1, true);
    run2->GetCellFloat2(2, 47, y0, y1, true);
    run2->GetCellFloat2(3, 47, bottom, top, true);
    x0 *= 1000, x1 *= 1000, y0 *= 1000, y1 *= 1000, bottom *= 1000, top *= 1000;
    const int nx = int(run2->GetCellValue(1, 48, "=", true));
    const int ny = int(run2->GetCellValue(2, 48, "=", true));
    const int nz = int(run2->GetCellValue(3, 48, "=", true));
    EXPECT_TRUE(t.SetupPorePressure3D(x0, x1, nx, y0, y1, ny, bottom, top, nz));
    rs2->dt = 0.5;  // the sheet's "dt=0.5day" and "dT=5day"
    rs2->outputInterval = 10;
    t.AdvancePorePressure3D(kRunTime);
    int n = 1;  // the volume's own step
    double last = 0;
    for (double y = y1; y > t.domain.ymin; y -= 1000) last = y, ++n;
    t.VerticalGrids(x0, x1, float(last), float(last), nx, bottom, top, nz, &t.receiver, 0, 90, 0,
                    kRunTime);
    return n;
  };
  struct Case {
    int col, row;
    const char* what;
    const Direct* direct;
    bool sectionInFront;  // else the 3-D pane (the plan view without OpenGL)
  } cases[] = {
      {2, 41, "Moving section", &movingSection, true},
      {3, 41, "Moving grid", &movingGrid, false},
      {1, 49, "Pore-pressure sections", &poreSections, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    messages.texts.clear();
    PagePaints paints(f->LowerTabs());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run->RunCell(c.col, c.row), 1);
    EXPECT_WINDOW_ANSWERS(clock.elapsed());
    ASSERT_TRUE(f->IsRunning());
    EXPECT_TRUE(f->StopAction()->isEnabled());
    // Another command meanwhile only says so.
    EXPECT_EQ(run->RunCell(1, 29), 1);
    EXPECT_EQ(main->StatusText(0), BackgroundJob::kBusyText);
    qint64 longest = 0;
    std::set<std::string> steps;
    {
      QTimer tick;
      tick.setInterval(10);
      QElapsedTimer since;
      since.start();
      QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.restart());
        const std::string r = BackgroundJob::ReadoutText();
        const std::size_t k = r.find("step ");
        if (k != std::string::npos) steps.insert(r.substr(k, r.find(" (", k) - k));
      });
      tick.start();
      while (f->IsRunning() && clock.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::printf("%s: %lld ms, longest gap of the window's timer %lld ms, %d paints\n", c.what,
                static_cast<long long>(clock.elapsed()), static_cast<long long>(longest),
                paints.count);
    ASSERT_FALSE(f->IsRunning());
    EXPECT_WINDOW_ANSWERS(longest);
    EXPECT_FALSE(f->StopAction()->isEnabled());
    EXPECT_NE(main->StatusText(0).find(std::string(c.what) + ": done"), std::string::npos)
        << main->StatusText(0);
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    // The last step's grid, as the twin computes it directly.
    m2->ClearResultGrids();
    const int count = (*c.direct)(*m2);
    EXPECT_GE(count, 10);
    EXPECT_GE(steps.size(), 2u);
    // Each step was drawn in the page in front.
    EXPECT_GE(paints.count, count - 1);
    ASSERT_EQ(m->GetResultGrids().size(), 1u);
    ASSERT_EQ(m2->GetResultGrids().size(), 1u);
    ExpectSameGrid(*m->GetResultGrids()[0]->grid, *m2->GetResultGrids()[0]->grid);
    QWidget* front = f->LowerTabs()->currentWidget();
    if (c.sectionInFront)
      EXPECT_EQ(front, static_cast<QWidget*>(f->GetSectionPane(0)));
    else if (f->Get3DView(0))
      EXPECT_EQ(front, static_cast<QWidget*>(f->Get3DView(0)));
    else
      EXPECT_EQ(front, static_cast<QWidget*>(f->GetPlanPane(0)));

    // Stop ends the chain after the step in hand.
    EXPECT_EQ(run->RunCell(c.col, c.row), 1);
    ASSERT_TRUE(f->IsRunning());
    f->StopAction()->trigger();
    ASSERT_TRUE(BackgroundJob::Wait(5000));
    EXPECT_FALSE(f->IsRunning());
    EXPECT_NE(main->StatusText(0).find(std::string(c.what) + ": stopped"), std::string::npos)
        << main->StatusText(0);
    EXPECT_LE(m->GetResultGrids().size(), 1u);
  }
}

namespace {
// A point set whose projection gives n events a day apart.
class EventsLayer : public TimedEventsLayer<QZ_GmapPs> {
public:
  explicit EventsLayer(int n) : TimedEventsLayer(n, "events.txt", "events") {}
};
}  // namespace

TEST_F(CoulombFrame, StatisticsNeedATargetLayerOfTenEvents) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  // No target layer: a message, no dialog (never a null layer used).
  ASSERT_EQ(m->selectedLayer1, nullptr);
  f->OpenEqStatistics('_');
  EXPECT_TRUE(messages.Saw("No target point-set layer"));
  EXPECT_EQ(f->StatisticsDialog(), nullptr);
  // Nine events: too few.
  EventsLayer nine(9), twelve(12);
  m->selectedLayer1 = &nine;
  messages.texts.clear();
  f->OpenEqStatistics('_');
  EXPECT_TRUE(messages.Saw("N<10, further processing is not available !"));
  EXPECT_EQ(f->StatisticsDialog(), nullptr);
  // Twelve: the series go to the model and the dialog opens.
  m->selectedLayer1 = &twelve;
  messages.texts.clear();
  f->OpenEqStatistics('_');
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_TRUE(f->StatisticsDialog());
  ASSERT_TRUE(m->GetPSdata1());
  EXPECT_EQ(m->GetPSdata1()->GetRowCount(), 12);
  EXPECT_EQ(m->GetPSdata2(), nullptr);
  m->selectedLayer1 = nullptr;
  f->OpenEqStatistics('x');
  EXPECT_TRUE(messages.Saw("Not suportted winth Lunavex frame! Try Lunavex_Map frame!"));
}

// The rock-physics module lends the frame two sheets: the reservoir sheet,
// whose "Green Fun.." writes the 1-D step response into this frame's table
// (the unit step at the centre), and the pore-fluid bank as the first data
// sheet with its three pages.
TEST_F(CoulombFrame, RockPhysicsSheetsArePagesOfTheFrame) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->LeftTabs()->tabText(3), " Reservoir ");
  EXPECT_EQ(f->UpperTabs()->tabText(0), "Fault Bank");
  auto* bank = qobject_cast<CGridBank*>(f->FaultBank());
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->GetNumberSheets(), 3);
  auto* reservoir = qobject_cast<SP_GridReservoir*>(f->ReservoirSheet());
  ASSERT_TRUE(reservoir);
  reservoir->SetSheetNumber(0);
  reservoir->QuickSetText(1, 8, "0, 40, +=20m");
  reservoir->QuickSetText(2, 8, "1, 2, +=1day");
  reservoir->OnCellTypeNotify(0, 0, 9, platform::kGridButtonUp, 0);
  QZ_MultiVarObj* t = f->GetDocTable();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetColumnCount(), 3);
  ASSERT_EQ(t->dataRowCount, 3);
  EXPECT_NEAR(t->Column(1)[0], 1, 1e-6);
}

// The statistics dialog attaches to the frame: the "TPS" page shows its
// target series as the point plot, and the kinds the sheet asks for.
TEST_F(CoulombFrame, StatisticsSeriesOnTheTpsPage) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  CTPSView* pane = f->GetTpsPane(0);
  ASSERT_TRUE(pane);
  EXPECT_EQ(pane->PlotKind(), -1);
  EventsLayer forty(40);
  f->GetModel()->selectedLayer1 = &forty;
  f->OpenEqStatistics('_');
  auto* dialog = qobject_cast<CDlgTPS*>(f->StatisticsDialog());
  ASSERT_TRUE(dialog);
  EXPECT_EQ(pane->Series().get(), dialog->Target());
  EXPECT_EQ(pane->PlotKind(), kPlotPointPlot);
  const QImage img = pane->RenderImage();
  int ink = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) ink += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(ink, 100);
  EXPECT_EQ(pane->LastDrawn(), 40);
  dialog->SetTpsMode(kPlotHistogram);
  EXPECT_EQ(pane->PlotKind(), kPlotHistogram);
  f->GetModel()->selectedLayer1 = nullptr;
  dialog->close();
}

TEST_F(CoulombFrame, ModesResultObjectsHelpAndRedraw) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  // The polygon command twice: browse again, the polygon cleared by the
  // first toggle only.
  std::vector<QZ_Vector2D>* polygon = f->GetDoc()->GetPolygon();
  ASSERT_TRUE(polygon);
  polygon->push_back(QZ_Vector2D(138, 36));
  f->OnPolygonMode();
  EXPECT_EQ(f->PlanMode(), 5);
  EXPECT_TRUE(polygon->empty());
  EXPECT_EQ(f->LowerTabs()->tabText(f->LowerTabs()->currentIndex()), "2D plot");
  polygon->push_back(QZ_Vector2D(138.1, 36.1));
  f->OnPolygonMode();
  EXPECT_EQ(f->PlanMode(), 0);
  EXPECT_EQ(polygon->size(), 1u);
  f->OnSectionMode();
  EXPECT_EQ(f->PlanMode(), 4);
  f->OnSectionMode();
  EXPECT_EQ(f->PlanMode(), 0);
  // Record mode: its end puts the lines and their count ("%3d") on the
  // clipboard.
  f->OnRecordMode();
  EXPECT_EQ(f->PlanMode(), 3);
  EXPECT_EQ(CLB_Frame::RecordClipboardText("a\r\nb\r\nc\r\n"), "a\r\nb\r\nc\r\n  3");
  EXPECT_EQ(CLB_Frame::RecordClipboardText(""), "  0");
  f->OnRecordMode();
  EXPECT_EQ(f->PlanMode(), 0);

  // Result objects of the same name replace the last one unless kept.
  std::vector<QZ_Gmap*>& layers = f->GetModel()->GetExtraLayers();
  const std::size_t n0 = layers.size();
  f->AddResultObject(new QZ_GmapPs("a.txt", "dCFS events"), 0);
  f->AddResultObject(new QZ_GmapPs("b.txt", "dCFS events"), 0);
  EXPECT_EQ(layers.size(), n0 + 1);
  f->AddResultObject(new QZ_GmapPs("c.txt", "dCFS events"), 1);
  EXPECT_EQ(layers.size(), n0 + 2);
  EXPECT_EQ(f->LeftTabs()->tabText(f->LeftTabs()->currentIndex()), " CLB_In ");

  // Help: a row without a "?=" keyword opens the page's anchor in the
  // hints pane; a keyword hands its document to the browser.
  std::vector<std::string> browsed;
  SetBrowserForTests([&](const std::string& a) { browsed.push_back(a); });
  CLB_GridIn* in = f->InputSheet();
  in->SetSheetNumber(in->SheetOfPage(2));
  const std::string web = f->ReferenceFolder();
  in->ShowHelp(0, 11);
  ASSERT_EQ(browsed.size(), 1u);
  EXPECT_EQ(browsed[0], web + "Lunavex_CFS/Lunavex_RegionalStress.pdf");
  f->SetReferenceFolder(dir.path().toStdString() + "/");
  in->ShowHelp(0, 0);
  EXPECT_EQ(f->GetHtmlPane(0)->LocationUrl(),
            dir.path().toStdString() + "/Lunavex_CFS/Coulomb.htm#Coulomb_000");
  EXPECT_EQ(f->LowerTabs()->tabText(f->LowerTabs()->currentIndex()), "Hints");
  f->RunSheet()->ShowHelp(0, 29);
  EXPECT_EQ(f->GetHtmlPane(0)->LocationUrl(),
            dir.path().toStdString() + "/Lunavex_CFS/Out.htm#Out_029");
  SetBrowserForTests(nullptr);

  // Redrawing activates the section, plan and 3-D pages in turn: the 3-D
  // view is left in front (the plan where this display has no OpenGL).
  f->RedrawPanes();
  EXPECT_EQ(f->LowerTabs()->tabText(f->LowerTabs()->currentIndex()),
            QZ_glView::CanShowInWindow() ? "3D openGL" : "2D plot");

  // A click in the plan view gives the run sheet its observation point; a
  // drag in section mode its profile and section ends.
  {
    QZ_CoulombVyr* mv = f->GetModel();
    Clb_SurfView* plan = f->GetPlanPane(0);
    CLB_GridOut* run = f->RunSheet();
    const Clb_PlanGeometry g = Clb_PlanGeometry::Of(mv->domain, plan->m_xMargin, plan->m_yMargin);
    auto pageOf = [&](double lon, double lat) {
      double xy[2];
      mv->QZ_Coulomb::GetProjection()->ToMapXY(lon, lat, xy);
      return platform::POINT{int(std::lround(g.ox + xy[0] * g.u)),
                             int(std::lround(g.oy + xy[1] * g.u))};
    };
    const platform::POINT a = pageOf(138.1, 36.1), b = pageOf(137.9, 35.9);
    plan->OnMouseMove(a, false);
    plan->OnLButtonDown(a);
    plan->OnLButtonUp(a);
    EXPECT_EQ(run->QuickGetText(1, 4).substr(0, 3), "lo=");
    EXPECT_NEAR(run->GetCellValue(1, 4, "=", false), 138.1, 0.005);
    EXPECT_NEAR(run->GetCellValue(2, 4, "=", false), 36.1, 0.005);
    f->OnSectionMode();
    plan->OnMouseMove(a, false);
    plan->OnLButtonDown(a);
    plan->OnMouseMove(b, true);
    plan->OnLButtonUp(b);
    EXPECT_EQ(f->PlanMode(), 0);
    for (long r : {13L, 33L}) EXPECT_NEAR(run->GetCellValue(1, r, "=", false), 138.1, 0.005);
    for (long r : {14L, 34L}) EXPECT_NEAR(run->GetCellValue(2, r, "=", false), 35.9, 0.005);
  }

  // An input sheet on a model without map pages: four tabs, the Coulomb
  // page first; a second attach keeps them. A side-heading press from row
  // 21 selects the surface load of that row when there is one.
  {
    CLB_GridIn plain;
    plain.CreateGrid();
    f->GetModel()->meshFlag = 0;
    plain.Attach(f);
    f->GetModel()->meshFlag = 1;
    EXPECT_EQ(plain.GetNumberSheets(), 4);
    EXPECT_EQ(plain.PageOffset(), 0);
    plain.SetSheetNumber(0);
    EXPECT_EQ(plain.LogicalPage(), 2);
    EXPECT_EQ(plain.QuickGetText(1, 3), "0.4");
    plain.Attach(f);
    EXPECT_EQ(plain.GetNumberSheets(), 4);
    ASSERT_EQ(f->GetModel()->SurfaceLoadCount(), 1);
    EXPECT_EQ(plain.SelectedSurfaceLoad(), 0);
    plain.OnSH_LClicked(-1, 22, true);  // no load 1
    EXPECT_EQ(plain.SelectedSurfaceLoad(), 0);
  }

  // A picked mechanism becomes the receiver on the Coulomb page.
  f->PassPickedMechanism(30, 60, 90);
  EXPECT_EQ(in->QuickGetText(1, 1), "30");
  EXPECT_EQ(in->QuickGetText(2, 1), "60");
  EXPECT_EQ(in->QuickGetText(1, 2), "90");
  // Edited cells of the sheet read as the rule says: hexadecimal, numbers
  // after the first "=", plain numbers; degrees and MPa go in as radians
  // and pascals.
  QZ_CoulombVyr* m = f->GetModel();
  const double deg = 3.14159265358979323846 / 180;
  struct Edit {
    int col;
    long row;
    const char* text;
    const double* value;
    double expected;
  } edits[] = {
      {1, 1, "0x1e", &m->receiver.strike, 30 * deg},
      {2, 1, "dip=45", &m->receiver.dip, 45 * deg},
      {1, 2, "-90", &m->receiver.rake, -90 * deg},
      {1, 3, "0x1", &m->receiver.friction, 1.0},
      {1, 3, "mu= 0.25, 9", &m->receiver.friction, 0.25},
      {1, 10, "S1=45.5MPa", &m->regional[0].magnitude, 45.5e6},
      {2, 8, "az=100", &m->regional[1].azimuth, 100 * deg},
      {3, 9, "x", &m->regional[2].inclination, 0.0},  // no number: refused, 0 kept
  };
  for (const Edit& e : edits) {
    ASSERT_TRUE(in->EditCellAsUser(e.col, e.row, e.text)) << e.text;
    EXPECT_NEAR(*e.value, e.expected, 1e-9 * std::fabs(e.expected) + 1e-12) << e.text;
  }
}

// Rows 52 and 53 of the run sheet along the user polygon: without two
// vertices nothing runs; the data row lays out the track (no InSAR layers
// in the sample, so the solved columns stay zero); the profile row adds the
// modelled displacement, which across the strike-slip fault is not zero.
TEST_F(CoulombFrame, LineOfSightRowsFollowTheUserPolygon) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  CLB_GridOut* run = f->RunSheet();
  QZ_CoulombVyr* m = f->GetModel();
  ASSERT_TRUE(m && f->GetDoc()->GetPolygon());
  std::vector<QZ_Vector2D>& poly = *f->GetDoc()->GetPolygon();
  poly = {QZ_Vector2D(137.8, 36.0)};
  EXPECT_EQ(run->RunCell(1, 53), 0);
  poly = {QZ_Vector2D(137.8, 36.0), QZ_Vector2D(138.2, 36.0)};
  ASSERT_EQ(run->RunCell(1, 52), 1);
  QZ_MultiVarObj* table = f->GetDocTable();
  ASSERT_TRUE(table);
  EXPECT_GT(table->dataRowCount, 100);
  EXPECT_EQ(table->GetVariables()[1].name, "Lo");
  EXPECT_NEAR(table->GetColumns()[1][0], 137.8, 1e-9);
  ASSERT_EQ(run->RunCell(1, 53), 1);
  table = f->GetDocTable();
  EXPECT_EQ(table->GetVariables()[21].name, "Ux");
  double largest = 0;
  for (int i = 0; i < table->dataRowCount; ++i)
    largest = std::max(largest, std::fabs(table->GetColumns()[22][i]));
  EXPECT_GT(largest, 1.0);  // mm of fault-parallel motion near the trace
}

namespace {
// Pixels of a picture that are strongly red and strongly blue: the two
// lobes of a Coulomb stress change in the dCFS palette.
std::pair<int, int> RedAndBluePixels(const QImage& img) {
  int red = 0, blue = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
      if (c.blue() > 200 && c.red() < 80 && c.green() < 80) ++blue;
    }
  return {red, blue};
}
}  // namespace

// The thrust sample, whose project gives no map scale: its map gets four
// times its extent in metres (1:400,000 for 88 km), so the horizontal grid
// from the run sheet shows its lobes in the plan view and in the picture
// the view saves; with the extent taken in kilometres (1:400) both were one
// cyan page. The caption lists every source, the reservoir among them.
TEST_F(CoulombFrame, ThrustSampleShowsItsGridInThePlanViewAndItsPicture) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/thrust.xml");
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->domain.mapScale, 400000);
  CLB_GridOut* run = f->RunSheet();
  run->QuickSetText(1, 0, "2021/03/01 00:00:00");
  run->QuickSetText(1, 28, "31");
  run->QuickSetText(2, 28, "31");
  EXPECT_EQ(RunAndWait(run, 1, 29), 1);
  EXPECT_NE(main->StatusText(0).find("Horizontal grid: done"), std::string::npos);
  ASSERT_EQ(m->GetResultGrids().size(), 1u);
  EXPECT_NE(m->caption.find("S: Dam lake\n"), std::string::npos) << m->caption;
  Clb_SurfView* plan = f->GetPlanPane(0);
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->HasCache());
  const auto [red, blue] = RedAndBluePixels(plan->RenderImage());
  EXPECT_GT(red, 200);
  EXPECT_GT(blue, 200);
  const std::string png = dir.filePath("thrust.png").toStdString();
  ASSERT_TRUE(plan->SaveToGraphicFile(png));
  QImage saved;
  ASSERT_TRUE(saved.load(QString::fromStdString(png)));
  const auto [savedRed, savedBlue] = RedAndBluePixels(saved);
  EXPECT_GT(savedRed, 200);
  EXPECT_GT(savedBlue, 200);
}

// The run sheet's default observation point lies off the source faults
// (the strike-slip sample's two segments meet at the map's centre, where
// "U(t=Ts).." gave 1e13 Pa without a word), and a point on a fault's edge
// gives its values with a message saying they are singular.
TEST_F(CoulombFrame, DefaultPointIsOffTheFaultsAndASingularPointIsTold) {
  CLB_Frame* f = Open(SourceRoot() + "/samples/coulomb/strike_slip.xml");
  ASSERT_TRUE(f);
  QZ_CoulombVyr* m = f->GetModel();
  CLB_GridOut* run = f->RunSheet();
  const double lon = run->GetCellValue(1, 4, "=", true), lat = run->GetCellValue(2, 4, "=", true);
  const double z = run->GetCellValue(3, 4, "=", true) * 1000;
  EXPECT_DOUBLE_EQ(z, -7500);
  double xy[2];
  m->QZ_Coulomb::GetProjection()->ToMapXY(lon, lat, xy);
  const QZ_SourceProximity near = m->SourceProximity(xy[0], xy[1], z);
  // 2 km (2 % of the map) off every source, less the rounding of the cells'
  // four decimals of a degree.
  EXPECT_GE(near.surface, 1900.0) << lon << ", " << lat;
  EXPECT_LT(std::hypot(xy[0], xy[1]), 10000.0);  // still near the centre
  const std::size_t told = messages.texts.size();
  EXPECT_EQ(run->RunCell(0, 5), 1);
  EXPECT_EQ(messages.texts.size(), told);
  const double dcfs = run->GetCellValue(3, 10, nullptr, false);
  EXPECT_TRUE(std::isfinite(dcfs));
  EXPECT_GT(std::fabs(dcfs), 1.0);
  EXPECT_LT(std::fabs(dcfs), 1e8);

  // The joint of the two segments.
  run->QuickSetText(1, 4, "lo=138.0000");
  run->QuickSetText(2, 4, "la=36.0000");
  EXPECT_EQ(run->RunCell(0, 5), 1);
  ASSERT_EQ(messages.texts.size(), told + 1);
  // Either segment: the joint is the end edge of both.
  const std::string& said = messages.texts.back();
  EXPECT_TRUE(said.find("lies on an edge of the source fault \"" + m->GetFault(0)->name + "\"") !=
                  std::string::npos ||
              said.find("lies on an edge of the source fault \"" + m->GetFault(1)->name + "\"") !=
                  std::string::npos)
      << said;
  EXPECT_NE(messages.texts.back().find("singular"), std::string::npos);
}

// A project file cut short opens with the faults it holds and a message
// that says what was not read.
TEST_F(CoulombFrame, TruncatedProjectOpensAndSaysWhatWasNotRead) {
  std::ifstream in(SourceRoot() + "/samples/coulomb/strike_slip.xml", std::ios::binary);
  std::string text, line;
  for (int i = 0; i < 42 && std::getline(in, line); ++i) text += line + "\n";
  const std::string path = dir.filePath("cut.xml").toStdString();
  std::ofstream(path, std::ios::binary) << text;
  const std::size_t told = messages.texts.size();
  CLB_Frame* f = Open(path);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetModel()->FaultCount(), 2);
  ASSERT_EQ(messages.texts.size(), told + 1);
  EXPECT_EQ(messages.texts.back().rfind("cut.xml: the file ends without its closing </project> "
                                        "line: 2 fault(s) and 0 surface load(s) were read",
                                        0),
            0u)
      << messages.texts.back();
  EXPECT_NE(messages.texts.back().find("north segment\") may be cut short"), std::string::npos);
}
