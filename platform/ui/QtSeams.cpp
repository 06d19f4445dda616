/*
 * Puts Qt windows behind the platform's message box, file dialog and wait cursor, and adds two
 * helpers for dialogs. InstallWindowSeams registers the two handler objects and the cursor hooks;
 * from then on the handlers turn a request's flags and filter strings into Qt settings and the
 * user's choice back into the platform's ids and paths. A request from another thread opens no
 * window: it is logged and answered as if dismissed.
 */
#include "platform/ui/QtSeams.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <algorithm>

#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"

namespace platform {
namespace {

// The active window may itself be a dialog, and a box opened from it then stays in front of that
// dialog. It is null when no window of the program is active; the box then has no parent.
QWidget* DialogParent() { return QApplication::activeWindow(); }

// A box or dialog asked for by a job on the worker thread cannot open there
// (widgets live on the window's thread): the question goes to the log and
// takes the answer of a closed box, a cancelled dialog.
bool OffWindowThread() {
  // Without an application object there is no window thread to compare with, and the answer is
  // false.
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() != app->thread();
}

// The string is built on first use, so a title can be set even while other static objects are
// still being constructed.
std::string& TitleOfBoxes() {
  static std::string title;
  return title;
}

class QtMessageBox : public MessageBoxHandler {
public:
  int Show(const std::string& text, const std::string& caption, unsigned type) override {
    if (OffWindowThread()) {
      int answer = IDOK;
      // The type packs button set, icon and default button into one number, so each part is masked
      // out before it is compared. A yes/no question with an icon still lands on MB_YESNO here and
      // is answered IDNO, so a job does not go ahead on a consent nobody gave.
      switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_RETRYCANCEL:
        case MB_YESNOCANCEL: answer = IDCANCEL; break;
        case MB_YESNO: answer = IDNO; break;
        case MB_ABORTRETRYIGNORE: answer = IDABORT; break;
        default: break;
      }
      Log(LogLevel::Warning, "%s (asked during a computation; not shown, answered %s)",
          text.c_str(),
          answer == IDOK   ? "OK"
          : answer == IDNO ? "No"
                           : "Cancel");
      return answer;
    }
    QMessageBox box(DialogParent());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption.empty() ? MessageBoxTitle() : caption));
    switch (type & MB_ICONMASK) {
      case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    struct B {
      QMessageBox::StandardButton b;
      int id;
    };
    // The order in this list decides the default button, not the place on screen, which Qt picks
    // by the desktop's custom.
    std::vector<B> bs;
    switch (type & MB_TYPEMASK) {
      case MB_OKCANCEL: bs = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
      case MB_ABORTRETRYIGNORE:
        bs = {{QMessageBox::Abort, IDABORT},
              {QMessageBox::Retry, IDRETRY},
              {QMessageBox::Ignore, IDIGNORE}};
        break;
      case MB_YESNOCANCEL:
        bs = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      case MB_YESNO: bs = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
      case MB_RETRYCANCEL:
        bs = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
      default: bs = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : bs) all |= b.b;
    box.setStandardButtons(all);
    // MB_YESNO with MB_DEFBUTTON2 makes index 1, No, the default, so Enter answers IDNO. A box
    // with a single button keeps index 0 whatever the flag says.
    size_t def = (type & MB_DEFBUTTON2) && bs.size() > 1 ? 1 : 0;
    box.setDefaultButton(bs[def].b);
    int r = box.exec();
    for (const B& b : bs)
      if (r == b.b) return b.id;
    // Closed by the window's close button: the cancelling answer.
    for (const B& b : bs)
      if (b.id == IDCANCEL || b.id == IDNO) return b.id;
    return bs.back().id;
  }
};

}  // namespace

