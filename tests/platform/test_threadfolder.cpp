// A folder entered by one thread for a scope: that thread's relative paths
// resolve there, every other thread's current folder stays, and the thread
// returns to its own folder when the scope ends (also after a folder that
// cannot be entered).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/ThreadFolder.h"

TEST(ThreadFolder, OnlyTheCallingThreadEntersTheFolder) {
  QTemporaryDir dir;
  const std::filesystem::path folder = std::filesystem::canonical(dir.path().toStdString());
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_NE(before, folder);
  std::mutex m;
  std::condition_variable cv;
  bool inside = false, checked = false;
  std::filesystem::path seenInside, seenAfter;
  bool ok = false, missingRefused = false;
  std::thread worker([&] {
    {
      const platform::ThreadFolderScope scope(folder.string());
      ok = scope.Ok();
      seenInside = std::filesystem::current_path();
      std::ofstream("written_by_the_library.txt") << "x\n";
      std::unique_lock<std::mutex> hold(m);
      inside = true;
      cv.notify_all();
      cv.wait(hold, [&] { return checked; });
    }
    seenAfter = std::filesystem::current_path();
    const platform::ThreadFolderScope missing(folder.string() + "/no/such/folder");
    missingRefused =
        !missing.Ok() && !missing.Error().empty() && std::filesystem::current_path() == seenAfter;
  });
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return inside; });
    // While the worker is inside the folder, this thread is where it was.
    EXPECT_EQ(std::filesystem::current_path(), before);
    checked = true;
    cv.notify_all();
  }
  worker.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(seenInside, folder);
  EXPECT_TRUE(std::filesystem::exists(folder / "written_by_the_library.txt"));
  EXPECT_FALSE(std::filesystem::exists(before / "written_by_the_library.txt"));
  EXPECT_EQ(seenAfter, before);
  EXPECT_TRUE(missingRefused);
  EXPECT_EQ(std::filesystem::current_path(), before);
  // An empty folder enters nothing and is no failure.
  const platform::ThreadFolderScope none("");
  EXPECT_TRUE(none.Ok());
  EXPECT_EQ(std::filesystem::current_path(), before);
}
