// Writes the seed files of the fuzz targets with the project's own writers:
//   make_seeds <corpus folder>
// The files are small and committed; run again after a writer changes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/DataVar.h"
#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "core/Solver.h"
#include "earth/FK.h"
#include "earth/LayeredEarth.h"
#include "maplayers/Dem.h"
#include "platform/Dib.h"
#include "platform/FileHandOver.h"
#include "platform/ImageKit.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

// Fills the fuzz corpus: main stores the corpus folder here, then runs one function per group of
// targets, and each asks Seed for the paths it writes to. Some seeds come from the project's
// writers, others are put together byte by byte, and folder targets get several files packed into
// one by WriteParts. Part of the material is read from the sample folder and from seeds that must
// already be in the corpus. Intermediate files pass through one scratch folder, which main removes
// at the end.
fs::path root;

// Creates the reader's folder before giving back the path, so that a caller can open the file at
// once.
std::string Seed(const char* reader, const char* name) {
  fs::create_directories(root / reader);
  return (root / reader / name).string();
}

void Bytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // later step reads it back.
  std::ofstream(path, std::ios::binary) << bytes;
}

QZ_SacHeader Header(int npts, float delta) {
  QZ_SacHeader h;
  SacNewHeader(&h, delta, npts, 0.0f);
  // Day 61 of the leap year 2020 is 1 March (31 + 29 = 60 days before it). From 11:59:30.250, the
  // 200 samples at 0.5 s last 99.5 s and so run past noon.
  h.nzyear = 2020, h.nzjday = 61, h.nzhour = 11, h.nzmin = 59, h.nzsec = 30, h.nzmsec = 250;
  h.t1 = 12.5f, h.t2 = 20.0f, h.user1 = 3.0f, h.user2 = 25.0f;
  h.stla = 35.0f, h.stlo = 135.0f, h.evla = 34.0f, h.evlo = 136.0f, h.evdp = 10.0f;
  h.idep = 7;
  SacSetText(h.kstnm, 8, "STA1");
  SacSetText(h.knetwk, 8, "XX");
  SacSetText(h.kcmpnm, 8, "BHZ");
  return h;
}

void SacSeeds() {
  std::vector<float> x(200);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1f * i);
  for (const char* reader : {"sac", "sac_list"}) {
    QZ_SacHeader h = Header(200, 0.5f);
    SacWriteFile(Seed(reader, "wave.sac").c_str(), &h, x.data(), 1.0f);
    QZ_SacHeader s = Header(16, 0.01f);
    // In 1999, not a leap year, the same day 61 is 2 March.
    s.nzyear = 1999;
    SacWriteFile(Seed(reader, "short.sac").c_str(), &s, x.data(), 1.0f);
  }
  // A big-endian copy.
  {
    QZ_SacHeader h = Header(8, 1.0f);
    std::string b(reinterpret_cast<const char*>(&h), sizeof h);
    // The swap is done on the copied bytes, so h keeps the host's order. The result is big-endian
    // only when this program runs on a little-endian machine.
    SacSwapHeader(reinterpret_cast<QZ_SacHeader*>(b.data()));
    std::vector<float> y(x.begin(), x.begin() + 8);
    SacSwapSamples(y.data(), y.size());
    // Eight floats make the 32 bytes that belong to the header's count of 8.
    b.append(reinterpret_cast<const char*>(y.data()), 32);
    Bytes(Seed("sac", "big.sac"), b);
  }
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(3);
  // The middle trace has twice the sample interval of the others, so the set has no single rate.
  const float deltas[3] = {0.01f, 0.02f, 0.01f};
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  for (int i = 0; i < 3; ++i) {
    set.sacHeaders[i] = Header(32, deltas[i]);
    SacSetText(set.sacHeaders[i].kcmpnm, 8, comps[i]);
    set.sacData[i] = static_cast<float*>(std::calloc(32, sizeof(float)));
    // The factors 1, 2 and 3 let the traces be told apart; k stays below 32, well inside the 200
    // samples of x.
    for (int k = 0; k < 32; ++k) set.sacData[i][k] = x[k] * (i + 1);
  }
  set.WriteSacsFile(Seed("sacs", "three.sacs"));
  // The same three traces as SEG-2 files of 16-bit, 32-bit and float samples.
  QZ_WaveDataSAC_Ex traces;
  // Reads back the set written just above, so this has to come after WriteSacsFile.
  traces.ReadFile(Seed("sacs", "three.sacs"), 1);
  // The format code goes into the name as well, giving three1.sg2, three2.sg2 and three4.sg2.
  for (int format : {1, 2, 4})
    traces.WriteSeg2File(Seed("seg2", ("three" + std::to_string(format) + ".sg2").c_str()), 0, 32,
                         format);
}

