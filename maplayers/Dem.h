#pragma once
// QZ_Dem: one regular elevation grid (or any scalar field on a longitude /
// latitude grid) in memory: the 512-byte LEM header, cols x rows x bands float
// samples (row 0 the southern row, column 0 the western one) and a table of
// row pointers into the first band. It reads the native LEM grid file, or only
// its header (a project's map region), and fills the grid's UTM box.
//
// Missing heights are -30000 (anything at or below -29000 is empty).
// Readers check every count against the file before they allocate; a read
// that fails leaves the object empty and says why in LastError().
#include <cstdint>
#include <string>
#include <vector>

#include "core/LemFile.h"
#include "platform/BigBuffer.h"

class QZ_GeoProj;
class QZ_MultiVarObj;
class QZ_Pal1C;
class QZ_Pal3C;
class QZ_Rand_Fract;
class QZ_Vector2D;
class QZ_Vector3D;
namespace platform {
class DC;
struct ImageDesc;
}  // namespace platform

// A window of the windowed foreign readers: east, west, north, south (degrees).
struct QZ_GeoWindow {
  float east = 0, west = 0, north = 0, south = 0;
};

// Drawing options of the cell painters: the vertical exaggeration of the
// shading and the unit light direction (x east, y north, z up).
struct QZ_DemDrawOptions {
  float exaggeration = 1.0f;
  int shading = 1;
  double light[3] = {-0.5, 0.5, 0.70710678};
};

class QZ_Dem {
public:
  // Largest number of samples a grid may hold in memory (1 GiB of floats).
  static constexpr std::int64_t kMaxSamples = std::int64_t(1) << 28;
  static constexpr float kNoData = -30000.0f;

  QZ_Dem();
  virtual ~QZ_Dem();
  QZ_Dem(const QZ_Dem&) = delete;
  QZ_Dem& operator=(const QZ_Dem&) = delete;

  virtual void Clear();
  virtual int Create(QZ_LemHeader h);
  virtual int Allocate();
  // Allocate without zeroing the samples: for readers that write every
  // sample of every band afterwards.
  int AllocateForOverwrite();
  // Create without zeroing, for callers that write every sample: a grid of
  // as many samples as the one held keeps its memory (no fresh pages).
  int CreateForOverwrite(QZ_LemHeader h);
  virtual int ReadFile(const std::string& path, const QZ_GeoWindow* window = nullptr);

  // frame < 0: the last; *time (when given) gets the frame's time stamp, 0
  // when the file has none. 1 on success, 0 on failure.
  int ReadAny(const std::string& path, const QZ_GeoWindow* window, int frame, double* time);
  // Only the header: returns its version, 0 on failure (GeoTIFF and ESRI
  // ASCII grids by their own header readers).
  static int ReadGridHeader(const std::string& path, QZ_LemHeader* header,
                            std::string* error = nullptr);
  // The projected (UTM) box and the cell size of a header whose box is set.
  static void SetUtmExtent(QZ_LemHeader* header);

  float** GetGrid() { return rowTable_.empty() ? nullptr : rowTable_.data(); }
  float* GetHeights() { return heights_.empty() ? nullptr : heights_.data(); }
  int GetColumnCount() const { return std::uint16_t(header.nx); }
  int GetRowCount() const { return std::uint16_t(header.ny); }
  int GetBandCount() const { return header.bands < 1 ? 1 : header.bands; }
  const std::string& GetPath() const { return path; }
  const std::string& LastError() const { return error_; }

  // ---- foreign grids (DemRead.cpp, DemReadTiff.cpp). Each starts with
  // Clear, checks the sizes its header gives against the file before it
  // allocates, and returns 1 or 0 (the reason in LastError()).
  int ReadAsc(const std::string& path);
  int ReadHgt(const std::string& path);
  int ReadBilDem(const std::string& path);
  int ReadFlt(const std::string& path);
  int ReadGeoTiff(const std::string& path);
  int ReadNetCdfGrid(const std::string& path, const QZ_GeoWindow* window);
  int ReadGlobalGrid(const std::string& path, const QZ_GeoWindow* window);
  int ReadPdsImage(const std::string& path, const QZ_GeoWindow* window);
  // Header only: 3, or 0 on failure.
  static int ReadAscHeader(const std::string& path, QZ_LemHeader* header,
                           std::string* error = nullptr);
  static int ReadGeoTiffHeader(const std::string& path, QZ_LemHeader* header,
                               std::string* error = nullptr);
  // The reader for a foreign name ending; -1 when the name is a native grid.
  int ReadForeign(const std::string& path, const QZ_GeoWindow* window);
  // The thinning step of the windowed readers for the wanted counts.
  int ThinningStep(int colsWanted, int rowsWanted) const;

