/*
 * Loads a CT volume from one of several formats into a contiguous 16-bit block, keeps the display
 * state in step with it, edits the samples in place and writes them out again. LoadFile and
 * Serialize both wrap their bytes in a Source; LoadFrom then picks a reader by the end of path, so
 * path must be set first. Readers get their storage from Allocate or AppendSlices, and
 * SetUpAfterLoad recomputes the display state. Rotate and Turn90 compute from the working copy
 * into block, while the flips change block alone. The row tables, block and header dimensions must
 * agree at all times. Failures go through Fail, which sets the error text and returns 0.
 */
#include "tomography/CtVolume.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/MathUtil.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/Dem.h"
#include "numerics/Var1DEx.h"
#include "numerics/Wavelet.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Portable.h"
#include "platform/StrFormat.h"

struct QZ_Mat3D::Source {
  virtual ~Source() = default;
  virtual std::size_t Read(void* p, std::size_t n) = 0;
  virtual long long Length() const = 0;
  virtual long long Position() const = 0;
  // Readers compare this with the size their header promises before they allocate, so a header
  // with inflated dimensions is refused early.
  long long Remaining() const { return Length() - Position(); }
  // One line without its newline, at most max characters kept; false at the
  // end of the bytes.
  bool ReadLine(std::string& line, std::size_t max) {
    // Reads byte by byte so that the position ends just after the newline; ReadAvs relies on this,
    // as its samples start there. Characters past max are consumed but dropped. A last line
    // without a newline still returns true, and the next call returns false.
    line.clear();
    char c;
    bool any = false;
    while (Read(&c, 1) == 1) {
      any = true;
      if (c == '\n') return true;
      if (line.size() < max) line.push_back(c);
    }
    return any;
  }
};

