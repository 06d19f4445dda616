/*
 * Opens documents and web addresses with the desktop's or a named program, and starts programs
 * with arguments. Each public call checks its input first, then hands over to a test hook if one
 * is set, and only otherwise launches anything. Documents mostly go through StartWatched, which
 * reports a late failure in a message box, while Start and StartWithOutput launch detached and
 * learn nothing after the start. Failures return false and fill the optional error text, which is
 * left alone on success.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QUrl>

#include "platform/MessageBox.h"
#include "platform/UrlReader.h"

namespace platform {

namespace {
// The hook is a function-local static, made on first use, so it exists whenever a caller asks for
// it. The reference serves both for setting the hook and for calling it.
Shell::OpenHook& ShellHook() {
  static Shell::OpenHook hook;
  return hook;
}
Shell::StartHook& StartHookRef() {
  static Shell::StartHook hook;
  return hook;
}
void ShellSetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

namespace {
// Runs program on one argument and tells the user when it ends with an
// error. Its standard error goes to a file (no pipe ties it to this
// program), and the process object is never destroyed while it runs: an
// editor left open outlives this program.
bool StartWatched(const QString& program, const QString& argument, const std::string& what,
                  std::string* error) {
  // The process has no parent and owns the temporary file, so deleting the process also removes
  // the file. Early failures delete it here; after a successful start the finished handler does.
  auto* process = new QProcess();
  auto* errors = new QTemporaryFile(process);
  if (!errors->open()) {
    delete process;
    ShellSetError(error, "no room for the program's messages");
    return false;
  }
  // Closing keeps the file on disk, and its name is then given to the child as the place for its
  // error output.
  errors->close();
  process->setProgram(program);
  process->setArguments({argument});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(errors->fileName());
  const std::string name = QFileInfo(program).fileName().toStdString();
  QObject::connect(
      process, &QProcess::finished,
      [process, errors, name, what](int code, QProcess::ExitStatus status) {
        std::string said;
        if (errors->open()) {
          const QByteArray all = errors->readAll();
          QList<QByteArray> lines = all.trimmed().split('\n');
          // Only the last line is shown, cut to 400 bytes: "warning\nno viewer\n" gives "no
          // viewer". With no output the text stays empty and the exit status supplies the reason
          // below.
          said = lines.isEmpty() ? std::string() : lines.back().trimmed().left(400).toStdString();
        }
        // The handler runs inside a signal of this very object, so deletion must wait for the
        // event loop. It comes before the return so that a successful run is freed too.
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0) return;
        // The program's own words win; a silent exit with code 3 reads "it ended with exit code
        // 3".
        std::string why = said.empty() ? (status == QProcess::NormalExit
                                              ? "it ended with exit code " + std::to_string(code)
                                              : std::string("it crashed"))
                                       : said;
        MessageBox::Show(name + " could not open " + what + ": " + why, MB_OK | MB_ICONWARNING);
      });
  process->start();
  // Blocks for at most five seconds. True means only that the program started; a failure to open
  // the document shows up later in the handler, which needs a running event loop.
  if (!process->waitForStarted(5000)) {
    ShellSetError(error, "could not start " + program.toStdString() + ": " +
                             process->errorString().toStdString());
    delete process;
    return false;
  }
  return true;
}
}  // namespace

bool Shell::OpenWith(const std::string& program, const std::string& document, std::string* error) {
  if (program.empty()) {
    ShellSetError(error, "no program given");
    return false;
  }
  QFileInfo info(QString::fromStdString(document));
  if (!info.exists()) {
    ShellSetError(error, "no such file: " + document);
    return false;
  }
  const std::string what = info.absoluteFilePath().toStdString();
  // The hook comes after the document check but before the program is looked up, so a test needs
  // an existing document but no installed program.
  if (ShellHook()) {
    const bool ok = ShellHook()(what);
    if (!ok) ShellSetError(error, "could not open " + document);
    return ok;
  }
  const QString prog = QString::fromStdString(program);
  // A name with a slash is taken as a path, relative to the current folder if not absolute; a bare
  // name is searched for in PATH and gives an empty string when not found.
  const QString resolved = prog.contains('/') ? QFileInfo(prog).absoluteFilePath()
                                              : QStandardPaths::findExecutable(prog);
  if (resolved.isEmpty() || !QFileInfo(resolved).isExecutable()) {
    ShellSetError(error, "program not found: " + program);
    return false;
  }
  return StartWatched(resolved, info.absoluteFilePath(), what, error);
}

void Shell::SetOpenHookForTests(OpenHook hook) { ShellHook() = std::move(hook); }
void Shell::SetStartHookForTests(StartHook hook) { StartHookRef() = std::move(hook); }

bool Shell::Open(const std::string& target, std::string* error) {
  if (target.empty()) {
    ShellSetError(error, "nothing to open");
    return false;
  }
  QUrl url;
  std::string what;
  if (IsWebAddress(target)) {
    // Strict mode rejects a malformed address instead of letting Qt repair it.
    url = QUrl(QString::fromStdString(target), QUrl::StrictMode);
    if (!url.isValid()) {
      ShellSetError(error, "not a valid web address: " + target);
      return false;
    }
    what = target;
  } else {
    QFileInfo info(QString::fromStdString(target));
    if (!info.exists()) {
      ShellSetError(error, "no such file: " + target);
      return false;
    }
    what = info.absoluteFilePath().toStdString();
    // fromLocalFile escapes characters that mean something in an address, so a file called
    // "a#1.txt" is not cut at the '#'.
    url = QUrl::fromLocalFile(info.absoluteFilePath());
  }
  if (ShellHook()) {
    bool ok = ShellHook()(what);
    if (!ok) ShellSetError(error, "could not open " + target);
    return ok;
  }
  if (!QGuiApplication::instance()) {
    // No window system session of our own: hand the name to the desktop's
    // opener as one argument.
    std::string err;
    // This goes through Start, so the start hook applies here as well, and a failure of the opener
    // after its launch is not noticed.
    if (!Start("xdg-open", {what}, "", &err)) {
      ShellSetError(error, "no program could open " + target + ": " + err);
      return false;
    }
    return true;
  }
  // A local document goes to the desktop's opener watched, so that its
  // failure (no program for the kind of file) is told in a message box, not
  // only on standard error.
  if (url.isLocalFile()) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open, control falls through to QDesktopServices below, which also handles web
    // addresses.
    if (!opener.isEmpty()) return StartWatched(opener, url.toLocalFile(), what, error);
  }
  if (!QDesktopServices::openUrl(url)) {
    ShellSetError(error, "no program could open " + target);
    return false;
  }
  return true;
}

bool Shell::Start(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, std::string* error, std::int64_t* processId) {
  return StartWithOutput(program, arguments, workingFolder, {}, error, processId);
}

bool Shell::StartWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, const std::string& outputFile,
                            std::string* error, std::int64_t* processId) {
  if (program.empty()) {
    ShellSetError(error, "no program given");
    return false;
  }
  if (StartHookRef()) {
    // The working folder is checked even with a hook, but the program is not looked up. The hook
    // gets no output file, and processId is not written on this path.
    if (!workingFolder.empty() && !QDir(QString::fromStdString(workingFolder)).exists()) {
      ShellSetError(error, "working folder not found: " + workingFolder);
      return false;
    }
    const bool ok = StartHookRef()(program, arguments, workingFolder);
    if (!ok) ShellSetError(error, "could not start " + program);
    return ok;
  }
  QString prog = QString::fromStdString(program);
  // Resolve the program ourselves so a missing one is reported clearly.
  QString resolved;
  if (prog.contains('/')) {
    QFileInfo info(prog);
    // isFile is needed because a folder can carry the execute permission too.
    if (info.isFile() && info.isExecutable()) resolved = info.absoluteFilePath();
  } else {
    resolved = QStandardPaths::findExecutable(prog);
  }
  if (resolved.isEmpty()) {
    ShellSetError(error, "program not found: " + program);
    return false;
  }
  QString folder = QString::fromStdString(workingFolder);
  if (!folder.isEmpty() && !QDir(folder).exists()) {
    ShellSetError(error, "working folder not found: " + workingFolder);
    return false;
  }
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  qint64 pid = 0;
  QProcess process;
  process.setProgram(resolved);
  process.setArguments(args);
  // An empty folder leaves the child in this program's current folder.
  process.setWorkingDirectory(folder);
  // An existing output file is overwritten, since Qt truncates it by default. With an empty name,
  // as Start passes, the output is not redirected.
  if (!outputFile.empty()) process.setStandardOutputFile(QString::fromStdString(outputFile));
  // The detached child does not depend on the local QProcess, which is destroyed on return while
  // the child runs on.
  if (!process.startDetached(&pid)) {
    ShellSetError(error, "could not start " + program);
    return false;
  }
  if (processId) *processId = pid;
  return true;
}

}  // namespace platform
