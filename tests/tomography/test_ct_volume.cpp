// The CT volume: its LM3 file in every version, the raw scanner slices at the
// edges of their size table, AVS field files, and the whole-volume transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Lm3Header.h"
#include "maplayers/DemEx.h"
#include "platform/Archive.h"
#include "tomography/CtVolume.h"

namespace ct_volume_test {

namespace fs = std::filesystem;

class Folder {
public:
  Folder() {
    char tmpl[] = "/tmp/lv_ct_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~Folder() { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return p;
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  std::string dir_;
};

void Put16(std::string& s, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  s.push_back(char(u & 0xff));
  s.push_back(char(u >> 8));
}

void PutF(std::string& s, float v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

// An LM3 file of the given version holding sample (x + 10 y + 100 z) + base.
std::string Lm3Bytes(int version, int nx, int ny, int nz, int base = 0, int valueSize = 2,
                     int reserved = 0) {
  std::string s;
  for (int v : {20, 37, version, valueSize, nx, ny, nz, reserved}) Put16(s, v);
  if (version >= 2) {
    PutF(s, 12.5f);
    PutF(s, 25.0f);
    PutF(s, 50.0f);
  }
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) Put16(s, base + x + 10 * y + 100 * z);
  return s;
}

TEST(CtVolume, Lm3VersionsReadWithTheirHeaderLengthAndVoxelSize) {
  Folder d;
  struct Case {
    int version;
    float dx, dy, dz;
  } cases[] = {{1, 300, 300, 1000}, {2, 12.5f, 25, 50}, {3, 12.5f, 25, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    QZ_Mat3D m;
    ASSERT_EQ(m.LoadFile(d.Write("v.lm3", Lm3Bytes(c.version, 4, 3, 2))), 1) << m.LastError();
    EXPECT_EQ(m.Nx(), 4);
    EXPECT_EQ(m.Ny(), 3);
    EXPECT_EQ(m.Nz(), 2);
    EXPECT_EQ(m.header.dx, c.dx);
    EXPECT_EQ(m.header.dy, c.dy);
    EXPECT_EQ(m.header.dz, c.dz);
    EXPECT_EQ(m.At(0, 0, 0), 0);  // samples start right after the header
    EXPECT_EQ(m.At(3, 2, 1), 123);
    // Display state of the load: cursor in the middle, whole slice range.
    EXPECT_EQ(m.cx, 2);
    EXPECT_EQ(m.cy, 1);
    EXPECT_EQ(m.cz, 1);
    EXPECT_EQ(m.endSlice, 2);
  }
}

TEST(CtVolume, SavedVolumeReadsBackWithVersionThreeAndItsWords) {
  Folder d;
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(d.Write("a.lm3", Lm3Bytes(2, 5, 4, 3, 40000, 7, 9))), 1);
  const std::string out = d.Path("b.LM3");
  ASSERT_EQ(m.SaveFile(out), 1) << m.LastError();
  const std::string bytes = Folder::Read(out);
  ASSERT_EQ(bytes.size(), 28u + 2 * 60);
  QZ_Mat3D r;
  ASSERT_EQ(r.LoadFile(out), 1);
  EXPECT_EQ(r.header.version, 3);
  EXPECT_EQ(r.header.valueSize, 7);
  EXPECT_EQ(r.header.reserved, 9);
  EXPECT_EQ(r.header.dy, 25.0f);
  EXPECT_EQ(0, std::memcmp(r.Samples(), m.Samples(), 120));
  EXPECT_EQ(r.At(4, 3, 2), 40000 + 4 + 30 + 200);  // above 32767 stays in LM3

  // The document road stores the same bytes.
  platform::Archive ar;
  ar.path = out;
  ar.storing = true;
  ASSERT_EQ(r.Serialize(ar, false), 1);
  EXPECT_EQ(ar.bytes, bytes);
}

TEST(CtVolume, TerrainMeshReaderSeesTheSameSamples) {
  Folder d;
  const std::string p = d.Write("stack.lm3", Lm3Bytes(3, 6, 5, 4, 1000));
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(p), 1);
  QZ_DemEx t;
  ASSERT_EQ(t.ReadTerrainMesh(p), 1) << t.LastError();
  ASSERT_EQ(t.GetFrameCount(), 4);
  for (int z = 0; z < 4; ++z)
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_EQ(t.Frame(z)[x][y], float(m.At(x, y, z)));
}

TEST(CtVolume, RefusedFilesLeaveTheVolumeEmptyWithAReason) {
  Folder d;
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"tags.lm3", std::string(40, '\0'), "marks 20 and 37"},
      {"short.lm3", Lm3Bytes(3, 4, 4, 4).substr(0, 100), "needs 128"},
      {"head.lm3", Lm3Bytes(3, 4, 4, 4).substr(0, 20), "voxel size"},
      {"neg.lm3", Lm3Bytes(1, 2, 2, 1).replace(8, 2, "\xff\xff"), "not a volume"},
      {"huge.lm3", Lm3Bytes(1, 1, 1, 1).replace(8, 6, "\xff\x7f\xff\x7f\xff\x7f"), "not a volume"},
      {"nofield.fld", "# AVS\ndim1=2\ndim2=2\n", "\"field\" line"},
      {"short.dr", std::string(1280 + 2047, '\0'), "1280-byte header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZ_Mat3D m;
    EXPECT_EQ(m.LoadFile(d.Write(c.name, c.bytes)), 0);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_NE(m.LastError().find(c.reason), std::string::npos) << m.LastError();
  }
  QZ_Mat3D m;
  EXPECT_EQ(m.LoadFile(d.Path("missing.lm3")), 0);
}

