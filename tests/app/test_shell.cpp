// The Lunavex shell: which document type opens which file, start-up, the
// Save As proposal, the look kept in the profile, the file hand-over, the
// reference pages and the online sample list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMimeData>
#include <QDropEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <clocale>
#include <fstream>
#include <map>

#include "../comma_locale.h"
#include "app/DialogList.h"
#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "app/QZ_MultiDocTemplate.h"
#include "app/GeoModelFrame.h"
#include "app/Templates.h"
#include "platform/FileDialog.h"
#include "platform/FileHandOver.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/View.h"
#include "tests/app/app_test_util.h"

using namespace platform;

namespace {

// Binary mode keeps "\r\n" and zero bytes as given. The stream closes on return, so the caller can
// open the file at once.
void ShellWriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// The smallest Coulomb project the module document opens: a map domain and
// no sources.
const char* const kProject =
    "<Lunavex_Coulomb version=\"1.0\">\n<project no=1>\n<memo>\n<title>Empty domain</title>\n"
    "<author>test</author>\n</memo>\n<map>\n<center lo=138.00, la=36.00></center>\n"
    "<x-range unit=km min=-10.0, max=10.0, ngrid=11></x-range>\n"
    "<y-range unit=km min=-10.0, max=10.0, ngrid=11></y-range>\n"
    "<z-range unit=km min=-10.0, max=0.0, ngrid=3, surface=0.0></z-range>\n</map>\n"
    "</project>\n</Lunavex_Coulomb>\n";

// The process id keeps test programs that run side by side from reaching each other's hand-over
// receiver. Within one process the title stays the same, so a test can call this again to address
// the frame that Start made.
std::string UniqueTitle() { return "LunavexTest" + std::to_string(getpid()); }

// A running shell without start-up's splash and command line.
class Shell : public ::testing::Test {
protected:
  // Prepares the surroundings but does not start the program, so a test can first change the
  // profile, the locale or a template row. The profile lives in the temporary folder, which keeps
  // the user's own settings out of the tests and unchanged by them.
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(dir.isValid());
    Profile::SetFolderForTests(dir.path().toStdString());
    Profile::SetProgram("Lunave");
    oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
  }
  // Documents close while their frames still have a main frame. The frame goes before the
  // application because it was built with a plain pointer to it. The application is null in tests
  // that did not call Start. The working directory is moved back before the temporary folder is
  // removed.
  void TearDown() override {
    if (app) app->CloseAllDocuments();
    frame.reset();
    app.reset();
    SetBrowserForTests(nullptr);
    QDir::setCurrent(oldCwd);
    Profile::SetFolderForTests({});
  }
  // Brings the program up in the order the parts build on each other: templates, main frame, then
  // the link from application to frame. When it returns, the frame listens for handed-over files
  // under UniqueTitle(). A test may call it again after resetting frame and app, to see what a
  // next start reads from the profile.
  void Start() {
    app = std::make_unique<CLunaveApp>();
    ASSERT_TRUE(app->RegisterTemplates());
    frame = std::make_unique<CMainFrame>(app.get());
    frame->SetHandOverTitle(UniqueTitle());
    ASSERT_TRUE(frame->OnCreate());
    app->SetMainFrame(frame.get());
  }
  // Creates or replaces a file in the temporary folder and returns its full path. The default
  // content serves tests in which the name decides the outcome.
  std::string File(const std::string& name, const std::string& bytes = "data\n") {
    std::string p = dir.path().toStdString() + "/" + name;
    ShellWriteAll(p, bytes);
    return p;
  }
  // Asks for the match without opening anything, so the file need not exist. The result is the
  // resource id of the winning template, or 0 when there is none.
  int TemplateOf(const std::string& path) {
    DocTemplate* t = app->MatchTemplate(Application::FullPath(path), nullptr);
    return t ? t->ResourceId() : 0;
  }

  // Declared first and so destroyed last, after everything that may still use files in the folder.
  QTemporaryDir dir;
  QString oldCwd;
  std::unique_ptr<CLunaveApp> app;
  std::unique_ptr<CMainFrame> frame;
  MessageRecorder messages;
};

// ------------------------------------------------------------ type matching

TEST(TypeMatch, OneTemplateAnswersNativeForeignOrOpen) {
  QZ_TemplateRow* coulomb = QZ_FindTemplateRow(150);
  QZ_TemplateRow* formation = QZ_FindTemplateRow(134);
  ASSERT_TRUE(coulomb && formation);
  // The templates are built straight from their rows, so this test needs neither an application
  // nor a window.
  auto t150 = QZ_MakeTemplate(*coulomb);
  auto t134 = QZ_MakeTemplate(*formation);
  struct Case {
    QZ_MultiDocTemplate* t;
    const char* path;
    int expected;
  } cases[] = {
      {t150.get(), "C:\\a.b\\file", DocTemplate::yesAttemptForeign},  // the extension is ".b\file"
      {t150.get(), "/data/model.XML", DocTemplate::yesAttemptNative},
      {t150.get(), "/data/model.xml.bak", DocTemplate::yesAttemptForeign},
      {t150.get(), "/data/model", DocTemplate::yesAttemptForeign},
      {t150.get(), "/data/model.", DocTemplate::yesAttemptForeign},
      {t134.get(), "/d/wells.ps0", DocTemplate::yesAttemptNative},
      {t134.get(), "/d/events.LOC", DocTemplate::yesAttemptNative},
      {t134.get(), "/d/notes.txt", DocTemplate::yesAttemptNative},
      {t134.get(), "/d/macro.mac", DocTemplate::yesAttemptNative},  // the last entry of the list
      {t134.get(), "/d/x.tx", DocTemplate::yesAttemptForeign},
      {t134.get(), "/d/x.sav.old", DocTemplate::yesAttemptForeign},
  };
  for (const Case& c : cases) {
    // A value that is not null shows that MatchDocType clears the pointer when no open document
    // matches. It is only compared, not followed.
    Document* open = reinterpret_cast<Document*>(1);
    EXPECT_EQ(c.t->MatchDocType(c.path, open), c.expected) << c.path;
    EXPECT_EQ(open, nullptr) << c.path;
  }
  // Starts as "x" so that the empty answer for part 7 is seen to overwrite it. Part 4 is the
  // extension list that MatchDocType is tested against above.
  std::string s = "x";
  EXPECT_TRUE(t134->GetDocString(s, 7));
  EXPECT_EQ(s, "");
  EXPECT_TRUE(t134->GetDocString(s, 4));
  EXPECT_EQ(s, ".txt;.sav;.xyz;.fqf;.ps0;.loc;.mac");
  // Each ".ext" of the list becomes "*.ext". The joined patterns stand twice, once in the text the
  // user reads and once after the bar as the filter itself.
  EXPECT_EQ(
      t134->DialogFilter(),
      "FQF Input "
      "file(*.txt;*.sav;*.xyz;*.fqf;*.ps0;*.loc;*.mac)|*.txt;*.sav;*.xyz;*.fqf;*.ps0;*.loc;*.mac|");
}

