// The tomography module in the real Lunavex shell (offscreen under the test
// runner's window manager): File > New shows the frame with its panes and the
// synthetic model, ">>" with N=5 runs five iterations to a lower misfit, the
// section shows the model and its rays; Save and reopen give the same model;
// a dropped model becomes a solution and the solutions are saved as CSV; the
// shipped sample opens, iterates and draws; its attenuation iterations,
// bootstrap and difference series run off the window's thread and stop on
// Stop.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/LemFile.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/StrFormat.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Grid.h"
#include "platform/ui/Document.h"
#include "tomography/TomoEngine.h"
#include "tomography/ui/TomoDoc.h"
#include "tomography/ui/TomoFrame.h"
#include "tomography/ui/TomoSheet.h"
#include "tomography/ui/TomoViews.h"
#include "tests/window_answers.h"
#include "tests/window_watch.h"

namespace {

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_tomography_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string ReadAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<QString> TabTexts(QTabWidget* t) {
  std::vector<QString> v;
  for (int i = 0; t && i < t->count(); ++i) v.push_back(t->tabText(i));
  return v;
}

// Pixels of the section's picture that are neither white nor grey: the
// hatching of the model.
int ColouredPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) {
      const QColor c = img.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60)
        ++n;
    }
  return n;
}

int TomoRedPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 60 && c.blue() < 60) ++n;
    }
  return n;
}

int GreenPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.green() > 100 && c.red() < 60 && c.blue() < 60) ++n;
    }
  return n;
}

struct Shell {
  QTemporaryDir home;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> frame;
  platform::MessageRecorder messages;
  Shell() {
    EnsureQt();
    platform::Profile::SetFolderForTests(home.path().toStdString());
    platform::Profile::SetProgram("Lunave");
    app = std::make_unique<CLunaveApp>();
    EXPECT_TRUE(app->RegisterTemplates());
    frame = std::make_unique<CMainFrame>(app.get());
    frame->SetHandOverTitle("LunavexTomo" + std::to_string(QCoreApplication::applicationPid()));
    EXPECT_TRUE(frame->OnCreate());
    app->SetMainFrame(frame.get());
    frame->show();
  }
  ~Shell() {
    app->CloseAllDocuments();
    frame.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }
  platform::DocTemplate* Tomo() {
    for (const auto& t : app->Templates())
      if (t->ResourceId() == QZ_TemplateId::Tomo2D) return t.get();
    return nullptr;
  }
};

CTomo2DFrame* FrameOf(platform::Document* d) {
  return d && d->FirstFrame() ? dynamic_cast<CTomo2DFrame*>(d->FirstFrame()) : nullptr;
}

// Handles the events until the sheet's iterations have ended, as the user
// waits for them.
void WaitForIterations(CTomo2DFrame* f) {
  QElapsedTimer clock;
  clock.start();
  while (f->Sheet()->Iterating() && clock.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(f->Sheet()->Iterating());
}

}  // namespace

