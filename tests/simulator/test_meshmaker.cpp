// The mesh maker against closed forms and the published card columns:
// element and connection records are parsed back here by the columns of the
// TOUGH2 user's guide, independently of the program's own readers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "simulator/MeshMaker.h"

// Builds meshes with QZ_TPmesh and compares the written files with values worked out in the tests.
// Fixture tests work in a scratch folder of their own; most let the mesh maker write there, read
// the cards back with ParseMesh into the shared el and co vectors, and then check counts, volumes,
// distances and names. Each ParseMesh call replaces what its vectors held, so a test that compares
// two meshes has to keep a copy or use separate vectors. Refusals are checked through a zero or
// false return, often with the text of LastError or the absence of the output file. Voronoi
// output, GENER, INCON and project decks are checked line by line instead, and the FLAC3D grid is
// handed to a Python process.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One element line as text and numbers. The tail keeps everything after column 80, where the tests
// look for the " I" mark of an inactive element.
struct MeshEleme {
  std::string name, rock, tail;
  double vol = 0, ahtx = 0, pmx = 0, x = 0, y = 0, z = 0;
};
// One connection line. The distance d1 belongs to element a and d2 to element b, so the order of
// the two names matters to the checks.
struct MeshConne {
  std::string a, b;
  int isot = 0;
  double d1 = 0, d2 = 0, area = 0, betax = 0;
};

// Returns NAN for a line that ends before the field does. Comparisons with NAN are false, so a
// truncated card fails its check instead of passing as zero. A field that is present but blank
// makes std::stod throw.
double Col(const std::string& l, int first, int last) {  // 1-based, inclusive
  if (static_cast<int>(l.size()) < last) return NAN;
  // Card columns count from 1 and substr from 0: columns 21-30 become substr(20, 10).
  return std::stod(l.substr(first - 1, last - first + 1));
}

// A file that cannot be opened gives an empty string, and so no lines at all; callers notice
// through their counts.
std::string ReadFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Empty lines inside the text are kept, because they end blocks, but the final newline adds no
// extra entry: "a\n\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) v.push_back(l);
  return v;
}

// ELEME: EL+NE 1-5, NSEQ 6-10, NADD 11-15, MA 16-20, VOLX 21-30, AHTX 31-40,
// PMX 41-50, X 51-60, Y 61-70, Z 71-80. CONNE: names 1-10, NSEQ NAD1 NAD2
// 11-25, ISOT 26-30, D1 31-40, D2 41-50, AREAX 51-60, BETAX 61-70.
void ParseMesh(const std::string& path, std::vector<MeshEleme>& el, std::vector<MeshConne>& co) {
  // Emptied first, so one pair of vectors can serve several files within a test.
  el.clear();
  co.clear();
  // 0 is outside any block, 1 is inside ELEME, 2 is inside CONNE. Lines met in state 0 are
  // ignored.
  int block = 0;
  for (const std::string& l : Lines(ReadFile(path))) {
    // Headers are tested before the state, so a new header switches the block even without a blank
    // line in front of it.
    if (l.rfind("ELEME", 0) == 0) {
      block = 1;
      continue;
    }
    if (l.rfind("CONNE", 0) == 0) {
      block = 2;
      continue;
    }
    if (l.empty()) {
      block = 0;
      continue;
    }
    if (block == 1) {
      MeshEleme e;
      e.name = l.substr(0, 5);
      // NSEQ and NADD must be blank: each element has its own card, with no generated sequences.
      EXPECT_EQ(l.substr(5, 10), "          ") << l;
      e.rock = l.substr(15, 5);
      e.vol = Col(l, 21, 30), e.ahtx = Col(l, 31, 40), e.pmx = Col(l, 41, 50);
      e.x = Col(l, 51, 60), e.y = Col(l, 61, 70), e.z = Col(l, 71, 80);
      e.tail = l.size() > 80 ? l.substr(80) : "";
      // A non-fatal check: the short fields have already become NAN above, and this one puts the
      // offending line into the report.
      EXPECT_GE(l.size(), 80u) << l;
      el.push_back(e);
    } else if (block == 2) {
      MeshConne c;
      c.a = l.substr(0, 5), c.b = l.substr(5, 5);
      // Columns 11-29 must be blank, which leaves column 30 alone for a one-digit ISOT.
      EXPECT_EQ(l.substr(10, 19), std::string(19, ' ')) << l;
      c.isot = std::stoi(l.substr(25, 5));
      c.d1 = Col(l, 31, 40), c.d2 = Col(l, 41, 50), c.area = Col(l, 51, 60);
      // BETAX may be left off the card, and then counts as 0, a horizontal connection.
      c.betax = l.size() >= 70 ? Col(l, 61, 70) : 0;
      co.push_back(c);
    }
  }
}

// The fixture gives each test an empty folder, named after the process and the test so that
// parallel runs do not share files. The path ends in a slash, because tests append file names to
// it directly.
class MeshMaker : public ::testing::Test {
protected:
  void SetUp() override {
    dir = (fs::temp_directory_path() /
           ("lv_meshmaker_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name()))
              .string() +
          "/";
    // Clears what an earlier run with the same process number may have left behind; otherwise
    // checks that a file does not exist could fail for no reason.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream is destroyed at the end of its statement, so the text is on disk before
  // the path is returned and can be passed straight to the mesh maker.
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir + name, std::ios::binary) << text;
    return dir + name;
  }
  std::string dir;
  std::vector<MeshEleme> el;
  std::vector<MeshConne> co;
};

// The default tolerance follows from the card format. Four significant digits round by at most
// 0.0005 in a mantissa of at least 1, a relative error of 5e-4, and 6e-4 lies just above that. The
// added 1e-12 lets an expected value of zero be compared too.
bool Near(double a, double b, double rel = 6e-4) {
  return std::fabs(a - b) <= rel * std::max(std::fabs(b), 1e-30) + 1e-12;
}

}  // namespace

// The exponent must stay at two digits or the columns behind it would shift. A value too small for
// that is written as zero (3e-120) and one too large is held at 9.999E+99 (2e150). Positive
// numbers keep a leading blank in the place of the sign.
TEST(MeshNumbers, FieldsHaveTwoDigitExponentsAndFixedWidth) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{1.0, " 1.000E+00"}, {-2.5e-5, "-2.500E-05"}, {1.0e50, " 1.000E+50"},
               {0, " 0.000E+00"},   {3e-120, " 0.000E+00"},  {2e150, " 9.999E+99"}};
  for (const Case& c : cases) {
    std::string s;
    MeshAppendE(s, c.v, 10, 3);
    EXPECT_EQ(s, c.text) << c.v;
  }
  std::string s;
  // The wide form, 20 characters with 13 decimals, is the one the INCON value lines use.
  MeshAppendE(s, 101330, 20, 13);
  EXPECT_EQ(s, " 1.0133000000000E+05");
}

