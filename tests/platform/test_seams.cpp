/*
 * Runs message boxes and file dialogs without a screen: a recorder object takes the calls while it
 * lives, stores them and replies from answers queued beforehand.
 */
#include <gtest/gtest.h>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"

using namespace platform;

TEST(MessageBoxSeam, RecorderKeepsTextsAndAnswersFromScript) {
  MessageRecorder rec;
  rec.Answer(IDNO);
  EXPECT_EQ(MessageBox::Show("Overwrite?", MB_YESNO), IDNO);
  // The queued answer is used up, so the default button replies: the second of Yes, No, Cancel.
  EXPECT_EQ(MessageBox::Show("Again?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);  // default button
  EXPECT_EQ(MessageBox::Format(MB_OK, "No waveform data!!%d", 2), IDOK);
  ASSERT_EQ(rec.texts.size(), 3u);
  EXPECT_TRUE(rec.Saw("waveform data!!2"));
}

TEST(MessageBoxSeam, RecorderRestoresPreviousHandler) {
  MessageRecorder outer;
  {
    MessageRecorder inner;
    MessageBox::Show("inner");
    EXPECT_EQ(inner.texts.size(), 1u);
  }
  // The outer recorder is back in charge and has not seen "inner", hence a count of one.
  MessageBox::Show("outer");
  ASSERT_EQ(outer.texts.size(), 1u);
  EXPECT_EQ(outer.texts[0], "outer");
}

TEST(FileDialogSeam, ScriptedAnswersAndCancel) {
  FileDialogRecorder rec;
  rec.Answer("/tmp/a.txt");
  rec.Cancel();
  EXPECT_EQ(FileDialog::AskOpen("Open", "Text (*.txt)|*.txt||"), "/tmp/a.txt");
  EXPECT_EQ(FileDialog::AskSave("Save", "Text (*.txt)|*.txt||"), "");
  EXPECT_EQ(FileDialog::AskFolder("Folder"), "");  // script exhausted: cancelled
  ASSERT_EQ(rec.requests.size(), 3u);
  EXPECT_EQ(rec.requests[1].kind, FileDialogRequest::Save);
}

TEST(FileDialogSeam, ParsesClassicFilters) {
  // Labels and patterns alternate between bars, so four parts make two pairs; the double bar adds
  // no empty pair.
  auto f = FileDialog::ParseFilter("Text (*.txt)|*.txt;*.dat|All (*.*)|*.*||");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].second, "*.txt;*.dat");
  EXPECT_EQ(f[1].first, "All (*.*)");
}
