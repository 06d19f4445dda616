/*
 * Keeps a series of terrain frames in one float block addressed as [column][row], and fills it
 * from mesh files, image stacks, single grids, point texts or random generators. The readers and
 * builders settle a header and then call Create, which empties the object and lays out the block,
 * the pointer tables and the frame records. AttachView and LoadFrame copy a frame into one of two
 * double grids behind a shared view. Writing goes the other way: several frames become a mesh
 * file, while a single one is turned into a row-ordered QZ_Dem. Readers that fail return 0 and
 * leave the reason in error_.
 */
#include "maplayers/DemEx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/DataVar.h"
#include "core/Lm3Header.h"
#include "core/LinearAlgebra.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "numerics/Rand.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Log.h"

namespace {

// The largest lattice of a point file, in nodes.
std::int64_t& DemExLatticeBudget() {
  // One value for the whole program, returned by reference so that SetPointLatticeBudget can
  // change it.
  static std::int64_t nodes = QZ_Dem::kMaxSamples;
  return nodes;
}

// Cuts after the last slash or backslash, whichever comes later; a name without either is returned
// whole.
std::string DemExBaseName(const std::string& p) {
  const std::size_t k = p.find_last_of("/\\");
  return k == std::string::npos ? p : p.substr(k + 1);
}

// ext must be given in lower case and without the dot. The dot is looked for in the base name, so
// "dir.v2/file" has no extension.
bool ExtensionIs(const std::string& p, const char* ext) {
  const std::string b = DemExBaseName(p);
  const std::size_t dot = b.find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string e = b.substr(dot + 1);
  if (e.size() != std::strlen(ext)) return false;
  // The cast matters: tolower is undefined for the negative values a plain char can take.
  for (std::size_t i = 0; i < e.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(e[i])) != ext[i]) return false;
  return true;
}

// The common header of the generated terrains. It carries the marks 20 and 37 by which the mesh
// reader knows its files; the box and the value range are left for the caller to set.
QZ_LemHeader TerrainHeader(int cols, int rows, int frames) {
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = 4;
  h.nx = std::int16_t(std::uint16_t(cols));
  h.ny = std::int16_t(std::uint16_t(rows));
  h.frameCount = std::int16_t(frames);
  h.bands = 1;
  h.scale = 1.0f;
  h.SetTitle1("Geometry Terrain");
  h.SetTitle2("--");
  return h;
}

}  // namespace

// Lays the record out at fixed offsets: name at 0, time at 64, minimum at 72, maximum at 76 and
// no-data value at 80, with zeros in the rest. Numbers are copied in the machine's byte order.
// Decode must use the same offsets.
void QZ_TerrainFrameInfo::Encode(unsigned char out[kSize]) const {
  std::memset(out, 0, kSize);
  std::memcpy(out, name, 64);
  // The 64th byte is forced to zero so that the stored name ends inside its field.
  out[63] = 0;
  std::memcpy(out + 64, &time, 8);
  std::memcpy(out + 72, &vmin, 4);
  std::memcpy(out + 76, &vmax, 4);
  std::memcpy(out + 80, &noData, 4);
}

void QZ_TerrainFrameInfo::Decode(const unsigned char in[kSize]) {
  std::memset(name, 0, sizeof name);
  // A bounded copy: the stored name need not end with a zero.
  for (int i = 0; i < 63 && in[i]; ++i) name[i] = char(in[i]);
  std::memcpy(&time, in + 64, 8);
  std::memcpy(&vmin, in + 72, 4);
  std::memcpy(&vmax, in + 76, 4);
  std::memcpy(&noData, in + 80, 4);
}

// Keeps at most 63 bytes. The field is zeroed first, so a shorter name leaves nothing of an older
// one behind and the last byte ends the string.
void QZ_TerrainFrameInfo::SetName(const std::string& n) {
  std::memset(name, 0, sizeof name);
  std::memcpy(name, n.data(), std::min<std::size_t>(n.size(), 63));
}

QZ_DemEx::QZ_DemEx() = default;
QZ_DemEx::~QZ_DemEx() = default;

// The pointer tables go together with the stores they point into, so no stale column pointer
// survives.
void QZ_DemEx::Clear() {
  QZ_Dem::Clear();
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<float>().swap(block_);
  grids_.clear();
  storeA_.clear();
  storeB_.clear();
  gridA.clear();
  gridB.clear();
  frameInfo.clear();
  view.reset();
}