TEST_F(Shell, TheTemplateTableDecidesWhichModuleOpensAFile) {
  Start();
  // The held template is kept apart from these eleven.
  ASSERT_EQ(app->Templates().size(), 11u);
  ASSERT_NE(app->HeldTemplate(), nullptr);
  // The comparison ignores case, as "a.FLD" shows, and looks at the last extension alone. A name
  // that no row claims, such as "a.dat", "noext" or "a.xml.bak", ends up at the Coulomb template,
  // 150.
  struct Case {
    const char* path;
    int id;
  } cases[] = {
      {"a.xml", 150}, {"a.fq", 132},  {"a.txt", 134},     {"a.sav", 134},        {"a.xyz", 134},
      {"a.ps0", 134}, {"a.fqt", 136}, {"a.inv", 144},     {"a.msd", 146},        {"a.lm3", 148},
      {"a.FLD", 148}, {"a.eqt", 170}, {"a.f2d", 152},     {"a.f3d", 154},        {"a.sb1", 166},
      {"a.dat", 150}, {"noext", 150}, {"a.xml.bak", 150}, {"ONLINE#1.xml", 150},  // pseudo names
                                                                                  // take the
                                                                                  // ordinary road
  };
  for (const Case& c : cases) EXPECT_EQ(TemplateOf(c.path), c.id) << c.path;
}

TEST_F(Shell, AFileOpensInItsTemplatesFrameAndASecondOpenActivatesIt) {
  Start();
  std::string path = File("model.fqf", "title=\"Test\"\r\nregion= 0, 1\r\n");
  Document* d = app->OpenDocumentFile(path);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->GetDocTemplate()->ResourceId(), 134);
  // The geological-model frame, whose " Input " page shows the file.
  auto* f = dynamic_cast<QZ_GeoModelFrame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetDoc(), d);
  ASSERT_TRUE(f->GetHtmlPane(0));
  EXPECT_NE(f->GetHtmlPane(0)->toPlainText().toStdString().find("region= 0, 1"), std::string::npos);
  // A formation text without a "<map" section: the module document with no
  // model behind the text.
  EXPECT_NE(dynamic_cast<QZ_Doc*>(d), nullptr);
  EXPECT_EQ(dynamic_cast<QZ_Doc*>(d)->GetModel(), nullptr);
  // A Coulomb project: the document holds its Coulomb model and map.
  Document* other = app->OpenDocumentFile(File("b.xml", kProject));
  ASSERT_TRUE(other);
  auto* project = dynamic_cast<QZ_Doc*>(other);
  ASSERT_TRUE(project);
  EXPECT_NE(project->GetCoulomb(), nullptr);
  EXPECT_NE(project->GetModel(), nullptr);
  EXPECT_NE(project->GetProjection(), nullptr);
  // Not a project: nothing opens.
  {
    // A recorder of its own for this block, so that the refusal is looked for among the messages
    // of this one open.
    MessageRecorder refused;
    EXPECT_EQ(app->OpenDocumentFile(File("c.xml")), nullptr);
    EXPECT_TRUE(refused.Saw("nothing was opened"));
  }
  // The refused file changed nothing: the Coulomb project opened before it is still the active
  // document.
  EXPECT_EQ(frame->ActiveDocument(), other);
  EXPECT_EQ(frame->windowTitle(), "b.xml - Lunavex");
  // The same pointer comes back and its frame is brought forward. The count of two below covers
  // model.fqf and b.xml, so no second copy was made.
  EXPECT_EQ(app->OpenDocumentFile(path), d);
  EXPECT_EQ(frame->ActiveDocument(), d);
  EXPECT_EQ(frame->windowTitle(), "model.fqf - Lunavex");
  EXPECT_EQ(app->Documents().size(), 2u);
}

TEST_F(Shell, AModuleTakesOverItsRowOfTheTable) {
  struct TomoDoc : QZ_Doc {};
  QZ_TemplateRow* row = QZ_FindTemplateRow(146);
  ASSERT_TRUE(row);
  // The row belongs to a table shared by the whole test program, so the old factory is kept to be
  // put back.
  auto keep = row->newDoc;
  row->newDoc = [] { return new TomoDoc(); };
  Start();
  // Restored straight after Start, before anything that could leave the test early. The .msd file
  // below still gets a TomoDoc, which shows that the template took its factory over at
  // registration. Changing the row after Start would therefore come too late.
  row->newDoc = keep;
  Document* d = app->OpenDocumentFile(File("m.msd"));
  EXPECT_NE(dynamic_cast<TomoDoc*>(d), nullptr);
  EXPECT_EQ(dynamic_cast<TomoDoc*>(app->OpenDocumentFile(File("n.f2d"))), nullptr);
}

