#pragma once
// The per-user profile of a program: integers, texts, bytes (window state) and
// the recent-file list, kept under the maker key "Orveld" and the program name.
#include <string>
#include <vector>

namespace platform {

class Profile {
public:
  // Chooses the program whose profile is used ("Lunavex", "Lunavex_Map",
  // "Lunavex::Halvect"). Until set, the name is "Lunavex".
  static void SetProgram(const std::string& program);
  static const std::string& Program();
  // Tests point the profile at a private folder so no user setting is touched.
  static void SetFolderForTests(const std::string& folder);
  // The folder that holds the program's profile file, made when missing,
  // with a trailing separator: the place for the program's own working files.
  static std::string Folder();

  static int GetInt(const std::string& section, const std::string& key, int def);
  static bool SetInt(const std::string& section, const std::string& key, int value);
  static std::string GetString(const std::string& section, const std::string& key,
                               const std::string& def = {});
  static bool SetString(const std::string& section, const std::string& key,
                        const std::string& value);
  static std::string GetBinary(const std::string& section, const std::string& key);
  static bool SetBinary(const std::string& section, const std::string& key,
                        const std::string& bytes);

  // Most recent first; at most `max` entries are kept (four by default).
  static std::vector<std::string> RecentFiles();
  static void AddRecentFile(const std::string& path, int max = 4);
  static void RemoveRecentFile(const std::string& path);
  static void SetRecentMax(int max);
  static int RecentMax();
};

}  // namespace platform