TEST(TomoProgram, NewIterateSaveReopenDropAndSaveSolutions) {
  Shell shell;
  platform::DocTemplate* tpl = shell.Tomo();
  ASSERT_TRUE(tpl);
  platform::Document* d = tpl->OpenDocumentFile("");
  ASSERT_TRUE(d) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* doc = dynamic_cast<CTomo2DDoc*>(d);
  ASSERT_TRUE(doc);
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(f);
  // The panes.
  EXPECT_EQ(TabTexts(f->UpperRight()), (std::vector<QString>{"Sect", "Out_Sheet"}));
  EXPECT_EQ(TabTexts(f->LowerRight()),
            (std::vector<QString>{"Profile", "Observ. Data", "X-Ys graph", "Hints"}));
  ASSERT_TRUE(f->Sheet());
  EXPECT_EQ(f->Sheet()->QuickGetText(0, 0), "2D Seismic Tomography");
  ASSERT_TRUE(f->Tree());
  ASSERT_GE(f->Tree()->topLevelItemCount(), 2);
  EXPECT_EQ(f->Tree()->topLevelItem(0)->text(0), "Geometry Model");
  // The synthetic model.
  QZ_Tomo2D* e = doc->Engine();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetMesh()->triangleCount, 72);
  EXPECT_EQ(e->GetObservations()->nSources, 8);

  // ">>" with N=5 from 3.0 km/s: "i=5" and a lower misfit.
  e->GetMesh()->SetAllVelocity(3.0);
  CGridTomo2* sheet = f->Sheet();
  sheet->SetCellText(1, 20, "N=5");
  sheet->OnCellTypeNotify(0, 2, 21, 3, 0);
  WaitForIterations(f);
  EXPECT_EQ(sheet->QuickGetText(2, 20), "i=5");
  const auto& curves = e->GetTimeParams()->curves;
  EXPECT_GT(curves[100], 0);
  EXPECT_LT(curves[104], 0.5 * curves[100]);
  EXPECT_DOUBLE_EQ(curves[105], 0);

  // Rays on request: the section shows the model's hatching and the rays.
  CSectView* sect = f->Section(1);
  ASSERT_TRUE(sect);
  sect->OnUpdate(nullptr, 0, nullptr);
  const int greenBefore = GreenPixels(sect->CacheImage());
  sheet->SetCheckCell(1, 8, "Rays", 1);
  sheet->OnCellTypeNotify(0, 1, 8, 53, 1);
  EXPECT_EQ(doc->Settings().rays, 1);
  sect->OnUpdate(nullptr, 0, nullptr);
  ASSERT_TRUE(sect->HasCache());
  const QImage img = sect->CacheImage();
  if (const char* dump = std::getenv("LV_DUMP_PROGRAM")) img.save(QString::fromUtf8(dump));
  EXPECT_GT(ColouredPixels(img), 2000);
  EXPECT_GT(GreenPixels(img), greenBefore + 500);

  // Hover text over a cell, and a Ctrl edit through "Cell Parameters".
  sect->HoverAt(-12.0f, 3.0f);
  EXPECT_EQ(sect->hoverKind, 8);
  EXPECT_EQ(sect->HoverText().rfind("Cell[", 0), 0u) << sect->HoverText();
  const int cell = sect->hoverIndex;
  CDlgCell::SetAnswerForTests([](CDlgCell& c) {
    c.velocity = 4.25f;
    c.fuzzy = 1;
    return true;
  });
  sect->Press();
  sect->Release(false, true);
  CDlgCell::SetAnswerForTests(nullptr);
  EXPECT_NEAR(e->GetMesh()->cellValues->V[std::size_t(cell)], 4.25, 1e-6);
  EXPECT_EQ(e->GetMesh()->cellValues->Fuzzy[std::size_t(cell)], 1.0);

  // Save, reopen: the same model.
  const std::string saved = shell.home.filePath("run.msd").toStdString();
  ASSERT_TRUE(d->OnSaveDocument(saved));
  platform::Document* again = tpl->OpenDocumentFile(saved);
  ASSERT_TRUE(again) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* doc2 = dynamic_cast<CTomo2DDoc*>(again);
  ASSERT_TRUE(doc2 && doc2->Engine());
  for (int c = 0; c < 72; ++c)
    EXPECT_NEAR(doc2->Engine()->GetMesh()->cellValues->V[std::size_t(c)],
                e->GetMesh()->cellValues->V[std::size_t(c)], 1e-6);
  const std::string saved2 = shell.home.filePath("run2.msd").toStdString();
  ASSERT_TRUE(again->OnSaveDocument(saved2));
  EXPECT_EQ(ReadAll(saved2), ReadAll(saved));

  // A dropped .msd becomes a solution; a .txt an entry of the tree.
  CTomo2DFrame* f2 = FrameOf(again);
  ASSERT_TRUE(f2);
  const std::string upper = shell.home.filePath("Copy.MSD").toStdString();
  std::filesystem::copy_file(saved, upper);
  EXPECT_EQ(f2->Tree()->DropFiles({upper, shell.home.filePath("times.txt").toStdString()}), 2);
  EXPECT_EQ(doc2->Engine()->GetSolutionCount(), 1);
  EXPECT_EQ(f2->Sheet()->QuickGetText(0, 40), "Copy..");
  EXPECT_EQ(f2->Tree()->topLevelItem(1)->childCount(), 1);
  // Add. and Save(CVS).
  f2->Sheet()->OnCellTypeNotify(0, 1, 36, 3, 0);
  EXPECT_EQ(doc2->Engine()->GetSolutionCount(), 2);
  platform::FileDialogRecorder dialogs;
  const std::string csv = shell.home.filePath("solutions.csv").toStdString();
  dialogs.Answer(csv);
  f2->Sheet()->OnCellTypeNotify(0, 2, 37, 3, 0);
  const std::string table = ReadAll(csv);
  EXPECT_NE(table.find("Velocity\n0, "), std::string::npos);
  EXPECT_NE(table.find("Attenuation\n"), std::string::npos);
  // "Save calculated travel time" is read back as a travel-time section.
  const std::string tt = shell.home.filePath("calc.txt").toStdString();
  ASSERT_TRUE(f2->TravelTimes(1)->SaveCalculatedTravelTime(tt));
  EXPECT_TRUE(doc2->Engine()->GetObservations()->ReadObservations(tt));
  // A missing LEM viewer is reported.
  const std::size_t before = shell.messages.texts.size();
  EXPECT_FALSE(f2->Section(1)->CreateSurface());
  EXPECT_GT(shell.messages.texts.size(), before);
}

