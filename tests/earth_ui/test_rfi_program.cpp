// The receiver-function frame in the real Lunavex shell: the shipped sample
// project opens in its own frame with its panes, "H-K.." fills and plots the
// misfit grid whole in its pane with a mark and the numbers at its least
// misfit, Initialization.., Random.. and "Run..." run 20 iterations off
// the window's thread on the 100 ms timer, "OUT" draws the best model and
// the three reports are written beside the project; files that are no
// project are refused with a message.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>

#include "app/CGraphView.h"
#include "app/WaveView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "earth/ReceiverFunct.h"
#include "earth/ui/RfiFrame.h"
#include "platform/DrawCheck.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"
#include "app/Templates.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/screenshot.h"
#include "tests/typed_numbers.h"
#include "tests/window_watch.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

class RfiProgram : public CoulombShellTest {
protected:
  void SetUp() override { ASSERT_TRUE(StartShell("LunavexRfi")); }
  void TearDown() override { StopShell(); }

  // The sample copied into the test's folder (the reports go beside it).
  std::string CopySample() {
    const fs::path src = fs::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "rfi";
    const fs::path dst = fs::path(dir.path().toStdString()) / "rfi";
    fs::create_directories(dst / "data");
    fs::copy_file(src / "crust.inv", dst / "crust.inv");
    for (const char* f : {"rf1.sac", "rf2.sac", "rf3.sac"})
      fs::copy_file(src / "data" / f, dst / "data" / f);
    return (dst / "crust.inv").string();
  }
};

void WaitIdle(CLunaveDoc* doc, CGridRFI* sheet) {
  QElapsedTimer clock;
  clock.start();
  while ((doc->busy || sheet->Running() || platform::BackgroundJob::Running()) &&
         clock.elapsed() < 120000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Pictures kept for looking at them when LV_RFI_PICTURES names a folder.
void RfiSaveForLooking(const QImage& img, const char* name) {
  if (const char* d = std::getenv("LV_RFI_PICTURES")) img.save(QString(d) + "/" + name);
}

int RfiColouredPixels(const QImage& img, bool blueOnly) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (blueOnly ? (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                   : std::max({c.red(), c.green(), c.blue()}) -
                             std::min({c.red(), c.green(), c.blue()}) >
                         60)
        ++n;
    }
  return n;
}

}  // namespace