void LemSeeds() {
  std::vector<double> rows[3];
  double* ptr[3];
  for (int i = 0; i < 3; ++i) {
    // Row and column can be read from a value: row 2 holds 20.5 and 21.5.
    for (int j = 0; j < 2; ++j) rows[i].push_back(10 * i + j + 0.5);
    // The pointer is taken only once the row is full, because push_back may move the storage.
    ptr[i] = rows[i].data();
  }
  QZ_Var2D var;
  var.Attach("Slip", "m", ptr, nullptr, 3, 2, 0, 0, 0, 1.0, 0, 0);
  var.SaveLem(Seed("lem", "grid4.lem").c_str(), 0, 10, 0, 5, "Time(year)", 2.5, "", 4);
  var.SaveLem(Seed("lem", "grid2.lem").c_str(), 0, 10, 0, 5, "", 0, "", 2);
  // Run-length: 4 x 2 values of width 2 as (value, count) pairs.
  QZ_LemHeader h;
  h.valueBytes = 2;
  h.nx = 4, h.ny = 2;
  h.runLength = 1;
  unsigned char head[QZ_LemHeader::kSize];
  h.Encode(head);
  std::string b(reinterpret_cast<const char*>(head), sizeof head);
  // Five times 7 and three times 9 make the 8 values of the 4 x 2 grid. The first run is longer
  // than a row of four, so it crosses a row end.
  const int16_t pairs[4] = {7, 5, 9, 3};
  b.append(reinterpret_cast<const char*>(pairs), sizeof pairs);
  Bytes(Seed("lem", "runs.lem"), b);
}

// The table is indexed by column first, then row. The last row (r = 4) holds 2, 3 and 4.
void TableSeeds() {
  QZ_MultiVarObj t;
  t.Allocate(3, 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) t.GetColumns()[c][r] = r * 0.5 + c;
  t.columnCount = 3;
  t.dataRowCount = 5;
  const char* names[3] = {"Time", "Ux", "Uy"};
  for (int c = 0; c < 3; ++c) t.GetVariables()[c].Set(5, 0, 3, names[c], "m", c == 0 ? 1 : 2);
  t.header[0] = "Seed table";
  t.SavePSData(Seed("psdata", "table.dat").c_str());
}

// One model object serves both files, so the first must be written before the second Set call
// replaces its contents.
void ModelSeeds() {
  QZ_Earth_LayEHS m(3e10, 3e10);
  m.SetModelFourLayer();
  m.WriteModelFile(Seed("layered", "four.vel"));
  m.SetModelIasp91();
  m.WriteModelFile(Seed("layered", "iasp91.vel"));
}

// Little-endian records of the Green-table programs, with or without
// length markers.
struct Records {
  // When set, End writes the record's byte length before and after it, the way Fortran unformatted
  // sequential files are commonly laid out.
  bool markers;
  // rec collects the record being built, and only End moves it to bytes; values added after the
  // last End would not reach the file.
  std::string bytes, rec;
  // The bytes are copied as they lie in memory, so the files are little-endian only if the host
  // is.
  void I(int32_t v) { rec.append(reinterpret_cast<const char*>(&v), 4); }
  void F(float v) { rec.append(reinterpret_cast<const char*>(&v), 4); }
  void D(double v) { rec.append(reinterpret_cast<const char*>(&v), 8); }
  void End() {
    // The length is taken before the markers go in and does not count them: four doubles give 32,
    // and the marked record takes 40 bytes.
    const int32_t n = static_cast<int32_t>(rec.size());
    if (markers) bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes += rec;
    if (markers) bytes.append(reinterpret_cast<const char*>(&n), 4);
    rec.clear();
  }
};

