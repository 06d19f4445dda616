// The map program on a desktop: its window is activated as a window manager
// does (scripts/test runs the tests on Xvfb with openbox), then the focus
// goes to the map view, the layer tree and the main toolbar in turn. The
// commands keep going to the map window: Save, Save As and Close stay
// enabled, and every command of the menus keeps the state it had when the
// map came on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

#include "app/CGraphView.h"
#include "app/GridData.h"
#include "app/GridHostView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "mapapp/BaseMap.h"
#include "mapapp/ui/Gmap3DView.h"
#include "mapapp/ui/Lessons.h"
#include "maplayers/Dem.h"
#include "mapapp/ui/MapOutView.h"
#include "platform/ui/Browser.h"
#include "platform/ui/Command.h"
#include "platform/ui/Grid.h"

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

// The main window on the screen and active, as the window manager makes it.
void ShowActive(CMapMainFrame* main) {
  main->show();
  main->activateWindow();
  QElapsedTimer t;
  t.start();
  while (QApplication::activeWindow() != main && t.elapsed() < 3000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The menu entry of a command id, null when no menu has it.
QAction* MenuAction(CMapMainFrame* main, int id) {
  std::function<QAction*(QMenu*)> walk = [&](QMenu* m) -> QAction* {
    for (QAction* a : m->actions()) {
      if (a->menu()) {
        if (QAction* f = walk(a->menu())) return f;
      } else if (a->data().toInt() == id) {
        return a;
      }
    }
    return nullptr;
  };
  for (QAction* top : main->menuBar()->actions())
    if (top->menu())
      if (QAction* a = walk(top->menu())) return a;
  return nullptr;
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

// The map frame's pages on a desktop: every page is real (none says it is
// not built); a drag on the "Outview" page moves the 2-D map's area, the
// map is drawn again on release and comes forward; "Lessens of statistics"
// from the menu opens a lessons sheet whose "1: Make.." fills the "Sheet"
// pane with 1024 samples between -1 and 1.
TEST(MapDesktop, OverviewDragMovesTheMapAndTheLessonsSheetOpens) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("MapDesktopPages"));
  CMapMainFrame* main = p.app.MainFrame();
  ShowActive(main);
  for (int g = 0; g < CGmapFrame::kGroupCount; ++g)
    for (int i = 0; i < p.frame->PaneGroup(g)->count(); ++i) {
      p.frame->PaneGroup(g)->setCurrentIndex(i);
      Settle(20);
      EXPECT_EQ(map_test::NotBuiltText(p.frame->PaneGroup(g)->widget(i)), "")
          << p.frame->PaneGroup(g)->tabText(i).toStdString();
    }

  CBaseMap* bm = p.doc->GetBaseMap();
  ASSERT_NE(bm, nullptr);
  // A part of the map: two levels deeper than the whole map's.
  bm->SetZoomLevel(std::min(bm->CurrentLevel() + 2, bm->LastLevel()));
  ASSERT_LT(bm->ViewEast() - bm->ViewWest(), 0.8 * (bm->East() - bm->West()));
  p.frame->RedrawPanes();
  CGmapOutView* out = p.frame->GetOutViewPane(true);
  ASSERT_NE(out, nullptr);
  Settle(100);
  out->verticalScrollBar()->setValue(0);
  out->horizontalScrollBar()->setValue(0);
  const double west = bm->ViewWest(), north = bm->ViewNorth();
  int w = 0, h = 0;
  bm->GetMapSize(&w, &h);
  ASSERT_GT(w, 0);
  const double px = 100.0 / out->LogicalAt(QPoint(100, 0)).x;  // pixels per logical unit
  const QPoint start(int(w * 0.2 * px), int(h * 0.2 * px)),
      end(int(w * 0.7 * px), int(h * 0.7 * px));
  QWidget* vp = out->viewport();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
    Settle(20);
  };
  p.view->Widget()->repaint();
  const int composes = p.view->Pictures().Composes();
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(p.view->Pictures().Composes(), composes) << "only the frame moves while dragging";
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  EXPECT_GT(bm->ViewWest(), west) << "the area moved east";
  EXPECT_LT(bm->ViewNorth(), north) << "and south";
  EXPECT_EQ(p.frame->PaneGroup(CGmapFrame::kRightUpper)->currentIndex(), 0) << "2D forward";
  EXPECT_EQ(p.frame->IsMapOptionsActive(), 1) << "the Map options forward";
  p.view->Widget()->repaint();
  Settle(50);
  EXPECT_GT(p.view->Pictures().Composes(), composes) << "the 2-D map drawn again";

  // The page's context menu: its last entry, "Hints?", opens the page's
  // hints in the browser.
  {
    std::vector<std::string> opened, items;
    platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
    QTimer::singleShot(200, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      for (QAction* a : popup->actions()) items.push_back(a->text().toStdString());
      for (int key : {int(Qt::Key_Up), int(Qt::Key_Return)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(popup, &press);
      }
    });
    QTimer::singleShot(1500, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent ctx(QContextMenuEvent::Mouse, QPoint(50, 50),
                          out->viewport()->mapToGlobal(QPoint(50, 50)));
    QApplication::sendEvent(out->viewport(), &ctx);
    Settle(50);
    platform::SetBrowserForTests(nullptr);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), "Hints?");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("Out_view.htm"), std::string::npos) << opened[0];
  }

  // The "3D" page brought forward shows the relief the 2-D map loaded.
  if (QZ_glView::CanShowInWindow()) {
    auto* view3d = dynamic_cast<CGmap3Dview*>(p.frame->Get3DPane(1));
    ASSERT_NE(view3d, nullptr);
    view3d->repaint();
    Settle(200);
    ASSERT_NE(p.doc->GetDem(), nullptr);
    EXPECT_EQ(view3d->Mesh().rows, p.doc->GetDem()->GetRowCount()) << "the relief in 3-D";
    p.frame->GetMapPane(true);
  }

  QAction* lessons = MenuAction(main, CMapMainFrame::ID_FILE_LESSONS);
  ASSERT_NE(lessons, nullptr);
  EXPECT_EQ(lessons->text().remove('&').toStdString(), "Lessens of statistics");
  lessons->trigger();
  Settle(100);
  auto* doc = dynamic_cast<CVyrDoc*>(main->ActiveDocument());
  ASSERT_NE(doc, nullptr);
  auto* frame = dynamic_cast<CVyrFrame*>(main->ActiveChild());
  ASSERT_NE(frame, nullptr);
  CVyrGrid* grid = frame->SheetView()->Grid();
  EXPECT_EQ(grid->QuickGetText(0, 2), "1: Make..");
  grid->OnCellTypeNotify(0, 0, 2, platform::kGridButtonUp, 0);
  Settle(50);
  QZ_MultiVarObj* t = doc->GetTable();
  ASSERT_GE(t->GetColumnCount(), 2);
  ASSERT_EQ(t->GetVariables()[1].count, 1024);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_GE(t->Column(1)[i], -1.0) << i;
    ASSERT_LE(t->Column(1)[i], 1.0) << i;
  }
  ASSERT_NE(frame->DataPane(), nullptr);
  EXPECT_EQ(frame->DataPane()->Data()->MainTable(), t) << "the series in the Sheet pane";
  EXPECT_EQ(frame->Tabs(2)->currentWidget(), frame->GetGraphPane(0)) << "and in the graph";
}