namespace {

struct CtFileSource final : QZ_Mat3D::Source {
  // The file is borrowed: the caller keeps it open for as long as the source is used, and nothing
  // here closes it.
  explicit CtFileSource(platform::File* f) : file(f) {}
  std::size_t Read(void* p, std::size_t n) override {
    // Large reads in pieces: one request may return less than asked.
    std::size_t done = 0;
    auto* out = static_cast<unsigned char*>(p);
    while (done < n) {
      const std::size_t got = file->Read(out + done, n - done);
      // Zero bytes means the end or a failure. The caller sees a count below n and treats it as an
      // error.
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  long long Length() const override { return static_cast<long long>(file->GetLength()); }
  long long Position() const override { return static_cast<long long>(file->GetPosition()); }
  platform::File* file;
};

// Holds a reference to the archive's bytes, not a copy, so they must outlive the source and stay
// unchanged while it reads.
struct CtBytesSource final : QZ_Mat3D::Source {
  explicit CtBytesSource(const std::string& b) : bytes(b) {}
  std::size_t Read(void* p, std::size_t n) override {
    // pos never passes bytes.size(), because it grows by at most what is left; the unsigned
    // subtraction therefore cannot wrap.
    const std::size_t k = std::min(n, bytes.size() - pos);
    if (k) std::memcpy(p, bytes.data() + pos, k);
    pos += k;
    return k;
  }
  long long Length() const override { return static_cast<long long>(bytes.size()); }
  long long Position() const override { return static_cast<long long>(pos); }
  const std::string& bytes;
  std::size_t pos = 0;
};

// Samples are little-endian in every file this class reads or writes.
void CtSwapToHost(std::uint16_t* p, std::size_t n) {
  // On a little-endian host this does nothing. Swapping two bytes is its own inverse, so the same
  // call serves loading and storing.
  if constexpr (std::endian::native == std::endian::big)
    for (std::size_t i = 0; i < n; ++i)
      p[i] = static_cast<std::uint16_t>((p[i] >> 8) | (p[i] << 8));
}

// The casts to 16 bits are unchecked: callers must have limited the dimensions to 1..32767 first.
// Voxel sizes are in micrometres, as SizeX and its companions multiply by 0.001 to get
// millimetres.
QZ_Mat3DHeader CtRawHeader(int nx, int ny, int nz, float d) {
  QZ_Mat3DHeader h;
  h.version = 1;
  h.valueSize = 2;
  h.nx = static_cast<std::int16_t>(nx);
  h.ny = static_cast<std::int16_t>(ny);
  h.nz = static_cast<std::int16_t>(nz);
  h.dx = h.dy = h.dz = d;
  return h;
}

// The lower bound of 1 also turns away empty dimensions, such as a row count that a short file
// rounds down to 0.
bool CtFitsInt16(long long v) { return v >= 1 && v <= SHRT_MAX; }

}  // namespace

QZ_Mat3D::QZ_Mat3D() {
  palette.SetName("CT");
  palette.Set(2800, 4000, 0, 230, 3);
}

QZ_Mat3D::~QZ_Mat3D() { Free(); }

long long QZ_Mat3D::MemoryLimitBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
  // When the system does not report its memory, 2 GiB is taken as the limit.
  if (pages <= 0 || page <= 0) return 1LL << 31;
  return static_cast<long long>(pages) * page / 2;
}

// Returns 0 so that a caller can write "return Fail(...)" and report the error in one step.
int QZ_Mat3D::Fail(const std::string& why) {
  error_ = why;
  platform::LogText(platform::LogLevel::Warning, "CT volume: " + why);
  return 0;
}

void QZ_Mat3D::Free() {
  // Must run before the header is reset, because Free3D needs the old slice count to release the
  // tables.
  if (voxels) QZ_Math::Free3D(voxels, header.nz);
  voxels = nullptr;
  block = nullptr;
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity. An empty
  // working vector also means that no copy has been taken yet.
  std::vector<std::uint16_t>().swap(working);
  std::vector<double>().swap(samples);
  profile_.reset();
  header = QZ_Mat3DHeader();
}

// Takes the new slice size as arguments because Turn90 calls it before it swaps the header. nx *
// ny must equal the old product, since the block is neither moved nor resized.
bool QZ_Mat3D::Relink(int nx, int ny) {
  // New [z][y][x] row tables over the same block for slices of nx x ny; the
  // old tables go only once the new ones are complete.
  const int nz = header.nz;
  auto** tables = static_cast<std::uint16_t***>(std::calloc(std::size_t(nz), sizeof(void*)));
  if (!tables) return false;
  for (int z = 0; z < nz; ++z) {
    tables[z] = static_cast<std::uint16_t**>(std::calloc(std::size_t(ny), sizeof(void*)));
    if (!tables[z]) {
      // Only the new tables built so far are released; the old ones still stand, so the volume
      // stays usable after a failure.
      for (int k = 0; k < z; ++k) std::free(tables[k]);
      std::free(tables);
      return false;
    }
    // Rows lie one after another: with nx = 2 and ny = 3, row y = 2 of slice z = 1 starts at
    // sample (1 * 3 + 2) * 2 = 10.
    for (int y = 0; y < ny; ++y) tables[z][y] = block + (std::size_t(z) * ny + y) * nx;
  }
  for (int z = 0; z < nz; ++z) std::free(voxels[z]);
  std::free(voxels);
  voxels = tables;
  return true;
}

// The header is taken by value because Free resets the member, which a caller might have passed
// in. The member is set only once the memory is there, so a failure leaves an empty volume.
int QZ_Mat3D::Allocate(QZ_Mat3DHeader h) {
  Free();
  const long long n = Lm3SampleCount(h);
  if (n < 0)
    return Fail(platform::StrFormat("a volume of %d x %d x %d samples is beyond the format's limit",
                                    h.nx, h.ny, h.nz));
  if (n == 0) return Fail("the volume has no samples");
  // Two bytes per sample, held twice, make 4 * n. For 512 x 512 x 300 samples that is 314,572,800
  // bytes, or 300 MiB, even if the working copy is never taken.
  if (4 * n > MemoryLimitBytes())
    return Fail(platform::StrFormat(
        "a volume of %d x %d x %d samples (%.0f MiB, held twice) is beyond this machine's memory",
        h.nx, h.ny, h.nz, 2.0 * n / 1048576.0));
  voxels = QZ_Math::Alloc3D<std::uint16_t>(h.nz, h.ny, h.nx);
  if (!voxels) return Fail("the memory for the volume is not available");
  header = h;
  block = voxels[0][0];
  samples.assign(4096, 0.0);
  return 1;
}

bool QZ_Mat3D::EnsureWorkingCopy() {
  // The copy is taken when the samples first change: until then the block
  // is the volume as loaded, and a volume that is only looked at is held once.
  if (!working.empty()) return true;
  if (!block) return false;
  try {
    working.assign(block, block + std::size_t(header.nx) * header.ny * header.nz);
  } catch (const std::bad_alloc&) {
    return false;  // rotations and turns then do nothing
  }
  return true;
}

// Builds the larger volume beside the old one and swaps it in at the end, so each return of 0
// leaves the volume as it was. It sets no error text; the caller does. Pointers into the old block
// are invalid after success.
int QZ_Mat3D::AppendSlices(int n) {
  // The sum is formed in 64 bits, so a large n cannot overflow before the comparison.
  if (!voxels || n < 1 || header.nz + (long long)n > SHRT_MAX) return 0;
  QZ_Mat3DHeader h = header;
  h.nz = static_cast<std::int16_t>(header.nz + n);
  const long long count = Lm3SampleCount(h);
  if (count < 0 || 4 * count > MemoryLimitBytes()) return 0;
  std::uint16_t*** grown = QZ_Math::Alloc3D<std::uint16_t>(h.nz, h.ny, h.nx);
  if (!grown) return 0;
  // A working copy, when there is one, grows with the volume.
  std::vector<std::uint16_t> copy;
  if (!working.empty()) try {
      copy.assign(std::size_t(count), 0);
    } catch (const std::bad_alloc&) {
      QZ_Math::Free3D(grown, h.nz);
      return 0;
    }
  const std::size_t old = std::size_t(header.nx) * header.ny * header.nz;
  // Slices are stored in z order, so the old samples form the front of the new block and one copy
  // moves them all.
  std::memcpy(grown[0][0], block, old * 2);
  if (!working.empty()) std::memcpy(copy.data(), working.data(), old * 2);
  QZ_Math::Free3D(voxels, header.nz);
  voxels = grown;
  block = grown[0][0];
  header = h;
  working.swap(copy);
  return 1;
}

// Without append the old volume is freed before the file is opened, so a failed open leaves an
// empty volume. path changes only once the file is open.
int QZ_Mat3D::LoadFile(const std::string& p, bool append) {
  error_.clear();
  if (!append) Free();
  std::string why;
  auto file =
      platform::File::OpenLocal(p, platform::File::modeRead | platform::File::typeBinary, &why);
  if (!file) return Fail("cannot open " + p + ": " + why);
  path = p;
  CtFileSource src(file.get());
  return LoadFrom(src, append);
}

int QZ_Mat3D::Serialize(platform::Archive& ar, bool append) {
  error_.clear();
  path = ar.path;
  if (ar.IsStoring()) {
    if (!EndsWithNoCase(path, "lm3")) return Fail("a volume is stored only as an .lm3 file");
    if (!block) return Fail("there is no volume to store");
    header.tag1 = kLm3Tag1;
    // Storing always writes the long header as version 3, whatever version was loaded, and the
    // member header changes along with it.
    header.tag2 = kLm3Tag2;
    header.version = 3;
    unsigned char head[kLm3HeaderBytes];
    EncodeLm3Header(header, head);
    const std::size_t n = std::size_t(header.nx) * header.ny * header.nz;
    ar.bytes.assign(reinterpret_cast<const char*>(head), kLm3HeaderBytes);
    const std::size_t at = ar.bytes.size();
    ar.bytes.resize(at + 2 * n);
    std::memcpy(ar.bytes.data() + at, block, 2 * n);
    // Swaps the archive's bytes and not block, which must stay in host order for the display.
    CtSwapToHost(reinterpret_cast<std::uint16_t*>(ar.bytes.data() + at), n);
    return 1;
  }
  CtBytesSource src(ar.bytes);
  return LoadFrom(src, append);
}

// Only the square-slice reader honours append; the others go through Allocate, which discards the
// present volume. When a reader fails, the display state is not recomputed.
int QZ_Mat3D::LoadFrom(Source& src, bool append) {
  int r = 1;
  if (EndsWithNoCase(path, "lm3"))
    r = ReadLm3(src);
  else if (EndsWithNoCase(path, "cb") || EndsWithNoCase(path, "ct"))
    r = ReadRawSquare(src, append, false);
  else if (EndsWithNoCase(path, "dr"))
    r = ReadRawSquare(src, append, true);
  else if (EndsWithNoCase(path, "rw3"))
    r = ReadRawRows(src);
  else if (EndsWithNoCase(path, "rc0") || EndsWithNoCase(path, "prm"))
    r = ReadRawBlock(src);
  else if (EndsWithNoCase(path, "lem"))
    r = ReadLem();
  else if (EndsWithNoCase(path, "fld"))
    r = ReadAvs(src);
  else
    return SetUpAfterLoad();  // not a volume file: nothing read, display state recomputed
  if (!r) return 0;
  return SetUpAfterLoad();
}

int QZ_Mat3D::ReadLm3(Source& src) {
  unsigned char head[kLm3HeaderBytes];
  if (src.Read(head, kLm3ShortHeaderBytes) != kLm3ShortHeaderBytes)
    return Fail("the file is shorter than an LM3 header");
  QZ_Mat3DHeader h;
  if (!DecodeLm3Fixed(head, &h)) return Fail("not an LM3 volume (the marks 20 and 37 are missing)");
  // Version 1 ends after the short header and its samples follow at once. Reading 12 more bytes
  // there would swallow the first six samples.
  if (h.version >= 2) {
    if (src.Read(head + kLm3ShortHeaderBytes, 12) != 12)
      return Fail("the LM3 header ends before its voxel size");
    DecodeLm3Spacing(head + kLm3ShortHeaderBytes, &h);
  }
  const long long n = Lm3SampleCount(h);
  if (n < 0)
    return Fail(platform::StrFormat("the LM3 header's %d x %d x %d samples are not a volume", h.nx,
                                    h.ny, h.nz));
  // Tested before Allocate, which would free the present volume. Extra bytes after the samples are
  // accepted.
  if (src.Remaining() < 2 * n)
    return Fail(platform::StrFormat(
        "the file holds %lld bytes of samples, its header (%d x %d x %d) needs %lld",
        src.Remaining(), h.nx, h.ny, h.nz, 2 * n));
  if (!Allocate(h)) return 0;
  if (src.Read(block, std::size_t(2 * n)) != std::size_t(2 * n)) {
    Free();
    return Fail("the samples could not be read");
  }
  CtSwapToHost(block, std::size_t(n));
  return 1;
}

// These files carry no dimensions that are read here, so the size is worked out from the file's
// length. The "dr" kind has a fixed width and any number of rows, the others are square. The
// header's bytes are skipped unread.
int QZ_Mat3D::ReadRawSquare(Source& src, bool append, bool dr) {
  const long long length = src.Length();
  if (length < 0) return Fail("the file's length is not available");
  int side, rows;
  long long skip;
  if (dr) {
    skip = 1280;
    side = 1024;
    // Asks for at least one full row, so rows cannot be 0 below. A file of 2,098,432 bytes gives
    // (2,098,432 - 1280) / 2 / 1024 = 1024 rows.
    if (length < skip + 2 * side)
      return Fail(
          platform::StrFormat("a \"dr\" slice is a 1280-byte header and rows of 1024 samples; the "
                              "file holds %lld bytes",
                              length));
    const long long r = (length - skip) / 2 / side;
    if (r > SHRT_MAX) return Fail("the slice has more rows than a volume holds");
    rows = static_cast<int>(r);
  } else {
    // Each limit is the sample size of a full slice, for example 2 * 4096 * 4096 = 33,554,432. A
    // complete file exceeds its own limit by its header, so the test must be "greater than":
    // 2,097,152 + 1304 bytes is taken as 1024 x 1024.
    if (length > 33554432)
      side = 4096, skip = 16664;
    else if (length > 8388608)
      side = 2048, skip = 4376;
    else if (length > 2097152)
      side = 1024, skip = 1304;
    else
      side = 512, skip = 8;
    rows = side;
    const long long need = skip + 2LL * side * rows;
    if (length < need)
      return Fail(platform::StrFormat(
          "a file of %lld bytes is taken as a %d x %d slice after a %lld-byte header, which needs "
          "%lld bytes",
          length, side, rows, skip, need));
  }
  std::uint16_t* target;
  if (append && block) {
    if (header.nx != side || header.ny != rows)
      return Fail(platform::StrFormat(
          "the slice is %d x %d, the volume's slices are %d x %d: it is not appended", side, rows,
          header.nx, header.ny));
    // The old slice count is the index of the new slice, so it is saved before AppendSlices raises
    // it. voxels is read only afterwards, because the tables are replaced.
    const int z = header.nz;
    if (!AppendSlices(1)) return Fail("the volume cannot grow by one more slice");
    target = voxels[z][0];
  } else {
    if (append) Free();
    if (!Allocate(CtRawHeader(side, rows, 1, 300))) return 0;
    // The slice distance is set apart from the 300 used for all three axes: a voxel here is 0.3 x
    // 0.3 x 1 mm.
    header.dz = 1000;
    target = block;
  }
  unsigned char discard[4096];
  for (long long left = skip; left > 0;) {
    const std::size_t k = std::size_t(std::min<long long>(left, sizeof discard));
    if (src.Read(discard, k) != k) return Fail("the slice's header could not be read");
    left -= static_cast<long long>(k);
  }
  const std::size_t bytes = std::size_t(side) * rows * 2;
  if (src.Read(target, bytes) != bytes) return Fail("the slice could not be read");
  CtSwapToHost(target, bytes / 2);
  return 1;
}

int QZ_Mat3D::ReadRawRows(Source& src) {
  const long long length = src.Length();
  if (length < 0) return Fail("the file's length is not available");
  // A row takes 4096 bytes. The division rounds down, so 10,000 bytes give 2 rows and the last
  // 1808 bytes are left unread.
  const long long rows = length / 2 / 2048;
  if (!CtFitsInt16(rows))
    return Fail(
        platform::StrFormat("a file of %lld bytes holds no whole number of 2048-sample rows "
                            "a volume can take",
                            length));
  if (!Allocate(CtRawHeader(2048, int(rows), 1, 1000))) return 0;
  const std::size_t bytes = std::size_t(2048) * std::size_t(rows) * 2;
  if (src.Read(block, bytes) != bytes) return Fail("the rows could not be read");
  CtSwapToHost(block, bytes / 2);
  return 1;
}

int QZ_Mat3D::ReadRawBlock(Source& src) {
  const long long length = src.Length();
  if (length < 0) return Fail("the file's length is not available");
  // 1,228,800 bytes are 600 rows of 1024 samples, so the quotient is the number of rows in a
  // slice. Only the first 64 slices are then read: a file of 614,400,000 bytes gives 500 rows, of
  // which 65,536,000 bytes are loaded.
  const long long rows = length / 1228800;
  if (!CtFitsInt16(rows))
    return Fail(platform::StrFormat(
        "a file of %lld bytes is shorter than 600 slices of one 1024-sample row", length));
  if (!Allocate(CtRawHeader(1024, int(rows), 64, 1000))) return 0;
  const std::size_t bytes = std::size_t(1024) * std::size_t(rows) * 64 * 2;
  if (src.Read(block, bytes) != bytes) return Fail("the slices could not be read");
  CtSwapToHost(block, bytes / 2);
  return 1;
}

// Takes no Source: the grid class opens path itself, so even a load through an archive reads this
// format from disk.
int QZ_Mat3D::ReadLem() {
  QZ_Dem dem;
  if (!dem.ReadFile(path)) return Fail("the grid " + path + " could not be read");
  const int nx = dem.GetColumnCount(), ny = dem.GetRowCount();
  float** g = dem.GetGrid();
  if (!g || !CtFitsInt16(nx) || !CtFitsInt16(ny))
    return Fail("the grid is not a slice a volume holds");
  if (!Allocate(CtRawHeader(nx, ny, 1, 1000))) return 0;
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      // The grid is indexed column first, the volume row first. A value of -3.7 becomes -3 and is
      // stored as 65533; 70000.9 becomes 70000 and wraps to 4464. The clamp keeps the cast to an
      // integer defined for huge values.
      const float v = g[x][y];
      // Truncated toward zero and kept in 16 bits.
      const long long t = std::isfinite(v) ? static_cast<long long>(std::trunc(std::clamp(
                                                 double(v), -2147483648.0, 2147483647.0)))
                                           : 0;
      voxels[0][y][x] = static_cast<std::uint16_t>(t & 0xffff);
    }
  return 1;
}

