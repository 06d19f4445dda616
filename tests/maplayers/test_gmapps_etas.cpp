// The catalogue layer's inputs for other tools: the hour-of-day histogram,
// the ETAS working folders (read back by the ETAS engine's own control-file
// reader) and the "Go.." commands that make them.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "core/Vector.h"
#include "maplayers/EqCatalogue.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPsEq.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Shell.h"
#include "seismicity/EtasSpace.h"

namespace {

struct Folder {
  QTemporaryDir dir;
  std::string d = dir.path().toStdString() + "/";
  std::string Read(const std::string& name) const {
    std::ifstream in(d + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> Lines(const std::string& name) const {
    std::istringstream in(Read(name));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(d + name); }
};

QZ_EqEvent Quake(int y, int mo, int d, int h, int mi, float s, double lat, double lon,
                 float mag = 3) {
  QZ_EqEvent e;
  e.year = std::int16_t(y);
  e.month = std::uint8_t(mo), e.day = std::uint8_t(d), e.hour = std::uint8_t(h);
  e.minute = std::uint8_t(mi);
  e.second = s;
  e.latitude = lat, e.longitude = lon;
  e.depth = 10, e.magnitude = mag;
  return e;
}

// n events one day apart from 2005-01-01 spread over 35..36 N, 139..140 E.
std::vector<QZ_EqEvent> Days(int n) {
  std::vector<QZ_EqEvent> ev;
  const double jd0 = JulianDayOfDate(2005, 1, 1, 3, 0, 0, 0);
  for (int i = 0; i < n; ++i) {
    int Y, M, D, h, mi;
    float s;
    JulianDayToDate(jd0 + i, Y, M, D, h, mi, s, 0);
    ev.push_back(Quake(Y, M, D, h, mi, 0, 35 + (i % 7) / 6.0, 139 + (i % 5) / 4.0,
                       float(2.5 + (i % 4) * 0.5)));
  }
  return ev;
}

std::unique_ptr<QZ_GmapPs_EQ> Layer(const Folder& f, const std::vector<QZ_EqEvent>& ev,
                                    float zone = 0) {
  QZ_EqtWriteOptions o;
  o.zone = zone;
  EXPECT_TRUE(QZ_EqCatalogue::WriteEqt(f.d + "in.eqt", ev, o));
  std::string why;
  auto layer = QZ_CreateQuakeLayer(f.d + "in.eqt", nullptr, &why);
  EXPECT_TRUE(layer) << why;
  return layer;
}

}  // namespace

TEST(QuakeLayerTools, HourOfDayBinsAtTheEdgesAndNormalises) {
  Folder f;
  // Clock times in the layer's zone (9 h): two at 00:00:00 (bin 0), one at
  // 23:59:59.9 (bin 23), one at 12:30 (bin 12), one of magnitude 1 outside
  // the magnitude range set below.
  auto layer =
      Layer(f,
            {Quake(2001, 1, 1, 0, 0, 0, 35, 135), Quake(2001, 1, 2, 0, 0, 0, 35, 135),
             Quake(2001, 1, 2, 12, 30, 0, 35, 135), Quake(2001, 1, 3, 23, 59, 59.9f, 35, 135),
             Quake(2001, 1, 4, 5, 0, 0, 35, 135, 1)},
            9);
  ASSERT_TRUE(layer);
  layer->header.lower[1] = 2, layer->header.upper[1] = 10;
  QZ_MultiVarObj t;
  layer->HourOfDayHistogram(nullptr, nullptr, &t, 24);
  ASSERT_EQ(t.columnCount, 2);
  ASSERT_EQ(t.dataRowCount, 24);
  EXPECT_EQ(t.header[0], "N=4)");
  EXPECT_EQ(t.GetVariables()[0].GetName(), "Houre");
  EXPECT_EQ(t.GetVariables()[1].GetName(), "N. H-Freq");
  EXPECT_EQ(t.GetVariables()[1].plotStyle, 4);
  const double* h = t.GetColumns()[0];
  const double* v = t.GetColumns()[1];
  struct {
    int bin;
    double centre, value;
  } expect[] = {{0, 0.5, 1.0}, {12, 12.5, 0.5}, {23, 23.5, 0.5}, {5, 5.5, 0.0}, {1, 1.5, 0.0}};
  for (const auto& e : expect) {
    EXPECT_DOUBLE_EQ(h[e.bin], e.centre) << e.bin;
    EXPECT_DOUBLE_EQ(v[e.bin], e.value) << e.bin;
  }
  // Six bins of four hours; none passes a window before the catalogue.
  layer->HourOfDayHistogram(nullptr, nullptr, &t, 6);
  EXPECT_DOUBLE_EQ(t.GetColumns()[0][5], 22.0);
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][5], 0.5);
  layer->header.upper[2] = layer->header.lower[2] - 1;
  layer->HourOfDayHistogram(nullptr, nullptr, &t, 24);
  EXPECT_EQ(t.header[0], "N=0)");
  EXPECT_DOUBLE_EQ(t.GetColumns()[1][0], 0.0);
}

