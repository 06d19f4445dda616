/*
 * Holds a map's colour legend and answers which colour a value has and which entry a colour
 * belongs to. The entries come from a legend file or from a computed colour ramp; both paths end
 * in the rebuild step, which derives colour codes and HSV values from the RGB channels, followed
 * by the palette build, which also colours the pattern sheets. Code that changes an entry's
 * channels must rebuild before lookups or value colours are used. The entry count bounds access to
 * the entries, a separate table leads from legend numbers to entries, and a non-empty value table
 * switches the value colouring from nearest entry to interpolation between classes.
 */
#include "maplayers/GeoPal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Rounding.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "core/Trim.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/StrFormat.h"

namespace {

// A palette's names and file names end at their last printable character:
// blanks and every control character (bytes up to the space) are cut.
constexpr std::string_view kGeoPalBlank("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\n\v\f\r\x0e\x0f"
                                        "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
                                        33);

bool GeoPalReadLine(QZ_File* f, std::string& line) {
  // False means that nothing more could be read; an empty line gives true and an empty string.
  // Removing both end characters makes files with either kind of line end read alike.
  if (!f->ReadString(line)) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  return true;
}

// The fields of a line between runs of tabs; a line that begins with a tab
// has none.
std::vector<std::string> GeoPalTabFields(const std::string& line) {
  std::vector<std::string> out;
  if (line.empty() || line[0] == '\t') return out;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t j = line.find('\t', i);
    out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    // Skips the whole run of tabs, so an empty column does not exist: "a<tab><tab>b<tab>" gives
    // just "a" and "b", and the trailing tab adds no field.
    i = line.find_first_not_of('\t', j);
    if (i == std::string::npos) break;
  }
  return out;
}

// Sets colour-table entry i of an 8-bit bitmap.
void GeoPalSetTableColour(platform::Dib& dib, int i, int r, int g, int b) {
  // Callers need no checks of their own: an empty bitmap, another depth or an index outside the
  // table is ignored. The table follows the header with four bytes per entry in the order blue,
  // green, red, zero.
  if (dib.IsEmpty() || dib.BitCount() != 8 || i < 0 || i >= dib.ColourCount()) return;
  std::uint8_t* t = dib.MutablePacked().data() + platform::Dib::kHeaderSize + 4 * i;
  t[0] = std::uint8_t(b), t[1] = std::uint8_t(g), t[2] = std::uint8_t(r), t[3] = 0;
}

std::string GeoPalCut(const std::string& s, std::size_t size, const char* what,
                      std::string& notes) {
  // `size` counts a closing zero, so at most size - 1 bytes remain: with size 4, "abc" stays and
  // "abcd" becomes "abc" with a line in the notes.
  if (s.size() < size) return s;
  notes +=
      std::string(what) + " \"" + s + "\" cut to " + std::to_string(size - 1) + " characters\n";
  return s.substr(0, size - 1);
}

}  // namespace

QZ_GeoPal::QZ_GeoPal(const std::string& path) {
  Reset();
  // The path is set after Reset, which clears it, and before the rebuild, which reads it. If the
  // file can't be opened, the object remains an empty palette with no entries.
  path_ = path;
  RebuildPalette(0);
}

QZ_GeoPal::QZ_GeoPal(double lo, double hi, int n, double h1, double h2, double s1, double s2,
                     double v1, double v2, int mode) {
  Reset();
  SetRamp(lo, hi, n, h1, h2, s1, s2, v1, v2, mode);
  BuildPalette();
}

QZ_GeoPal::~QZ_GeoPal() = default;

void QZ_GeoPal::Reset() {
  path_.clear();
  // The entries and the number table are not wiped here; with the count at zero, the lookups that
  // compare against it no longer reach them.
  count_ = 0;
  winPalette_.clear();
  values_.clear();
  pattern_ = platform::Dib();
  reducedPattern_ = platform::Dib();
  patternBits_ = 0;
  type = 0;
}

