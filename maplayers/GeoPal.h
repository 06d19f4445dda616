#pragma once
// The geological legend palette: up to 256 units (a formation, a rock type or
// a value class), each with a colour, a short unit name and a description,
// read from a legend text file (the ".pal" beside a geological map picture)
// or built as an HSV ramp over a value range. It gives the colours of an
// indexed picture, colours for values by its value table, the unit a
// true-colour pixel shows, and draws itself as a bar of labelled cells.
// Optionally it carries a pattern bitmap (hatchings of the units).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "platform/DC.h"
#include "platform/Dib.h"

class QZ_GeoPal : public QZ_Pal1C {
public:
  enum {
    kMaxEntries = 256,
    kNameSize = 16,     // unit name, terminator included
    kNoteSize = 128,    // description, terminator included
    kIndexSize = 1280,  // legend numbers 0..1279
    kValueTableSize = 260
  };
  struct Entry {
    int r = 0, g = 0, b = 0;
    COLORREF colour = 0;
    double hue = 0, saturation = 0, value = 0;
    std::string name;       // at most kNameSize - 1 characters
    std::string note;       // at most kNoteSize - 1 characters
    std::int16_t type = 0;  // 0 empty, 1 defined, -1 shown dark grey
    std::int16_t number = 0;
  };

  // From a legend file (a local path or a web address).
  explicit QZ_GeoPal(const std::string& path);
  // A numeric legend of n entries over vmin..vmax (see SetRamp).
  QZ_GeoPal(double vmin, double vmax, int n, double hue1, double hue2, double saturation1,
            double saturation2, double value1, double value2, int mode);
  ~QZ_GeoPal() override;

  // Empties the legend (the base's UpdateRange slot).
  void UpdateRange() override { Reset(); }
  void Reset();
  int ReadLegendFile();
  // The entries' colours and the built palette made again; with reload 0
  // the legend file is read first (0 when that fails).
  int RebuildPalette(int reload);
  int BuildPalette();
  int LoadPatternFile(const std::string& path);
  void SetRamp(double vmin, double vmax, int n, double hue1, double hue2, double saturation1,
               double saturation2, double value1, double value2, int mode);

  // Null (empty text) when i is outside the legend.
  const char* GetEntryName(int i, bool byNumber = false) const;
  const char* GetEntryNote(int i, bool byNumber = false) const;
  COLORREF GetEntryCode(int i, bool byNumber = false) const;
  double GetMinValue() const { return vmin; }
  double GetMaxValue() const { return vmax; }
  int GetColorCount() const { return count_; }
  const Entry& GetEntry(int i) const { return entries_[std::size_t(i)]; }
  // The entry position of a legend number, -1 where there is none.
  int EntryOfNumber(int number) const;
  // The colours of the built palette, one per entry; null without entries.
  const std::vector<COLORREF>* GetWinPalette() const;
  // The class values (one per entry, then 1e60 after a file's last), or null.
  const double* GetValueTable() const { return values_.empty() ? nullptr : values_.data(); }
  // The first entry whose colour is exactly `colour`, or -1.
  int EntryOfColour(COLORREF colour) const;
  // EntryOfColour, else the entry nearest in colour when no channel differs
  // by more than `tolerance` (pictures stored with lossy colours), or -1.
  int EntryNearColour(COLORREF colour, int tolerance) const;

  std::string UnitTextForColour(COLORREF colour) const;
  void ValueToHSV3(double v, double hsv[3]) const override;
  void ValueToRGBBytes(double v, unsigned char rgb[3], double brightness) const override;
  void ShadedColour(double v, double saturationFactor, double valueFactor,
                    unsigned char rgb[3]) const;
  // The legend as labelled cells; 0 without drawing when the file said
  // "NOLEGEND", else 1. Any non-zero orientation draws vertically.
  int DrawBar(platform::DC& dc, int x, int y, int cy, int cx, int vertical) override;

