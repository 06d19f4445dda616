// The file utilities of the map program's utility commands.
#include "mapapp/ui/MapUtilities.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Profile.h"
#include "platform/StrFormat.h"

// Help > Test

std::string map_util::TestPolylinePath() {
  return platform::Profile::Folder() + "test_polylines.txt";
}
std::string map_util::TestMifPath() { return platform::Profile::Folder() + "test_polylines.mif"; }

int map_util::CopyPolylinesToMif(const std::string& in, const std::string& out) {
  std::FILE* f = std::fopen(in.c_str(), "rb");
  if (!f) return -1;
  platform::AtomicFile o;
  if (!o.Open(out, "wb")) {
    std::fclose(f);
    return -2;
  }
  int replaced = 0;
  char piece[256];
  // A line of 600 characters, newline included, arrives as pieces of 255, 255 and 90; each is
  // tested and counted by itself.
  while (std::fgets(piece, sizeof piece, f)) {
    if (std::strstr(piece, "NAN")) {
      o.Write(std::string_view("   Pen (2,2,0xff0000)\n \nPline   0\n"));
      ++replaced;
    } else {
      o.Write(std::string_view(piece, std::strlen(piece)));
    }
  }
  // fgets returns null both at the end and on a read error; only ferror tells them apart, and it
  // must be asked before fclose.
  const bool readOk = !std::ferror(f);
  std::fclose(f);
  if (!readOk) {
    o.Abandon();
    return -1;
  }
  return o.Commit() ? replaced : -2;
}

// Parting large GRD file

std::string map_util::GrdWorkingFolder() { return platform::Profile::Folder(); }

// The tiles are written in the host's order, which must be little-endian.
static_assert(std::endian::native == std::endian::little, "the tiles are little-endian");

void map_util::GrdFloatsToShorts(const unsigned char* b, int n, int16_t* out) {
  for (int k = 0; k < n; ++k) {
    uint32_t u;
    std::memcpy(&u, b + 4 * (size_t)k, 4);
    // The bytes 3F 80 00 00 load as 0x0000803F and swap to 0x3F800000, which is 1.0 and is stored
    // as 1000.
    const float v = std::bit_cast<float>(__builtin_bswap32(u));
    float x = v * 1000.0f;
    // Must come before the clamp: NaN fails both of its comparisons and would reach the int
    // conversion, which is undefined for it.
    x = x == x ? x : 0.0f;  // NaN gives 0
    // Clamping first keeps the cast in range: 40.0 becomes 40000, then 32767, while -1.2345 ends
    // as -1234.
    x = x < -32768.0f ? -32768.0f : (x > 32767.0f ? 32767.0f : x);
    out[k] = int16_t(int(x));  // truncated toward zero
  }
}

int map_util::PartGrdFile(const std::string& source, const std::string& outFolder,
                          const GrdParting& p, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    platform::LogText(platform::LogLevel::Error, why);
    return -1;
  };
  // The zero tests come first because the remainders divide by the tile size. The upper limits
  // keep the byte count within 2^46 and a tile row within 64 KiB.
  if (p.columns <= 0 || p.rows <= 0 || p.tile <= 0 || p.columns % p.tile || p.rows % p.tile ||
      p.columns > (1 << 22) || p.rows > (1 << 22) || p.tile > 16384)
    return fail(platform::StrFormat("Grid sizes %d x %d in tiles of %d do not part evenly",
                                    p.columns, p.rows, p.tile));
  std::FILE* f = std::fopen(source.c_str(), "rb");
  if (!f) return fail("Cannot open " + source);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
  if (fseeko(f, 0, SEEK_END) != 0) return fail("Cannot read " + source);
  const int64_t size = ftello(f);
  // Widened before multiplying: the default grid takes 11,324,620,800 bytes, beyond 32 bits.
  const int64_t data = int64_t(p.columns) * p.rows * 4;
  if (size < data)
    return fail(platform::StrFormat("%s holds %lld bytes, fewer than the %lld of a %d x %d grid",
                                    source.c_str(), (long long)size, (long long)data, p.columns,
                                    p.rows));
  const int64_t header = size - data;
  const int nx = p.columns / p.tile, ny = p.rows / p.tile;
  std::vector<unsigned char> raw((size_t)p.tile * 4);
  std::vector<int16_t> row((size_t)p.tile);
  int written = 0;
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) {
      // The folder is joined as it stands, so it must end with a separator.
      const std::string name = outFolder + platform::StrFormat("%02d_%02d_short.grd", i, j);
      platform::AtomicFile o;
      if (!o.Open(name, "wb")) return fail("Cannot create " + name);
      const int32_t sizes[2] = {p.tile, p.tile};
      // Tile row 0 takes the first source rows and the southern edge, so the source must run from
      // south to north. By default tile (0, 0) spans -180 to -170 and -60 to -50.
      const float west = float(p.west + p.degrees * i), south = float(p.south + p.degrees * j);
      const float bounds[4] = {west, float(west + p.degrees), south, float(south + p.degrees)};
      o.Write(sizes, sizeof sizes);
      o.Write(bounds, sizeof bounds);
      for (int r = 0; r < p.tile; ++r) {
        // Rows of one tile lie a full source row apart, hence a seek for each. With the defaults,
        // i = 1, j = 0, r = 2 gives (2 * 92160 + 2560) * 4 = 747520 bytes past the header.
        const int64_t at =
            header + ((int64_t(j) * p.tile + r) * p.columns + int64_t(i) * p.tile) * 4;
        if (fseeko(f, at, SEEK_SET) != 0 || std::fread(raw.data(), 1, raw.size(), f) != raw.size())
          return fail("Cannot read " + source);
        GrdFloatsToShorts(raw.data(), p.tile, row.data());
        o.Write(row.data(), row.size() * sizeof(int16_t));
      }
      if (!o.Commit()) return fail("Cannot write " + name);
      ++written;
    }
  }
  return written;
}
