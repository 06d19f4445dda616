// Pattern files and the bitmaps a legend palette hands out: one entry's fill
// tile, the 16 x 16 swatch of its colours, and the piecewise value palette
// of the palette editor.
#include <algorithm>
#include <cstring>

#include "maplayers/GeoPal.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/StrFormat.h"

namespace {

// The 40-byte header of an 8-bit (or deeper) packed bitmap of w x h and the
// colour table of `from` (or white, black and the entries' colours).
platform::Dib GeoPalPatNew(int w, int h, int bits, const platform::Dib* from) {
  // Anything but 8 bits becomes a 24-bit bitmap, so a caller with a 32-bit source has to convert
  // its pixels.
  platform::Dib out = platform::Dib::Create(w, h, bits == 8 ? 8 : 24);
  if (out.IsEmpty()) return out;
  if (bits == 8 && from && !from->IsEmpty() && from->BitCount() == 8) {
    // The smaller of the two colour tables sets the byte count, so the copy stays inside both
    // buffers.
    const std::size_t n = std::size_t(std::min(out.PaletteSize(), from->PaletteSize()));
    std::memcpy(out.MutablePacked().data() + platform::Dib::kHeaderSize,
                from->Packed().data() + platform::Dib::kHeaderSize, n);
  }
  return out;
}

// Sets one slot of an 8-bit bitmap's colour table, four bytes in the order blue, green, red, zero.
// Other depths and indices outside the table are ignored.
void GeoPalPatColour(platform::Dib& dib, int i, int r, int g, int b) {
  if (dib.IsEmpty() || dib.BitCount() != 8 || i < 0 || i >= dib.ColourCount()) return;
  std::uint8_t* t = dib.MutablePacked().data() + platform::Dib::kHeaderSize + 4 * i;
  t[0] = std::uint8_t(b), t[1] = std::uint8_t(g), t[2] = std::uint8_t(r), t[3] = 0;
}

}  // namespace

std::string QZ_GeoPal::PatternFileText() const {
  if (!HasPattern() || pattern_.BitCount() != 8) return {};
  const int s = cellWidth_;
  // The format has one size for both directions, so tiles must be square, and the ruler below has
  // digits for 64 columns at most. The sheet must hold 16 x 16 whole tiles, or the row reads below
  // would run past it.
  if (s < 1 || s > 64 || cellHeight_ != s || pattern_.Width() < 16 * s ||
      pattern_.Height() < 16 * s)
    return {};
  static const char kRuler[] = " 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // The extra character is the leading blank, which stands above the row label so that the digits
  // line up with the pixels.
  const std::string ruler(kRuler, std::size_t(s) + 1);
  std::string out = "Pattern file\n";
  const int n = std::min(count_, int(kMaxEntries));
  out += std::to_string(n) + " " + std::to_string(s) + "\n";
  for (int c = 0; c < n; ++c) {
    // What is written is the entry's position, not its legend number.
    out += std::to_string(c) + "\n" + ruler + "\n";
    for (int i = 0; i < s; ++i) {
      // Tiles lie 16 to a row of the sheet: entry 37 is in tile row 2, column 5.
      const std::uint8_t* row = pattern_.Row((c / 16) * s + i);
      // Row labels run on through the character codes after '0', so row 10 is labelled ':' and not
      // 'A' as in the ruler.
      out += char(48 + i);
      for (int x = 0; x < s; ++x) out += row[(c % 16) * s + x] ? '1' : '-';
      out += '\n';
    }
  }
  return out;
}

int QZ_GeoPal::WritePatternFile(const std::string& path) const {
  // Empty text means the sheet cannot be written in this format; returning here leaves an existing
  // file untouched. WritePaletteTable names the pattern file only when this returns 1.
  const std::string text = PatternFileText();
  if (text.empty() || path.empty()) return 0;
  return platform::WriteFileAtomically(path, text) ? 1 : 0;
}