void GreenSeeds() {
  for (bool markers : {false, true}) {
    Records w{markers, {}, {}};
    const int nr = 4, ns = 2, no = 1;
    // The comma operator runs the calls from left to right, so the fields land in the order
    // written here: 4 integers and 6 doubles, 64 bytes.
    w.I(1), w.I(nr), w.D(0), w.D(30), w.I(ns), w.D(4), w.D(12), w.I(no), w.D(0), w.D(0);
    w.End();
    w.D(100), w.D(6), w.D(3.5), w.D(2.7);
    w.End();
    w.D(0), w.D(3e10), w.D(3e10), w.D(2700);
    w.End();
    for (int g = 0; g < 27; ++g)
      for (int s = 0; s < ns; ++s) {
        // The values fall with i and grow with g: g = 0 gives 0.001, 0.0005, 0.00033 and 0.00025.
        // s does not enter, so both records of one g are equal.
        for (int i = 0; i < nr; ++i) w.D(1e-3 * (g + 1) / (i + 1));
        w.End();
      }
    // The plain file has 57 records: 64 + 56 x 32 = 1856 bytes. The markers add 8 bytes to each,
    // which makes 2312.
    Bytes(Seed("greentables", markers ? "marked.all" : "plain.all"), w.bytes);
  }
  for (bool markers : {false, true}) {
    Records w{markers, {}, {}};
    const int nr = 4, ns = 2, no = 1, nt = 3;
    // Here the header has 5 integers and 8 doubles, 84 bytes. It differs from the first table's by
    // the double after 30 and by nt with its double at the end.
    w.I(1), w.I(nr), w.D(0), w.D(30), w.D(1.0), w.I(ns), w.D(4), w.D(12), w.I(no), w.D(0), w.D(0),
        w.I(nt), w.D(3.15e7);
    w.End();
    w.D(100), w.D(6), w.D(3.5), w.D(2.7), w.D(0), w.D(1e19), w.D(1);
    w.End();
    for (int o = 0; o < no; ++o) {
      w.D(0), w.D(3e10), w.D(3e10), w.D(2700), w.D(0), w.D(0), w.D(0);
      w.End();
      for (int s = 0; s < ns; ++s) {
        w.I(s);
        // 4 + 8 * s gives 4 and 12, the two numbers that follow ns in the header, so this must
        // change together with them.
        w.D(4 + 8 * s), w.D(3e10), w.D(3e10), w.D(2700), w.D(0), w.D(0), w.D(0);
        w.End();
        for (int k = 0; k < 34; ++k) {
          for (int i = 0; i < nr; ++i) w.D(1e-3 * (k + 1) / (i + 1));
          w.End();
          for (int i = 0; i < nr; ++i) w.I(-3);
          w.End();
          // Starts at 1 because the record of doubles stands for the first of the nt steps. With
          // nt = 3 two integer records follow, filled with 5 and with 10.
          for (int t = 1; t < nt; ++t) {
            for (int i = 0; i < nr; ++i) w.I(5 * t);
            w.End();
          }
        }
      }
    }
    Bytes(Seed("visco", markers ? "marked.vis" : "plain.vis"), w.bytes);
  }
}

void SolverSeeds() {
  QZ_Running run;
  QZ_Solution s(&run);
  // These sizes bound the loops below: 2 x 3 values and one extra number in each snapshot.
  s.AllocateOutputs(2, 3, 1);
  for (int k = 0; k < 3; ++k) {
    // The snapshot is filled in place through the returned pointer. The last one has time 2, the
    // values 20, 21, 22 in both rows, and 1.0 as its extra number.
    QZ_SolutionSnapshot* p = s.NewSnapshot();
    p->time = k;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) p->values[i][j] = 10.0f * k + j;
    p->extra[0] = 0.5f * k;
  }
  s.SaveSnapshots(Seed("solver_history", "three.his").c_str(), 1, 0);
}

