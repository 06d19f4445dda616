// The map program's small modeless information window (the About text and
// the "Loading..." notices) and the splash picture at start-up.
#include "mapapp/ui/MapInfoWnd.h"

#include <QApplication>
#include <QEvent>
#include <QSplashScreen>
#include <QWidget>
#include <QWindow>
#include <chrono>

#include "app/AboutBox.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"

int CLunavex_MapApp::infoWindowMs = 3000;
bool CLunavex_MapApp::showSplash = true;

namespace {
std::uint32_t TickCount() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool IsPress(QEvent::Type t) {
  return t == QEvent::KeyPress || t == QEvent::MouseButtonPress ||
         t == QEvent::MouseButtonDblClick || t == QEvent::NonClientAreaMouseButtonPress ||
         t == QEvent::NonClientAreaMouseButtonDblClick;
}

// True when the object is the window w, one of its widgets or its native
// window.
bool BelongsTo(QObject* o, QWidget* w) {
  if (!w || !o) return false;
  if (auto* widget = qobject_cast<QWidget*>(o)) return widget == w || w->isAncestorOf(widget);
  if (auto* window = qobject_cast<QWindow*>(o)) return window == w->windowHandle();
  return false;
}
}  // namespace

CMapInfoWatch::CMapInfoWatch(CLunavex_MapApp* app) : app_(app) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { app_->OnIdle(); });
}

CMapInfoWatch::~CMapInfoWatch() {
  Unwatch();
  delete splash.data();
  delete info.data();
}

void CMapInfoWatch::Watch() {
  if (watching_ || !qApp) return;
  qApp->installEventFilter(this);
  watching_ = true;
}

void CMapInfoWatch::Unwatch() {
  if (!watching_) return;
  if (qApp) qApp->removeEventFilter(this);
  watching_ = false;
}

void CMapInfoWatch::CheckAfter(int ms) { timer_.start(ms < 0 ? 0 : ms); }

bool CMapInfoWatch::eventFilter(QObject* watched, QEvent* e) {
  if (!IsPress(e->type())) return false;
  // The splash goes away at the first press.
  if (splash) {
    splash->close();
    splash->deleteLater();
    splash = nullptr;
  }
  if (info) {
    if (BelongsTo(watched, info)) {
      // A press on the info window itself: it closes at the next turn.
      app_->ExpireInfoWindow();
    } else {
      app_->CloseInfoWindow();
    }
  }
  if (!info && !splash) Unwatch();
  return false;  // the press is processed as usual
}

// ---- the application's side ----

void CLunavex_MapApp::ShowInfoWindow(const std::string& text, const std::string& picture) {
  CloseInfoWindow();
  if (!infoWatch_) infoWatch_ = std::make_unique<CMapInfoWatch>(this);
  auto* wnd = new CAbout(text, picture, mainFrame_);
  wnd->setAttribute(Qt::WA_ShowWithoutActivating);
  wnd->setObjectName(QStringLiteral("MapInfoWindow"));
  infoWatch_->info = wnd;
  wnd->ShowModeless();
  infoShownTick_ = TickCount();
  infoWatch_->Watch();
  infoWatch_->CheckAfter(infoWindowMs);
}

void CLunavex_MapApp::CloseInfoWindow() {
  if (!infoWatch_ || !infoWatch_->info) return;
  CAbout* wnd = infoWatch_->info;
  infoWatch_->info = nullptr;
  wnd->hide();
  delete wnd;
  if (!infoWatch_->splash) infoWatch_->Unwatch();
}

CAbout* CLunavex_MapApp::InfoWindow() const {
  return infoWatch_ ? infoWatch_->info.data() : nullptr;
}

void CLunavex_MapApp::ExpireInfoWindow() {
  infoShownTick_ -= std::uint32_t(infoWindowMs);
  if (infoWatch_) infoWatch_->CheckAfter(0);
}

bool CLunavex_MapApp::OnIdle() {
  if (!InfoWindow()) return false;
  const std::uint32_t passed = TickCount() - infoShownTick_;
  if (passed >= std::uint32_t(infoWindowMs)) {
    CloseInfoWindow();
    return false;
  }
  // Not yet: look again when the time is up.
  infoWatch_->CheckAfter(int(std::uint32_t(infoWindowMs) - passed));
  return true;
}

void CLunavex_MapApp::ShowSplash() {
  if (!infoWatch_) infoWatch_ = std::make_unique<CMapInfoWatch>(this);
  if (infoWatch_->splash) return;
  auto* splash = new QSplashScreen(QPixmap::fromImage(CAbout::SplashPicture()));
  splash->setObjectName(QStringLiteral("MapSplash"));
  infoWatch_->splash = splash;
  splash->show();
  infoWatch_->Watch();
  // It goes away after 15 ms (or at the first press).
  QTimer::singleShot(15, splash, [this, splash] {
    splash->close();
    splash->deleteLater();
    if (infoWatch_) {
      infoWatch_->splash = nullptr;
      if (!infoWatch_->info) infoWatch_->Unwatch();
    }
  });
}

QSplashScreen* CLunavex_MapApp::Splash() const {
  return infoWatch_ ? infoWatch_->splash.data() : nullptr;
}

std::string CLunavex_MapApp::CreditText() {
  return std::string("Lunavex_Map\r\n") + "Maps of layers for geoscience research\r\n" +
         "Orveld, 2016-2026\r\n" + "Built " + __DATE__;
}