TEST_F(Shell, DroppedFilesOpenAndTheWindowStateIsKept) {
  Start();
  std::string a = File("drop.f2d"), b = File("drop.msd");
  QMimeData mime;
  // Three addresses are dropped and two documents are expected: the web address is passed over,
  // while the drag as a whole is still accepted.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(a)),
                QUrl::fromLocalFile(QString::fromStdString(b)),
                QUrl(QStringLiteral("https://example.org/not-local.xml"))});
  frame->show();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame.get(), &drop);
  ASSERT_EQ(app->Documents().size(), 2u);
  std::map<std::string, int> opened;
  // Keyed by path, so the check does not depend on the order in which the dropped files were
  // opened.
  for (Document* d : app->Documents()) opened[d->GetPathName()] = d->GetDocTemplate()->ResourceId();
  EXPECT_EQ(opened[a], 152);
  EXPECT_EQ(opened[b], 146);

  // Nothing is stored until the window closes. Closing then both empties the document list and
  // writes geometry and state to the profile.
  EXPECT_TRUE(Profile::GetBinary("Settings", "WindowState").empty());
  frame->resize(640, 480);
  frame->close();
  EXPECT_TRUE(app->Documents().empty());
  EXPECT_FALSE(Profile::GetBinary("Settings", "WindowGeometry").empty());
  EXPECT_FALSE(Profile::GetBinary("Settings", "WindowState").empty());
}

// ------------------------------------------------------------ module rows

namespace {
// Counts how often the row was filled. The table is built once per process, so the count stays 1
// however many tests have used the table before.
int g_springRowFills = 0;
// As a module's own folder registers its row: before the table exists.
const QZ_TemplateRegistration kSpringBlockRow(QZ_TemplateId::SpringBlock, [](QZ_TemplateRow& r) {
  if (r.id == QZ_TemplateId::SpringBlock && !r.held) ++g_springRowFills;
});
int g_lateFills = 0;
}  // namespace

TEST(TemplateRegistration, AModuleSetsItsRowFromItsOwnCode) {
  // Makes sure the table exists, also when this test runs alone.
  QZ_TemplateTable();
  EXPECT_EQ(g_springRowFills, 1);
  // A registration after the table exists applies at once, to its row only.
  QZ_TemplateRegistration late(
      QZ_TemplateId::Coulomb, [](QZ_TemplateRow& r) { g_lateFills += r.held ? 100 : 1; }, true);
  // The third argument, true, picks the held row, which adds 100. The ordinary Coulomb row would
  // have added 1, and both together 101.
  EXPECT_EQ(g_lateFills, 100);
  // No row has this id, so the function is not called and the count stays at 100.
  QZ_TemplateRegistration none(4711, [](QZ_TemplateRow&) { ++g_lateFills; });
  EXPECT_EQ(g_lateFills, 100);
  EXPECT_EQ(g_springRowFills, 1);
}

// ------------------------------------------------------------ a new user's path

namespace {
// Binary mode again, so that a comparison with the written bytes is exact. A file that cannot be
// opened reads as an empty string.
std::string ShellReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Returns the document's first text view in view order, or null when it has none. The document
// keeps the view.
EditView* TextPane(Document* d) {
  for (View* v : d->GetViews())
    if (auto* e = dynamic_cast<EditView*>(v)) return e;
  return nullptr;
}

// Sends the key straight to the widget, so neither focus nor a window system is involved. The
// events are handled before this returns, and the caller can check the document at once.
void Type(QWidget* w, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(w, &release);
}

// Sends enter, move and drop in the order a real drag does. The events hold a plain pointer to
// mime, which therefore has to live until the last one is handled.
void Drop(QWidget* target, const std::string& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}
}  // namespace

