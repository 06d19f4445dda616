// Halvect: Green's functions per source depth and CAP inversions, started
// with one parameter text ("<input>;Hs=2,5,10 R=...") or from its dialog.
#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <string>

#include "halvect/Halvect.h"
#include "halvect/ui/HalvectDlg.h"
#include "platform/CLocale.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/StallWatchdog.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Halvect"));
  QApplication::setOrganizationName(QStringLiteral("Orveld"));
  platform::UseCNumericLocale();
  // LV_STALL_MS in the environment turns on the stall watchdog.
  platform::StallWatchdog::StartFromEnvironment();
  platform::InstallWindowSeams();
  platform::SetMessageBoxTitle("Halvect");
  // The parameter text is the first argument that is not an option; the
  // mother marks her children with "--child".
  std::string text;
  bool child = false;
  bool found = false;
  const QStringList all = QApplication::arguments();
  for (qsizetype i = 1; i < all.size(); ++i) {
    if (all[i] == QStringLiteral("--child")) {
      child = true;
      continue;
    }
    if (!found && !all[i].startsWith(QLatin1Char('-'))) {
      text = all[i].toStdString();
      found = true;
    }
  }
  CHalvectDlg dlg(ParseHalvectText(text), child);
  // A child's window starts minimized: the mother's window, whose line
  // shows every child's progress and whose Stop ends them all, stays in
  // view instead of under a pile of children's windows.
  if (child) {
    // Shown minimized and run without a modal loop of its own (which would
    // show it again): the program ends with the window's result.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&dlg, &QDialog::finished, &qapp, [](int r) { QCoreApplication::exit(r); });
    dlg.show();
    // Minimized once mapped: a window manager may map a window that asks
    // to start minimized as a normal one.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.showMinimized(); });
    return QApplication::exec();
  }
  dlg.show();
  return dlg.exec();
}
