// The earth-model layer in the real Lunavex shell, driven as a user drives
// it: a Coulomb project's Gmaps page lists "Earth Model"; its rows load a
// velocity model, write the FK input and start Halvect (recorded by the
// shell hook), run CAP on a prepared input file and show result page 1 in
// the frame's graph pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QThread>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "app/QZ_glView.h"
#include "platform/Dib.h"
#include "core/MultiVar.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "earth/ui/EarthSheet.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"
#include "platform/ui/Document.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/screenshot.h"
#include "waveform/SacHeader.h"

namespace fs = std::filesystem;

namespace {

std::string EarthProgramSamples() {
  return (fs::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "coulomb").string();
}

// Green functions of a homogeneous crust at three distances and the
// records of strike 30, dip 60, rake 40 (Mw 4.3), with the input file of
// a run over them: what a finished library and SAC folder hold.
std::string EarthProgramPrepare(const fs::path& root) {
  const float dist[3] = {30, 45, 60}, az[3] = {20, 140, 260};
  fs::create_directories(root / "sac");
  std::ofstream(root / "FK_inp_dt0100ms.txt")
      << "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
         "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
         " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
         "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
         "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\n"
         "pmax=   1.0\ndelk=   0.30\nkmax=   15\n</GreenFunction>\n";
  float d[3] = {dist[0], dist[1], dist[2]};
  QZ_FK fk;
  if (fk.Run((root / "FK_inp_dt0100ms.txt").string(), 10, 0, d, 3, nullptr) != 1) return {};
  double M[3][3];
  BuildMomentTensor(0, 0, 30, 60, 40, M);
  const double m0 = std::pow(10.0, 1.5 * 4.3 + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  std::string stations;
  for (int s = 0; s < 3; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(az[s], M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char comp[3] = {'T', 'R', 'Z'};
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader h{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (root / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, dist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* g = SacReadFileAsDouble(p.c_str(), &h);
        if (!g) return {};
        if (sum.empty()) sum.assign(size_t(h.npts), 0.0);
        for (int i = 0; i < h.npts; ++i)
          sum[size_t(i)] += 1e7 * m0 * (k == 0 ? c[4 + j] : c[j]) * g[i];
        std::free(g);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      QZ_SacHeader o;
      SacNewHeader(&o, 0.1f, h.npts, h.b);
      o.o = 0;
      o.a = h.t1;
      o.dist = dist[s];
      o.az = az[s];
      o.evla = o.evlo = 0;
      o.evdp = 10;
      const std::string name = "EV_ST" + std::to_string(s + 1) + "_" + comp[k] + ".sac";
      SacWriteFileFromDouble((root / "sac" / name).c_str(), &o, sum.data(), 1.0f);
    }
    stations += "EV_ST" + std::to_string(s + 1) + ", " + std::to_string(dist[s]) +
                " 0 0 0 1 1 1 1 1 -1 0\n";
  }
  delete[] src;
  const fs::path input = root / "CAP_inp_0100.txt";
  std::ofstream(input)
      << "# Input file for qzCAP\n"
         "grn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
         "10\n0\n0\n10\n20\n1\n2\n0.1\n0.5\n"
         "0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n0.5\n2.0\n1.0\n1\n2\n"
         "TAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\n"
         "m0= 4.0 4.6 0.1\niso= 0 0 0\nclvd= 0 0 0\n"
         "strike= 0 350 10\ndip= 10 90 10\nrake= -90 90 10\n3 0\n"
      << stations;
  return input.string();
}

class EarthProgram : public CoulombShellTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(StartShell("LunavexEarthLayer"));
    root = fs::path(dir.path().toStdString()) / "work";
    fs::create_directories(root / "model");
    std::ofstream(root / "Halvect") << "#!/bin/sh\n";
    platform::Profile::SetString("Settings", "HalvectPath", (root / "Halvect").string());
    platform::Shell::SetStartHookForTests(
        [this](const std::string& p, const std::vector<std::string>& a, const std::string& f) {
          starts.push_back({p, a.empty() ? std::string() : a[0], f});
          return true;
        });
    platform::Shell::SetOpenHookForTests([](const std::string&) { return true; });
  }
  void TearDown() override {
    platform::Shell::SetStartHookForTests(nullptr);
    platform::Shell::SetOpenHookForTests(nullptr);
    StopShell();
  }
  // Presses the button of layer row `row` with list line `item` chosen.
  void Press(int row, int item) {
    const long r = in->FirstOptionRow() + row;
    in->ChooseFromList(1, r, item);
    in->ClickCell(0, r);
  }
  struct Start {
    std::string program, args, folder;
  };
  std::vector<Start> starts;
  fs::path root;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder files;
  CLB_GridIn* in = nullptr;
};

}  // namespace

TEST_F(EarthProgram, LoadModelWriteFkInputRunCapAndShowPageOne) {
  platform::Document* d = app->OpenDocumentFile(EarthProgramSamples() + "/strike_slip.xml");
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  QZ_CoulombVyr* model = frame->GetModel();
  in = frame->InputSheet();
  ASSERT_TRUE(model && in);
  in->SelectTab(in->SheetOfPage(1));

  // "Earth Model" among the Gmaps layers; chosen, its 32 rows show.
  int line = -1, i = 0;
  for (QZ_Gmap* g = nullptr; (g = model->GetExtraLayerAt(i)); ++i)
    if (g->GetTitle() == "Earth Model") line = i + 2;  // after "Add" and "Clear"
  ASSERT_GE(line, 2);
  in->ChooseFromList(1, 0, line);
  auto* layer = dynamic_cast<QZ_GmapEarth*>(in->SelectedLayer());
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->GetOptionRowCount(), 32);
  EXPECT_GE(in->GetNumberRows(), in->FirstOptionRow() + 32);
  EXPECT_EQ(in->QuickGetText(1, in->FirstOptionRow() + 27), "8: Show CAP results (Missfit vs H)");