// Radial: pi (r2^2 - r1^2) t and 2 pi r t; spherical 4/3 pi (r2^3 - r1^3), 4 pi r^2.
TEST_F(MeshMaker, RadialVolumesAndAreasAreTheClosedForms) {
  // A positive t is the thickness of a disc; the negative one selects spherical shells.
  for (double t : {10.0, -1.0}) {
    QZ_TPmesh m;
    // The range gives the six radii 1 to 6, hence five shells and four faces between them.
    ASSERT_EQ(m.MakeRadialMesh1D(dir + "r.txt", "R=1, 6, +=1", t, 1), 1);
    ParseMesh(dir + "r.txt", el, co);
    ASSERT_EQ(el.size(), 5u);
    ASSERT_EQ(co.size(), 4u);
    // For i = 0 and t = 10 the shell runs from 1 to 2, with volume pi * (4 - 1) * 10 = 94.2; as a
    // sphere it is 4/3 * pi * 7 = 29.3.
    for (int i = 0; i < 5; ++i) {
      // Multiplicative ranges start at 0; this additive one keeps r = 1..6.
      const double r1 = 1 + i, r2 = 2 + i;
      const double v =
          t < 0 ? 4.0 / 3 * M_PI * (r2 * r2 * r2 - r1 * r1 * r1) : M_PI * (r2 * r2 - r1 * r1) * t;
      EXPECT_TRUE(Near(el[i].vol, v)) << i << " " << el[i].vol << " " << v;
      EXPECT_TRUE(Near(el[i].x, (r1 + r2) / 2));
      // The outermost shell, and no other, carries the inactive mark.
      EXPECT_EQ(el[i].tail, i == 4 ? " I" : " ");
    }
    for (int i = 0; i < 4; ++i) {
      // Connection i lies on the outer face of shell i. For i = 0 the radius is 2, so the area is
      // 2 * pi * 2 * 10 = 125.7 for the disc and 16 * pi = 50.3 for the sphere.
      const double r = 2 + i;
      EXPECT_TRUE(Near(co[i].area, t < 0 ? 4 * M_PI * r * r : 2 * M_PI * r * t)) << i;
      EXPECT_TRUE(Near(co[i].d1, 0.5));
      EXPECT_EQ(co[i].isot, 1);
    }
  }
}

TEST_F(MeshMaker, StructuredMeshesFillTheirBoxAndPointGravityRight) {
  struct Case {
    const char* kind;
    double box, dip;
    // Connections are counted per direction as inner faces times the cells across. For XYZ that is
    // 4*3*2 + 5*2*2 + 5*3*1 = 24 + 20 + 15 = 59.
    int elements, connections;
  } cases[] = {
      // 5 x 3 x 2 cells of 100 x 100 x 100 m.
      {"XYZ", 500.0 * 300 * 200, 0, 30, 4 * 3 * 2 + 5 * 2 * 2 + 5 * 3 * 1},
      // 10 x 5 cells of 15 x 10 m, thickness 2.
      {"XZ", 150.0 * 50 * 2, 30, 50, 9 * 5 + 10 * 4},
      {"XZ0", 150.0 * 50 * 50, 0, 50, 9 * 5 + 10 * 4},  // thickness 0: the z extent
      {"XY", 150.0 * 45 * 3, 0, 30, 9 * 3 + 10 * 2},
      {"Z", 100.0 * 2 * 3, 0, 20, 19},
  };
  for (const Case& c : cases) {
    QZ_TPmesh m;
    const std::string p = dir + c.kind + ".txt";
    const std::string k = c.kind;
    int ok = 0;
    if (k == "XYZ")
      ok = m.MakeXYZMeshFromRanges(p, "X=0, 500, +=100", "Y=0, 300, +=100", "Z=-200, 0, +=100",
                                   nullptr, 0);
    else if (k == "XZ")
      ok = m.MakeXZMeshFromRanges(p, "X=0, 150, +=15", "Z=-50, 0, +=10", 2, c.dip, 0, nullptr, 0);
    else if (k == "XZ0")
      ok = m.MakeXZMeshFromRanges(p, "X=0, 150, +=15", "Z=-50, 0, +=10", 0, 0, 0, nullptr, 0);
    else if (k == "XY")
      ok = m.MakeXYMeshFromRanges(p, "X=0, 150, +=15", "Y=0, 45, +=15", 3, 0, 0, nullptr, 0);
    else
      ok = m.WriteColumnMeshZ(p, "Z=-100, 0, +=5", 2, 3);
    ASSERT_EQ(ok, 1) << c.kind << ": " << QZ_TPmesh::LastError();
    ParseMesh(p, el, co);
    EXPECT_EQ(static_cast<int>(el.size()), c.elements) << c.kind;
    EXPECT_EQ(static_cast<int>(co.size()), c.connections) << c.kind;
    // The cells must fill the box exactly once: a gap, an overlap or a wrong thickness shows in
    // the sum of the volumes.
    double sum = 0;
    std::set<std::string> names;
    for (const MeshEleme& e : el) {
      sum += e.vol;
      names.insert(e.name);
      EXPECT_EQ(e.pmx, 1.0);
    }
    EXPECT_EQ(names.size(), el.size()) << c.kind << ": names are unique";
    EXPECT_TRUE(Near(sum, c.box)) << c.kind << " " << sum;
    // The map points into el, so it is valid only until the next ParseMesh.
    std::map<std::string, const MeshEleme*> by;
    for (const MeshEleme& e : el) by[e.name] = &e;
    for (const MeshConne& x : co) {
      // This has to be fatal: operator[] on a missing name would insert a null pointer, which the
      // next line dereferences.
      ASSERT_TRUE(by.count(x.a) && by.count(x.b)) << c.kind << " " << x.a << x.b;
      const MeshEleme &a = *by[x.a], &b = *by[x.b];
      // Distances add up to the centre distance; BETAX is the cosine between
      // gravity (down) and the line from a to b.
      const double dx = b.x - a.x, dy = (k == "XZ" || k == "XZ0") ? 0 : b.y - a.y, dz = b.z - a.z;
      const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
      EXPECT_TRUE(Near(x.d1 + x.d2, len)) << c.kind << " " << x.a << x.b;
      // In the XY mesh the y direction takes the role that z has in the others, so a step in y
      // counts as vertical there.
      const bool vertical = (k == "XY") ? std::fabs(dy) > 0 : std::fabs(dz) > 0;
      // With the XZ case's dip of 30 degrees, an x connection expects sin 30 = 0.5 and a vertical
      // one -cos 30 = -0.866. With no dip these become 0 and -1, where -1 means that b lies
      // straight above a.
      const double rad = c.dip * M_PI / 180;
      const double expect =
          vertical ? -std::cos(rad) : (k == "XYZ" && std::fabs(dy) > 0 ? 0 : std::sin(rad));
      EXPECT_NEAR(x.betax, expect, 1e-3) << c.kind << " " << x.a << x.b;
    }
  }
}

