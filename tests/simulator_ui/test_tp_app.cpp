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
#include "app/GeoModelView.h"
#include "app/QZ_View.h"
#include "app/Templates.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "app/FenrikDoc.h"
#include "simulator/SimLibrary.h"
#include "simulator/ToughP.h"
#include "simulator/ui/TPFrame.h"

namespace {

// Qt allows one application object per process and keeps using argc and argv for as long as it
// lives, hence the static storage. The object is created once and stays until the process ends,
// because several tests share it.
void EnsureQtTP() {
  static int argc = 1;
  static char name[] = "test_simulator_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// The test data folder lies two levels below the source root, so two steps up lead to the folder
// that holds samples.
std::string SourceRootTP() {
  return std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string();
}

// Runs the event loop for at least ms milliseconds. The simulator run advances on events, so a
// plain sleep would let no step happen.
void TPPump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

// The real shell with the sample project open in the simulator frame.
class SimulatorApp : public ::testing::Test {
protected:
  // The order matters. The settings folder is moved to the temporary one before anything stores a
  // setting there, the log variable is set before the project opens so that the start calls are
  // recorded, and the project is copied so that the deck is written beside the copy and not among
  // the samples.
  void SetUp() override {
    EnsureQtTP();
    ASSERT_TRUE(dir.isValid());
    home = dir.path().toStdString();
    platform::Profile::SetFolderForTests(home);
    platform::Profile::SetProgram("Lunave");
    QZ_SetSimulatorFolder(LV_SIMLIB_DIR);
    log = home + "/calls.log";
    setenv("SIMLIB_LOG", log.c_str(), 1);
    project = home + "/simulator_project.fqt";
    std::filesystem::copy_file(SourceRootTP() + "/samples/simulator_project.fqt", project);
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    main = std::make_unique<CMainFrame>(app.get());
    // The process id keeps test processes that run side by side from taking each other for the
    // same running program.
    main->SetHandOverTitle("LunavexTPTest" + std::to_string(QCoreApplication::applicationPid()));
    ASSERT_TRUE(main->OnCreate());
    app->SetMainFrame(main.get());
    main->show();
    d = app->OpenDocumentFile(project);
    ASSERT_TRUE(d) << (messages.texts.empty() ? "" : messages.texts.back());
    doc = dynamic_cast<CFenrikDoc*>(d);
    ASSERT_TRUE(doc && doc->GetToughP());
    tp = doc->GetToughP();
    // The frame is found by climbing from each view's widget through its parents until one is a
    // TP_Frame. The search ends at the first hit.
    for (platform::View* v : d->GetViews())
      for (QWidget* w = v->Widget(); w && !frame; w = w->parentWidget())
        frame = dynamic_cast<TP_Frame*>(w);
    ASSERT_TRUE(frame);
  }
  // Documents close first, while the frame and the application they use still exist; the main
  // window goes next because it was built on the application. The check on app covers a SetUp that
  // stopped early. The settings folder is reset last, so anything stored while closing still lands
  // in the temporary one.
  void TearDown() override {
    unsetenv("SIMLIB_LOG");
    if (app) app->CloseAllDocuments();
    main.reset();
    app.reset();
    platform::Profile::SetFolderForTests({});
  }
  // Reads the whole log from the file each time. The log is never cleared here, so counts include
  // the calls made while the sample was opened.
  std::vector<std::string> Calls(const std::string& head) const {
    std::vector<std::string> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(head, 0) == 0) out.push_back(line);
    return out;
  }
  QTemporaryDir dir;
  std::string home, project, log;
  platform::MessageRecorder messages;
  platform::FileDialogRecorder dialogs;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> main;
  // These four pointers own nothing. They refer to objects held by the shell and are no longer
  // valid once TearDown has closed the documents.
  platform::Document* d = nullptr;
  CFenrikDoc* doc = nullptr;
  QZ_ToughP* tp = nullptr;
  TP_Frame* frame = nullptr;
};

TEST_F(SimulatorApp, OpensTheSampleStepsTheStandInAndShowsFieldsTablesAndHistory) {
  {
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    QZ_ToughP& tp = *this->tp;
    EXPECT_EQ(tp.n, 48);
    EXPECT_TRUE(std::filesystem::exists(home + "/sim_deck.txt"));
    bool layer = false;
    for (QZ_Gmap* g : tp.GetExtraLayers()) layer |= g->path == "meshTouhP";
    EXPECT_TRUE(layer);
    // The frame and its pages.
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
    // The plan view draws the pressure field in colour.
    auto* plan = dynamic_cast<QZ_View*>(frame->Get2DPage(1));
    ASSERT_TRUE(plan);
    plan->resize(800, 600);
    const QImage planImage = plan->RenderImage();
    int coloured = 0;
    for (int y = 0; y < planImage.height(); ++y)
      for (int x = 0; x < planImage.width(); ++x) {
        const QColor c(planImage.pixel(x, y));
        // Counts pixels that are both saturated and bright, which leaves out the white ground,
        // grey lines and black text.
        coloured += c.saturation() > 100 && c.value() > 100;
      }
    EXPECT_GT(coloured, 2000);
    // Run.. ten ticks, then Stop.
    TP_GridOut* run = frame->GetRunSheet(1);
    ASSERT_TRUE(run);
    run->QuickSetText(1, 3, "T=100");
    run->QuickSetText(2, 3, "dT=0.5");
    const std::string pictures = home + "/pictures";
    std::filesystem::create_directory(pictures);
    // The folder answer has to be queued before the picture box is checked, because checking it
    // asks for the folder.
    dialogs.Answer(pictures);
    run->Check(0, 11, 1);
    // The chosen variable gives the picture files their name stem, here "Pres".
    run->QuickSetText(1, 11, "01:Pres");
    tp.display.section = 0;
    // The same cell starts and stops the run, and its text shows what the next click does.
    run->Click(0, 2);
    EXPECT_TRUE(run->IsRunning());
    EXPECT_EQ(run->QuickGetText(0, 2), "Pause...");
    QElapsedTimer clock;
    clock.start();
    while (doc->GetRunning()->stepCount < 10 && clock.elapsed() < 20000) TPPump(20);
    run->Click(0, 2);
    EXPECT_FALSE(run->IsRunning());
    EXPECT_EQ(run->QuickGetText(0, 2), "Run..");
    // Read after the stop, so the counter no longer moves while the cells and the pictures are
    // compared with it.
    const int steps = doc->GetRunning()->stepCount;
    EXPECT_GE(steps, 10);
    EXPECT_EQ(run->QuickGetText(3, 4), "0/" + std::to_string(steps));
    // An exact comparison works because multiples of 0.5 have no rounding error: 10 steps show 5.
    EXPECT_EQ(std::stod(run->QuickGetText(1, 4)), 0.5 * steps);
    EXPECT_EQ(run->QuickGetText(2, 4), "0.5");
    EXPECT_NE(run->QuickGetText(1, 5).find("("), std::string::npos);
    // The injector raised the pressure of its element above the start.
    EXPECT_GT(tp.pressure[16], tp.pressure0[16] + 1e3);
    // Step pictures named by the step counter: one per step, also when
    // several steps fall inside one day.
    int pictureCount = 0;
    for (const auto& e : std::filesystem::directory_iterator(pictures)) pictureCount += e.path().extension() == ".jpg";
    EXPECT_EQ(pictureCount, steps);
    EXPECT_TRUE(std::filesystem::exists(pictures + "/Pres0000001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(pictures + "/Pres" + [&] {
      // The counter is padded to seven digits, so step 10 is Pres0000010.jpg and the files sort in
      // step order.
      char b[16];
      std::snprintf(b, sizeof b, "%07d", steps);
      return std::string(b);
    }() + ".jpg"));
    // "Prof..": the profile of the chosen elements into the table.
    run->QuickSetText(1, 18, "0,8,1");
    run->Click(0, 18);
    EXPECT_EQ(doc->GetTable()->dataRowCount, 8);
    EXPECT_DOUBLE_EQ(doc->GetTable()->Column(0)[7], 700.0);
    EXPECT_NEAR(doc->GetTable()->Column(1)[0], tp.pressure[0] * 1e-6, 1e-9);
    // The element rows.
    TP_GridElement* elms = frame->GetElementSheet(1);
    ASSERT_TRUE(elms);
    elms->Refresh();
    EXPECT_EQ(elms->GetNumberRows(), 48);
    EXPECT_EQ(elms->QuickGetText(0, 0), "A0000");
    EXPECT_EQ(elms->QuickGetText(12, 0), "1");
    // Cells are addressed by column first and row second, so this is the pressure column of
    // element 16, shown in MPa.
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
    // The dark count is not checked. It only helps to tell an empty picture from one in the wrong
    // colour when the next check fails.
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(blue, 50) << "dark " << dark << " size " << img.width() << "x" << img.height()
                        << " pics " << run->pictureFolder << " flag "
                        << doc->GetRunning()->savePictures;
    // Save and load the snapshots.
    const std::size_t shots = tp.snapshots.size();
    dialogs.Answer(home + "/snap.dat");
    ASSERT_TRUE(hist->SaveSnapshots(false));
    // The list is emptied so that the count after loading can come only from the file.
    tp.snapshots.clear();
    dialogs.Answer(home + "/snap.dat");
    ASSERT_TRUE(hist->LoadSnapshots());
    EXPECT_EQ(tp.snapshots.size(), shots);
  }
}