// Takes the header by value, so a caller may pass this object's own header although Clear runs
// first. Fewer than one frame becomes one, and a band count outside 1 to 10 becomes 1. Samples
// start at 0. On failure the result is 0 and the object is empty.
int QZ_DemEx::Create(QZ_LemHeader h) {
  QZ_DemEx::Clear();
  header = h;
  if (header.frameCount < 1) header.frameCount = 1;
  if (header.bands < 1 || header.bands > 10) header.bands = 1;
  const long long cols = GetColumnCount(), rows = GetRowCount();
  const long long grids = 1LL * header.frameCount * header.bands;
  // Computed in 64 bits: even 65535 x 65535 nodes with 32767 frames of 10 bands stay far below the
  // overflow limit.
  if (cols < 1 || rows < 1 || cols * rows * grids > kMaxSamples) {
    header = QZ_ZeroLemHeader();
    return 0;
  }
  try {
    block_.assign(std::size_t(cols * rows * grids), 0.0f);
    storeA_.assign(std::size_t(cols * rows), 0.0);
    storeB_.assign(std::size_t(cols * rows), 0.0);
  } catch (const std::bad_alloc&) {
    Clear();
    return 0;
  }
  grids_.assign(std::size_t(grids), {});
  for (long long g = 0; g < grids; ++g) {
    std::vector<float*>& cp = grids_[std::size_t(g)];
    cp.resize(std::size_t(cols));
    // Sample (g, c, r) lies at (g * cols + c) * rows + r, where g counts the bands of all frames
    // in turn. With 3 columns and 4 rows, column 2 of grid 1 starts at (3 + 2) * 4 = 20. These
    // pointers go stale if block_ is resized, so nothing but Create may size it.
    for (long long c = 0; c < cols; ++c) cp[std::size_t(c)] = block_.data() + (g * cols + c) * rows;
  }
  gridA.resize(std::size_t(cols));
  gridB.resize(std::size_t(cols));
  for (long long c = 0; c < cols; ++c) {
    // gridA and gridB use the same [column][row] addressing over their own double stores.
    gridA[std::size_t(c)] = storeA_.data() + c * rows;
    gridB[std::size_t(c)] = storeB_.data() + c * rows;
  }
  frameInfo.assign(std::size_t(header.frameCount), QZ_TerrainFrameInfo());
  view = std::make_unique<QZ_Var2D>();
  return 1;
}

// Describes the first band of frame f by a base and two strides, so that a caller can walk it
// without knowing the order. Here the next row is one sample away and the next column `rows`
// samples. On false the outputs are not written.
bool QZ_DemEx::BandLayout(int f, const float** base, std::int64_t* rowStep,
                          std::int64_t* colStep) const {
  const std::int64_t cols = GetColumnCount(), rows = GetRowCount();
  const std::int64_t g = std::int64_t(f) * (header.bands < 1 ? 1 : header.bands);
  if (f < 0 || f >= header.frameCount || std::size_t((g + 1) * cols * rows) > block_.size())
    return false;
  *base = block_.data() + g * cols * rows;
  *rowStep = 1;
  *colStep = rows;
  return true;
}

// Returns the column table of the frame's first band, to be used as [c][r], or null outside the
// range. With 3 bands, frame 2 is table 6.
float** QZ_DemEx::Frame(int f) {
  const std::size_t g = std::size_t(f) * std::size_t(header.bands < 1 ? 1 : header.bands);
  if (f < 0 || g >= grids_.size()) return nullptr;
  return grids_[g].data();
}

// Hands both double grids to the view and then fills them with frame 0. It must come after Create,
// which makes the view and the grids, and after the frame records are filled, because LoadFrame
// takes name and range from them.
void QZ_DemEx::AttachView(const std::string& name) {
  if (!view) return;
  view->Attach(name.c_str(), " ", gridA.data(), gridB.data(), GetColumnCount(), GetRowCount(), 0,
               header.vmin, header.vmax, 1.0, 0, 0);
  LoadFrameA(0);
  LoadFrameB(0);
}

// Copies frame f into g and notes its number in *which. Both grids share one view, so its name and
// range are those of the frame loaded last, whichever grid it went to. A frame out of range
// returns null and changes nothing.
QZ_Var2D* QZ_DemEx::LoadFrame(int f, std::vector<double*>& g, int* which) {
  if (f < 0 || f >= header.frameCount || !view) return nullptr;
  float** src = Frame(f);
  if (!src) return nullptr;
  const int cols = GetColumnCount(), rows = GetRowCount();
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) g[std::size_t(c)][r] = src[c][r];
  *which = f;
  view->name = frameInfo[std::size_t(f)].name;
  view->SetRange(frameInfo[std::size_t(f)].vmin, frameInfo[std::size_t(f)].vmax);
  return view.get();
}

QZ_Var2D* QZ_DemEx::LoadFrameA(int f) { return LoadFrame(f, gridA, &frameIndex); }
QZ_Var2D* QZ_DemEx::LoadFrameB(int f) { return LoadFrame(f, gridB, &frameIndexB); }