void PlatformSeeds() {
  for (int bits : {8, 24, 32}) {
    // A width of 5 makes row padding matter, as BMP rows are filled up to 4 bytes: 5 becomes 8 at
    // 8 bits and 15 becomes 16 at 24 bits, while the 20 bytes at 32 bits need none.
    platform::Dib d = platform::Dib::Create(5, 3, bits);
    d.SetPixel(1, 1, 0x00336699);
    const std::vector<uint8_t> file = d.ToBmpFile();
    Bytes(Seed("bmp", ("image" + std::to_string(bits) + ".bmp").c_str()),
          std::string(file.begin(), file.end()));
    // The same image in its packed form, which goes to the same target under another extension.
    Bytes(Seed("bmp", ("packed" + std::to_string(bits) + ".dib").c_str()),
          std::string(d.Packed().begin(), d.Packed().end()));
  }
  Bytes(Seed("handover", "path.bin"),
        platform::EncodeHandOver(platform::kHandOverPathTag, "/home/user/mesh.xml"));
  // Covers a message with no text at all, under a tag other than the path tag.
  Bytes(Seed("handover", "empty.bin"), platform::EncodeHandOver(7, ""));
}

// ------------------------------------------------------------ folders
// Seeds of the targets that read a folder of files (FuzzFolder.h): the files
// are written into a scratch folder, then packed as parts "@@ name".

std::string ReadBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty string here, not an error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A seed of an existing target without its first (choosing) byte.
std::string SeedTail(const char* reader, const char* name) {
  // substr(1) throws std::out_of_range on an empty string, so an absent or empty seed ends the
  // program instead of giving an empty part. A seed of one byte gives an empty tail.
  return ReadBytes(root / reader / name).substr(1);
}

using Parts = std::vector<std::pair<std::string, std::string>>;

void WriteParts(const std::string& path, const Parts& parts) {
  std::string s;
  for (const auto& [name, bytes] : parts) {
    // The line break goes between parts and not after the last: parts a = "x" and b = "y" become
    // "@@ a", "x", "@@ b", "y" on four lines, with no break at the end.
    if (!s.empty()) s += "\n";
    s += "@@ " + name + "\n" + bytes;
  }
  Bytes(path, s);
}

// Each call empties the folder and makes it again, so whatever an earlier call left there is gone.
// Read a file back before calling this or LemTile again.
fs::path Scratch() {
  static const fs::path dir = fs::temp_directory_path() / "lv_make_seeds";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A grid of nx x ny heights h over one degree from (west, south).
std::string LemTile(float west, float south, float h, int nx = 4, int ny = 3) {
  QZ_LemHeader hd = QZ_ZeroLemHeader();
  hd.version = 3;
  hd.valueBytes = 4;
  hd.nx = std::int16_t(nx), hd.ny = std::int16_t(ny);
  hd.frameCount = 1;
  hd.bands = 1;
  hd.scale = 1.0f;
  hd.x0 = west, hd.x1 = west + 1, hd.y0 = south, hd.y1 = south + 1;
  QZ_Dem dem;
  dem.Create(hd);
  float** g = dem.GetGrid();
  // Each row adds 10 and each column 1, so a tile with h = 100 runs from 100 to 123 at the default
  // size.
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) g[r][c] = h + 10.0f * r + c;
  const fs::path p = Scratch() / "tile.lem";
  dem.WriteLem(p.string(), true);
  // Must be read now, since the next tile uses the same name in a folder that is emptied first.
  return ReadBytes(p);
}

// Tab-separated rows of number, colour and value: blue at 0, green at 500, red at 1000. The tiles
// packed with it have heights from 10 to 923, so they stay inside that range.
const char* kPalette =
    "Elevation\nNo\tR\tG\tB\tValue\n0000\t000\t000\t255\t0.00\n0001\t000\t255\t000\t500.00\n"
    "0002\t255\t000\t000\t1000.00\n";
// Three columns and two rows of 0.5 degrees from (139, 35) reach to (140.5, 36). One cell holds
// the NODATA value, so the grid has a hole.
const char* kAscGrid =
    "ncols 3\nnrows 2\nxllcorner 139.0\nyllcorner 35.0\ncellsize 0.5\nNODATA_value -9999\n"
    "10 20 30\n40 -9999 60\n";