TEST(TomoProgram, SectionExportsObservationFilesAndDifferenceSeries) {
  Shell shell;
  platform::Document* d = shell.Tomo()->OpenDocumentFile("");
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<CTomo2DDoc*>(d);
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(doc && f);
  QZ_Tomo2D* e = doc->Engine();
  // The hue layer as a LEM grid, read back by our LEM reader.
  e->GetMesh()->SetCheckerboard(2, 2, 5, 3.0, 0.15);
  const std::string lem = shell.home.filePath("layer.lem").toStdString();
  ASSERT_TRUE(f->Section(1)->SaveHueLayerLem(lem));
  QZ_LemHeader h;
  std::vector<double> v;
  double t = 0;
  std::string err;
  ASSERT_TRUE(QZ_LemRead(lem.c_str(), 0, h, v, &t, &err)) << err;
  ASSERT_GT(h.nx, 1);
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  EXPECT_GT(*lo, 2.8);
  EXPECT_LT(*hi, 3.2);
  EXPECT_GT(*hi - *lo, 0.1);  // the pattern, not a flat grid
  // "Create surface": the viewer from the setting, the file and the view angles as arguments.
  platform::Profile::SetString("Tomography", "LemViewer", "/bin/true");
  std::vector<std::string> args;
  platform::Shell::SetStartHookForTests(
      [&](const std::string& program, const std::vector<std::string>& a, const std::string&) {
        EXPECT_EQ(program, "/bin/true");
        args = a;
        return true;
      });
  EXPECT_TRUE(f->Section(1)->CreateSurface());
  platform::Shell::SetStartHookForTests(nullptr);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_NE(args[0].find("lunavex-tomo-"), std::string::npos);
  EXPECT_EQ(args[1], "-30");
  {
    // The viewer's file goes with the test (its folder too when nothing else is there).
    std::error_code ec;
    std::filesystem::remove(args[0], ec);
    std::filesystem::remove(std::filesystem::path(args[0]).parent_path(), ec);
  }
  // "Load travel time" adds an entry under "Observe Data".
  const std::string calc = shell.home.filePath("t1.txt").toStdString();
  ASSERT_TRUE(f->TravelTimes(1)->SaveCalculatedTravelTime(calc));
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(calc);
  EXPECT_EQ(doc->LoadTravelTime(), 1);
  ASSERT_EQ(doc->DataFiles().size(), 1u);
  EXPECT_EQ(f->Tree()->topLevelItem(1)->childCount(), 1);
  // "diffTomo-M" over a folder of two files ends with a solution per file.
  QTemporaryDir series;
  f->TravelTimes(0)->SaveCalculatedTravelTime(series.filePath("a.txt").toStdString());
  f->TravelTimes(0)->SaveCalculatedTravelTime(series.filePath("b.txt").toStdString());
  f->Sheet()->OnCellTypeNotify(0, 1, 26, 3, 0);  // Set Ref.
  f->Sheet()->SetCellText(1, 20, "N=2");
  QTemporaryDir empty;
  f->Sheet()->StartDifferenceSeries(empty.path().toStdString());
  EXPECT_FALSE(f->Sheet()->Iterating());
  EXPECT_EQ(shell.frame->StatusText(0),
            "Difference tomography: the folder holds no travel-time file (*.txt)");
  f->Sheet()->StartDifferenceSeries(series.path().toStdString());
  WaitForIterations(f);
  EXPECT_EQ(e->GetSolutionCount(), 2);
  EXPECT_EQ(e->GetSolutionList()[1]->name, "b");
  // The bootstrap from the sheet and its curves in the profile.
  f->Sheet()->SetCellText(1, 23, "N=2");
  f->Sheet()->OnCellTypeNotify(0, 2, 23, 3, 0);
  WaitForIterations(f);
  EXPECT_EQ(e->GetTimeParams()->resamples, 2);
  CProfView* prof = f->Profile(1);
  prof->OnCmdMsg(ID_TOMO_PROFILE_CURVES);
  EXPECT_EQ(prof->profileMode, 2);
  prof->RebuildCache();
  EXPECT_TRUE(prof->HasCache());
  // Page "Vars": the display range of a variable.
  f->Sheet()->SetSheetNumber(1);
  EXPECT_EQ(f->Sheet()->QuickGetText(0, 2), "V(Node)");
  f->Sheet()->OnEditFinish(1, 2, "2.25", false);
  EXPECT_DOUBLE_EQ(e->GetVariable(0)->vmin, 2.25);
  f->Sheet()->SetSheetNumber(0);
  // N beyond the curve's 50 entries runs 50.
  f->Sheet()->SetCellText(1, 20, "N=70");
  const int before = f->Sheet()->iterationCounter;
  f->Sheet()->StartVelocityIterations(70);
  WaitForIterations(f);
  EXPECT_EQ(f->Sheet()->iterationCounter - before, 50);
  EXPECT_EQ(e->GetTimeParams()->iterations, 50);
}

TEST(TomoProgram, ShippedSampleOpensIteratesAndShowsItsRays) {
  Shell shell;
  const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "samples" / "tomography" / "crosshole.msd";
  platform::Document* d = shell.app->OpenDocumentFile(sample.string());
  ASSERT_TRUE(d) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* doc = dynamic_cast<CTomo2DDoc*>(d);
  ASSERT_TRUE(doc && doc->Engine());
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(f);
  EXPECT_EQ(doc->Engine()->GetObservations()->nSources, 12);
  // "Initial..": V0=0 takes the data's mean apparent velocity (3.01 km/s on
  // the sample); a typed V0 stays the start and the status bar says so.
  {
    CGridTomo2* sh = f->Sheet();
    const double mean = doc->Engine()->GetObservations()->MeanApparentVelocity();
    EXPECT_NEAR(mean, 3.01, 0.005);
    ASSERT_TRUE(sh->EditCellAsUser(1, 18, "V0=3.5"));
    EXPECT_FLOAT_EQ(doc->Engine()->GetTimeParams()->startValue, 3.5f);
    sh->OnCellTypeNotify(0, 0, 18, 3, 0);
    EXPECT_FLOAT_EQ(doc->Engine()->GetTimeParams()->startValue, 3.5f);
    EXPECT_EQ(sh->QuickGetText(1, 18), "V0=3.5");
    EXPECT_NE(shell.frame->StatusText(0).find("typed V0=3.50 is kept"), std::string::npos)
        << shell.frame->StatusText(0);
    ASSERT_TRUE(sh->EditCellAsUser(1, 18, "V0=0"));
    sh->OnCellTypeNotify(0, 0, 18, 3, 0);
    EXPECT_NEAR(doc->Engine()->GetTimeParams()->startValue, mean, 1e-6);
    EXPECT_EQ(sh->QuickGetText(1, 18), platform::StrFormat("V0=%.2f", mean));
  }
  f->Sheet()->SetCellText(1, 20, "N=3");
  f->Sheet()->OnCellTypeNotify(0, 2, 21, 3, 0);
  // The iterations go off the window's thread, one after the other.
  WaitForIterations(f);
  EXPECT_EQ(f->Sheet()->QuickGetText(2, 20), "i=3");
  const auto& c = doc->Engine()->GetTimeParams()->curves;
  EXPECT_LT(c[102], c[100]);
  doc->Settings().rays = 1;
  CSectView* sect = f->Section(1);
  sect->OnUpdate(nullptr, 0, nullptr);
  EXPECT_GT(GreenPixels(sect->CacheImage()), 1000);
  // Stop (the frame's command) ends a long run after the current iteration.
  f->Sheet()->SetCellText(1, 20, "N=50");
  QTimer::singleShot(0, f, [f] { f->OnCmdMsg(ID_TOMO_STOP); });
  f->Sheet()->OnCellTypeNotify(0, 2, 21, 3, 0);
  WaitForIterations(f);
  EXPECT_EQ(f->Sheet()->QuickGetText(2, 20), "i=1");
  EXPECT_FALSE(f->IsRunning());
  // The travel-time plot draws observed and calculated times.
  CTrvTmView* tv = f->TravelTimes(1);
  tv->RebuildCache();
  EXPECT_TRUE(tv->HasCache());
  EXPECT_GE(doc->Engine()->GetObservations()->variance, 0.0);
}

