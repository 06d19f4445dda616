// Coulomb project files: the two sample projects with every kind of source
// (fault count, chain links, domain, stress, receiver, sub-faults, surface
// load), a failed read that leaves the model as it was, reading twice, names
// relative to the project's folder, web projects that fetch nothing without
// consent, the one-line fault, finite-fault files beyond 1024 sub-faults, an
// elevation model before any projection, the chain tolerance, and the new
// receiver fault and vertical-fault profile.
#include <gtest/gtest.h>

#include <filesystem>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombProject.h"
#include "coulomb/LemHeaderSource.h"
#include "earth/Earth.h"
#include "faults/FaultCurved.h"
#include "faults/GeoProjMapper.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Portable.h"
#include "porepressure/SurfaceLoad.h"

namespace {
// Degrees to radians. The angles checked below on faults, stresses and the receiver are held in
// radians, while the project files give degrees.
constexpr double kProjectDeg = 3.141592653589793 / 180;
// The samples of the source tree (LV_TEST_DATA names <source>/tests/data).
const std::string kSamples =
    std::filesystem::path(LV_TEST_DATA).parent_path().parent_path().string() + "/samples/coulomb/";

// The stream is a temporary, so the file is flushed and closed when the statement ends and a
// reader can open it on the next line. Binary mode keeps the line ends as written. An existing
// file is replaced, which the loops that reuse one file name rely on.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Gives a project from its first line through the receiver line and leaves the project open: the
// caller appends its sources and then kTail. mapLines lands inside the map block after the centre,
// so an empty argument gives a map with no projection at all.
std::string Head(const std::string& mapLines = "") {
  return "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb version=\"1.0\">\n"
         "<project no=1>\n<memo>\n<title>T</title>\n<author>A</author>\n</memo>\n<map>\n"
         "<center lo=138.0, la=36.0></center>\n" +
         mapLines +
         "</map>\n<regional_stress>\n<sigma-1 az=0, ad=0, stress=30MPa>\n"
         "<sigma-2 az=90, ad=0, stress=20MPa>\n<sigma-3 az=0, ad=90, stress=10MPa>\n"
         "</regional_stress>\n<receiver_fault strike=10, dip=80, rake=90, h=5km, friction=0.5>\n";
}
// Opens a projection block without its closing tag. The last test appends the tag itself, the
// others pass the text to Head as it stands.
const char* kUtm =
    "<projection utm>\n<we-range lo_w=137.5, lo_e=138.5, lo_line=0.5>\n"
    "<sn-range la_s=35.5, la_n=36.5, la_line=0.5>\n";
const char* kTail = "</project>\n</Lunavex_Coulomb>\n";

TEST(CoulombProject, StrikeSlipSampleHoldsEveryPlaneSource) {
  QZ_Coulomb c;
  std::string error;
  // An assertion, not an expectation: everything below indexes into faults and loads that exist
  // only after a good read.
  ASSERT_EQ(c.LoadProject(kSamples + "strike_slip.xml", &error), 1) << error;
  EXPECT_EQ(c.projectPath, kSamples + "strike_slip.xml");
  EXPECT_EQ(c.author, "Lunavex sample");
  // Two block segments, a one-line fault, two lines of a csv file and the
  // parent of a finite-fault file.
  ASSERT_EQ(c.FaultCount(), 6);
  EXPECT_EQ(c.SurfaceLoadCount(), 1);
  // Segments that come from one block or one csv file are linked in both directions. The chain has
  // to end at fault 1, or the one-line fault after it would count as a further segment of the same
  // trace.
  EXPECT_EQ(c.GetFault(0)->nextPatch, c.GetFault(1));
  EXPECT_EQ(c.GetFault(1)->prevPatch, c.GetFault(0));
  EXPECT_EQ(c.GetFault(1)->nextPatch, nullptr);
  EXPECT_EQ(c.GetFault(3)->nextPatch, c.GetFault(4));  // the csv file's two lines
  EXPECT_NEAR(c.GetFault(0)->slip.rake, 180 * kProjectDeg, 1e-6);
  EXPECT_NEAR(c.GetFault(1)->slip.amount, 1.5, 1e-6);
  EXPECT_EQ(c.GetFault(2)->name, "R1 receiver trace");
  EXPECT_EQ(c.GetFault(2)->index, 1);
  EXPECT_EQ(c.GetFault(2)->isReceiver, 1);
  EXPECT_EQ(c.GetFault(2)->isSource, 0);
  EXPECT_EQ(c.GetFault(4)->name, "S2 east branch");
  // A finite-fault file counts as one fault in FaultCount. Its four patches hang below the parent
  // and carry their own slip and centre, with z in metres and negative downwards.
  const QZ_FaultPatch* ff = c.GetFault(5);
  EXPECT_EQ(ff->name, "Deep afterslip patch");
  ASSERT_EQ(ff->subCount, 4);
  EXPECT_EQ(ff->subPatches[1].name, "Sub(1)");
  EXPECT_NEAR(ff->subPatches[1].slip.amount, 0.3, 1e-6);
  EXPECT_NEAR(ff->subPatches[2].centre.z, -9000, 1);
  // Domain, projection, stress and receiver.
  ASSERT_NE(c.GetProjection(), nullptr);
  // The projection pointer refers to the object held by geoMapper and has to follow it when a
  // project is read. The cast lets the two be compared as pointers to the same base class.
  EXPECT_EQ(c.projection, static_cast<const QZ_LonLatMapper*>(c.geoMapper.get()));
  EXPECT_DOUBLE_EQ(c.domain.xmin, -45000);
  EXPECT_DOUBLE_EQ(c.domain.ymax, 44000);
  EXPECT_EQ(c.domain.nx, 61);
  EXPECT_EQ(c.domain.nz, 11);
  EXPECT_EQ(c.domain.mapScale, 500000);
  EXPECT_DOUBLE_EQ(c.domain.lineSpacing, 0.25);
  EXPECT_EQ(c.domain.terrainShown, 1);
  // Stresses are in Pa, so 40e6 is 40 MPa.
  EXPECT_NEAR(c.regional[0].magnitude, 40e6, 1);
  EXPECT_NEAR(c.regional[1].inclination, 90 * kProjectDeg, 1e-9);
  EXPECT_NEAR(c.receiver.rake, 180 * kProjectDeg, 1e-9);
  EXPECT_DOUBLE_EQ(c.receiver.depth, 7.5);
  EXPECT_DOUBLE_EQ(c.receiver.friction, 0.4);
  // The inline surface load with its history.
  const QZ_SurfLoad& s = *c.surfaceLoads[0];
  EXPECT_EQ(s.name, "Valley pond");
  EXPECT_EQ(s.cells.size(), 4u);
  ASSERT_EQ(s.history.size(), 3u);
  EXPECT_NEAR(s.history[1].time - s.history[0].time, 90, 1e-9);
  // Day 45 lies halfway between the first two history entries, 90 days apart, so the level has to
  // be worked out between them and cannot be looked up.
  EXPECT_DOUBLE_EQ(s.LevelAtTime(s.history[0].time + 45), 125);
}

TEST(CoulombProject, ThrustSampleHoldsCurvedSourcesAndAReferencedLoad) {
  QZ_Coulomb c;
  std::string error;
  ASSERT_EQ(c.LoadProject(kSamples + "thrust.xml", &error), 1) << error;
  ASSERT_EQ(c.FaultCount(), 3);
  const QZ_FaultPatch& thrust = *c.GetFault(0);
  EXPECT_EQ(thrust.index, 3);
  ASSERT_EQ(thrust.subCount, 6);
  EXPECT_NEAR(thrust.subPatches[4].slip.amount, 2.0, 1e-6);
  // The curved kinds are told apart by their class, so the casts check that the reader built the
  // right type and not a plain patch with similar numbers.
  EXPECT_NE(dynamic_cast<const QZ_FaultCurved*>(c.GetFault(1)), nullptr);
  const auto* twoDip = dynamic_cast<const QZ_FaultCurved_2Dip*>(c.GetFault(2));
  ASSERT_NE(twoDip, nullptr);
  EXPECT_EQ(twoDip->isReceiver, 1);
  // The area gives the metric box; the scale follows from it.
  EXPECT_EQ(c.GetProjection()->Name(), QZ_GeoProj_LambertAEA(140.5, 37.9).Name());
  EXPECT_GT(c.domain.xmax - c.domain.xmin, 80000);
  EXPECT_GT(c.domain.ymax - c.domain.ymin, 80000);
  EXPECT_GT(c.domain.mapScale, 0);
  EXPECT_FLOAT_EQ(c.GetProjection()->zScale, 2.0f);
  // The ground elevation is kept in two places, the earth model and the projection, and one read
  // has to set both to the same 200 m.
  EXPECT_FLOAT_EQ(c.GetEarth()->surfaceElevation, 200.0f);
  EXPECT_FLOAT_EQ(c.GetProjection()->GroundHeight, 200.0f);
  EXPECT_EQ(c.domain.demPath, kSamples + "terrain.lem");
  ASSERT_EQ(c.SurfaceLoadCount(), 1);
  const QZ_SurfLoad& s = *c.surfaceLoads[0];
  EXPECT_EQ(s.name, "Dam lake");
  EXPECT_EQ(s.keyLevelCount, 2);
  EXPECT_EQ(s.history.size(), 4u);
  EXPECT_EQ(s.cells.size(), 6u);
  // The load must use the very projection object of the model, so that its cells and the faults
  // lie in the same map coordinates.
  EXPECT_EQ(s.Projection(), c.projection);
}

TEST(CoulombProject, FailedReadLeavesTheModelAndASecondReadReplacesIt) {
  QZ_Coulomb c;
  const std::string sample = kSamples + "strike_slip.xml";
  ASSERT_EQ(c.LoadProject(sample), 1);
  // The address is kept as well as the count: a model that was rebuilt with equal contents would
  // still have six faults, but a different first one.
  const QZ_FaultPatch* first = c.GetFault(0);
  QTemporaryDir dir;
  const std::string bad = dir.path().toStdString() + "/bad.xml";
  // A root element with a memo but no project inside, so the file opens and is then refused for
  // its content. The missing file further down fails earlier, at opening.
  Write(bad, "<?xml version=\"1.0\" ?>\n<Lunavex_Coulomb>\n<memo>no project here</memo>\n");
  std::string error;
  EXPECT_EQ(c.LoadProject(bad, &error), 0);
  EXPECT_FALSE(error.empty());
  // The error argument is left out here, so a failure must also be handled when the caller wants
  // no text.
  EXPECT_EQ(c.LoadProject(dir.path().toStdString() + "/missing.xml"), 0);
  EXPECT_EQ(c.FaultCount(), 6);
  EXPECT_EQ(c.GetFault(0), first);
  EXPECT_EQ(c.SurfaceLoadCount(), 1);
  EXPECT_EQ(c.projectPath, sample);
  ASSERT_NE(c.GetProjection(), nullptr);
  // Reading the same project again gives the same model, not a doubled one.
  ASSERT_EQ(c.LoadProject(sample), 1);
  EXPECT_EQ(c.FaultCount(), 6);
  EXPECT_EQ(c.SurfaceLoadCount(), 1);
  // The static way in gives a new engine owned by the caller, or nullptr on failure, and does not
  // touch the model in c.
  auto opened = QZ_Coulomb::OpenProject(sample, &error);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->FaultCount(), 6);
  EXPECT_EQ(QZ_Coulomb::OpenProject(bad, &error), nullptr);
}

