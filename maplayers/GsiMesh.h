#pragma once
// Elevation mesh files of the national survey's data discs: the 50 m mesh
// files "*.MEM" (8 x 8 secondary meshes per primary mesh, each file one
// secondary mesh) and the single mesh files "*.SEM" and "*.TEM", with the
// disc's mesh index "ZUMEI.CSV". Values are read as the disc stores them
// (0.1 m) and kept as 16-bit samples of 0.2 m: void (-9000 or less) becomes
// -30000, any other value v becomes v * 0.5 truncated. Readers check every
// count against the text and the limits below before they allocate; a read
// that fails says why.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct QZ_GsiMeshFile {
  // Values per row and rows of the header.
  int columns = 0, rows = 0;
  // rows x columns samples, row 0 the southern row, each row west to east;
  // rows the file marks absent hold -30000.
  std::vector<std::int16_t> values;
};

namespace gsi_mesh {

// Scale of the stored samples: metres = sample * kScale.
constexpr float kScale = 0.2f;
constexpr std::int16_t kVoid = -30000;
// A 50 m sheet: 8 x 8 secondary files of at most 200 x 200 values.
constexpr int kSheetSize = 1600;
constexpr int kSheetFiles = 8;
constexpr int kMaxSecondary = 200;
// A single mesh file fits 320 x 320 values.
constexpr int kMaxSingleValues = 102400;

// Parses one mesh file's text. False (and *why) when the header is short or
// its counts are not numbers, when a row the header marks present is
// missing or shorter than its values, or when the counts exceed the line
// buffers of the format (the header marks end before character 1024, a data
// line before character 2048).
bool Parse(std::string_view text, QZ_GsiMeshFile& out, std::string* why);
// Reads and parses a file (at most 4 MiB).
bool ReadFile(const std::string& path, QZ_GsiMeshFile& out, std::string* why);

// The primary mesh codes of an index: lines read until the end or the first
// line whose first character is not a digit 1 to 9; each line's first four
// characters, a code equal to the previous line's counted once. Empty (and
// *why) when the file cannot be read.
std::vector<std::string> ReadIndex(const std::string& path, std::string* why);

// The box of a 4-digit primary mesh code "aabb": south aa / 1.5, north
// south + 2/3, west bb + 100, east west + 1 (degrees). False for a code that
// is not four digits.
bool PrimaryMeshBox(const std::string& code, double& west, double& east, double& south,
                    double& north);

// Assembles the 50 m sheet of a primary mesh from root + "data/" + code +
// "/" + code + "kj.MEM" (k, j = 0..7; k the row of secondary meshes from the
// south, j the column from the west): a kSheetSize x kSheetSize grid, row 0
// the southern row, -30000 where no file gives a value. Files that cannot be
// read, or whose counts exceed kMaxSecondary, are skipped. Returns the
// number of files used (the grid is left empty when none).
int AssembleSheet(const std::string& root, const std::string& code,
                  std::vector<std::int16_t>& grid);

// Writes a grid as a LEM file with the short 20-byte header (20, 37, 1, 2,
// columns, rows, cell size in metres, 0, scale 0.2) followed by the
// samples, row 0 first, through the atomic writer. False (and *why) when it
// cannot be written.
bool WriteShortLem(const std::string& path, int columns, int rows, int cellSize,
                   const std::vector<std::int16_t>& values, std::string* why);

}  // namespace gsi_mesh