int QZ_Mat3D::ReadAvs(Source& src) {
  QZ_Mat3DHeader h;
  h.version = 1;
  h.valueSize = 2;
  h.dx = h.dy = 108;
  h.dz = 250;
  int nx = 0, ny = 0, nz = 0;
  std::string line;
  bool field = false;
  while (src.ReadLine(line, 255)) {
    // Comments are dropped before the keyword tests; otherwise one that mentions "field" would end
    // the header early and the samples would be read from the wrong place.
    if (!line.empty() && line[0] == '#') continue;
    const char* l = line.c_str();
    if (line.find("dim1") != std::string::npos)
      nx = GetKeyInt(l, "=", 0);
    else if (line.find("dim2") != std::string::npos)
      ny = GetKeyInt(l, "=", 0);
    else if (line.find("dim3") != std::string::npos)
      nz = GetKeyInt(l, "=", 0);
    else if (line.find("data") != std::string::npos)
      h.valueSize = line.find("short") != std::string::npos ? 2 : 1;
    else if (line.find("field") != std::string::npos) {
      // This line is the last of the header, and the source now stands on the first sample byte.
      field = true;
      break;
    }
  }
  if (!field) return Fail("the field file ends before its \"field\" line");
  if (!CtFitsInt16(nx) || !CtFitsInt16(ny) || !CtFitsInt16(nz))
    return Fail(platform::StrFormat("the field file's dimensions %d x %d x %d are not a volume", nx,
                                    ny, nz));
  h.nx = std::int16_t(nx);
  h.ny = std::int16_t(ny);
  h.nz = std::int16_t(nz);
  const long long n = Lm3SampleCount(h);
  if (n < 0 || src.Remaining() < 2 * n)
    return Fail(
        platform::StrFormat("the field file holds %lld bytes of samples, %d x %d x %d need %lld",
                            src.Remaining(), nx, ny, nz, 2 * std::max(n, 0LL)));
  if (!Allocate(h)) return 0;
  if (src.Read(block, std::size_t(2 * n)) != std::size_t(2 * n)) {
    Free();
    return Fail("the samples could not be read");
  }
  CtSwapToHost(block, std::size_t(n));
  // Read as signed numbers, samples above 32767 are negative: -1000 arrives as 64536 and becomes
  // 0. This has to follow the byte swap, or the test would look at the wrong byte.
  for (long long i = 0; i < n; ++i)
    if (block[i] > 32767) block[i] = 0;
  return 1;
}