int QZ_GeoPal::ReadLegendFile() {
  notes_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path_);
  if (!f) {
    count_ = 0;
    return 0;
  }
  // -1 marks a legend number without an entry, since 0 is a valid entry position.
  std::fill(index_.begin(), index_.end(), std::int16_t(-1));
  for (Entry& e : entries_) e = Entry();
  count_ = 0;

  std::string line;
  if (!GeoPalReadLine(f, line)) line.clear();
  line = TrimRightOf(line, kGeoPalBlank);
  name = line;
  double scale = 1.0;
  // This marker says that the channels run from 0 to 100, so 2.55 stretches them to 0 to 255. Its
  // seven characters are cut from the end of the line before the other markers are searched.
  if (line.find("RGB:100") != std::string::npos) {
    scale = 2.55;
    line.erase(line.size() >= 7 ? line.size() - 7 : 0);
  }
  values_.clear();
  // A non-empty table is itself the sign of a ranked legend: the unit names are then read as class
  // values, and ValueToHSV3 interpolates between them.
  if (line.find("RANK:ON") != std::string::npos) values_.assign(kValueTableSize, 0.0);
  shown_ = line.find("NOLEGEND") == std::string::npos;

  // The second line may name a pattern file; the column titles follow.
  if (!GeoPalReadLine(f, line)) line.clear();
  pattern_ = platform::Dib();
  reducedPattern_ = platform::Dib();
  if (line.find("PATERN") != std::string::npos) {
    const std::size_t at = line.find("PATERN=");
    std::string file = at == std::string::npos ? std::string() : line.substr(at + 7);
    file = TrimOf(file, kGeoPalBlank);
    // The pattern file is looked up in the legend's own folder, and a failure only adds a note
    // while the legend is read on. No entry exists yet at this point, so the sheets get the entry
    // colours later, in BuildPalette.
    if (!file.empty() && !LoadPatternFile(GetFolderPart(path_) + file))
      notes_ += "the pattern file " + file + " could not be read\n";
    if (!GeoPalReadLine(f, line)) line.clear();
  }
  const std::vector<std::string> titles = GeoPalTabFields(line);
  // The title of the fifth column is the palette's name, which DrawBar writes beside the bar; with
  // fewer columns the name is empty.
  name = titles.size() >= 5 ? titles[4] : std::string();
  name = TrimRightOf(name, kGeoPalBlank);

  while (count_ < kMaxEntries && GeoPalReadLine(f, line)) {
    if (!line.empty() && line[0] == '[') break;
    int number = 0, r = 0, g = 0, b = 0, used = 0;
    // %n stores how far the scan came and does not count in the result, hence the test against 4.
    // For "12 255 0 0<tab>Sand<tab>coarse" it gives 11, so the unit is "Sand" and the note
    // "coarse". A line without four numbers ends the list.
    if (std::sscanf(line.c_str(), "%d %d %d %d %n", &number, &r, &g, &b, &used) < 4) break;
    std::string unit = line.substr(std::size_t(used));
    const std::size_t tab = unit.find('\t');
    std::string note;
    if (tab != std::string::npos) {
      note = unit.substr(tab);
      unit.erase(tab);
      note = TrimLeftOf(note, kGeoPalBlank);
    }
    if (unit.empty()) break;  // four numbers only: no entry
    if (note.empty()) note = unit;
    Entry& e = entries_[std::size_t(count_)];
    // 100 * 2.55 comes out slightly below 255 in binary arithmetic, and truncation would give 254;
    // the added 0.1 lifts it to 255. A 50 gives 127.6 and so 127.
    auto channel = [scale](int c) { return std::clamp(TruncToInt(c * scale + 0.1), 0, 255); };
    e.r = channel(r), e.g = channel(g), e.b = channel(b);
    e.name = GeoPalCut(unit, kNameSize, "unit name", notes_);
    e.note = GeoPalCut(note, kNoteSize, "description", notes_);
    e.type = 1;
    e.number = std::int16_t(std::clamp(number, -32768, 32767));
    // An entry with a number outside the table is kept and can still be found by position or
    // colour, but not by number. When a number occurs twice, the later entry takes it.
    if (number >= 0 && number < kIndexSize)
      index_[std::size_t(number)] = std::int16_t(count_);
    else
      notes_ += "legend number " + std::to_string(number) + " is outside 0 to 1279\n";
    if (!values_.empty()) values_[std::size_t(count_)] = platform::AtoF(unit.c_str());
    ++count_;
  }
  // A closing value above any class follows the last entry. With a full list it lies at position
  // kMaxEntries, so kValueTableSize must stay larger than that.
  if (!values_.empty()) values_[std::size_t(count_)] = 1e60;
  if (count_ > 0) {
    vmin = platform::AtoF(entries_[0].name.c_str());
    vmax = platform::AtoF(entries_[std::size_t(count_ - 1)].name.c_str());
  }
  // Written as a negation so that equal, falling and NaN limits all end here. Names that give no
  // rising range lead to 0 up to the number of entries.
  if (!(vmin < vmax)) vmin = 0, vmax = count_;
  return 1;
}