TEST(CtVolume, RawSlicesOnTheEdgesOfTheSizeTable) {
  Folder d;
  auto raw = [](std::size_t length, std::size_t header) {
    std::string s(length, '\0');
    // The first sample after the header is 7, the last one of the slice 9.
    s[header] = 7;
    return s;
  };
  {
    QZ_Mat3D m;
    ASSERT_EQ(m.LoadFile(d.Write("a.ct", raw(2097152, 8))), 1) << m.LastError();
    EXPECT_EQ(m.Nx(), 512);
    EXPECT_EQ(m.Ny(), 512);
    EXPECT_EQ(m.At(0, 0, 0), 7);
    EXPECT_EQ(m.header.dx, 300.0f);
    EXPECT_EQ(m.header.dz, 1000.0f);
  }
  {
    // One byte more is taken as 1024 x 1024 after 1304 bytes, which this
    // length cannot hold.
    QZ_Mat3D m;
    EXPECT_EQ(m.LoadFile(d.Write("b.ct", raw(2097153, 1304))), 0);
    EXPECT_NE(m.LastError().find("1024 x 1024 slice after a 1304-byte header"), std::string::npos)
        << m.LastError();
    ASSERT_EQ(m.LoadFile(d.Write("c.cb", raw(1304 + 2097152, 1304))), 1);
    EXPECT_EQ(m.Nx(), 1024);
    EXPECT_EQ(m.At(0, 0, 0), 7);
  }
  {
    QZ_Mat3D m;
    ASSERT_EQ(m.LoadFile(d.Write("r.dr", raw(1280 + 2048 * 3, 1280))), 1);
    EXPECT_EQ(m.Nx(), 1024);
    EXPECT_EQ(m.Ny(), 3);
    // A second slice of the same size is appended; one of another size is not.
    ASSERT_EQ(m.LoadFile(d.Write("s.dr", raw(1280 + 2048 * 3, 1281)), true), 1);
    EXPECT_EQ(m.Nz(), 2);
    EXPECT_EQ(m.At(0, 0, 1), 7 << 8);
    EXPECT_EQ(m.At(0, 0, 0), 7);
    EXPECT_EQ(m.LoadFile(d.Write("t.dr", raw(1280 + 2048 * 4, 1280)), true), 0);
    EXPECT_EQ(m.Nz(), 2);
  }
  {
    std::string s(1228800, '\0');
    s[131070] = 5;  // last sample loaded: slice 63, row 0, column 1023
    s[131072] = 6;  // beyond the 64 slices
    QZ_Mat3D m;
    ASSERT_EQ(m.LoadFile(d.Write("p.rc0", s)), 1);
    EXPECT_EQ(m.Nx(), 1024);
    EXPECT_EQ(m.Ny(), 1);
    EXPECT_EQ(m.Nz(), 64);
    EXPECT_EQ(m.At(1023, 0, 63), 5);
  }
}

