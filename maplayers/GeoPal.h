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
  int BuildLogPalette(bool skipRead);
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
};