  // ---- native files and the KML ground overlay (DemWrite.cpp); 1 written,
  // 0 when the file could not be written (the old file then stays).
  virtual int Save(const std::string& path, int valueBytes);
  // 4-byte samples; version the header version the file gets.
  int WriteLem(const std::string& path, bool recomputeRange, int version = 3);
  int WriteLemShorts(const std::string& path, bool recomputeRange);
  int WriteLemBytes(const std::string& path);
  int WriteKmlGroundOverlay(const std::string& kmlPath, const std::string& description);

  // ---- 24-bit images, row 0 of the buffer the southern grid row
  // (DemShade.cpp). The legend image takes any one-channel palette: its
  // shaded colour is the palette's own hue, saturation and brightness.
  virtual platform::ImageDesc MakeLegendImage(const QZ_Pal1C* palette, int mode,
                                              const QZ_Vector3D* light);
  virtual platform::ImageDesc MakeHsvImage(const QZ_Pal3C* palette, int mode,
                                           const QZ_Vector3D* light);
  virtual platform::ImageDesc MakePaletteImage(const QZ_Pal1C* palette, const QZ_Vector3D* light);
  virtual platform::ImageDesc MakeHeightImage();
  virtual platform::ImageDesc MakeShadeImage(float exaggeration, const QZ_Vector3D* light);
  virtual platform::ImageDesc MakeAnaglyph(float exaggeration, const QZ_Vector3D* light);
  // Band (frame) a coloured by the palette; the brightness of a cell is 1
  // when b < 0, else (value of band b - lo) / (hi - lo) within 0..1. Empty
  // without a palette, with a band that does not exist, or without memory.
  virtual platform::ImageDesc MakeImage(int a, const QZ_Pal1C* palette, int b, float lo, float hi);
  // The colours of MakeLegendImage's mode 0 as 32-bit pixels 0xFFrrggbb, the
  // northern row first: pixel (x, y) of the w x h window at top (rows
  // stride pixels apart) shows column col0 + x of the grid row row0 + y
  // counted from the north. False without grid or palette or when the
  // window leaves the grid.
  bool LegendPixels(const QZ_Pal1C* palette, std::uint32_t* top, std::int64_t stride, int col0,
                    int row0, int w, int h);

  // ---- editing (DemEx.cpp).
  // Each cell with a height becomes the mean of its neighbours that have
  // one (its own height never enters the mean), in place, so later cells see
  // the smoothed heights of earlier ones: the first and the last column
  // (vertical neighbours), the first and the last row (horizontal
  // neighbours), then the inner cells row by row (four neighbours). Cells
  // without neighbours with heights keep theirs; corners are not touched.
  // 0 (nothing changed) for grids of fewer than 10 columns, else 1.
  int SmoothMovingAverage();

  // ---- terrain editing (DemEdit.cpp); 1 done, 0 refused (nothing changed,
  // LastError says why). Every band is edited alike.
  // Least-squares tensor B-spline of order m with n coefficients per axis
  // over the projected node coordinates; each node becomes the surface's
  // value. A fit that is impossible changes nothing (still 1).
  int SmoothSpline(int n = 20, int m = 4);
  // Edge cells that differ by more than 100 from their inner neighbour take
  // its value: first and last cell of every row, then of every column.
  int RepairEdges();
  // Nearest cell: new (j, k) = old (floor(ny / newNy * j), floor(nx / newNx * k)).
  int Resample(int newNx, int newNy);
  // Keeps the whole cells from the one holding (west, south) up to, without,
  // the one holding (east, north); the bounds become the kept cells' edges.
  int Trim(float west, float east, float south, float north);
  // A DEM of the same width (height) read from path joined on the north (east).
  int AppendNorth(const std::string& path);
  int AppendEast(const std::string& path);
  // Every factor-th cell, from factor / 2, written as a new DEM with this
  // DEM's value bytes; an empty path writes nothing (1). A factor of 1 or
  // less writes this DEM itself.
  int WriteDecimated(int factor, const std::string& path);