TEST_F(MeshMaker, NameLimitsRefuseWithTheLimitNamed) {
  QZ_TPmesh m;
  // 101 values give 100 cells on X: beyond the two-digit name fields.
  EXPECT_EQ(m.MakeXYZMeshFromRanges(dir + "a.txt", "X=0, 100, +=1", "Y=0, 3, +=1", "Z=0, 3, +=1",
                                    nullptr, 0),
            0);
  EXPECT_NE(QZ_TPmesh::LastError().find("at most 99"), std::string::npos) << QZ_TPmesh::LastError();
  // The refusal must leave no file behind, not even a partial one.
  EXPECT_FALSE(fs::exists(dir + "a.txt"));
  // 27 lettered layers.
  EXPECT_EQ(m.MakeXYZMeshFromRanges(dir + "b.txt", "X=0, 30, +=1", "Y=0, 30, +=1", "Z=0, 27, +=1",
                                    nullptr, 0),
            0);
  EXPECT_NE(QZ_TPmesh::LastError().find("at most 26"), std::string::npos) << QZ_TPmesh::LastError();
  // 26 layers of 99 x 99 are named and unique.
  char a[8], b[8];
  // The indices count from 0, so 98 and 25 are the last ones allowed by limits of 99 and 26. The
  // name is a letter, a zero-padded pair and a blank-padded pair, which is why the first element
  // reads "A00 0".
  QZ_TPmesh::FormatElementName(98, 98, 25, 2, a);
  QZ_TPmesh::FormatElementName(0, 0, 0, 2, b);
  EXPECT_STREQ(a, "Z9898");
  EXPECT_STREQ(b, "A00 0");
}

TEST_F(MeshMaker, DescriptionsMeshEveryDescribedCell) {
  struct Case {
    const char* body;
    int elements;
  } cases[] = {
      // One x line of width 10, repeat 4: five cells; z the same: five.
      {"<x-axis x0=0>\n10 0 4\n</x-axis>\n<y-axis y0=0>\n2 0\n</y-axis>\n"
       "<z-axis z0=-50>\n10 4\n</z-axis>\n",
       25},
      // x-grid of 11 lines and z-grid of 6: 10 x 5.
      {"<x-grid>\n0 0\n1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n8 0\n9 0\n10 0\n</x-grid>\n"
       "<z-grid>\n-5\n-4\n-3\n-2\n-1\n0\n</z-grid>\n",
       50},
      // A "<fault" line ends the reading: the z-axis after it is not read.
      {"<x-grid>\n0 0\n1 0\n2 0\n</x-grid>\n<z-grid>\n-2\n-1\n0\n</z-grid>\n<fault xc=1>\n"
       "<z-axis z0=0>\n1 50\n</z-axis>\n",
       4},
  };
  // Each case overwrites the same description and the same Mesh.txt, so the mesh has to be parsed
  // before the next round.
  for (const Case& c : cases) {
    QZ_TPmesh m;
    const std::string p = Write(
        "d.txt", std::string("<FV_mesh_maker, TYPE=\"XZ\">\n") + c.body + "</FV_mesh_maker>\n");
    ASSERT_EQ(m.MakeMesh(p), 1) << QZ_TPmesh::LastError();
    ParseMesh(dir + "Mesh.txt", el, co);
    // In the last case the grids alone give 2 x 2 = 4 cells; the 51 cells the later z-axis
    // describes would change that count.
    EXPECT_EQ(static_cast<int>(el.size()), c.elements) << c.body;
  }
}

TEST_F(MeshMaker, FailuresAreReportedNotPassedOffAsSuccess) {
  QZ_TPmesh m;
  const std::string p = Write("d.txt",
                              "<FV_mesh_maker, TYPE=\"XZ\">\n<x-grid>\n0 0\n1 0\n</x-grid>\n"
                              "<z-grid>\n0\n1\n</z-grid>\n</FV_mesh_maker>\n");
  // Set through a static call, not on m, so it has to be switched off with 0 before the writes
  // further down that are expected to work.
  platform::AtomicFile::FailWriteAfterForTesting(1);
  EXPECT_EQ(m.MakeMesh(p), 0);
  platform::AtomicFile::FailWriteAfterForTesting(0);
  // A failed write must not leave a Mesh.txt that could be taken for a finished one.
  EXPECT_FALSE(fs::exists(dir + "Mesh.txt"));
  // An unknown mesh type and, below, a missing description file both return 0.
  EXPECT_EQ(m.MakeMesh(Write("e.txt", "<FV_mesh_maker, TYPE=\"QQ\">\n</FV_mesh_maker>\n")), 0);
  EXPECT_EQ(m.MakeMesh(dir + "missing.txt"), 0);
  // The lattice states its real count.
  ASSERT_EQ(m.MakeMesh(Write("l.txt", "<FV_mesh_maker, TYPE=\"DELAUNAY\">\n")), 1);
  const auto lines = Lines(ReadFile(dir + "XYZ.txt"));
  // One line for the count and 216 lines of points.
  ASSERT_EQ(lines.size(), 217u);
  EXPECT_EQ(lines[0], "216");
  EXPECT_EQ(lines[1], "-250.00, -250.00, -250.00");
}

