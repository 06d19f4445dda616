/*
 * Turns one file of a folder into another, or works out and applies new file names. The converters
 * share one path: the input is read whole into memory, its size is checked against what its header
 * or fixed layout needs, the result is built as a string, and one write call puts it beside the
 * input under a changed ending. Halving a grid differs, leaving both reading and writing to the
 * elevation model class. The functions keep no state between calls; failures come back as false or
 * -1, mostly with a message in the caller's optional string.
 */
#include "mapapp/FolderUtilities.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/BilHeader.h"
#include "maplayers/Dem.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"

namespace folder_util {
namespace {

constexpr long long kFolderUtilMaxRead = 1LL << 31;  // 2 GiB: larger inputs are refused
// 2^26 cells at seven characters each make about 470 MB of text, while a header of 32767 x 32767
// cells would ask for some 7.5 GB.
constexpr std::size_t kFolderUtilMaxTextCells = std::size_t(1) << 26;

// Returns false so that a caller can set the message and fail in one return statement; a null why
// only drops the message.
bool FolderUtilSay(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// The whole file, or false when it cannot be read or is larger than limit.
bool FolderUtilReadAll(const std::string& path, std::string& out, long long limit,
                       std::string* why) {
  // Binary mode keeps line-end translation from changing raster bytes or making the count differ
  // from the size measured below.
  std::ifstream in(path, std::ios::binary);
  if (!in) return FolderUtilSay(why, path + ": cannot be opened");
  in.seekg(0, std::ios::end);
  const long long size = static_cast<long long>(in.tellg());
  if (size < 0 || size > limit) return FolderUtilSay(why, path + ": too large");
  in.seekg(0);
  out.resize(std::size_t(size));
  // An empty file is no error here: it gives an empty string, and the callers' own size checks
  // decide what that means.
  if (size > 0 && !in.read(out.data(), size)) return FolderUtilSay(why, path + ": read error");
  return true;
}

// Each byte goes through uint8_t first, since a plain char of 0x80 or more could be sign-extended
// and spoil the other half. The bytes FF FF give -1, and 40 01 give 320. The caller must make sure
// that at + 1 lies inside the string.
int FolderUtilShort(const std::string& b, std::size_t at) {
  return int(int16_t(uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8));
}

// Low byte first on every machine, so 320 is stored as 40 01. Only 16 bits are kept, so the value
// has to fit a short; UsgsBilToLem checks its sizes for this reason.
void FolderUtilPutShort(std::string& b, int v) {
  const auto u = uint16_t(int16_t(v));
  b.push_back(char(u & 0xff));
  b.push_back(char(u >> 8));
}

// The path without its last n characters (empty when it is not longer).
std::string FolderUtilStem(const std::string& path, std::size_t n) {
  return path.size() > n ? path.substr(0, path.size() - n) : std::string();
}

bool FolderUtilWrite(const std::string& path, const std::string& bytes, std::string* why) {
  if (path.empty()) return FolderUtilSay(why, "no output name");
  if (!platform::WriteFileAtomically(path, bytes))
    return FolderUtilSay(why, path + ": cannot be written");
  return true;
}

}  // namespace

// Eight shorts and the four float bytes make the 20 bytes after which LemToText expects the
// values. The last short, at byte 14, is 0 for a plain grid without runs. The scale is written
// from its bit pattern, low byte first: 1.0 becomes 00 00 80 3F.
std::string LemHeader(int bytesPerValue, int cols, int rows, int cellMetres, float scale) {
  std::string h;
  for (int v : {20, 37, 1, bytesPerValue, cols, rows, cellMetres, 0}) FolderUtilPutShort(h, v);
  uint32_t bits = 0;
  std::memcpy(&bits, &scale, 4);
  for (int i = 0; i < 4; ++i) h.push_back(char((bits >> (8 * i)) & 0xff));
  return h;
}

// The result lines up with the input, so out[k] is the new name of names[k] in both directions.
// With three names and reverse set, names[2] gets 00 and names[0] gets 02. The number width
// follows the size of the whole list, which keeps the names sorting in number order: 100 names run
// from 000 to 099.
std::vector<std::string> NumberedNames(const std::vector<std::string>& names,
                                       const std::string& head, bool reverse) {
  const std::size_t n = names.size();
  std::vector<std::string> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = reverse ? n - 1 - i : i;
    // The last point decides: "a.b.tif" keeps ".tif", and a name without a point gets no ending.
    const std::size_t dot = names[at].rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : names[at].substr(dot);
    out[at] = head + platform::StrFormat(n >= 100 ? "%03d" : "%02d", int(i)) + ext;
  }
  return out;
}

// A name of two bytes or fewer becomes empty, which RenameInFolder then refuses through
// IsPlainName.
std::string WithoutFirstTwo(const std::string& name) {
  return name.size() > 2 ? name.substr(2) : std::string();
}

std::string LowerCase(const std::string& name) { return LowerAscii(name); }

// "ABC.TXT" becomes "Abc.txt"; a name that starts with a digit is only lowered.
std::string CapitalisedName(const std::string& name) {
  std::string s = LowerAscii(name);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
  return s;
}

// Both separators are refused on every platform, so a new name cannot move a file out of its
// folder. An embedded null byte is refused because C file interfaces would end the name there.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// The folder is put before the names as it is, so it must already end in a separator.
bool RenameInFolder(const std::string& folder, const std::string& from, const std::string& to,
                    std::string* why) {
  if (!IsPlainName(from) || !IsPlainName(to))
    return FolderUtilSay(why, "\"" + to + "\" is no file name of the folder");
  // Tested before the existence check, which would otherwise report the file itself as being in
  // the way.
  if (from == to) return FolderUtilSay(why, from + ": the name is unchanged");
  const QString target = QString::fromStdString(folder + to);
  // A file of the new name stays as it is.
  if (QFileInfo::exists(target)) return FolderUtilSay(why, folder + to + ": exists already");
  // QFile::rename does not overwrite either; the check above gives the clearer message.
  if (!QFile::rename(QString::fromStdString(folder + from), target))
    return FolderUtilSay(why, folder + from + ": cannot be renamed to " + to);
  return true;
}

bool LemToText(const std::string& path, std::string* why) {
  std::string b;
  if (!FolderUtilReadAll(path, b, kFolderUtilMaxRead, why)) return false;
  // The length test comes first, so the header shorts read here and below lie inside the buffer.
  if (b.size() < 20 || FolderUtilShort(b, 0) != 20 || FolderUtilShort(b, 2) != 37)
    return FolderUtilSay(why, path + ": not a LEM grid of the short header");
  const int cols = FolderUtilShort(b, 8), rows = FolderUtilShort(b, 10);
  const int compressed = FolderUtilShort(b, 14);
  if (cols < 1 || rows < 1) return FolderUtilSay(why, path + ": no cells in the header");
  const std::size_t n = std::size_t(cols) * std::size_t(rows);
  // Seven characters a value: larger grids would make a text of gigabytes.
  if (n > kFolderUtilMaxTextCells)
    return FolderUtilSay(why, platform::StrFormat("%s: %d x %d values are too many for a text",
                                                  path.c_str(), cols, rows));
  // Plain grids hold every value; run-length pairs at most 32767 each.
  const std::size_t held = compressed >= 1 ? (b.size() - 20) / 4 * 32767 : (b.size() - 20) / 2;
  std::vector<int> values;
  // Reserves the smaller of what the header promises and what the bytes could yield, so a tiny
  // file with a huge header cannot force a huge allocation. A run-length file of 100 bytes has 20
  // pairs, hence at most 655340 values.
  values.reserve(std::min(n, held));
  if (compressed >= 1) {
    // The pairs (value, count) that fill the rest of the file.
    for (std::size_t at = 20; at + 4 <= b.size() && values.size() < n; at += 4) {
      // A zero or negative count adds nothing, and a run that goes past the grid is cut at n.
      const int v = FolderUtilShort(b, at), count = FolderUtilShort(b, at + 2);
      for (int k = 0; k < count && values.size() < n; ++k) values.push_back(v);
    }
  } else {
    // Must precede the loop, which reads without further bounds checks; bytes beyond the n values
    // are ignored.
    if ((b.size() - 20) / 2 < n)
      return FolderUtilSay(why, platform::StrFormat("%s: %d x %d values but the file holds %zu",
                                                    path.c_str(), cols, rows, (b.size() - 20) / 2));
    for (std::size_t i = 0; i < n; ++i) values.push_back(FolderUtilShort(b, 20 + 2 * i));
  }
  // Only a run-length grid can still be short here, as the plain branch has checked its length
  // already.
  if (values.size() < n)
    return FolderUtilSay(why, platform::StrFormat("%s: the runs hold %zu of %zu values",
                                                  path.c_str(), values.size(), n));
  std::string text;
  text.reserve(n * 7 + std::size_t(rows));
  char cell[16];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // The longest value, -32768, just fills the six places, so each cell is exactly seven
      // characters, as the reserve above assumes.
      std::snprintf(cell, sizeof cell, "%6d ", values[std::size_t(r) * cols + c]);
      text += cell;
    }
    text += '\n';
  }
  return FolderUtilWrite(FolderUtilStem(path, 3) + "txt", text, why);
}