int QZ_Mat3D::SetUpAfterLoad() {
  const double lx = header.nx * double(header.dx), ly = header.ny * double(header.dy),
               lz = header.nz * double(header.dz);
  const double l = std::max({lx, ly, lz});
  // Scales the longest side to 150000 units. For one slice of 512 x 512 at 300 and 1000 the
  // longest side is 153,600, scale is about 0.977, px is 29 and pz is 97. An empty volume has no
  // length to divide by and gets 1.
  scale = std::fabs(l) >= 1e-10 ? float(150000.0 / l) : 1.0f;
  // Voxel sizes of the drawing: a damaged header's sizes saturate.
  auto pixels = [this](float d) {
    const double v = std::trunc(d * scale * 0.1);
    return static_cast<std::int16_t>(std::isfinite(v) ? std::clamp(v, -32768.0, 32767.0) : 0.0);
  };
  px = pixels(header.dx);
  py = pixels(header.dy);
  pz = pixels(header.dz);
  // Half the width in millimetres on each side of the centre: 512 voxels of 300 give -76.8 and
  // 76.8.
  p0 = QZ_Vector3D(-header.nx * header.dx * 0.0005, 0.0, 0.0);
  p1 = QZ_Vector3D(header.nx * header.dx * 0.0005, 0.0, 0.0);
  cx = static_cast<std::int16_t>(header.nx / 2);
  cy = static_cast<std::int16_t>(header.ny / 2);
  cz = static_cast<std::int16_t>(header.nz / 2);
  firstSlice = 0;
  // The end is exclusive, so the range covers the whole volume.
  endSlice = header.nz;
  if (block) {
    // Starts from the palette's present limits, so the range can widen but not shrink. Only the
    // middle slice is scanned, which keeps the cost low; extremes in other slices do not count.
    double lo = palette.vmin, hi = palette.vmax;
    const std::uint16_t* s = voxels[cz][0];
    for (std::size_t i = 0, n = std::size_t(header.nx) * header.ny; i < n; ++i) {
      lo = std::min(lo, double(s[i]));
      hi = std::max(hi, double(s[i]));
    }
    palette.SetValueRange(lo, hi);
    // A working copy exists here only when the volume was kept, as after an append. Refreshing it
    // makes later rotations start from the samples as they now stand, new slice included.
    if (!working.empty())
      std::memcpy(working.data(), block, std::size_t(header.nx) * header.ny * header.nz * 2);
  }
  if (path.find("CAP") != std::string::npos) {
    name = "CAPerr";
    palette.SetName(name);
  }
  return 1;
}