TEST(CoulombProject, NamesResolveAgainstTheProjectFolder) {
  QZ_Coulomb c;
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkpath("deep/parts"));
  // The first line of a csv file is its header; the second is the one fault that is expected
  // below.
  Write(root + "/deep/parts/lines.csv",
        "header\n1, 138.0,36.0,138.0,36.1,-10,0,90,180,1.0,0.0,0,1,1,\"L1 a\"\n");
  // The first name uses a backslash and must still be found below the project's folder on every
  // platform. The second names a file that does not exist: it adds no fault and must not make the
  // read fail.
  Write(root + "/deep/p.xml", Head(kUtm) + "<fault file=\"parts\\lines.csv\"></fault>\n" +
                                  "<fault file=\"nowhere.csv\"></fault>\n" + kTail);
  // The program's working folder is elsewhere.
  ASSERT_EQ(c.LoadProject(root + "/deep/p.xml"), 1);
  ASSERT_EQ(c.FaultCount(), 1);
  EXPECT_EQ(c.GetFault(0)->name, "L1 a");
}

TEST(CoulombProject, WebProjectsFetchNothingWithoutConsent) {
  // Both answers go through the same calls. A new recorder and a new project for each keep the
  // remembered answer of one pass out of the other.
  for (int answer : {platform::IDNO, platform::IDYES}) {
    platform::MessageRecorder rec;
    rec.Answer(answer);
    QZ_CoulombProject p;
    p.remote = true;
    p.folder = "https://example.org/projects/";
    QZ_CoulombProjectReader r(p);
    // An absolute path and a path that climbs out of the folder are turned down before the user is
    // asked, which is why no message has been recorded after these two calls.
    EXPECT_EQ(r.Resolve("/etc/passwd"), "");  // never outside the project's folder
    EXPECT_EQ(r.Resolve("../x.csv"), "");
    EXPECT_TRUE(rec.texts.empty());
    const std::string a = r.Resolve("faults.csv");
    const std::string b = r.Resolve("more.txt");
    // The answer to the first file also holds for the second, so two names give one question.
    EXPECT_EQ(rec.texts.size(), 1u);  // asked once per project
    if (answer == platform::IDYES) {
      EXPECT_EQ(a, "https://example.org/projects/faults.csv");
      EXPECT_EQ(b, "https://example.org/projects/more.txt");
    } else {
      EXPECT_EQ(a, "");
      // Four names were not followed: the two turned down without a question and the two declined
      // by the user.
      EXPECT_EQ(p.notFollowed.size(), 4u);
    }
  }
  // The default answer of a headless run is No.
  QZ_CoulombProject p;
  p.remote = true;
  p.folder = "https://example.org/";
  QZ_CoulombProjectReader r(p);
  EXPECT_EQ(r.Resolve("a.csv"), "");
}