// Checks the header and the file length before allocating, then reads frame by frame. Samples are
// multiplied by header.scale on the way in, so the block holds real values. Files ending in lm3 go
// to ReadLm3Volume.
int QZ_DemEx::ReadTerrainMesh(const std::string& p) {
  if (ExtensionIs(p, "lm3")) return ReadLm3Volume(p);
  Clear();
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
  // The comma expression stores the message and returns 0; the readers below use the same form.
  if (!f) return error_ = "cannot open " + p, 0;
  path = p;
  std::string frameName = DemExBaseName(p);
  // Takes off four characters, a dot and a three-letter extension, then keeps what follows the
  // first underscore or else the last eight characters: "terrain_0400.lem" gives "0400" and
  // "longterrain1.lem" gives "terrain1".
  frameName = frameName.size() > 4 ? frameName.substr(0, frameName.size() - 4) : std::string();
  const std::size_t us = frameName.find('_');
  if (us != std::string::npos)
    frameName = frameName.substr(us + 1);
  else if (frameName.size() > 8)
    frameName = frameName.substr(frameName.size() - 8);
  unsigned char raw[QZ_LemHeader::kSize] = {};
  // The first 20 bytes are common to all versions and hold the version number, which decides
  // whether the longer header follows.
  if (f->Read(raw, 20) != 20) return error_ = "not a terrain mesh", 0;
  const std::int16_t version = std::int16_t(raw[4] | (raw[5] << 8));
  int have = 20;
  if (version >= 2) have += int(f->Read(raw + 20, QZ_LemHeader::kSize - 20));
  QZ_LemHeader h;
  if ((version >= 2 && have < QZ_LemHeader::kSize) || !h.Decode(raw, have)) {
    header = QZ_ZeroLemHeader();
    return error_ = "not a terrain mesh (marks 20 and 37 missing)", 0;
  }
  if (version >= 2) {
    h.frameCount = std::int16_t(raw[44] | (raw[45] << 8));
    h.bands = std::int16_t(raw[46] | (raw[47] << 8));
  } else {
    // Version 1 stores no box, so it is cleared and then looked for in the file name.
    h.x0 = h.x1 = h.y0 = h.y1 = 0;
    QZ_DemBoxFromName(p, h);
  }
  if (h.frameCount < 1) h.frameCount = 1;
  if (h.bands < 1 || h.bands > 10) h.bands = 1;
  // Read as unsigned, because a count above 32767 is negative in the 16-bit field.
  const int fileCols = std::uint16_t(h.nx), fileRows = std::uint16_t(h.ny);
  const int vb = h.valueBytes;
  // This title says that each frame begins with a full QZ_TerrainFrameInfo record; otherwise there
  // are just the 8 bytes of its time. WriteTerrainMesh sets the title for that reason.
  const bool records = std::strstr(h.title2, "meta_struct") != nullptr;
  const long long bandBytes = 1LL * fileCols * fileRows * vb;
  const long long frameBytes = (records ? QZ_TerrainFrameInfo::kSize : 8) + h.bands * bandBytes;
  const long long start = version < 2 ? 20 : QZ_LemHeader::kSize;
  if (fileCols < 1 || fileRows < 1) return error_ = "the mesh has no nodes", 0;
  if (vb != 2 && vb != 4 && vb != 8)
    return error_ = "sample width " + std::to_string(vb) + " is not read (2, 4 or 8 bytes)", 0;
  // A mesh of 100 x 50 nodes with one band of 4-byte samples and no records takes 8 + 20000 bytes
  // per frame, so two frames need 40016 bytes after the header.
  if (start + frameBytes * h.frameCount > (long long)(f->GetLength()))
    return error_ = "the file is shorter than its " + std::to_string(h.frameCount) + " frames of " +
                    std::to_string(fileCols) + " x " + std::to_string(fileRows),
           0;
  int step = 1;
  // Above this size every second row and column is kept, a quarter of the samples. An odd count
  // loses its last line: 5 columns give 2, taken from columns 0 and 2.
  if (1LL * fileCols * fileRows * h.frameCount > kFullResolution) step = 2;
  h.nx = std::int16_t(std::uint16_t(fileCols / step));
  h.ny = std::int16_t(std::uint16_t(fileRows / step));
  if (!Create(h)) return error_ = "the mesh is beyond the program's limit", 0;
  // Set again because Create begins by clearing the object.
  path = p;
  const int cols = GetColumnCount(), rows = GetRowCount();
  std::vector<unsigned char> line(std::size_t(fileCols) * std::max(vb, 1));
  for (int fr = 0; fr < header.frameCount; ++fr) {
    QZ_TerrainFrameInfo& info = frameInfo[std::size_t(fr)];
    if (records) {
      unsigned char rec[QZ_TerrainFrameInfo::kSize];
      if (f->Read(rec, sizeof rec) != sizeof rec) break;
      info.Decode(rec);
    } else {
      unsigned char t[8];
      if (f->Read(t, 8) != 8) break;
      std::memcpy(&info.time, t, 8);
      info.SetName(frameName);
      info.noData = vb == 2 ? -32000.0f : -1e10f;
    }
    if (vb != 2 && vb != 4 && vb != 8) continue;
    // For wide samples a margin replaces an exact comparison: a no-data value of -1e10 gives -8e9.
    // Samples below the threshold are still stored but do not count for the frame's range.
    const float threshold = vb == 2 ? info.noData + 1 : info.noData * 0.8f;
    float lo = 1e30f, hi = -1e30f;
    for (int b = 0; b < header.bands; ++b) {
      float** g = grids_[std::size_t(fr) * header.bands + b].data();
      for (int fileRow = 0; fileRow < fileRows; ++fileRow) {
        if (f->Read(line.data(), line.size()) != line.size()) break;
        // Skipped rows have been read already, which keeps the file position in step. The second
        // test drops the last row of an odd count, which has no place in the grid.
        if (fileRow % step || fileRow / step >= rows) continue;
        const int r = fileRow / step;
        for (int c = 0; c < cols; ++c) {
          // The samples in the buffer have no guaranteed alignment, hence the memcpy in each
          // branch.
          const unsigned char* q = line.data() + std::size_t(c) * step * vb;
          double v;
          if (vb == 2) {
            std::int16_t s;
            std::memcpy(&s, q, 2);
            v = s;
          } else if (vb == 4) {
            float s;
            std::memcpy(&s, q, 4);
            v = s;
          } else {
            std::memcpy(&v, q, 8);
          }
          const float x = float(header.scale * v);
          g[c][r] = x;
          if (x < threshold) continue;
          lo = std::min(lo, x);
          hi = std::max(hi, x);
        }
      }
    }
    // One range covers all bands of the frame.
    info.vmin = lo;
    info.vmax = hi;
  }
  AttachView(frameName);
  return 1;
}

