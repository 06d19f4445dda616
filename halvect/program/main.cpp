// Halvect: Green's functions per source depth and CAP inversions, started
// with one parameter text ("<input>;Hs=2,5,10 R=...") or from its dialog.
#include <QApplication>
#include <QStringList>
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
  dlg.show();
  return dlg.exec();
}