TEST(CoulombProject, OneLineFault) {
  QZ_CoulombProject p;
  QZ_CoulombProjectReader r(p);
  // Fourteen fields and then the quoted name, which may hold blanks. The three flags 0, 1, 1
  // before the name come out as not a receiver, a source and visible.
  const char* full =
      "<fault csv>7, 138.0,36.0,138.1,36.1,-15,0,80,90,1.0,0.0,0,1,1,\"N12 with blank\"";
  EXPECT_EQ(r.ParseFaultLine(full), 1);
  ASSERT_EQ(p.faults.size(), 1u);
  const QZ_FaultPatch& f = *p.faults[0];
  EXPECT_EQ(f.name, "N12 with blank");
  // The index is the number inside the name, 12, and not the 7 that opens the line.
  EXPECT_EQ(f.index, 12);
  // Heights are given in km and stored in metres: -15 becomes -15000.
  EXPECT_FLOAT_EQ(f.bottomZ, -15000);
  EXPECT_NEAR(f.dip, 80 * kProjectDeg, 1e-6);
  EXPECT_EQ(f.isSource, 1);
  EXPECT_EQ(f.isReceiver, 0);
  EXPECT_EQ(f.isVisible, 1);
  // Twelve fields, so the flags for source and visibility are missing. The line is refused as a
  // whole and leaves no half-filled fault in the list.
  EXPECT_EQ(r.ParseFaultLine("<fault csv>7, 138.0,36.0,138.1,36.1,-15,0,80,90,1.0,0.0,0"), 0);
  EXPECT_EQ(p.faults.size(), 1u);
}