// Turns each slice of an image stack into a frame of one band. Samples are unsigned 16-bit
// numbers, and the frame time holds the slice's position, its number times the third spacing.
int QZ_DemEx::ReadLm3Volume(const std::string& p) {
  Clear();
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) return error_ = "cannot open " + p, 0;
  unsigned char raw[kLm3HeaderBytes];
  QZ_Mat3DHeader lm3;
  if (f->Read(raw, kLm3ShortHeaderBytes) != kLm3ShortHeaderBytes)
    return error_ = "not an image stack", 0;
  if (!DecodeLm3Fixed(raw, &lm3)) {
    header = QZ_ZeroLemHeader();
    return error_ = "not an image stack (marks 20 and 37 missing)", 0;
  }
  // From version 2 on, 12 more bytes with the three spacings follow the short header.
  if (lm3.version >= 2) {
    if (f->Read(raw + kLm3ShortHeaderBytes, 12) != 12) return error_ = "the spacing is missing", 0;
    DecodeLm3Spacing(raw + kLm3ShortHeaderBytes, &lm3);
  }
  const int cols = lm3.nx, rows = lm3.ny, slices = lm3.nz;
  const float d[3] = {lm3.dx, lm3.dy, lm3.dz};
  if (cols < 1 || rows < 1 || slices < 1) return error_ = "the stack is empty", 0;
  // Compared with what remains after the header, whose length depends on the version; a sample
  // takes 2 bytes.
  const long long need = 2LL * cols * rows * slices;
  if (need > (long long)(f->GetLength()) - (long long)(f->GetPosition()))
    return error_ = "the file is shorter than its slices", 0;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = lm3.version;
  h.valueBytes = 2;
  h.nx = lm3.nx;
  h.ny = lm3.ny;
  h.frameCount = std::int16_t(slices);
  h.bands = 1;
  h.scale = 1.0f;
  // The box is centred on the origin: 200 columns at a spacing of 0.5 run from -50 to 50.
  h.x0 = -d[0] * cols / 2;
  h.x1 = d[0] * cols / 2;
  h.y0 = -d[1] * rows / 2;
  h.y1 = d[1] * rows / 2;
  if (!Create(h)) return error_ = "the stack is beyond the program's limit", 0;
  path = p;
  std::vector<std::uint16_t> line(static_cast<std::size_t>(cols));
  // The range is gathered over the whole stack and given to every frame below, so that equal
  // values look alike from slice to slice.
  float lo = 1e30f, hi = -1e30f;
  for (int s = 0; s < slices; ++s) {
    frameInfo[std::size_t(s)].time = double(d[2]) * s;
    float** g = Frame(s);
    for (int r = 0; r < rows; ++r) {
      if (f->Read(line.data(), 2 * line.size()) != 2 * line.size()) break;
      for (int c = 0; c < cols; ++c) {
        const float v = line[std::size_t(c)];
        g[c][r] = v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  header.vmin = lo;
  header.vmax = hi;
  for (QZ_TerrainFrameInfo& info : frameInfo) {
    info.SetName(header.title2);
    info.noData = -1e10f;
    info.vmin = lo;
    info.vmax = hi;
  }
  AttachView(header.title1);
  return 1;
}

// Writes frames first to last, both included, when first < last, and all frames otherwise. With 6
// frames, (2, 9) writes 2 to 5 and (3, 3) writes all six.
bool QZ_DemEx::WriteTerrainMesh(const std::string& target, int valueBytes, int first, int last) {
  if (block_.empty()) return false;
  const int frames = header.frameCount;
  if (first < last) {
    first = std::max(first, 0);
    last = std::min(last, frames - 1);
  } else {
    first = 0;
    last = frames - 1;
  }
  // A range wholly beyond the frames, such as (8, 12) of 6, ends here, before the target is
  // opened.
  if (first > last) return false;
  platform::AtomicFile f(target, "wb");
  if (!f.IsOpen()) return false;
  path = target;
  QZ_LemHeader h = header;
  h.magic1 = 20;
  h.magic2 = 37;
  h.version = 3;
  h.valueBytes = valueBytes < 4 ? 2 : 4;
  h.SetTitle2("meta_struct");
  h.frameCount = std::int16_t(last - first + 1);
  double s = 1.0;
  if (h.valueBytes == 4) {
    h.scale = 1.0f;
  } else {
    // Finds the largest power of ten, from 10000 down, that fits the header's range into 16 bits.
    // For 0 to 2000 the factor 10 gives 20000 and is taken, so the header's scale is 0.1, and a
    // height of 812.37 is stored as 8123 and read back as 812.3. The guard ends the search for a
    // range that never fits, such as NaN.
    s = 10000;
    for (int guard = 0; guard < 60 && !(h.vmin * s > -30000 && h.vmax * s < 32500); ++guard)
      s *= 0.1;
    h.scale = float(1.0 / s);
  }
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  f.Write(raw, sizeof raw);
  const int cols = GetColumnCount(), rows = GetRowCount();
  std::vector<unsigned char> line(std::size_t(cols) * h.valueBytes);
  for (int fr = first; fr <= last; ++fr) {
    unsigned char rec[QZ_TerrainFrameInfo::kSize];
    frameInfo[std::size_t(fr)].Encode(rec);
    f.Write(rec, sizeof rec);
    for (int b = 0; b < header.bands; ++b) {
      float** g = grids_[std::size_t(fr) * header.bands + b].data();
      // The file is ordered by rows and the block by columns, so a line is collected across the
      // columns before it is written.
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
          if (h.valueBytes == 4) {
            std::memcpy(&line[std::size_t(c) * 4], &g[c][r], 4);
          } else {
            // The scale comes from header.vmin and header.vmax, and a sample may lie outside them;
            // it is limited first because converting an out-of-range double is undefined.
            const double v = std::clamp(double(g[c][r]) * s, -32768.0, 32767.0);
            const std::int16_t q = std::int16_t(v);
            std::memcpy(&line[std::size_t(c) * 2], &q, 2);
          }
        }
        f.Write(line.data(), line.size());
      }
    }
  }
  return f.Commit();
}