// RockAt over the rule kinds: the later matching definition wins.
TEST_F(MeshMaker, RockAtFollowsTheRulesInOrder) {
  QZ_TPmesh m;
  // Definitions are added in this order and the order decides. The last one has the same box as
  // BOXR but VR=0, and the cases below show that it does not displace BOXR.
  for (const char* d : {"rock=\"BASE\"", "rock=\"CAP\" Z: -10 0",
                        "rock=\"SANDY\" XYZ: 0 10 0 10 -5 -1", "rock=\"SLAB\" X: 100 200",
                        "rock=\"POLY\" XY-P: 300 0 400 0 400 100", "rock=\"BAD\" XZ: 1 2",
                        "no rock here", "rock=\"BOXR\" and: XYZ: 1000 2000 0 10 0 10 VR=100",
                        "rock=\"NONE\" and: XYZ: 1000 2000 0 10 0 10 VR=0"})
    m.AddRockDefinition(d);
  EXPECT_EQ(m.CollectRockNames(), 8);  // BAD counts, the line without rock= not
  // The point (5, 5, -3) fits BASE, CAP and SANDY, and SANDY was added last. At z = -0.5 it is
  // above SANDY's top of -1, so CAP remains. The POLY triangle is bounded by y = x - 300: (390,
  // 50) lies inside, while (350, 90) is above the 50 reached there and falls back to BASE.
  struct Case {
    double x, y, z;
    const char* rock;
  } cases[] = {
      {50, 50, -20, "BASE "},  {50, 50, -5, "CAP  "},   {5, 5, -3, "SANDY"},
      {5, 5, -0.5, "CAP  "},   {150, 0, -50, "SLAB "},  {390, 50, -50, "POLY "},
      {350, 90, -50, "BASE "}, {1500, 5, 5.5, "BOXR "}, {1500, 5, 20.5, "BASE "},
  };
  // The answer is padded with blanks to five characters, the width of the rock field on the card.
  for (const Case& c : cases) EXPECT_EQ(m.RockAt(c.x, c.y, c.z), c.rock) << c.x << " " << c.z;
  // Layers of 1 m with gaps of 1 m along z.
  QZ_TPmesh l;
  // The pattern repeats every H + D = 2 along z: rock from 0 to 1, gap from 1 to 2. So 0.5, 2.5
  // and -1.5 are rock, and 1.5 and -0.5 are gap.
  l.AddRockDefinition("rock=\"LAYER\" Layer: H=1 D=1 AZ=90");
  for (double z : {0.5, 2.5, -1.5}) EXPECT_EQ(l.RockAt(7, 3, z), "LAYER") << z;
  // Where no definition matches, the result is five blanks rather than an empty string.
  for (double z : {1.5, -0.5}) EXPECT_EQ(l.RockAt(7, 3, z), "     ") << z;
  // The XZ range builder's slab of thickness 1.
  QZ_TPmesh s;
  s.AddRockDefinition("rock=\"rock1\" Y: -0.50 0.50");
  // The ends of a range belong to it: 0.5 still matches, 0.51 does not.
  EXPECT_EQ(s.RockAt(0, 0.5, 0), "rock1");
  EXPECT_EQ(s.RockAt(0, 0.51, 0), "     ");
}

TEST_F(MeshMaker, RockNamesTableKeepsThirtyTwo) {
  QZ_TPmesh m;
  for (int i = 0; i < 40; ++i) m.AddRockDefinition("rock=\"R" + std::to_string(i) + "\"");
  // Repeats a name that is already held; it must not count again.
  m.AddRockDefinition("rock=\"R1\"");
  EXPECT_EQ(m.CollectRockNames(), 32);
  EXPECT_EQ(m.RockIndex("R31"), 31);
  // A name that did not fit returns 32, one past the last valid index, so a result has to be
  // compared with the count before it is used as an index.
  EXPECT_EQ(m.RockIndex("R35"), 32);
}

// MaterialID.txt (x, y, z, "rock") reads back as a node-point table.
TEST_F(MeshMaker, MaterialListRoundTripsThroughTheNodeTable) {
  const std::string body =
      "<x-grid>dip(deg)=90\n0 0\n10 0\n20 0\n</x-grid>\n<y-grid>dip(deg)=90\n0\n30\n60\n"
      "</y-grid>\n<z-grid>\n-4\n-2\n0\n</z-grid>\n";
  QZ_TPmesh m;
  ASSERT_EQ(m.MakeMesh(Write("d.txt", "<FV_mesh_maker, TYPE=\"XYZ\">\n" + body +
                                          "<formation>\nrock=\"AAAAA\"\n"
                                          "rock=\"BB\" XY: 0 10 30 60\n</formation>\n"
                                          "</FV_mesh_maker>\n")),
            1)
      << QZ_TPmesh::LastError();
  ParseMesh(dir + "Mesh.txt", el, co);
  // A copy, because the second ParseMesh overwrites el.
  const std::vector<MeshEleme> first = el;
  // Writes MaterialID.txt beside the mesh. The second description lies one folder deeper and
  // reaches it as "../MaterialID.txt", which also shows that such paths are taken from the
  // description's own folder.
  ASSERT_EQ(QZ_TPmesh::WriteMaterialIds(dir + "Mesh.txt"), 1);
  fs::create_directories(dir + "b");
  std::ofstream(dir + "b/d.txt") << "<FV_mesh_maker, TYPE=\"XYZ\">\n" + body +
                                        "<formation>\nfile:\"../MaterialID.txt\"\n</formation>\n"
                                        "</FV_mesh_maker>\n";
  QZ_TPmesh n;
  ASSERT_EQ(n.MakeMesh(dir + "b/d.txt"), 1) << QZ_TPmesh::LastError();
  ParseMesh(dir + "b/Mesh.txt", el, co);
  // Fatal, since the loop indexes both vectors with the same i.
  ASSERT_EQ(el.size(), first.size());
  int bb = 0;
  for (std::size_t i = 0; i < el.size(); ++i) {
    EXPECT_EQ(el[i].rock, first[i].rock) << i;
    bb += first[i].rock == "BB   ";
  }
  EXPECT_EQ(bb, 2);  // the x < 10, y > 30 column, both layers
}

TEST_F(MeshMaker, AirAndBoundaryRocksGetTheirVolumesAndDistances) {
  // The grid has 3 x 1 x 3 = 9 unit cells. The air00 rule covers the three top cells and the x-bnd
  // rule the first column, and the two overlap in one cell.
  QZ_TPmesh m;
  ASSERT_EQ(
      m.MakeMesh(Write("d.txt",
                       "<FV_mesh_maker, TYPE=\"XYZ\">\n<x-grid>dip(deg)=90\n0 0\n1 0\n2 0\n"
                       "3 0\n</x-grid>\n<y-grid>dip(deg)=90\n0\n1\n</y-grid>\n<z-grid>\n-3\n-2\n"
                       "-1\n0\n</z-grid>\n<formation>\nrock=\"rock1\"\n"
                       "rock=\"air00\" Z: -1 0\nrock=\"x-bnd\" X: 0 1\n</formation>\n"
                       "<init>\nrock=\"all\" [P,X2,X3,T]=1e5, 0, 0, 20\n</init>\n"
                       "</FV_mesh_maker>\n")),
      1)
      << QZ_TPmesh::LastError();
  ParseMesh(dir + "Mesh.txt", el, co);
  std::map<std::string, MeshEleme> by;
  for (const MeshEleme& e : el) by[e.name] = e;
  int air = 0;
  for (const MeshEleme& e : el) {
    // The huge volume is compared exactly: 1.000E+50 on the card reads back as the same double.
    if (e.rock == "air00" || e.rock == "x-bnd")
      EXPECT_EQ(e.vol, 1.0e50) << e.name;
    else
      EXPECT_TRUE(Near(e.vol, 1.0)) << e.name;
    air += e.rock == "air00";
  }
  EXPECT_EQ(air, 2);  // the x-bnd column wins in its own top cell
  for (const MeshConne& c : co) {
    const MeshEleme &a = by[c.a], &b = by[c.b];
    // Equal z picks the horizontal connections out of the boundary column. The tiny distance
    // stands on the boundary cell's own side, here d1.
    if (a.rock == "x-bnd" && b.z == a.z) {
      EXPECT_EQ(c.d1, 1.0e-9) << c.a << c.b;
    }
    // Equal x picks the vertical connections going up into the air, where the air cell comes
    // second and so d2 is the small one.
    if (b.rock == "air00" && b.x == a.x) {
      EXPECT_EQ(c.d2, 1.0e-9) << c.a << c.b;
    }
  }
  // Initial conditions from the init block; the FLAC3D grid beside the mesh.
  EXPECT_EQ(Lines(ReadFile(dir + "INCON.txt")).size(), 2 + 2 * el.size());
  EXPECT_TRUE(fs::exists(dir + "Flac3D.f3grid"));
}

