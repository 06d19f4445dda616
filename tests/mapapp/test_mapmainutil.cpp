// The map program's utility commands through the real program: folders of
// SAC and SEED files converted (GSE2.1 decoded here by the standard's own
// rules, SAC and SAC sets read back by the library's readers), the polyline
// test, the parting of a grid file and the photo index of a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSplitter>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "mapapp/ui/MapUtilities.h"
#include "platform/FileDialog.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"
#include "platform/ui/View.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"
#include "waveform/WaveDataSeed.h"
#include "waveform/WaveDataWin.h"

using namespace map_test;

namespace {

std::string MapmainutilSlurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

QStringList Names(const std::string& folder, const QStringList& patterns) {
  return QDir(QString::fromStdString(folder)).entryList(patterns, QDir::Files, QDir::Name);
}

// A SAC file of one channel, written by the library's SAC writer.
void WriteSac(const std::string& path, const char* station, const char* channel,
              const std::vector<float>& x) {
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, int(x.size()), 0.0f);
  h.nzyear = 2020;
  h.nzjday = 45;
  h.nzhour = 3;
  h.nzmin = 4;
  h.nzsec = 5;
  h.nzmsec = 0;
  SacSetText(h.kstnm, 8, station);
  SacSetText(h.kcmpnm, 8, channel);
  SacSetText(h.knetwk, 8, "XX");
  ASSERT_EQ(SacWriteFile(path.c_str(), &h, x.data(), 1.0f), 0);
}

std::vector<float> Ramp(int n, int seed) {
  std::vector<float> x((size_t)n);
  for (int i = 0; i < n; ++i) x[(size_t)i] = float((i * 37 + seed * 11) % 201 - 100);
  return x;
}

// One trace of a GSE2.1 file: station and channel of its WID2 line and its
// samples, decoded from the CM6 lines by the published rules (six-bit
// characters, second differences) and checked against the CHK2 sum.
struct GseTrace {
  std::string station, channel;
  int declared = 0;
  std::vector<int> samples;
  bool checksumOk = false;
};

int Cm6Value(char c) {
  static const std::string kAlphabet =
      "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return int(kAlphabet.find(c));
}

std::vector<GseTrace> ReadGse(const std::string& path) {
  std::vector<GseTrace> out;
  std::istringstream in(MapmainutilSlurp(path));
  std::string line, cm6;
  bool data = false;
  while (std::getline(in, line)) {
    if (line.rfind("WID2", 0) == 0) {
      GseTrace t;
      t.station = line.substr(29, 5);
      while (!t.station.empty() && t.station.back() == ' ') t.station.pop_back();
      t.channel = line.substr(35, 3);
      t.declared = std::stoi(line.substr(48, 8));
      out.push_back(t);
      cm6.clear();
    } else if (line == "DAT2") {
      data = true;
    } else if (line.rfind("CHK2", 0) == 0 && !out.empty()) {
      data = false;
      std::vector<int> d;
      for (std::size_t k = 0; k < cm6.size();) {
        int v = Cm6Value(cm6[k++]);
        const bool negative = v & 16;
        long value = v & 15;
        while (v & 32) {
          v = Cm6Value(cm6[k++]);
          value = (value << 5) | (v & 31);
        }
        d.push_back(int(negative ? -value : value));
      }
      for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 1; i < d.size(); ++i) d[i] += d[i - 1];
      long sum = 0;
      for (int v : d) sum = (sum + v) % 100000000;
      out.back().samples = d;
      out.back().checksumOk = std::labs(sum) == std::stol(line.substr(5));
    } else if (data) {
      cm6 += line;
    }
  }
  return out;
}