int QZ_GeoPal::RebuildPalette(int reload) {
  // 0 reads the legend file again; any other value keeps the entries in memory and only renews
  // what is derived from them. When the file can't be opened, nothing is rebuilt.
  if (reload == 0 && !ReadLegendFile()) return 0;
  for (int i = 0; i < count_; ++i) {
    Entry& e = entries_[std::size_t(i)];
    e.colour = platform::RGB(e.r, e.g, e.b);
    QZ_HSV hsv;
    RgbToHsv(e.r, e.g, e.b, hsv);
    e.hue = hsv.h, e.saturation = hsv.s, e.value = hsv.v;
  }
  winPalette_.clear();
  return BuildPalette();
}

int QZ_GeoPal::BuildPalette() {
  static std::atomic<unsigned long> builds{0};
  // The counter is shared by all palettes, so a build gets a number that differs from those of
  // earlier builds, of this or another palette. It is atomic because palettes may be built on
  // several threads.
  serial_ = ++builds;
  winPalette_.assign(std::size_t(count_), 0);
  for (int i = 0; i < count_; ++i) {
    const Entry& e = entries_[std::size_t(i)];
    // Only this table replaces the colours of types 0 and -1 by white and dark grey. The entry
    // keeps its own colour, and that one is what EntryOfColour compares and DrawBar paints.
    winPalette_[std::size_t(i)] = e.type == 0    ? platform::RGB(255, 255, 255)
                                  : e.type == -1 ? platform::RGB(64, 64, 64)
                                                 : platform::RGB(e.r, e.g, e.b);
  }
  CopyColoursToPatterns();
  return 1;
}

void QZ_GeoPal::CopyColoursToPatterns() {
  // Index e + 2 of the sheets' colour table is entry e's colour.
  const int top = std::min(count_, 254);
  // Colours 0 and 1 are left for background and foreground, so 254 entries fit into a table of
  // 256: entry 0 goes to index 2 and entry 253 to 255. Further entries have no place in the
  // sheets.
  for (int e = 0; e < top; ++e) {
    const Entry& en = entries_[std::size_t(e)];
    GeoPalSetTableColour(pattern_, e + 2, en.r, en.g, en.b);
    GeoPalSetTableColour(reducedPattern_, e + 2, en.r, en.g, en.b);
  }
}