// The iterations of the shipped sample go off the window's thread: a timer
// of the window's thread is never held back longer than a user notices
// (tests/window_answers.h) over 50 iterations.
TEST(TomoProgram, IterationsOfTheSampleLeaveTheWindowAnswering) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  Shell shell;
  const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "samples" / "tomography" / "crosshole.msd";
  platform::Document* d = shell.app->OpenDocumentFile(sample.string());
  ASSERT_TRUE(d) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(f);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QTimer tick;
  tick.setInterval(10);
  QElapsedTimer clock, since;
  qint64 longest = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
  f->Sheet()->SetCellText(1, 20, "N=50");
  clock.start();
  since.start();
  tick.start();
  f->Sheet()->OnCellTypeNotify(0, 2, 21, 3, 0);
  EXPECT_WINDOW_ANSWERS(clock.elapsed());  // the click returns, the iterations go on
  WaitForIterations(f);
  tick.stop();
  longest = std::max(longest, since.elapsed());
  std::printf("50 iterations: %lld ms, longest wait of the window's timer %lld ms\n",
              static_cast<long long>(clock.elapsed()), static_cast<long long>(longest));
  EXPECT_EQ(f->Sheet()->QuickGetText(2, 20), "i=50");
  EXPECT_WINDOW_ANSWERS(longest);
}

// "Method" 3 and 2 of the option sheet, then "Shoot All": the shooting and
// the wavefront tracers trace the sample, the section shows their rays, a
// clicked source its fan or its fronts, and ">>" lowers the misfit.
TEST(TomoProgram, ShootingAndWavefrontMethodsTraceDrawAndIterate) {
  Shell shell;
  const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "samples" / "tomography" / "crosshole.msd";
  platform::Document* d = shell.app->OpenDocumentFile(sample.string());
  ASSERT_TRUE(d) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* doc = dynamic_cast<CTomo2DDoc*>(d);
  ASSERT_TRUE(doc && doc->Engine());
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(f);
  QZ_Tomo2D* e = doc->Engine();
  CGridTomo2* sheet = f->Sheet();
  CSectView* sect = f->Section(1);
  ASSERT_TRUE(sheet && sect);
  const struct {
    const char* item;
    int kind;
    const char* name;
  } methods[] = {{"3: Shooting", 2, "Ray_Shooting"}, {"2: Wavefron migration", 1, "Ray_WFM"}};
  for (const auto& m : methods) {
    SCOPED_TRACE(m.name);
    e->GetMesh()->SetAllVelocity(3.0);
    sheet->SetCellText(1, 12, m.item);
    sheet->OnCellTypeNotify(0, 1, 12, platform::kGridDropListSelect, 0);
    EXPECT_EQ(e->GetTimeParams()->tracerKind, m.kind);
    EXPECT_EQ(sheet->QuickGetText(3, 12), "Select method of raytracing");
    sheet->OnCellTypeNotify(0, 1, 14, 3, 0);  // "Shoot All"
    WaitForIterations(f);
    ASSERT_TRUE(e->GetTracer());
    EXPECT_EQ(e->GetTracer()->GetName(), m.name);
    EXPECT_TRUE(e->TracerNote().empty()) << e->TracerNote();
    int timed = 0;
    for (double t : e->GetTracer()->TravelTimes().v) timed += t > 0;
    EXPECT_GE(timed, 140);  // of 144 pairs
    // All rays: green for the stored paths.
    doc->Settings().rays = 1;
    sect->shownSource = -1;
    sect->OnUpdate(nullptr, 0, nullptr);
    const QImage all = sect->CacheImage();
    EXPECT_GT(GreenPixels(all), 3000);
    // The travel-time view plots the computed times.
    CTrvTmView* tv = f->TravelTimes(1);
    tv->RebuildCache();
    EXPECT_TRUE(tv->HasCache());
    // ">>" N=3: the misfit falls.
    sheet->SetCellText(1, 20, "N=3");
    sheet->OnCellTypeNotify(0, 2, 21, 3, 0);
    WaitForIterations(f);
    const auto& c = e->GetTimeParams()->curves;
    EXPECT_GT(c[100], 0);
    EXPECT_LT(c[102], c[100]);
    // A clicked source: its fan (shooting) or its fronts in red (wavefront).
    sect->HoverAt(-24.9f, -5.0f);
    ASSERT_EQ(sect->hoverKind & 1, 1);
    sect->Press();
    sect->Release(false, false);
    EXPECT_EQ(sect->shownSource, 5);
    sect->OnUpdate(nullptr, 0, nullptr);
    const QImage one = sect->CacheImage();
    if (const char* dump = std::getenv("LV_DUMP_PROGRAM"))
      one.save(QString::fromUtf8(dump) + "." + m.name + ".png");
    if (m.kind == 2)
      EXPECT_GT(GreenPixels(one), 3000);  // 88 rays
    else
      EXPECT_GT(TomoRedPixels(one), 3000);  // the fronts
  }
}