// A miniSEED file of one 512-byte record: 100 samples of 32-bit integers.
std::string MiniSeedRecord(const std::vector<int32_t>& x, const char* location = "00") {
  std::string r(512, '\0');
  auto put16 = [&](int at, int v) {
    r[at] = char((v >> 8) & 255);
    r[at + 1] = char(v & 255);
  };
  auto put32 = [&](int at, int32_t v) {
    put16(at, (v >> 16) & 0xffff);
    put16(at + 2, v & 0xffff);
  };
  std::memcpy(&r[0], "000001D ", 8);
  std::memcpy(&r[8], "ABC  ", 5);    // station
  std::memcpy(&r[13], location, 2);  // location
  std::memcpy(&r[15], "HHZ", 3);     // channel
  std::memcpy(&r[18], "XX", 2);      // network
  put16(20, 2021);                   // year
  put16(22, 45);                     // day of the year
  r[24] = 3, r[25] = 4, r[26] = 5;   // 03:04:05
  put16(30, int(x.size()));
  put16(32, 100);  // 100 samples per second
  put16(34, 1);
  r[39] = 1;  // one blockette
  put16(44, 64);
  put16(46, 48);
  put16(48, 1000);
  put16(50, 0);
  r[52] = 3;  // 32-bit integers
  r[53] = 1;  // big-endian
  r[54] = 9;  // 512 bytes
  for (std::size_t i = 0; i < x.size(); ++i) put32(64 + 4 * int(i), x[i]);
  return r;
}

struct Utility : ::testing::Test {
  QTemporaryDir data;
  std::string root = data.path().toStdString() + "/";
  std::string Folder(const std::string& name) {
    QDir().mkpath(QString::fromStdString(root + name));
    return root + name + "/";
  }
};

}  // namespace

// A folder whose listing holds a sub-folder, two SAC files, a text file and
// a hidden file: the sub-folder's set is written first, then the folder's
// own; the second name of the same minute is kept apart; every sample comes
// back from the CM6 text.
TEST_F(Utility, SacFolderToGseConvertsSubFoldersFirstAndEverySample) {
  const std::string src = Folder("sacs"), sub = Folder("sacs/a_sub"), out = Folder("gse");
  const std::vector<float> a = Ramp(300, 1), b = Ramp(250, 2), c = Ramp(120, 3);
  WriteSac(src + "st1.BHZ.sac", "ST1", "BHZ", a);
  WriteSac(src + "st2.BHZ.SAC", "ST2", "BHZ", b);
  WriteSac(sub + "st3.BHZ.sac", "ST3", "BHZ", c);
  Spill(src + "notes.txt", "not a SAC file\n");
  WriteSac(src + ".hidden.sac", "HID", "BHZ", c);
  EmptyProgram p(root, "MapUtilGse");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(src);
  dialogs.Answer(out);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SACS_TO_GSE));
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].title, "Specify the folder containing SAC files be converted");
  EXPECT_EQ(dialogs.requests[0].kind, platform::FileDialogRequest::Folder);
  EXPECT_EQ(p.app.MainFrame()->StatusText(0), "Converting files finished!");
  ASSERT_EQ(Names(out, {"*.GSE"}), QStringList({"202002140304.GSE", "202002140304_2.GSE"}));
  const std::vector<GseTrace> first = ReadGse(out + "202002140304.GSE");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].station, "ST3");
  const std::vector<GseTrace> own = ReadGse(out + "202002140304_2.GSE");
  ASSERT_EQ(own.size(), 2u);  // the text and the hidden file are no traces
  const std::vector<float>* expect[] = {&a, &b};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(own[k].station, k == 0 ? "ST1" : "ST2");
    EXPECT_EQ(own[k].channel, "BHZ");
    ASSERT_EQ(own[k].samples.size(), expect[k]->size());
    EXPECT_EQ(own[k].declared, int(expect[k]->size()));
    EXPECT_TRUE(own[k].checksumOk);
    for (std::size_t i = 0; i < own[k].samples.size(); ++i)
      ASSERT_EQ(own[k].samples[i], int((*expect[k])[i])) << i;
  }
}