int QZ_Mat3D::SaveFile(const std::string& p) {
  error_.clear();
  // The name is tested before anything is opened: a file of another kind is
  // never emptied.
  if (!EndsWithNoCase(p, "lm3")) return Fail("a volume is stored only as an .lm3 file");
  if (!block) return Fail("there is no volume to store");
  header.tag1 = kLm3Tag1;
  header.tag2 = kLm3Tag2;
  header.version = 3;
  unsigned char head[kLm3HeaderBytes];
  EncodeLm3Header(header, head);
  const std::size_t n = std::size_t(header.nx) * header.ny * header.nz;
  platform::AtomicFile out;
  bool ok = out.Open(p, "wb") && out.Write(head, kLm3HeaderBytes);
  if constexpr (std::endian::native == std::endian::little) {
    ok = ok && out.Write(block, 2 * n);
  } else {
    // Swaps a temporary copy so that block keeps its host order even when the write fails.
    std::vector<std::uint16_t> le(block, block + n);
    for (auto& v : le) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
    ok = ok && out.Write(le.data(), 2 * n);
  }
  if (!ok || !out.Commit()) return Fail("the volume could not be written to " + p);
  // The volume takes the new name only after the commit, so after a failure Save still aims at the
  // earlier file.
  path = p;
  return 1;
}