  // Load a *.vel: the model and the library folder follow it.
  const fs::path vel = root / "model" / "basin.vel";
  std::ofstream(vel) << "!BASIN: two layers\n"
                        "number of layers=3   format=2 (given thickness of each layer)\n"
                        "  2.0 4.50 2.60 2.40 400 200\n"
                        " 28.0 6.20 3.60 2.75 800 400\n"
                        "  0.0 7.90 4.50 3.30 1200 600\n";
  files.Answer(vel.string());
  Press(2, 0);
  EXPECT_EQ(layer->GetEarthModel()->layerCount, 2);
  EXPECT_EQ(layer->modelFilePath, vel.string());
  EXPECT_EQ(layer->GetOptionRow(12)->kind, (root / "model").string() + "/");
  EXPECT_EQ(in->QuickGetText(1, in->FirstOptionRow() + 12), (root / "model").string() + "/");
  EXPECT_EQ(layer->GetOptionRow(0)->hint, "Earth::basin");

  // FK input of one depth and distance; Halvect starts in the library folder.
  Press(11, 0);
  const fs::path fk = root / "model" / "FK_inp_dt0160ms.txt";
  ASSERT_TRUE(fs::exists(fk));
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, (root / "Halvect").string());
  EXPECT_EQ(starts[0].args, "FK_inp_dt0160ms.txt;Hs=0.0R=defined_in_the_INP_file");
  EXPECT_EQ(starts[0].folder, (root / "model").string() + "/");

  // CAP on a prepared input file.
  const std::string input = EarthProgramPrepare(root / "event");
  ASSERT_FALSE(input.empty());
  files.Answer(input);
  Press(26, 1);
  ASSERT_FALSE(layer->capOutPath.empty()) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_TRUE(fs::exists(layer->capOutPath));

  // Result page 1 in the graph pane.
  files.Answer(layer->capOutPath);
  Press(27, 2);
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  graph->Refresh();
  QApplication::processEvents();
  EXPECT_EQ(layer->lastPageStations, 3) << [&] {
    std::ifstream f(layer->capOutPath);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
  // The page's tab in front for the guide's picture (the 3-D pane, which
  // the command fills last, holds the radiation).
  if (std::getenv("LV_SCREENSHOT_DIR")) {
    frame->GetGraphPane(1);
    graph->Refresh();
    QApplication::processEvents();
  }
  EXPECT_TRUE(lv_test::Screenshot("lunavex_cap_results", graph));
  const QImage& picture = graph->CacheImage();
  ASSERT_FALSE(picture.isNull());
  if (const char* keep = std::getenv("LV_KEEP_PICTURES"))
    picture.save(QString(keep) + "/cap_page1.png");
  long ink = 0;
  for (int y = 0; y < picture.height(); y += 2)
    for (int x = 0; x < picture.width(); x += 2) ink += qRed(picture.pixel(x, y)) < 128;
  EXPECT_GT(ink, 200);
  // The page set the source record from the file: the true plane or its
  // auxiliary plane within the grid step.
  QZ_CapBest truth;
  truth.strike = 30, truth.dip = 60, truth.rake = 40;
  CapPlanesAndAxes(truth);
  const QZ_SourcePar& got = *layer->GetCapInversion()->source;
  const bool first = std::fabs(got.strike - 30) <= 10 && std::fabs(got.dip - 60) <= 10 &&
                     std::fabs(got.rake - 40) <= 10;
  const bool second = std::fabs(got.strike - truth.strike2) <= 10 &&
                      std::fabs(got.dip - truth.dip2) <= 10 &&
                      std::fabs(got.rake - truth.rake2) <= 10;
  EXPECT_TRUE(first || second) << got.strike << "/" << got.dip << "/" << got.rake;
}