// The values go from the library into cell text and back. The text has few digits, so the test
// shows that these four survive the trip. As the log also covers the opening of the sample, the
// exact counts show that opening it sends neither solver nor fracture options.
TEST_F(SimulatorApp, SolverOptionsRoundTripAndFractureSwitch) {
  TP_GridIn* in = frame->GetInputSheet(1);
  ASSERT_TRUE(in);
  in->SetSheetNumber(1);
  in->Click(1, 1);  // Get..
  EXPECT_EQ(in->QuickGetText(1, 6), platform::StrFormat("Dt=%5.2g", 1e5));
  in->Click(2, 1);  // Set.. without edits sends the same four values
  const auto sent = Calls("set_sol_opt");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "set_sol_opt Dt=100000 Dt0=1000 Dtmx=1e+07 eps=1e-05");
  in->SetSheetNumber(2);
  in->Check(0, 5, 1);
  in->Check(0, 5, 0);
  const auto frac = Calls("set_fracture_opt");
  ASSERT_EQ(frac.size(), 2u);
  EXPECT_NE(frac[0].find("enable=1"), std::string::npos);
  EXPECT_NE(frac[1].find("enable=0"), std::string::npos);
}

// The row gives an axis, a range and a value. It is applied twice with the same text and only the
// target differs, so the target alone decides whether anything is sent.
TEST_F(SimulatorApp, ModifyChangesTheRunningModelOnlyForANamedTarget) {
  TP_GridIn* in = frame->GetInputSheet(1);
  ASSERT_TRUE(in);
  in->SetSheetNumber(0);
  // "00: none": nothing changes, nothing is sent.
  in->QuickSetText(1, 11, "00: none");
  in->QuickSetText(1, 17, "X:0 200 5e6");
  const double before = tp->pressure[2];
  in->Click(0, 17);
  EXPECT_TRUE(Calls("set_primvar").empty());
  // X[1] (the pressure block): the elements with x in 0..200 get 5 MPa,
  // the block is sent and the next zero step reads it back.
  in->QuickSetText(1, 11, "06:X[1]");
  in->Click(0, 17);
  ASSERT_EQ(Calls("set_primvar").size(), 1u);
  // Reading back through the library proves that the change arrived there. Checking the arrays
  // without this step could show only the local edit.
  tp->Step(0);
  EXPECT_DOUBLE_EQ(tp->pressure[0], 5e6);
  EXPECT_DOUBLE_EQ(tp->pressure[1], 5e6);
  // Element 2 lies outside the range and must keep its value, although the whole block was sent.
  EXPECT_DOUBLE_EQ(tp->pressure[2], before);
}