int QZ_GeoPal::LoadPatternFile(const std::string& file) {
  // The new sheet is built in a local bitmap and moved in only after the checks, so a failed load
  // leaves the present patterns and tile size untouched.
  platform::Dib dib;
  if (EndsWithNoCase(file, "BMP")) {
    if (!platform::LoadDibFile(file, dib) || dib.Width() < 16 || dib.Height() < 16) return 0;
    // A sheet of 16 x 16 whole tiles of at most 64 pixels.
    if (dib.Width() % 16 != 0 || dib.Height() % 16 != 0 || dib.Width() > 16 * 64 ||
        dib.Height() > 16 * 64) {
      notes_ += "the pattern sheet " + file + " is " + std::to_string(dib.Width()) + " x " +
                std::to_string(dib.Height()) + " pixels, not 16 x 16 tiles of 1 to 64 pixels\n";
      return 0;
    }
    cellWidth_ = dib.Width() / 16;
    cellHeight_ = dib.Height() / 16;
    patternBits_ = dib.BitCount();
  } else {
    QZ_TextReader reader;
    QZ_File* f = reader.Open(file);
    if (!f) return 0;
    std::string line;
    int n = 0, s = 0;
    // The first line is read over; the second gives the number of patterns and their size in
    // pixels.
    if (!GeoPalReadLine(f, line) || !GeoPalReadLine(f, line) ||
        std::sscanf(line.c_str(), "%d %d", &n, &s) != 2)
      return 0;
    // A row line holds its row label and s pixels; the bitmap has 16 x 16
    // cells.
    if (s < 1 || s > 64 || n < 0 || n > 256) {
      notes_ += "the pattern file " + file + " gives " + std::to_string(n) + " patterns of " +
                std::to_string(s) + " pixels: at most 256 patterns of 1 to 64 pixels are read\n";
      return 0;
    }
    dib = platform::Dib::Create(16 * s, 16 * s, 8);
    GeoPalSetTableColour(dib, 0, 255, 255, 255);
    GeoPalSetTableColour(dib, 1, 0, 0, 0);
    for (int i = 2; i < 256; ++i) {
      QZ_HSV hsv;
      // Gives the free indexes a run of hues in whole degrees, as the division is done in
      // integers: index 2 has 0, index 3 has 1 and index 255 has 360. Indexes that belong to an
      // entry are overwritten by CopyColoursToPatterns below.
      hsv.h = double((i - 2) * 360 / 253), hsv.s = 1, hsv.v = 1;
      int r, g, b;
      HsvToRgb(hsv, &r, &g, &b);
      GeoPalSetTableColour(dib, i, r, g, b);
    }
    for (int k = 0; k < n; ++k) {
      // Two lines stand before the rows of each pattern and are skipped. A file that ends early is
      // not an error: the patterns read so far are kept and the rest stays as created.
      if (!GeoPalReadLine(f, line) || !GeoPalReadLine(f, line)) break;
      // Patterns fill the sheet 16 to a row: with s = 16, pattern 18 has its corner at column 32,
      // row 16.
      const int cx = (k % 16) * s, cy = (k / 16) * s;
      for (int y = 0; y < s; ++y) {
        if (!GeoPalReadLine(f, line)) break;
        std::uint8_t* row = dib.Row(cy + y);
        for (int x = 0; x < s; ++x) {
          // Column 0 is the row label, so pixel x is character x + 1. "-" and anything beyond a
          // short line are background, every other character is foreground.
          const std::size_t c = std::size_t(x) + 1;
          row[cx + x] = (c < line.size() && line[c] != '-') ? 1 : 0;
        }
      }
    }
    cellWidth_ = cellHeight_ = s;
    patternBits_ = 8;
  }
  pattern_ = std::move(dib);
  // Tiles up to 16 pixels wide keep their size, those of 17 to 48 use factor 2 and wider ones
  // factor 4. Sheets of another depth get no reduced version.
  const int r = cellWidth_ < 17 ? 1 : cellWidth_ < 49 ? 2 : 4;
  reducedPattern_ = pattern_.BitCount() == 8 ? platform::ShrinkDib8(pattern_, r) : platform::Dib();
  CopyColoursToPatterns();
  type = 2;
  ++fillEdits_;
  return 1;
}

void QZ_GeoPal::SetRamp(double lo, double hi, int n, double h1, double h2, double s1, double s2,
                        double v1, double v2, int mode) {
  vmin = lo, vmax = hi;
  rampHue1_ = h1, rampHue2_ = h2, rampSat1_ = s1, rampSat2_ = s2, rampVal1_ = v1, rampVal2_ = v2;
  rampMode_ = mode;
  winPalette_.clear();
  values_.assign(kValueTableSize, 0.0);
  // One entry at least; a single entry has no step.
  n = std::clamp(n, 1, int(kMaxEntries));
  std::fill(index_.begin(), index_.end(), std::int16_t(-1));
  for (Entry& e : entries_) e = Entry();
  // The values include both limits: 0 to 100 with five entries gives 0, 25, 50, 75, 100.
  const double step = n > 1 ? (hi - lo) / (n - 1) : 0.0;
  for (int i = 0; i < n; ++i) {
    QZ_HSV hsv;
    if (mode == 0)
      hsv = {h1 + i * (h2 - h1) / n, s2, v2};
    else if (mode == 1)
      hsv = {h2, s1 + i * (s2 - s1) / n, v2};
    else
      hsv = {h2, s2, v1 + i * (v2 - v1) / n};
    Entry& e = entries_[std::size_t(i)];
    HsvToRgb(hsv, &e.r, &e.g, &e.b);
    const double v = lo + i * step;
    values_[std::size_t(i)] = v;
    char text[64];
    // Steps below 1 need decimals to keep the names apart; otherwise the value is truncated, so
    // 2.5 is named "2". The clamp comes before the conversion because converting a double outside
    // the int range is undefined.
    if (std::fabs(step) < 1)
      platform::SPrintC(text, sizeof text, "%.2f", v);
    else
      platform::SPrintC(text, sizeof text, "%d", int(std::clamp(v, -2147483647.0, 2147483647.0)));
    e.name = text;
    if (e.name.size() >= kNameSize) e.name.resize(kNameSize - 1);
    e.note = e.name;
    e.type = 1;
    e.number = std::int16_t(i);
    index_[std::size_t(i)] = std::int16_t(i);
  }
  count_ = n;
  shown_ = true;
  // The count must be set before this call, as the rebuild loops over it. The argument 1 matters:
  // 0 would read a legend file over the ramp.
  RebuildPalette(1);
}