int QZ_GeoPal::GetPatternDib(platform::Dib& out, int entry, bool byCode, bool full) const {
  // Cleared first, so that every early return leaves the caller an empty bitmap.
  out = platform::Dib();
  int e = entry;
  // Numbers without an entry give -1, which the range check below refuses.
  if (byCode) e = entry >= 0 && entry < kIndexSize ? index_[std::size_t(entry)] : -1;
  if (e < 0 || e >= count_ || e >= kMaxEntries) return 0;
  const platform::Dib& sheet = full || reducedPattern_.IsEmpty() ? pattern_ : reducedPattern_;
  if (sheet.IsEmpty()) return 0;
  // The tile size comes from the chosen sheet, not from cellWidth_, because the screen sheet may
  // be reduced.
  const int tw = sheet.Width() / 16, th = sheet.Height() / 16;
  if (tw < 1 || th < 1) return 0;
  const int bits = sheet.BitCount();
  if (bits != 8 && bits != 24 && bits != 32) return 0;
  out = GeoPalPatNew(tw, th, bits, &sheet);
  if (out.IsEmpty()) return 0;
  const int bpp = bits / 8, outBpp = out.BitCount() / 8;
  for (int i = 0; i < th; ++i) {
    const std::uint8_t* src = sheet.Row((e / 16) * th + i) + std::size_t((e % 16) * tw * bpp);
    std::uint8_t* dst = out.Row(i);
    if (bpp == outBpp) {
      std::memcpy(dst, src, std::size_t(tw * bpp));
    } else {
      // From a 32-bit sheet the fourth byte of each pixel is dropped.
      for (int x = 0; x < tw; ++x) std::memcpy(dst + 3 * x, src + bpp * x, 3);
    }
  }
  // On its own colour: the background of a drawn entry's tile.
  if (bits == 8 && type == 2 && entries_[std::size_t(e)].type != 0 && e + 2 < 256)
    for (int i = 0; i < th; ++i) {
      // Only background pixels (0) change, the ink stays. Entry 5 gets index 7, since 0 and 1 are
      // white and black; entries 254 and 255 have no index left and keep the plain background.
      std::uint8_t* row = out.Row(i);
      for (int x = 0; x < tw; ++x)
        if (row[x] == 0) row[x] = std::uint8_t(e + 2);
    }
  return 1;
}

int QZ_GeoPal::GetPaletteStripDib(platform::Dib& out) const {
  const platform::Dib* sheet = !reducedPattern_.IsEmpty() ? &reducedPattern_ : &pattern_;
  out = GeoPalPatNew(16, 16, 8, sheet->IsEmpty() || sheet->BitCount() != 8 ? nullptr : sheet);
  if (out.IsEmpty()) return 0;
  if (sheet->IsEmpty() || sheet->BitCount() != 8) {
    // Without a pattern sheet: the sheets' layout of white, black and the
    // entries' colours.
    GeoPalPatColour(out, 0, 255, 255, 255);
    GeoPalPatColour(out, 1, 0, 0, 0);
    // Two of the 256 slots are taken by white and black, which leaves 254 for entries.
    for (int e = 0; e < std::min(count_, 254); ++e) {
      const Entry& en = entries_[std::size_t(e)];
      GeoPalPatColour(out, e + 2, en.r, en.g, en.b);
    }
  }
  for (int y = 0; y < 16; ++y) {
    // Row 0 is the top, so index 0 lands at the bottom left and 255 at the top right.
    std::uint8_t* row = out.Row(15 - y);
    for (int x = 0; x < 16; ++x) row[x] = std::uint8_t(16 * y + x);
  }
  return 1;
}

