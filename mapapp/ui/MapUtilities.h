#pragma once
// The file utilities behind the map program's utility commands: the
// developer's polyline test, the parting of a large grid into tiles and the
// photo index of a folder. Each writes through platform::AtomicFile and
// checks what it reads before it allocates.
#include <cstdint>
#include <string>

namespace platform {
class WebView;
}

namespace map_util {

// Help > Test: copies the text file `in` to `out`, read in pieces of up to
// 255 characters; a piece holding "NAN" becomes the three lines
// "   Pen (2,2,0xff0000)", " " and "Pline   0", every other piece is copied
// unchanged. Returns the pieces replaced, or -1 (input cannot be opened),
// -2 (output cannot be created or written; the old output stays).
int CopyPolylinesToMif(const std::string& in, const std::string& out);
// The fixed files of Help > Test in the program's profile folder.
std::string TestPolylinePath();
std::string TestMifPath();

// The parting of a grid of big-endian 32-bit floats that fill the end of a
// file (whatever header comes before) into square tiles
// "%02d_%02d_short.grd" (column, row of the tile) in outFolder: the two
// int32 sizes, the four float32 bounds west, east, south, north, then the
// tile's rows of int16 values (the float times 1000, truncated; values
// beyond the int16 range are clamped, NaN gives 0), all little-endian.
struct GrdParting {
  int columns = 92160;
  int rows = 30720;
  int tile = 2560;
  double west = -180.0;   // west edge of tile column 0
  double south = -60.0;   // south edge of tile row 0
  double degrees = 10.0;  // span of a tile in both directions
};
// The tiles written, or -1 with the reason in *error (bad sizes, a file too
// short for the grid, a read failure, a tile that cannot be written: the
// run stops there; tiles written before stay whole).
int PartGrdFile(const std::string& source, const std::string& outFolder, const GrdParting& p,
                std::string* error);
// One source row piece: n big-endian floats to int16 values x 1000.
void GrdFloatsToShorts(const unsigned char* bigEndian, int n, int16_t* out);
// The working folder of "Parting large GRD file" (the profile folder) and
// the name of the grid it parts.
std::string GrdWorkingFolder();
constexpr const char* kLargeGrdName = "SLDEM2015_256_60S_60N_000_360.grd";

// The photo index of a folder (ending with a separator): for every ".jpg" or
// ".png" picture whose name does not hold "s_" a thumbnail prefix + name that
// fits boxW x boxH (aspect kept; with percent, those percentages of the
// picture's sizes), then with writePages the two-frame index "Index.htm"
// and its menu page "Menu.htm", names escaped for the pages. Returns the
// thumbnails written; 0 when the folder cannot be listed or the index page
// cannot be written.
// The photo index record: folder, thumbnail prefix, box width and height,
// percent flag and write-pages flag (the map frame passes its chosen folder,
// "s_", 120, 120, no percent, pages written).
struct PhotoIndexRecord {
  std::string folder;
  std::string prefix = "s_";
  int boxW = 120, boxH = 120;
  bool percent = false;
  bool writePages = true;
};
int WriteHtmlFrameset(const PhotoIndexRecord& record);
// A name or path as it may stand in the pages: every byte other than
// letters, digits, '/', '.', '_', '-' and '~' percent-escaped.
std::string PageEscape(const std::string& text);
constexpr const char* kPhotoIndexPage = "Index.htm";
constexpr const char* kPhotoMenuPage = "Menu.htm";

}  // namespace map_util