// For "a.lem" the output is "a_2.lem", or "a.lem" itself with overwrite, so the grid has to be
// read before the write starts. The model's calls report success as 1.
bool HalveLem(const std::string& path, bool overwrite, std::string* why) {
  QZ_Dem dem;
  if (dem.ReadFile(path) != 1) return FolderUtilSay(why, path + ": " + dem.LastError());
  const std::string out = FolderUtilStem(path, 4) + (overwrite ? ".lem" : "_2.lem");
  if (FolderUtilStem(path, 4).empty()) return FolderUtilSay(why, path + ": no output name");
  if (dem.WriteDecimated(2, out) != 1) return FolderUtilSay(why, out + ": " + dem.LastError());
  return true;
}

bool NetCdfToLem(const std::string& path, std::string* why) {
  // 896 + 3840 x 5120 x 2 = 39322496 bytes. A longer file is accepted and its tail ignored.
  const std::size_t need = std::size_t(kNetCdfOffset) + std::size_t(kNetCdfRows) * kNetCdfCols * 2;
  std::string b;
  if (!FolderUtilReadAll(path, b, kFolderUtilMaxRead, why)) return false;
  if (b.size() < need)
    return FolderUtilSay(why, platform::StrFormat("%s: %zu bytes, the raster needs %zu",
                                                  path.c_str(), b.size(), need));
  std::string out = LemHeader(2, kNetCdfCols, kNetCdfRows, 250, 1.0f);
  out.reserve(out.size() + std::size_t(kNetCdfRows) * kNetCdfCols * 2);
  // The last input row, starting at byte 39312256, is written first. Each pair of bytes is swapped
  // from big-endian to the little-endian order of a LEM grid: 01 F4 (500) becomes F4 01.
  for (int r = kNetCdfRows - 1; r >= 0; --r) {
    const std::size_t row = std::size_t(kNetCdfOffset) + std::size_t(r) * kNetCdfCols * 2;
    for (int c = 0; c < kNetCdfCols; ++c) {
      out.push_back(b[row + 2 * c + 1]);
      out.push_back(b[row + 2 * c]);
    }
  }
  return FolderUtilWrite(FolderUtilStem(path, 3) + "lem", out, why);
}