TEST(QuakeLayerTools, EtasControlFileReadsBackInTheEngine) {
  Folder f;
  platform::LogRecorder log;
  auto layer = Layer(f, Days(30), 9);
  ASSERT_TRUE(layer);
  layer->header.lower[1] = 3.0;  // 22 of the 30 events have magnitude 3 or more
  const std::string work = f.d + "work/deeper";
  ASSERT_EQ(layer->WriteEtasControlFile(nullptr, nullptr, work), 1);
  const auto lines = f.Lines("work/deeper/ETAS_in.txt");
  ASSERT_GE(lines.size(), 30u);
  EXPECT_EQ(lines[0], "! input filr for the space-time ETAS model and stochastic declustering");
  EXPECT_EQ(lines[2], "file=\"Etas.eqt\"");
  EXPECT_EQ(lines[5], FormatJulianDay(layer->header.lower[2], 0));
  EXPECT_EQ(lines[5].substr(lines[5].size() - 5), "(UTC)");
  EXPECT_EQ(lines[10], "3.00");
  EXPECT_EQ(lines[13], "22 ");
  EXPECT_EQ(lines.back(),
            "Optimization= 1 [0:None, 1/2:Davidn(fun15/fun16), 3/4:Powell(fun15/fun16)]");
  // The engine's reader takes the file as written: zone-0 dates of the
  // window, threshold, count, the data box as polygon and grid.
  EtasSpaceControl c;
  std::string why;
  ASSERT_TRUE(ReadEtasSpaceControl(f.d + "work/deeper/ETAS_in.txt", c, &why)) << why;
  EXPECT_EQ(c.catalogue, "Etas.eqt");
  const double jd0 = layer->header.lower[2], jd1 = layer->header.upper[2];
  auto jd = [](const QZ_DateTime& d) {
    return JulianDayOfDate(d.year, d.month, d.day, d.hour, d.minute, d.second, 0);
  };
  EXPECT_NEAR(jd(c.catalogueStart), jd0, 1e-5);
  EXPECT_NEAR(jd(c.modelStart), jd0, 1e-5);
  EXPECT_NEAR(jd(c.modelEnd), jd1, 1e-5);
  EXPECT_DOUBLE_EQ(c.mc, 3.0);
  EXPECT_EQ(c.capacity, 22);
  ASSERT_EQ(c.polyLon.size(), 4u);
  EXPECT_DOUBLE_EQ(c.polyLon[0], 139.0);
  EXPECT_DOUBLE_EQ(c.polyLat[0], 35.0);
  EXPECT_DOUBLE_EQ(c.polyLon[2], 140.0);
  EXPECT_DOUBLE_EQ(c.polyLat[2], 36.0);
  EXPECT_EQ(c.NX, 401);
  EXPECT_DOUBLE_EQ(c.W, 139.0);
  EXPECT_DOUBLE_EQ(c.N, 36.0);
  EXPECT_EQ(c.iterations, 11);
  EXPECT_EQ(c.option, 1);
  // The catalogue the engine reads holds those 22 events.
  EtasCatalogueRead cat;
  ASSERT_TRUE(ReadEtasSpaceCatalogue(f.d + "work/deeper/Etas.eqt", jd0, c.mc, jd1 - jd0 + 1, 1000,
                                     cat, &why))
      << why;
  EXPECT_EQ(cat.events.size(), 22u);
  EXPECT_FLOAT_EQ(cat.zone, 9);

  // Polygons: three vertices give the region's corners, four are listed.
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(138, 141, 34, 37, 0, 0);
  std::vector<QZ_Vector2D> tri = {{139, 35}, {140, 35}, {139.5, 36}};
  ASSERT_EQ(layer->WriteEtasControlFile(&proj, &tri, f.d + "tri"), 1);
  ASSERT_TRUE(ReadEtasSpaceControl(f.d + "tri/ETAS_in.txt", c, &why)) << why;
  ASSERT_EQ(c.polyLon.size(), 4u);
  EXPECT_DOUBLE_EQ(c.polyLon[1], 141.0);
  EXPECT_DOUBLE_EQ(c.polyLat[1], 34.0);
  std::vector<QZ_Vector2D> quad = {{139, 35}, {140.5, 35}, {140.5, 36.5}, {139, 36.5}};
  ASSERT_EQ(layer->WriteEtasControlFile(&proj, &quad, f.d + "quad"), 1);
  ASSERT_TRUE(ReadEtasSpaceControl(f.d + "quad/ETAS_in.txt", c, &why)) << why;
  ASSERT_EQ(c.polyLon.size(), 4u);
  EXPECT_DOUBLE_EQ(c.polyLon[1], 140.5);
  EXPECT_DOUBLE_EQ(c.polyLat[2], 36.5);

  // Nine selected events: the catalogue is written, the control file not.
  // (magnitudes 3.5 and 4 in the first 18 days: 8 events).
  layer->header.lower[1] = 3.5;
  layer->header.upper[2] = jd0 + 17.5;
  EXPECT_EQ(layer->WriteEtasControlFile(nullptr, nullptr, f.d + "few"), 0);
  EXPECT_TRUE(f.Exists("few/Etas.eqt"));
  EXPECT_FALSE(f.Exists("few/ETAS_in.txt"));
  // A folder that cannot be made says so.
  platform::MessageRecorder messages;
  std::ofstream(f.d + "plain") << "x";
  EXPECT_EQ(layer->WriteEtasControlFile(nullptr, nullptr, f.d + "plain/sub"), 0);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], "Problem in creating working directory\n");
}

