#pragma once
// An elevation model on the map as a georeferenced picture: one to nine grid
// files of the same box at falling resolution (its levels, finest first).
// Nothing is kept between calls: drawing, filling a working grid and making
// the 8-bit level picture each read the level's file again.
//
// The level readers turn a grid into colour-table indices: BIL grids (".dem"
// with a ".hdr" text), LEM grids (16-bit, 8-bit and float, plain or
// run-length coded) and the survey's mesh text files (one file, or a set of
// 8 x 8 files when the path holds "??"). Every reader checks the counts of
// its header against the file before it allocates and reads no further than
// the file holds; what a short file lacks stays at index 0.
#include <cstdint>
#include <string>

#include "maplayers/ImgObj.h"

class QZ_Dem;
class QZ_GeoProj;
struct QZ_LemHeader;
struct QZ_GeoWindow;
namespace platform {
class Dib;
}

// A rectangle of samples, rows counted from the grid's south edge: columns
// x0 .. x1 - 1 and rows y0 .. y1 - 1.
struct QZ_SampleBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The pixel rows a reader writes: row r (0 the southernmost) starts at
// pixels + r * rowBytes; width x height indices.
struct QZ_IndexImage {
  std::uint8_t* pixels = nullptr;
  int rowBytes = 0, width = 0, height = 0;
  std::uint8_t* Row(int r) const { return pixels + std::int64_t(r) * rowBytes; }
};

class QZ_ImgObjDem : public QZ_ImgObj {
public:
  // Largest picture MakeImage makes (pixels).
  static constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

  QZ_ImgObjDem(double west, double north, double east, double south);
  ~QZ_ImgObjDem() override;

  // The level that suits a target grid of `columns` over regionWidth
  // degrees: the coarsest whose density (samples per degree) is not below
  // the target's, else the finest.
  int ChooseLevel(int columns, double regionWidth) const;
  // Reads level `level` (within window when given) as a grid placed on the
  // object's box when its file gives none; null when it cannot be read.
  // (The survey's mesh files, a 50 m set or one 250 m / 1 km file, are
  // read whole.)
  std::unique_ptr<QZ_Dem> ReadLevel(int level, const QZ_GeoWindow* window) const;
  // Pastes the elevations of the suited level into dem over the region
  // west..east, south..north of proj; 0 when the box lies outside it.
  int FillDem(QZ_Dem& dem, const QZ_GeoProj& proj);

  // Level `level` (or the part inside box) as an 8-bit picture of indices
  // (value - lowest) / step, the colour table zero: the caller colours it.
  // With clamp, lowest is at least clampMinimum. valueTable (256 ascending
  // thresholds) applies to LEM levels. 0 when the picture cannot be had (too
  // large), else 1 (a level that cannot be read leaves index 0).
  int MakeImage(platform::Dib& out, QZ_SampleBox* box, int level, float lowest, float step,
                bool clamp = false, float clampMinimum = 0, const float* valueTable = nullptr);

  const QImage* GetPicture(int source) override;
  // Draws level `level` read whole and placed on the object's box: by the
  // palette's legend colours when the grid has no value range, else by hue
  // over the palette's value range (230 down to 0 degrees), lit when the
  // display's shading switch is on. Nothing without a palette or when the
  // box lies outside the projection's region; 1 when cells were drawn.
  int DrawElevation(platform::DC& dc, int x0, int y0, const QZ_GeoProj& proj, float scale,
                    const QZ_GeoPal* palette, int level, const QZ_ImgDisplay* display) override;

  // ---- the level readers (1 read, 0 when they cannot start).
  int ReadBilImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image, float lowest,
                   float step);
  int ReadLemImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image, float lowest,
                   float step, const float* valueTable = nullptr);
  int ReadGsiMeshImage(const QZ_SampleBox* box, int level, const QZ_IndexImage& image, float lowest,
                       float step);
  // The header of a LEM file into h (zeroed first): its version, 0 when the
  // file cannot be opened or is no LEM grid.
  static int ReadLemHeader(const std::string& path, QZ_LemHeader& h);

  // Geometry beyond the box: extents (km), value range, mesh code.
  float extentX = 0, extentY = 0, lowest = 0, highest = 0;
  int meshCode = 0;
  std::string title;

private:
  std::unique_ptr<QZ_Dem> ReadMeshLevel(const std::string& path) const;
  std::unique_ptr<QImage> picture_;
  int pictureSource_ = -1;
};

// Rewrites an 8-bit or 16-bit LEM grid of the 20-byte header (version 1) in
// its run-length form, through a temporary file renamed over it. Only the
// header's no-data value (-30000) is kept as no data; every other value is
// kept exactly. Grids that are compressed already, of another version or
// value type, that would not shrink below two thirds, or that the file does
// not hold whole are left unchanged. 1 rewritten, 0 unchanged (*why says
// why).
int CompressLemFile(const std::string& path, std::string* why = nullptr);