int QZ_GeoPal::EntryOfNumber(int number) const {
  if (number < 0 || number >= kIndexSize) return -1;
  return index_[std::size_t(number)];
}

const char* QZ_GeoPal::GetEntryName(int i, bool byNumber) const {
  if (byNumber) i = EntryOfNumber(i);
  if (i < 0 || i >= count_) return nullptr;
  // The pointer leads into the entry's own string and is valid only until the entries are changed
  // or read again.
  return entries_[std::size_t(i)].name.c_str();
}

const char* QZ_GeoPal::GetEntryNote(int i, bool byNumber) const {
  if (byNumber) i = EntryOfNumber(i);
  if (i < 0 || i >= count_) return nullptr;
  return entries_[std::size_t(i)].note.c_str();
}

COLORREF QZ_GeoPal::GetEntryCode(int i, bool byNumber) const {
  if (byNumber) i = EntryOfNumber(i);
  // The 0 for a missing entry is also the code of black, so the result alone doesn't tell the two
  // apart.
  if (i < 0 || i >= count_) return 0;
  return entries_[std::size_t(i)].colour;
}

const std::vector<COLORREF>* QZ_GeoPal::GetWinPalette() const {
  return count_ > 0 && !winPalette_.empty() ? &winPalette_ : nullptr;
}

int QZ_GeoPal::EntryOfColour(COLORREF colour) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[std::size_t(i)].colour == colour) return i;
  return -1;
}