void MapSeeds() {
  const std::string sites = ReadBytes(fs::path(LV_SAMPLES) / "map" / "kanto_sites.txt");
  const std::string quakes = ReadBytes(fs::path(LV_SAMPLES) / "map" / "kanto_quakes.eqt");
  // This mesh is not made by this program; it must already be in the corpus folder.
  const std::string mesh = ReadBytes(root / "gsimesh" / "small.MEM");
  // Apart from the NULL base map, the sections name parts packed below, two of them by a wildcard.
  // A path changed here has to be changed in the list as well.
  const std::string map =
      "GMAP_FILE\nKanto\nA map with a layer of each reading\n[BASE_MAP]\nNULL\n"
      "139 141 35 37 0 0 -1\n[OBJ_MAP]\nsites.txt\nKanto sites\n[EQ_MAP]\nquakes.eqt\nQuakes\n"
      "[MASK_IMG]\nrelief/*.*\nRelief\n[MASK_IMG]\ndem_west.lem\n\n[BASE_IMG]\nheights/*.*\n"
      "Heights\n\n[BASE_IMG]\ndisc/ZUMEI.CSV\n\n[BASE_IMG]\ngrid.asc\nGrid\n";
  WriteParts(Seed("mapdoc", "map.parts"), {{"map.gmp", map},
                                           {"sites.txt", sites},
                                           {"quakes.eqt", quakes},
                                           {"relief/a_dem.lem", LemTile(139, 35, 100)},
                                           {"relief/b_dem.lem", LemTile(140, 35, 200)},
                                           {"dem_west.lem", LemTile(139, 36, 300)},
                                           {"heights/h.lem", LemTile(139, 35, 50)},
                                           {"heights/colours.pal", kPalette},
                                           {"disc/ZUMEI.CSV", "5339,TOKYO\n"},
                                           {"disc/data/5339/533900.MEM", mesh},
                                           {"grid.asc", kAscGrid}});
  // One mesh is stored under three names. The folder names 5339 and 5340 repeat the codes listed
  // in ZUMEI.CSV, so the two must stay in step.
  const Parts disc = {{"ZUMEI.CSV", "5339,TOKYO\n5340,CHIBA\n"},
                      {"data/5339/533900.MEM", mesh},
                      {"data/5339/533977.MEM", mesh},
                      {"data/5340/534001.MEM", mesh}};
  WriteParts(Seed("mapdoc", "disc.parts"), disc);
  // The empty first part carries only its name, @@DROP@@. The last part holds the bytes of a LEM
  // tile under the extension .dem.
  WriteParts(Seed("mapdoc", "drop.parts"), {{"@@DROP@@", ""},
                                            {"a.lem", LemTile(139, 35, 100)},
                                            {"colours.pal", kPalette},
                                            {"b_dem.lem", LemTile(140, 35, 900)},
                                            {"c.dem", LemTile(141, 35, 10)}});
  WriteParts(Seed("mapdoc", "single.parts"), {{"grid.asc", kAscGrid}});
  WriteParts(Seed("meshedimage", "disc.parts"), disc);
  // The second tile has its extension in capitals, so the folder does not hold lower-case names
  // alone.
  WriteParts(Seed("meshedimage", "folder.parts"), {{"a.lem", LemTile(139, 35, 100)},
                                                   {"b.LEM", LemTile(140, 35, 600)},
                                                   {"colours.pal", kPalette}});
  WriteParts(Seed("meshedimage", "grid.parts"), {{"one.lem", LemTile(139, 35, 100)}});
}

// The picture target's input: the type byte, the side file's length (two
// bytes, little-endian), the side file and the picture.
void Picture(const char* name, int typeByte, const std::string& side, const std::string& bytes) {
  std::string s(1, char(typeByte));
  // The length goes low byte first and has room for at most 65535. The side text used below has 26
  // characters, stored as 26 and 0, so its picture begins at byte 29.
  s += char(side.size() & 255);
  s += char(side.size() >> 8);
  Bytes(Seed("picturelayer", name), s + side + bytes);
}

