// Structure lines: STR files in degree and map (survey) modes, polylines
// cut and ended, the box of middle vertices, colours in the map view, and
// the degree-mode file written back; map mode is checked against PROJ's
// UTM.
#include <gtest/gtest.h>
#include <proj.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <string>

#include "maplayers/GeoProj.h"
#include "maplayers/GmapStr.h"
#include "platform/DC.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>
#include <vector>

extern char** environ;

namespace {

// Runs a program from its argument list with its input and output in
// files; its exit code, or -1 when it cannot be started.
int StrRunFilter(std::vector<std::string> args, const std::string& in, const std::string& out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&io, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct StrDir {
  QTemporaryDir dir;
  std::string Path(const std::string& n) const { return dir.path().toStdString() + "/" + n; }
  std::string Write(const std::string& n, const std::string& text) const {
    std::ofstream(Path(n), std::ios::binary) << text;
    return Path(n);
  }
};

// UTM zone 54 on WGS 84 through PROJ: degrees in, metres out, and back.
struct StrUtm {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = proj_create(ctx, "+proj=utm +zone=54 +ellps=WGS84");
  ~StrUtm() {
    if (pj) proj_destroy(pj);
    proj_context_destroy(ctx);
  }
  void Forward(double lon, double lat, double out[2]) const {
    const PJ_COORD r = proj_trans(pj, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
    out[0] = r.xy.x, out[1] = r.xy.y;
  }
  void Inverse(double x, double y, double out[2]) const {
    const PJ_COORD r = proj_trans(pj, PJ_INV, proj_coord(x, y, 0, 0));
    out[0] = proj_todeg(r.lp.lam), out[1] = proj_todeg(r.lp.phi);
  }
};

}  // namespace

// Degree mode: flag 0 ends a polyline, the end of the file ends the last;
// one-vertex polylines are dropped; the box holds the middle vertices.
TEST(GmapStr, DegreeModePolylinesAndBox) {
  StrDir d;
  const std::string path = d.Write("faults.str",
                                   "Faults of the sheet\ndeg\n"
                                   "1,135.5,35.0,0\n1,135.6,35.1,0\n0,0,0,0\n"
                                   "1,136.0,36.0,5\n0,0,0,0\n"
                                   "1,137.0,34.0,1\n1,137.2,34.2,2\n1,137.4,34.4,3\n");
  QZ_GmapStr layer(path, "x");
  ASSERT_EQ(layer.ReadFile(), 1);
  ASSERT_EQ(layer.lines.size(), 2u);
  EXPECT_EQ(layer.lines[0].count, 2);
  EXPECT_EQ(layer.lines[0].vertices[1].x, 135.6);
  EXPECT_EQ(layer.lines[1].count, 3);
  EXPECT_EQ(layer.lines[1].vertices[2].z, 3);
  EXPECT_EQ(layer.GetTitle(), "faults.str");
  EXPECT_FLOAT_EQ(layer.header.west, 135.6f);  // middle vertex of the first
  EXPECT_FLOAT_EQ(layer.header.east, 137.2f);
  EXPECT_FLOAT_EQ(layer.header.south, 34.2f);
  EXPECT_EQ(layer.GetVariable(0)->name, "Flag");

  // Written back in degree mode and read again: the same polylines.
  const std::string out = d.Path("copy.str");
  ASSERT_EQ(layer.WriteFile(out), 1);
  QZ_GmapStr again(out, "y");
  ASSERT_EQ(again.ReadFile(), 1);
  ASSERT_EQ(again.lines.size(), 2u);
  EXPECT_NEAR(again.lines[1].vertices[1].y, 34.2, 1e-7);
  EXPECT_EQ(again.lines[1].vertices[1].z, 2);
  EXPECT_EQ(layer.WriteFile(d.Path("none/copy.str")), 0);

  QZ_GmapStr singles(d.Write("one.str", "t\ndeg\n1,135,35,0\n0,0,0,0\n1,136,36,0\n"), "z");
  EXPECT_EQ(singles.ReadFile(), 1);
  EXPECT_TRUE(singles.lines.empty());
  EXPECT_EQ(singles.header.east, -180);
  QZ_GmapStr missing(d.Path("absent.str"), "m");
  EXPECT_EQ(missing.ReadFile(), 0);
}

// Map mode: absolute points from the origin (northing first) and survey
// steps by azimuth, inclination and length, placed through the header's
// UTM projection; checked against PROJ.
TEST(GmapStr, MapModeAgainstProj) {
  StrUtm utm;
  ASSERT_NE(utm.pj, nullptr);
  StrDir d;
  const std::string path =
      d.Write("survey.str",
              "Survey\nproj=utm zone=54 pC_lo=140.0 pC_la=35.0 X0=1000 Y0=2000 Z0=0\n"
              "1,10,20,5\n2,90,0,100\n2,0,90,100\n2,45,30,200\n0,0,0,0\n");
  QZ_GmapStr layer(path, "s");
  ASSERT_EQ(layer.ReadFile(), 1);
  ASSERT_EQ(layer.lines.size(), 1u);
  ASSERT_EQ(layer.lines[0].count, 4);
  double c[2];
  utm.Forward(140.0, 35.0, c);
  // Expected offsets from the centre in metres, and heights.
  const double s = 200 * std::cos(30 * M_PI / 180), h = 200 * std::sin(30 * M_PI / 180);
  const double expected[4][3] = {
      {1020, 2010, 5},
      {1120, 2010, 5},
      {1120, 2010, -95},
      {1120 + s * std::sin(M_PI / 4), 2010 + s * std::cos(M_PI / 4), -95 - h}};
  for (int i = 0; i < 4; ++i) {
    double ll[2];
    utm.Inverse(c[0] + expected[i][0], c[1] + expected[i][1], ll);
    const QZ_XYZ& v = layer.lines[0].vertices[std::size_t(i)];
    EXPECT_NEAR(v.x, ll[0], 2e-5) << i;  // the centre is kept in single precision
    EXPECT_NEAR(v.y, ll[1], 2e-5) << i;
    EXPECT_NEAR(v.z, expected[i][2], 1e-3) << i;
  }
}

// The same survey placed by PROJ's cs2cs program: the centre into UTM zone
// 54, then the centre plus each survey offset back to degrees.
TEST(GmapStr, MapModeAgainstCs2cs) {
  StrDir d;
  const std::string path =
      d.Write("survey.str",
              "Survey\nproj=utm zone=54 pC_lo=140.0 pC_la=35.0 X0=1000 Y0=2000 Z0=0\n"
              "1,10,20,5\n2,90,0,100\n2,0,90,100\n2,45,30,200\n0,0,0,0\n");
  QZ_GmapStr layer(path, "s");
  ASSERT_EQ(layer.ReadFile(), 1);
  ASSERT_EQ(layer.lines.size(), 1u);
  ASSERT_EQ(layer.lines[0].count, 4);
  const std::vector<std::string> utm = {"+proj=utm", "+zone=54", "+ellps=WGS84"};
  const std::vector<std::string> geo = {"+proj=longlat", "+ellps=WGS84"};
  auto cs2cs = [&](const std::vector<std::string>& from, const std::vector<std::string>& to,
                   const std::string& input, int& rc) {
    std::vector<std::string> args = {"cs2cs", "-f", "%.10f"};
    args.insert(args.end(), from.begin(), from.end());
    args.push_back("+to");
    args.insert(args.end(), to.begin(), to.end());
    const std::string in = d.Write("cs2cs_in.txt", input), out = d.Path("cs2cs_out.txt");
    rc = StrRunFilter(args, in, out);
    std::ifstream f(out);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  int rc = 0;
  std::istringstream centre(cs2cs(geo, utm, "140.0 35.0\n", rc));
  if (rc < 0 || rc == 127) GTEST_SKIP() << "PROJ's cs2cs is not installed";
  ASSERT_EQ(rc, 0);
  double e0 = 0, n0 = 0;
  ASSERT_TRUE(centre >> e0 >> n0);
  const double s = 200 * std::cos(30 * M_PI / 180);
  const double offsets[4][2] = {{1020, 2010},
                                {1120, 2010},
                                {1120, 2010},
                                {1120 + s * std::sin(M_PI / 4), 2010 + s * std::cos(M_PI / 4)}};
  std::string input;
  char line[96];
  for (const auto& o : offsets) {
    std::snprintf(line, sizeof line, "%.6f %.6f\n", e0 + o[0], n0 + o[1]);
    input += line;
  }
  std::istringstream back(cs2cs(utm, geo, input, rc));
  ASSERT_EQ(rc, 0);
  for (int i = 0; i < 4; ++i) {
    double lon = 0, lat = 0, z = 0;
    ASSERT_TRUE(back >> lon >> lat >> z) << i;
    const QZ_XYZ& v = layer.lines[0].vertices[std::size_t(i)];
    EXPECT_NEAR(v.x, lon, 2e-5) << i;  // the centre is kept in single precision
    EXPECT_NEAR(v.y, lat, 2e-5) << i;
  }
}

// More than 1000 vertices: the polyline is cut after the 1000th, the next
// line is passed over and the rest starts a new polyline.
TEST(GmapStr, LongPolylinesAreCut) {
  StrDir d;
  std::string text = "t\ndeg\n";
  for (int i = 0; i < 1005; ++i) text += "1," + std::to_string(135 + i * 0.001) + ",35,0\n";
  text += "bad line\n";
  QZ_GmapStr layer(d.Write("long.str", text), "l");
  ASSERT_EQ(layer.ReadFile(), 1);
  ASSERT_EQ(layer.lines.size(), 2u);
  EXPECT_EQ(layer.lines[0].count, 1000);
  EXPECT_EQ(layer.lines[1].count, 4);
}

// Colour value 4 draws brown in the map view; 5 black.
TEST(GmapStr, ColoursInTheMapView) {
  static int argc = 1;
  static char name[] = "test_gmapstr";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  StrDir d;
  QZ_GmapStr layer(d.Write("c.str", "t\ndeg\n1,139.2,35.5,0\n1,139.8,35.5,0\n0,0,0,0\n"), "c");
  ASSERT_EQ(layer.ReadFile(), 1);
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  for (int code : {4, 5}) {
    layer.header.rows[QZ_GmapStr::kRowColour].value = code;
    layer.header.rows[QZ_GmapStr::kRowLineWidth].value = 3;
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      platform::DC dc(&image);
      EXPECT_EQ(layer.Draw(dc, 0, 300, &proj, float(200.0 / 100000)), 1);
    }
    const QRgb want = code == 4 ? qRgb(125, 64, 0) : qRgb(0, 0, 0);
    int hits = 0;
    for (int x = 0; x < 300; ++x)
      for (int y = 0; y < 300; ++y) hits += image.pixel(x, y) == want;
    EXPECT_GT(hits, 50) << code;
  }
}