TEST(QuakeLayerTools, EtasProgramInputLines) {
  Folder f;
  auto layer = Layer(f, Days(101));
  ASSERT_TRUE(layer);
  layer->header.lower[1] = 2.0;
  layer->header.upper[2] = layer->header.lower[2] + 365.6;
  ASSERT_EQ(layer->WriteEtasProgramInput(nullptr, nullptr, f.d + "p"), 1);
  const auto l = f.Lines("p/Etas.in");
  ASSERT_GE(l.size(), 12u);
  EXPECT_EQ(l[0], "'Etas.etas'");
  EXPECT_EQ(l[1], "*");
  EXPECT_EQ(l[2], "366");
  EXPECT_EQ(l[3], "101");
  EXPECT_EQ(l[4], "0.0");
  EXPECT_EQ(l[5], "2.00 50");
  EXPECT_EQ(l[6], "4");
  EXPECT_EQ(l[7], "139.0000 35.0000");
  EXPECT_EQ(l[13], "401 401 139.0000 140.0000 35.0000 36.0000");
  EXPECT_EQ(l[15], "0.50000 0.20000 0.02000 1.50000 1.10000 0.00100 1.50000 1.00000");
  EXPECT_EQ(f.Read("p/Etas.in").substr(f.Read("p/Etas.in").size() - 13), "\n\n5 0.05\n\n\n1\n");
  EXPECT_EQ(f.Lines("p/Etas.etas").size() > 100, true);
}

TEST(QuakeLayerTools, GoCommandsAskWriteOpenAndRun) {
  Folder f;
  platform::LogRecorder log;
  auto layer = Layer(f, Days(40));
  ASSERT_TRUE(layer);
  platform::FileDialogRecorder dialogs;
  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  QZ_MultiVarObj table;
  // Item 0: folder asked, files written, the control file shown.
  layer->header.rows[16].value = 0;
  dialogs.Answer(f.d + "run");
  EXPECT_EQ(layer->RunOption(nullptr, 16, &table), 0);
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].title, "Select working folder.");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], f.d + "run/ETAS_in.txt");
  EXPECT_EQ(layer->lastControlFile, f.d + "run/ETAS_in.txt");
  // Item 5: the outside program's folder.
  layer->header.rows[16].value = 5;
  dialogs.Answer(f.d + "prog");
  EXPECT_EQ(layer->RunOption(nullptr, 16, &table), 0);
  EXPECT_TRUE(f.Exists("prog/Etas.in"));
  // Item 2: the table, result 4.
  layer->header.rows[16].value = 2;
  EXPECT_EQ(layer->RunOption(nullptr, 16, &table), 4);
  EXPECT_EQ(table.dataRowCount, 24);
  EXPECT_EQ(table.header[0], "N=40)");
  // Item 1 cancelled runs nothing; a missing control file reports why.
  layer->header.rows[16].value = 1;
  dialogs.Cancel();
  EXPECT_EQ(layer->RunOption(nullptr, 16, &table), 0);
  EXPECT_TRUE(layer->lastEtasRun.control.empty());
  EXPECT_FALSE(f.Exists("Log.txt"));
  dialogs.Answer(f.d + "nothing/ETAS_in.txt");
  EXPECT_EQ(layer->RunOption(nullptr, 16, &table), 0);
  EXPECT_EQ(layer->lastEtasRun.control, f.d + "nothing/ETAS_in.txt");
  EXPECT_EQ(layer->lastEtasRun.end.rfind("Not run", 0), 0u) << layer->lastEtasRun.end;
  EXPECT_EQ(dialogs.requests.back().title, "Select parameter file.");
  platform::Shell::SetOpenHookForTests(nullptr);
}