int QZ_GeoPal::EntryNearColour(COLORREF colour, int tolerance) const {
  const int exact = EntryOfColour(colour);
  if (exact >= 0) return exact;
  int best = -1, bestDistance = 0;
  for (int i = 0; i < count_; ++i) {
    const COLORREF c = entries_[std::size_t(i)].colour;
    const int dr = std::abs(int(platform::GetRValue(c)) - int(platform::GetRValue(colour)));
    const int dg = std::abs(int(platform::GetGValue(c)) - int(platform::GetGValue(colour)));
    const int db = std::abs(int(platform::GetBValue(c)) - int(platform::GetBValue(colour)));
    // The tolerance applies to each channel, while the sum ranks the candidates: with tolerance 5,
    // differences of 5, 5, 5 pass and 6, 0, 0 do not. On equal sums the earlier entry stays.
    if (std::max({dr, dg, db}) > tolerance) continue;
    const int distance = dr + dg + db;
    if (best < 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  return best;
}

std::string QZ_GeoPal::UnitTextForColour(COLORREF colour) const {
  const int i = EntryOfColour(colour);
  if (i < 0)
    return "Can not abstract geological information.\r\n Be sure the display mode is TRUE "
           "color(24/32bit)";
  int p = count_;
  for (int k = 0; k < count_; ++k)
    if (index_[std::size_t(k)] == i) {
      p = k;
      break;
    }
  const Entry& e = entries_[std::size_t(i)];
  return platform::StrFormat("PAL#:%03d(%s) %s", p, e.name.c_str(), e.note.c_str());
}

void QZ_GeoPal::ValueToHSV3(double v, double hsv[3]) const {
  const int n = count_;
  if (n < 1) {
    hsv[0] = hsv[1] = hsv[2] = 0;
    return;
  }
  int lower = 0, upper = n - 1;
  double f = 0;
  if (values_.empty()) {
    // No class values: the entry nearest to the value's place in the range.
    const double span = vmax - vmin;
    // With limits 0 and 10 and five entries, 6 lies at 2.4 and takes entry 2. An infinite value, a
    // NaN or an empty range takes entry 0.
    const double at = span != 0 && std::isfinite(v) ? (v - vmin) / span * (n - 1) : 0.0;
    lower = upper = int(std::clamp(std::round(at), 0.0, double(n - 1)));
  } else {
    const double* t = values_.data();
    // The negated comparison also catches NaN, which would otherwise pass into the search below.
    if (!(v >= t[0])) {
      lower = upper = 0;
    } else if (v > t[n - 1]) {
      lower = upper = n - 1;
    } else {
      // Halves the interval while keeping t[lower] <= v <= t[upper], which needs rising class
      // values. In 0, 25, 50, 75, 100 the value 60 ends between 50 and 75, and f becomes 0.4.
      while (upper - lower >= 2) {
        const int middle = (lower + upper) / 2;
        if (v >= t[middle])
          lower = middle;
        else
          upper = middle;
      }
    }
    // Two equal class values would divide by zero; f then stays 0 and the lower entry's hue is
    // used.
    if (lower < upper && t[upper] != t[lower]) f = (v - t[lower]) / (t[upper] - t[lower]);
  }
  const Entry& a = entries_[std::size_t(lower)];
  const Entry& b = entries_[std::size_t(upper)];
  // Only the hue is blended: between 120 and 180, f = 0.4 gives 144. Saturation and value come
  // from the lower entry, so a ramp that varies one of them appears in steps.
  hsv[0] = a.hue + (b.hue - a.hue) * f;
  hsv[1] = a.saturation;
  hsv[2] = a.value;
}

void QZ_GeoPal::ValueToRGBBytes(double v, unsigned char rgb[3], double) const {
  double h[3];
  ValueToHSV3(v, h);
  HsvToRgbBytes(QZ_HSV{h[0], h[1], h[2]}, rgb);
}

void QZ_GeoPal::ShadedColour(double v, double saturationFactor, double valueFactor,
                             unsigned char rgb[3]) const {
  double h[3];
  ValueToHSV3(v, h);
  // The factors leave the hue alone, so shading keeps the legend colour recognisable; 1 and 1 give
  // the same bytes as ValueToRGBBytes. They are not limited here.
  HsvToRgbBytes(QZ_HSV{h[0], h[1] * saturationFactor, h[2] * valueFactor}, rgb);
}

int QZ_GeoPal::DrawBar(platform::DC& dc, int x, int y, int cy, int cx, int vertical) {
  // A hidden legend returns 0, whereas a shown one without entries returns 1 although nothing is
  // drawn.
  if (!shown_) return 0;
  if (count_ < 1) return 1;
  platform::PenSelect pen(dc, platform::Pen(platform::PS_SOLID, 0, platform::RGB(0, 0, 0)));
  const int oldMode = dc.SetBkMode(platform::TRANSPARENT);
  int last = y;
  if (!vertical) {
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_CENTER);
    const double w = double(cx) / count_;
    // Labels every k-th entry so that labels stand at least 500 units apart: a width of 3000 with
    // 30 entries gives w = 100 and k = 5. A bar without width gives k = 0, which the test in the
    // loop needs to avoid a modulo by zero.
    const int k = w > 0 ? int(std::ceil(500.0 / w)) : 0;
    const int y0 = y + cy;
    for (int i = 0; i < count_; ++i) {
      const int xi = int(x + i * w);
      // The two extra units overlap the next field and hide gaps that truncating the positions
      // would leave.
      dc.FillSolidRect(xi, y0, int(w + 2), cy, entries_[std::size_t(i)].colour);
      if (k != 0 && i % k == 0) {
        dc.MoveTo(xi, y0);
        dc.LineTo(xi, y0 - 200);
        dc.TextOut(xi, y0 - 400, entries_[std::size_t(i)].name);
      }
    }
    dc.SetTextAlign(oldAlign);
  } else {
    const unsigned oldAlign = dc.SetTextAlign(platform::TA_BASELINE | platform::TA_LEFT);
    const double h = double(cy) / count_;
    const int k = h > 0 ? int(std::ceil(500.0 / h)) : 0;
    double yi = y;
    last = y - 100;
    for (int i = 0; i < count_; ++i) {
      dc.FillSolidRect(x, int(yi), cx, int(h + 2), entries_[std::size_t(i)].colour);
      if (k != 0 && i % k == 0 && yi - last > 500) {
        dc.TextOut(x + cx + 200, int(yi), entries_[std::size_t(i)].name);
        last = int(yi);
      }
      yi = int(yi + h);
    }
    dc.SetTextAlign(oldAlign);
  }
  // The text alignment has already been put back here, so the name follows the caller's alignment,
  // while the transparent background still applies.
  dc.TextOut(x, last - 60, name);
  dc.SetBkMode(oldMode);
  return 1;
}