// A file of source blocks says what it held and was not read: a file that
// ends among its blocks, a fault line short of fields.
TEST(CoulombProject, SourceFilesSayWhatWasNotRead) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString() + "/";
  const std::string block =
      "  <fault>\n    <title>East branch</title>\n    <geometry>\n"
      "      <up_lft_corner unit=\"deg\">xl=140.2000, yl=35.9000</up_lft_corner>\n"
      "      <up_rgt_corner unit=\"deg\">xr=140.2000, yr=36.0500</up_rgt_corner>\n"
      "      <elevat-range unit=\"km\"> hb=-10.0, ht=0.0</elevat-range>\n"
      "      <dip unit=\"deg\">dip=90.0</dip>\n    </geometry>\n"
      "    <slip>rake=180.0, slip=1.000m</slip>\n    <type>source</type>\n"
      "    <visuable>yes</visuable>\n  </fault>\n";
  const std::string head = "<?xml version=\"1.0\"?>\n<Lunavex_Coulomb>\n<project>\n";
  const std::string line =
      "<fault csv>7, 138.0,36.0,138.1,36.1,-15,0,80,90,1.0,0.0,0,1,1,\"N12\"\n";
  // count is what ReadSourceBlocks returns and faults is what it really stored. They differ for
  // the xml files: whole.xml returns 3 for 2 faults. Code that needs the number of faults must
  // therefore take the size of the list.
  struct Case {
    const char* name;
    std::string text;
    int count;
    std::size_t faults;
    std::string notRead;
  } cases[] = {
      // The count takes the line after the two skipped ones as well.
      {"whole.xml", head + block + block + "</project>\n", 3, 2, ""},
      {"cut.xml", head + block + block.substr(0, block.size() / 2), 3, 2,
       "the file ends without its closing line: 2 fault(s) and 0 surface load(s) were read; the "
       "last one (\"East branch\") may be cut short"},
      {"short.xml", head + line + "<fault csv>7, 138.0,36.0\n" + "</project>\n", 3, 1,
       "a fault line with fewer than 14 fields"},
      {"lines.dat", "header\n" + line + "1, 2, 3\n" + line, 2, 2,
       "1 line(s) with fewer than 14 fault-line fields were skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(root + c.name, c.text);
    // A new project for each file, because the reader appends to the list and the faults of one
    // case would otherwise be counted in the next.
    QZ_CoulombProject p;
    QZ_CoulombProjectReader r(p);
    EXPECT_EQ(r.ReadSourceBlocks(root + c.name), c.count);
    EXPECT_EQ(p.faults.size(), c.faults);
    // An empty text means that nothing was left out. In cut.xml the second block is halved after
    // its title, so the cut fault is still stored and can be named in the message.
    EXPECT_EQ(r.BlocksNotRead(), c.notRead);
  }
}

TEST(CoulombProject, FiniteFaultFileKeeps1024AndTellsOnce) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/BIG.TXT";
  std::string text = "title=Big one\n";
  // 1500 rows pass the limit of 1024 by 476, so a message per extra row would show up at once. The
  // latitude step of 1e-4 survives the six decimals of std::to_string, which keeps the rows
  // distinct.
  for (int i = 0; i < 1500; ++i)
    text += std::to_string(36.0 + i * 1e-4) + " 138.0 10.0 2.0 2.0 1.0 0 90 180\n";
  text += "short line 1 2 3\n";
  Write(path, text);
  platform::MessageRecorder rec;
  QZ_CoulombProject p;
  // No project file is read here, so there is no map block to set a projection. It has to be in
  // place before the rows, whose positions are in degrees.
  p.projection = std::make_unique<QZ_GeoProj>(138.0, 36.0);
  QZ_CoulombProjectReader r(p);
  EXPECT_EQ(r.ReadSourceBlocks(path), 1024);  // by its name in capitals
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts[0],
            "Number of subfaults > 1024, try to divide the fault to 2 or maore faults");
  ASSERT_EQ(p.faults.size(), 1u);
  EXPECT_EQ(p.faults[0]->name, "Big");
  EXPECT_EQ(p.faults[0]->subCount, 1024);
  // The slip sits in the sub-faults, so the parent's own slip must not count beside it.
  EXPECT_FALSE(p.faults[0]->OwnSlipCounts());
}

// Answers any path with one fixed box and height range, so the test needs no grid on disk and
// knows the exact numbers that should reach the domain.
class FakeDem : public QZ_DemHeaderSource {
public:
  bool ReadGridHeader(const std::string& path, QZ_DemHeader& h) override {
    seen = path;
    h.west = 139.0, h.east = 139.5, h.south = 35.0, h.north = 35.4;
    h.zmin = -10, h.zmax = 1200;
    return true;
  }
  // The last path asked for. It shows whether the name was resolved against the project's folder
  // before it reached the source.
  std::string seen;
};