TEST(CtVolume, AvsHeadersAndSamplesAboveTheSignedRange) {
  Folder d;
  for (const char* data : {"data=short", "data=byte"}) {
    SCOPED_TRACE(data);
    std::string s = "# AVS field file\nndim=3\ndim1=3\ndim2=2\ndim3=1\n" + std::string(data) +
                    "\nfield=uniform\n";
    for (int v : {1, 40000, 32767, 32768, 0, 9}) Put16(s, v);
    QZ_Mat3D m;
    ASSERT_EQ(m.LoadFile(d.Write("f.fld", s)), 1) << m.LastError();
    EXPECT_EQ(m.header.valueSize, std::string(data) == "data=short" ? 2 : 1);
    EXPECT_EQ(m.header.dx, 108.0f);
    EXPECT_EQ(m.header.dz, 250.0f);
    EXPECT_EQ(m.At(0, 0, 0), 1);
    EXPECT_EQ(m.At(1, 0, 0), 0);
    EXPECT_EQ(m.At(2, 0, 0), 32767);
    EXPECT_EQ(m.At(0, 1, 0), 0);
    EXPECT_EQ(m.At(2, 1, 0), 9);
  }
}

TEST(CtVolume, PaletteGrowsOverLoadsAndCapPathsNameTheVolume) {
  Folder d;
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(d.Write("lo.lm3", Lm3Bytes(1, 2, 2, 1, 100))), 1);
  EXPECT_EQ(m.palette.vmin, 100);
  EXPECT_EQ(m.palette.vmax, 4000);
  ASSERT_EQ(m.LoadFile(d.Write("hi.lm3", Lm3Bytes(1, 2, 2, 1, 5000))), 1);
  EXPECT_EQ(m.palette.vmin, 100);
  EXPECT_EQ(m.palette.vmax, 5011);
  EXPECT_EQ(m.name, "CT");
  ASSERT_EQ(m.LoadFile(d.Write("cap_out.lm3", Lm3Bytes(1, 2, 2, 1))), 1);
  EXPECT_EQ(m.name, "CT");
  ASSERT_EQ(m.LoadFile(d.Write("CAP_out.lm3", Lm3Bytes(1, 2, 2, 1))), 1);
  EXPECT_EQ(m.name, "CAPerr");
  EXPECT_EQ(m.palette.name, "CAPerr");
  // An unknown ending reads nothing and still sets the display state up.
  m.cx = 0;
  EXPECT_EQ(m.LoadFile(d.Write("notes.txt", "x"), true), 1);
  EXPECT_EQ(m.Nx(), 2);
  EXPECT_EQ(m.cx, 1);
}