int QZ_Mat3D::Save() { return SaveFile(path); }

int QZ_Mat3D::WriteHeader() {
  error_.clear();
  if (!EndsWithNoCase(path, "lm3")) return Fail("only an .lm3 file keeps a voxel size");
  if (!block) return Fail("there is no volume");
  // The header is rewritten in place only when the file already has the long
  // header and exactly this volume's samples after it; anything else (a
  // version-1 file, whose samples begin at byte 16) is written whole.
  const long long n = std::size_t(header.nx) * header.ny * header.nz;
  bool inPlace = false;
  {
    std::string why;
    auto f = platform::File::OpenLocal(path, platform::File::modeRead | platform::File::typeBinary,
                                       &why);
    if (!f) return Fail("cannot open " + path + ": " + why);
    unsigned char head[kLm3ShortHeaderBytes];
    QZ_Mat3DHeader onDisk;
    if (f->Read(head, sizeof head) == sizeof head && DecodeLm3Fixed(head, &onDisk) &&
        onDisk.version >= 2 && onDisk.nx == header.nx && onDisk.ny == header.ny &&
        onDisk.nz == header.nz && (long long)f->GetLength() == (long long)kLm3HeaderBytes + 2 * n)
      inPlace = true;
  }
  // The reading handle was closed at the end of the block above, before the file is replaced or
  // reopened for writing.
  if (!inPlace) return SaveFile(path);
  header.tag1 = kLm3Tag1;
  header.tag2 = kLm3Tag2;
  header.version = 3;
  unsigned char head[kLm3HeaderBytes];
  EncodeLm3Header(header, head);
  std::string why;
  // Without modeNoTruncate, opening would empty the file and lose the samples. Only the header
  // bytes are rewritten; the samples on disk stay as they are.
  auto f = platform::File::OpenLocal(
      path, platform::File::modeWrite | platform::File::modeNoTruncate | platform::File::typeBinary,
      &why);
  if (!f) return Fail("cannot open " + path + " for writing: " + why);
  f->SeekToBegin();
  const bool ok = f->Write(head, kLm3HeaderBytes);
  f->Close();
  // The error state is asked for after Close, so a failure that shows up only on closing is
  // reported too.
  if (!ok || f->Error()) return Fail("the header could not be written to " + path);
  return 1;
}