TEST(CoulombProject, ElevationModelBeforeAnyProjection) {
  FakeDem dem;
  // The source is shared by all readers of the process and is held by pointer. As dem lives only
  // in this test, the previous source has to be put back before the test ends.
  QZ_DemHeaderSource* old = QZ_SetDemHeaderSource(&dem);
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  Write(root + "/dem.xml", Head("<dem> file=\"grid.lem\"</dem>\n") + kTail);
  Write(root + "/dem_area.xml",
        Head("<dem> file=\"grid.lem\"</dem>\n"
             "<area lambert lo_w=138.0, lo_e=139.0, la_s=36.0, la_n=37.0, grid_line=0.5>\n") +
            kTail);
  QZ_Coulomb c;
  ASSERT_EQ(c.LoadProject(root + "/dem.xml"), 1);
  EXPECT_EQ(dem.seen, root + "/grid.lem");
  EXPECT_EQ(c.domain.demPath, root + "/grid.lem");
  ASSERT_NE(c.GetProjection(), nullptr);
  // With no projection in the project, one is made at the middle of the grid: (139.0 + 139.5) / 2
  // = 139.25 and (35.0 + 35.4) / 2 = 35.2.
  EXPECT_EQ(c.GetProjection()->Name(), QZ_GeoProj_UTM(139.25, 35.2, -1).Name());
  EXPECT_DOUBLE_EQ(c.domain.centreLon, 139.25);
  // The project says nothing about the calculation grid, so these counts and the depth of 20 km
  // are what the reader fills in by itself.
  EXPECT_EQ(c.domain.nx, 101);
  EXPECT_EQ(c.domain.nz, 51);
  EXPECT_DOUBLE_EQ(c.domain.zmin, -20000);
  EXPECT_DOUBLE_EQ(c.domain.elevationMax, 1200);
  EXPECT_DOUBLE_EQ(c.domain.lineSpacing, 2.0 / 12);
  // Half a degree of longitude at 35 degrees north is about 45 km, so the bound of 40 km holds
  // with some room and does not depend on the exact projection.
  EXPECT_GT(c.domain.xmax - c.domain.xmin, 40000);
  EXPECT_GT(c.domain.mapScale, 0);
  ASSERT_EQ(c.LoadProject(root + "/dem_area.xml"), 1);
  // An area given after the elevation model wins over the grid's box: the centre is that of 138 to
  // 139 and 36 to 37, and west is 138.0 where the grid has 139.0. Reading into the same model also
  // shows that the first projection is replaced.
  EXPECT_EQ(c.GetProjection()->Name(), QZ_GeoProj_LambertAEA(138.5, 36.5).Name());
  EXPECT_DOUBLE_EQ(c.domain.west, 138.0);
  QZ_SetDemHeaderSource(old);
}

// An elevation model the project names but that is missing or no grid is
// told to the user in a message box and the log, and the project still opens.
TEST(CoulombProject, MissingElevationModelIsShownToTheUser) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  Write(root + "/missing.xml", Head("<dem> file=\"terrain.lem\"</dem>\n") + kTail);
  Write(root + "/junk.lem", "no grid\n");
  Write(root + "/junk.xml", Head("<dem> file=\"junk.lem\"</dem>\n") + kTail);
  const struct {
    const char* project;
    const char* says;
  } cases[] = {{"/missing.xml", "terrain.lem, which is not there"},
               {"/junk.xml", "junk.lem, which could not be read"}};
  for (const auto& c : cases) {
    platform::MessageRecorder rec;
    platform::LogRecorder log;
    QZ_Coulomb q;
    ASSERT_EQ(q.LoadProject(root + c.project), 1) << c.project;
    // One box for each project, not one for each step that fails on the file.
    ASSERT_EQ(rec.texts.size(), 1u) << c.project;
    EXPECT_NE(rec.texts[0].find(c.says), std::string::npos) << rec.texts[0];
    EXPECT_NE(rec.texts[0].find("opens without it"), std::string::npos);
    EXPECT_TRUE(log.Contains(c.says)) << c.project;
  }
}

TEST(CoulombProject, ChainToleranceOfTraceEnds) {
  for (double gap : {0.03, 1.0}) {
    std::vector<std::unique_ptr<QZ_FaultPatch>> faults;
    for (int i = 0; i < 2; ++i) {
      auto f = std::make_unique<QZ_FaultPatch>();
      // The first trace runs from 0 to 10000 m and the second starts at 10000 m plus the gap, so
      // the gap is the whole distance between the two ends to be joined.
      f->xy1 = {0.0, i * 10000.0 + (i ? gap : 0.0)};
      f->xy2 = {0.0, (i + 1) * 10000.0};
      f->topZ = 0;
      f->bottomZ = -10000;
      f->dip = static_cast<float>(90 * kProjectDeg);
      // Run after the corners, depths and dip are set and before linking, so that the values
      // derived from them are up to date.
      f->UpdateFault(1);
      faults.push_back(std::move(f));
    }
    QZ_LinkFaultChain(faults);
    // The 0.1 merely separates the two cases. The test shows that 0.03 m is joined and 1 m is not;
    // it does not fix the tolerance itself.
    EXPECT_EQ(faults[0]->nextPatch == faults[1].get(), gap < 0.1) << gap;
  }
}

