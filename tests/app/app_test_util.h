#pragma once
// Helpers shared by the shell's tests.
#include <QApplication>

// The one application object of a test program, made on first use.
inline void EnsureQtApp() {
  static int argc = 1;
  static char name[] = "test_app";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}