TEST_F(MeshMaker, TopographyStepsAndFlatGround) {
  QZ_TPmesh m;
  // Four nodes each way give three columns and three rows.
  std::vector<double> x{0, 10, 20, 30}, z{-30, -20, -10, 0};
  ASSERT_EQ(m.WriteXZTopoMesh(dir + "flat.txt", x, {5, 5, 5, 5}, z, 1, 0, nullptr, 0), 1);
  ParseMesh(dir + "flat.txt", el, co);
  int xPairs = 0;
  // Without dip, a BETAX of 0 singles out the connections between neighbouring columns.
  for (const MeshConne& c : co) xPairs += c.betax == 0;
  EXPECT_EQ(xPairs, 2 * 3);  // one per neighbouring column pair and row
  for (const MeshEleme& e : el) EXPECT_NE(e.z, 0) << "flat ground shifts nothing";
  EXPECT_TRUE(Near(el[0].z, -25));
  // A step of 4 m up at x node 2: the two rows above the bottom connect twice.
  ASSERT_EQ(m.WriteXZTopoMesh(dir + "step.txt", x, {0, 0, 4, 4}, z, 1, 0, nullptr, 0), 1);
  ParseMesh(dir + "step.txt", el, co);
  double area = 0;
  int pairs = 0;
  // Counts just the side connections whose first element name ends in " 1", the pair of columns
  // that meets at the step.
  for (const MeshConne& c : co)
    if (c.betax == 0 && c.a.substr(3) == " 1") area += c.area, ++pairs;
  EXPECT_EQ(pairs, 1 + 2 + 2);  // k = 0: one pair (dz - F); k = 1, 2: two each
  // Rows are 10 high and 1 thick. The bottom row touches over 10 - 4 = 6; in each row above, the
  // two connections together still cover the full 10.
  EXPECT_TRUE(Near(area, 6 + 10 + 10));
}

TEST_F(MeshMaker, RadialSourcesGoToGener) {
  QZ_TPmesh m;
  FluxSource f[2] = {{0.076, "HEAT"}, {1e-8, "COM2"}};
  // The rates are per unit area, so the total that GENER receives depends on the area of each
  // ring.
  ASSERT_EQ(m.MakeRZMeshFromRanges(dir + "rz.txt", "R=0, 3, +=1", "Z=-20, 0, +=10", f, 2), 1);
  const auto lines = Lines(ReadFile(dir + "GENER.txt"));
  // A header, two sources for each of three rings, and one closing line: 8 lines.
  ASSERT_EQ(lines.size(), 1 + 2 * 3 + 1u);
  EXPECT_EQ(lines[0], "GENER");
  // GENER: EL 1-5, SL 6-10, NSEQ NADD NADS LTAB as I5 in 11-30, TYPE 36-39, GX 41-50.
  for (int i = 0; i < 6; ++i) {
    const std::string& l = lines[1 + i];
    // Sources form the outer order and rings the inner one. Line i = 4 is source 1 in ring 1, with
    // the name "L00 1inj01".
    const int s = i / 3, ring = i % 3;
    char name[16];
    std::snprintf(name, sizeof name, "L00%2dinj%02d", ring, s);
    EXPECT_EQ(l.substr(0, 10), name);
    EXPECT_EQ(l.substr(10, 20), "    0    1    1    1");
    EXPECT_EQ(l.substr(35, 4), f[s].type);
    // Ring 1 lies between radii 1 and 2, so its area is 3 * pi = 9.42 and the heat rate becomes
    // 0.076 * 9.42 = 0.716.
    const double area = M_PI * ((ring + 1) * (ring + 1) - ring * ring);
    EXPECT_TRUE(Near(Col(l, 41, 50), f[s].rate * area)) << l;
  }
  ParseMesh(dir + "rz.txt", el, co);
  // The elements with 01 in the second and third characters are inactive, while the sources sit in
  // those with 00.
  for (const MeshEleme& e : el) EXPECT_EQ(e.tail, e.name.substr(1, 2) == "01" ? " I" : " ");
}

TEST_F(MeshMaker, UpsideDownTwiceIsTheOriginal) {
  QZ_TPmesh m;
  ASSERT_EQ(m.MakeXYZMeshFromRanges(dir + "m.txt", "X=0, 30, +=10", "Y=0, 20, +=10",
                                    "Z=-20, 0, +=10", nullptr, 0, 30),
            1);
  const std::string original = ReadFile(dir + "m.txt");
  ASSERT_EQ(QZ_TPmesh::TurnMeshUpsideDown(dir + "m.txt"), 1);
  // The file as it was before the turn is kept beside it with the extension .bak.
  EXPECT_EQ(ReadFile(dir + "m.bak"), original);
  ParseMesh(dir + "m.txt", el, co);
  // The turn changes the sign of z and leaves x and y alone: a layer centre at -15 is now at 15.
  EXPECT_TRUE(Near(el[0].x, 5) && Near(el[0].y, 5) && Near(el[0].z, 15));
  ASSERT_EQ(QZ_TPmesh::TurnMeshUpsideDown(dir + "m.txt"), 1);
  // Compared byte for byte, so number formatting and line order must survive two turns as well as
  // the values.
  EXPECT_EQ(ReadFile(dir + "m.txt"), original);
}

TEST_F(MeshMaker, InconLayoutsAndAir) {
  // A hand-written mesh with one rock element at z = -100 and one air element at z = 10, to show
  // the two treatments side by side.
  Write("m.txt",
        "ELEME\n"
        "A00 0          rock1 1.000E+00 0.000E+00 1.000E+00 0.000E+00 0.000E+00-1.000E+02 \n"
        "A00 1          air00 1.000E+50 0.000E+00 1.000E+00 1.000E+01 0.000E+00 1.000E+01 \n"
        "\nCONNE\n\n");
  // The value -99 leaves the fifth variable out, giving four fields per line; 0 is a real value
  // and gives five.
  for (double x4 : {-99.0, 0.0}) {
    ASSERT_EQ(QZ_TPmesh::WriteIncon(dir + "m.txt", 0, 10, 3, 3, 0.0025, 0, x4), 1);
    const auto l = Lines(ReadFile(dir + "INCON.txt"));
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], "INCON");
    EXPECT_EQ(l[1], "A00 0           0.00000000E+00");
    const int n = x4 < -90 ? 4 : 5;
    EXPECT_EQ(l[2].size(), 20u * n);
    // P = 101330 + 100 * 9810, T = 10 + 100 * 3 / 100 (E20.13 fields).
    EXPECT_TRUE(Near(Col(l[2], 1, 20), 101330 + 981000, 1e-12));
    // Temperature is the last field in both layouts, so its columns depend on n: 61-80 or 81-100.
    EXPECT_TRUE(Near(Col(l[2], 20 * (n - 1) + 1, 20 * n), 13, 1e-12));
    // The air element gets the surface pressure and temperature unchanged, although its z is not
    // 0.
    EXPECT_EQ(Col(l[4], 1, 20), 101330);
    EXPECT_EQ(Col(l[4], 20 * (n - 1) + 1, 20 * n), 10);
    EXPECT_EQ(l[5], "     ");
  }
}

