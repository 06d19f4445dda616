// Every sample of samples/ that the analysis program opens, opened by the
// real program as a user does (File > Open): the document of the right kind
// comes up with a view, and no message is shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/Templates.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "tests/app/app_test_util.h"

namespace {

}  // namespace

TEST(Samples, EveryAnalysisSampleOpensWithoutAMessage) {
  EnsureQtApp();
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::Profile::SetProgram("Lunave");
  platform::MessageRecorder messages;
  auto app = std::make_unique<CLunaveApp>();
  ASSERT_TRUE(app->RegisterTemplates());
  auto frame = std::make_unique<CMainFrame>(app.get());
  frame->SetHandOverTitle("LunavexSamples" + std::to_string(QCoreApplication::applicationPid()));
  ASSERT_TRUE(frame->OnCreate());
  app->SetMainFrame(frame.get());
  namespace T = QZ_TemplateId;
  const struct {
    const char* file;
    int kind;
  } cases[] = {
      // reservoir.xml, segments.csv and finite_fault.txt are parts the projects name;
      // simulator_project.fqt needs the simulator library (the user's own):
      // tests/simulator_ui opens it with our stand-in.
      {"coulomb/thrust.xml", T::Coulomb},
      {"coulomb/strike_slip.xml", T::Coulomb},
      {"pore_pressure_1d.fq", T::Fenrik},
      {"formation_map.fqf", T::Formation},
      {"catalogue/japan_ne_1990_2007.eqt", T::Catalogue},
      {"map/kanto_quakes.eqt", T::Catalogue},
      {"tomography/crosshole.msd", T::Tomo2D},
  };
  for (const auto& c : cases) {
    messages.texts.clear();
    const std::string path = std::string(LV_SAMPLES) + "/" + c.file;
    QElapsedTimer clock;
    clock.start();
    platform::Document* d = app->OpenDocumentFile(path);
    ASSERT_TRUE(d) << c.file;
    std::printf("%s opened in %lld ms\n", c.file, static_cast<long long>(clock.elapsed()));
    ASSERT_TRUE(d->GetDocTemplate()) << c.file;
    EXPECT_EQ(d->GetDocTemplate()->ResourceId(), c.kind) << c.file;
    EXPECT_FALSE(d->GetViews().empty()) << c.file;
    EXPECT_TRUE(messages.texts.empty())
        << c.file << ": " << (messages.texts.empty() ? "" : messages.texts.front());
  }
  app->CloseAllDocuments();
  frame.reset();
  app.reset();
  platform::Profile::SetFolderForTests({});
}
