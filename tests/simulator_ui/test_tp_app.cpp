// The simulator project in the real Lunavex shell: File > Open of the sample
// with the simulator folder set to our stand-in library; the frame's pages,
// ten ticks of "Run..", the status rows, the element rows, the history
// picture, a step picture and the snapshot files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "porepressure/ui/FenrikDoc.h"
#include "simulator/SimLibrary.h"
#include "simulator/ToughP.h"
#include "simulator/ui/TPFrame.h"

namespace {

void EnsureQtTP() {
  static int argc = 1;
  static char name[] = "test_simulator_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

std::string SourceRootTP() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

TEST(SimulatorApp, OpensTheSampleStepsTheStandInAndShowsFieldsTablesAndHistory) {
  EnsureQtTP();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string home = dir.path().toStdString();
  platform::Profile::SetFolderForTests(home);
  platform::Profile::SetProgram("Lunave");
  QZ_SetSimulatorFolder(LV_SIMLIB_DIR);
  const std::string project = home + "/simulator_project.fqt";
  std::filesystem::copy_file(SourceRootTP() + "/samples/simulator_project.fqt", project);
  platform::MessageRecorder messages;
  platform::FileDialogRecorder dialogs;
  {
    auto app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    auto main = std::make_unique<CMainFrame>(app.get());
    main->SetHandOverTitle("LunavexTPTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->show();
    platform::Document* d = app->OpenDocumentFile(project);
    ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    auto* doc = dynamic_cast<CFenrikDoc*>(d);
    ASSERT_TRUE(doc && doc->GetToughP());
    QZ_ToughP& tp = *doc->GetToughP();
    EXPECT_EQ(tp.n, 48);
    EXPECT_TRUE(std::filesystem::exists(home + "/sim_deck.txt"));
    bool layer = false;
    for (QZ_Gmap* g : tp.GetExtraLayers()) layer |= g->path == "meshTouhP";
    EXPECT_TRUE(layer);
    // The frame and its pages.
    TP_Frame* frame = nullptr;
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<TP_Frame*>(w);
    ASSERT_TRUE(frame);
    auto titles = [&](int c) { return frame->PageTitles(c); };
    auto has = [&](int c, const char* t) {
      auto v = titles(c);
      return std::find(v.begin(), v.end(), t) != v.end();
    };
    EXPECT_TRUE(has(QZ_GeoModelFrame::kUpperLeft, "TPin"));
    EXPECT_TRUE(has(QZ_GeoModelFrame::kMiddleLeft, "TPout"));
    EXPECT_TRUE(has(QZ_GeoModelFrame::kUpperRight, "Function"));
    EXPECT_TRUE(has(QZ_GeoModelFrame::kUpperRight, "TP_Elms"));
    EXPECT_TRUE(has(QZ_GeoModelFrame::kLowerRight, "Hist"));
    EXPECT_EQ(tp.GetVariable(tp.display.base)->name, "Pres");
    // Run.. ten ticks, then Stop.
    TP_GridOut* run = frame->GetRunSheet(1);
    ASSERT_TRUE(run);
    run->QuickSetText(1, 3, "T=100");
    run->QuickSetText(2, 3, "dT=1");
    const std::string pictures = home + "/pictures";
    std::filesystem::create_directory(pictures);
    dialogs.Answer(pictures);
    run->Check(0, 11, 1);
    run->QuickSetText(1, 11, "01:Pres");
    tp.display.section = 0;
    run->Click(0, 2);
    EXPECT_TRUE(run->IsRunning());
    EXPECT_EQ(run->QuickGetText(0, 2), "Pause...");
    QElapsedTimer clock;
    clock.start();
    while (doc->GetRunning()->stepCount < 10 && clock.elapsed() < 20000) Pump(20);
    run->Click(0, 2);
    EXPECT_FALSE(run->IsRunning());
    EXPECT_EQ(run->QuickGetText(0, 2), "Run..");
    const int steps = doc->GetRunning()->stepCount;
    EXPECT_GE(steps, 10);
    EXPECT_EQ(run->QuickGetText(3, 4), "0/" + std::to_string(steps));
    EXPECT_EQ(std::stod(run->QuickGetText(1, 4)), double(steps));
    EXPECT_EQ(run->QuickGetText(2, 4), "1");
    EXPECT_NE(run->QuickGetText(1, 5).find("("), std::string::npos);
    // The injector raised the pressure of its element above the start.
    EXPECT_GT(tp.pressure[16], tp.pressure0[16] + 1e3);
    // Step pictures named by the step counter.
    EXPECT_TRUE(std::filesystem::exists(pictures + "/Pres0000001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(pictures + "/Pres" + [&] {
      char b[16];
      std::snprintf(b, sizeof b, "%07d", steps);
      return std::string(b);
    }() + ".jpg"));
    // The element rows.
    TP_GridElement* elms = frame->GetElementSheet(1);
    ASSERT_TRUE(elms);
    elms->Refresh();
    EXPECT_EQ(elms->GetNumberRows(), 48);
    EXPECT_EQ(elms->QuickGetText(0, 0), "A0000");
    EXPECT_EQ(elms->QuickGetText(12, 0), "1");
    EXPECT_NEAR(std::stod(elms->QuickGetText(5, 16)), tp.pressure[16] * 1e-6, 1e-4);
    // A non-blank history picture.
    TP_HistView* hist = frame->GetHistView(1);
    ASSERT_TRUE(hist);
    ASSERT_GE(tp.snapshots.size(), 2u);
    hist->resize(800, 600);
    QImage img = hist->RenderImage();
    ASSERT_FALSE(img.isNull());
    int blue = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        if (qBlue(c) - qRed(c) > 80 && qBlue(c) - qGreen(c) > 80) ++blue;
      }
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(blue, 50) << "dark " << dark << " size " << img.width() << "x" << img.height()
                        << " pics " << run->pictureFolder << " flag " << doc->GetRunning()->savePictures;
    // Save and load the snapshots.
    const std::size_t shots = tp.snapshots.size();
    dialogs.Answer(home + "/snap.dat");
    ASSERT_TRUE(hist->SaveSnapshots(false));
    tp.snapshots.clear();
    dialogs.Answer(home + "/snap.dat");
    ASSERT_TRUE(hist->LoadSnapshots());
    EXPECT_EQ(tp.snapshots.size(), shots);
    app->CloseAllDocuments();
    main.reset();
    app.reset();
  }
  platform::Profile::SetFolderForTests({});
}