// At most 1023 files of a folder are taken, the first of its listing.
TEST_F(Utility, SacFolderTakesAtMost1023Files) {
  const std::string src = Folder("many"), out = Folder("gse");
  const std::vector<float> x = {1, 2, 3, 4};
  for (int i = 0; i < 1030; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.sac", i);
    char station[8];
    std::snprintf(station, sizeof station, "S%04d", i);
    WriteSac(src + name, station, "BHZ", x);
  }
  EmptyProgram p(root, "MapUtilMany");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.app.MainFrame()->ConvertSacFolder(0, src, out), 1);
  const std::vector<GseTrace> t = ReadGse(out + "202002140304.GSE");
  ASSERT_EQ(t.size(), 1023u);
  EXPECT_EQ(t.front().station, "S0000");
  EXPECT_EQ(t.back().station, "S1022");
}

// A folder of SEED files to GSE2.1 and to SAC files; an unreadable file is
// told in the status text and leaves nothing behind.
TEST_F(Utility, SeedFolderToGseAndToSac) {
  const std::string seed = Folder("seed");
  std::vector<int32_t> x(100);
  for (int i = 0; i < 100; ++i) x[(size_t)i] = (i * i) % 97 - 40;
  Spill(seed + "a.seed", MiniSeedRecord(x));
  Spill(seed + "bad.seed", std::string(600, 'x'));
  EmptyProgram p(root, "MapUtilSeed");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(seed);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SEED_TO_SAC));
  EXPECT_EQ(dialogs.requests.at(0).title, "Specify the folder containing SEED files be converted");
  EXPECT_NE(p.app.MainFrame()->StatusText(0).find("1 could not be read"), std::string::npos)
      << p.app.MainFrame()->StatusText(0);
  const QStringList sacs = Names(seed, {"*.sac"});
  ASSERT_EQ(sacs.size(), 1);
  // The SAC file holds the counts in the set's physical unit (x amplitude
  // factor x 1e6), as the library's own SAC export writes them.
  QZ_WaveDataSeed read;
  ASSERT_EQ(read.ReadFile(seed + "a.seed", 1), 1);
  const double scale = read.GetTrace(0)->GetAmplitudeFactor() * 1e6;
  QZ_SacHeader h{};
  float* d = SacReadFile((seed + sacs[0].toStdString()).c_str(), &h);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(h.npts, 100);
  EXPECT_EQ(std::string(h.kstnm, 3), "ABC");
  for (int i = 0; i < 100; ++i) EXPECT_FLOAT_EQ(d[i], float(x[(size_t)i] * scale)) << i;
  std::free(d);

  dialogs.Answer(seed);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SEED_TO_GSE));
  const QStringList gse = Names(seed, {"*.GSE"});
  ASSERT_EQ(gse, QStringList({"202102140304.GSE"}));
  const std::vector<GseTrace> t = ReadGse(seed + gse[0].toStdString());
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].station, "ABC");
  EXPECT_EQ(t[0].channel, "HHZ");
  EXPECT_TRUE(t[0].checksumOk);
  ASSERT_EQ(t[0].samples.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(t[0].samples[(size_t)i], x[(size_t)i]);

  // WIN without a channel table: the traces get channel numbers of their own.
  dialogs.Answer(seed);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SEED_TO_WIN));
  QZ_WaveDataWin win;
  ASSERT_EQ(win.ReadFile(seed + "20210214.030405", 1), 1);
  ASSERT_EQ(win.GetTraceCount(), 1);
  ASSERT_EQ(win.GetTrace(0)->GetSampleCount(), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(win.GetTrace(0)->samples[(size_t)i], x[(size_t)i]);
}

