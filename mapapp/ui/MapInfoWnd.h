#pragma once
// The watch over the map program's information window and its start-up
// splash: the time-out and the key and mouse presses that close them.
#include <QObject>
#include <QPointer>
#include <QTimer>

class CAbout;
class CLunavex_MapApp;
class QSplashScreen;

class CMapInfoWatch : public QObject {
public:
  explicit CMapInfoWatch(CLunavex_MapApp* app);
  ~CMapInfoWatch() override;

  // Watches the presses while the info window or the splash is shown.
  void Watch();
  void Unwatch();
  // The time-out check after `ms` milliseconds.
  void CheckAfter(int ms);

  QPointer<CAbout> info;
  QPointer<QSplashScreen> splash;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  CLunavex_MapApp* app_;
  QTimer timer_;
  bool watching_ = false;
};
