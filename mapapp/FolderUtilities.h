#pragma once
// The file utilities of the map program's "File utilities" dialog, each on
// one file of a folder: batch renaming rules, LEM grids to text and to half
// resolution, three foreign rasters to LEM, a picture page per file and the
// joining of text files. Every reader checks the sizes a header promises
// against the file before it allocates; every output is written whole or
// not at all.
#include <string>
#include <vector>

namespace folder_util {

// The 20-byte LEM header these utilities write (little-endian shorts 20, 37,
// 1, bytes per value, columns, rows, cell size in metres, compression; the
// float scale).
std::string LemHeader(int bytesPerValue, int cols, int rows, int cellMetres, float scale);

// New names for the listed names (file names without the folder).
// Numbered: head + "%02d" (or "%03d" with 100 names or more) + the old
// extension, in list order or last to first.
std::vector<std::string> NumberedNames(const std::vector<std::string>& names,
                                       const std::string& head, bool reverse);
std::string WithoutFirstTwo(const std::string& name);
// core's LowerAscii, under the name its callers know.
std::string LowerCase(const std::string& name);
// Lower case with a leading letter a to z made upper case.
std::string CapitalisedName(const std::string& name);
// A name that stays a plain file name of the folder: not empty, no
// separator, not "." or "..".
bool IsPlainName(const std::string& name);

// Renames folder + from to folder + to; an existing file of the new name is
// never replaced. False (and *why) when nothing was renamed.
bool RenameInFolder(const std::string& folder, const std::string& from, const std::string& to,
                    std::string* why);

// "LEM -> TEXT": path without its last three characters + "txt", each row
// as "%6d " values and "\n". False (and *why) when the file is no 20-byte
// header grid of 16-bit values (plain or run-length) or cannot be written.
bool LemToText(const std::string& path, std::string* why);
// "Resize LEM 1/2": the grid read as an elevation model, written at half
// resolution to path minus its last four characters + ".lem" (overwrite)
// or + "_2.lem".
bool HalveLem(const std::string& path, bool overwrite, std::string* why);
// The fixed-size raster (3840 rows of 5120 big-endian 16-bit values from
// byte 896) to path minus three characters + "lem", rows last to first.
constexpr int kNetCdfRows = 3840, kNetCdfCols = 5120, kNetCdfOffset = 896;
bool NetCdfToLem(const std::string& path, std::string* why);
// A BIL raster with its ".hdr" (path minus three characters + "hdr") to
// path minus three characters + "lem", rows last to first, DESCALE as the
// scale, 2000 m cells.
bool UsgsBilToLem(const std::string& path, std::string* why);
// Class runs ("code length" text pairs) into a 320 x 320 8-bit grid at path
// minus two characters + "lem".
constexpr int kMshSide = 320;
int MshClass(int code);
bool MshToLem(const std::string& path, std::string* why);
// The picture page of a file: path minus three characters + "htm".
std::string HtmlPageText(const std::string& fileName);
bool WriteHtmlPage(const std::string& path, std::string* why);
// The data lines of the inputs, in the order given, each with "\n", into
// output; an input that cannot be opened ends the join there. The count of
// inputs joined, -1 when the output cannot be written or is one of the
// inputs.
int JoinDataLines(const std::vector<std::string>& inputs, const std::string& output,
                  std::string* why);

}  // namespace folder_util