// Two location codes of one station and channel: two SAC files, neither
// written over by the other.
TEST_F(Utility, SeedToSacKeepsTracesOfTheSameChannelApart) {
  const std::string seed = Folder("seed2");
  std::vector<int32_t> x(100, 7), y(100, -9);
  Spill(seed + "two.seed", MiniSeedRecord(x, "00") + MiniSeedRecord(y, "10"));
  EmptyProgram p(root, "MapUtilSeed2");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(seed);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SEED_TO_SAC));
  EXPECT_EQ(p.app.MainFrame()->StatusText(0), "Converting files finished!");
  const QStringList sacs = Names(seed, {"*.sac"});
  ASSERT_EQ(sacs.size(), 2) << sacs.join(",").toStdString();
  std::vector<float> firsts;
  for (const QString& f : sacs) {
    QZ_SacHeader h{};
    float* d = SacReadFile((seed + f.toStdString()).c_str(), &h);
    ASSERT_NE(d, nullptr);
    firsts.push_back(d[0] < 0 ? -1.0f : 1.0f);
    std::free(d);
  }
  std::sort(firsts.begin(), firsts.end());
  EXPECT_EQ(firsts, std::vector<float>({-1.0f, 1.0f}));
}

// A folder of SAC files to WIN and WIN32 with a channel table: each
// event's data file, channel table and hypocentre text; the library's WIN
// and WIN32 readers give every sample back under the table's channels, over
// seconds of one-, two- and four-byte differences.
TEST_F(Utility, SacFolderToWinAndWin32ReadBack) {
  const std::string src = Folder("sacs"), out = Folder("win");
  std::vector<float> z(300), n(300);
  for (int i = 0; i < 300; ++i) {
    z[(size_t)i] = i < 100   ? float(i % 7)
                   : i < 200 ? float((i % 2) * 900 - 400)
                             : float(i == 250 ? 100000 : -i);
    n[(size_t)i] = i < 150 ? -5.0f : float(i * 3);
  }
  WriteSac(src + "st1.BHZ.sac", "ST1", "BHZ", z);
  WriteSac(src + "st1.BHN.sac", "ST1", "BHN", n);
  Spill(root + "net.ch",
        "0101 1 0 ST1 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n"
        "0102 1 0 ST1 N 6 24 100.0 m/s 1.0 0.7 20 1.0e-6\n");
  EmptyProgram p(root, "MapUtilWin");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  struct Case {
    int id;
    const char* prompt;
    std::string file;
    std::string head;  // the first bytes: WIN32's four blanks, then the second's time in BCD
  };
  const Case cases[] = {
      {ID_MAP_SACS_TO_WIN, "Specify the folder for WIN files", "20200214.030405",
       std::string("\x20\x02\x14\x03\x04\x05", 6)},
      {ID_MAP_SACS_TO_WIN32, "Specify the folder for WIN32 files", "D20200214030405.evt",
       std::string("\x20\x20\x20\x20\x20\x20\x02\x14\x03\x04\x05\x00", 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.requests.clear();
    dialogs.Answer(src);
    dialogs.Answer(out);
    dialogs.Answer(root + "net.ch");
    ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(c.id));
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[1].title, c.prompt);
    EXPECT_EQ(dialogs.requests[2].title, "Specify file of WIN-formatted channel table");
    EXPECT_EQ(dialogs.requests[2].filter, "(*.ch)|*.ch||");
    EXPECT_EQ(p.app.MainFrame()->StatusText(0), "Converting files finished!");
    const std::string data = MapmainutilSlurp(out + c.file);
    const bool win32 = c.id == ID_MAP_SACS_TO_WIN32;
    EXPECT_EQ(data.substr(win32 ? 0 : 4, c.head.size()), c.head);
    const std::string stem = win32 ? out + "D20200214030405" : out + c.file;
    EXPECT_EQ(ReadWinChannelTable(stem + ".ch").size(), 2u);
    EXPECT_NE(MapmainutilSlurp(stem + ".txt").find("ORIGIN_UTC : 2020/02/14 03:04:05\n"), std::string::npos);
    std::unique_ptr<QZ_WaveDataWin> set(win32 ? new QZ_WaveDataW32 : new QZ_WaveDataWin);
    ASSERT_EQ(set->ReadFile(out + c.file, 1), 1);
    ASSERT_EQ(set->GetTraceCount(), 2);
    EXPECT_EQ(std::string(set->GetSetHeader().acqTime).substr(0, 8), "03:04:05");
    for (int k = 0; k < 2; ++k) {
      const QZ_WaveTrace* t = set->GetTrace(k);
      const std::vector<float>& x = t->hdr.winChannel == 0x101 ? z : n;
      ASSERT_TRUE(t->hdr.winChannel == 0x101 || t->hdr.winChannel == 0x102);
      ASSERT_EQ(t->GetSampleCount(), 300);
      for (int i = 0; i < 300; ++i) ASSERT_EQ(t->samples[(size_t)i], x[(size_t)i]) << i;
    }
  }
}