TEST_F(RfiProgram, SampleOpensScansSearchesAndDraws) {
  const std::string project = CopySample();
  platform::Document* d = app->OpenDocumentFile(project);
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<CLunaveDoc*>(d);
  ASSERT_TRUE(doc && doc->RF());
  auto* f = dynamic_cast<CRfiFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  std::vector<std::string> left, right;
  for (int i = 0; i < f->Left()->count(); ++i) left.push_back(f->Left()->tabText(i).toStdString());
  for (int i = 0; i < f->Right()->count(); ++i)
    right.push_back(f->Right()->tabText(i).toStdString());
  EXPECT_EQ(left, (std::vector<std::string>{"OUT", "Wave", "X-Ys", " Html "}));
  EXPECT_EQ(right, (std::vector<std::string>{"STAs", "RFI", "DATA sheet"}));
  CGridRFI* s = f->Sheet();
  EXPECT_EQ(s->QuickGetText(1, 2), "rf3.sac");
  EXPECT_EQ(s->QuickGetText(1, 18), "layers=4");
  EXPECT_EQ(doc->RF()->traces->GetTraceCount(), 6);
  // Each record's predicted trace holds the known model's receiver function
  // from the start (it was flat until a search ran).
  for (int j = 0; j < 3; ++j) {
    const QZ_WaveTrace* pred = doc->RF()->traces->GetTrace(2 * j + 1);
    ASSERT_TRUE(pred);
    float peak = 0;
    for (int k = 0; k < pred->GetSampleCount(); ++k)
      peak = std::max(peak, std::fabs(pred->GetSamples()[k]));
    EXPECT_GT(peak, 0.01f) << "record " << j;
  }
  // The current trace's mark leaves its label readable: no solid black
  // block in the label column of the traces' pane.
  {
    auto* waves = f->findChild<CWaveView*>();
    ASSERT_TRUE(waves);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const QImage pane = waves->viewport()->grab().toImage();
    ASSERT_FALSE(pane.isNull());
    int longest = 0;
    for (int x = 10; x < 40 && x < pane.width(); ++x) {
      int run = 0;
      for (int y = 0; y < pane.height(); ++y) {
        run = QColor(pane.pixel(x, y)).lightness() < 40 ? run + 1 : 0;
        longest = std::max(longest, run);
      }
    }
    EXPECT_LT(longest, 20) << "a black block stands where the trace's label belongs";
  }

  // H-K..: the grid of 61 H columns, its minimum near the Moho (36 km).
  s->Command(0, 13);
  WaitIdle(doc, s);
  QZ_MultiVarObj* t = doc->GetTable();
  ASSERT_EQ(t->columnCount, 62);
  EXPECT_EQ(t->dataRowCount, 51);
  // The best (H, K) is named in the status bar and the table's header: the
  // grid's least misfit, found again here, near the known Moho at 36 km.
  double least = 1e300, atH = 0, atK = 0;
  for (int i = 1; i < t->columnCount; ++i)
    for (int r = 0; r < t->dataRowCount; ++r)
      if (t->GetColumns()[i][r] < least)
        least = t->GetColumns()[i][r], atH = 20 + 0.5 * (i - 1), atK = t->GetColumns()[0][r];
  EXPECT_NEAR(doc->RF()->hkBestH, atH, 1e-9);
  EXPECT_NEAR(doc->RF()->hkBestKappa, atK, 1e-9);
  EXPECT_NEAR(atH, 36, 6);
  const std::string status = main->StatusText(0);
  EXPECT_NE(status.find("H-K: the least misfit"), std::string::npos) << status;
  EXPECT_NE(status.find(platform::StrFormat("H = %g km", atH)), std::string::npos) << status;
  EXPECT_EQ(t->header[1].rfind("Least misfit", 0), 0u) << t->header[1];
  EXPECT_EQ(f->Left()->currentIndex(), 2);  // the graph pane shows it
  // The pane shows the whole grid, and a ringed mark at the least misfit's
  // (H, K) with their numbers beside it.
  {
    CGraphView* graph = f->GetGraphPane(0);
    ASSERT_TRUE(graph);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const QImage pane = graph->viewport()->grab().toImage();
    ASSERT_FALSE(pane.isNull());
    RfiSaveForLooking(pane, "rfi_hk_pane.png");
    int right = -1, bottom = -1;
    for (int y = 0; y < pane.height(); ++y)
      for (int x = 0; x < pane.width(); ++x)
        if ((pane.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
          right = std::max(right, x), bottom = std::max(bottom, y);
    EXPECT_GT(right, pane.width() / 2);
    EXPECT_LT(right, pane.width() - 2) << "the grid runs past the pane's right edge";
    EXPECT_LT(bottom, pane.height() - 2) << "the grid runs past the pane's bottom";
    // The mark's centre on the screen: the plot's page point of (H, K).
    const QZ_Var1D &hs = t->positionVar, &ks = t->vars[0];
    const double px = graph->m_xMargin + (atH - hs.displayMin) / (hs.displayMax - hs.displayMin) *
                                             graph->m_pageSize.cx;
    const double py =
        graph->m_yMargin - graph->m_pageSize.cy +
        (atK - ks.displayMin) / (ks.displayMax - ks.displayMin) * graph->m_pageSize.cy;
    const double perUnitX = graph->viewport()->logicalDpiX() / 2540.0 * graph->Zoom();
    const double perUnitY = graph->viewport()->logicalDpiY() / 2540.0 * graph->Zoom();
    const int cx = int(std::lround(px * perUnitX)) - graph->horizontalScrollBar()->value();
    const int cy = int(std::lround(-py * perUnitY)) - graph->verticalScrollBar()->value();
    ASSERT_TRUE(pane.rect().contains(cx, cy)) << cx << ", " << cy;
    auto lightness = [&](int x, int y) { return QColor(pane.pixel(x, y)).lightness(); };
    int darkest = 255;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (pane.rect().contains(cx + dx, cy + dy))
          darkest = std::min(darkest, lightness(cx + dx, cy + dy));
    EXPECT_LT(darkest, 100) << "the mark's cross at " << cx << ", " << cy;
    const int d = int(std::lround(110 * perUnitX));
    for (auto [sx, sy] : {std::pair{1, 1}, {1, -1}, {-1, 1}, {-1, -1}})
      EXPECT_GT(lightness(cx + sx * d, cy + sy * d), 230) << "the mark's white ring " << sx << sy;
    // Nothing of the picture (the mark, the texts, the axes) outside it.
    {
      platform::SetDrawCheck(true);
      platform::LogRecorder log;
      graph->RenderImage();
      platform::SetDrawCheck(false);
      for (const platform::LogEntry& e : log.Entries())
        EXPECT_NE(e.text.rfind("draw check:", 0), 0u) << e.text;
    }
    // The numbers beside the mark, as the exported picture holds them.
    const std::string svg = (fs::path(dir.path().toStdString()) / "hk.svg").string();
    ASSERT_TRUE(graph->SaveToGraphicFile(svg));
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string label = platform::StrFormat(">%g km, %g<", atH, atK);
    EXPECT_NE(text.find(label), std::string::npos) << label;
  }

  // Initialization.. for 20 iterations, Random.., Run...
  s->SetCellText(1, 23, "20");
  s->Command(1, 31);
  EXPECT_EQ(s->QuickGetText(1, 33), "Step..");
  s->Command(1, 32);
  WaitIdle(doc, s);
  EXPECT_EQ(doc->RF()->iteration, 1);
  const float first = doc->RF()->bestMisfit;
  s->Command(2, 33);
  EXPECT_EQ(s->QuickGetText(2, 33), "Pause...");
  WaitIdle(doc, s);
  EXPECT_EQ(doc->RF()->iteration, 20);
  EXPECT_EQ(s->QuickGetText(2, 23), "20");
  EXPECT_EQ(s->QuickGetText(2, 33), "Run...");
  EXPECT_LT(doc->RF()->bestMisfit, first);
  EXPECT_EQ(s->QuickGetText(1, 42), std::to_string(doc->RF()->bestIndex));
  // Misfits against the model number: all models, then the best ones.
  s->Command(1, 35);
  EXPECT_EQ(t->columnCount, 2);
  EXPECT_EQ(t->dataRowCount, 1000);  // the last 1000 of 2000 models
  EXPECT_EQ(t->GetColumns()[0][0], 1000);
  s->Command(2, 35);
  EXPECT_EQ(t->header[0], "Mistfit of the best models");
  EXPECT_EQ(t->GetColumns()[1][t->dataRowCount - 1], doc->RF()->bestMisfit);
  // A run at the maximum does nothing.
  s->Command(2, 33);
  EXPECT_EQ(s->QuickGetText(2, 33), "Run...");

  // OUT: the best model in blue over the bounds and the known model.
  f->Left()->setCurrentIndex(0);
  CRFIview* out = f->Out();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_LT(out->Zoom(), 1.0);  // the whole picture fits the pane
  out->RebuildCache();
  const QImage img = out->RenderImage();
  EXPECT_GT(RfiColouredPixels(img, true), 200);
  lv_test::Screenshot("rfi_out", f);

  // The best model as the rows show it (rounded to their digits): its
  // response taken as the observations leaves it (nearly) no misfit.
  s->Command(1, 43);
  s->Command(2, 43);
  EXPECT_LT(doc->RF()->Misfit(doc->RF()->bestModel.data(), false), 1e-6f);

  // The station sheet takes 0 .. 1 only.
  {
    platform::MessageRecorder messages;
    EXPECT_FALSE(f->Stations()->OnEditFinish(2, 0, "1.5", false));
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_EQ(messages.texts.back(), "Enter a number btween 0.0 to 1.0!!");
    EXPECT_TRUE(f->Stations()->OnEditFinish(2, 0, "0.5", false));
    EXPECT_TRUE(f->Stations()->OnEditFinish(1, 0, "7", false));
  }

  const fs::path folder = fs::path(project).parent_path();
  for (const char* r : {"output.txt", "na.sum.txt", "na.det"})
    EXPECT_TRUE(fs::exists(folder / r)) << r;
  EXPECT_FALSE(fs::exists(fs::current_path() / "na.det"));

  // Stop (the status bar's) ends a run after the current iteration.
  s->SetCellText(1, 23, "50");
  s->Command(1, 31);
  s->Command(1, 32);
  WaitIdle(doc, s);
  s->Command(2, 33);
  QElapsedTimer clock;
  clock.start();
  while (!platform::BackgroundJob::Running() && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  platform::BackgroundJob::Stop();
  WaitIdle(doc, s);
  EXPECT_LT(doc->RF()->iteration, 50);
  EXPECT_EQ(s->QuickGetText(2, 33), "Run...");
  EXPECT_FALSE(s->Running());

  // "Pause..." ends a run after the iteration that goes on.
  s->Command(2, 33);
  EXPECT_EQ(s->QuickGetText(2, 33), "Pause...");
  clock.restart();
  while (!doc->busy && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  const int before = doc->RF()->iteration;
  s->Command(2, 33);
  EXPECT_EQ(s->QuickGetText(2, 33), "Run...");
  WaitIdle(doc, s);
  EXPECT_LE(doc->RF()->iteration, before + 1);
  EXPECT_FALSE(s->Running());

  // Closing while the run goes on stops it and loses nothing.
  s->Command(1, 31);
  s->Command(1, 32);
  WaitIdle(doc, s);
  s->Command(2, 33);
  EXPECT_TRUE(s->Running());
  app->CloseAllDocuments();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// The run rows belong to each sheet: a second project opened after the
// first one was initialised shows them only after its own initialisation.
TEST_F(RfiProgram, RunRowsComeWithEachSheetsInitialisation) {
  const std::string project = CopySample();
  auto* d1 = dynamic_cast<CLunaveDoc*>(app->OpenDocumentFile(project));
  ASSERT_TRUE(d1);
  CGridRFI* s1 = dynamic_cast<CRfiFrame*>(d1->FirstFrame())->Sheet();
  EXPECT_EQ(s1->QuickGetText(1, 32), "");
  s1->Command(1, 31);
  EXPECT_EQ(s1->QuickGetText(1, 32), "Random..");
  const fs::path second = fs::path(project).parent_path() / "second.inv";
  fs::copy_file(project, second);
  auto* d2 = dynamic_cast<CLunaveDoc*>(app->OpenDocumentFile(second.string()));
  ASSERT_TRUE(d2);
  CGridRFI* s2 = dynamic_cast<CRfiFrame*>(d2->FirstFrame())->Sheet();
  EXPECT_EQ(s2->QuickGetText(1, 32), "");
  s2->Command(1, 31);
  EXPECT_EQ(s2->QuickGetText(1, 32), "Random..");
  // Sizes typed into the sheet are checked before anything is allocated.
  platform::MessageRecorder messages;
  s2->SetCellText(1, 25, "Nr=500");
  s2->Command(1, 31);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("cells to re-sample (500)"), std::string::npos);
}

// Numbers typed into the sheet: the incidence angle of the current
// receiver function is read as meant or refused with a message.
TEST_F(RfiProgram, TypedNumbersAreReadAsMeantOrRefused) {
  const std::string project = CopySample();
  auto* doc = dynamic_cast<CLunaveDoc*>(app->OpenDocumentFile(project));
  ASSERT_TRUE(doc);
  CGridRFI* s = dynamic_cast<CRfiFrame*>(doc->FirstFrame())->Sheet();
  platform::MessageRecorder messages;
  QZ_ReceiverFunct* rf = doc->RF();
  lv_test::CheckTypedNumbers(
      *s, 1, 4, "30", 30, [rf] { return (double)rf->GetRF(rf->currentRF)->angle; }, "cell B4",
      messages);
  // Sizes at initialisation must be whole numbers.
  s->SetCellText(1, 23, "20.5");
  s->Command(1, 31);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("\"20.5\" is no whole number"), std::string::npos);
  EXPECT_FALSE(rf->initialised);
  // A Gaussian width a <= 0 (every synthetic NaN) is refused with a message;
  // the record and its cell keep the width.
  const float gauss = rf->GetRF(rf->currentRF)->gauss;
  ASSERT_GT(gauss, 0);
  for (const char* typed : {"a=0", "a=-2.5"}) {
    const size_t said = messages.texts.size();
    s->EditCellAsUser(2, 3, typed);
    QCoreApplication::processEvents();
    EXPECT_EQ(rf->GetRF(rf->currentRF)->gauss, gauss) << typed;
    EXPECT_EQ(s->QuickGetText(2, 3), platform::StrFormat("a=%f", gauss)) << typed;
    ASSERT_EQ(messages.texts.size(), said + 1) << typed;
    EXPECT_NE(messages.texts.back().find("must be above 0"), std::string::npos)
        << messages.texts.back();
  }
  ASSERT_TRUE(s->EditCellAsUser(2, 3, "a=1.5"));
  EXPECT_FLOAT_EQ(rf->GetRF(rf->currentRF)->gauss, 1.5f);
  // An angle out of 0 .. 90 is refused and the cell keeps the angle.
  ASSERT_TRUE(s->EditCellAsUser(1, 4, "30"));
  ASSERT_TRUE(s->EditCellAsUser(1, 4, "95"));
  EXPECT_EQ(rf->GetRF(rf->currentRF)->angle, 30);
  EXPECT_EQ(s->QuickGetText(1, 4), "30");
  EXPECT_NE(messages.texts.back().find("between 0 and 90"), std::string::npos);
  // "Waves" > Add: the new receiver function has no angle yet, and the
  // message says so.
  const fs::path added = fs::path(project).parent_path() / "data" / "rf4.sac";
  fs::copy_file(fs::path(project).parent_path() / "data" / "rf1.sac", added);
  platform::FileDialogRecorder files;
  files.Answer(added.string());
  const int before = rf->GetRFCount();
  s->Command(2, 2);
  ASSERT_EQ(rf->GetRFCount(), before + 1);
  EXPECT_EQ(rf->GetRF(rf->currentRF)->angle, 90);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("rf4.sac is added with the incidence angle 90"),
            std::string::npos)
      << messages.texts.back();
  EXPECT_NE(messages.texts.back().find("misfit is 1e10"), std::string::npos);
}

// A new document has no project: its panes stay empty and the sheet's
// commands do nothing.
TEST_F(RfiProgram, NewDocumentShowsEmptyPanes) {
  platform::DocTemplate* tpl = nullptr;
  for (const auto& t : app->Templates())
    if (t->ResourceId() == QZ_TemplateId::RuzOza) tpl = t.get();
  ASSERT_TRUE(tpl);
  platform::Document* d = tpl->OpenDocumentFile("");
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<CLunaveDoc*>(d);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->RF(), nullptr);
  auto* f = dynamic_cast<CRfiFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Sheet()->QuickGetText(0, 0), "");
  f->Sheet()->Command(0, 13);  // nothing to scan
  f->Out()->RebuildCache();
  EXPECT_EQ(RfiColouredPixels(f->Out()->RenderImage(), false), 0);
}