// Equal frame numbers select all frames, and 4 bytes keep the floats unchanged.
bool QZ_DemEx::SaveTerrainMesh() { return WriteTerrainMesh(path, 4, 0, 0); }

// Makes three frames that together describe a surface: X, Y and height for each node. Without a
// generator the heights stay 0.
int QZ_DemEx::BuildCorrelatedTerrain(QZ_Rand_SpatialCorrelated* gen, float width, int cols,
                                     float height, int rows) {
  QZ_LemHeader h = TerrainHeader(cols, rows, 3);
  h.y0 = 38, h.x0 = 100, h.y1 = 39, h.x1 = 101, h.vmin = -1, h.vmax = 1;
  if (!Create(h)) return 0;
  std::vector<double> field(std::size_t(cols) * rows, 0.0);
  std::vector<double*> rowsTable(static_cast<std::size_t>(rows));
  // The generator fills a table of rows, while the frames are addressed by columns; the copy below
  // turns one into the other.
  for (int r = 0; r < rows; ++r) rowsTable[std::size_t(r)] = field.data() + std::size_t(r) * cols;
  if (gen) gen->GenerateField(std::max(width, height), rowsTable.data(), rows, cols);
  float **X = Frame(0), **Y = Frame(1), **Z = Frame(2);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      // Nodes run from 0 to width inclusive. A single column stands at 0, which avoids dividing by
      // zero.
      X[c][r] = cols > 1 ? c * width / (cols - 1) : 0;
      Y[c][r] = rows > 1 ? r * height / (rows - 1) : 0;
      Z[c][r] = float(field[std::size_t(r) * cols + c]);
    }
  return 1;
}

namespace {

// The surface is square with m + 1 nodes a side, m being the first power of two, from 2 up, that
// covers both counts. A request for 300 x 200 makes m = 512 and a 513 x 513 surface, of which the
// callers read one corner. They must step rows by *n + 1, not by their own column count.
std::vector<float> FractalValues(int cols, int rows, double amplitude, double roughness, int* n) {
  int m = 2;
  while (m < std::max(cols, rows)) m *= 2;
  *n = m;
  std::vector<float> g(std::size_t(m + 1) * (m + 1), 0.0f);
  QZ_Rand_Fract_BM::GenerateFractalSurface(g.data(), m, amplitude, roughness);
  return g;
}

}  // namespace

// Builds X, Y and height frames from the fractal surface. A height below 1e-10 makes the terrain
// as long as it is wide, and rows = 0 makes it square in nodes. The generator argument is unused,
// since the surface comes from a static function.
int QZ_DemEx::BuildFractalTerrain(QZ_Rand_Fract_BM*, double amplitude, double roughness,
                                  double width, int cols, double height, int rows) {
  if (height < 1e-10) height = width;
  if (rows == 0) rows = cols;
  QZ_LemHeader h = TerrainHeader(cols, rows, 3);
  h.y0 = 33, h.x0 = 103, h.y1 = 34, h.x1 = 104, h.vmin = 0, h.vmax = 2000;
  if (!Create(h)) return 0;
  int n;
  const std::vector<float> g = FractalValues(cols, rows, amplitude, roughness, &n);
  float **X = Frame(0), **Y = Frame(1), **Z = Frame(2);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      X[c][r] = float(cols > 1 ? c * width / (cols - 1) : 0);
      Y[c][r] = float(rows > 1 ? r * height / (rows - 1) : 0);
      const double v = g[std::size_t(r) * (n + 1) + c];
      // Maps the surface's -1 to 1 onto 0 to 2000, the range in the header, and limits outliers:
      // 0.5 gives 1500, and -1.2 gives 0.
      Z[c][r] = float(std::clamp((v + 1) * 1000, 0.0, 8000.0));
    }
  return 1;
}

// box needs at least 12 elements: 0 to 3 go to the header's east, west, north and south, 4 and 5
// are the lengths, 6 and 8 the origins in x and y, and 10 and 11 the height limits. The lower
// limit must not exceed the upper one, as std::clamp requires.
int QZ_DemEx::BuildFractalTerrainInBox(QZ_Rand_Fract_BM*, double amplitude, double roughness,
                                       const float* box, int cols, int rows) {
  if (!box) return 0;
  if (rows == 0) rows = cols;
  QZ_LemHeader h = TerrainHeader(cols, rows, 3);
  h.y0 = box[3], h.x0 = box[1], h.y1 = box[2], h.x1 = box[0], h.vmin = box[10], h.vmax = box[11];
  if (!Create(h)) return 0;
  int n;
  const std::vector<float> g = FractalValues(cols, rows, amplitude, roughness, &n);
  float **X = Frame(0), **Y = Frame(1), **Z = Frame(2);
  // The nodes span the box from its west to its east side and from its
  // south to its north side (x from the box's x origin, y from its y
  // origin), so that the terrain stands in the model's box.
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      // With 5 columns, box[6] = -4 and box[4] = 8, the nodes stand at -4, -2, 0, 2 and 4.
      X[c][r] = box[6] + c * box[4] / float(std::max(cols - 1, 1));
      Y[c][r] = box[8] + r * box[5] / float(std::max(rows - 1, 1));
      Z[c][r] = std::clamp(g[std::size_t(r) * (n + 1) + c], box[10], box[11]);
    }
  return 1;
}