// SAC files grouped by the first 22 characters of their names (any case):
// groups of two and three become SAC sets; the run stops at the single
// file, so the group after it is not written.
TEST_F(Utility, SacsToSacexGroupsByTheFirst22Characters) {
  const std::string src = Folder("ex");
  const std::string k1 = "2020_02_14_03_04_XX_A1", k2 = "2020_02_14_03_04_XX_B2";
  const std::vector<float> e = Ramp(50, 1), n = Ramp(60, 2), z = Ramp(70, 3);
  WriteSac(src + k1 + "_E.sac", "A1", "BHE", e);
  WriteSac(src + k1 + "_N.sac", "A1", "BHN", n);
  WriteSac(src + "2020_02_14_03_04_xx_b2_E.sac", "B2", "BHE", e);  // the case does not matter
  WriteSac(src + k2 + "_N.sac", "B2", "BHN", n);
  WriteSac(src + k2 + "_Z.sac", "B2", "BHZ", z);
  WriteSac(src + "2020_02_14_03_04_XX_C3_Z.sac", "C3", "BHZ", z);
  WriteSac(src + "2020_02_14_03_04_XX_D4_E.sac", "D4", "BHE", e);
  WriteSac(src + "2020_02_14_03_04_XX_D4_N.sac", "D4", "BHN", n);
  EmptyProgram p(root, "MapUtilSacex");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(src);
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_SACS_TO_SACEX));
  EXPECT_EQ(dialogs.requests.at(0).title, "Select folder containing sac files");
  EXPECT_EQ(p.app.MainFrame()->StatusText(0), "2 SAC set(s) written.");
  EXPECT_EQ(Names(src, {"*.sacs"}),
            QStringList({QString::fromStdString(k1 + ".sacs"), "2020_02_14_03_04_xx_b2.sacs"}));
  struct Case {
    std::string file;
    std::vector<const std::vector<float>*> records;
  };
  for (const Case& c :
       {Case{k1 + ".sacs", {&e, &n}}, Case{"2020_02_14_03_04_xx_b2.sacs", {&e, &n, &z}}}) {
    SCOPED_TRACE(c.file);
    QZ_WaveDataSAC_Ex set;
    ASSERT_EQ(set.ReadSacsFile(src + c.file), int(c.records.size()));
    for (std::size_t r = 0; r < c.records.size(); ++r) {
      ASSERT_EQ(set.sacHeaders[r].npts, int(c.records[r]->size()));
      for (std::size_t i = 0; i < c.records[r]->size(); ++i)
        ASSERT_FLOAT_EQ(set.sacData[r][i], (*c.records[r])[i]);
    }
  }
}

