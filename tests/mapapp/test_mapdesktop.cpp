// The map program on a desktop: its window is activated as a window manager
// does (scripts/test runs the tests on Xvfb with openbox), then the focus
// goes to the map view, the layer tree and the main toolbar in turn. The
// commands keep going to the map window: Save, Save As and Close stay
// enabled, and every command of the menus keeps the state it had when the
// map came on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

#include "map_program_fixture.h"
#include "platform/ui/Command.h"

namespace {

void Settle(int ms = 50) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

// A press and release at the widget's middle through the application, the
// focus moved as a click moves it.
void Click(QWidget* w) {
  const QPointF at = w->rect().center();
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  if (w->focusPolicy() & Qt::ClickFocus) w->setFocus(Qt::MouseFocusReason);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  Settle();
}

std::map<int, bool> MenuStates(CMapMainFrame* main) {
  std::map<int, bool> out;
  std::function<void(QMenu*)> walk = [&](QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        walk(a->menu());
        continue;
      }
      bool ok = false;
      const int id = a->data().toInt(&ok);
      if (ok && id) out[id] = main->QueryCommand(id).enabled;
    }
  };
  for (QAction* top : main->menuBar()->actions())
    if (top->menu()) walk(top->menu());
  return out;
}

}  // namespace

TEST(MapDesktop, CommandsFollowTheMapWindowWhateverHasTheFocus) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("MapDesktop"));
  CMapMainFrame* main = p.app.MainFrame();
  main->show();
  main->activateWindow();
  QElapsedTimer t;
  t.start();
  while (QApplication::activeWindow() != main && t.elapsed() < 3000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  p.view->Widget()->repaint();
  Settle(100);
  // The states once the map is on the screen: painting makes the plain
  // picture and loads the terrain, which enables their commands.
  const std::map<int, bool> opened = MenuStates(main);
  ASSERT_FALSE(opened.empty());
  struct Target {
    const char* name;
    QWidget* widget;
  } targets[] = {
      {"map view", p.view->Widget()},
      {"layer tree", p.frame->findChild<QTreeWidget*>()},
      {"main toolbar", main->findChild<QToolBar*>()},
  };
  for (const Target& target : targets) {
    if (!target.widget) continue;
    SCOPED_TRACE(target.name);
    Click(target.widget);
    EXPECT_EQ(main->ActiveChild(), p.frame);
    for (int id : {platform::ID_FILE_SAVE, platform::ID_FILE_SAVE_AS, platform::ID_FILE_CLOSE})
      EXPECT_TRUE(main->QueryCommand(id).enabled) << id;
    for (const auto& [id, enabled] : MenuStates(main)) {
      auto it = opened.find(id);
      if (it != opened.end()) EXPECT_EQ(enabled, it->second) << "command " << id;
    }
  }
}
