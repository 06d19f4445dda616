#include "platform/AtomicFile.h"
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Every fopen mode for writing gives a stream of that kind: "w+b" reads
// back what it wrote (the movie writer fills its index that way), also as
// a member of a set.
TEST(AtomicFile, ReadWriteModesReadBackWhatTheyWrote) {
  const fs::path dir =
      fs::temp_directory_path() / ("lv_atomic_modes_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* mode : {"wb", "w", "w+b", "w+"}) {
    for (const bool member : {false, true}) {
      SCOPED_TRACE(std::string(mode) + (member ? " member" : ""));
      const std::string path = (dir / "f.bin").string();
      platform::AtomicFileSet set(dir.string());
      platform::AtomicFile f;
      std::FILE* s = member ? f.Open(path, mode, set) : f.Open(path, mode);
      ASSERT_NE(s, nullptr) << f.Error();
      ASSERT_TRUE(f.Write("abcdef", 6));
      if (mode[1] == '+') {
        char back[4] = {};
        ASSERT_EQ(std::fseek(s, 2, SEEK_SET), 0);
        ASSERT_EQ(std::fread(back, 1, 3, s), 3u);
        EXPECT_STREQ(back, "cde");
        ASSERT_EQ(std::fseek(s, 0, SEEK_END), 0);
      }
      ASSERT_TRUE(f.Commit()) << f.Error();
      if (member) ASSERT_TRUE(set.Commit()) << set.Error();
      EXPECT_EQ(AtomicSlurp(dir / "f.bin"), "abcdef");
    }
  }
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

// A set of files lands together on Commit (an old file of the same name
// replaced, its permissions kept); before it, and after any failure (a full
// disk on the third write, a read-only target, a name with a separator),
// the folder holds nothing of the set and no temporary folder.
TEST(AtomicFileSet, AllFilesOnCommitNoneOnFailure) {
  fs::path dir = AtomicTestFolder("set");
  ASSERT_TRUE(platform::WriteFileAtomically((dir / "b.htm").string(), "old"));
  ::chmod((dir / "b.htm").c_str(), 0640);
  {
    platform::AtomicFileSet set(dir.string());
    EXPECT_TRUE(set.Add("a.htm", "A"));
    EXPECT_TRUE(set.Add("b.htm", "B"));
    EXPECT_TRUE(set.Add("c.htm", std::string(100000, 'c')));
    EXPECT_EQ(set.Count(), 3);
    EXPECT_FALSE(fs::exists(dir / "a.htm")) << "nothing lands before Commit";
    EXPECT_EQ(AtomicSlurp(dir / "b.htm"), "old");
    ASSERT_TRUE(set.Commit()) << set.Error();
  }
  EXPECT_EQ(AtomicSlurp(dir / "a.htm"), "A");
  EXPECT_EQ(AtomicSlurp(dir / "b.htm"), "B");
  EXPECT_EQ(AtomicSlurp(dir / "c.htm").size(), 100000u);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "b.htm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(dir), 3u) << "no temporary folder is left";

  struct Case {
    const char* what;
    std::function<bool(platform::AtomicFileSet&)> run;
    const char* says;
  } cases[] = {
      {"a full disk",
       [](platform::AtomicFileSet& s) {
         platform::AtomicFile::FailWriteAfterForTesting(3);
         return s.Add("d.htm", "D") && s.Add("e.htm", "E") && s.Add("f.htm", "F");
       },
       "writing failed"},
      {"a read-only target",
       [&](platform::AtomicFileSet& s) {
         ::chmod((dir / "a.htm").c_str(), 0444);
         return s.Add("d.htm", "D") && s.Add("a.htm", "new");
       },
       "read-only"},
      {"a separator", [](platform::AtomicFileSet& s) { return s.Add("x/d.htm", "D"); },
       "no plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogRecorder log;
    platform::AtomicFileSet set(dir.string());
    EXPECT_FALSE(c.run(set));
    EXPECT_FALSE(set.Commit());
    EXPECT_NE(set.Error().find(c.says), std::string::npos) << set.Error();
    platform::AtomicFile::FailWriteAfterForTesting(0);
    EXPECT_FALSE(fs::exists(dir / "d.htm"));
    EXPECT_EQ(AtomicSlurp(dir / "a.htm"), "A");
    EXPECT_EQ(EntriesIn(dir), 3u);
  }
  ::chmod((dir / "a.htm").c_str(), 0644);
  fs::remove_all(dir);
}

// Many files at once: new names are made in place at once (no temporary,
// no rename), an old file of the same name is replaced only on Commit (its
// permissions kept), an index added after them lands on Commit. A failure
// anywhere (a read-only name among them, checked before anything is
// written; a full disk in the middle; a later Add) removes the new files and
// keeps the old ones.
TEST(AtomicFileSet, ManyAtOnceNewInPlaceOldOnCommit) {
  fs::path dir = AtomicTestFolder("many");
  ASSERT_TRUE(platform::WriteFileAtomically((dir / "00007.htm").string(), "old"));
  ::chmod((dir / "00007.htm").c_str(), 0640);
  std::vector<std::string> names, bytes;
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%05d.htm", i);
    names.push_back(name);
    bytes.push_back(std::string(std::size_t(i % 700), char('a' + i % 26)));
  }
  {
    platform::AtomicFileSet set(dir.string());
    ASSERT_TRUE(set.AddMany(names, bytes)) << set.Error();
    EXPECT_EQ(AtomicSlurp(dir / "00005.htm"), bytes[5]) << "a new name is made in place";
    EXPECT_EQ(AtomicSlurp(dir / "00007.htm"), "old") << "an old file waits for Commit";
    ASSERT_TRUE(set.Add("index.htm", "I"));
    EXPECT_FALSE(fs::exists(dir / "index.htm"));
    EXPECT_EQ(set.Count(), 2001);
    ASSERT_TRUE(set.Commit()) << set.Error();
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    ASSERT_EQ(AtomicSlurp(dir / names[i]), bytes[i]) << names[i];
  EXPECT_EQ(AtomicSlurp(dir / "index.htm"), "I");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "00007.htm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntriesIn(dir), 2001u) << "no temporary folder is left";

  // The failures, each on a folder holding 00000.htm .. 00999.htm (old) and
  // the index; the set writes 00000.htm .. 01999.htm.
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(platform::WriteFileAtomically((dir / names[std::size_t(i)]).string(), "old"));
  ASSERT_TRUE(platform::WriteFileAtomically((dir / "index.htm").string(), "old"));
  struct Case {
    const char* what;
    std::function<bool(platform::AtomicFileSet&)> run;
    const char* says;
  } cases[] = {
      {"a read-only name among them",
       [&](platform::AtomicFileSet& s) {
         ::chmod((dir / "00999.htm").c_str(), 0444);
         return s.AddMany(names, bytes);
       },
       "00999.htm: the file is read-only"},
      {"a full disk in the middle",
       [&](platform::AtomicFileSet& s) {
         platform::AtomicFile::FailWriteAfterForTesting(1500);
         return s.AddMany(names, bytes);
       },
       "writing failed"},
      {"a later file that cannot be written",
       [&](platform::AtomicFileSet& s) {
         ::chmod((dir / "index.htm").c_str(), 0444);
         return s.AddMany(names, bytes) && s.Add("index.htm", "new");
       },
       "index.htm: the file is read-only"},
      {"a name twice",
       [&](platform::AtomicFileSet& s) {
         return s.AddMany({"01500.htm", "a.htm", "01500.htm"}, {"x", "y", "z"});
       },
       "01500.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LogRecorder log;
    {
      platform::AtomicFileSet set(dir.string());
      EXPECT_FALSE(c.run(set));
      EXPECT_FALSE(set.Commit());
      EXPECT_NE(set.Error().find(c.says), std::string::npos) << set.Error();
    }
    platform::AtomicFile::FailWriteAfterForTesting(0);
    ::chmod((dir / "00999.htm").c_str(), 0644);
    ::chmod((dir / "index.htm").c_str(), 0644);
    EXPECT_EQ(EntriesIn(dir), 1001u) << "the new files went again";
    EXPECT_EQ(AtomicSlurp(dir / "00000.htm"), "old");
    EXPECT_EQ(AtomicSlurp(dir / "00999.htm"), "old");
    EXPECT_EQ(AtomicSlurp(dir / "index.htm"), "old");
  }
  fs::remove_all(dir);
}

// Members of a batch written on several threads: nothing lands before
// Commit, a member that fails or is abandoned is left out alone, the same
// name given twice lands as the later order, and new files (plain and
// batched) take the process umask, which no writing thread changes.
TEST(AtomicFileSet, MembersOnThreadsFailAloneAndLandByOrder) {
  fs::path dir = AtomicTestFolder("members");
  const mode_t mask = ::umask(022);
  platform::AtomicFileSet batch(dir.string());
  {
    platform::AtomicFile bad;
    ASSERT_NE(bad.Open((dir / "bad.txt").string(), "wb", batch), nullptr);
    platform::AtomicFile::FailWriteAfterForTesting(1);
    EXPECT_FALSE(bad.Write(std::string_view("x")));
    EXPECT_FALSE(bad.Commit());
    platform::AtomicFile left;
    ASSERT_NE(left.Open((dir / "left.txt").string(), "wb", batch), nullptr);
    left.Write(std::string_view("abandoned"));
    platform::AtomicFile elsewhere;
    EXPECT_EQ(elsewhere.Open((dir / "sub" / "x.txt").string(), "wb", batch), nullptr);
    EXPECT_NE(elsewhere.Error().find("not a file of the folder"), std::string::npos);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int j = 0; j < 25; ++j) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(j) + ".txt";
        platform::AtomicFile f;
        if (!f.Open((dir / name).string(), "wb", batch)) return;
        f.Printf("%d %d", t, j);
        f.Commit();
        platform::WriteFileAtomically((dir / ("plain_" + name)).string(), "p");
      }
      if (t < 2) {
        platform::AtomicFile f;
        f.Open((dir / "same.txt").string(), "wb", batch, t == 0 ? 5 : 2);
        f.Write(std::string_view(t == 0 ? "late" : "early"));
        f.Commit();
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(batch.Count(), 8 * 25 + 2);
  EXPECT_FALSE(fs::exists(dir / "t0_0.txt")) << "nothing lands before Commit";
  ASSERT_TRUE(batch.Commit()) << batch.Error();
  EXPECT_TRUE(batch.NotMoved().empty());
  EXPECT_EQ(::umask(mask), 022u) << "a thread changed the umask";
  EXPECT_EQ(AtomicSlurp(dir / "same.txt"), "late");
  EXPECT_EQ(AtomicSlurp(dir / "t7_24.txt"), "7 24");
  EXPECT_FALSE(fs::exists(dir / "bad.txt"));
  EXPECT_FALSE(fs::exists(dir / "left.txt"));
  EXPECT_EQ(EntriesIn(dir), 2u * 8 * 25 + 1) << "no temporary is left";
  for (const char* n : {"t3_3.txt", "plain_t5_9.txt"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / n).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << n;
  }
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