namespace {

// Handles the events until the sheet's run has ended, as the user waits for
// it; the longest time a 10 ms timer of the window's thread was held back.
qint64 WaitWatchingTheWindow(CTomo2DFrame* f) {
  QTimer tick;
  tick.setInterval(10);
  QElapsedTimer since;
  qint64 longest = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
  since.start();
  tick.start();
  WaitForIterations(f);
  return std::max(longest, since.elapsed());
}

// Travel times of the sample's mesh traced through a checkerboard of the
// given amplitude (0: the uniform start), saved as a travel-time file.
void WriteTravelTimes(const std::string& sample, double amplitude, const std::string& path) {
  QZ_Tomo2D gen;
  ASSERT_TRUE(gen.OpenModel(sample)) << gen.LastError();
  if (amplitude != 0) gen.GetMesh()->SetCheckerboard(2, 2, 5, 3.0, amplitude);
  gen.CreateTracer();
  ASSERT_TRUE(gen.GetObservations()->SaveTravelTimeText(
      path, "TRAVEL_TIME_CAL:", gen.GetTracer()->TravelTimes(), false));
}

void ExpectSameValues(const std::vector<double>& got, const std::vector<double>& want,
                      const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k)
    ASSERT_NEAR(got[k], want[k], 1e-9 * std::max(1.0, std::abs(want[k]))) << what << " " << k;
}

}  // namespace