int QZ_Mat3D::ExportText(const std::string& p) {
  error_.clear();
  platform::AtomicFile out;
  if (!out.Open(p, "w")) return Fail("cannot create " + p);
  std::string line = "x=;y=";
  // One column per slice, titled with its depth: three slices 1000 apart give 0, 1000 and 2000.
  for (int k = 0; k < header.nz; ++k) line += platform::StrFormat(";%5.0f", k * double(header.dz));
  line += "\n";
  bool ok = out.Write(line);
  // Rows run from the highest y down to 0, and the first failed write stops both loops.
  for (int y = header.ny - 1; y >= 0 && ok; --y)
    for (int x = 0; x < header.nx && ok; ++x) {
      line = platform::StrFormat("%5.0f;%5.0f ", y * double(header.dy), x * double(header.dx));
      for (int k = 0; k < header.nz; ++k)
        line += platform::StrFormat(";%5.0f", double(voxels[k][y][x]));
      line += ";\n";
      ok = out.Write(line);
    }
  if (!ok || !out.Commit()) return Fail("the table could not be written to " + p);
  return 1;
}

// Works backwards: for each target voxel it finds the source voxel, so no holes appear. The source
// is the working copy, so angles do not add up: 30 and then 40 shows 40 degrees, and 0 brings the
// copy back.
void QZ_Mat3D::Rotate(float degrees) {
  if (!EnsureWorkingCopy()) return;
  rotation = degrees;
  const double a = degrees * 3.1415926 / 180.0, c = std::cos(a), s = std::sin(a);
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  const double ox = nx / 2, oy = ny / 2;
  // The source of every voxel of a slice, the same for all slices: found
  // once, then applied slice by slice (-1: outside, 0 there).
  std::vector<double> xc(static_cast<std::size_t>(nx)), xs(static_cast<std::size_t>(nx));
  for (int x = 0; x < nx; ++x) {
    xc[std::size_t(x)] = (x - ox) * c;
    xs[std::size_t(x)] = (x - ox) * s;
  }
  std::vector<std::int32_t> from(std::size_t(nx) * std::size_t(ny));
#pragma omp parallel for schedule(static)
  for (int y = 0; y < ny; ++y) {
    const double ys = (y - oy) * s, yc = (y - oy) * c;
    for (int x = 0; x < nx; ++x) {
      const int u = static_cast<int>(xc[std::size_t(x)] + ys + ox);
      const int v = static_cast<int>(-xs[std::size_t(x)] + yc + oy);
      // For 90 degrees in a 4 x 4 slice, target (3, 2) takes source (2, 1), index 6. The largest
      // possible index, just under 32767 * 32767, fits in 32 bits.
      from[std::size_t(y) * nx + x] = (u >= 0 && u < nx && v >= 0 && v < ny) ? v * nx + u : -1;
    }
  }
  const std::uint16_t* src = working.data();
  std::uint16_t* dst = block;
  const std::size_t area = std::size_t(nx) * std::size_t(ny);
#pragma omp parallel for schedule(static)
  // Each thread writes only its own slices and shares from and the working copy for reading, so no
  // locking is needed.
  for (int z = 0; z < nz; ++z) {
    const std::uint16_t* in = src + std::size_t(z) * area;
    std::uint16_t* out = dst + std::size_t(z) * area;
    for (std::size_t i = 0; i < area; ++i) out[i] = from[i] >= 0 ? in[from[i]] : 0;
  }
}