// The line rules of Help > Test, piece by piece (pieces of 255 characters).
TEST_F(Utility, PolylineTestLineRules) {
  const std::string pen = "   Pen (2,2,0xff0000)\n \nPline   0\n";
  const std::string a250(250, 'a'), b300(300, 'b');
  struct Case {
    const char* what;
    std::string in, out;
    int replaced;
  };
  const Case cases[] = {
      {"plain lines stay", "Pline 2\n1 2\n3 4\n", "Pline 2\n1 2\n3 4\n", 0},
      {"a NAN line becomes pen and polyline", "1 2\nNAN NAN\n3 4\n", "1 2\n" + pen + "3 4\n", 1},
      {"case matters", "nan nan\n", "nan nan\n", 0},
      {"the last line without its end", "1 2\nNAN", "1 2\n" + pen, 1},
      {"NAN in the first piece of a long line", "NAN" + b300 + "\n",
       pen + std::string(300 - 252, 'b') + "\n", 1},
      {"NAN in the second piece of a long line", b300 + "NAN\n", std::string(255, 'b') + pen, 1},
      {"NAN across two pieces is not seen", a250 + "xxxxNAN\n", a250 + "xxxxNAN\n", 0},
      {"an empty file", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spill(root + "in.txt", c.in);
    ASSERT_EQ(map_util::CopyPolylinesToMif(root + "in.txt", root + "out.mif"), c.replaced);
    EXPECT_EQ(MapmainutilSlurp(root + "out.mif"), c.out);
  }
  // No input: nothing written, the old output stays.
  EXPECT_EQ(map_util::CopyPolylinesToMif(root + "none.txt", root + "out.mif"), -1);
  EXPECT_EQ(MapmainutilSlurp(root + "out.mif"), "");
}

// Help > Test through the program: its files lie in the program's profile
// folder; without the text file it says so and writes nothing.
TEST_F(Utility, HelpTestUsesTheProfileFolder) {
  EmptyProgram p(root, "MapUtilTest");
  ASSERT_TRUE(p.ok);
  const std::string in = map_util::TestPolylinePath(), out = map_util::TestMifPath();
  EXPECT_EQ(in.rfind(p.home.path().toStdString(), 0), 0u) << in;
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_HELP_TEST));
  EXPECT_NE(p.Last().find("Cannot read " + in), std::string::npos) << p.Last();
  EXPECT_FALSE(Exists(out));
  Spill(in, "Pline 2\nNAN NAN\n");
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_HELP_TEST));
  EXPECT_EQ(MapmainutilSlurp(out), "Pline 2\n   Pen (2,2,0xff0000)\n \nPline   0\n");
}

namespace {
void PutBigFloat(std::string& s, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int k = 3; k >= 0; --k) s += char((u >> (8 * k)) & 255);
}
template <class T>
T At(const std::string& s, std::size_t offset) {
  T v;
  std::memcpy(&v, s.data() + offset, sizeof v);
  return v;
}
}  // namespace

