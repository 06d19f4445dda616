// Pictures of the guide (docs/guide, README.md), taken from the real window by
// the program tests that drive each road. When LV_SCREENSHOT_DIR names a
// folder, Screenshot() saves the top-level window of `w` as
// "<dir>/<name>.png" at 1024 x 768 and prints how long the test program had
// run until then ("start to first picture"); without the variable it does
// nothing, so the tests behave as always. scripts/screenshots runs the road
// tests with LV_SCREENSHOT_DIR=docs/images.
#pragma once

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace lv_test {

// Taken when the test program starts (ctest runs each test in a program of
// its own, so this is the program's start).
inline const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

// Saves the window of `w` (the main window of a program, or a dialog's own
// window) as "<LV_SCREENSHOT_DIR>/<name>.png". Returns false only when the
// variable is set and the picture could not be made. A small dialog keeps
// its own size (`resize` false).
inline bool Screenshot(const char* name, QWidget* w, bool resize = true) {
  const char* folder = std::getenv("LV_SCREENSHOT_DIR");
  if (!folder || !*folder) return true;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - kProgramStart).count();
  std::printf("[screenshot] %s: start to first picture %.2f s\n", name, seconds);
  std::fflush(stdout);
  if (!w) return false;
  QWidget* window = w->window();
  const QSize before = window->size();
  const bool shown = window->isVisible();
  // Every picture at the same size, so that the guide's pages look alike.
  if (resize) window->resize(1024, 768);
  if (!shown) window->show();
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  const QImage picture = window->grab().toImage();
  window->resize(before);
  if (!shown) window->hide();
  QApplication::processEvents();
  QDir().mkpath(QString::fromUtf8(folder));
  const QString path = QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name) + ".png");
  const bool saved = !picture.isNull() && picture.save(path, "PNG");
  if (!saved) std::fprintf(stderr, "[screenshot] %s: could not save %s\n", name, qPrintable(path));
  return saved;
}

}  // namespace lv_test
