#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include "platform/UrlReader.h"

namespace platform {

namespace {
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
    if (!Start("xdg-open", {what}, "", &err)) {
      ShellSetError(error, "no program could open " + target + ": " + err);
      return false;
    }
    return true;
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
  process.setWorkingDirectory(folder);
  if (!outputFile.empty()) process.setStandardOutputFile(QString::fromStdString(outputFile));
  if (!process.startDetached(&pid)) {
    ShellSetError(error, "could not start " + program);
    return false;
  }
  if (processId) *processId = pid;
  return true;
}

}  // namespace platform