TEST_F(EarthProgram, EarthDialogShowsModelWritesGreenInputAndStartsProgram) {
  platform::Document* d = app->OpenDocumentFile(EarthProgramSamples() + "/strike_slip.xml");
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  auto* layer = dynamic_cast<QZ_GmapEarth*>(frame->GetModel()->GetEarthLayer());
  ASSERT_TRUE(layer);

  // The earth-model request opens the dialog over the frame, once.
  frame->OpenEqStatistics('[');
  auto* dlg = frame->findChild<CDlgEarth*>();
  ASSERT_TRUE(dlg);
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Lithology model and Green functions");
  frame->OpenEqStatistics('[');
  EXPECT_EQ(frame->findChildren<CDlgEarth*>().size(), 1);
  QZ_GridEarth* s = dlg->Sheet();
  ASSERT_EQ(s->GetNumberSheets(), 2);
  EXPECT_EQ(s->GetSheetNumber(), 0);

  // Built-in Sichuan average: title, layer rows and the layer's hints.
  s->ChooseFromList(1, 2, 3);
  s->ClickCell(0, 2);
  const QZ_Earth_LayEHS& m = *layer->GetEarthModel();
  EXPECT_EQ(m.name, "SCMEAN: Sichuan Average");
  EXPECT_EQ(s->QuickGetText(0, 1), m.name);
  EXPECT_EQ(layer->GetOptionRow(0)->hint, "Earth::" + m.name);
  EXPECT_EQ(layer->GetOptionRow(4)->hint, "Green function::" + m.name);
  EXPECT_NEAR(s->QuickGetNumber(1, 11), m.layers[0].vp[0], 1e-9);
  EXPECT_NEAR(s->QuickGetNumber(0, 12), m.layers[1].topDepth, 1e-9);
  EXPECT_EQ(s->QuickGetText(0, 11 + m.layerCount + 1), " ");

  // Travel times into the frame's table, shown in its panes.
  s->ChooseFromList(1, 3, 0);
  s->ClickCell(0, 3);
  QZ_MultiVarObj* table = frame->GetDocTable();
  ASSERT_TRUE(table);
  EXPECT_GT(table->dataRowCount, 10);

  // Green page: the visco-elastic model relabels the run button; the input
  // file is written where the user says and opened in the editor.
  s->SelectTab(1);
  ASSERT_EQ(s->GetSheetNumber(), 1);
  EXPECT_EQ(s->QuickGetText(1, 16), "Run edgrn_maro..");
  s->ChooseFromList(1, 3, 1);
  EXPECT_EQ(s->QuickGetText(1, 16), "Run PsGreen_Maro..");
  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  const fs::path inp = root / "grn.inp";
  files.Answer(inp.string());
  s->ClickCell(1, 14);
  ASSERT_TRUE(fs::exists(inp));
  EXPECT_EQ(files.requests.back().title, "Create input file for PsGreen_Maro");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], inp.string());
  std::ifstream text(inp);
  std::string first;
  std::getline(text, first);
  EXPECT_EQ(first, "# input file of \"psgrn_maro\" created in Lunavex");
  // The page's default cells as the file holds them.
  std::vector<std::string> data;
  for (std::string l; std::getline(text, l);)
    if (!l.empty() && l[0] != '#') data.push_back(l);
  ASSERT_GE(data.size(), 7u);
  EXPECT_EQ(data[0], "     0.00   20.00   1.00  1");
  EXPECT_EQ(data[1], " 401   0.00   1000.00   4.00");
  EXPECT_EQ(data[2], " 25   1.00   25.00");
  EXPECT_EQ(data[3], " 16   5478.75");
  EXPECT_EQ(data[4], " 0.0250");
  EXPECT_EQ(data[5], " 0.00");
  EXPECT_EQ(data[6], " 'grn.inp_'");

  // Run without a program: asked for, then reported; nothing starts.
  platform::Profile::SetString("Settings", "PsGreenPath", "");
  files.Answer(inp.string());
  files.Cancel();
  const size_t shown = messages.texts.size();
  s->ClickCell(1, 16);
  EXPECT_TRUE(starts.empty());
  EXPECT_EQ(files.requests.back().title, "Specify PsGreen_Maro.exe file!");
  ASSERT_EQ(messages.texts.size(), shown + 1);
  EXPECT_EQ(messages.texts.back(), "PsGreen_Maro was not started: no program was given.");

  // Run: the program named by its setting starts in the input file's folder.
  std::ofstream(root / "PsGreen_Maro") << "#!/bin/sh\n";
  platform::Profile::SetString("Settings", "PsGreenPath", (root / "PsGreen_Maro").string());
  files.Answer(inp.string());
  s->ClickCell(1, 16);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].program, (root / "PsGreen_Maro").string());
  EXPECT_EQ(starts[0].args, inp.string());
  EXPECT_EQ(starts[0].folder, root.string());

  // A real start of our stand-in: it runs in the input's folder and reads
  // every model line of the file.
  platform::Shell::SetStartHookForTests(nullptr);
  platform::Profile::SetString("Settings", "PsGreenPath",
                               std::string(LV_STANDIN_STATICGREEN_DIR) + "/PsGreen_Maro");
  files.Answer(inp.string());
  s->ClickCell(1, 16);
  const fs::path log = root / "grn.inp_standin.log";
  for (int k = 0; k < 200 && !fs::exists(log); ++k) QThread::msleep(50);
  QThread::msleep(100);
  std::ifstream in(log);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  const int lines = 2 * m.layerCount + 1;
  EXPECT_EQ(got, "program=PsGreen_Maro\ninput=" + inp.string() + "\nfolder=" + root.string() +
                     "\nmodel_lines=" + std::to_string(lines) + " of " + std::to_string(lines) +
                     "\n");
}

