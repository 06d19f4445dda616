#pragma once
// The text of map files (*.gmp: a three-line header and a map description)
// and map descriptions (*.gm0): a reader that turns the lines into entries
// and checks them before the map acts on them, and a writer that gives the
// same text back for a map that was read. No window code.
#include <string>
#include <vector>

// A stored option row of a layer: "LAYER_OPTION <row> <value> [<second>]"
// lines after a layer section's title. Readers that do not know them pass
// them over like any other line.
struct QZ_MapOption {
  int row = 0;
  double value = 0;
  double value2 = -2e50;  // -2e50: no second value written
  bool hasValue2 = false;
};

struct QZ_MapEntry {
  enum Kind {
    kOutview,     // overview picture path
    kProjection,  // projection type text and up to four numbers
    kBaseMap,     // "[BASE_MAP]" section
    kLayer        // any other "_MAP]" / "_IMG]" section
  };
  Kind kind = kLayer;
  std::string section;  // the section line as read
  std::string path;     // as written in the file (relative paths stay relative)
  std::string title;    // layer sections other than the base map
  bool shown = true;    // false when the section line holds "OFF"
  // Projection: type text and numbers (centre lon/lat, view centre lon/lat).
  std::string projType;
  double nums[4] = {0, 0, 0, 0};
  int numCount = 0;
  // Empty base map ("NULL"): west, east, south, north, levels, ignored, start.
  double range[4] = {0, 0, 0, 0};
  int levels = 0, ignored = 0, startLevel = -1;
  bool hasProjection = false;         // a base-map section followed by a projection
  std::vector<QZ_MapOption> options;  // layer sections: option rows as stored
  // A base-image section of a folder ("*.*") has one further line after its
  // title, read and not used (written back as read, empty for new layers).
  std::string spare;
};

struct QZ_MapText {
  bool hasHeader = false;  // map file (with "GMAP_FILE") rather than a description
  std::string title, note;
  std::vector<QZ_MapEntry> entries;
};

namespace QZ_MapFile {
// Limits the reader holds a file to before it keeps anything.
inline constexpr long long kMaxBytes = 16ll * 1024 * 1024;
inline constexpr int kMaxLineChars = 4096;
inline constexpr int kMaxEntries = 4096;
inline constexpr int kMaxLevels = 14;      // zoom levels of a base map
inline constexpr int kMaxOptionRows = 40;  // option rows of a layer
inline constexpr const char* kOptionKey = "LAYER_OPTION";

// Reads a map file (header required) or a description (no header). False,
// with the reason in *why, when the text breaks a rule; out is then empty.
bool Parse(const std::string& text, bool header, QZ_MapText& out, std::string* why);
// Reads a file, or a web address (http, https, ftp) fetched whole; the
// size is checked before the text is kept.
bool ReadFile(const std::string& path, bool header, QZ_MapText& out, std::string* why);
// The text of a map file (numbers in the C locale).
std::string Format(const QZ_MapText& map);

// A number typed by the user (C locale, blanks around allowed): false for
// empty text, trailing characters and values that are not finite.
bool ParseNumberText(const std::string& text, double* value);

// Position of the last '/' or '\\', -1 when none.
int LastPathSeparator(const std::string& path);
// 1 for the image extensions JPG, TIF, TIFF, BMP, PNG, GIF (any case).
int IsImageFileName(const std::string& path);
// A path without ':' and not absolute is relative to folder.
std::string Resolve(const std::string& folder, const std::string& path);
}  // namespace QZ_MapFile