// "Text (*.txt)|*.txt;*.dat|All (*.*)|*.*||" -> "Text (*.txt *.dat);;All (*)".
// A name that already ends with its patterns in parentheses (as the document
// strings' names do) shows them once, in the form the dialog reads.
QString QtFilter(const std::string& classic, std::vector<QString>* each) {
  // In the example above, "Text (*.txt)" is cut to "Text" and then gets both patterns. A name such
  // as "Data (old)" keeps its parentheses, since they hold no star. The optional list receives the
  // same entries one by one, in order, so that a chosen filter can be traced back to its position.
  QStringList parts;
  for (const auto& [name, pats] : FileDialog::ParseFilter(classic)) {
    QStringList ps = QString::fromStdString(pats).split(';', Qt::SkipEmptyParts);
    for (QString& p : ps) {
      p = p.trimmed();
      // Taken literally as a wildcard, *.* would leave out names without a dot.
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    QString n = QString::fromStdString(name).trimmed();
    if (n.endsWith(QLatin1Char(')'))) {
      qsizetype open = n.lastIndexOf(QLatin1Char('('));
      if (open >= 0 && n.mid(open).contains(QLatin1Char('*'))) n = n.left(open).trimmed();
    }
    QString f = n + QStringLiteral(" (") + ps.join(' ') + QStringLiteral(")");
    parts << f;
    if (each) each->push_back(f);
  }
  return parts.join(QStringLiteral(";;"));
}

namespace {

class QtFileDialog : public FileDialogHandler {
public:
  FileDialogResult Ask(const FileDialogRequest& req) override {
    if (OffWindowThread()) {
      Log(LogLevel::Warning, "%s (asked during a computation; not shown, cancelled)",
          req.title.c_str());
      return {};
    }
    QFileDialog dlg(DialogParent(), QString::fromStdString(req.title));
    // Wide enough for the name, size, type and date columns.
    dlg.setViewMode(QFileDialog::Detail);
    dlg.resize(std::max(dlg.width(), 900), std::max(dlg.height(), 560));
    std::vector<QString> filters;
    QString f = QtFilter(req.filter, &filters);
    if (!f.isEmpty()) dlg.setNameFilter(f);
    // A folder is simply opened. For anything else, say "/data/run1.dat", the dialog opens in
    // "/data" if that exists and proposes "run1.dat", whether or not the file is there yet.
    if (!req.initialPath.empty()) {
      QFileInfo fi(QString::fromStdString(req.initialPath));
      if (fi.isDir()) {
        dlg.setDirectory(fi.absoluteFilePath());
      } else {
        if (fi.dir().exists()) dlg.setDirectory(fi.dir());
        dlg.selectFile(fi.fileName());
      }
    }
    switch (req.kind) {
      case FileDialogRequest::Open:
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(req.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        break;
      case FileDialogRequest::Save:
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt adds the suffix only to a name typed without one.
        if (!req.defaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(req.defaultExt));
        if (!req.confirmOverwrite) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        break;
      case FileDialogRequest::Folder:
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    FileDialogResult r;
    if (dlg.exec() != QDialog::Accepted) return r;
    for (const QString& s : dlg.selectedFiles()) r.paths.push_back(s.toStdString());
    r.ok = !r.paths.empty();
    QString chosen = dlg.selectedNameFilter();
    // The index counts from 1, so the second filter gives 2. If the dialog's filter matches no
    // entry, the index keeps its initial value.
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == chosen) r.filterIndex = static_cast<int>(i) + 1;
    return r;
  }
};

// Both handlers live until the program ends, so the pointers handed out by InstallWindowSeams stay
// valid, and RemoveWindowSeams can tell its own by address.
QtMessageBox g_box;
QtFileDialog g_dialog;

// Qt keeps override cursors on a stack, so each begin needs its end. Both make the same thread
// test, so a pair called from one thread either pushes and pops or does nothing at all.
void BeginWait() {
  if (!OffWindowThread()) QApplication::setOverrideCursor(Qt::WaitCursor);
}
void EndWait() {
  if (!OffWindowThread()) QApplication::restoreOverrideCursor();
}

}  // namespace

void SetMessageBoxTitle(const std::string& title) { TitleOfBoxes() = title; }

// Falls back from the title set to the application name and then to the profile's program name.
// The fallback is worked out anew on each call, so a later change of the application name is
// picked up.
const std::string& MessageBoxTitle() {
  std::string& title = TitleOfBoxes();
  if (title.empty()) {
    // The settings key of a program may differ from its name ("Lunave").
    static std::string fallback;
    fallback = QCoreApplication::applicationName().toStdString();
    if (fallback.empty()) fallback = Profile::Program();
    return fallback;
  }
  return title;
}

void InstallWindowSeams() {
  MessageBox::SetHandler(&g_box);
  FileDialog::SetHandler(&g_dialog);
  WaitCursor::SetHooks(&BeginWait, &EndWait);
}

// A handler that someone else has put in place since is left alone.
void RemoveWindowSeams() {
  if (MessageBox::Handler() == &g_box) MessageBox::SetHandler(nullptr);
  if (FileDialog::Handler() == &g_dialog) FileDialog::SetHandler(nullptr);
  WaitCursor::SetHooks(nullptr, nullptr);
}

}  // namespace platform

namespace platform {
// With a seam, the dialog is not executed; the seam drives it instead. IDOK then needs both closed
// set to true and an accepted result. Both are reset first, so neither a leftover from an earlier
// run nor a seam that does nothing can pass for an OK.
int RunModal(QDialog& dialog, bool& closed, const std::function<void()>& seam) {
  closed = false;
  dialog.setResult(QDialog::Rejected);
  if (seam) {
    seam();
    return closed && dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  }
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
}  // namespace platform

namespace platform {
bool ReadNumberEdit(QLineEdit* edit, double lo, double hi, double& out) {
  bool ok = false;
  // The C locale makes "2.5" read the same on a desktop that writes decimals with a comma.
  const double v = QLocale::c().toDouble(edit->text().trimmed(), &ok);
  if (!ok) {
    MessageBox::Show("Please enter a number.", MB_OK | MB_ICONEXCLAMATION);
  } else if (!(v >= lo && v <= hi)) {
    // The limits themselves are allowed: with 0 and 10, "10" passes and "10.5" does not. The
    // negated test also turns away a NaN, for which both comparisons are false.
    MessageBox::Format(MB_OK | MB_ICONEXCLAMATION, "Please enter a number between %g and %g.", lo,
                       hi);
    ok = false;
  }
  if (!ok) {
    // The field is ready to be typed over, and out keeps its old value, so the caller can simply
    // leave its dialog open.
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  out = v;
  return true;
}
}  // namespace platform