TEST_F(EarthProgram, MechanismCheckDrawsBallsAndTheRadiationIn3D) {
  platform::Document* d = app->OpenDocumentFile(EarthProgramSamples() + "/strike_slip.xml");
  ASSERT_TRUE(d);
  auto* frame = dynamic_cast<CLB_Frame*>(d->FirstFrame());
  ASSERT_TRUE(frame);
  QZ_CoulombVyr* model = frame->GetModel();
  in = frame->InputSheet();
  in->SelectTab(in->SheetOfPage(1));
  int line = -1, i = 0;
  for (QZ_Gmap* g = nullptr; (g = model->GetExtraLayerAt(i)); ++i)
    if (g->GetTitle() == "Earth Model") line = i + 2;
  ASSERT_GE(line, 2);
  in->ChooseFromList(1, 0, line);
  auto* layer = dynamic_cast<QZ_GmapEarth*>(in->SelectedLayer());
  ASSERT_TRUE(layer);

  // "Draw beachball of given SDR": the three balls in the graph pane.
  Press(27, 1);
  CGraphView* graph = frame->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
  graph->Refresh();
  QApplication::processEvents();
  const QImage& balls = graph->CacheImage();
  ASSERT_FALSE(balls.isNull());
  if (const char* keep = std::getenv("LV_KEEP_PICTURES")) balls.save(QString(keep) + "/check.png");
  long red = 0;
  for (int y = 0; y < balls.height(); y += 2)
    for (int x = 0; x < balls.width(); x += 2) {
      const QRgb p = balls.pixel(x, y);
      red += qRed(p) > 200 && qGreen(p) < 100 && qBlue(p) < 100;
    }
  EXPECT_GT(red, 100);

  // The 3-D pane draws the P radiation: a sphere, then (value 4) lobes,
  // which cover less of the picture.
  if (!QZ_glView::CanShowInWindow()) GTEST_SKIP() << "no OpenGL window on this display";
  auto* view = frame->findChild<QZ_glView*>();
  ASSERT_TRUE(view);
  frame->Get3DPane(1);
  Press(27, 1);
  QApplication::processEvents();
  auto coloured = [&] {
    const platform::Dib pic = view->GrabPicture();
    static int shot = 0;
    if (const char* keep = std::getenv("LV_KEEP_PICTURES"))
      pic.ToImage().save(QString(keep) + QString("/radiation%1.png").arg(shot++));
    long n = 0;
    for (int y = 0; y < pic.Height(); y += 2)
      for (int x = 0; x < pic.Width(); x += 2) {
        const platform::COLORREF c = pic.GetPixel(x, y);
        const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
        n += std::max({r, g, b}) - std::min({r, g, b}) > 80;
      }
    return n;
  };
  const long sphere = coloured();
  EXPECT_GT(sphere, 50);
  layer->GetOptionRow(28)->value = 4;
  view->Redraw(1);
  QApplication::processEvents();
  const long lobes = coloured();
  EXPECT_GT(lobes, 10);
  EXPECT_LT(lobes, sphere);
  // "3D opt" 2: the nodal planes as plates over the lobes.
  layer->GetOptionRow(29)->value = 2;
  view->Redraw(1);
  QApplication::processEvents();
  const long plates = coloured();
  EXPECT_GT(plates, 10);
}