TEST(CtVolume, TransformsByHand) {
  Folder d;
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(d.Write("t.lm3", Lm3Bytes(2, 4, 2, 3))), 1);
  const std::vector<std::uint16_t> loaded(m.Samples(), m.Samples() + 24);
  // Three mirrors twice give the original.
  for (int i = 0; i < 2; ++i) {
    m.FlipX();
    m.FlipY();
    m.FlipZ();
  }
  EXPECT_EQ(std::vector<std::uint16_t>(m.Samples(), m.Samples() + 24), loaded);
  m.FlipX();
  EXPECT_EQ(m.At(0, 1, 2), 3 + 10 + 200);
  // Rotations are absolute: 0 after 90 restores the loaded volume.
  m.Rotate(90);
  EXPECT_NE(std::vector<std::uint16_t>(m.Samples(), m.Samples() + 24), loaded);
  m.Rotate(0);
  EXPECT_EQ(std::vector<std::uint16_t>(m.Samples(), m.Samples() + 24), loaded);
  // A quarter turn of 4 x 2: the first new row holds the old (3,0), (3,1),
  // the last the old (0,0), (0,1); the voxel sizes trade places.
  m.Turn90();
  ASSERT_EQ(m.Nx(), 2);
  ASSERT_EQ(m.Ny(), 4);
  EXPECT_EQ(m.header.dx, 25.0f);
  EXPECT_EQ(m.header.dy, 12.5f);
  for (int z = 0; z < 3; ++z) {
    EXPECT_EQ(m.At(0, 0, z), 3 + 100 * z);
    EXPECT_EQ(m.At(1, 0, z), 13 + 100 * z);
    EXPECT_EQ(m.At(0, 3, z), 0 + 100 * z);
    EXPECT_EQ(m.At(1, 3, z), 10 + 100 * z);
  }
  // Any angle: every voxel from the source the rotation names, or 0.
  {
    QZ_Mat3D r;
    ASSERT_EQ(r.LoadFile(d.Write("r.lm3", Lm3Bytes(2, 9, 7, 3, 1))), 1);
    r.Rotate(30);
    const double a = 30 * 3.1415926 / 180, c = std::cos(a), s = std::sin(a);
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          const int u = int((x - 4) * c + (y - 3) * s + 4), v = int(-(x - 4) * s + (y - 3) * c + 3);
          const int want = (u >= 0 && u < 9 && v >= 0 && v < 7) ? 1 + u + 10 * v + 100 * z : 0;
          ASSERT_EQ(r.At(x, y, z), want) << x << "," << y << "," << z;
        }
  }
  // The turned volume is the new source of rotations.
  m.Rotate(0);
  EXPECT_EQ(m.At(0, 0, 0), 3);
}

TEST(CtVolume, HeaderAndSavesNeverCorruptOtherFiles) {
  Folder d;
  // A version-1 file has its samples at byte 16: a new voxel size rewrites it
  // whole instead of writing 28 bytes over its first samples.
  const std::string p = d.Write("old.lm3", Lm3Bytes(1, 4, 2, 1, 500));
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(p), 1);
  m.header.dx = 55;
  ASSERT_EQ(m.WriteHeader(), 1) << m.LastError();
  QZ_Mat3D r;
  ASSERT_EQ(r.LoadFile(p), 1);
  EXPECT_EQ(r.header.dx, 55.0f);
  EXPECT_EQ(r.At(0, 0, 0), 500);
  EXPECT_EQ(r.At(3, 1, 0), 513);
  // Version 3 on disk: the header alone is rewritten, the samples stay.
  r.header.dz = 77;
  ASSERT_EQ(r.WriteHeader(), 1);
  QZ_Mat3D s;
  ASSERT_EQ(s.LoadFile(p), 1);
  EXPECT_EQ(s.header.dz, 77.0f);
  EXPECT_EQ(s.At(3, 1, 0), 513);
  // A name of another kind is refused before anything is opened.
  const std::string other = d.Write("keep.txt", "precious");
  EXPECT_EQ(s.SaveFile(other), 0);
  EXPECT_EQ(Folder::Read(other), "precious");
  s.path = other;
  EXPECT_EQ(s.WriteHeader(), 0);
  EXPECT_EQ(Folder::Read(other), "precious");
}

TEST(CtVolume, TextTableListsSlicesPerColumn) {
  Folder d;
  QZ_Mat3D m;
  ASSERT_EQ(m.LoadFile(d.Write("x.lm3", Lm3Bytes(2, 2, 1, 2))), 1);
  const std::string p = d.Path("x.txt");
  ASSERT_EQ(m.ExportText(p), 1);
  EXPECT_EQ(Folder::Read(p),
            "x=;y=;    0;   50\n"
            "    0;    0 ;    0;  100;\n"
            "    0;   12 ;    1;  101;\n");
}

}  // namespace ct_volume_test