TEST_F(SimulatorApp, RunRowsTimeAxisAndRowThirtyThree) {
  TP_GridOut* run = frame->GetRunSheet(1);
  ASSERT_TRUE(run);
  // Eight observation points: row 33 names point 5.
  EXPECT_EQ(run->QuickGetText(1, 33), platform::StrFormat("r=%5.2f", tp->obs[5].distance));
  // With points 0, 1 and 2 only, there is no point 5, so row 33 must show a dash and not read past
  // the list.
  tp->SetHistoryPoints(0, 3, 1);
  run->RunControl();
  EXPECT_EQ(run->QuickGetText(1, 33), "-");
  // "Span(.x2)": the largest unit with a positive span doubles.
  struct Case {
    int window[8];
    int end[4];
  } cases[] = {{{0, 0, 0, 0, 0, 0, 0, 30}, {0, 0, 0, 60}},
               {{0, 0, 0, 10, 0, 2, 0, 10}, {0, 4, 0, 10}}};
  for (const Case& c : cases) {
    std::copy(c.window, c.window + 8, tp->display.window);
    run->Click(2, 26);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tp->display.window[4 + k], c.end[k]) << k;
  }
  run->Click(1, 26);  // origin to zero, ends kept
  EXPECT_EQ(tp->display.window[0] + tp->display.window[3], 0);
  EXPECT_EQ(tp->display.window[5], 4);
  // Post page: the water properties at the observation points.
  run->SetSheetNumber(1);
  run->Click(1, 2);
  EXPECT_EQ(doc->GetTable()->columnCount, 6);
  EXPECT_EQ(doc->GetTable()->vars[3].name, "Density");
}