void PictureSeeds() {
  platform::Dib d = platform::Dib::Create(5, 3, 24);
  // Only the middle row is coloured, and each pixel differs from its neighbour: the green byte
  // climbs from 0x66 to 0x6a without a carry.
  for (int x = 0; x < 5; ++x) d.SetPixel(x, 1, 0x00336699u + 0x100u * x);
  const std::vector<uint8_t> bmp = d.ToBmpFile();
  const std::string side = "Our picture\n130 40 140 30\n";
  Picture("side.bmp", 0, side, std::string(bmp.begin(), bmp.end()));
  // With an empty side file both length bytes are 0 and the picture begins at byte 3.
  Picture("boxname.bmp", 16 | 32, "", std::string(bmp.begin(), bmp.end()));
  const struct {
    const char* name;
    int type;
    const char* ext;
  } kinds[] = {{"side.tif", 1, "tif"},
               {"side.pcx", 2, "pcx"},
               {"side.tga", 3, "tga"},
               {"side.png", 6, "png"}};
  for (const auto& k : kinds) {
    const fs::path p = Scratch() / (std::string("picture.") + k.ext);
    // A kind that cannot be saved here is left out, so no seed is written with the picture
    // missing.
    if (platform::SaveDibAsImage(p.string(), d, 0) == platform::kImgOk)
      Picture(k.name, k.type, side, ReadBytes(p));
  }
  Picture("grid.lem", 7, "", LemTile(139, 35, 100));
  Picture("grid.asc", 8, "", kAscGrid);
}

// Sets only count, interval and start time. Unlike Header it gives no date, station or picks; the
// callers add what they need.
QZ_SacHeader CapHeader(int npts, float delta, float b) {
  QZ_SacHeader h;
  SacNewHeader(&h, delta, npts, b);
  return h;
}