// Makes one square frame of heights on a side of length L, with the range found in the data. When
// the generator fails the object is emptied again, so a grid of zeros is not taken for a result.
int QZ_DemEx::FillRandomField(QZ_Rand_SpatialCorrelated* gen, float L, int n) {
  Clear();
  // Written as !(L > 0) so that NaN is refused as well.
  if (!gen || n < 2 || n > 32767 || !(L > 0))
    return error_ = "the grid must be 2 to 32767 nodes of a positive side", 0;
  QZ_LemHeader h = TerrainHeader(n, n, 1);
  h.x0 = h.y0 = 0;
  h.x1 = h.y1 = L;
  if (!Create(h)) return error_ = "the grid is too large", 0;
  std::vector<double> field(std::size_t(n) * n, 0.0);
  std::vector<double*> rows(static_cast<std::size_t>(n));
  for (int r = 0; r < n; ++r) rows[std::size_t(r)] = field.data() + std::size_t(r) * n;
  if (!gen->GenerateField(L, rows.data(), n, n)) {
    Clear();
    return error_ = "the random field could not be made", 0;
  }
  float** Z = Frame(0);
  float lo = 1e30f, hi = -1e30f;
  for (int c = 0; c < n; ++c)
    for (int r = 0; r < n; ++r) {
      Z[c][r] = float(field[std::size_t(r) * n + c]);
      lo = std::min(lo, Z[c][r]), hi = std::max(hi, Z[c][r]);
    }
  header.vmin = lo, header.vmax = hi;
  return 1;
}

// Makes one square frame from the whole fractal surface, so the size follows the surface and not
// the request: the largest power of two not above the larger count, plus one. A request for 300 x
// 200 gives m = 256 and 257 x 257 nodes. FractalValues rounds the other way, up to 512.
int QZ_DemEx::FillFractalTerrain(QZ_Rand_Fract_BM*, double hs, double H, int cols, int rows, int,
                                 int) {
  Clear();
  const int most = std::max(cols, rows);
  if (most < 2 || most > 16384) return error_ = "the terrain must be 2 to 16384 nodes", 0;
  int m = 2;
  while (m * 2 <= most) m *= 2;
  QZ_LemHeader h = TerrainHeader(m + 1, m + 1, 1);
  h.x0 = h.y0 = 0;
  // The box runs from 0 to m, which puts neighbouring nodes one unit apart.
  h.x1 = h.y1 = float(m);
  if (!Create(h)) return error_ = "the grid is too large", 0;
  std::vector<float> g(std::size_t(m + 1) * (m + 1), 0.0f);
  if (!QZ_Rand_Fract_BM::GenerateFractalSurface(g.data(), m, hs, H)) {
    Clear();
    return error_ = "the fractal surface could not be made", 0;
  }
  float** Z = Frame(0);
  float lo = 1e30f, hi = -1e30f;
  for (int c = 0; c <= m; ++c)
    for (int r = 0; r <= m; ++r) {
      Z[c][r] = g[std::size_t(r) * (m + 1) + c];
      lo = std::min(lo, Z[c][r]), hi = std::max(hi, Z[c][r]);
    }
  header.vmin = lo, header.vmax = hi;
  return 1;
}

namespace {
// x y z point texts: by extension, or a first line starting with '<'.
bool DemExIsPointText(const std::string& p) {
  // The extension decides where it can. The file is opened for other names alone, and one that
  // cannot be read counts as no point text.
  const size_t dot = p.find_last_of('.');
  const std::string ext = LowerAscii(dot == std::string::npos ? "" : p.substr(dot + 1));
  if (ext == "xyz" || ext == "txt") return true;
  if (ext == "lem" || ext == "lm3") return false;
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p);
  char first[8] = {};
  return f && f->Read(first, 1) == 1 && first[0] == '<';
}
}  // namespace

// Loads any supported file as a single frame of one band: point texts are gridded by
// BuildTerrainFromPoints, the rest goes through QZ_Dem.
int QZ_DemEx::ReadScanFile(const std::string& p) {
  if (DemExIsPointText(p)) return BuildTerrainFromPoints(p);
  QZ_Dem grid;
  if (!grid.ReadAny(p, nullptr, -1, nullptr)) {
    Clear();
    error_ = grid.LastError().empty() ? "cannot read " + p : grid.LastError();
    return 0;
  }
  QZ_LemHeader h = grid.header;
  h.frameCount = 1;
  h.bands = 1;
  if (!Create(h)) {
    error_ = "the grid is too large";
    return 0;
  }
  const int cols = GetColumnCount(), rows = GetRowCount();
  float** g = Frame(0);
  const float* z = grid.GetHeights();
  if (!g || !z) {
    Clear();
    error_ = "the grid holds no values";
    return 0;
  }
  // QZ_Dem stores rows one after another, the frame is addressed by columns. Of a grid with
  // several bands the first is taken.
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) g[c][r] = z[std::size_t(r) * cols + c];
  path = p;
  return 1;
}

