#pragma once
// The line-map layer: many polylines and polygons (coasts, rivers,
// boundaries, contours) of a few line types, each type with its pen width,
// outline colour and fill colour. A line-map file is drawn straight from
// the open file at every drawing; one marked "LINK" on its first line, or
// larger than 1,000,000 bytes, is read once into map objects instead.
//
// The file (text, C locale):
//   line 1   holds "LINE_MAP" or "MAPTXT" (and "LINK" for a loaded map)
//   line 2   the title
//   RANGE=west south east north          (degrees)
//   TYPES=T
//   T lines  "number width*10 r g b fill-r fill-g fill-b"
//   blocks   "LINE type n flag name", the anchor "lon lat", n lines "lon lat"
// The lines end at the first line that does not begin a block.
#include <cstdio>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

class QZ_GmapLine : public QZ_Gmap {
public:
  static constexpr const char* kKind = "line map";
  // Files larger than this are loaded into objects.
  static constexpr long kLoadAbove = 1000000;
  // Streamed lines keep at most this many points in the view.
  static constexpr int kMaxStreamPoints = 2048;
  // Most line types a file may have.
  static constexpr int kMaxTypes = 4096;

  struct LineStyle {
    int width10 = 10;  // pen width x 10
    platform::COLORREF line = 0, fill = 0;
  };

  explicit QZ_GmapLine(const std::string& path);
  // The file's first line (as far as 255 characters) holds "LINE_MAP" or
  // "MAPTXT" and is no section line ("[LINE_MAP]" of a map description).
  static bool IsLineMapFile(const std::string& path);
  ~QZ_GmapLine() override;

  // Reads the header and the type table; loads the lines at once in link
  // modes 1 and 2 (the file is closed), else keeps the file open for the
  // drawing. 1, or 0 (the file closed, the reason in LastError) when the
  // file cannot be opened, its first line is no line map or its header is
  // broken.
  int ReadFile(int mode = 0) override;
  int ReadFileWithProjection(const QZ_GeoProj*) override { return ReadFile(0); }
  // Reads every block of the file into map objects (the old ones deleted):
  // a name beginning "@" links the object to the file it names in the map
  // file's folder. Blocks without a name are dropped. 1; 0 when the file
  // cannot be opened.
  virtual int LoadLines();
  // The lines whose type and flag lie within their show ranges, with their
  // type's pen and fill (row 4 "Fill" above 0 fills closed lines); the
  // number of lines drawn.
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj*, float, float, float, float) override { return 0; }

  // 0 streamed from the open file, 1 "LINK" in the first line, 2 a large
  // file; 1 and 2 hold the lines as objects.
  int LinkMode() const { return linkMode_; }
  int TypeCount() const { return int(styles_.size()); }
  const std::vector<LineStyle>& Styles() const { return styles_; }
  bool IsStreaming() const { return file_ != nullptr; }

private:
  // One block header; false when the line begins no block.
  static bool ParseBlock(const char* line, int& type, int& n, int& flag, std::string* name);
  // The style of a type (1 .. T), null when the type has none.
  const LineStyle* StyleOf(int type) const;
  bool Shown(int type, int flag) const;
  void Close();
  // Longest possible count of point lines in the rest of the file.
  long PointsLeft(std::FILE* f) const;

  std::FILE* file_ = nullptr;
  long dataStart_ = 0;
  long fileSize_ = 0;
  int linkMode_ = 0;
  std::vector<LineStyle> styles_;
};
