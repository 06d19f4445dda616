/*
 * Writes profile values and a recent-file list into a temporary folder and reads them back. The
 * folder is set before the program name, and both are process-wide settings that later tests would
 * inherit.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/Profile.h"

using platform::Profile;

TEST(Profile, ValuesAndRecentFilesPersistPerProgram) {
  QTemporaryDir dir;
  Profile::SetFolderForTests(dir.path().toStdString());
  Profile::SetProgram("Lunavex");
  EXPECT_EQ(Profile::GetInt("Settings", "ApplicationLook", 7), 7);
  EXPECT_TRUE(Profile::SetInt("Settings", "ApplicationLook", 3));
  EXPECT_EQ(Profile::GetInt("Settings", "ApplicationLook", 7), 3);
  EXPECT_TRUE(Profile::SetString("Settings", "Folder", "C:\\data"));
  EXPECT_EQ(Profile::GetString("Settings", "Folder"), "C:\\data");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_TRUE(Profile::SetBinary("Window", "State", std::string("\0\1\2", 3)));
  EXPECT_EQ(Profile::GetBinary("Window", "State"), std::string("\0\1\2", 3));

  // Newest first, four at most: after "e" the list is e, d, c, b, and the repeated "c" moves to
  // the front instead of appearing twice.
  for (const char* f : {"a", "b", "c", "d", "e", "c"}) Profile::AddRecentFile(f);
  EXPECT_EQ(Profile::RecentFiles(), (std::vector<std::string>{"c", "e", "d", "b"}));
  Profile::RemoveRecentFile("e");
  EXPECT_EQ(Profile::RecentFiles(), (std::vector<std::string>{"c", "d", "b"}));

  Profile::SetProgram("Lunavex_Map");  // another program, another profile
  EXPECT_EQ(Profile::GetInt("Settings", "ApplicationLook", 7), 7);
  Profile::SetProgram("Lunavex");
  Profile::SetFolderForTests({});
}