  // ---- drawing and queries (DemDraw.cpp).
  // 1 with the height of the cell under the point; 0 (height 0) outside or
  // on a cell without data.
  int HeightAt(double lon, double lat, float* height) const;
  // Bilinear between the four cell centres around the point; 0 (height 0)
  // outside the centres' box or when one of the four has no data.
  int InterpolatedHeightAt(double lon, double lat, float* height) const;
  // The heights of a lattice of longitudes (nlon) and latitudes (nlat) as
  // InterpolatedHeightAt gives them, else as HeightAt does, into out[i][j]
  // for (lon[j], lat[i]); nodes neither finds keep their value. The same
  // numbers as those calls node by node, worked out once per column and
  // row; rows on the threads.
  void LatticeHeights(const double* lon, int nlon, const double* lat, int nlat,
                      float* const* out) const;
  // n interpolated heights from (lon0, lat0) to (lon1, lat1), both ends
  // included; points without a height hold kNoData. Returns the valid count.
  int LineProfile(double lon0, double lat0, double lon1, double lat1, int n,
                  std::vector<float>& heights) const;
  float HeightAtMapPoint(float x, float y, const QZ_GeoProj* proj) const;
  int Draw(platform::DC& dc, int ox, int oy, const QZ_GeoProj* proj, float scale,
           const QZ_Pal1C* palette, QZ_Vector3D light, float graticule);
  void DrawGraticule(platform::DC& dc, int ox, int oy, const QZ_GeoProj* proj, float scale);
  // out: minimum, maximum, mean (all scaled).
  int WindowStatistics(const QZ_GeoProj* proj, double x, double y, float halfWidth,
                       float halfHeight, float out[3]) const;
  int MakeProfile(const QZ_GeoProj* proj, double west, double east, double south, double north,
                  QZ_MultiVarObj* table) const;

  // ---- cell painters (DemCells.cpp): one filled rectangle of 1.5 cells per
  // cell at the map offset of the projection; 0 for an empty DEM.
  // Lit by the surface normal of each cell and its upper neighbours; colour
  // (height, 0.5, shade) of the three-channel palette.
  int DrawShadedCells(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                      const QZ_Pal3C* palette, const QZ_DemDrawOptions& options);
  // The cells inside the projection's region, void cells skipped; colour
  // (height, 1). 0 when no column falls inside the region.
  int DrawCells(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                const QZ_Pal3C* palette, const QZ_DemDrawOptions& options);
  // As DrawCells with the colour of legend entry int(value) (cells whose
  // entry does not exist are skipped).
  int DrawCellsLegend(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                      const std::vector<std::uint32_t>& legend, const QZ_DemDrawOptions& options);
  // Writes this DEM's scaled values into target, whose grid covers the
  // projection's map box (row 0 south); a value fills a block of target
  // cells when one source cell spans two or more of them.
  int PasteInto(QZ_Dem& target, const QZ_GeoProj* proj) const;
  // The height profile from (lon1, lat1) to (lon2, lat2) as a polyline:
  // x + scale * distance along the map, y + height * scale * value scale *
  // the projection's vertical zoom.
  int DrawProfileLine(platform::DC& dc, int x, int y, const QZ_GeoProj* proj, float scale,
                      double lon1, double lat1, double lon2, double lat2) const;

  // ---- synthetic terrain (DemFractal.cpp).
  // A fresh single-frame grid of cols x rows over the region, named
  // "Geometry Terrain", value range -amplitude..amplitude, filled by
  // GenerateTerrain. 1 made, 0 (dem empty, LastError says why) otherwise.
  static int CreateGeometryTerrain(QZ_Dem* dem, const QZ_Rand_Fract* distribution, double amplitude,
                                   double west, double east, double south, double north, int cols,
                                   int rows, int method);
  // Fills the grid with fractal relief of peak height |amplitude| around 0:
  // method 0 diamond-square, 1 spectral synthesis (power ~ k^-(2H+2)); H
  // is the distribution's Hurst exponent (0.5 without one).
  int GenerateTerrain(const QZ_Rand_Fract* distribution, double amplitude, int method);

