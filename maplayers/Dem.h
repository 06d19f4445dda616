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

// A window of the windowed foreign readers: east, west, north, south (degrees).
struct QZ_GeoWindow {
  float east = 0, west = 0, north = 0, south = 0;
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
  virtual int ReadFile(const std::string& path, const QZ_GeoWindow* window = nullptr);

  // frame < 0: the last; *time (when given) gets the frame's time stamp, 0
  // when the file has none. 1 on success, 0 on failure.
  int ReadAny(const std::string& path, const QZ_GeoWindow* window, int frame, double* time);
  // Only the header: returns its version, 0 on failure. Foreign grid headers
  // ("TIF", "ASC") are not read by this build and give 0.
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

  int frameIndex = 0;
  int frameIndexB = 0;  // the second work frame of terrain meshes
  int maxGridSize = 4096;
  QZ_LemHeader header;
  std::string path;

protected:
  std::vector<float> heights_;
  std::vector<float*> rowTable_;
  std::string error_;
};

// The header of a native LEM file, zeroed (the marks too), as the readers
// start from.
QZ_LemHeader QZ_ZeroLemHeader();
// West, north, east and south of an old short-header file from its name:
// lower-case 'w'/'e' first and 'n'/'s' fifth ("e120n40.lem").
bool QZ_DemBoxFromName(const std::string& path, QZ_LemHeader& h);