// An end one above the start counts as one frame: (2, 3) writes frame 2 alone, and so does (2, 2).
// (0, 0) on five frames goes to WriteTerrainMesh, where equal numbers mean all frames.
bool QZ_DemEx::WriteLemFile(const std::string& p, int valueBytes, int firstFrame, int lastFrame) {
  // One frame is a plain LEM height grid, as every grid reader takes it;
  // several frames need the mesh file.
  const bool one = GetFrameCount() == 1 || (lastFrame == firstFrame && lastFrame > 0) ||
                   lastFrame == firstFrame + 1;
  if (!one) return WriteTerrainMesh(p, valueBytes, firstFrame, lastFrame);
  QZ_Dem grid;
  if (!FrameToDem(std::max(0, firstFrame), grid)) {
    error_ = "no frame to write";
    return false;
  }
  const int ok = valueBytes < 4 ? grid.WriteLemShorts(p, false) : grid.WriteLem(p, false);
  if (!ok) error_ = grid.LastError();
  return ok != 0;
}

// Copies the first band of frame f into a row-ordered grid, replacing what out held. The value
// range is the one in this object's header, not the frame's own.
int QZ_DemEx::FrameToDem(int f, QZ_Dem& out) {
  float** g = Frame(f);
  if (!g) return 0;
  QZ_LemHeader h = header;
  h.frameCount = 1;
  h.bands = 1;
  if (!out.Create(h)) return 0;
  float* z = out.GetHeights();
  const int cols = GetColumnCount(), rows = GetRowCount();
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) z[std::size_t(r) * cols + c] = g[c][r];
  out.header.vmin = header.vmin;
  out.header.vmax = header.vmax;
  return 1;
}

// Keeps the limit between 1 and kMaxSamples. It applies to point files read afterwards, in every
// object.
void QZ_DemEx::SetPointLatticeBudget(std::int64_t nodes) {
  DemExLatticeBudget() = std::max<std::int64_t>(1, std::min(nodes, QZ_Dem::kMaxSamples));
}

// Reads header lines that start with '<', drops each following point into its lattice cell, fills
// holes from their neighbours and finally subtracts the best-fitting plane, which takes the tilt
// out of the scan. Heights are held relative to zmin until then.
int QZ_DemEx::BuildTerrainFromPoints(const std::string& p) {
  Clear();
  error_.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(p);
  if (!f) return error_ = "cannot open " + p, 0;
  platform::CNumericScope cLocale;
  float xmin = 0, xmax = 0, dx = 0.1f, ymin = 0, ymax = 0, dy = 0.1f, zmin = 0, zmax = 1, zs = 1;
  bool haveX = false, haveY = false;
  char line[4096];
  bool pending = false;
  while (f->ReadString(line, sizeof line)) {
    if (line[0] != '<') {
      pending = true;  // the first point line ends the header and is not a point
      break;
    }
    if (std::strstr(line, "x-")) {
      xmin = GetKeyFloat(line, "min=", 0), xmax = GetKeyFloat(line, "max=", 0);
      dx = GetKeyFloat(line, "elt=", 0.1f);
      haveX = true;
    } else if (std::strstr(line, "y-")) {
      ymin = GetKeyFloat(line, "min=", 0), ymax = GetKeyFloat(line, "max=", 0);
      dy = GetKeyFloat(line, "elt=", 0.1f);
      haveY = true;
    } else if (std::strstr(line, "z-")) {
      zmin = GetKeyFloat(line, "min=", 0), zmax = GetKeyFloat(line, "max=", 1.0f);
      zs = GetKeyFloat(line, "scl=", 1.0f);
    }
  }
  (void)pending;
  if (!haveX || !haveY || !(dx > 0) || !(dy > 0))
    return error_ = "the point file needs x- and y- lines with positive elements", 0;
  const double fc = std::ceil((double(xmax) - xmin) / dx),
               fr = std::ceil((double(ymax) - ymin) / dy);
  // Checked in floating point, before the counts are converted to int and multiplied. A span of 10
  // with elements of 0.25 gives 40 columns.
  if (!(fc >= 1 && fc <= 65535 && fr >= 1 && fr <= 65535) || fc * fr > double(DemExLatticeBudget()))
    return error_ = "the point file's lattice is empty or beyond the limit", 0;
  const int cols = int(fc), rows = int(fr);
  QZ_LemHeader h = TerrainHeader(cols, rows, 1);
  h.scale = zs;
  h.y0 = 0, h.x0 = 0, h.y1 = 1, h.x1 = 1, h.vmin = 0, h.vmax = zmax - zmin;
  if (!Create(h)) return error_ = "no memory for the lattice", 0;
  float** g = Frame(0);
  // Marks cells without a point. Zero would not do, being a valid height above zmin.
  for (int c = 0; c < cols; ++c) std::fill(g[c], g[c] + rows, -1e10f);
  while (f->ReadString(line, sizeof line)) {
    float x, y, z;
    // The first line without three numbers ends the points.
    if (platform::ScanC(line, "%f %f %f", &x, &y, &z) != 3) break;
    const double cc = std::floor((double(x) - xmin) / dx), rr = std::floor((double(y) - ymin) / dy);
    // Points outside the lattice are dropped, including one exactly on the upper edge when the
    // span is a whole number of elements: x = 10 in the span above gives column 40 of 40.
    if (cc < 0 || cc >= cols || rr < 0 || rr >= rows) continue;
    // When several points fall into one cell, the last one read stays.
    g[int(cc)][int(rr)] = z - zmin;
  }
  const float top = zmax - zmin;
  for (int pass = 0; pass < 10; ++pass) {
    // A pass that fills no node leaves the lattice as it was: the passes
    // after it would fill none either.
    int unfilled = 0, filled = 0;
    // A cell counts as a hole when its value is outside 0 to top, not just when it is empty. Holes
    // are filled in place, so a new value already serves the cells after it in the same pass. The
    // border has no full ring of neighbours and is left out.
    for (int c = 1; c <= cols - 2; ++c)
      for (int r = 1; r <= rows - 2; ++r) {
        const float v = g[c][r];
        if (!(v < 0 || v > top)) continue;
        double sum = 0;
        int n = 0;
        for (int a = -1; a <= 1; ++a)
          for (int b = -1; b <= 1; ++b) {
            if (!a && !b) continue;
            const float w = g[c + a][r + b];
            // Neighbours count when strictly between 0 and top: if just two do, with 2 and 4, the
            // hole becomes 3.
            if (w > 0 && w < top) sum += w, ++n;
          }
        if (n)
          g[c][r] = float(sum / n), ++filled;
        else
          ++unfilled;
      }
    if (!unfilled || !filled) break;
  }
  // Plane removal over the inner nodes that hold a value.
  double m[3][3] = {}, rhs[3] = {};
  float sz[3] = {0, 0, 0};
  for (int c = 1; c <= cols - 2; ++c)
    for (int r = 1; r <= rows - 2; ++r) {
      const float z = g[c][r];
      if (z < -1e9f) continue;
      const double v[3] = {double(c), double(r), 1.0};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) m[a][b] += v[a] * v[b];
      sz[0] += float(c) * z, sz[1] += float(r) * z, sz[2] += z;
    }
  for (int a = 0; a < 3; ++a) rhs[a] = sz[a];
  double* rowsP[3] = {m[0], m[1], m[2]};
  // Three nodes are the least that fix a plane. The inversion works through the row pointers, so m
  // holds the inverse in the block below. If it fails, the heights stay as they are.
  if (m[2][2] >= 3 && QZ_Math::InvertMatrix(rowsP, 3)) {
    double k[3];
    for (int a = 0; a < 3; ++a) k[a] = m[a][0] * rhs[0] + m[a][1] * rhs[1] + m[a][2] * rhs[2];
    // The plane is subtracted on the border too, although the fit used the inner nodes; empty
    // cells keep their mark.
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r)
        if (g[c][r] >= -1e9f) g[c][r] -= float(k[0] * c + k[1] * r + k[2]);
  }
  // With the plane gone the heights lie around 0, so the range of width top is centred there.
  header.vmin = -top / 2;
  header.vmax = top / 2;
  frameInfo[0].SetName("Geometry Terrain");
  return 1;
}

