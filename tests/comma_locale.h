#pragma once
// A comma-decimal locale for tests: localedef builds a small one ("1,5") in a
// temporary folder, and LOCPATH points glibc at it. Comma locales are rarely
// installed on build machines, so the tests make their own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/scratch_dir.h"

namespace commalocale {

// Folder holding the locale "xx_COMMA", built once per test program; empty
// when localedef is missing or fails.
inline const std::string& LocaleFolder() {
  static const std::string folder = [] {
    // The program's scratch folder: removed with the locale when it exits.
    const std::string dir = lvtest::ProgramScratch() + "/comma_locale";
    std::filesystem::create_directories(dir);
    const std::string src = dir + "/comma.def";
    {
      std::ofstream f(src);
      f << "comment_char %\nescape_char /\n";
      for (const char* cat :
           {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
            "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        f << cat << "\ncopy \"POSIX\"\nEND " << cat << "\n";
      f << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
    }
    const std::string out = dir + "/xx_COMMA";
    pid_t pid = ::fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      ::execlp("localedef", "localedef", "-c", "-i", src.c_str(), "-f", "ANSI_X3.4-1968",
               out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0) return std::string();
    if (!std::filesystem::exists(out + "/LC_NUMERIC")) return std::string();
    return dir;
  }();
  return folder;
}

// Switches LC_NUMERIC (and, when asked, the environment's LC_ALL for programs
// started from here) to the comma locale; restores "C" when destroyed.
class CommaLocale {
public:
  CommaLocale() {
    const std::string& dir = LocaleFolder();
    if (dir.empty()) return;
    ::setenv("LOCPATH", dir.c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "xx_COMMA") != nullptr;
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

private:
  bool active_ = false;
};

}  // namespace commalocale

// Skips the test cleanly when no comma locale can be made here.
#define LV_REQUIRE_COMMA_LOCALE(guard) \
  commalocale::CommaLocale guard;      \
  if (!guard.Active()) GTEST_SKIP() << "localedef cannot make a comma locale here"