// The attenuation iterations, the bootstrap and a difference series of the
// shipped sample, each from its button on the sheet: the click returns at
// once, the views keep their picture and another command of the sheet is
// refused while the run goes, the window's timer keeps firing and the status
// bar's read-out names the run; at its end the sheet's rows and the status
// bar show the result, the same numbers as the same steps made straight on a
// second copy of the sample. A second click with Stop (the frame's, or the
// status bar's) ends the run after its first iteration or resample and says
// so.
TEST(TomoProgram, AttenuationBootstrapAndDifferenceSeriesRunOffTheWindowsThread) {
  WindowAnswerLineMs();  // the idle timer, measured before the run
  const std::string sample =
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples" /
       "tomography" / "crosshole.msd")
          .string();
  struct Case {
    const char* name;
    const char* readout;  // the read-out's start while the run goes
    int col, row;         // the button
    bool statusBarStop;   // which Stop ends the second run
    const char* stopped;  // the status text then
  } cases[] = {
      {"attenuation", "Attenuation iterations", 1, 33, false,
       "Stopped by the user after 1 of 50 iterations"},
      {"bootstrap", "Bootstrap", 2, 23, true,
       "Stopped by the user after 1 of 400 resamples: the curves average over them"},
      {"difference series", "Difference tomography, data set 1 of 3", 1, 28, false,
       "Stopped by the user in data set 1 of 3: its solution holds 1 of 20 iterations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell shell;
    // The sample twice: the program's run on one, the same steps straight on
    // the model of the other.
    const std::string mine = shell.home.filePath("run.msd").toStdString();
    const std::string theirs = shell.home.filePath("ref.msd").toStdString();
    std::filesystem::copy_file(sample, mine);
    std::filesystem::copy_file(sample, theirs);
    auto* refDoc = dynamic_cast<CTomo2DDoc*>(shell.app->OpenDocumentFile(theirs));
    auto* doc = dynamic_cast<CTomo2DDoc*>(shell.app->OpenDocumentFile(mine));
    ASSERT_TRUE(doc && refDoc && doc != refDoc);
    CTomo2DFrame* f = FrameOf(doc);
    ASSERT_TRUE(f && f->Sheet());
    CGridTomo2* sheet = f->Sheet();
    QZ_Tomo2D* e = doc->Engine();
    QZ_Tomo2D* ref = refDoc->Engine();
    platform::FileDialogRecorder dialogs;
    QTemporaryDir series;
    const std::vector<std::string> names = {"a", "b", "c"};
    const int row = int(c.row);
    if (row == 33) {
      // Amplitudes falling with the travel time (the sample's are all 1).
      for (QZ_Tomo2D* m : {e, ref}) {
        LObsData& o = *m->GetObservations();
        for (std::size_t k = 0; k < o.lnA.v.size(); ++k)
          o.lnA.v[k] = -0.05 * o.Tobs.v[k] * (1 + 0.1 * double(k % 3));
      }
      sheet->SetCellText(1, 32, "N=8");
    } else if (row == 23) {
      sheet->SetCellText(1, 20, "N=2");
      sheet->SetCellText(1, 23, "N=12");
    } else {
      // Three data sets; the model at the start as the reference.
      for (std::size_t k = 0; k < names.size(); ++k)
        WriteTravelTimes(sample, 0.05 * double(k),
                         series.filePath(QString::fromStdString(names[k] + ".txt")).toStdString());
      sheet->OnCellTypeNotify(0, 1, 26, 3, 0);  // Set Ref.
      ASSERT_TRUE(ref->SetReference());
      ref->GetTimeParams()->startValue = 0;
      sheet->SetCellText(1, 20, "N=4");
      dialogs.Answer(series.path().toStdString());
    }
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    // While another computation runs the button only says so.
    ASSERT_TRUE(platform::BackgroundJob::Start(
        "Other",
        [](platform::JobControl& j) {
          while (!j.StopRequested()) QThread::msleep(5);
        },
        [](const platform::JobOutcome&) {}));
    const std::size_t files = doc->DataFiles().size();
    sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
    EXPECT_FALSE(sheet->Iterating());
    EXPECT_EQ(platform::BackgroundJob::What(), "Other");
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.frame->StatusText(0), platform::BackgroundJob::kBusyText);
    EXPECT_EQ(doc->DataFiles().size(), files);
    platform::BackgroundJob::Stop();
    ASSERT_TRUE(platform::BackgroundJob::Wait(5000));
    if (row == 28) dialogs.Answer(series.path().toStdString());

    QElapsedTimer clock;
    clock.start();
    sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
    EXPECT_WINDOW_ANSWERS(clock.elapsed());  // the click returns, the run goes on
    ASSERT_TRUE(sheet->Iterating());
    EXPECT_TRUE(f->IsRunning());
    EXPECT_EQ(platform::BackgroundJob::ReadoutText().rfind(c.readout, 0), 0u)
        << platform::BackgroundJob::ReadoutText();
    EXPECT_FALSE(f->UpperRight()->updatesEnabled());
    EXPECT_FALSE(f->LowerRight()->updatesEnabled());
    // ">>" meanwhile is refused with the message, and so are the panes'
    // commands, the main window's Save and a Ctrl-click edit in the section.
    sheet->OnCellTypeNotify(0, 2, 21, 3, 0);
    EXPECT_EQ(shell.frame->StatusText(0), platform::BackgroundJob::kBusyText);
    shell.frame->SetStatusText(0, "");
    EXPECT_TRUE(f->Section(0)->OnCmdMsg(ID_TOMO_CHECKERBOARD));
    EXPECT_EQ(shell.frame->StatusText(0), platform::BackgroundJob::kBusyText);
    const std::string file = ReadAll(mine);
    shell.frame->ExecuteCommand(platform::ID_FILE_SAVE);
    EXPECT_EQ(ReadAll(mine), file);
    CDlgCell::SetAnswerForTests([](CDlgCell&) {
      ADD_FAILURE() << "the cell dialog opened during the run";
      return false;
    });
    // The hover reads nothing of the model the run writes: it says so.
    f->Section(0)->HoverAt(-12.0f, 3.0f);
    EXPECT_EQ(f->Section(0)->HoverText(), CSectView::kHoverWhileRunning);
    f->Section(0)->Press();
    f->Section(0)->Release(false, true);
    CDlgCell::SetAnswerForTests(nullptr);
    const qint64 longest = WaitWatchingTheWindow(f);
    std::printf("%s: %lld ms, longest wait of the window's timer %lld ms\n", c.name,
                static_cast<long long>(clock.elapsed()), static_cast<long long>(longest));
    EXPECT_WINDOW_ANSWERS(longest);
    EXPECT_FALSE(f->IsRunning());
    EXPECT_TRUE(f->UpperRight()->updatesEnabled());
    const std::string status = shell.frame->StatusText(0);

    // What the user sees, and the same numbers as the steps made straight.
    const auto& curves = e->GetTimeParams()->curves;
    const auto& refCurves = ref->GetTimeParams()->curves;
    if (row == 33) {
      EXPECT_EQ(sheet->QuickGetText(2, 32), "i=8");
      for (int i = 0; i < 8; ++i) {
        double m = 0;
        ASSERT_GE(ref->AttenuationStep(&m), 0);
        EXPECT_NEAR(curves[std::size_t(100 + i)], m, 1e-9 * std::abs(m)) << i;
      }
      EXPECT_LT(curves[107], curves[100]);
      EXPECT_EQ(status, platform::StrFormat("i=8 misfit=%g", curves[107]));
      ExpectSameValues(e->GetMesh()->cellValues->dA, ref->GetMesh()->cellValues->dA, "dA");
      const auto [lo, hi] = std::minmax_element(e->GetMesh()->cellValues->dA.begin(),
                                                e->GetMesh()->cellValues->dA.end());
      EXPECT_GT(*hi - *lo, 1e-4);
    } else if (row == 23) {
      EXPECT_EQ(sheet->QuickGetText(2, 20), "b=12");
      EXPECT_EQ(status, "Bootstrap done: 12 resamples of 2 iterations");
      EXPECT_EQ(e->GetTimeParams()->resamples, 12);
      const TomoParams& t = *ref->GetTimeParams();
      if (t.startAniso > 0) ref->GetMesh()->SetAllDv(t.startAniso);
      ASSERT_EQ(ref->Bootstrap(2, 12), 1);
      for (int i : {0, 1, 50, 51, 100, 101})
        EXPECT_NEAR(curves[std::size_t(i)], refCurves[std::size_t(i)],
                    1e-9 * std::abs(refCurves[std::size_t(i)]))
            << i;
      ExpectSameValues(e->GetMesh()->cellValues->V, ref->GetMesh()->cellValues->V, "cells");
      ExpectSameValues(e->GetMesh()->nodeValues->V, ref->GetMesh()->nodeValues->V, "nodes");
    } else {
      EXPECT_EQ(status, "Difference tomography done: 3 of 3 data sets, a solution each");
      ASSERT_EQ(e->GetSolutionCount(), 3);
      for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string path =
            series.filePath(QString::fromStdString(names[k] + ".txt")).toStdString();
        ASSERT_TRUE(ref->GetObservations()->ReadObservations(path));
        ASSERT_TRUE(ref->MakeDifferenceData());
        const TomoParams& t = *ref->GetTimeParams();
        if (t.startAniso >= 0) ref->GetMesh()->SetAllDv(t.startAniso);
        ref->GetMesh()->SetAllDirection(t.startAngle);
        for (int i = 0; i < 4; ++i) {
          double m = 0;
          ASSERT_GE(ref->VelocityStep(&m), 0);
        }
        // The variance the travel-time plot shows of the last iteration.
        const LObsData& o = *ref->GetObservations();
        const TomoGrid& calc = ref->GetTracer()->TravelTimes();
        double sum = 0, wsum = 0;
        for (std::size_t j = 0; j < o.Tobs.v.size(); ++j) {
          const double d = (o.Tobs.v[j] - calc.v[j]) * o.Wt.v[j];
          sum += d * d, wsum += o.Wt.v[j] * o.Wt.v[j];
        }
        ref->GetObservations()->variance = sum / wsum;
        ref->SetModelName(names[k]);
        ref->AddCurrentSolution();
        const TomoSolution& got = *e->GetSolutionList()[k];
        const TomoSolution& want = *ref->GetSolutionList()[k];
        EXPECT_EQ(sheet->QuickGetText(0, 40 + long(k)), names[k] + "..");
        EXPECT_EQ(sheet->QuickGetText(1, 40 + long(k)),
                  platform::StrFormat("%.4f", want.meanVelocity));
        EXPECT_NEAR(got.meanVelocity, want.meanVelocity, 1e-9);
        EXPECT_NEAR(got.variance, want.variance, 1e-9 * std::abs(want.variance));
        ExpectSameValues(got.values.V, want.values.V, "V");
      }
      // The data sets differ: so do their solutions.
      EXPECT_NE(sheet->QuickGetText(1, 40), sheet->QuickGetText(1, 42));
    }

    // Again with a long run, and Stop as soon as the run has begun.
    if (row == 33) sheet->SetCellText(1, 32, "N=50");
    if (row == 23) {
      // One iteration before the resamples: Stop ends the first resample.
      sheet->SetCellText(1, 20, "N=1");
      sheet->SetCellText(1, 23, "N=400");
    }
    if (row == 28) {
      sheet->SetCellText(1, 20, "N=20");
      dialogs.Answer(series.path().toStdString());
    }
    const int solutions = e->GetSolutionCount();
    auto* statusStop = shell.frame->statusBar()->findChild<QPushButton*>("JobStop");
    QAction* frameStop = f->findChild<QAction*>("TomoStop");
    ASSERT_TRUE(statusStop && frameStop);
    sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
    ASSERT_TRUE(sheet->Iterating());
    EXPECT_TRUE(statusStop->isEnabled());
    EXPECT_TRUE(frameStop->isEnabled());
    if (c.statusBarStop)
      statusStop->click();
    else
      frameStop->trigger();
    clock.restart();
    WaitForIterations(f);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(shell.frame->StatusText(0), c.stopped);
    EXPECT_FALSE(frameStop->isEnabled());
    if (row == 33) EXPECT_EQ(sheet->QuickGetText(2, 32), "i=1");
    if (row == 23) {
      EXPECT_EQ(sheet->QuickGetText(2, 20), "b=1");
      EXPECT_EQ(e->GetTimeParams()->resamples, 1);
      // 50 iterations before the first resample: Stop ends them between
      // two, with no resample made.
      sheet->SetCellText(1, 20, "N=50");
      sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
      ASSERT_TRUE(sheet->Iterating());
      statusStop->click();
      clock.restart();
      WaitForIterations(f);
      std::printf("bootstrap stopped in its first iterations after %lld ms\n",
                  static_cast<long long>(clock.elapsed()));
      EXPECT_LT(clock.elapsed(), 1000);
      EXPECT_EQ(shell.frame->StatusText(0),
                "Stopped by the user in the iterations before the first of 400 resamples");
      EXPECT_EQ(e->GetTimeParams()->resamples, 0);
      EXPECT_GE(e->GetTimeParams()->iterations, 1);
      EXPECT_LT(e->GetTimeParams()->iterations, 50);
      sheet->SetCellText(1, 20, "N=1");
    }
    if (row == 28) {
      EXPECT_EQ(e->GetSolutionCount(), solutions + 1);
      EXPECT_EQ(sheet->QuickGetText(0, 40 + solutions), "a..");
    }

    // Closing the window while the run goes only stops it; the document
    // closed under the run ends the run first.
    if (row == 28) dialogs.Answer(series.path().toStdString());
    sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
    ASSERT_TRUE(sheet->Iterating());
    f->OnCmdMsg(platform::ID_FILE_CLOSE);
    WaitForIterations(f);
    EXPECT_EQ(shell.frame->StatusText(0), c.stopped);
    ASSERT_EQ(shell.app->Documents().size(), 2u);
    if (row == 28) dialogs.Answer(series.path().toStdString());
    sheet->OnCellTypeNotify(0, c.col, row, 3, 0);
    ASSERT_TRUE(platform::BackgroundJob::Running());
    doc->OnCloseDocument();
    EXPECT_FALSE(platform::BackgroundJob::Running());
    EXPECT_EQ(shell.app->Documents().size(), 1u);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
}