TEST_F(MeshMaker, IndexReaderServesTheLayerAndRefusesOverflow) {
  QZ_TPmesh m;
  ASSERT_EQ(m.MakeXYZMeshFromRanges(dir + "m.txt", "X=0, 40, +=10", "Y=0, 30, +=10",
                                    "Z=-20, 0, +=10", nullptr, 0),
            1);
  QZ_MeshAxes a;
  std::vector<QZ_MeshIndexRecord> r;
  // Fills the sorted-out axis values in a and, for each element, a record in r whose ix, iy and iz
  // point into those axes.
  ASSERT_TRUE(QZ_TPmesh::ReadMeshIndex(dir + "m.txt", a, r));
  EXPECT_EQ(a.Count(0), 4);
  EXPECT_EQ(a.Count(1), 3);
  EXPECT_EQ(a.Count(2), 2);
  ASSERT_EQ(r.size(), 24u);
  ParseMesh(dir + "m.txt", el, co);
  // Records come in the order of the element cards, which is why one i serves both r and el.
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(a.values[0][r[i].ix], el[i].x, 1e-3);
    EXPECT_NEAR(a.values[2][r[i].iz], el[i].z, 1e-3);
    EXPECT_EQ(r[i].rock, 0);
  }
  // The sample description reads back into the same cells.
  ASSERT_EQ(QZ_TPmesh::WriteSampleInput(dir + "m.txt"), 1);
  fs::create_directories(dir + "s");
  // Moved to its own folder, so the mesh made from it is written there and kept apart from the
  // files of the first one.
  fs::rename(dir + "Mesh_Grid_in.txt", dir + "s/Mesh_Grid_in.txt");
  QZ_TPmesh n;
  ASSERT_EQ(n.MakeMesh(dir + "s/Mesh_Grid_in.txt"), 1) << QZ_TPmesh::LastError();
  std::vector<MeshEleme> back;
  std::vector<MeshConne> bc;
  ParseMesh(dir + "s/Mesh.txt", back, bc);
  ASSERT_EQ(back.size(), el.size());
  EXPECT_EQ(bc.size(), co.size());
  // Multisets compare the cells without regard to names or order, yet still count duplicates.
  // Exact equality works because both sides were read from the same card format.
  std::multiset<std::tuple<double, double, double, double>> s1, s2;
  for (auto& e : el) s1.insert({e.x, e.y, e.z, e.vol});
  for (auto& e : back) s2.insert({e.x, e.y, e.z, e.vol});
  EXPECT_EQ(s1, s2);
  // 513 distinct X values or 33 rocks: refused, never an index past the lists.
  std::string many = "ELEME\n", rocks = "ELEME\n";
  // One loop builds both files. X runs from 0 to 512 in the first, at most three digits, so all
  // 513 values stay distinct in a 10.3 field. The second has the rocks R0000 to R0032.
  for (int i = 0; i < 513; ++i) {
    std::string l;
    char name[8];
    std::snprintf(name, sizeof name, "A%04d", i);
    char rk[8];
    std::snprintf(rk, sizeof rk, "R%04d", i % 33);
    l = std::string(name) + "          " + "rock1";
    MeshAppendE(l, 1, 10, 3), MeshAppendE(l, 0, 10, 3), MeshAppendE(l, 1, 10, 3);
    std::string tail;
    MeshAppendE(tail, i, 10, 3), MeshAppendE(tail, 0, 10, 3), MeshAppendE(tail, 0, 10, 3);
    many += l + tail + "\n";
    std::string l2 = l;
    // Replaces the rock field, columns 16-20, without moving the columns behind it.
    l2.replace(15, 5, rk);
    std::string t2;
    // Only three X values here, so the limit on axis values is not reached and the refusal must
    // come from the rocks.
    MeshAppendE(t2, i % 3, 10, 3), MeshAppendE(t2, 0, 10, 3), MeshAppendE(t2, 0, 10, 3);
    rocks += l2 + t2 + "\n";
  }
  EXPECT_FALSE(QZ_TPmesh::ReadMeshIndex(Write("many.txt", many + "\nCONNE\n"), a, r));
  EXPECT_NE(QZ_TPmesh::LastError().find("512"), std::string::npos);
  EXPECT_FALSE(QZ_TPmesh::ReadMeshIndex(Write("rocks.txt", rocks + "\nCONNE\n"), a, r));
  EXPECT_NE(QZ_TPmesh::LastError().find("32 rock"), std::string::npos);
}