TEST(CoulombProject, NewReceiverFaultAndVerticalFaultProfile) {
  QZ_Coulomb c;
  QZ_GeoProj proj(138.0, 36.0);
  c.receiver.rake = 30 * kProjectDeg;
  // The last argument chooses the class, and 0.001 itself already gives a curved fault, while
  // 0.0009 gives a plain one. The pair pins the limit from both sides.
  EXPECT_EQ(c.AddNewFault(&proj, 138.0, 36.0, 138.0, 36.1, -15000, 0, 60, 0.001f), 1);
  EXPECT_EQ(c.AddNewFault(&proj, 138.0, 36.0, 138.0, 36.1, -15000, 0, 60, 0.0009f), 1);
  ASSERT_EQ(c.FaultCount(), 2);
  EXPECT_NE(dynamic_cast<QZ_FaultCurved*>(c.GetFault(0)), nullptr);
  EXPECT_EQ(dynamic_cast<QZ_FaultCurved*>(c.GetFault(1)), nullptr);
  const QZ_FaultPatch& f = *c.GetFault(1);
  EXPECT_EQ(f.name, "New fault");
  EXPECT_EQ(f.isReceiver, 1);
  EXPECT_EQ(f.isSource, 0);
  // A new fault takes its rake from the model's receiver, which was set to 30 degrees before the
  // calls.
  EXPECT_NEAR(f.slip.rake, 30 * kProjectDeg, 1e-9);
  EXPECT_NEAR(f.length, 10000, 1);  // 100 000 map units a degree

  QZ_MultiVarObj t;
  // 101 points over 100 km are 1 km apart, which puts point 50 exactly on the fault at x = 0.
  const float p1[3] = {-50000, 0, 0}, p2[3] = {50000, 0, 0};
  // A return of 0 does not mean failure here: the table is filled, as the next lines check.
  EXPECT_EQ(c.VerticalFaultProfile(15000, 0, p1, p2, 101, t), 0);
  ASSERT_EQ(t.columnCount, 5);
  ASSERT_EQ(t.dataRowCount, 101);
  EXPECT_NEAR(t.columnTable[3][100], 100000, 1e-6);
  // The two sides move by equal and opposite amounts, so row i mirrors row 100 - i. The loop stops
  // before row 50, which lies on the fault and has no partner.
  for (int i = 0; i < 50; ++i) EXPECT_NEAR(t.columnTable[4][i], -t.columnTable[4][100 - i], 1e-12);
  // The profile now runs from the positive to the negative side. One metre from the trace is next
  // to nothing beside a depth of 15000 m, so each side moves by almost half: 0.5 at x = 1 and -0.5
  // at x = -1.
  const float q1[3] = {1, 0, 0}, q2[3] = {-1, 0, 0};
  c.VerticalFaultProfile(15000, 0, q1, q2, 2, t);
  EXPECT_NEAR(t.columnTable[4][0], 0.5, 1e-3);
  EXPECT_NEAR(t.columnTable[4][1], -0.5, 1e-3);
  EXPECT_NE(t.header[0].find("Uy due to a 2D vertical fault"), std::string::npos);
  c.VerticalFaultProfile(15000, 0, p1, p2, 0, t);  // fewer than two points: one row
  EXPECT_EQ(t.dataRowCount, 1);
}
}  // namespace

namespace {
TEST(CoulombProject, DevicesAndFoldersNamedInAProjectAreNotOpened) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  // A read of /dev/zero would never reach an end, and a folder has no contents to parse. Both
  // exist, so a test for existence alone would let them through.
  Write(root + "/p.xml", Head(kUtm) + "<fault file=\"/dev/zero\"></fault>\n" + "<fault file=\"" +
                             root + "\"></fault>\n" + kTail);
  QZ_Coulomb c;
  ASSERT_EQ(c.LoadProject(root + "/p.xml"), 1);
  EXPECT_EQ(c.FaultCount(), 0);
  // The project still opens, and both names are listed so that the user can be told of them.
  EXPECT_EQ(c.notFollowed.size(), 2u);
}
}  // namespace

namespace {
TEST(CoulombProject, SurfaceLoadOfAProjectPushesTheGroundDown) {
  QZ_Coulomb c;
  ASSERT_EQ(c.LoadProject(kSamples + "strike_slip.xml"), 1);
  const QZ_SurfLoad& s = *c.surfaceLoads[0];
  double x = 0, y = 0;
  c.projection->ToMapXY(s.centreLon, s.centreLat, x, y);
  const double t0 = s.history[0].time;
  double uz[2];
  for (int k = 0; k < 2; ++k) {
    // Displacement and strain start afresh for each time, so that the second result holds nothing
    // of the first.
    QZ_Vector3D u;
    double e[6] = {};
    // At the start the level is at the lowest cell bottom; 90 days later full.
    c.AddSurfaceLoadField(x + 3000, y, -1000, t0 + 90 * k, u, e);
    uz[k] = u.z;
  }
  // Exactly zero, not just small: with no water above the cells there is nothing to add. With z
  // upwards, the full load must then give a negative value.
  EXPECT_EQ(uz[0], 0);
  EXPECT_LT(uz[1], 0);
}
}  // namespace