// A synthetic 6 x 4 grid of big-endian floats after a 37-byte header, parted
// into 2 x 2 tiles: sizes, bounds, little-endian shorts of the values x 1000
// truncated, clamped, NaN 0.
TEST_F(Utility, GrdPartingOfASmallGrid) {
  const int C = 6, R = 4;
  auto value = [](int r, int c) { return (r * 10 + c) * 0.0015f - 0.0123f; };
  std::string file(37, 'h');
  for (int r = 0; r < R; ++r)
    for (int c = 0; c < C; ++c) {
      float v = value(r, c);
      if (r == 3 && c == 5) v = 40.0f;  // beyond the int16 range
      if (r == 2 && c == 4) v = -40.0f;
      if (r == 0 && c == 1) v = std::nanf("");
      PutBigFloat(file, v);
    }
  Spill(root + "g.grd", file);
  const std::string out = Folder("tiles");
  map_util::GrdParting p;
  p.columns = C;
  p.rows = R;
  p.tile = 2;
  std::string error;
  ASSERT_EQ(map_util::PartGrdFile(root + "g.grd", out, p, &error), 6) << error;
  EXPECT_EQ(Names(out, {"*_short.grd"}).size(), 6);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) {
      SCOPED_TRACE(testing::Message() << i << "," << j);
      char name[32];
      std::snprintf(name, sizeof name, "%02d_%02d_short.grd", i, j);
      const std::string t = MapmainutilSlurp(out + name);
      ASSERT_EQ(t.size(), 8u + 16u + 2u * 2 * 2);
      EXPECT_EQ(At<int32_t>(t, 0), 2);
      EXPECT_EQ(At<int32_t>(t, 4), 2);
      EXPECT_EQ(At<float>(t, 8), -180.0f + 10 * i);
      EXPECT_EQ(At<float>(t, 12), -170.0f + 10 * i);
      EXPECT_EQ(At<float>(t, 16), -60.0f + 10 * j);
      EXPECT_EQ(At<float>(t, 20), -50.0f + 10 * j);
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
          const int sr = 2 * j + r, sc = 2 * i + c;
          int16_t expect = int16_t(value(sr, sc) * 1000.0f);
          if (sr == 3 && sc == 5) expect = 32767;
          if (sr == 2 && sc == 4) expect = -32768;
          if (sr == 0 && sc == 1) expect = 0;
          EXPECT_EQ(At<int16_t>(t, 24 + 2 * (2 * r + c)), expect) << sr << "," << sc;
        }
    }
  // Known values: -0.0123 gives -12, 0.0177 - 0.0123 ... truncated toward zero.
  EXPECT_EQ(At<int16_t>(MapmainutilSlurp(out + "00_00_short.grd"), 24), -12);
  // A file shorter than its grid, or sizes that do not part evenly: nothing.
  const std::string none = Folder("none");
  Spill(root + "short.grd", file.substr(0, 4 * C * R - 1));
  EXPECT_EQ(map_util::PartGrdFile(root + "short.grd", none, p, &error), -1);
  EXPECT_NE(error.find("fewer than"), std::string::npos) << error;
  p.tile = 4;
  EXPECT_EQ(map_util::PartGrdFile(root + "g.grd", none, p, &error), -1);
  EXPECT_TRUE(Names(none, {"*"}).isEmpty());
}

// The command: with no grid in its working folder it says so; a grid file
// too short for its fixed sizes gets a message and no tile.
TEST_F(Utility, PartingCommandWithoutAndWithAShortGrid) {
  EmptyProgram p(root, "MapUtilGrd");
  ASSERT_TRUE(p.ok);
  const std::string folder = map_util::GrdWorkingFolder();
  EXPECT_EQ(folder.rfind(p.home.path().toStdString(), 0), 0u) << folder;
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_PART_GRD));
  EXPECT_NE(p.app.MainFrame()->StatusText(0).find("nothing to part"), std::string::npos);
  Spill(folder + map_util::kLargeGrdName, std::string(1000, '\0'));
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_PART_GRD));
  EXPECT_NE(p.Last().find("fewer than"), std::string::npos) << p.Last();
  EXPECT_TRUE(Names(folder, {"*_short.grd"}).isEmpty());
}

