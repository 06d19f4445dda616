// Saving a map on a slow disk in the real map program: the window keeps
// answering and shows the read-out while the file is written and synced,
// the command ends when the file is in place, and the modified mark goes
// only with a file that was written; a failed write is said and keeps the
// old file and the mark; the save of a close writes in place and closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <string>

#include "map_program_fixture.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/Command.h"
#include "tests/window_answers.h"

using map_test::SampleProgram;

namespace {

// Runs `command` of the main window with a 10 ms timer of the window's
// thread going: the longest gap of the timer and whether the read-out
// named the save meanwhile.
struct Watched {
  qint64 ms = 0, longestGap = 0;
  bool sawSaving = false;
};
Watched MapSaveRun(SampleProgram& p, int command) {
  Watched w;
  auto* readout = p.app.MainFrame()->findChild<QLabel*>(QStringLiteral("JobProgress"));
  QTimer tick;
  tick.setInterval(10);
  QElapsedTimer since, clock;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    w.longestGap = std::max(w.longestGap, since.restart());
    w.sawSaving = w.sawSaving || (readout && readout->isVisible() &&
                                  readout->text().contains(QStringLiteral("Saving kanto.gmp")));
  });
  tick.start();
  since.start();
  clock.start();
  p.app.MainFrame()->ExecuteCommand(command);
  w.ms = clock.elapsed();
  w.longestGap = std::max(w.longestGap, since.elapsed());
  return w;
}

}  // namespace

TEST(MapSave, ASlowDiskLeavesTheWindowAnsweringAndTheMarkGoesOnlyWithTheWrittenFile) {
  SampleProgram p;
  ASSERT_TRUE(p.Open("MapSlowSave"));
  WindowAnswerLineMs();  // the idle control timer, measured before
  const std::string original = map_test::ReadAll(p.map);
  ASSERT_FALSE(original.empty());
  p.doc->SetModifiedFlag(true);
  ASSERT_TRUE(p.frame->windowTitle().endsWith(QStringLiteral(" *")));

  // A disk that takes 1.5 s to sync: the window answers and shows the
  // read-out; the command ends with the file in place and the mark gone.
  platform::AtomicFile::DelaySyncForTesting(1500);
  map_test::WriteAll(p.map, "stale\n");
  Watched save = MapSaveRun(p, platform::ID_FILE_SAVE);
  EXPECT_GE(save.ms, 1500);
  EXPECT_WINDOW_ANSWERS(save.longestGap);
  EXPECT_TRUE(save.sawSaving);
  EXPECT_FALSE(platform::BackgroundJob::Running());
  const std::string saved = map_test::ReadAll(p.map);
  EXPECT_EQ(saved.rfind("GMAP_FILE", 0), 0u) << saved.substr(0, 80);
  EXPECT_FALSE(p.doc->IsModified());
  EXPECT_FALSE(p.frame->windowTitle().endsWith(QStringLiteral(" *")));
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.front();

  // A write that fails: said in the window, the old file and the mark kept.
  p.doc->SetModifiedFlag(true);
  platform::AtomicFile::FailWriteAfterForTesting(1);
  Watched failed = MapSaveRun(p, platform::ID_FILE_SAVE);
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_WINDOW_ANSWERS(failed.longestGap);
  ASSERT_EQ(p.rec.texts.size(), 1u);
  EXPECT_NE(p.rec.texts[0].find("The map file could not be written"), std::string::npos)
      << p.rec.texts[0];
  EXPECT_TRUE(p.doc->IsModified());
  EXPECT_TRUE(p.frame->windowTitle().endsWith(QStringLiteral(" *")));
  EXPECT_EQ(map_test::ReadAll(p.map), saved);

  // The save of a close (answered Yes) writes in place: no job, the file
  // written and the map closed when the command ends.
  platform::AtomicFile::DelaySyncForTesting(600);
  map_test::WriteAll(p.map, "stale\n");
  p.rec.Answer(platform::IDYES);
  const std::size_t docs = p.app.Documents().size();
  Watched closing = MapSaveRun(p, platform::ID_FILE_CLOSE);
  platform::AtomicFile::DelaySyncForTesting(0);
  EXPECT_TRUE(p.rec.Saw("Save changes to"));
  EXPECT_FALSE(closing.sawSaving);
  EXPECT_GE(closing.ms, 600);
  EXPECT_EQ(map_test::ReadAll(p.map), saved);
  EXPECT_EQ(p.app.Documents().size(), docs - 1);
  p.doc = nullptr;
}
