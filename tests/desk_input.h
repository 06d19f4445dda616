// Input as a user gives it on a desktop, for the program tests: mouse
// clicks go through the top-level window, as the window system delivers
// them (a double click is press, release, press, release, and Qt makes the
// double click of it), and the helpers wait for the program to settle.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTableView>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <vector>

namespace lv_test {

// Pumps events until `done` holds; false after `ms` milliseconds.
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Pumps events for `ms` milliseconds.
inline void Settle(int ms = 100) {
  QElapsedTimer t;
  t.start();
  do QApplication::processEvents(QEventLoop::AllEvents, 10);
  while (t.elapsed() < ms);
}

inline QWindow* WindowOf(QWidget* w, QPoint at, QPoint* inWindow) {
  QWidget* top = w->window();
  *inWindow = w->mapTo(top, at);
  return top->windowHandle();
}

// A left click at `at` of `w` (its centre by default).
inline void UserClick(QWidget* w, QPoint at = {}) {
  if (at.isNull()) at = w->rect().center();
  QPoint p;
  QTest::mouseClick(WindowOf(w, at, &p), Qt::LeftButton, {}, p);
  // The next click is a click of its own, not the second of a double click.
  QTest::qWait(QTest::mouseDoubleClickInterval + 50);
}

inline void UserDoubleClick(QWidget* w, QPoint at) {
  QPoint p;
  QTest::mouseDClick(WindowOf(w, at, &p), Qt::LeftButton, {}, p);
  QTest::qWait(QTest::mouseDoubleClickInterval + 50);
}

// A view of `grid` that shows cell (col, row) and the centre of the cell's
// part in its viewport, or null when the cell is out of sight. A click through the
// window at that point lands on whatever the user sees there.
template <class GridT>
QTableView* ViewShowingCell(GridT* grid, int col, long row, QPoint* centre) {
  std::vector<QTableView*> views{grid->ViewFor(col, row)};
  for (QTableView* v : grid->template findChildren<QTableView*>()) views.push_back(v);
  for (QTableView* v : views) {
    if (!v || !v->isVisible()) continue;
    // Joined cells may reach beyond the pane: the part in sight counts.
    const QRect r =
        v->visualRect(v->model()->index(int(row), col)).intersected(v->viewport()->rect());
    if (r.width() > 4 && r.height() > 4) {
      *centre = r.center();
      return v;
    }
  }
  return nullptr;
}

// Pixels of `img` inside `r` whose colour differs from `background`.
inline int PixelsOtherThan(const QImage& img, QRgb background, QRect r = {}) {
  if (r.isNull()) r = img.rect();
  r = r.intersected(img.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      n += (img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF);
  return n;
}

}  // namespace lv_test