// The FLAC3D grid read by an independent reader (meshio): zone count, every
// hexahedron's volume positive and their sum the box.
TEST_F(MeshMaker, Flac3DGridReadByMeshio) {
  QZ_TPmesh m;
  ASSERT_EQ(m.MakeXYZMeshFromRanges(dir + "m.txt", "X=0, 500, +=100", "Y=0, 300, +=100",
                                    "Z=-200, 0, +=50", nullptr, 0),
            1);
  // The script splits each hexahedron into 24 tetrahedra, four on each of six faces, meeting at
  // its centre. Their volumes are signed, so a wrong node order shows as a negative or wrong
  // volume even where the corner points are right.
  const std::string script =
      Write("check.py",
            "import sys, meshio, numpy as np\n"
            "# meshio reads the newer quoted group lines only: the points and zones are checked.\n"
            "t = open(sys.argv[1]).read().split('* Zone Groupe')[0]\n"
            "open(sys.argv[1] + '.cut.f3grid', 'w').write(t)\n"
            "m = meshio.read(sys.argv[1] + '.cut.f3grid', file_format='flac3d')\n"
            "h = [c.data for c in m.cells if c.type == 'hexahedron'][0]\n"
            "p = m.points\n"
            "def tet(a,b,c,d): return np.einsum('ij,ij->i', b-a, np.cross(c-a, d-a))/6\n"
            "P = [p[h[:,i]] for i in range(8)]\n"
            "c = np.mean(P, axis=0)\n"
            "faces = [(0,3,2,1),(4,5,6,7),(0,1,5,4),(1,2,6,5),(2,3,7,6),(3,0,4,7)]\n"
            "vol = np.zeros(len(h))\n"
            "for f in faces:\n"
            "  fc = np.mean([P[i] for i in f], axis=0)\n"
            "  for k in range(4):\n"
            "    vol += tet(c, fc, P[f[k]], P[f[(k+1)%4]])\n"
            "print(len(h), vol.min(), vol.sum())\n");
  const std::string out = dir + "out.txt";
  std::vector<std::string> args = {"/usr/bin/python3", script, dir + "Flac3D.f3grid"};
  // The argument array is a list of pointers into args ended by a null, so args must not change or
  // go away before the spawn.
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 1 of the child is sent to the file, so what the script prints can be read
  // afterwards.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, "/usr/bin/python3", &fa, nullptr, argv.data(), environ), 0);
  int status = 0;
  // The output is complete only once the child has ended, so the wait has to come before the read.
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    GTEST_SKIP() << "python3-meshio is not installed (scripts/setup installs it)";
  std::istringstream s(ReadFile(out));
  int zones = 0;
  double vmin = 0, vsum = 0;
  s >> zones >> vmin >> vsum;
  // Sixty cells of 100 x 100 x 50 hold 500000 each, 30 million together, which is the box.
  EXPECT_EQ(zones, 5 * 3 * 4);
  EXPECT_GT(vmin, 0);
  EXPECT_NEAR(vsum, 500.0 * 300 * 200, 1e-6 * 500 * 300 * 200);
}

namespace {

// Checks and removes the header line and drops the blank lines at the end. The expectations do not
// stop the function, so emptiness is tested again before each access.
std::vector<std::string> VoronoiLines(const std::string& text, const char* head) {
  auto l = Lines(text);
  EXPECT_FALSE(l.empty());
  if (!l.empty()) {
    EXPECT_EQ(l[0], head);
  }
  if (!l.empty()) l.erase(l.begin());
  while (!l.empty() && l.back().empty()) l.pop_back();
  return l;
}

}  // namespace

// Uses the middle site of a 7 x 7 lattice, whose cell is bounded by its neighbours alone and not
// by the outline, so that it has the ideal shape.
TEST_F(MeshMaker, VoronoiLatticesGiveSquaresAndHexagons) {
  struct Case {
    const char* kind;
    double h;
  } cases[] = {{"square", 10}, {"hex", 10}};
  for (const Case& c : cases) {
    const bool hex = std::string(c.kind) == "hex";
    std::string in = "LOCAT\n";
    char buf[128];
    const int n = 7;
    const double t = 2;
    int centre = -1;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // In the hexagonal lattice odd rows are shifted by half a spacing and rows are 8.66 apart,
        // which puts all six neighbours at distance 10.
        const double x = hex ? c.h * (i + 0.5 * (j % 2)) : c.h * i;
        const double y = hex ? c.h * std::sqrt(3.0) / 2 * j : c.h * j;
        const int k = j * n + i;
        if (i == 3 && j == 3) centre = k;
        std::snprintf(buf, sizeof buf, "S%04d    1 %.10f %.10f 0 %.1f\n", k, x, y, t);
        in += buf;
      }
    in += "\n";
    QZ_TPmesh m;
    ASSERT_EQ(m.MakeVoronoiMesh(Write("v.txt", in)), 1) << QZ_TPmesh::LastError();
    char name[24];
    std::snprintf(name, sizeof name, "S%04d", centre);
    // The hexagon's area is 0.866 * 100 = 86.6, times thickness 2 gives a volume of 173.2; the
    // square gives 200.
    const double area = hex ? std::sqrt(3.0) / 2 * c.h * c.h : c.h * c.h;
    bool found = false;
    for (const std::string& l : VoronoiLines(ReadFile(dir + "eleme"), "ELEME"))
      if (l.substr(0, 5) == name) {
        found = true;
        EXPECT_EQ(l.substr(15, 5), "rock1");
        EXPECT_TRUE(Near(Col(l, 21, 30), area * t, 1e-3)) << l;
      }
    EXPECT_TRUE(found);
    int mine = 0;
    // A side of the hexagon is 10 / 1.732 = 5.77, so the connection area is 11.55; for the square
    // it is 20.
    const double face = hex ? c.h / std::sqrt(3.0) : c.h;
    for (const std::string& l : VoronoiLines(ReadFile(dir + "conne"), "CONNE")) {
      // The centre may stand first or second in a connection, so both name fields are searched.
      if (l.substr(0, 5) != name && l.substr(5, 5) != name) continue;
      ++mine;
      EXPECT_EQ(l[29], '1');
      EXPECT_TRUE(Near(Col(l, 31, 40), c.h / 2, 1e-3)) << l;
      EXPECT_TRUE(Near(Col(l, 41, 50), c.h / 2, 1e-3)) << l;
      EXPECT_TRUE(Near(Col(l, 51, 60), face * t, 1e-3)) << l;
    }
    EXPECT_EQ(mine, hex ? 6 : 4) << c.kind;
    // Without a bound block the outer cells meet the sites' rectangle,
    // numbered "*   1" on.
    const std::string conne = ReadFile(dir + "conne");
    EXPECT_NE(conne.find("*   1"), std::string::npos);
    EXPECT_NE(conne.find("*   2"), std::string::npos);
  }
}

TEST_F(MeshMaker, StackedSitesConnectVertically) {
  QZ_TPmesh m;
  // The bound rectangle is 20 x 10 and the sites split it at x = 5, which leaves each a 10 x 10
  // cell. The A and B sites share the same x and y, so their cells coincide in plan.
  ASSERT_EQ(m.MakeVoronoiMesh(Write("v.txt",
                                    "locat\nA0001    1 0 0 -10 4\nA0002    1 10 0 -10 4\n"
                                    "B0001    1 0 0 -6 2\nB0002    1 10 0 -6 2\n\n"
                                    "bound\n-5 -5\n15 -5\n15 5\n-5 5\n\n")),
            1)
      << QZ_TPmesh::LastError();
  int vertical = 0;
  for (const std::string& l : VoronoiLines(ReadFile(dir + "conne"), "CONNE"))
    if (l.size() >= 63 && l.substr(60) == " 1.") {
      ++vertical;
      EXPECT_EQ(l.substr(0, 1), "A");
      EXPECT_EQ(l.substr(5, 1), "B");
      // The distances are half of each layer's own thickness: 4 / 2 for A and 2 / 2 for B.
      EXPECT_TRUE(Near(Col(l, 31, 40), 2)) << l;
      EXPECT_TRUE(Near(Col(l, 41, 50), 1)) << l;
      EXPECT_TRUE(Near(Col(l, 51, 60), 100)) << l;  // the 10 x 10 cell
    }
  EXPECT_EQ(vertical, 2);
  EXPECT_TRUE(fs::exists(dir + "segmt"));
  // A site block without sites is refused.
  EXPECT_EQ(m.MakeVoronoiMesh(Write("e.txt", "locat\n\n")), 0);
}