namespace {
// Heights below this mark cells without data.
constexpr float kSmoothVoid = -29990.0f;

// The mean of those of the given neighbours that have a height; the cell's
// own height when none has one.
float NeighbourMean(float own, std::initializer_list<float> neighbours) {
  float sum = 0;
  int n = 0;
  for (float v : neighbours)
    if (v > kSmoothVoid) sum += v, ++n;
  return n > 0 ? sum / float(n) : own;
}
}  // namespace

// Replaces each height by the mean of its neighbours, its own value not included: between 10 and
// 20, a 40 becomes 15. It works in place, so cells handled earlier pass on their new values and
// the order of the passes affects the result. Corners and cells without data keep their values.
int QZ_Dem::SmoothMovingAverage() {
  const int nx = GetColumnCount(), ny = GetRowCount();
  float** g = GetGrid();
  if (nx < 10 || !g || ny < 1 || rowTable_.size() < std::size_t(ny) ||
      std::int64_t(nx) * ny > std::int64_t(heights_.size()))
    return 0;
  // The first and the last column: vertical neighbours.
  for (int c : {0, nx - 1})
    for (int r = 1; r <= ny - 2; ++r)
      if (!(g[r][c] < kSmoothVoid)) g[r][c] = NeighbourMean(g[r][c], {g[r - 1][c], g[r + 1][c]});
  // The first and the last row: horizontal neighbours.
  for (int r : {0, ny - 1}) {
    // In a grid of one row the list names the same row twice; the break keeps it from being
    // smoothed a second time.
    if (r == ny - 1 && ny == 1) break;
    for (int c = 1; c <= nx - 2; ++c)
      if (!(g[r][c] < kSmoothVoid)) g[r][c] = NeighbourMean(g[r][c], {g[r][c - 1], g[r][c + 1]});
  }
  // The inner cells, row by row. Each cell waits for its left neighbour's
  // new value, so the right, upper and lower neighbours are summed first and
  // the left one added last; means of 1, 2 or 4 values are exact products.
  for (int r = 1; r <= ny - 2; ++r) {
    float* row = g[r];
    const float* up = g[r - 1];
    const float* down = g[r + 1];
    // Starts from the first column, which the edge pass has already smoothed.
    float left = row[0];
    for (int c = 1; c <= nx - 2; ++c) {
      const float own = row[c];
      if (own < kSmoothVoid) {
        // Passing the void on as `left` keeps the next cell from counting it.
        left = own;
        continue;
      }
      float rest = 0;
      int n = 0;
      if (row[c + 1] > kSmoothVoid) rest += row[c + 1], ++n;
      if (up[c] > kSmoothVoid) rest += up[c], ++n;
      if (down[c] > kSmoothVoid) rest += down[c], ++n;
      float sum = rest;
      if (left > kSmoothVoid) sum = left + rest, ++n;
      // Neighbours 12, 10, 11 and 15 sum to 48 and give 12. With no neighbour holding data the
      // cell keeps its own height.
      const float mean = n == 4   ? sum * 0.25f
                         : n == 2 ? sum * 0.5f
                         : n == 1 ? sum
                         : n == 3 ? sum / 3.0f
                                  : own;
      row[c] = mean;
      left = mean;
    }
  }
  return 1;
}