TEST_F(Shell, ANewUserOpensEditsSavesAndDropsFilesWithoutLosingBytes) {
  // Under a comma-decimal user locale (when one can be made here) the program
  // still reads and writes numbers in the C locale.
  commalocale::CommaLocale comma;
  Start();
  // With nullptr, setlocale only reports the current setting. The comma locale was put in place
  // before Start, so this sees what the program's start made of it.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  frame->show();
  EXPECT_EQ(frame->StatusText(0), "Ready");

  // A binary file opened through "All Files": read-only, a note, bytes kept.
  std::string sac(632, '\0');
  // As 37 is odd, any 256 bytes in a row hold every byte value once. The start is 0x00, 0x25,
  // 0x4a, so there are zero bytes and bytes that are not valid UTF-8.
  for (size_t i = 0; i < sac.size(); ++i) sac[i] = static_cast<char>((i * 37) & 0xff);
  // The length is given because the literal begins with a zero byte, which would otherwise end it
  // at once.
  sac += std::string("\x00\x00\xc0\x3f\x01\x02\xff\xfe", 8);
  const std::string sacPath = File("wave.sac", sac);
  Document* bin = app->OpenDocumentFile(sacPath);
  ASSERT_TRUE(bin);
  EditView* pane = TextPane(bin);
  ASSERT_TRUE(pane);
  EXPECT_TRUE(pane->IsBinary());
  EXPECT_TRUE(pane->isReadOnly());
  EXPECT_TRUE(pane->toPlainText().startsWith(QString::fromLatin1(EditView::kBinaryNote)));
  // Both keys have to be without effect in the read-only pane. A change let through here would
  // mark the document as modified.
  Type(pane, Qt::Key_X, QStringLiteral("x"));
  Type(pane, Qt::Key_Backspace, QString());
  EXPECT_FALSE(bin->IsModified());
  // Save acts on the active document, so this one is brought forward first. The command reports
  // success and the file still holds its original bytes, not the text shown in the pane.
  frame->ActivateFrame(bin->FirstFrame());
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_SAVE));
  EXPECT_EQ(ShellReadAll(sacPath), sac);

  // A text file: typing a character and deleting it marks the document as
  // changed (tab and caption), and saving writes the very same bytes.
  const std::string text = "a=1.5\r\nb=2\n\tc=\xe6\x97\xa5\r\nlast";
  const std::string textPath = File("model.fq", text);
  Document* doc = app->OpenDocumentFile(textPath);
  ASSERT_TRUE(doc);
  EditView* edit = TextPane(doc);
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->IsBinary());
  frame->ActivateFrame(doc->FirstFrame());
  EXPECT_FALSE(frame->windowTitle().contains(QLatin1Char('*')));
  Type(edit, Qt::Key_X, QStringLiteral("x"));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->FirstFrame()->windowTitle().endsWith(QStringLiteral(" *")));
  EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("model.fq * - ")));
  Type(edit, Qt::Key_Backspace, QString());
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_SAVE));
  EXPECT_EQ(ShellReadAll(textPath), text);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_FALSE(doc->FirstFrame()->windowTitle().contains(QLatin1Char('*')));

  // A file dropped on the text pane opens; its address is not typed in.
  const std::string dropped = File("dropped.f2d", "x=1\n");
  const QString before = edit->toPlainText();
  // In a scrolling text widget the viewport is what receives drops, so the events go there rather
  // than to the pane itself.
  Drop(edit->viewport(), dropped);
  EXPECT_EQ(edit->toPlainText(), before);
  bool opened = false;
  for (Document* d : app->Documents()) opened = opened || d->GetPathName() == dropped;
  EXPECT_TRUE(opened);
  EXPECT_FALSE(doc->IsModified());

  // The sample commands are greyed with a hint until a sample folder is set.
  EXPECT_FALSE(frame->QueryCommand(ID_ONLINE_SAMPLE1).enabled);
  EXPECT_FALSE(frame->QueryCommand(ID_ONLINE_MORE).enabled);
  EXPECT_EQ(frame->Action(ID_ONLINE_SAMPLE1)->statusTip().toStdString(), CLunaveApp::kSamplesHint);

  // The open dialog shows each pattern once and starts in the last folder
  // used; "Working folder..." chooses that folder.
  FileDialogRecorder dialogs;
  // The answer is queued before the command, because the command runs the dialog and needs the
  // reply while it does so. Each dialog shown leaves one entry in requests.
  dialogs.Answer(textPath);
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  dialogs.Cancel();
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  ASSERT_EQ(dialogs.requests.size(), 2u);
  // The first dialog was answered with a file in this folder, so the second one starts there.
  EXPECT_EQ(dialogs.requests[1].initialPath, dir.path().toStdString());
  const QString filters = QtFilter(dialogs.requests[0].filter);
  EXPECT_TRUE(filters.contains(QStringLiteral("FQ Input file (*.fq);;"))) << filters.toStdString();
  EXPECT_TRUE(filters.contains(QStringLiteral("All Files (*)"))) << filters.toStdString();
  // A pattern shown twice would read like "(*.fq) (*.fq)" and contain this sequence.
  EXPECT_FALSE(filters.contains(QStringLiteral(") ("))) << filters.toStdString();
  const std::string work = dir.path().toStdString() + "/work";
  QDir().mkpath(QString::fromStdString(work));
  dialogs.Answer(work);
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_WORKING_FOLDER));
  // This command asks for a folder, not a file. The next open dialog then starts in the chosen
  // folder instead of that of the last file.
  EXPECT_EQ(dialogs.requests.back().kind, FileDialogRequest::Folder);
  dialogs.Cancel();
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_OPEN));
  EXPECT_EQ(dialogs.requests.back().initialPath, work);
}

// ------------------------------------------------------------ start-up

TEST_F(Shell, StartUpWithoutAFileShowsAnEmptyWindowAndWithOneOpensIt) {
  {
    // The block ends this first program before the next one starts under the same hand-over title.
    CLunaveApp a;
    a.SetHandOverTitle(UniqueTitle());
    ASSERT_TRUE(a.InitInstance({}));
    ASSERT_TRUE(a.MainFrame());
    EXPECT_TRUE(a.MainFrame()->isVisible());
    EXPECT_TRUE(a.Documents().empty());
    EXPECT_EQ(a.MainFrame()->StatusPaneCount(), 3);
    EXPECT_EQ(a.FileTable.size(), 1024u);
    EXPECT_EQ(a.CursorResourceId(10), 114);
  }
  std::string path = File("start.sb1", "k=1\n");
  CLunaveApp a;
  a.SetHandOverTitle(UniqueTitle());
  // The option is skipped and does not swallow the path behind it as its value. The path after it
  // is opened, and "other.txt" brings up no second document.
  ASSERT_TRUE(a.InitInstance({"-style", path, "other.txt"}));
  ASSERT_EQ(a.Documents().size(), 1u);
  EXPECT_EQ(a.Documents()[0]->GetPathName(), path);
  EXPECT_EQ(a.Documents()[0]->GetDocTemplate()->ResourceId(), 166);
}

// ------------------------------------------------------------ base document