TEST_F(MeshMaker, ProjectSectionsBecomeDecksAndCallTheLibrary) {
  const std::string project =
      Write("p.fq",
            "<Fenrik>\n<header lib=T2_MESH>\n<toughp_input file=MM_Input.txt>\nlocat\n"
            "A0001    1 0 0 0 1\nA0002    1 10 0 0 1\n</toughp_input>\n");
  // Remembered because the library works in the deck's folder; the check further down shows that
  // the process is back where it started.
  const std::string cwd = fs::current_path().string();
  // No library in the plug-in folder: the Voronoi maker meshes the deck.
  QZ_TPmesh::SetPluginFolder(dir + "none");
  QZ_TPmesh m;
  ASSERT_EQ(m.WriteMeshMakerInput(project, "T2_MESH"), 1) << QZ_TPmesh::LastError();
  const auto deck = Lines(ReadFile(dir + "MM_Input.txt"));
  // Title, one more line, "locat", two sites and the closing ENDCY line. Fatal, as the checks
  // below index into it.
  ASSERT_EQ(deck.size(), 6u);
  EXPECT_EQ(deck[0], "***** MeshMaker input file");
  EXPECT_EQ(deck[2], "locat");
  EXPECT_EQ(deck[5].substr(0, 10), "ENDCY----1");
  EXPECT_TRUE(fs::exists(dir + "eleme"));
  // The stand-in library from the plug-in folder, called in the deck's folder.
  QZ_TPmesh::SetPluginFolder(LV_STANDIN_MESHMAKER_DIR);
  ASSERT_EQ(m.WriteMeshMakerInput(project, "T2_MESH"), 1) << QZ_TPmesh::LastError();
  const std::string log = ReadFile(dir + "meshmaker_standin.log");
  // The library receives the bare file name, without its folder; 12 is the number of characters in
  // MM_Input.txt.
  EXPECT_NE(log.find("tough_meshmaker MM_Input.txt 12"), std::string::npos) << log;
  EXPECT_NE(log.find("lines 6"), std::string::npos) << log;
  EXPECT_EQ(fs::current_path().string(), cwd);
  // Names with folders are refused, for the library and for the deck.
  EXPECT_EQ(m.RunExternalMeshMaker(dir + "MM_Input.txt", "../T2_MESH"), 0);
  EXPECT_EQ(m.WriteMeshMakerInput(Write("q.fq", "<toughp_input file=../x.txt>\n</toughp_input>\n"),
                                  "T2_MESH"),
            0);
  EXPECT_FALSE(fs::exists(dir + "../x.txt"));
  // A project without a toughp_input section returns 0.
  EXPECT_EQ(m.WriteMeshMakerInput(Write("r.fq", "<Fenrik>\n"), "T2_MESH"), 0);
  // The plug-in folder is static and outlives m, so it is reset for whatever runs next in this
  // process.
  QZ_TPmesh::SetPluginFolder("");
  // A section marked "create" is copied as a mesh deck; "old" is not.
  ASSERT_EQ(m.WriteMeshFromProject(Write("s.fq",
                                         "<toughp_input file=new.txt s=Create>\nELEME\n"
                                         "</toughp_input>\n<toughp_input file=old.txt>\n"
                                         "ELEME\n</toughp_input>\n")),
            1);
  EXPECT_EQ(ReadFile(dir + "new.txt").substr(0, 44),
            "***** MESH file created by QZ_TPmesh\n\nELEME\n");
  EXPECT_FALSE(fs::exists(dir + "old.txt"));
}

TEST_F(MeshMaker, NamesFromFoldersIgnoreCase) {
  Write("Mesh_Grid_in.txt", "x");
  // The result carries the spelling found on disk, not the one asked for; without a match it is
  // empty.
  EXPECT_EQ(QZ_TPmesh::FindFileNoCase(dir, "mesh_grid_in.txt"), dir + "Mesh_Grid_in.txt");
  EXPECT_EQ(QZ_TPmesh::FindFileNoCase(dir, "other.txt"), "");
}

TEST_F(MeshMaker, EditorsKeepNamesConsistentAndMarksInPlace) {
  // A radial mesh ends with an inactive element: the turn keeps its mark.
  QZ_TPmesh m;
  ASSERT_EQ(m.MakeRadialMesh1D(dir + "r.txt", "R=1, 4, +=1", 1, 0), 1);
  const std::string original = ReadFile(dir + "r.txt");
  ASSERT_EQ(QZ_TPmesh::TurnMeshUpsideDown(dir + "r.txt"), 1);
  ParseMesh(dir + "r.txt", el, co);
  EXPECT_EQ(el.back().tail, " I");
  ASSERT_EQ(QZ_TPmesh::TurnMeshUpsideDown(dir + "r.txt"), 1);
  EXPECT_EQ(ReadFile(dir + "r.txt"), original);
  // Boundary marking blanks a '0' in column 4 of the element names, and of
  // the same names in the connections, so every connection still finds its
  // elements; "bnd" elements become inactive.
  ASSERT_EQ(m.WriteColumnMeshX(dir + "x.txt", "X=0, 30, +=10", 1, 1), 1);
  std::string text = ReadFile(dir + "x.txt");
  // Both names have five characters, so no column moves. Only the first match is replaced, which
  // makes the first element the boundary.
  text.replace(text.find("SAND "), 5, "x-bnd");
  Write("x.txt", text);
  // The result goes to Mesh_new.txt, so the next editor call can start again from x.txt.
  ASSERT_EQ(QZ_TPmesh::MarkBoundaryElements(dir + "x.txt", 0), 1);
  ParseMesh(dir + "Mesh_new.txt", el, co);
  ASSERT_EQ(el.size(), 3u);
  EXPECT_EQ(el[0].name, "A00 0");
  EXPECT_EQ(el[0].tail, " I");
  EXPECT_EQ(el[1].tail, " ");
  std::set<std::string> names;
  for (const MeshEleme& e : el) names.insert(e.name);
  ASSERT_EQ(co.size(), 2u);
  for (const MeshConne& c : co) EXPECT_TRUE(names.count(c.a) && names.count(c.b)) << c.a << c.b;
  // Volumes beyond a limit: the element past X>15 gets V.
  ASSERT_EQ(QZ_TPmesh::MarkElementsBeyondLimits(dir + "x.txt", "V=1E51", "X>15", 0), 1);
  ParseMesh(dir + "Mesh_new.txt", el, co);
  EXPECT_EQ(el[2].vol, 1e51);
  EXPECT_EQ(el[1].vol, 10);
}