TEST(QuakeLayerTools, OneEventFilesOpenAndTheNameKeepsTheExtension) {
  Folder f;
  platform::LogRecorder log;
  const std::string l1 = "2011\t03\t11\t05\t46\t23.00\t38.2970\t142.3730\t029.00\t9.10\t";
  struct Case {
    const char* name;
    std::string text;
    bool opens;
  } cases[] = {
      {"one.eqt", l1 + "\n", true},
      {"unterminated.eqt", l1, true},
      {"zone.eqt", "! time zone: 9\n" + l1 + "\n", true},
      {"header_only.eqt", "! time zone: 9\n", false},
      {"empty.eqt", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(f.d + c.name, std::ios::binary) << c.text;
    std::string why;
    auto layer = QZ_CreateQuakeLayer(f.d + c.name, nullptr, &why);
    ASSERT_EQ(bool(layer), c.opens) << why;
    if (!layer) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    ASSERT_EQ(layer->quakes.size(), 1u);
    EXPECT_FLOAT_EQ(layer->quakes[0].magnitude, 9.1f);
    EXPECT_EQ(layer->header.shortName, c.name);
    // One event's ranges: the window ends with its hour.
    EXPECT_DOUBLE_EQ(layer->GetVariableMax(2),
                     JulianDayOfDate(2011, 3, 11, 6, 0, 0, layer->GetTimeZone()));
  }
}

TEST(QuakeLayerTools, EventSummaryCountsAroundMainEventsAndFitsOmori) {
  Folder f;
  platform::LogRecorder log;
  // Main events: an M6.2 at 2001-01-10 00:00 (35 N, 135 E) and an M4 outside
  // the bounds.
  QZ_EqtWriteOptions o;
  ASSERT_TRUE(QZ_EqCatalogue::WriteEqt(
      f.d + "main.eqt",
      {Quake(2001, 1, 5, 0, 0, 0, 35.5, 135.5, 4), Quake(2001, 1, 10, 0, 0, 0, 35, 135, 6.2f)}, o));
  std::string why;
  auto main = QZ_CreateQuakeLayer(f.d + "main.eqt", nullptr, &why);
  ASSERT_TRUE(main) << why;
  // 0.1 degree of latitude is 11.1 km on this sphere.
  const double deg10km = 10.0 / 6378.137 * 180 / M_PI;
  auto layer = Layer(f, {Quake(2001, 1, 1, 0, 0, 0, 35, 135, 2),             // 9 days before: bin 9
                         Quake(2001, 1, 8, 12, 0, 0, 35 + deg10km, 135, 3),  // 1.5 d before, 10 km
                         Quake(2001, 1, 10, 0, 0, 0, 35, 135, 6.2f),       // the main event itself
                         Quake(2001, 1, 10, 12, 0, 0, 35, 135 + 0.05, 3),  // 0.5 d after
                         Quake(2001, 1, 10, 13, 0, 0, 35 + 2 * deg10km, 135, 2.5f),
                         Quake(2001, 1, 10, 18, 0, 0, 35 + 5 * deg10km, 135, 2.5f),  // 50 km
                         Quake(2001, 1, 11, 6, 0, 0, 35 + 20 * deg10km, 135, 3),     // 200 km: out
                         Quake(2001, 1, 25, 0, 0, 0, 35, 135, 3)});  // 15 days after: beyond T
  ASSERT_TRUE(layer);
  layer->SetTitle("this.eqt");
  main->SetTitle("main.eqt");
  QZ_StatParams sp;
  sp.mainLower = 5.5, sp.mainUpper = 7;
  sp.rMin = 0, sp.rMax = 100;
  sp.span = 10, sp.bins = 10, sp.offset = 0;
  sp.fitMode = 1, sp.p0 = 1.0f, sp.c0 = 0.01f;
  QZ_MultiVarObj table;
  ASSERT_EQ(layer->EventSummary(nullptr, sp, &table, main.get()), 1);
  ASSERT_EQ(table.dataRowCount, 20);
  double** c = table.GetColumns();
  // Aftershock bin 0 holds three events, foreshock bins 1 and 9 one each
  // (row 10 + k is aftershock bin k, row 9 - k foreshock bin k).
  EXPECT_DOUBLE_EQ(c[1][10], 3.0);
  EXPECT_DOUBLE_EQ(c[1][11], 0.0);
  EXPECT_DOUBLE_EQ(c[1][8], 1.0);
  EXPECT_DOUBLE_EQ(c[1][0], 1.0);
  EXPECT_DOUBLE_EQ(c[1][9], 0.0);
  ASSERT_GE(table.headerCount, 4);
  EXPECT_EQ(table.header[std::size_t(table.headerCount) - 2],
            "Main event:main.eqt, Mc=[5.5, 7.0], M.Events=1. R[0--100], ");
  EXPECT_EQ(table.header[std::size_t(table.headerCount) - 1].rfind("F/A events: N=2/3, M =[", 0),
            0u)
      << table.header[std::size_t(table.headerCount) - 1];
  // A narrower ring drops the 50 km event; a given time names it.
  sp.rMax = 40, sp.givenTime = 1, sp.mainTime = JulianDayOfDate(2001, 1, 10, 0, 0, 0, 0);
  QZ_MultiVarObj t2;
  ASSERT_EQ(layer->EventSummary(nullptr, sp, &t2, main.get()), 1);
  EXPECT_DOUBLE_EQ(t2.GetColumns()[1][10], 2.0);
  EXPECT_EQ(t2.header[std::size_t(t2.headerCount) - 2],
            "Main event: at " + FormatJulianDay(sp.mainTime, 0));
  // No main event in the bounds, or a main layer that is no catalogue: 0.
  sp.mainLower = 7.5, sp.mainUpper = 9;
  EXPECT_EQ(layer->EventSummary(nullptr, sp, &t2, main.get()), 0);
  QZ_GmapPs_ timed("", "SimEQs");
  EXPECT_EQ(layer->EventSummary(nullptr, sp, &t2, &timed), 0);
}

TEST(QuakeLayerTools, TimeHistogramCountsDrawnEventsAfterTheTableReference) {
  Folder f;
  platform::LogRecorder log;
  auto layer =
      Layer(f, {Quake(2001, 1, 1, 6, 0, 0, 35, 135), Quake(2001, 1, 2, 12, 0, 0, 35.2, 135),
                Quake(2001, 1, 5, 23, 0, 0, 35, 135.5), Quake(2001, 1, 7, 0, 0, 0, 35, 135)});
  ASSERT_TRUE(layer);
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  ASSERT_EQ(layer->Project(&proj), 4);
  QZ_MultiVarObj table;
  ASSERT_EQ(table.Allocate(3, 5), 1);
  for (int k = 0; k < 5; ++k) table.GetColumns()[0][k] = k + 0.5;
  table.columnCount = 1;
  table.dataRowCount = 5;
  table.headerCount = 1;
  // No reference note yet: nothing added.
  EXPECT_EQ(layer->TimeHistogram(&table, nullptr), 1);
  table.header[1] = "Reference: 2001/01/01 00:00:00";
  ASSERT_EQ(layer->TimeHistogram(&table, nullptr), 2);
  EXPECT_EQ(table.GetVariables()[1].GetName(), "Freq.");
  // The last bin reaches 5.0 (an edge half a spacing above the one below,
  // 4.5, would lose the event at 4.96); the last event lies beyond the bins.
  const double expect[5] = {1, 1, 0, 0, 1};
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(table.GetColumns()[1][k], expect[k]) << k;
  // Inside the projection's polygon only: the event at 135.5 E is outside.
  proj.GetPolygon() = {{134.5, 34.5}, {135.2, 34.5}, {135.2, 35.5}, {134.5, 35.5}};
  ASSERT_EQ(layer->TimeHistogram(&table, &proj), 3);
  EXPECT_DOUBLE_EQ(table.GetColumns()[2][4], 0.0);
  EXPECT_DOUBLE_EQ(table.GetColumns()[2][1], 1.0);
  // No room for another column.
  EXPECT_EQ(layer->TimeHistogram(&table, &proj), 3);
}