TEST_F(Shell, SaveAsProposesTheTitleCutAtItsFirstSeparatorWithTheFirstExtension) {
  Start();
  // The title is cut at its first colon, slash or backslash, and the first extension of the
  // template is added: "Lunavex::Coulomb: new" becomes "Lunavex" and then "Lunavex.xml". Template
  // 134 has seven extensions and proposes ".txt", the first. A title without a separator is used
  // whole.
  struct Case {
    int id;
    const char* title;
    const char* proposal;
  } cases[] = {
      {150, "Lunavex::Coulomb: new", "Lunavex.xml"},
      {134, "Lunavex::GeoMap: new", "Lunavex.txt"},
      {152, "run/2", "run.f2d"},
      {146, "C\\model", "C.msd"},
      {166, "plain", "plain.sb1"},
  };
  for (const Case& c : cases) {
    DocTemplate* t = nullptr;
    for (const auto& p : app->Templates())
      if (p->ResourceId() == c.id) t = p.get();
    ASSERT_TRUE(t);
    // An empty path makes a new document, which has no path name yet.
    Document* d = t->OpenDocumentFile({});
    ASSERT_TRUE(d);
    d->SetTitle(c.title);
    FileDialogRecorder dialogs;
    dialogs.Cancel();
    // Cancelling counts as not saved: the result is false and the document still has no path.
    EXPECT_FALSE(d->DoSave({}, true));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].initialPath, c.proposal) << c.title;
    EXPECT_EQ(dialogs.requests[0].title, "Save As");
    EXPECT_EQ(d->GetPathName(), "");
    // A copy of a new document proposes no name.
    dialogs.Cancel();
    EXPECT_FALSE(d->DoSave({}, false));
    EXPECT_EQ(dialogs.requests[1].initialPath, "");
  }
}

TEST_F(Shell, SaveAsWritesTheInputTextAndTheDocumentTakesTheName) {
  Start();
  Document* d = app->OpenDocumentFile(File("in.fq", "a=1\n"));
  ASSERT_TRUE(d);
  std::string target = dir.path().toStdString() + "/out.fq";
  FileDialogRecorder dialogs;
  // The reply is queued before the command that shows the dialog.
  dialogs.Answer(target);
  frame->ActivateFrame(d->FirstFrame());
  EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_SAVE_AS));
  // The document goes on under the new name, and that name also heads the recent files.
  EXPECT_EQ(d->GetPathName(), target);
  std::ifstream f(target, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text, "a=1\n");
  EXPECT_EQ(app->RecentFiles().front(), target);
}

// A view that is not an EditView, for a document whose first view cannot hold the text. The widget
// is a member, so it lives exactly as long as the view.
class PlainView : public View {
public:
  QWidget* Widget() override { return &w; }
  QWidget w;
};

TEST(BaseDocument, SerialisesThroughTheFirstEditViewAndAnswersNoneToEveryQuery) {
  EnsureQtApp();
  QZ_Doc doc;
  PlainView first;
  EditView edit;
  // Attached ahead of the edit view, so Serialize has to look past it to find the text. Both views
  // are declared after the document and are therefore destroyed before it.
  first.AttachDocument(&doc);
  edit.AttachDocument(&doc);
  // The flag gives the direction: false passes these bytes into the view, true fills bytes from
  // it. The "\r\n" has to survive the round trip.
  Archive in{"/x/in.txt", false, "abc\r\ndef"};
  doc.Serialize(in);
  EXPECT_EQ(edit.GetRawText(), "abc\r\ndef");
  Archive out{"/x/out.txt", true, {}};
  doc.Serialize(out);
  EXPECT_EQ(out.bytes, "abc\r\ndef");

  // The base document answers null, false or 0 throughout. A Coulomb project answers GetCoulomb,
  // GetModel and GetProjection with real objects, so a caller has to test the result before using
  // it.
  EXPECT_EQ(doc.GetRunning(), nullptr);
  EXPECT_EQ(doc.GetCausePointSet(), nullptr);
  EXPECT_EQ(doc.GetTargetPointSet(), nullptr);
  EXPECT_EQ(doc.GetCoulombLayer(), nullptr);
  EXPECT_EQ(doc.GetPSdata(), nullptr);
  EXPECT_EQ(doc.GetPSdata2(), nullptr);
  EXPECT_EQ(doc.GetTable(), nullptr);
  EXPECT_EQ(doc.GetMapSettings(), nullptr);
  EXPECT_EQ(doc.GetProjection(), nullptr);
  EXPECT_EQ(doc.GetModel(), nullptr);
  EXPECT_EQ(doc.GetPolygon(), nullptr);
  EXPECT_FALSE(doc.AddObject(nullptr));
  EXPECT_EQ(doc.OnLayerCommand(nullptr, nullptr, 1, nullptr), 0);
  EXPECT_EQ(doc.CreateLayer(nullptr, nullptr, 1), nullptr);
  EXPECT_EQ(doc.GetCoulomb(), nullptr);
  EXPECT_EQ(doc.GetCoulombVyr(), nullptr);
  EXPECT_EQ(doc.GetDem(), nullptr);
  EXPECT_EQ(doc.AddProfileLayer(nullptr, 0, 0, 1, 1, 0, 0, 0, false), nullptr);
  EXPECT_EQ(doc.GetWaveData(), nullptr);
  EXPECT_EQ(doc.AddWaveFiles("*SACS*", 1, 1023, 0, 0), 0);

  // A frame made without a document has to answer these calls as well, with null, 0 or an empty
  // string.
  QZ_Frame f;
  EXPECT_EQ(f.GetDoc(), nullptr);
  EXPECT_EQ(f.GetDataPane(1), nullptr);
  EXPECT_EQ(f.GetGraphPane(1), nullptr);
  EXPECT_EQ(f.GetTpsPane(1), nullptr);
  EXPECT_EQ(f.Get3DPane(1), nullptr);
  EXPECT_EQ(f.GetDocTable(), nullptr);
  EXPECT_EQ(f.GetHtmlPane(1), nullptr);
  EXPECT_EQ(f.GetLayerListPane(), nullptr);
  EXPECT_EQ(f.IsOptionPaneMissing(), 0);
  EXPECT_EQ(f.ReferenceFolder(), "");
}

// ------------------------------------------------------------ main frame