bool UsgsBilToLem(const std::string& path, std::string* why) {
  const std::string hdr = FolderUtilStem(path, 3) + "hdr";
  QZ_BilHeader h;
  if (FolderUtilStem(path, 3).empty() || !bil_header::Read(hdr, h, why)) return false;
  // The LEM header holds columns and rows as signed shorts, so 32767 is the largest size it can
  // state. The test also keeps the product below and the casts to int in range.
  if (h.rows < 1 || h.cols < 1 || h.rows > 32767 || h.cols > 32767)
    return FolderUtilSay(why, platform::StrFormat("%s: %lld x %lld cells do not fit a LEM grid",
                                                  hdr.c_str(), h.cols, h.rows));
  const std::size_t n = std::size_t(h.rows) * std::size_t(h.cols);
  std::string b;
  if (!FolderUtilReadAll(path, b, kFolderUtilMaxRead, why)) return false;
  if (b.size() / 2 < n)
    return FolderUtilSay(why, platform::StrFormat("%s: %zu bytes, the header needs %zu",
                                                  path.c_str(), b.size(), n * 2));
  std::string out = LemHeader(2, int(h.cols), int(h.rows), 2000, float(h.descale));
  out.reserve(out.size() + n * 2);
  for (long long r = h.rows - 1; r >= 0; --r) {
    // Rows are taken as packed 16-bit values with no padding between them.
    const std::size_t row = std::size_t(r) * std::size_t(h.cols) * 2;
    for (long long c = 0; c < h.cols; ++c) {
      // The header's byte order picks which byte of the pair is the low one; the output is low
      // byte first either way.
      const char lo = b[row + 2 * c + (h.bigEndian ? 1 : 0)];
      const char hi = b[row + 2 * c + (h.bigEndian ? 0 : 1)];
      out.push_back(lo);
      out.push_back(hi);
    }
  }
  return FolderUtilWrite(FolderUtilStem(path, 3) + "lem", out, why);
}

// Folds several codes into one class: 0, negative codes, 300 and 401 all give 166, while 200 gives
// 167. A code without a rule, such as 45, passes unchanged. The listed codes from 300 up would not
// fit the grid's one-byte cells.
int MshClass(int code) {
  if (code <= 0) return 166;
  switch (code) {
    case 200: return 167;
    case 300:
    case 301:
    case 400:
    case 401: return 166;
    case 500: return 172;
    case 600: return 173;
    default: return code;
  }
}