void QZ_Mat3D::Turn90() {
  if (!EnsureWorkingCopy()) return;
  const int nx = header.nx, ny = header.ny, nz = header.nz;
  // New dimensions: nx' = ny, ny' = nx; new (x', y') = old (nx-1-y', x').
  const int nnx = ny, nny = nx;
  // Comes before any sample is moved: if the tables cannot be built, samples, header and tables
  // still match.
  if (!Relink(nnx, nny)) {
    Fail("the memory to turn the volume is not available");
    return;
  }
  for (int z = 0; z < nz; ++z) {
    const std::uint16_t* src = working.data() + std::size_t(z) * nx * ny;
    std::uint16_t* dst = block + std::size_t(z) * nx * ny;
    // A slice of 3 x 2 becomes 2 x 3: new (0, 0) is old (2, 0), and new (1, 2) is old (0, 1).
    // Reading from the working copy while writing block means no sample is overwritten before it
    // is used.
    for (int y2 = 0; y2 < nny; ++y2)
      for (int x2 = 0; x2 < nnx; ++x2)
        dst[std::size_t(y2) * nnx + x2] = src[std::size_t(x2) * nx + (nx - 1 - y2)];
  }
  std::swap(header.nx, header.ny);
  std::swap(header.dx, header.dy);
  // The turned volume becomes the new base, so the next turn or rotation builds on it.
  std::memcpy(working.data(), block, working.size() * 2);
  ClampCursor();
}

void QZ_Mat3D::FlipX() {
  if (!block) return;
  // Taken before the samples move, so that the copy holds them unmirrored. The mirroring goes
  // ahead even if there is no memory for the copy.
  EnsureWorkingCopy();
  for (int z = 0; z < header.nz; ++z)
    for (int y = 0; y < header.ny; ++y) std::reverse(voxels[z][y], voxels[z][y] + header.nx);
}

void QZ_Mat3D::FlipY() {
  if (!block) return;
  EnsureWorkingCopy();
  for (int z = 0; z < header.nz; ++z)
    for (int y = 0, y2 = header.ny - 1; y < y2; ++y, --y2)
      std::swap_ranges(voxels[z][y], voxels[z][y] + header.nx, voxels[z][y2]);
}

void QZ_Mat3D::FlipZ() {
  if (!block) return;
  EnsureWorkingCopy();
  const std::size_t slice = std::size_t(header.nx) * header.ny;
  for (int z = 0, z2 = header.nz - 1; z < z2; ++z, --z2)
    std::swap_ranges(block + z * slice, block + (z + 1) * slice, block + z2 * slice);
}

void QZ_Mat3D::ClampCursor() {
  auto clamp = [](std::int16_t& v, int n) {
    // The inner maximum keeps the upper bound at 0 for an empty volume, since std::clamp needs its
    // lower bound not to exceed the upper one.
    v = static_cast<std::int16_t>(std::clamp<int>(v, 0, std::max(n - 1, 0)));
  };
  clamp(cx, header.nx);
  clamp(cy, header.ny);
  clamp(cz, header.nz);
  firstSlice =
      static_cast<std::int16_t>(std::clamp<int>(firstSlice, 0, std::max<int>(header.nz - 1, 0)));
  // Must follow the clamping of firstSlice, which guarantees firstSlice + 1 <= nz for a volume
  // with slices. At least one slice stays in range: with nz = 10, a first slice of 12 becomes 9
  // and the end becomes 10.
  endSlice = static_cast<std::int16_t>(
      std::clamp<int>(endSlice, firstSlice + 1, std::max<int>(header.nz, 1)));
}