namespace {
TEST(CoulombProject, SourceFileNames) {
  // Inside quotes a blank belongs to the name. Without quotes the name ends at a comma or at the
  // closing bracket, and blanks before it are skipped. A tag that names no file gives an empty
  // string.
  EXPECT_EQ(QZ_SourceFileName("<fault file=\"a b.csv\"></fault>"), "a b.csv");
  EXPECT_EQ(QZ_SourceFileName("<fault file= abc.csv></fault>"), "abc.csv");
  EXPECT_EQ(QZ_SourceFileName("<dem> file=\"terrain.lem\"</dem>"), "terrain.lem");
  EXPECT_EQ(QZ_SourceFileName("<fault file=x.txt, more"), "x.txt");
  EXPECT_EQ(QZ_SourceFileName("<fault>"), "");
}
// A native LEM grid of 4 x 3 heights over the box given; with `range` false
// the header carries no elevation range.
void WriteLem(const std::string& path, double w, double e, double s, double n, bool range) {
  // The edges are stored as float, which is why a value such as 35.4 comes back only nearly equal.
  QZ_LemHeader h;
  h.nx = 4, h.ny = 3, h.valueBytes = 4;
  h.x0 = float(w), h.x1 = float(e), h.y0 = float(s), h.y1 = float(n);
  if (range) h.vmin = -10, h.vmax = 1200;
  unsigned char raw[QZ_LemHeader::kSize];
  h.Encode(raw);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(raw), sizeof raw);
  // The heights run from 50 * 0 - 20 = -20 to 50 * 11 - 20 = 530. Cell 5 holds -30000 instead of
  // 230, so a range that took in the missing cell would have -30000 as its minimum.
  for (int k = 0; k < 12; ++k) {
    const float z = k == 5 ? -30000.0f : float(50 * k - 20);  // one missing height
    out.write(reinterpret_cast<const char*>(&z), sizeof z);
  }
}

TEST(CoulombProject, ElevationGridOfOurOwnSetsTheMapRegion) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  WriteLem(root + "/grid.lem", 139.0, 139.5, 35.0, 35.4, true);
  WriteLem(root + "/bare.lem", 139.0, 139.5, 35.0, 35.4, false);
  Write(root + "/dem.xml", Head("<dem> file=\"grid.lem\"</dem>\n") + kTail);
  Write(root + "/bare.xml", Head("<dem> file=\"bare.lem\"</dem>\n") + kTail);
  Write(root + "/junk.lem", "not a grid");
  Write(root + "/junk.xml", Head("<dem> file=\"junk.lem\"</dem>\n") + kTail);
  // The reader starts with the LEM header reader; no source has to be installed.
  QZ_Coulomb c;
  ASSERT_EQ(c.LoadProject(root + "/dem.xml"), 1);
  EXPECT_EQ(c.domain.demPath, root + "/grid.lem");
  ASSERT_NE(c.GetProjection(), nullptr);
  EXPECT_EQ(c.GetProjection()->Name(), QZ_GeoProj_UTM(139.25, 35.2, -1).Name());
  EXPECT_DOUBLE_EQ(c.domain.west, 139.0);
  EXPECT_DOUBLE_EQ(c.domain.east, 139.5);
  // 35.4 has no exact float, so north and the centre latitude get a tolerance, whereas 139.0 and
  // 139.5 are exact and are compared as such.
  EXPECT_NEAR(c.domain.north, 35.4, 1e-5);
  EXPECT_NEAR(c.domain.centreLat, 35.2, 1e-5);
  EXPECT_DOUBLE_EQ(c.domain.elevationMin, -10);
  EXPECT_DOUBLE_EQ(c.domain.elevationMax, 1200);
  EXPECT_GT(c.domain.xmax - c.domain.xmin, 40000);
  EXPECT_GT(c.domain.mapScale, 0);
  // Without a range in the header, the range of the heights (the missing one left out).
  QZ_Coulomb b;
  ASSERT_EQ(b.LoadProject(root + "/bare.xml"), 1);
  EXPECT_DOUBLE_EQ(b.domain.elevationMin, -20);
  EXPECT_DOUBLE_EQ(b.domain.elevationMax, 530);
  // A file that is no grid keeps the name and sets no region.
  QZ_Coulomb j;
  ASSERT_EQ(j.LoadProject(root + "/junk.xml"), 1);
  EXPECT_EQ(j.domain.demPath, root + "/junk.lem");
  // There may be no projection at all after a file that is no grid; either way west must not have
  // been set from it.
  EXPECT_EQ(j.GetProjection() ? j.domain.west : 0.0, 0.0);
  // An installed source replaces it, and the previous one comes back.
  QZ_DemHeaderSource* old = QZ_SetDemHeaderSource(nullptr);
  // This holds as long as each test that installs a source puts the old one back.
  EXPECT_EQ(old, QZ_LemHeaderSource::Default());
  QZ_Coulomb none;
  ASSERT_EQ(none.LoadProject(root + "/dem.xml"), 1);
  EXPECT_DOUBLE_EQ(none.domain.elevationMax, 0);
  QZ_SetDemHeaderSource(old);
}
}  // namespace