TEST_F(Shell, TheChosenLookIsKeptForTheNextStart) {
  Start();
  EXPECT_EQ(app->m_nAppLook, 5814);  // nothing stored yet
  EXPECT_EQ(frame->QueryCommand(5814).check, 1);
  EXPECT_TRUE(frame->ExecuteCommand(5612));
  // The choice is written to the profile by the command itself, without waiting for the window to
  // close.
  EXPECT_EQ(Profile::GetInt("Settings", "ApplicationLook", 0), 5612);
  EXPECT_EQ(frame->QueryCommand(5612).check, 1);
  EXPECT_EQ(frame->QueryCommand(5814).check, 0);
  // The look ids lie 101 apart, from 5410 to 6218. A number between two of them must not pass as a
  // look merely because it is within the range.
  EXPECT_FALSE(frame->QueryCommand(5500).enabled);  // between the look ids

  app->CloseAllDocuments();
  // Same order as in TearDown, frame before application. The profile folder stays, and the second
  // Start reads the look from it.
  frame.reset();
  app.reset();
  Start();
  EXPECT_EQ(app->m_nAppLook, 5612);
  EXPECT_FALSE(frame->MdiArea()->documentMode());  // framed 3-D tabs of this look
  EXPECT_TRUE(frame->ExecuteCommand(6016));
  EXPECT_TRUE(frame->MdiArea()->documentMode());

  // A stale value from an old profile starts with no look checked.
  Profile::SetInt("Settings", "ApplicationLook", 7777);
  frame.reset();
  app.reset();
  Start();
  for (int id : {5410, 5511, 5612, 5713, 5814, 5915, 6016, 6117, 6218})
    EXPECT_EQ(frame->QueryCommand(id).check, 0);
}

TEST_F(Shell, ReferencesAndHelpOpenOnlyWebAddresses) {
  Start();
  std::vector<std::string> opened;
  // Collects the addresses instead of starting a browser. TearDown takes the function out again.
  SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  // Ends with a slash, and the page names are appended to it as they are.
  Profile::SetString("Settings", "WebBase", "https://help.example.org/lunavex/");

  frame->ExecuteCommand(ID_HELP_HOME);
  frame->ExecuteCommand(ID_HELP_FILES_SUPPORTED);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://help.example.org/lunavex/index.html");
  EXPECT_EQ(opened[1], "https://help.example.org/lunavex/Lunavex_Files.pdf");

  // A frame without a web pane (the Coulomb and faulting frames have one:
  // their "Hints").
  Document* d = app->OpenDocumentFile(File("ref.fq", kProject));
  auto* f = dynamic_cast<QZ_Frame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  f->SetReferenceFolder("https://help.example.org/lunavex/");
  struct Case {
    const char* name;
    int inPane;
    const char* opened;  // what reaches the browser, "" nothing
  } cases[] = {
      {"layers.html", 0, "https://help.example.org/lunavex/layers.html"},
      {"layers.html", 1,
       "https://help.example.org/lunavex/layers.html"},  // no web pane in this frame
      {"https://other.example.org/page.html", 1, "https://other.example.org/page.html"},
      {"HTTPS://other.example.org/p", 0,
       "https://help.example.org/lunavex/HTTPS://other.example.org/p"},  // "http" is case-sensitive
      {"\\\\server\\share\\http_tool.exe", 0, ""},  // holds "http" but is no address
      {"file:///bin/sh#http", 0, ""},
      {"http-notes.txt", 1, ""},
      {"http://", 0, ""},
  };
  for (const Case& c : cases) {
    // Emptied for each case, since the checks below expect exactly one address or none.
    opened.clear();
    f->OpenReference(c.name, c.inPane);
    if (*c.opened) {
      ASSERT_EQ(opened.size(), 1u) << c.name;
      EXPECT_EQ(opened[0], c.opened);
    } else {
      EXPECT_TRUE(opened.empty()) << c.name;
    }
    EXPECT_EQ(frame->StatusText(1), c.name);  // the name, not the composed address
  }

  // A relative name with a web pane goes to the pane.
  QZ_TemplateRow row = *QZ_FindTemplateRow(150, true);
  auto held = QZ_MakeTemplate(row);
  Document* hd = held->OpenDocumentFile({});
  auto* hf = dynamic_cast<QZ_Frame*>(hd->FirstFrame());
  ASSERT_TRUE(hf && hf->GetHtmlPane(0));
  // A local folder this time: the pane loads the file itself and nothing reaches the browser.
  hf->SetReferenceFolder(dir.path().toStdString() + "/");
  File("hint.html", "<p>hint</p>");
  opened.clear();
  hf->OpenReference("hint.html", 1);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(hf->GetHtmlPane(0)->LocationUrl(), dir.path().toStdString() + "/hint.html");
  EXPECT_EQ(frame->StatusText(1), "hint.html");
  // The document is closed here because its template is a local of this test and goes away when
  // the test ends.
  hd->OnCloseDocument();
}

TEST_F(Shell, ModulesWriteToTheStatusPanes) {
  Start();
  Document* d = app->OpenDocumentFile(File("s.f3d"));
  auto* f = dynamic_cast<QZ_Frame*>(d->FirstFrame());
  ASSERT_TRUE(f);
  f->ShowStatusText("step 3/100", 0);
  f->ShowStatusText("x=1.5 km", 2);
  // The window has three panes, 0 to 2. A number beyond them is ignored and does not end up in
  // another pane.
  f->ShowStatusText("ignored", 5);
  EXPECT_EQ(frame->StatusText(0), "step 3/100");
  EXPECT_EQ(frame->StatusText(2), "x=1.5 km");
  EXPECT_EQ(frame->StatusText(1), "");
}

// ------------------------------------------------------------ hand-over

