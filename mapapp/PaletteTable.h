#pragma once
// A colour table of the layers' palette files (".pal"): a name line (the
// name, followed by " RANK:ON" for ranked tables), a column line
// "No\tR\tG\tB\tValue", then one line per entry "%04d\t%03d\t%03d\t%03d\t%.2f":
// index, red, green, blue and the upper value of the entry. A value is
// coloured by the first entry whose upper value is not below it (values
// above the last take the last). Tables of symbols ("Symbole", "Note"
// columns) hold no values and are refused. Numbers are read in the C locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QZ_PaletteTable {
public:
  struct Entry {
    int index = 0;
    unsigned char r = 0, g = 0, b = 0;
    double upper = 0;
  };
  // Limits the reader holds a table to before it keeps anything.
  static constexpr int kMaxEntries = 1024;
  static constexpr std::int64_t kMaxBytes = 256 * 1024;

  // Reads the text of a table; false (and *why, the table unchanged) when a
  // line breaks the form, an entry is out of range, the upper values fall,
  // or there are no entries or more than kMaxEntries.
  bool Parse(std::string_view text, std::string* why);
  bool ReadFile(const std::string& path, std::string* why);

  // The entry colouring v as 0x00RRGGBB; 0 when the table is empty.
  std::uint32_t ColorOf(double v) const;
  bool Empty() const { return entries.empty(); }
  // Pattern tiles (a ".ptn" sheet) are not read, so no table has them.
  bool HasPatterns() const { return false; }

  std::string name;
  bool ranked = false;
  std::vector<Entry> entries;
  int drawMode = 0;  // 0 hatching, 1 pattern, 2 both (tables with patterns)
};
