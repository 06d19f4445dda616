/*
 * Starts real programs and opens documents through Shell, checking both the effect and the error
 * text. Files live in a fresh folder per test. Started programs run on their own, so the tests
 * poll for a file or process Qt events before they look at results, while a hook and a
 * MessageRecorder stand in for the desktop and the message boxes.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/MessageRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path ShellTestFolder(const char* tag) {
  fs::path p = fs::temp_directory_path() /
               (std::string("lv_shell_") + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string ShellSlurp(const fs::path& p) {
  std::ifstream i(p, std::ios::binary);
  std::stringstream s;
  s << i.rdbuf();
  return s.str();
}

// Checks every 20 ms and gives up after about ms. An empty file does not count, because a copy
// creates its target before filling it.
bool ShellWaitForFile(const fs::path& p, int ms) {
  for (int t = 0; t < ms; t += 20) {
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

// Arguments reach the program exactly as given, relative to the working
// folder: nothing in them is interpreted by a command interpreter.
TEST(Shell, StartPassesArgumentsLiterally) {
  fs::path dir = ShellTestFolder("start");
  // Each part would do something in a command interpreter; "> y" for instance would create the
  // file y, whose absence is checked below.
  const std::string tricky = "in file; rm -rf x $(id) `id` | & > y";
  { std::ofstream(dir / tricky) << "content"; }
  std::string err;
  std::int64_t pid = 0;
  ASSERT_TRUE(Shell::Start("cp", {tricky, "out.txt"}, dir.string(), &err, &pid)) << err;
  EXPECT_GT(pid, 0);
  ASSERT_TRUE(ShellWaitForFile(dir / "out.txt", 5000));
  // A file that is no longer empty may still be growing, so the copy gets a moment to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ShellSlurp(dir / "out.txt"), "content");
  EXPECT_FALSE(fs::exists(dir / "y"));  // no redirection happened
  fs::remove_all(dir);
}

TEST(Shell, StartReportsWhatCannotBeStarted) {
  std::string err;
  EXPECT_FALSE(Shell::Start("no-such-program-here", {}, "", &err));
  EXPECT_NE(err.find("not found"), std::string::npos);
  err.clear();
  EXPECT_FALSE(Shell::Start("cp", {"a", "b"}, "/no/such/folder/here", &err));
  EXPECT_FALSE(err.empty());
  err.clear();
  EXPECT_FALSE(Shell::Start("", {}, "", &err));
  EXPECT_FALSE(err.empty());
}

TEST(Shell, OpenTakesDocumentsAndWebAddressesOnly) {
  fs::path dir = ShellTestFolder("open");
  std::ofstream(dir / "doc.txt") << "x";
  std::vector<std::string> opened;
  // The hook receives the targets in place of the desktop. It refers to a local vector, so it must
  // be taken out before this test returns.
  Shell::SetOpenHookForTests([&](const std::string& s) {
    opened.push_back(s);
    return true;
  });
  std::string err;
  EXPECT_TRUE(Shell::Open("https://example.org/help.html", &err)) << err;
  EXPECT_TRUE(Shell::Open((dir / "doc.txt").string(), &err)) << err;
  const char* refused[] = {"javascript:alert(1)", "file:///etc/passwd", "/no/such/doc.txt", "",
                           "smb://host/share"};
  for (const char* r : refused) {
    err.clear();
    EXPECT_FALSE(Shell::Open(r, &err)) << r;
    EXPECT_FALSE(err.empty()) << r;
  }
  Shell::SetOpenHookForTests(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/help.html",
                                              (dir / "doc.txt").string()}));
  fs::remove_all(dir);
}

// An editor that gives up on the file: its reason (its last line on
// standard error) comes up in a message box, not only on standard error; an
// editor that ends well says nothing; one that cannot start says so at once.
TEST(Shell, AnEditorsFailureComesUpInAMessage) {
  // QCoreApplication keeps references to argc and argv, so they are declared before it and outlive
  // it. Only one instance may exist per process, hence the check.
  int argc = 1;
  char name[] = "test_platform";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> own;
  if (!QCoreApplication::instance()) own = std::make_unique<QCoreApplication>(argc, argv);
  fs::path dir = ShellTestFolder("editor");
  std::ofstream(dir / "notes.txt") << "x";
  // Two lines go to standard error, and only the second may reach the message. The temporary
  // stream closes at the end of the statement, which lets the script be executed afterwards.
  std::ofstream(dir / "grumpy") << "#!/bin/sh\necho starting >&2\necho \"cannot read $1: not "
                                   "my kind of file\" >&2\nexit 3\n";
  std::ofstream(dir / "happy") << "#!/bin/sh\nexit 0\n";
  fs::permissions(dir / "grumpy", fs::perms::owner_all);
  fs::permissions(dir / "happy", fs::perms::owner_all);
  MessageRecorder messages;
  // OpenWith returns before the editor ends, so events are processed for a while. The full 1500 ms
  // always pass, since silence can only be shown by waiting.
  auto settle = [] {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  std::string err;
  const std::string doc = (dir / "notes.txt").string();
  ASSERT_TRUE(Shell::OpenWith((dir / "grumpy").string(), doc, &err)) << err;
  settle();
  ASSERT_EQ(messages.texts.size(), 1u);
  // The program appears without its folder, the document with its full path, which the script also
  // received as $1.
  EXPECT_EQ(messages.texts[0],
            "grumpy could not open " + doc + ": cannot read " + doc + ": not my kind of file");
  ASSERT_TRUE(Shell::OpenWith((dir / "happy").string(), doc, &err)) << err;
  settle();
  // The list is not cleared in between, so one means that nothing was added.
  EXPECT_EQ(messages.texts.size(), 1u) << "a good end says nothing";
  EXPECT_FALSE(Shell::OpenWith("no-such-editor-lv", doc, &err));
  EXPECT_NE(err.find("program not found"), std::string::npos) << err;
  // The program exists here; the missing document alone causes the refusal.
  EXPECT_FALSE(Shell::OpenWith((dir / "happy").string(), (dir / "missing.txt").string(), &err));
  fs::remove_all(dir);
}