TEST(HandOverWire, MessagesDecodeOnlyWhenWhole) {
  std::string m = EncodeHandOver(1, "/tmp/a.xml");
  HandOverMessage out;
  EXPECT_EQ(DecodeHandOver(m, out), HandOverParse::Complete);
  EXPECT_EQ(out.tag, 1u);
  // The data starts after twelve bytes of header, so the 14 bytes tried below hold the header and
  // two characters of the path. Such a message is waited for, while one byte too many makes it
  // malformed.
  EXPECT_EQ(out.data, "/tmp/a.xml");
  EXPECT_EQ(DecodeHandOver(m.substr(0, 3), out), HandOverParse::Incomplete);
  EXPECT_EQ(DecodeHandOver(m.substr(0, 14), out), HandOverParse::Incomplete);
  EXPECT_EQ(DecodeHandOver(m + "x", out), HandOverParse::Malformed);
  // Also 14 bytes long, like the incomplete message above, but its opening bytes are wrong. It is
  // refused at once instead of waiting for more.
  EXPECT_EQ(DecodeHandOver("GET / HTTP/1.0", out), HandOverParse::Malformed);
  std::string big = m.substr(0, 8);
  // The length is stored low byte first: 0x01 + 0x10 * 256 = 4097. The refusal comes from the
  // header alone, before any data has arrived.
  big += std::string("\x01\x10\x00\x00", 4);  // 4097 bytes announced
  EXPECT_EQ(DecodeHandOver(big, out), HandOverParse::Malformed);
  // n bytes give at most n characters; a zero byte ends the path early.
  EXPECT_EQ(HandOverPath({1, std::string("/a/b.xml\0/c", 11)}), "/a/b.xml");
  EXPECT_EQ(HandOverPath({1, "/a/b"}), "/a/b");
}

// The second process of the hand-over test (skipped when run on its own).
TEST(HandOverSender, SendsTheFileNamedByTheEnvironment) {
  // RunSender sets both variables. In an ordinary run they are missing and the test is skipped. In
  // the child the result of Send decides the exit code that the parent reads.
  const char* title = std::getenv("LV_HANDOVER_TITLE");
  const char* path = std::getenv("LV_HANDOVER_PATH");
  if (!title || !path) GTEST_SKIP() << "the second process of Shell.HandOverFromAnotherProcess";
  EnsureQtApp();
  EXPECT_TRUE(FileHandOver::Send(title, path, false));
}

// Starts this same test program again, limited to the sender test. The parent waits in an event
// loop because its own frame is the receiver: a blocking wait would keep it from answering the
// child. Returns the child's exit code, 0 when the sender test passed, or -1 when the child
// crashed or had to be stopped after 20 seconds.
int RunSender(const std::string& title, const std::string& path) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LV_HANDOVER_TITLE", QString::fromStdString(title));
  env.insert("LV_HANDOVER_PATH", QString::fromStdString(path));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  QEventLoop loop;
  QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HandOverSender.*"});
  loop.exec();
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// One raw exchange with a running receiver, served by this process's loop.
int Exchange(const std::string& title, const std::string& bytes) {
  // The receiver runs on this same thread, so both ends make progress only while the loop below
  // runs. The result is the first byte answered, '1' for taken and '0' for refused, or -1 when the
  // connection fails, closes or stays silent for 8 seconds.
  QLocalSocket s;
  int answer = -1;
  QEventLoop loop;
  QObject::connect(&s, &QLocalSocket::connected,
                   [&] { s.write(bytes.data(), static_cast<qint64>(bytes.size())); });
  QObject::connect(&s, &QLocalSocket::readyRead, [&] {
    QByteArray a = s.read(1);
    // Read as unsigned, so that a byte of 0xFF becomes 255 and is not mistaken for the -1 of no
    // answer.
    if (!a.isEmpty()) answer = static_cast<unsigned char>(a[0]);
    loop.quit();
  });
  QObject::connect(&s, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&s, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(8000, &loop, &QEventLoop::quit);
  s.connectToServer(QString::fromStdString(FileHandOver::ServerName(title)));
  loop.exec();
  return answer;
}

TEST_F(Shell, HandOverFromAnotherProcessOpensTheFileOnce) {
  Start();
  ASSERT_TRUE(frame->HandOver()->IsListening());
  std::string path = File("mesh.xml", kProject);
  ASSERT_EQ(RunSender(UniqueTitle(), path), 0);
  // The sender gets its answer before the file is opened, so the pending events have to run before
  // the document list is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(app->Documents().size(), 1u);
  EXPECT_EQ(app->Documents()[0]->GetPathName(), path);
  EXPECT_EQ(app->Documents()[0]->GetDocTemplate()->ResourceId(), 150);
  // The same file handed over again is activated, not opened twice.
  ASSERT_EQ(RunSender(UniqueTitle(), path), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(app->Documents().size(), 1u);
  // Both messages count as accepted, although the second one only brought the open document
  // forward.
  EXPECT_EQ(frame->HandOver()->Accepted(), 2);
}

TEST_F(Shell, HandOverRefusesMalformedMessagesAndAnythingButAFile) {
  Start();
  std::string good = File("good.xml", kProject);
  std::string title = UniqueTitle();
  // Each entry fails for one reason. With trailing bytes the path is good but the message is
  // longer than announced. With a zero byte in front the path ends before its first character and
  // is empty.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not our protocol", "GET /index.html HTTP/1.0\r\n\r\n"},
      {"another tag", EncodeHandOver(2, good)},
      {"relative path", EncodeHandOver(1, "good.xml")},
      {"a folder", EncodeHandOver(1, dir.path().toStdString())},
      {"no such file", EncodeHandOver(1, dir.path().toStdString() + "/none.inv")},
      {"empty", EncodeHandOver(1, "")},
      {"trailing bytes", EncodeHandOver(1, good) + "rm -rf"},
      {"zero byte first", EncodeHandOver(1, std::string("\0", 1) + good)},
  };
  for (const Case& c : cases) {
    // The answer is the character '0', not the number 0.
    EXPECT_EQ(Exchange(title, c.bytes), '0') << c.what;
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->Documents().empty()) << c.what;
  }
  // The text before a zero byte is the path.
  EXPECT_EQ(Exchange(title, EncodeHandOver(1, good + std::string("\0junk", 5))), '1');
  QCoreApplication::processEvents();
  ASSERT_EQ(app->Documents().size(), 1u);
  EXPECT_EQ(app->Documents()[0]->GetPathName(), good);
  // One refusal for each case. The good message just sent must not have added to it.
  EXPECT_EQ(frame->HandOver()->Refused(), static_cast<int>(std::size(cases)));
  // The receiving side answers true for other tags and opens only tag 1.
  EXPECT_TRUE(frame->OnCopyData(7, good));
  EXPECT_EQ(app->Documents().size(), 1u);
  // The sender is answered before the file opens (opening may ask the user
  // something): a file that then does not open (a catalogue without events)
  // was taken, and the reason is shown here.
  const size_t shown = messages.texts.size();
  EXPECT_EQ(Exchange(title, EncodeHandOver(1, File("empty.eqt", ""))), '1');
  QCoreApplication::processEvents();
  EXPECT_EQ(app->Documents().size(), 1u);
  EXPECT_GT(messages.texts.size(), shown);
}

