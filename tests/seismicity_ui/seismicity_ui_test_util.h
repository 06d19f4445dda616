#pragma once
// The one Qt application of the statistics-window test program.
#include <QApplication>

namespace seismicity_ui_test {

inline void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_seismicity_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

}  // namespace seismicity_ui_test