// The photo index through the map frame: the hint page in the browser, the
// upper right row one fifth high, two thumbnails that fit 120 x 120, an old
// thumbnail and a damaged picture passed over, escaped names in the menu page
// shown in the HTML pane.
TEST(MapProgram, PhotoIndexOfAFolder) {
  SampleProgram s;
  ASSERT_TRUE(s.Open("MapUtilPhotos"));
  std::vector<std::string> opened;
  platform::SetBrowserForTests([&](const std::string& a) { opened.push_back(a); });
  const std::string folder = s.dir.path().toStdString() + "/photos/";
  QDir().mkpath(QString::fromStdString(folder));
  QImage wide(400, 300, QImage::Format_RGB32), tall(50, 100, QImage::Format_RGB32);
  wide.fill(Qt::darkGreen);
  tall.fill(Qt::blue);
  ASSERT_TRUE(wide.save(QString::fromStdString(folder + "a b&<1>.jpg"), "JPG"));
  ASSERT_TRUE(tall.save(QString::fromStdString(folder + "tall.png"), "PNG"));
  ASSERT_TRUE(tall.save(QString::fromStdString(folder + "s_old.jpg"), "JPG"));
  Spill(folder + "broken.jpg", "no picture");
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(folder);
  s.frame->RightSplitter()->setSizes({600, 400});
  ASSERT_TRUE(s.app.MainFrame()->ExecuteCommand(ID_MAP_PHOTO_INDEX));
  platform::SetBrowserForTests(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("xyz2lem_j.htm"), std::string::npos);
  EXPECT_EQ(dialogs.requests.at(0).title, "Select a folder");
  const QList<int> sizes = s.frame->RightSplitter()->sizes();
  EXPECT_NEAR(sizes[0], (sizes[0] + sizes[1]) / 5, 2);
  const QImage t1(QString::fromStdString(folder + "s_a b&<1>.jpg"));
  const QImage t2(QString::fromStdString(folder + "s_tall.png"));
  EXPECT_EQ(t1.size(), QSize(120, 90));
  EXPECT_EQ(t2.size(), QSize(60, 120));
  EXPECT_FALSE(Exists(folder + "s_s_old.jpg"));
  EXPECT_FALSE(Exists(folder + "s_broken.jpg"));
  const std::string menu = MapmainutilSlurp(folder + "Menu.htm");
  const std::string cell1 =
      "  <TD><image src=" + map_util::PageEscape(folder) +
      "s_a%20b%26%3C1%3E.jpg onMouseDown=loadImg(\"a%20b%26%3C1%3E.jpg\")></TD>\r\n";
  const std::string cell2 = "  <TD><image src=" + map_util::PageEscape(folder) +
                            "s_tall.png onMouseDown=loadImg(\"tall.png\")></TD>\r\n";
  EXPECT_NE(menu.find(" <TR>\r\n" + cell1 + cell2 + " </TR>\r\n</BODY>\r\n</HTML>\r\n"),
            std::string::npos)
      << menu;
  EXPECT_EQ(menu.find("a b&"), std::string::npos);
  const std::string index = MapmainutilSlurp(folder + "Index.htm");
  EXPECT_NE(index.find("  <FRAME NAME=menu SRC=Menu.htm SCROLLING=AUTO>\r\n"), std::string::npos);
  EXPECT_NE(s.frame->GetHtmlPane(0)->LocationUrl().find("Menu.htm"), std::string::npos);
  // A second run passes over the thumbnails; three pictures give two rows,
  // the second filled with one empty cell.
  ASSERT_TRUE(tall.save(QString::fromStdString(folder + "third.png"), "PNG"));
  EXPECT_EQ(map_util::WriteHtmlFrameset({folder}), 3);
  EXPECT_NE(MapmainutilSlurp(folder + "Menu.htm").find("third.png\")></TD>\r\n  <TD> </TD>\r\n </TR>\r\n"),
            std::string::npos);
}

// The commands stand in the menus where the user finds them.
TEST_F(Utility, CommandsInTheMenus) {
  bool found[4] = {};
  std::function<void(const std::vector<platform::MenuItem>&, const std::string&)> walk =
      [&](const std::vector<platform::MenuItem>& items, const std::string& path) {
        for (const platform::MenuItem& m : items) {
          const std::string here = path + " > " + m.text;
          if (!m.items.empty()) walk(m.items, here);
          if (m.id == ID_MAP_PART_GRD) found[0] = here == " > &Utility > Parting large GRD file";
          if (m.id == ID_MAP_SACS_TO_GSE) found[1] = here == " > &Utility > SACs to GSE(2.1)..";
          if (m.id == ID_MAP_HELP_TEST) found[2] = here == " > &Help > Test";
          if (m.id == ID_MAP_PHOTO_INDEX) found[3] = here == " > &Map > Index photoes in a folder";
        }
      };
  walk(CMapMainFrame::MainMenu(), "");
  for (bool f : found) EXPECT_TRUE(f);
}
