#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path AtomicTestFolder(const char* tag) {
  fs::path p = fs::temp_directory_path() /
               (std::string("lv_atomic_") + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

std::string AtomicSlurp(const fs::path& p) {
  std::ifstream i(p, std::ios::binary);
  std::stringstream s;
  s << i.rdbuf();
  return s.str();
}

size_t EntriesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, ReplacesTargetOnlyOnCommit) {
  fs::path dir = AtomicTestFolder("commit");
  fs::path target = dir / "a.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target.string(), "old"));
  {
    platform::AtomicFile f(target.string());
    ASSERT_TRUE(f.IsOpen());
    f.Printf("new %d", 1);
    EXPECT_EQ(AtomicSlurp(target), "old");  // untouched until commit
    EXPECT_EQ(EntriesIn(dir), 2u);
    // destroyed without Commit: abandoned
  }
  EXPECT_EQ(AtomicSlurp(target), "old");
  EXPECT_EQ(EntriesIn(dir), 1u);
  platform::AtomicFile f(target.string());
  f.Write(std::string_view("new"));
  EXPECT_TRUE(f.Commit());
  EXPECT_EQ(AtomicSlurp(target), "new");
  EXPECT_EQ(EntriesIn(dir), 1u);
  fs::remove_all(dir);
}

TEST(AtomicFile, FailedWriteKeepsOldFileAndLogs) {
  fs::path dir = AtomicTestFolder("fail");
  fs::path target = dir / "b.bin";
  ASSERT_TRUE(platform::WriteFileAtomically(target.string(), "keep me"));
  platform::LogRecorder rec;
  platform::AtomicFile f(target.string());
  platform::AtomicFile::FailWriteAfterForTesting(2);  // a full disk on the second write
  EXPECT_TRUE(f.Write(std::string_view("part one")));
  EXPECT_FALSE(f.Write(std::string_view("part two")));
  EXPECT_FALSE(f.Commit());
  EXPECT_EQ(AtomicSlurp(target), "keep me");
  EXPECT_EQ(EntriesIn(dir), 1u);
  EXPECT_TRUE(rec.Contains("old file is kept"));
  fs::remove_all(dir);
}

TEST(AtomicFile, ReadOnlyFolderFailsWithoutTouchingTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::path dir = AtomicTestFolder("ro");
  fs::path target = dir / "c.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target.string(), "x"));
  ::chmod(dir.c_str(), 0555);
  platform::LogRecorder rec;
  EXPECT_FALSE(platform::WriteFileAtomically(target.string(), "y"));
  ::chmod(dir.c_str(), 0755);
  EXPECT_EQ(AtomicSlurp(target), "x");
  EXPECT_FALSE(rec.Entries().empty());
  fs::remove_all(dir);
}

TEST(AtomicFile, MissingFolderFails) {
  platform::LogRecorder rec;
  std::string why;
  EXPECT_FALSE(platform::WriteFileAtomically("/nonexistent-folder-lv/x.txt", "y", &why));
  EXPECT_NE(why.find("/nonexistent-folder-lv cannot be written"), std::string::npos) << why;
}

// A file marked read-only keeps its bytes (for root as well, whom the folder
// would let replace it), and the reason is told in words.
TEST(AtomicFile, ReadOnlyFileIsNotReplacedAndSaysWhy) {
  fs::path dir = AtomicTestFolder("rofile");
  fs::path target = dir / "d.txt";
  ASSERT_TRUE(platform::WriteFileAtomically(target.string(), "x"));
  ::chmod(target.c_str(), 0444);
  platform::LogRecorder rec;
  std::string why;
  EXPECT_FALSE(platform::WriteFileAtomically(target.string(), "y", &why));
  EXPECT_EQ(why, "the file is read-only");
  EXPECT_EQ(AtomicSlurp(target), "x");
  EXPECT_EQ(EntriesIn(dir), 1u);
  ::chmod(target.c_str(), 0644);
  EXPECT_TRUE(platform::WriteFileAtomically(target.string(), "y", &why));
  EXPECT_EQ(AtomicSlurp(target), "y");
  fs::remove_all(dir);
}

TEST(Log, RecorderNestsAndSeesEveryLevel) {
  platform::LogRecorder outer;
  platform::Log(platform::LogLevel::Debug, "first %d", 1);
  {
    platform::LogRecorder inner;
    platform::Log(platform::LogLevel::Error, "second");
    EXPECT_TRUE(inner.Contains("second"));
    EXPECT_FALSE(inner.Contains("first"));
  }
  platform::Log(platform::LogLevel::Warning, "third");
  ASSERT_EQ(outer.Entries().size(), 2u);
  EXPECT_EQ(outer.Entries()[0].text, "first 1");
  EXPECT_EQ(outer.Entries()[1].level, platform::LogLevel::Warning);
}

}  // namespace
