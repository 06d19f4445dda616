// Editing a legend palette: marks, colours, pattern pixels, the legend file
// writer and the stepped scale of the palette creation dialog.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "maplayers/GeoPal.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"

namespace {
std::string GeoPalEditClean(std::string s) {
  // The reader splits at tabs and lines: neither may stand in a name.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}
}  // namespace

int QZ_GeoPal::GetEntryMark(int i) const {
  return i >= 0 && i < count_ ? entries_[std::size_t(i)].type : 0;
}

void QZ_GeoPal::SetEntryMark(int i, int mark) {
  if (i >= 0 && i < count_) entries_[std::size_t(i)].type = std::int16_t(mark), ++fillEdits_;
}

void QZ_GeoPal::SetEntryColor(int i, int r, int g, int b) {
  if (i < 0 || i >= count_) return;
  Entry& e = entries_[std::size_t(i)];
  e.r = std::clamp(r, 0, 255), e.g = std::clamp(g, 0, 255), e.b = std::clamp(b, 0, 255);
  e.colour = platform::RGB(e.r, e.g, e.b);
  ++fillEdits_;
  QZ_HSV hsv;
  RgbToHsv(e.r, e.g, e.b, hsv);
  e.hue = hsv.h, e.saturation = hsv.s, e.value = hsv.v;
}

bool QZ_GeoPal::PatternPixel(int i, int p) const {
  if (!HasPattern() || cellWidth_ < 1 || cellHeight_ < 1 || i < 0 || i >= 256) return false;
  if (p < 0 || p >= cellWidth_ * cellHeight_ || pattern_.BitCount() != 8) return false;
  const int x = (i % 16) * cellWidth_ + p % cellWidth_, y = (i / 16) * cellHeight_ + p / cellWidth_;
  if (x >= pattern_.Width() || y >= pattern_.Height()) return false;
  return const_cast<platform::Dib&>(pattern_).Row(y)[x] != 0;
}

bool QZ_GeoPal::TogglePatternPixel(int i, int p) {
  if (!HasPattern() || cellWidth_ < 1 || cellHeight_ < 1 || i < 0 || i >= 256) return false;
  if (p < 0 || p >= cellWidth_ * cellHeight_ || pattern_.BitCount() != 8) return false;
  const int x = (i % 16) * cellWidth_ + p % cellWidth_, y = (i / 16) * cellHeight_ + p / cellWidth_;
  if (x >= pattern_.Width() || y >= pattern_.Height()) return false;
  std::uint8_t& px = pattern_.Row(y)[x];
  px = px ? 0 : 1;
  // The screen sheet follows the edit.
  const int r = cellWidth_ < 17 ? 1 : cellWidth_ < 49 ? 2 : 4;
  reducedPattern_ = platform::ShrinkDib8(pattern_, r);
  ++fillEdits_;
  return true;
}

// The name as the header lines carry it: without the markers the reader
// takes from them ("RGB:100" scales the colours, "PATERN" names a file).
std::string GeoPalEditHeaderName(const std::string& name) {
  std::string n = GeoPalEditClean(name);
  for (const char* marker : {"RGB:100", "PATERN"})
    for (std::size_t at; (at = n.find(marker)) != std::string::npos;)
      n.erase(at, std::strlen(marker));
  return n;
}

namespace {
// The pattern file beside a palette table: units.pal gets units.ptn.
std::string GeoPalEditPatternPath(const std::string& path) {
  return path.size() >= 3 ? path.substr(0, path.size() - 3) + "ptn" : path + ".ptn";
}

std::string GeoPalEditBareName(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}
}  // namespace

std::string QZ_GeoPal::PaletteTableText(const std::string& patternFile) const {
  std::string out = GeoPalEditHeaderName(name);
  if (!values_.empty() && out.find("RANK:ON") == std::string::npos) out += " RANK:ON";
  // The reader takes the pattern file from a second line naming it.
  if (!patternFile.empty()) out += "\nPATERN=" + patternFile;
  out += "\nNo\tR\tG\tB\t" + GeoPalEditHeaderName(name) + "\n";
  char buf[64];
  for (int i = 0; i < count_; ++i) {
    const Entry& e = entries_[std::size_t(i)];
    platform::SPrintC(buf, sizeof buf, "%d\t%d\t%d\t%d\t", int(e.number), e.r, e.g, e.b);
    std::string unit = GeoPalEditClean(e.name);
    if (unit.find_first_not_of(' ') == std::string::npos) unit = std::to_string(e.number);
    out += buf + unit + "\t" + GeoPalEditClean(e.note.empty() ? unit : e.note) + "\n";
  }
  return out;
}

bool QZ_GeoPal::WritePaletteTable(const std::string& path) const {
  if (path.empty()) return false;
  // The patterns first, so that the table never names a file not written.
  std::string patternFile;
  if (HasPattern() && WritePatternFile(GeoPalEditPatternPath(path)))
    patternFile = GeoPalEditBareName(GeoPalEditPatternPath(path));
  return platform::WriteFileAtomically(path, PaletteTableText(patternFile));
}

bool QZ_GeoPal::Load(const std::string& path) {
  path_ = path;
  if (!ReadLegendFile() || count_ < 1) return false;
  RebuildPalette(true);
  return true;
}