TEST(HandOverName, IsPerTitleAndUserAndSafeAsASocketName) {
  std::string a = FileHandOver::ServerName("Lunavex");
  std::string b = FileHandOver::ServerName("Lunavex_Map");
  EXPECT_NE(a, b);
  // The user id is part of the name, so two users on one machine do not share a receiver.
  EXPECT_NE(a.find(std::to_string(getuid())), std::string::npos);
  // A slash in the title must not reach the name, where it could point to another folder.
  EXPECT_EQ(FileHandOver::ServerName("../x y").find('/'), std::string::npos);
}

TEST(HandOverName, IsPerDisplay) {
  // Copies, kept so that the tests that follow see the environment as it was. An unset variable
  // reads as empty, which is why DISPLAY is unset again below rather than set to nothing.
  const QByteArray oldDisplay = qgetenv("DISPLAY"), oldWayland = qgetenv("WAYLAND_DISPLAY");
  // Taken away so that the two names can differ through DISPLAY alone.
  qunsetenv("WAYLAND_DISPLAY");
  qputenv("DISPLAY", ":57");
  const std::string first = FileHandOver::ServerName("Lunavex");
  qputenv("DISPLAY", ":58.0");
  const std::string second = FileHandOver::ServerName("Lunavex");
  EXPECT_NE(first, second);
  EXPECT_EQ(second.find('/'), std::string::npos);
  EXPECT_EQ(second.find(':'), std::string::npos);
  if (oldDisplay.isEmpty())
    qunsetenv("DISPLAY");
  else
    qputenv("DISPLAY", oldDisplay);
  if (!oldWayland.isEmpty()) qputenv("WAYLAND_DISPLAY", oldWayland);
}

// ------------------------------------------------------------ online samples

TEST_F(Shell, SampleListEntriesComeFromKeysAnywhereInTheLine) {
  std::string list = File("SampleList.txt",
                          "# online samples\r\n"
                          "file=Test_dike.xml title=Dike\r\n"
                          "title=\"Niigata 2004\" file=\"niigata/chuetsu.xml\"\r\n"
                          "file=no_title.xml\r\n"
                          "\r\n"
                          "file=../../etc/passwd title=Escape\r\n"
                          "file=/etc/passwd title=Absolute\r\n"
                          "file=https://elsewhere.example/x.xml title=Elsewhere\r\n"
                          "[END]\r\n"
                          "file=after_end.xml title=After\r\n");
  EnsureQtApp();
  CDialogList dlg;
  // Kept are the dike, the Niigata entry and the one without a title. The path that climbs out of
  // the folder, the absolute path, the full web address and the line after "[END]" are left out.
  EXPECT_EQ(dlg.ReadList(list), 3);
  ASSERT_EQ(dlg.Entries().size(), 3u);
  EXPECT_EQ(dlg.Entries()[0].file, "Test_dike.xml");
  EXPECT_EQ(dlg.Entries()[0].title, "Dike");
  EXPECT_EQ(dlg.Entries()[1].file, "niigata/chuetsu.xml");
  EXPECT_EQ(dlg.Entries()[1].title, "Niigata 2004");  // a quoted value ends at its quote
  EXPECT_EQ(dlg.Entries()[2].title, "");
  // Selects the first entry, whose title is then shown.
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.TitleText(), "Dike");
  dlg.Select(1);
  EXPECT_EQ(dlg.TitleText(), "Niigata 2004");
  // The chosen file is that of the entry selected at this moment.
  dlg.accept();
  EXPECT_EQ(dlg.ChosenFile(), "niigata/chuetsu.xml");

  CDialogList none;
  EXPECT_EQ(none.ReadList(dir.path().toStdString() + "/missing.txt"), 0);
  none.OnInitDialog();
  EXPECT_EQ(none.TitleText(), "");
  // With no entries there is nothing selected, and accepting has to give an empty name instead of
  // reaching into the empty list.
  none.accept();
  EXPECT_EQ(none.ChosenFile(), "");
}

TEST_F(Shell, SamplesComeOnlyFromAnHttpsFolder) {
  EXPECT_EQ(CDialogList::SampleAddress("Test_dike.xml").rfind("https://", 0), 0u);
  Profile::SetString("Settings", "SampleFolder", "http://plain.example.org/s");
  EXPECT_EQ(CLunaveApp::SampleFolderAddress().rfind("https://", 0), 0u);
  Profile::SetString("Settings", "SampleFolder", "https://mirror.example.org/s");
  // The folder is stored without a slash at its end, so one is put in between. Subfolders in the
  // name are kept.
  EXPECT_EQ(CDialogList::SampleAddress("a/b.xml"), "https://mirror.example.org/s/a/b.xml");
  EXPECT_EQ(CDialogList::ListAddress(), "https://mirror.example.org/s/SampleList.txt");
  // A name that climbs out of the folder gives no address at all, shown by the empty string.
  EXPECT_EQ(CDialogList::SampleAddress("../b.xml"), "");
}

}  // namespace
