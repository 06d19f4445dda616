// The document/frame/view framework as users meet it: the open road, the
// command route, Save As, raw text kept byte for byte, recent files, status
// panes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Application.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"
#include "platform/ui/CustomizeDialog.h"
#include "platform/ui/WindowsDialog.h"

#include <QListWidget>
#include <QMdiArea>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <omp.h>

using namespace platform;

namespace {

// QApplication keeps a reference to argc and goes on using argv, so all three are statics that
// outlive the call. The static pointer makes the creation happen at most once; if another test
// file has already made an application, the initializer yields nullptr and the existing one is
// returned.
QApplication* EnsureQt() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Binary mode keeps CR LF and odd bytes as they are on disk. A file that cannot be opened reads as
// an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Replaces a file of the same name. The stream is closed when the function returns, so the bytes
// are there for whoever opens the path next.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A document whose file is the text of its first edit view.
class TextDoc : public Document {
public:
  // 1000 is also handled by CountingView and 1001 only here, so docHits tells whether a command
  // got past the view.
  TextDoc() {
    OnCommand(ID_FILE_SAVE_AS, [this] { DoSave({}, true); });
    OnCommand(1001, [this] { ++docHits; });
    OnCommand(1000, [this] { ++docHits; });
  }
  // Loading and saving both come through here. Only the first edit view takes part: a second one
  // would write the same text twice. A document without an edit view transfers nothing.
  void Serialize(Archive& ar) override {
    for (View* v : GetViews())
      if (auto* e = dynamic_cast<EditView*>(v)) {
        e->SerializeRaw(ar);
        return;
      }
  }
  int docHits = 0;
};

class CountingView : public EditView {
public:
  CountingView() {
    OnCommand(1000, [this] { ++hits; });
    // 1004 has an update handler but no command handler, which lets the routing test query a state
    // that comes from the view alone.
    OnUpdateCommand(1004, [](CmdUI& ui) { ui.SetCheck(1); });
  }
  void OnUpdate(View* sender, long hint, void*) override {
    lastHint = hint;
    lastSender = sender;
    ++updates;
  }
  int hits = 0;
  int updates = 0;
  long lastHint = -1;
  View* lastSender = nullptr;
};

class Framework : public ::testing::Test {
protected:
  // The order matters: Qt before any widget, the test folder before the application reads its
  // settings, and the main window complete before the application is told of it.
  void SetUp() override {
    EnsureQt();
    ASSERT_TRUE(dir.isValid());
    // The profile lies in the temporary folder, so the recent list starts empty in each test and
    // the user's own settings stay untouched.
    Profile::SetFolderForTests(dir.path().toStdString() + "/profile");
    Profile::SetRecentMax(4);
    oldCwd = QDir::currentPath();
    // Relative names such as "a.txt" in the tests resolve against the temporary folder.
    QDir::setCurrent(dir.path());
    app = std::make_unique<Application>();
    // The template string holds fields separated by newlines. The first, the window title, is
    // empty here; the fourth is the dialog filter and the fifth the extension.
    app->AddDocTemplate(std::make_unique<DocTemplate>(
        200, "\nText\nText\nText files (*.txt)\n.txt\nText.Document\nText Document",
        [] { return new TextDoc(); }, [] { return new MdiChildFrame(); },
        [] { return new CountingView(); }));
    main = std::make_unique<MainFrame>();
    main->CreateStatusBar(3);
    main->SetMainMenu(
        {MenuItem::Popup("&File", {MenuItem::Command(ID_FILE_MRU_FILE1, "Recent File")})});
    app->SetMainFrame(main.get());
  }
  // Documents close while the main window and the application still exist, then the window goes
  // before the application. The working directory is left before the temporary folder is removed
  // with the fixture, and the message recorder, a member, still catches whatever is said during
  // the closing.
  void TearDown() override {
    app->CloseAllDocuments();
    main.reset();
    app.reset();
    QDir::setCurrent(oldCwd);
    Profile::SetFolderForTests({});
  }
  // Returns the absolute path, which is the form the tests compare with GetPathName().
  std::string File(const std::string& name, const std::string& bytes = "text\n") {
    std::string p = dir.path().toStdString() + "/" + name;
    WriteAll(p, bytes);
    return p;
  }