TEST_F(RfiProgram, RefusesFilesThatAreNoProject) {
  platform::MessageRecorder messages;
  const fs::path folder = dir.path().toStdString();
  std::ofstream(folder / "other.inv") << "first\nsecond line\n";
  EXPECT_EQ(app->OpenDocumentFile((folder / "other.inv").string()), nullptr);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts.back().find("neither \"RFI\" nor \"RFI_S\""), std::string::npos);
  std::ofstream(folder / "broken.inv") << "# x\nfirst\nRFI_S\n<model\n";
  EXPECT_EQ(app->OpenDocumentFile((folder / "broken.inv").string()), nullptr);
  EXPECT_NE(messages.texts.back().find("<range"), std::string::npos);
}

// "Run..." of the neighbourhood search: the click answers at once, the
// status bar's read-out names the search and its share of the iterations
// while it runs, the window's timer keeps firing, Stop ends the run within a
// second, and the best model is the one the same iterations give made
// directly on a second copy of the project.
TEST_F(RfiProgram, RunAnswersShowsItsIterationsStopsAndMatchesADirectRun) {
  const std::string project = CopySample();
  platform::Document* d = app->OpenDocumentFile(project);
  ASSERT_TRUE(d);
  auto* doc = dynamic_cast<CLunaveDoc*>(d);
  auto* f = dynamic_cast<CRfiFrame*>(d->FirstFrame());
  ASSERT_TRUE(doc && doc->RF() && f);
  CGridRFI* s = f->Sheet();
  s->SetCellText(1, 23, "200");
  s->Command(1, 31);
  s->Command(1, 32);
  WaitIdle(doc, s);
  ASSERT_EQ(doc->RF()->iteration, 1);

  lv_test::WindowWatch::IdleGap();
  QElapsedTimer clock;
  clock.start();
  s->Command(2, 33);  // "Run..."
  lv_test::ExpectAnswersAtOnce(clock.elapsed(), "Run...");
  EXPECT_EQ(s->QuickGetText(2, 33), "Pause...");
  lv_test::WindowWatch watch;
  int shown = 0, ticks = 0;
  std::string readout;
  watch.Run(
      1500, [&] { return !s->Running(); },
      [&] {
        const std::string t = platform::BackgroundJob::ReadoutText();
        ++ticks;
        if (!t.empty()) ++shown, readout = t;
      });
  ASSERT_TRUE(s->Running()) << "200 iterations ran out in 1.5 s";
  watch.ExpectAnswering("Run...");
  EXPECT_NE(readout.find("Neighbourhood search: "), std::string::npos) << readout;
  EXPECT_NE(readout.find('%'), std::string::npos) << readout;
  EXPECT_GT(shown, ticks / 2) << "the read-out stands most of the run";
  clock.restart();
  platform::BackgroundJob::Stop();
  lv_test::WindowWatch stopping;
  stopping.Run(
      5000, [&] { return !s->Running() && !platform::BackgroundJob::Running(); }, [] {});
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_FALSE(s->Running());
  EXPECT_EQ(s->QuickGetText(2, 33), "Run...");
  stopping.ExpectAnswering("stopping Run...");
  const int made = doc->RF()->iteration;
  EXPECT_GT(made, 1);
  EXPECT_LT(made, 200);

  // The same iterations made directly.
  QZ_TextReader reader;
  QZ_File* file = reader.Open(project);
  ASSERT_TRUE(file);
  char line[256];
  ASSERT_TRUE(ReadDataLine(line, file, 256) && ReadDataLine(line, file, 256));
  QZ_ReceiverFunct direct;
  direct.projectPath = project;
  ASSERT_TRUE(direct.ReadProject(file)) << direct.LastError();
  direct.itmax = doc->RF()->itmax, direct.nsi = doc->RF()->nsi;
  direct.ns = doc->RF()->ns, direct.nr = doc->RF()->nr;
  ASSERT_TRUE(direct.NA_initialize()) << direct.LastError();
  direct.InitialSample();
  while (direct.iteration < made) ASSERT_NE(direct.Iterate(), 0) << direct.iteration;
  EXPECT_EQ(direct.bestIndex, doc->RF()->bestIndex);
  EXPECT_EQ(direct.bestMisfit, doc->RF()->bestMisfit);
  EXPECT_EQ(direct.bestModel, doc->RF()->bestModel);
}