// The blocks after the map may be left out: a project without the regional
// stress block, or without it and the receiver line, still gets its receiver
// and its faults, and the stresses keep their defaults.
// A project file cut short opens with what it holds and says what it did
// not read; the whole file reads without a word. The sample cut after a
// number of its lines.
TEST(CoulombProject, TruncatedFileTellsWhatWasNotRead) {
  std::ifstream in(kSamples + "strike_slip.xml", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l + "\n");
  // The cases below cut the sample by line number. If a line is added to or removed from the
  // sample, this stops the test until their numbers are brought into step.
  ASSERT_EQ(lines.size(), 73u);
  QZ_Coulomb whole;
  ASSERT_EQ(whole.LoadProject(kSamples + "strike_slip.xml"), 1);
  EXPECT_EQ(whole.projectTruncation, "");
  struct Case {
    int lines;
    const char* says;
    int faults, loads;
    const char* tail = "";  // a line begun and cut, after the whole lines
  };
  const std::string north = "\"" + whole.GetFault(1)->name + "\"";
  const Case cases[] = {
      {15, "the file ends inside its map section", 0, 0},
      {19, "the file ends before its receiver fault line", 0, 0},
      {21, "the file ends before its receiver fault line: the regional stress may be", 0, 0},
      {25, "the file ends after its receiver fault: no source was read", 0, 0},
      {42, "the file ends without its closing </project> line: 2 fault(s) and 0 surface load(s)", 2,
       0},
      {71, "the file ends without its closing </project> line: 6 fault(s) and 1 surface load(s)", 6,
       1},
      {71, "the file ends without its closing </project> line: 6 fault(s) and 1 surface load(s)", 6,
       1, "  <fa"},
      {73, "", 6, 1}};
  QTemporaryDir dir;
  for (const Case& k : cases) {
    std::string text;
    for (int i = 0; i < k.lines; ++i) text += lines[std::size_t(i)];
    text += k.tail;
    // The referenced files beside the project.
    for (const char* name : {"segments.csv", "finite_fault.txt"})
      std::filesystem::copy_file(kSamples + name, dir.path().toStdString() + "/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    const std::string path = dir.path().toStdString() + "/cut.xml";
    Write(path, text);
    QZ_Coulomb c;
    std::string error;
    // A cut file still counts as read: the return value is 1 and the gap is told through
    // projectTruncation, not through error.
    ASSERT_EQ(c.LoadProject(path, &error), 1) << k.lines << ": " << error;
    // rfind from position 0 tests how the text begins, so the expected strings may leave out the
    // rest of the message.
    EXPECT_EQ(c.projectTruncation.rfind(k.says, 0), 0u) << k.lines << ": " << c.projectTruncation;
    // Any text begins with the empty string, so for the whole file the check above would pass
    // whatever was said. This line asks for real silence.
    if (!*k.says) EXPECT_EQ(c.projectTruncation, "");
    EXPECT_EQ(c.FaultCount(), k.faults) << k.lines;
    EXPECT_EQ(c.SurfaceLoadCount(), k.loads) << k.lines;
    if (k.lines == 42) {
      EXPECT_NE(c.projectTruncation.find("the last one (" + north + ") may be cut short"),
                std::string::npos)
          << c.projectTruncation;
      // What was read is kept as the whole file gives it.
      EXPECT_DOUBLE_EQ(c.GetFault(0)->xy1.x, whole.GetFault(0)->xy1.x);
      EXPECT_DOUBLE_EQ(c.GetFault(0)->slip.amount, whole.GetFault(0)->slip.amount);
    }
    if (k.lines == 71) EXPECT_NE(c.projectTruncation.find("(\"Valley pond\")"), std::string::npos);
  }
}

TEST(CoulombProject, MissingStressBlockOrReceiverLineKeepsTheRest) {
  const std::string map = std::string(kUtm) + "</projection>\n";
  // The same opening as in Head up to the end of the map, but without the stress block and the
  // receiver line, so that each can be added or left out.
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n"
      "<Lunavex_Coulomb version=\"1.0\">\n<project no=1>\n<memo>\n"
      "<title>T</title>\n<author>A</author>\n</memo>\n<map>\n"
      "<center lo=138.0, la=36.0></center>\n" +
      map + "</map>\n";
  const std::string receiver = "<receiver_fault strike=10, dip=80, rake=90, h=5km, friction=0.5>\n";
  const std::string fault =
      "<fault csv>1, 138.0,36.0,138.1,36.1,-15,0,80,90,1.0,0.0,1,0,1,\"F\"</fault>\n";
  struct Case {
    const char* name;
    std::string text;
    bool receiverRead;
  } cases[] = {
      {"all blocks", Head(map) + fault + kTail, true},
      {"no stress block", head + receiver + fault + kTail, true},
      {"no stress block and no receiver", head + fault + kTail, false},
  };
  // A project that nothing was read into. Comparing with it keeps the test right if the default
  // receiver is changed.
  const QZ_CoulombProject defaults;
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path().toStdString() + "/p.xml";
    Write(path, c.text);
    std::string error;
    auto engine = QZ_Coulomb::OpenProject(path, &error);
    ASSERT_NE(engine, nullptr) << error;
    // The fault must arrive in all three cases: the search for a block that is absent must not use
    // up the fault line after it.
    EXPECT_EQ(engine->FaultCount(), 1);
    if (c.receiverRead) {
      EXPECT_NEAR(engine->receiver.strike, 10 * kProjectDeg, 1e-9);
      EXPECT_NEAR(engine->receiver.friction, 0.5, 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(engine->receiver.strike, defaults.receiver.strike);
    }
  }
}