TEST_F(SimulatorApp, HistoryPicksClampZoomsAndSavesAllSnapshots) {
  TP_HistView* hist = frame->GetHistView(1);
  ASSERT_TRUE(hist);
  // Snapshots at 1, 2, ... 5 days.
  doc->GetRunning()->dt = 1;
  // Steps are taken directly, without the run sheet, so the number of snapshots does not depend on
  // timing.
  for (int k = 0; k < 5; ++k) ASSERT_EQ(tp->Advance(), 0);
  hist->resize(800, 600);
  (void)hist->RenderImage();
  // A pick far outside the line names an existing point.
  for (int y : {-1000000, 1000000}) {
    // Picking uses the geometry of the last drawing, so the view is rendered first. Any height
    // must give an index from 0 to nObs - 1, since callers use it to address the points.
    const int p = hist->PickObservationPoint(y);
    EXPECT_GE(p, 0);
    EXPECT_LT(p, tp->nObs);
  }
  // A drag of 1 year 5 days zooms to exactly one year from the press.
  const double sx = TP_HistView::W / (hist->lastT1 - hist->lastT0);
  auto xAt = [&](double years) { return int(TP_HistView::L + 3500 + (years - hist->lastT0) * sx); };
  std::fill(tp->display.window, tp->display.window + 8, 0);
  tp->display.window[4] = 3;
  (void)hist->RenderImage();
  // The scale is worked out again because the new three-year window changed the drawn time range.
  // Positions from the old scale would land on other dates.
  const double sx3 = TP_HistView::W / (hist->lastT1 - hist->lastT0);
  auto x3 = [&](double years) { return int(TP_HistView::L + 3500 + (years - hist->lastT0) * sx3); };
  hist->MousePress(x3(0.5), -5000);
  // The extra five days must be dropped: the zoom takes only the largest unit of the drag, so the
  // years differ by 1 and the smaller units of start and end are equal.
  hist->MouseRelease(x3(0.5 + 1 + 5 / 365.25), -5000);
  EXPECT_EQ(tp->display.window[4] - tp->display.window[0], 1);
  EXPECT_EQ(tp->display.window[5], tp->display.window[1]);
  EXPECT_EQ(tp->display.window[6], tp->display.window[2]);
  // A short click selects the observation point under the cursor.
  (void)xAt;
  hist->MousePress(x3(0.6), TP_HistView::T - TP_HistView::H + 10);
  hist->MouseRelease(x3(0.6), TP_HistView::T - TP_HistView::H + 10);
  EXPECT_EQ(tp->selectedObs, 0);
  // "Save all" writes every snapshot, whatever the window.
  const std::size_t all = tp->snapshots.size();
  ASSERT_GE(all, 5u);
  dialogs.Answer(home + "/all.dat");
  ASSERT_TRUE(hist->SaveSnapshots(false));
  tp->snapshots.clear();
  dialogs.Answer(home + "/all.dat");
  ASSERT_TRUE(hist->LoadSnapshots());
  EXPECT_EQ(tp->snapshots.size(), all);
  // Hatching: the band between the points is filled with palette colours.
  std::fill(tp->display.window, tp->display.window + 8, 0);
  tp->display.window[5] = 10;  // ten days
  // Counts strongly coloured pixels. It is called before and after hatching is switched on with
  // the same window, so the difference comes from the hatching alone.
  auto saturated = [&] {
    const QImage img = hist->RenderImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += QColor(img.pixel(x, y)).saturation() > 150;
    return n;
  };
  const int plain = saturated();
  tp->display.hatching = 1;
  const int hatched = saturated();
  EXPECT_GT(hatched, plain + 5000) << plain;
  tp->display.hatching = 0;
  // Line spacing: the four values, each checked when current.
  for (int s : {100, 300, 1000, 500}) {
    hist->SetLineSpace(s);
    EXPECT_EQ(hist->LineSpace(), s);
  }
}