void CapSeeds() {
  // Taken once for the whole function: another call to Scratch, or to LemTile, would delete
  // green.sacs, which is read back until the last seed.
  const fs::path dir = Scratch();
  const std::string station = "2026_12_17_04_00_00ST1";
  // The folders named in this text, GreenFun_dt0100ms/ and sac/, and the station on its last line
  // are also the names of the parts below; they have to agree.
  const std::string input =
      "# Input file for qzCAP\ngrn=\"GreenFun_dt0100ms/\"\npath_sac=\"sac/\"\nID_VELMD=\"HS\"\n"
      "10\n0\n0\n10\n20\n1\n2\n0.1\n0.5\n0\n40 40 40 40 40\n0\n1.73\n30\n6.0\n3.5\n3.1\n1.0\n"
      "0.5\n2.0\n1.0\n1\n2\nTAP= 0.1 0.6 0.2\n0.05 0.4 0.05 0.3\nm0= 4.3 4.3 0.1\n"
      "iso= 0 0 0\nclvd= 0 0 0\nstrike= 0 20 10\ndip= 60 70 10\nrake= 30 40 10\n1 0\n" +
      station + ", 30 1 0 0 1 1 1 1 1 -1 0\n";
  const int n = 64;
  std::vector<float> x(n);
  // A sine that dies away: the last of the 64 samples is damped to about 4 percent.
  for (int i = 0; i < n; ++i) x[i] = std::sin(0.3f * i) * std::exp(-0.05f * i);
  Parts observed;
  for (char c : {'T', 'R', 'Z'}) {
    QZ_SacHeader h = CapHeader(n, 0.1f, 2.0f);
    // The trace starts at 2.0 and lasts 6.3 s, so the arrival a = 7.0 lies inside it.
    h.o = 2.0f, h.a = 7.0f, h.dist = 30, h.az = 20, h.evla = h.evlo = 0, h.evdp = 10;
    const fs::path p = dir / "obs.sac";
    SacWriteFile(p.c_str(), &h, x.data(), 1.0f);
    // obs.sac is overwritten for each component, so its bytes are taken within the same turn.
    observed.push_back({"sac/" + station + "_" + c + ".sac", ReadBytes(p)});
  }
  // The ten Green functions as one set (records 0-8 and a-c by their letters).
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(12);
  for (int r = 0; r < 12; ++r) {
    set.sacHeaders[r] = CapHeader(n, 0.1f, 0.0f);
    // t1 = 5 equals the observed arrival less the origin time, 7 - 2.
    set.sacHeaders[r].t1 = 5.0f, set.sacHeaders[r].t2 = 8.0f;
    set.sacHeaders[r].user1 = 10.0f, set.sacHeaders[r].user2 = 20.0f;
    set.sacData[r] = static_cast<float*>(std::calloc(n, sizeof(float)));
    // Record r is scaled by (r + 1) / 1000, so the records differ only in size, from 0.001 to
    // 0.012.
    for (int i = 0; i < n; ++i) set.sacData[r][i] = x[i] * (r + 1) * 1e-3f;
  }
  const fs::path sacs = dir / "green.sacs";
  set.WriteSacsFile(sacs.string());
  // The 10 and 30 repeat evdp and dist of the observed headers. The last argument is 1 for the set
  // in one file and 0 below, where a letter is added for each file.
  const std::string green = "GreenFun_dt0100ms/" + QZ_FK::GreenFileName(10, 0, 30, 1, 1) + ".sacs";
  Parts run = {{"CAP_inp_0100.txt", input}};
  run.insert(run.end(), observed.begin(), observed.end());
  run.push_back({green, ReadBytes(sacs)});
  WriteParts(Seed("capsets", "set.parts"), run);
  // The same Green functions as ten files.
  Parts ten = {{"CAP_inp_0100.txt", input}};
  ten.insert(ten.end(), observed.begin(), observed.end());
  for (char letter : std::string("85b741a630")) {
    // Digits stand for themselves and letters go on from 9: '8' is record 8, 'a' is 9, 'b' is 10.
    // Records 2 and 11 of the set get no file here.
    const int r = letter <= '8' ? letter - '0' : 9 + letter - 'a';
    const fs::path p = dir / "g.sac";
    SacWriteFile(p.c_str(), &set.sacHeaders[r], set.sacData[r], 1.0f);
    ten.push_back({"GreenFun_dt0100ms/" + QZ_FK::GreenFileName(10, 0, 30, 1, 0) + letter + ".sac",
                   ReadBytes(p)});
  }
  WriteParts(Seed("capsets", "ten.parts"), ten);
  // A loaded set of one station (T, R, Z) with its Green set, and a library
  // set with a magnitude label for the CAP working folders.
  {
    QZ_WaveDataSAC_Ex loaded;
    loaded.AllocSacSet(3);
    const char* cmp[3] = {"BHT", "BHR", "BHZ"};
    for (int k = 0; k < 3; ++k) {
      QZ_SacHeader h = CapHeader(n, 0.1f, 2.0f);
      h.o = 2.0f, h.a = 7.0f, h.dist = 30, h.az = 20, h.evla = h.evlo = 0, h.evdp = 10;
      // The number in user0 gets its label "mag" from kuser0, so the two lines belong together.
      h.user0 = 3.5f;
      SacSetText(h.kuser0, 8, "mag");
      SacSetText(h.kstnm, 8, "ST1");
      SacSetText(h.kcmpnm, 8, cmp[k]);
      loaded.sacHeaders[size_t(k)] = h;
      loaded.sacData[size_t(k)] = static_cast<float*>(std::calloc(n, sizeof(float)));
      for (int i = 0; i < n; ++i) loaded.sacData[size_t(k)][i] = x[i] * (k + 1);
    }
    const fs::path p = dir / "loaded.sacs";
    loaded.WriteSacsFile(p.string());
    const std::string green10 =
        "GreenFun_dt0100ms/" + QZ_FK::GreenFileName(10, 0, 30, 1, 1) + ".sacs";
    WriteParts(Seed("capwaveset", "run.parts"),
               {{"set.sacs", ReadBytes(p)}, {green10, ReadBytes(sacs)}});
    // Beside the real set stand a .sacs file that holds no set and a file of another kind, so the
    // folder has entries to be refused or passed over.
    WriteParts(Seed("capwaveset", "library.parts"),
               {{"set.sacs", ReadBytes(p)}, {"b.sacs", "not a set"}, {"c.txt", "x"}});
  }
  // The synthetics' sets of a folder.
  WriteParts(Seed("capsets", "synthetics.parts"),
             {{"none.txt", ""}, {"a.sacs", ReadBytes(sacs)}, {"b.sacs", "not a set"}});
}

