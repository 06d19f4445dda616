// Lunavex: the analysis workbench.
#include <QApplication>
#include <string>
#include <vector>

#include "app/LunaveApp.h"
#include "platform/ui/QtSeams.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lunavex"));
  QApplication::setOrganizationName(QStringLiteral("Orveld"));
  std::vector<std::string> args;
  const QStringList all = QApplication::arguments();  // Qt's own options removed
  for (qsizetype i = 1; i < all.size(); ++i) args.push_back(all[i].toStdString());
  // A file named while the program runs already becomes a document there.
  const int handedOver = CLunaveApp::HandOverToRunning(args);
  if (handedOver >= 0) return handedOver;
  platform::InstallWindowSeams();
  CLunaveApp app;
  if (!app.InitInstance(args)) return 1;
  return qapp.exec();
}