int QZ_GeoPal::SetPiecewiseRange(const double* values, const int* steps, const int* hues,
                                 const double* saturations, const double* brightnesses, int mode,
                                 int n) {
  if (!values || !steps || !hues || !saturations || !brightnesses || n < 1 || n >= kMaxEntries)
    return 0;
  // The entries the intervals add up to, and the closing entry after them.
  long long total = 0;
  // An interval of m steps adds m entries because its closing entry is shared with the next: steps
  // {1, 3} add up to 4.
  for (int r = 0; r < n; ++r) total += steps[r] >= 2 ? steps[r] : 1;
  if (total + 1 > kMaxEntries) return 0;

  // The boundary arrays hold n + 1 elements, steps only n. Nothing is changed before this point,
  // so a refused call keeps the old palette.
  vmin = values[0], vmax = values[n];
  rampHue1_ = hues[0], rampHue2_ = hues[n];
  rampSat1_ = saturations[0], rampSat2_ = saturations[n];
  rampVal1_ = brightnesses[0], rampVal2_ = brightnesses[n];
  rampMode_ = mode;
  winPalette_.clear();
  // A non-empty value table also makes PaletteTableText write "RANK:ON".
  values_.assign(kValueTableSize, 0.0);
  std::fill(index_.begin(), index_.end(), std::int16_t(-1));
  for (Entry& e : entries_) e = Entry();
  count_ = 0;
  int q = 0;
  for (int r = 0; r < n; ++r) {
    const int m = steps[r];
    if (m < 2) {
      // The boundary stays an entry of its own (for a first interval: the
      // opening boundary in the interval's end colour).
      if (q == 0) {
        Entry& e = entries_[0];
        QZ_HSV hsv{double(hues[r + 1]), saturations[r + 1], brightnesses[r + 1]};
        HsvToRgb(hsv, &e.r, &e.g, &e.b);
        char text[64];
        platform::SPrintC(text, sizeof text, "%.2f", values[r]);
        e.name = e.note = text;
        e.type = 1, e.number = 0;
        index_[0] = 0;
        values_[0] = values[r];
      }
      ++count_, ++q;
      continue;
    }
    const double step = (values[r + 1] - values[r]) / m;
    // Runs to m inclusive; the next interval starts at this closing entry and overwrites it in its
    // own colours.
    for (int k = 0; k <= m; ++k) {
      QZ_HSV hsv;
      if (mode == 0) {
        // Integer arithmetic: hues 0 to 100 in 3 steps give 0, 33, 66, 100.
        hsv.h = double(hues[r] + (hues[r + 1] - hues[r]) * k / m);
        hsv.s = saturations[r + 1], hsv.v = brightnesses[r + 1];
      } else if (mode == 1) {
        hsv.h = hues[r + 1], hsv.v = brightnesses[r + 1];
        hsv.s = saturations[r] + k * (saturations[r + 1] - saturations[r]) / m;
      } else {
        hsv.h = hues[r + 1], hsv.s = saturations[r + 1];
        hsv.v = brightnesses[r] + k * (brightnesses[r + 1] - brightnesses[r]) / m;
      }
      Entry& e = entries_[std::size_t(q + k)];
      HsvToRgb(hsv, &e.r, &e.g, &e.b);
      const double v = values[r] + k * step;
      values_[std::size_t(q + k)] = v;
      char text[64];
      if (step > 2)
        platform::SPrintC(text, sizeof text, "%d", int(v));
      else
        platform::SPrintC(text, sizeof text, "%.2f", v);
      e.name = e.note = text;
      if (e.name.size() >= kNameSize) e.name.resize(kNameSize - 1), e.note = e.name;
      e.type = 1;
      e.number = std::int16_t(q + k);
      index_[std::size_t(q + k)] = std::int16_t(q + k);
    }
    count_ += m, q += m;
  }
  values_[std::size_t(count_)] = 1e60;
  shown_ = true;
  // Non-zero, so the colours are rebuilt from these entries without reading the legend file over
  // them.
  return RebuildPalette(1);
}

const platform::Brush& QZ_GeoPal::GetAreaBrush(int entry, bool full) const {
  static const platform::Brush kNone = platform::Brush::Hollow();
  if (entry < 0 || entry >= count_) return kNone;
  std::vector<platform::Brush>& made = areaBrushes_[full ? 1 : 0];
  unsigned long* key = areaBrushKey_[full ? 1 : 0];
  // Rebuilt colours change serial_, edits of marks, colours or pattern pixels change fillEdits_;
  // either one remakes the whole set. An edit that skips both would leave old brushes in use. The
  // returned reference holds only until the set is remade.
  if (key[0] != serial_ || key[1] != fillEdits_ || made.size() != std::size_t(count_)) {
    made.assign(std::size_t(count_), platform::Brush());
    for (int e = 0; e < count_; ++e) {
      platform::Dib tile;
      if (HasPattern() && GetPatternDib(tile, e, false, full))
        made[std::size_t(e)] = platform::Brush::FromDib(tile);
      else
        made[std::size_t(e)] = platform::Brush(GetEntryCode(e));
    }
    key[0] = serial_, key[1] = fillEdits_;
  }
  return made[std::size_t(entry)];
}