void CatalogueSeeds() {
  const std::string quakes = ReadBytes(fs::path(LV_SAMPLES) / "map" / "kanto_quakes.eqt");
  // The eqcatalogue and etasspace seeds used in this function must already be in the corpus; their
  // first byte only chooses a form in their own target and is cut off.
  WriteParts(Seed("quakelayer", "two.parts"),
             {{"events.eqt", quakes}, {"more.eqt", SeedTail("eqcatalogue", "eqt_seed")}});
  WriteParts(Seed("quakelayer", "loc.parts"), {{"events.loc", SeedTail("eqcatalogue", "loc_seed")},
                                               {"more.equ", SeedTail("eqcatalogue", "equ_seed")}});
  WriteParts(Seed("etasinput", "run.parts"), {{"etas_in.txt", SeedTail("etasspace", "control")},
                                              {"Etas.eqt", SeedTail("etasspace", "eqt")}});
}

// A WIN file with every second's minute set (BCD) to `minute`.
std::string WinMinute(std::string win, int minute) {
  // Goes from one second block to the next: four bytes of length, high byte first and counting
  // themselves, then six bytes of time. The condition keeps the write at pos + 8 inside the
  // string.
  for (std::size_t pos = 0; pos + 10 <= win.size();) {
    // The cast to uint8_t comes first because char may be signed; a byte of 0x80 or more would
    // otherwise fill the upper bits of the length.
    const std::size_t len = (std::size_t(std::uint8_t(win[pos])) << 24) |
                            (std::size_t(std::uint8_t(win[pos + 1])) << 16) |
                            (std::size_t(std::uint8_t(win[pos + 2])) << 8) |
                            std::size_t(std::uint8_t(win[pos + 3]));
    // A shorter length cannot hold the time, and a length of 0 would leave pos where it is and
    // loop for ever.
    if (len < 10) break;
    // One decimal digit goes into each half of the byte, so minute 31 becomes 0x31.
    win[pos + 8] = char(((minute / 10) << 4) | (minute % 10));
    pos += len;
  }
  return win;
}

void WinSeeds() {
  const char* table =
      "0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6 35.5 139.5 10\n"
      "0002 1 0 ST01 N 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
      "0003 1 0 ST02 E 6 24 100.0 mm/s 1.0 0.7 20 1.0e-6\n";
  const std::string win = SeedTail("win", "small.bin");
  const std::string dir = "DATA/SHORT/051201/05120109/05120109.";
  // The first part is the one the target opens, so minute 30 leads and has 31 and 29 to step to.
  // ST02 has no minute 29, which leaves the stations with unequal folders.
  WriteParts(Seed("winstep", "recorder.parts"), {{"ST01/" + dir + "30", win},
                                                 {"ST01/" + dir + "31", WinMinute(win, 31)},
                                                 {"ST01/" + dir + "29", WinMinute(win, 29)},
                                                 {"ST01/ST01.ch", table},
                                                 {"ST02/" + dir + "30", win},
                                                 {"ST02/" + dir + "31", WinMinute(win, 31)},
                                                 {"ST02/ST02.ch", table}});
  const std::string w32 = SeedTail("win", "small32.bin");
  // The three minutes hold the same bytes and differ only in name; 201103111445 has no channel
  // table beside it.
  WriteParts(Seed("winstep", "win32.parts"), {{"201103111446.cnt", w32},
                                              {"201103111446.ch", table},
                                              {"201103111447.cnt", w32},
                                              {"201103111447.ch", table},
                                              {"201103111445.cnt", w32}});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  // Must be set before the groups run, since Seed and the reads from the corpus build their paths
  // on it.
  root = argv[1];
  SacSeeds();
  LemSeeds();
  TableSeeds();
  ModelSeeds();
  GreenSeeds();
  SolverSeeds();
  PlatformSeeds();
  MapSeeds();
  PictureSeeds();
  CapSeeds();
  CatalogueSeeds();
  WinSeeds();
  // Spells out the path that Scratch uses, because a call to Scratch would make the folder again.
  fs::remove_all(fs::temp_directory_path() / "lv_make_seeds");
  return 0;
}