namespace {

// The sample's mesh with a survey of n sources down its left edge and n
// receivers down its right edge (no observed times).
std::string WriteLargeSurvey(const std::string& sample, int n, const std::string& path) {
  std::ifstream in(sample);
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line) && line.rfind("SOURCES", 0) != 0) out << line << "\n";
  for (const char* kind : {"SOURCES", "RECEIVERS"}) {
    out << kind << " " << n << "\n";
    for (int i = 0; i < n; ++i)
      out << platform::StrFormat("%4d %9.2f %9.2f\n", i + 1, kind[0] == 'S' ? -24.9 : 24.9,
                                 -59.0 + 118.0 * i / (n - 1));
  }
  std::ofstream(path) << out.str();
  return path;
}

}  // namespace

// "Shoot All" with the wavefront tracer over a survey of 300 sources and 300
// receivers: the click answers at once, the status bar's read-out counts the
// sources, the window's timer keeps firing, Stop ends the tracing within a
// second and leaves the rays as they were; a run to its end gives the travel
// times of the same tracing made directly.
TEST(TomoProgram, ShootAllOfALargeSurveyRunsOffTheWindowsThreadStopsAndMatchesADirectRun) {
  Shell shell;
  const auto sample = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                      "samples" / "tomography" / "crosshole.msd";
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  const std::string survey =
      WriteLargeSurvey(sample.string(), 300, work.filePath("survey.msd").toStdString());
  platform::Document* d = shell.app->OpenDocumentFile(survey);
  ASSERT_TRUE(d) << (shell.messages.texts.empty() ? "" : shell.messages.texts.back());
  auto* doc = dynamic_cast<CTomo2DDoc*>(d);
  ASSERT_TRUE(doc && doc->Engine());
  CTomo2DFrame* f = FrameOf(d);
  ASSERT_TRUE(f);
  QZ_Tomo2D* e = doc->Engine();
  ASSERT_EQ(e->GetObservations()->nSources, 300);
  CGridTomo2* sheet = f->Sheet();
  sheet->SetCellText(1, 12, "2: Wavefron migration");
  sheet->OnCellTypeNotify(0, 1, 12, platform::kGridDropListSelect, 0);
  ASSERT_EQ(e->GetTimeParams()->tracerKind, 1);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  const QZ_RayTracing* before = e->GetTracer();

  // The same tracing made directly on a second copy of the survey.
  QZ_Tomo2D direct;
  ASSERT_TRUE(direct.OpenModel(survey)) << direct.LastError();
  direct.GetTimeParams()->tracerKind = 1;
  QElapsedTimer clock;
  clock.start();
  direct.CreateTracer();
  const qint64 directMs = clock.elapsed();
  std::printf("direct tracing: %lld ms\n", static_cast<long long>(directMs));
  ASSERT_TRUE(direct.TracerNote().empty()) << direct.TracerNote();
  // The window is watched for a third of the direct tracing's time (at most
  // 0.4 s): on a fast machine the whole tracing takes under half a second.
  const int watchMs = int(std::clamp<qint64>(directMs / 3, 60, 400));

  lv_test::WindowWatch::IdleGap();
  clock.restart();
  sheet->OnCellTypeNotify(0, 1, 14, 3, 0);  // "Shoot All"
  lv_test::ExpectAnswersAtOnce(clock.elapsed(), "Shoot All");
  ASSERT_TRUE(sheet->Iterating());
  ASSERT_TRUE(platform::BackgroundJob::Running());
  lv_test::WindowWatch watch;
  std::string readout;
  watch.Run(
      watchMs, [] { return !platform::BackgroundJob::Running(); },
      [&] { readout = platform::BackgroundJob::ReadoutText(); });
  ASSERT_TRUE(platform::BackgroundJob::Running())
      << "the tracing ran out in " << watchMs << " ms";
  watch.ExpectAnswering("Shoot All");
  EXPECT_NE(readout.find("Shoot All: "), std::string::npos) << readout;
  EXPECT_NE(readout.find("%"), std::string::npos) << readout;
  clock.restart();
  platform::BackgroundJob::Stop();
  lv_test::WindowWatch stopping;
  stopping.Run(
      5000, [&] { return !sheet->Iterating(); }, [] {});
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(sheet->Iterating());
  stopping.ExpectAnswering("stopping Shoot All");
  EXPECT_EQ(e->GetTracer(), before);
  EXPECT_NE(shell.frame->StatusText(0).find("Stopped by the user"), std::string::npos)
      << shell.frame->StatusText(0);

  sheet->OnCellTypeNotify(0, 1, 14, 3, 0);
  WaitForIterations(f);
  ASSERT_TRUE(e->GetTracer());
  EXPECT_EQ(e->GetTracer()->GetName(), "Ray_WFM");
  EXPECT_EQ(shell.frame->StatusText(0), "Rays traced");
  const std::vector<double>& got = e->GetTracer()->TravelTimes().v;
  const std::vector<double>& want = direct.GetTracer()->TravelTimes().v;
  ASSERT_EQ(got.size(), want.size());
  int timed = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k], want[k]) << k;
    timed += want[k] > 0;
  }
  EXPECT_GT(timed, 80000);  // of 90 000 pairs
}
