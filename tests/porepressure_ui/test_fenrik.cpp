// The pore-pressure module document in the real Lunavex shell (offscreen):
// the sample 1-D model opens, steps on the frame's timer and draws its
// profile; the kinds this version cannot build yet are refused and nothing
// opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/MultiVar.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "porepressure/PorePress1D.h"
#include "porepressure/ui/FenrikDoc.h"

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
  ASSERT_EQ(t, doc->GetTable());
  ASSERT_EQ(t->GetColumnCount(), 2);
  const int n = t->vars[1].count;
  EXPECT_EQ(n, 101);
  EXPECT_DOUBLE_EQ(t->Column(1)[n - 1], 1e6);
  EXPECT_GT(t->Column(1)[n - 2], 1e3);
  EXPECT_LT(t->Column(1)[n / 2], t->Column(1)[n - 2]);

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
      {"formation.fq", "<Fenrik>\n<header>\n<map>\n</map>\n", "formation map"},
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
  // The document refuses the Coulomb and formation kinds itself (their rows
  // keep the placeholders until those readers exist).
  CFenrikDoc doc;
  for (const char* p : {"/x/DEMO#1", "/x/a.sav", "/x/ONLINE#1.xml", "/x/p.xml", "/x/w.mac"}) {
    messages.texts.clear();
    EXPECT_FALSE(doc.OnOpenDocument(p)) << p;
    EXPECT_TRUE(messages.Saw("nothing was opened")) << p;
  }
  // A pore-pressure file without a model opens as plain text.
  Document* d = app->OpenDocumentFile(File("plain.fq", "a=1\n"));
  ASSERT_TRUE(d);
  EXPECT_FALSE(dynamic_cast<CFenrikDoc*>(d)->GetSolution());
}