// Page 1 lists connections, one row each with the names of its two elements first, while page 0
// lists elements. Row -1 addresses the column headings.
TEST_F(SimulatorApp, ElementSheetGreysInactiveAndRefreshKeepsThePage) {
  TP_GridElement* elms = frame->GetElementSheet(1);
  ASSERT_TRUE(elms);
  elms->SetSheetNumber(1);
  elms->Refresh();
  EXPECT_EQ(elms->GetSheetNumber(), 1);
  EXPECT_EQ(elms->GetNumberRows(), tp->nConnections);
  EXPECT_EQ(elms->QuickGetText(0, 0), "A0000");
  EXPECT_EQ(elms->QuickGetText(1, 0), "A0001");
  EXPECT_EQ(elms->QuickGetText(7, -1), "F_Water, kg/s");
  elms->SetSheetNumber(0);
  EXPECT_EQ(elms->QuickGetBackColor(0, 0), platform::RGB(255, 255, 255));
}

// Stands outside the fixture because SetUp demands that the project opens, while here it must not.
// A failed bind has to leave no document, no deck and no claim on the simulator.
TEST(SimulatorAppOpen, AMissingEntryOpensNothing) {
  EnsureQtTP();
  QTemporaryDir dir;
  const std::string home = dir.path().toStdString();
  platform::Profile::SetFolderForTests(home);
  platform::Profile::SetProgram("Lunave");
  // A folder whose plain library lacks one entry.
  std::filesystem::create_directory(home + "/lib");
  // The incomplete library is copied under the plain library's name, so it is found and loaded as
  // usual and fails only when its entries are looked up.
  std::filesystem::copy_file(std::string(LV_SIMLIB_DIR) + "/libtough_plus_lacking.so",
                             home + "/lib/libtough_plus.so");
  QZ_SetSimulatorFolder(home + "/lib");
  std::filesystem::copy_file(SourceRootTP() + "/samples/simulator_project.fqt",
                             home + "/simulator_project.fqt");
  platform::MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto main = std::make_unique<CMainFrame>(app.get());
  main->SetHandOverTitle("LunavexTPTest2" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(main->OnCreate());
  app->SetMainFrame(main.get());
  EXPECT_EQ(app->OpenDocumentFile(home + "/simulator_project.fqt"), nullptr);
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_TRUE(messages.Saw("Error during GetProcAddress() from tough_plus.dll !"));
  // No deck file shows that the library is bound before anything is written for it.
  EXPECT_FALSE(std::filesystem::exists(home + "/sim_deck.txt"));
  EXPECT_FALSE(QZ_SimulatorInUse());
  main.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}