  // Declared first and therefore destroyed last: the folder is removed only after the other
  // members are gone.
  QTemporaryDir dir;
  QString oldCwd;
  std::unique_ptr<Application> app;
  std::unique_ptr<MainFrame> main;
  MessageRecorder messages;
};

TEST_F(Framework, SamePathTextTwiceActivatesTheFirstDocument) {
  std::string a = File("a.txt"), b = File("b.txt");
  Document* da = app->OpenDocumentFile(a);
  Document* db = app->OpenDocumentFile(b);
  ASSERT_TRUE(da && db);
  EXPECT_EQ(main->ActiveDocument(), db);
  // The relative form of the same file is made absolute first.
  EXPECT_EQ(app->OpenDocumentFile("a.txt"), da);
  // No folder "sub" exists, so the path has to be shortened as text, without asking the disk.
  EXPECT_EQ(app->OpenDocumentFile("./sub/../a.txt"), da);
  EXPECT_EQ(app->Documents().size(), 2u);
  // b.txt was active before, so opening a.txt again must bring its window to the front; the single
  // frame shows that no second window was made for it.
  EXPECT_EQ(main->ActiveDocument(), da);
  EXPECT_EQ(da->GetFrames().size(), 1u);
}

TEST_F(Framework, FailedOpenLeavesNoDocumentAndSaysWhy) {
  EXPECT_EQ(app->OpenDocumentFile("missing.txt"), nullptr);
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_TRUE(messages.Saw("missing.txt"));
  EXPECT_EQ(app->OpenDocumentFile(dir.path().toStdString()), nullptr);  // a folder
  EXPECT_TRUE(app->Documents().empty());
}

TEST_F(Framework, CommandsRouteViewFrameDocumentApplicationAndGreyTheUnknown) {
  Document* d = app->OpenDocumentFile(File("r.txt"));
  ASSERT_TRUE(d);
  auto* view = dynamic_cast<CountingView*>(d->GetViews().front());
  auto* doc = dynamic_cast<TextDoc*>(d);
  int appHits = 0;
  app->OnCommand(1002, [&] { ++appHits; });
  // The frame's handler shares the counter with the application's, so the 2 expected below is one
  // hit for 1002 and one for 1003.
  d->GetFrames().front()->OnCommand(1003, [&] { ++appHits; });

  EXPECT_TRUE(main->ExecuteCommand(1000));  // the view and the document know it: the view wins
  EXPECT_EQ(view->hits, 1);
  EXPECT_EQ(doc->docHits, 0);
  EXPECT_TRUE(main->ExecuteCommand(1001));
  EXPECT_EQ(doc->docHits, 1);
  EXPECT_TRUE(main->ExecuteCommand(1002));
  EXPECT_TRUE(main->ExecuteCommand(1003));
  EXPECT_EQ(appHits, 2);

  // Nobody handles 1999: the query reports it disabled, and executing it returns false instead of
  // doing something.
  EXPECT_FALSE(main->QueryCommand(1999).enabled);
  EXPECT_FALSE(main->ExecuteCommand(1999));
  CmdUI checked = main->QueryCommand(1004);
  EXPECT_TRUE(checked.enabled);
  EXPECT_EQ(checked.check, 1);

  // Without a document window only the application's commands remain.
  d->OnCloseDocument();
  EXPECT_FALSE(main->QueryCommand(1000).enabled);
  EXPECT_TRUE(main->QueryCommand(1002).enabled);
}

TEST_F(Framework, UpdateAllViewsPassesTheHintToEveryViewButTheSender) {
  Document* d = app->OpenDocumentFile(File("h.txt"));
  ASSERT_TRUE(d);
  auto* first = dynamic_cast<CountingView*>(d->GetViews().front());
  // A second window on the same document.
  auto* other = new CountingView();
  // Attaching is what puts the view on the document's list; it has no frame, so the test has to
  // delete it itself.
  other->AttachDocument(d);
  d->UpdateAllViews(first, 4096);
  EXPECT_EQ(other->lastHint, 4096);
  EXPECT_EQ(other->lastSender, first);
  // Opening the file may already have updated the first view, so the test does not expect the
  // initial -1, only that 4096 never reached it.
  EXPECT_NE(first->lastHint, 4096);
  // A deleted view must take itself off the document's list, or the next update would call a dead
  // object.
  delete other;
  EXPECT_EQ(d->GetViews().size(), 1u);
}

TEST_F(Framework, RawBytesSurviveOpenAndSave) {
  // CRLF lines, a Shift_JIS text and bytes that are no text at all.
  const std::string cases[] = {
      std::string("line1\r\nline2\r\n"),
      std::string("\x93\xfa\x96\x7b\x8c\xea\r\nM=4.5\n"),
      std::string("a\x01\xff\xfe\x80z", 6),
  };
  int i = 0;
  for (const std::string& bytes : cases) {
    std::string in = File("raw" + std::to_string(i) + ".txt", bytes);
    std::string out = dir.path().toStdString() + "/copy" + std::to_string(i) + ".txt";
    Document* d = app->OpenDocumentFile(in);
    ASSERT_TRUE(d) << i;
    // With false as second argument the document writes a copy and keeps its own path; with true,
    // as in the Save As test, it takes over the new one.
    ASSERT_TRUE(d->DoSave(out, false)) << i;
    EXPECT_EQ(ReadAll(out), bytes) << i;
    EXPECT_EQ(d->GetPathName(), in);  // a copy does not rename the document
    ++i;
  }
  // Edited Shift_JIS text is written back in Shift_JIS.
  Document* d = app->OpenDocumentFile(dir.path().toStdString() + "/raw1.txt");
  auto* e = dynamic_cast<EditView*>(d->GetViews().front());
  EXPECT_STREQ(e->EncodingName(), "Shift_JIS");
  // appendPlainText starts a new paragraph. The file mixes a CR LF with a bare LF, and the added
  // break is expected as CR LF in front of the x.
  e->appendPlainText(QStringLiteral("x"));
  std::string written = e->GetRawText();
  // Eight bytes are the six of the Shift_JIS text and its CR LF; they must come out unchanged
  // although the text has been edited.
  EXPECT_EQ(written.substr(0, 8), cases[1].substr(0, 8));
  EXPECT_NE(written.find("\r\nx"), std::string::npos);
}

TEST_F(Framework, SaveAsConfirmsOverwriteAndCancelChangesNothing) {
  std::string src = File("src.txt", "new text\n");
  std::string existing = File("old.txt", "old text\n");
  std::string fresh = dir.path().toStdString() + "/fresh.txt";
  Document* d = app->OpenDocumentFile(src);
  ASSERT_TRUE(d);

  FileDialogRecorder dialogs;
  // Answers are set up before the call, because DoSave opens its dialogs and boxes from within and
  // returns only when they are answered.
  dialogs.Cancel();
  EXPECT_FALSE(d->DoSave({}, true));
  EXPECT_EQ(d->GetPathName(), src);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Save As");
  EXPECT_EQ(dialogs.requests[0].initialPath, src);
  // The dialog gets the extension without the dot that the template string has.
  EXPECT_EQ(dialogs.requests[0].defaultExt, "txt");

  // "No" to replacing asks again; the second name is taken.
  dialogs.Answer(existing);
  dialogs.Answer(fresh);
  // The first dialog gives old.txt, the box about replacing it gets No, and the dialog opens again
  // and gives fresh.txt, which does not exist and needs no box.
  messages.Answer(IDNO);
  EXPECT_TRUE(d->DoSave({}, true));
  EXPECT_TRUE(messages.Saw("already exists"));
  EXPECT_EQ(ReadAll(existing), "old text\n");
  EXPECT_EQ(ReadAll(fresh), "new text\n");
  EXPECT_EQ(d->GetPathName(), fresh);
  EXPECT_EQ(d->GetTitle(), "fresh.txt");

  // "Yes" replaces.
  dialogs.Answer(existing);
  // The document now lives in fresh.txt, so old.txt is again somebody else's file and the question
  // comes once more.
  messages.Answer(IDYES);
  EXPECT_TRUE(d->DoSave({}, true));
  EXPECT_EQ(ReadAll(existing), "new text\n");
}

TEST_F(Framework, FailedSaveKeepsTheOldFileAndReportsIt) {
  std::string src = File("keep.txt", "original\n");
  Document* d = app->OpenDocumentFile(src);
  ASSERT_TRUE(d);
  // The folders do not exist, so the write fails. The path may change only after a successful
  // write: it stays at src even though true asks for a rename.
  EXPECT_FALSE(d->DoSave(dir.path().toStdString() + "/no/such/folder/x.txt", true));
  EXPECT_TRUE(messages.Saw("Cannot save"));
  EXPECT_EQ(d->GetPathName(), src);
  EXPECT_EQ(ReadAll(src), "original\n");
}

TEST_F(Framework, RecentListKeepsFourMostRecentFirst) {
  std::vector<std::string> files;
  // Five files against the limit of four set in SetUp: m0 falls out and the list reads m4, m3, m2,
  // m1, so entry 3 is files[1].
  for (int i = 0; i < 5; ++i) files.push_back(File("m" + std::to_string(i) + ".txt"));
  for (const auto& f : files) ASSERT_TRUE(app->OpenDocumentFile(f));
  auto recent = app->RecentFiles();
  ASSERT_EQ(recent.size(), 4u);
  EXPECT_EQ(recent[0], files[4]);
  EXPECT_EQ(recent[3], files[1]);
  // The menu shows them under the recent-file entry.
  EXPECT_TRUE(main->Action(ID_FILE_MRU_FILE1)->text().contains(QString::fromStdString(files[4])));
  // The menu was built with one recent-file entry; the entries for the other files follow it with
  // consecutive ids.
  EXPECT_FALSE(main->Action(ID_FILE_MRU_FILE1 + 3)->text().isEmpty());

  // A recent file that went away is dropped when chosen.
  app->CloseAllDocuments();
  // The documents are closed first, so choosing an entry has to read the disk rather than activate
  // an open window. Index 1 is m3; once it is dropped, m4, m2 and m1 remain and index 0 is still
  // m4.
  QFile::remove(QString::fromStdString(files[3]));
  app->OnOpenRecentFile(1);
  recent = app->RecentFiles();
  EXPECT_EQ(recent.size(), 3u);
  EXPECT_EQ(std::count(recent.begin(), recent.end(), files[3]), 0);
  app->OnOpenRecentFile(0);
  EXPECT_EQ(main->ActiveDocument()->GetPathName(), files[4]);
}

TEST_F(Framework, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
  Document* d = app->OpenDocumentFile(File("mod.txt", "abc\n"));
  ASSERT_TRUE(d);
  auto* e = dynamic_cast<EditView*>(d->GetViews().front());
  e->appendPlainText(QStringLiteral("more"));
  EXPECT_TRUE(d->IsModified());
  messages.Answer(IDCANCEL);
  // close() returns false when the window refuses, here because the question was cancelled.
  EXPECT_FALSE(d->GetFrames().front()->close());
  EXPECT_EQ(app->Documents().size(), 1u);
  messages.Answer(IDNO);
  EXPECT_TRUE(d->GetFrames().front()->close());
  // Closed windows are deleted later, by a posted event. No event loop runs in a test, so the
  // deletion is delivered by hand before the documents are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_EQ(ReadAll(dir.path().toStdString() + "/mod.txt"), "abc\n");
}

TEST_F(Framework, StatusPanesTakeTheirTexts) {
  ASSERT_EQ(main->StatusPaneCount(), 3);
  main->SetStatusText(0, "Step 12 of 400");
  main->SetStatusText(1, "x=12.5 y=3.0");
  main->SetStatusText(2, "done");
  // Panes are numbered 0 to 2; a number outside that range on either side is ignored and must not
  // disturb the others.
  main->SetStatusText(3, "no such pane");
  main->SetStatusText(-1, "no such pane");
  EXPECT_EQ(main->StatusText(0), "Step 12 of 400");
  EXPECT_EQ(main->StatusText(1), "x=12.5 y=3.0");
  EXPECT_EQ(main->StatusText(2), "done");
  // An empty text is a valid value that clears the pane.
  main->SetStatusText(1, "");
  EXPECT_EQ(main->StatusText(1), "");
}

// The customizing dialog hides and shows toolbars and single buttons; a
// hidden button keeps its command (the menus share it) and comes back at its
// place; Reset shows everything again.
TEST_F(Framework, CustomizeHidesAndShowsToolbarsAndButtonsInPlace) {
  for (int id : {40001, 40002, 40003}) main->OnCommand(id, [] {});
  main->SetMainMenu({MenuItem::Popup("&Edit", {MenuItem::Command(40001, "&Cut"),
                                               MenuItem::Command(40002, "C&opy"),
                                               MenuItem::Command(40003, "&Paste")})});
  // The 0 stands for a separator, so the toolbar has four actions but the dialog lists three
  // buttons: child(1) is Copy, the third action.
  QToolBar* tb = main->CreateToolBar("Standard", {40001, 0, 40002, 40003});
  // isVisible() is true only when the parent window is shown too, so the toolbar checks below need
  // a visible main window.
  main->show();
  CustomizeDialog dlg(main.get());
  QTreeWidget* tree = dlg.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* bar = tree->topLevelItem(0);
  EXPECT_EQ(bar->text(0), "Standard");
  ASSERT_EQ(bar->childCount(), 3);  // the separator is not listed
  EXPECT_EQ(bar->child(1)->text(0), "Copy");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bar->child(k)->checkState(0), Qt::Checked);
  // Renders the toolbar as one line with "|" for the separator, so that one comparison covers both
  // which buttons are there and their order.
  auto texts = [&] {
    QStringList t;
    for (QAction* a : tb->actions()) t << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return t.join(QLatin1Char(' '));
  };
  EXPECT_EQ(texts(), "&Cut | C&opy &Paste");
  bar->child(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(texts(), "&Cut | &Paste");
  EXPECT_TRUE(main->Action(40002)->isVisible()) << "the menus keep the command";
  bar->child(0)->setCheckState(0, Qt::Unchecked);
  // Only the chosen button goes; the separator stays even when it becomes the first item.
  EXPECT_EQ(texts(), "| &Paste");
  bar->child(1)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(texts(), "| C&opy &Paste");
  bar->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(tb->isVisible());
  dlg.Reset();
  EXPECT_TRUE(tb->isVisible());
  EXPECT_EQ(texts(), "&Cut | C&opy &Paste");
  // The items are fetched anew instead of through bar, so the check holds whether or not Reset
  // rebuilds the tree.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(dlg.Tree()->topLevelItem(0)->child(k)->checkState(0), Qt::Checked);
}

TEST_F(Framework, WindowsManagerActivatesAndClosesTheChosenWindows) {
  Document* a = app->OpenDocumentFile(File("w1.txt"));
  Document* b = app->OpenDocumentFile(File("w2.txt"));
  ASSERT_TRUE(a && b);
  WindowsDialog dlg(main.get());
  ASSERT_EQ(dlg.List()->count(), 2);
  EXPECT_EQ(dlg.List()->currentItem()->text(), "w2.txt");
  // The dialog opens with the active window, w2, as current item. Both selections are set
  // explicitly so that exactly one window, w1, is activated.
  dlg.List()->item(0)->setSelected(true);
  dlg.List()->item(1)->setSelected(false);
  dlg.ActivateSelected();
  EXPECT_EQ(main->ActiveDocument(), a);
  dlg.List()->item(0)->setSelected(true);
  dlg.CloseSelected();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(app->Documents().size(), 1u);
  EXPECT_EQ(app->Documents()[0], b);
  // The list is a snapshot; it is filled again here to show the closed window gone.
  dlg.Refill();
  EXPECT_EQ(dlg.List()->count(), 1);
}

TEST(DocTemplateStrings, FieldsFiltersAndTheFrameworkMatch) {
  // The factories are null because only the string functions are used; this template could not
  // open a document.
  DocTemplate t(300, "\nDoc\nNew doc\nData (*.dat)\n.dat\nData.Document\nData Document", nullptr,
                nullptr, nullptr);
  std::string s;
  EXPECT_TRUE(t.GetDocString(s, DocTemplate::fileNewName));
  EXPECT_EQ(s, "New doc");
  // An empty field counts as absent, so the title is refused like index 7, which lies past the
  // last of the seven fields (0 to 6).
  EXPECT_FALSE(t.GetDocString(s, DocTemplate::windowTitle));
  EXPECT_FALSE(t.GetDocString(s, 7));
  EXPECT_EQ(t.DialogFilter(), "Data (*.dat)|*.dat|");
  Document* open = nullptr;
  // The extension is compared without regard to case but as a whole: ".DAT" matches ".dat",
  // ".data" does not. Without an open document the out parameter stays null.
  EXPECT_EQ(t.MatchDocType("/x/y.DAT", open), DocTemplate::yesAttemptNative);
  EXPECT_EQ(t.MatchDocType("/x/y.data", open), DocTemplate::yesAttemptForeign);
  EXPECT_EQ(open, nullptr);
}

// A job that works until it is stopped, for the document of `guard`'s window.
struct EndlessJob {
  // Written on the worker thread and read on the test's thread, hence atomic.
  std::atomic<bool> working{false};
  std::atomic<bool> ended{false};
  bool doneRan = false;
  // The job's functions hold this, so the object must outlive the job: a test has to see the job
  // stopped before its EndlessJob goes out of scope.
  bool Start(QObject* guard) {
    return BackgroundJob::Start(
        "Endless",
        [this](JobControl& job) {
          working = true;
          while (!job.StopRequested()) QThread::msleep(2);
          // Reached only after a stop request, so it shows that the job's function ran to its end.
          ended = true;
        },
        [this](const JobOutcome&) { doneRan = true; }, guard);
  }
};

// Closing a document's last window while its job runs asks; No keeps both,
// Yes stops and joins the job before the window goes: no job, no read-out,
// no done callback for a document that is gone. Closing another document, or
// a second window of the same one, does not ask.
TEST_F(Framework, ClosingADocumentUnderItsJobAsksStopsAndJoinsIt) {
  Document* worked = app->OpenDocumentFile(File("worked.txt"));
  Document* other = app->OpenDocumentFile(File("other.txt"));
  ASSERT_TRUE(worked && other);
  EndlessJob job;
  // The guard: a view inside the document's window.
  ASSERT_TRUE(job.Start(worked->GetViews().front()->Widget()));
  while (!job.working) QThread::msleep(1);
  // The guard was only a widget inside the window; the owner is found from there up to the
  // document.
  EXPECT_EQ(BackgroundJob::Owner(), worked);
  EXPECT_TRUE(BackgroundJob::RunsFor(worked));
  EXPECT_FALSE(BackgroundJob::RunsFor(other));

  const size_t asked = messages.texts.size();
  EXPECT_TRUE(other->FirstFrame()->close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(messages.texts.size(), asked) << "another document's close asked about the job";
  EXPECT_TRUE(BackgroundJob::Running());

  struct Case {
    int answer;
    bool closes;
  } cases[] = {{IDNO, false}, {IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == IDYES ? "Yes" : "No");
    const size_t before = messages.texts.size();
    messages.Answer(c.answer);
    EXPECT_EQ(worked->FirstFrame()->close(), c.closes);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(messages.texts.size(), before + 1);
    EXPECT_EQ(messages.texts.back(), BackgroundJob::kStopAndClose);
    EXPECT_EQ(BackgroundJob::Running(), !c.closes);
    // other.txt is already closed, so the count is 1 while the worked document stays and 0 once it
    // goes.
    EXPECT_EQ(app->Documents().size(), c.closes ? 0u : 1u);
  }
  EXPECT_TRUE(job.ended);
  EXPECT_EQ(BackgroundJob::ReadoutText(), "");
  // Gives a done callback that might still be queued the chance to run; without this the check
  // below would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_FALSE(job.doneRan);
}

// The program's end (the main window closed) and a document closed by the
// program itself stop and join a running job before anything is freed.
TEST_F(Framework, ClosingTheProgramOrAllDocumentsStopsTheJobFirst) {
  // The main window goes first. The fixture owns it, so closing does not destroy it and the second
  // round can open a document in it again.
  for (bool byWindow : {true, false}) {
    SCOPED_TRACE(byWindow ? "main window closed" : "every document closed");
    Document* d = app->OpenDocumentFile(File("run.txt"));
    ASSERT_TRUE(d);
    EndlessJob job;
    // The guard is the frame itself this time, not a view inside it.
    ASSERT_TRUE(job.Start(d->FirstFrame()));
    while (!job.working) QThread::msleep(1);
    if (byWindow) {
      messages.Answer(IDNO);
      EXPECT_FALSE(main->close());
      EXPECT_TRUE(BackgroundJob::Running());
      messages.Answer(IDYES);
      EXPECT_TRUE(main->close());
    } else {
      // No answer is prepared: closing from the program stops the job without depending on one.
      app->CloseAllDocuments();
    }
    EXPECT_FALSE(BackgroundJob::Running());
    EXPECT_TRUE(job.ended);
    EXPECT_TRUE(app->Documents().empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(job.doneRan);
  }
}

// Each window closed in turn while others are shown (the program's end):
// whenever the area activates the next window, the main window's active one
// is a whole document window, never the one being destroyed.
TEST_F(Framework, ClosingShownWindowsNeverLeavesADyingWindowActive) {
  std::vector<Document*> docs;
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt"})
    docs.push_back(app->OpenDocumentFile(File(name)));
  for (Document* d : docs) ASSERT_TRUE(d);
  main->show();
  // With the middle window active, closing them in turn makes the area pick a new active window on
  // the way.
  main->ActivateFrame(docs[1]->FirstFrame());
  int looks = 0, stale = 0;
  QObject::connect(main->MdiArea(), &QMdiArea::subWindowActivated, main.get(), [&] {
    // Runs in the middle of a close. While a frame is being destroyed its MdiChildFrame part is
    // already gone, so the dynamic_cast fails and the window counts as stale.
    ++looks;
    // A window being destroyed is a plain subwindow by then.
    if (QMdiSubWindow* w = main->ActiveChild())
      if (!dynamic_cast<MdiChildFrame*>(static_cast<QObject*>(w))) ++stale;
    main->UpdateFrameTitle();
  });
  app->CloseAllDocuments();
  // Without at least one activation the zero below would hold for no reason.
  EXPECT_GT(looks, 0);
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(main->ActiveChild(), nullptr);
  main->hide();
}

// The job's parallel loops take the OMP_NUM_THREADS the user (or a test)
// set; without one, every processor but one.
TEST(BackgroundJobThreads, KeepTheOmpNumThreadsTheUserSet) {
  EnsureQt();
  const QByteArray old = qgetenv("OMP_NUM_THREADS");
  // At least one thread, also on a single processor; with eight processors it is seven.
  const int others = std::max(1, omp_get_num_procs() - 1);
  struct Case {
    const char* env;  // nullptr: unset
    int threads;
  } cases[] = {{"1", 1},     {"3", 3},         {"2,1", 2},    {" 5", 5},     {nullptr, others},
               {"", others}, {"many", others}, {"0", others}, {"-4", others}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env)
      qputenv("OMP_NUM_THREADS", c.env);
    else
      qunsetenv("OMP_NUM_THREADS");
    // The job writes through a reference to this local, so Wait must have returned before it is
    // read or leaves scope.
    std::atomic<int> seen{0};
    // The OpenMP runtime reads the variable itself only once, so a value changed between rounds
    // reaches the loops only because the job's start looks at it again.
    ASSERT_TRUE(
        BackgroundJob::Start("Width", [&](JobControl&) { seen = omp_get_max_threads(); }, {}));
    ASSERT_TRUE(BackgroundJob::Wait(5000));
    EXPECT_EQ(seen, c.threads);
  }
  // A null QByteArray means the variable was unset, an empty one that it was set to nothing; the
  // two are restored differently.
  if (old.isNull())
    qunsetenv("OMP_NUM_THREADS");
  else
    qputenv("OMP_NUM_THREADS", old);
}

}  // namespace
