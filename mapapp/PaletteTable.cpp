/*
 * Turns the text of a palette into a table of colours ordered by upper value and looks values up
 * in it. ReadFile checks the file's kind and size, loads its bytes and hands them to Parse, which
 * works on local copies and fills the members after the last check has passed. ColorOf searches by
 * halving, so it depends on the rising order that Parse enforces; code that fills the entries by
 * hand must keep that order.
 */
#include "mapapp/PaletteTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mapapp/MapFile.h"

namespace {

// The lines of a text, without their line ends (CR LF or LF).
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Blank lines are kept, so an
  // index plus 1 is the line's number in the file; a final line end adds no empty line.
  std::vector<std::string_view> lines;
  std::size_t a = 0;
  while (a < text.size()) {
    std::size_t b = text.find('\n', a);
    if (b == std::string_view::npos) b = text.size();
    std::string_view l = text.substr(a, b - a);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    a = b + 1;
  }
  return lines;
}

// Empty fields are kept, so the count is the number of tabs plus 1 and a column's position never
// shifts.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (true) {
    const std::size_t b = line.find('\t', a);
    out.emplace_back(line.substr(a, b == std::string_view::npos ? line.npos : b - a));
    if (b == std::string_view::npos) break;
    a = b + 1;
  }
  return out;
}

// A NaN fails the range comparisons, so the caller can cast *v to an integer type once this
// returns true.
bool WholeNumber(const std::string& t, double lo, double hi, double* v) {
  return QZ_MapFile::ParseNumberText(t, v) && *v >= lo && *v <= hi && *v == std::floor(*v);
}

}  // namespace

bool QZ_PaletteTable::Parse(std::string_view text, std::string* why) {
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  if (std::int64_t(text.size()) > kMaxBytes) return fail("the palette file is larger than 256 KiB");
  if (text.find('\0') != std::string_view::npos) return fail("the palette file is not text");
  const std::vector<std::string_view> lines = SplitLines(text);
  if (lines.size() < 2) return fail("the palette file has no name and column lines");
  std::string title(lines[0]);
  bool rank = false;
  // "Relief RANK:ON" gives the name "Relief"; whatever follows the mark is cut with it.
  if (const std::size_t k = title.find(" RANK:ON"); k != std::string::npos) {
    rank = true;
    title.erase(k);
  }
  const std::vector<std::string> columns = Fields(lines[1]);
  if (columns.size() < 5 || columns[0] != "No" || columns[1] != "R" || columns[2] != "G" ||
      columns[3] != "B")
    return fail("line 2 is not the column line \"No\tR\tG\tB\tValue\"");
  if (columns[4].rfind("Symbole", 0) == 0)
    return fail("a palette of symbols has no values to colour elevations with");
  if (columns[4].rfind("Value", 0) != 0)
    return fail("line 2 is not the column line \"No\tR\tG\tB\tValue\"");
  std::size_t count = 0;
  for (std::size_t i = 2; i < lines.size(); ++i)
    if (!lines[i].empty()) ++count;
  if (count == 0) return fail("the palette has no entries");
  if (count > std::size_t(kMaxEntries))
    return fail("the palette has " + std::to_string(count) + " entries, more than " +
                std::to_string(kMaxEntries));
  std::vector<Entry> read;
  read.reserve(count);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    const std::vector<std::string> f = Fields(lines[i]);
    if (f.size() < 5) return fail(where + "an entry needs index, R, G, B and value");
    double v[5];
    if (!WholeNumber(f[0], 0, 9999, &v[0])) return fail(where + "the index is not 0 to 9999");
    for (int c = 1; c <= 3; ++c)
      if (!WholeNumber(f[std::size_t(c)], 0, 255, &v[c]))
        return fail(where + "a colour component is not 0 to 255");
    if (!QZ_MapFile::ParseNumberText(f[4], &v[4])) return fail(where + "the value is not a number");
    // Equal neighbours pass; of two entries with the same upper value ColorOf finds the first.
    if (!read.empty() && v[4] < read.back().upper)
      return fail(where + "the values must not fall from entry to entry");
    Entry e;
    e.index = int(v[0]);
    e.r = static_cast<unsigned char>(v[1]);
    e.g = static_cast<unsigned char>(v[2]);
    e.b = static_cast<unsigned char>(v[3]);
    e.upper = v[4];
    read.push_back(e);
  }
  name = title;
  ranked = rank;
  entries = std::move(read);
  return true;
}

bool QZ_PaletteTable::ReadFile(const std::string& path, std::string* why) {
  struct stat st {};
  // The kind is tested before the open, because opening a pipe could block.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  if (st.st_size > kMaxBytes) {
    if (why) *why = path + ": the palette file is larger than 256 KiB";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (why) *why = "cannot open " + path;
    return false;
  }
  std::string text(std::size_t(st.st_size), '\0');
  const std::size_t n = std::fread(text.data(), 1, text.size(), f);
  std::fclose(f);
  // A short read must not leave the filling zeros in the text, since Parse refuses a NUL.
  text.resize(n);
  std::string reason;
  if (!Parse(text, &reason)) {
    if (why) *why = path + ": " + reason;
    return false;
  }
  return true;
}

std::uint32_t QZ_PaletteTable::ColorOf(double v) const {
  if (entries.empty()) return 0;
  // The first entry whose upper value is not below v (the values rise).
  const auto it = std::lower_bound(entries.begin(), entries.end(), v,
                                   [](const Entry& e, double x) { return e.upper < x; });
  // With upper values 100 and 200, v = 100 takes the first entry, 100.5 the second and 250 the
  // last.
  const Entry& e = it == entries.end() ? entries.back() : *it;
  return (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
}