  // ---- terrain analyses (DemTerrain.cpp).
  // Projected cell sizes in metres along a row (x) and a column (y): from
  // the projected box, else the stored cell size, else 50.
  double CellSizeX() const;
  double CellSizeY() const;
  // Raises every interior cell lower than all its eight neighbours to the
  // lowest of them, pass after pass (each on a copy of the previous) until a
  // pass raises nothing. The count of the first pass; 0 below 10 columns.
  int FillPits();
  // The steepest-descent path (D8) from the cell of points[0] (longitude,
  // latitude; the row counted from the south) into table: columns "L"
  // (metres along the path), "x", "y" (cell) and "H" (height), at most
  // nx x 10 samples. It ends where every way climbs more than 0.1, at the
  // edge, or where only visited cells lead on. 1, or 0 without a grid.
  int TraceFlowPath(const std::vector<QZ_Vector2D>& points, QZ_MultiVarObj* table) const;
  // Openness over profiles of K = radius / cell size cells in up to eight
  // directions (distances divided by divisor, an elevation zoom) into five
  // [column][row] grids: mean positive and negative openness (sums over the
  // profiles that fit divided by 8), their mean, slope and aspect
  // (atan2(gy, gx)), all in degrees. Cells without data are not written.
  void ComputeOpenness(float** const out[5], float radius, float divisor) const;
  // Positive and negative openness of one profile h[0 .. k-1] (h[0] the
  // centre) at distances d: 90 - atan(max slope), 90 + atan(min slope).
  static void DirectionalOpenness(const float* h, const float* d, int k, float* positive,
                                  float* negative);

  // ---- result tables (DemSpectra.cpp); 1 filled, 0 (table untouched)
  // without a grid. Heights are sample x value scale; cells without data
  // are left out (spectra: taken as 0).
  // Share of the cells per height bin ("Z" m, "p"): bins of
  // FloorOneDigit((top - bottom) / 100) from floor(min) to ceil(max).
  int ElevationDistribution(QZ_MultiVarObj* table) const;
  // Mean power spectra of every fourth row ("PSD_x") and column ("PSD_y")
  // against "f" (1/m), each over its own projected cell size; the column
  // spectrum is read at the row spectrum's frequencies.
  int MeanPowerSpectra(QZ_MultiVarObj* table) const;
  // log10 of the 2-D power normalised by the zero-frequency power, at most
  // 512 wave numbers a side: rows the y wave numbers (column 0 "f"), columns
  // the x wave numbers (the table's position variable "f").
  int PowerSpectrum2D(QZ_MultiVarObj* table) const;
  // Heights of the cells along the polyline of points (longitude,
  // latitude), one a cell length, the last point not sampled: "L" (pix), "H".
  int ElevationProfile(const std::vector<QZ_Vector2D>& points, QZ_MultiVarObj* table) const;

  int frameIndex = 0;
  int frameIndexB = 0;  // the second work frame of terrain meshes
  int maxGridSize = 4096;
  QZ_LemHeader header;
  std::string path;

protected:
  // Where band b lies: sample (column c, row r) at base[r * rowStep + c *
  // colStep]; false when there is no such band.
  virtual bool BandLayout(int b, const float** base, std::int64_t* rowStep,
                          std::int64_t* colStep) const;
  std::vector<float, platform::BigBufferAllocator<float>> heights_;
  std::vector<float*> rowTable_;
  std::string error_;
};

// The header of a native LEM file, zeroed (the marks too), as the readers
// start from.
QZ_LemHeader QZ_ZeroLemHeader();
// West, north, east and south of an old short-header file from its name:
// lower-case 'w'/'e' first and 'n'/'s' fifth ("e120n40.lem").
bool QZ_DemBoxFromName(const std::string& path, QZ_LemHeader& h);
// Shading factors of a picture row lit by a terrain raster, for the cells
// n0 .. n1 - 1 of raster row h0 (h1 the row north of it): the unit normal
// of the unit vectors (d, d, h1[j+1] - h0[j]) and (-d, d, h1[j-1] - h0[j]);
// mode 1: (a + max(0, n.L)) q, mode 2: the square of its vertical part.
// valid[j] is 0 where one of the three heights is below -2900. d * d must
// be positive.
void QZ_ReliefFactors(const float* h0, const float* h1, int n0, int n1, double d, int mode,
                      double a, double q, double lx, double ly, double lz, double* factor,
                      unsigned char* valid);
// The same relief applied to the pixels of cells n0 .. n1 - 1 of a picture
// row, pixel j at px + pixelBytes * j (3 or 4 bytes, the colour in the first
// three): each colour byte b becomes b * f kept within 0 .. 255 and
// truncated, f the cell's factor above; a cell without data keeps its pixel,
// and so does a fourth byte. The bytes are those of the factors applied one
// by one. Nothing is done unless d * d is positive.
void QZ_ShadeRelief(const float* h0, const float* h1, int n0, int n1, double d, int mode, double a,
                    double q, double lx, double ly, double lz, unsigned char* px, int pixelBytes);
// Makes GDAL's no-data tag a known TIFF field (for readers and writers).
void QZ_RegisterGdalNoDataTag();