  // ---- editing (the palette property and creation dialogs) ----
  // An entry's mark: 1 drawn in its colour, 0 or less left out (crossed).
  int GetEntryMark(int i) const;
  void SetEntryMark(int i, int mark);
  void SetEntryColor(int i, int r, int g, int b);
  bool HasPatterns() const { return HasPattern(); }
  int GetPatternWidth() const { return cellWidth_; }
  int GetPatternHeight() const { return cellHeight_; }
  // Pixel p (column + width x row, row 0 at the tile's top) of entry i's
  // tile in the pattern sheet between background and ink; false outside.
  bool TogglePatternPixel(int i, int p);
  bool PatternPixel(int i, int p) const;
  // The legend file the reader takes back: the name line (" RANK:ON" with
  // a value table), the column titles, one line per entry "number\tR\tG\tB
  // \tunit\tdescription". Written whole or not at all; false when it cannot.
  // With patterns the pattern file is written beside it (units.pal gets
  // units.ptn, WritePatternFile) and named on the table's second line.
  bool WritePaletteTable(const std::string& path) const;
  std::string PaletteTableText(const std::string& patternFile = std::string()) const;
  // WritePaletteTable to the palette's own file.
  bool Save() const { return !path_.empty() && WritePaletteTable(path_); }
  // Reads the legend file at path (the palette's file from now on); false
  // when it cannot be read or holds no entry (the palette is then empty).
  bool Load(const std::string& path);

  // ---- pattern files and palette bitmaps ----
  // The pattern sheet as a text pattern file ("Pattern file", the count and
  // tile size, then per entry its number, a ruler and one row of "1"/"-"
  // per pixel row). 0 without patterns, with tiles over 64 pixels or when
  // the file cannot be written (the old file then stays).
  int WritePatternFile(const std::string& path) const;
  std::string PatternFileText() const;
  // Entry e's tile (by code with byCode) of the full sheet (printing) or the
  // screen sheet, with the sheets' colour table; in pattern mode and for a
  // drawn entry its background is the entry's own colour (index e + 2).
  // 0 and an empty bitmap when the entry does not exist.
  int GetPatternDib(platform::Dib& out, int entry, bool byCode, bool fullResolution) const;
  // The fill of an area of entry e: its pattern tile as a brush (the full
  // sheet for printing) when the palette has patterns, else a solid brush
  // of its colour. The brushes are made once per change of the palette.
  const platform::Brush& GetAreaBrush(int entry, bool fullResolution) const;
  // A 16 x 16 swatch of the 256 colours: bottom row 0..15, top 240..255.
  int GetPaletteStripDib(platform::Dib& out) const;
  // A value palette of n intervals: interval r runs from values[r] to
  // values[r + 1] in steps[r] steps (the closing entry of one is the opening
  // entry of the next; fewer than 2 steps keep the boundary as an entry of
  // its own). The ramp mode picks what varies (0 hue, 1 saturation, 2
  // brightness). Returns the rebuild's result, or 0 (palette unchanged) when
  // the entries would not fit the 256 of a palette or n is not 1..255.
  int SetPiecewiseRange(const double* values, const int* steps, const int* hues,
                        const double* saturations, const double* brightnesses, int mode, int n);

  const std::string& GetPath() const { return path_; }
  bool LegendShown() const { return shown_; }
  bool HasPattern() const { return !pattern_.IsEmpty(); }
  const platform::Dib& GetPattern() const { return pattern_; }
  const platform::Dib& GetReducedPattern() const { return reducedPattern_; }
  int PatternCellWidth() const { return cellWidth_; }
  int PatternCellHeight() const { return cellHeight_; }
  int PatternBitDepth() const { return patternBits_; }
  int RampMode() const { return rampMode_; }
  // Changes whenever the colours are built again (pictures recoloured by
  // the palette keep it to know when to recolour).
  unsigned long Serial() const { return serial_; }
  // What the last read refused or cut (empty when nothing), for the log.
  const std::string& Notes() const { return notes_; }

private:
  void CopyColoursToPatterns();
  std::vector<Entry> entries_ = std::vector<Entry>(kMaxEntries);
  std::vector<std::int16_t> index_ = std::vector<std::int16_t>(kIndexSize, -1);
  std::vector<COLORREF> winPalette_;  // the built palette, one per entry
  int rampMode_ = 0;
  int count_ = 0;
  std::vector<double> values_;  // kValueTableSize, or empty
  double rampHue1_ = 0, rampHue2_ = 0, rampSat1_ = 0, rampSat2_ = 0, rampVal1_ = 0, rampVal2_ = 0;
  platform::Dib reducedPattern_, pattern_;
  int cellWidth_ = 0, cellHeight_ = 0, patternBits_ = 0;
  bool shown_ = false;
  std::string path_;
  std::string notes_;
  unsigned long serial_ = 0;
  // Area brushes (screen, full resolution) and the edits they were made at.
  unsigned long fillEdits_ = 0;
  mutable std::vector<platform::Brush> areaBrushes_[2];
  mutable unsigned long areaBrushKey_[2][2] = {{0, 0}, {0, 0}};
};