bool MshToLem(const std::string& path, std::string* why) {
  std::string text;
  if (!FolderUtilReadAll(path, text, 1LL << 28, why)) return false;
  const std::size_t cells = std::size_t(kMshSide) * kMshSide;
  // Cells that the runs do not reach keep the value 0; a short or empty input still gives a
  // full-sized grid.
  std::string grid(cells, '\0');
  std::size_t at = 0;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    int code = 0;
    long length = 0;
    int used = 0;
    // %n stores how many characters were used but is not counted in the result, so a full pair
    // returns 2. The first text that is no pair ends the reading, and the runs before it are kept.
    // "200 3 0 2" fills three cells with 167 and two with 166.
    if (std::sscanf(p, "%d %ld%n", &code, &length, &used) != 2 || used <= 0) break;
    p += used;
    // Runs beyond the grid are dropped; a negative length adds nothing.
    for (long k = 0; k < length && at < cells; ++k) grid[at++] = char(uint8_t(MshClass(code)));
  }
  return FolderUtilWrite(FolderUtilStem(path, 2) + "lem",
                         LemHeader(1, kMshSide, kMshSide, 250, 1.0f) + grid, why);
}

// The name goes in twice, as the picture's source and in the "File" cell; the date, title and note
// are left for the user to fill in.
std::string HtmlPageText(const std::string& fileName) {
  const char* lines[] = {"<HTML>",
                         "<HEAD>",
                         "<TITLE>",
                         "Terrova",
                         "</TITLE>",
                         "<X-CLARIS-WINDOW TOP=44 BOTTOM=623 LEFT=287 RIGHT=817>",
                         "<X-CLARIS-TAGVIEW MODE=minimal>",
                         "</HEAD>",
                         "<BODY>"};
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  s += "<P><IMG SRC=" + fileName + " WIDTH=100% ALIGN=BOTTOM>\n";
  const char* table[] = {
      "<TABLE BORDER=1 BGCOLOR=#FFFFFF CELLPADDING=2 WIDTH=100% units=EN CELLSPACING=2>",
      "<TR>",
      "<TD WIDTH=10% BGCOLOR=#ccffff>Date</TD>",
      "<TD COLSPAN=2 WIDTH=50%>",
      "19 ",
      "</TD>",
      "<TD WIDTH=15% BGCOLOR=#ccffff>File</TD>",
      "<TD WIDTH=25%>"};
  for (const char* l : table) s += std::string(l) + "\n";
  s += fileName + "\n";
  const char* rest[] = {"</TD>",
                        "</TR>",
                        "<TR BGCOLOR=#FFFFFF>",
                        "<TD WIDTH=10% BGCOLOR=#ccffff>Title</TD>",
                        "<TD COLSPAN=4 WIDTH=90%>",
                        "<B>",
                        "Write your title here",
                        "</B>",
                        "</TD>",
                        "</TR>",
                        "<TR BGCOLOR=#FFFFFF>",
                        "<TD WIDTH=10% BGCOLOR=#ccffff>Note</TD>",
                        "<TD COLSPAN=4 WIDTH=90%>",
                        "Write your note here",
                        "</TD>",
                        "</TR>"};
  for (const char* l : rest) s += std::string(l) + "\n";
  return s;
}

// The page refers to the picture by its bare name, which works because the page is written to the
// same folder.
bool WriteHtmlPage(const std::string& path, std::string* why) {
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return FolderUtilWrite(FolderUtilStem(path, 3) + "htm", HtmlPageText(name), why);
}

int JoinDataLines(const std::vector<std::string>& inputs, const std::string& output,
                  std::string* why) {
  // The output may not be one of the inputs (it would replace that file).
  const QFileInfo target(QString::fromStdString(output));
  // All inputs are checked before any is read. Canonical paths resolve links and relative parts,
  // so two spellings of one file still match. They are empty for a missing file, so without the
  // exists() tests two missing files would count as the same.
  for (const std::string& in : inputs) {
    const QFileInfo source(QString::fromStdString(in));
    if (target.exists() && source.exists() &&
        target.canonicalFilePath() == source.canonicalFilePath()) {
      if (why) *why = output + " is one of the files to join; nothing was written";
      return -1;
    }
  }
  std::string out;
  int joined = 0;
  for (const std::string& in : inputs) {
    QZ_TextReader reader;
    QZ_File* f = reader.Open(in);
    if (!f) {
      // The lines gathered so far are still written, so a caller sees a partial join as a count
      // below the number of inputs, with the reason in *why.
      if (why) *why = in + ": cannot be opened; the join ends there";
      break;
    }
    char line[256];
    while (ReadDataLine(line, f, 256)) out += std::string(line) + "\n";
    ++joined;
  }
  // A separate string keeps the message about an unopened input when the write succeeds; a failed
  // write replaces it.
  std::string writeWhy;
  if (!FolderUtilWrite(output, out, &writeWhy)) {
    if (why) *why = writeWhy;
    return -1;
  }
  return joined;
}

}  // namespace folder_util
