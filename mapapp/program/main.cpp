// Lunavex_Map: maps made of layers.
#include <QApplication>
#include <QDir>
#include <string>
#include <vector>

#include "mapapp/ui/MapApp.h"
#include "platform/CLocale.h"
#include "platform/ui/QtSeams.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lunavex_Map"));
  QApplication::setOrganizationName(QStringLiteral("Orveld"));
  platform::UseCNumericLocale();
  std::vector<std::string> args;
  const QStringList all = QApplication::arguments();  // Qt's own options removed
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  platform::InstallWindowSeams();
  // Started without a file, the map files beside the program are offered;
  // when there are none, those of the working folder (scripts/run starts the
  // program in the source tree's samples).
  std::string folder = QCoreApplication::applicationDirPath().toStdString() + "/";
  if (CLunavex_MapApp::MapFilesOf(folder).empty()) folder = QDir::currentPath().toStdString() + "/";
  CLunavex_MapApp app;
  if (!app.InitInstance(args, folder)) return 1;
  return qapp.exec();
}
