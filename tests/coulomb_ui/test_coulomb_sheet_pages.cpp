// The Coulomb frame's input-sheet pages (Map, Gmaps, Fault, DEM/Surface
// Load) and its function sheet (Functions, EQ:Set), driven cell by cell in
// the real Lunavex shell as a user drives them: typed cells, ticked boxes,
// chosen list lines and pressed buttons, checked against the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/LunaveApp.h"
#include "app/MainFrm.h"
#include "core/DataVar.h"
#include "core/DateTime.h"
#include "core/MultiVar.h"
#include "maplayers/Dem.h"
#include "coulomb/Coulomb.h"
#include "coulomb/CoulombEdits.h"
#include "coulomb/CoulombRender.h"
#include "coulomb/CoulombVyr.h"
#include "coulomb/ui/CoulombFrame.h"
#include "coulomb/ui/CoulombFunctionSheet.h"
#include "coulomb/ui/CoulombInputSheet.h"
#include "coulomb/ui/CoulombRunSheet.h"
#include "coulomb/ui/CoulombViews.h"
#include "faults/FaultPatch.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapMesh.h"
#include "maplayers/GmapPs.h"
#include "maplayers/mech/GmapTide.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"
#include "porepressure/SurfaceLoad.h"
#include "app/FenrikDoc.h"
#include "seismicity/PSdata.h"
#include "seismicity/ui/StatDialog.h"
#include "tests/coulomb_ui/coulomb_shell_test.h"
#include "tests/coulomb_ui/timed_events_layer.h"

using namespace platform;

namespace {

std::string SampleDir() {
  return (std::filesystem::path(LV_TEST_DATA).parent_path().parent_path() / "samples" / "coulomb")
      .string();
}

// A layer whose options are set by the test and whose hooks are counted.
class ScriptedLayer : public QZ_Gmap {
public:
  ScriptedLayer() : QZ_Gmap("scripted.txt") {
    header.shortName = "Scripted";
    header.rowCount = 0;
  }
  void Add(const char* label, const char* kind, double value, double value2, int flags = 0) {
    QZ_OptionRow& r = header.rows[header.rowCount++];
    r.label = label;
    r.kind = kind;
    r.hint = "hint";
    r.value = value;
    r.value2 = value2;
    r.type = std::int16_t(flags);
  }
  int OnOptionChanged(int row) override {
    changed.push_back(row);
    return answer;
  }
  int RunOption(QZ_GeoProj*, int code, QZ_MultiVarObj* table) override {
    ran.push_back(code);
    withTable.push_back(table != nullptr);
    return answer;
  }
  std::vector<int> changed, ran;
  std::vector<bool> withTable;
  int answer = 0;
};

// A point set of the kind a catalogue file gives, n events a day apart.
class DatedEvents : public TimedEventsLayer<QZ_GmapPs_> {
public:
  explicit DatedEvents(int n) : TimedEventsLayer(n, "dated.txt", "Dated events") {
    header.shortName = "Dated events";
  }
};

std::string StrFormatForTest(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10f", v);
  return b;
}
std::string StrFormatJd(double jd) {
  char b[64];
  std::snprintf(b, sizeof b, "JD=%.4f", jd);
  return b;
}

class CoulombSheetPages : public CoulombShellTest {
protected:
  void SetUp() override { ASSERT_TRUE(StartShell("LunavexSheetPages")); }
  void TearDown() override { StopShell(); }
  CLB_Frame* Open(const char* sample) {
    Document* d = app->OpenDocumentFile(SampleDir() + "/" + sample);
    EXPECT_TRUE(d);
    frame = d ? dynamic_cast<CLB_Frame*>(d->FirstFrame()) : nullptr;
    model = frame ? frame->GetModel() : nullptr;
    in = frame ? frame->InputSheet() : nullptr;
    auto* view = frame ? frame->findChild<CLB_GridFunView*>() : nullptr;
    fun = view ? view->GetGrid() : nullptr;
    EXPECT_TRUE(frame && model && in && fun);
    return frame;
  }
  void Page(int logical) { in->SelectTab(in->SheetOfPage(logical)); }

  MessageRecorder messages;
  FileDialogRecorder files;
  CLB_Frame* frame = nullptr;
  QZ_CoulombVyr* model = nullptr;
  CLB_GridIn* in = nullptr;
  CLB_GridFun* fun = nullptr;
};

}  // namespace

// Typed extents go into the domain in metres and come back in km; the
// coordinate buttons convert through the projection.
TEST_F(CoulombSheetPages, MapPageExtentsAndCoordinates) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  Page(0);
  struct Case {
    int col;
    long row;
    const char* typed;
    double QZ_CoulombDomain::*lo;
    double QZ_CoulombDomain::*hi;
    double expectLo, expectHi;
    const char* shown;
  } cases[] = {
      {1, 13, "-30, 30", &QZ_CoulombDomain::xmin, &QZ_CoulombDomain::xmax, -30000, 30000,
       "-30, 30"},
      {1, 14, "-12.5, 40", &QZ_CoulombDomain::ymin, &QZ_CoulombDomain::ymax, -12500, 40000,
       "-12.5, 40"},
      {1, 15, "-15, 0", &QZ_CoulombDomain::zmin, &QZ_CoulombDomain::zmax, -15000, 0, "-15, 0"},
      {2, 13, "137.6, 138.4", &QZ_CoulombDomain::west, &QZ_CoulombDomain::east, 137.6, 138.4,
       "137.6, 138.4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(in->EditCellAsUser(c.col, c.row, c.typed));
    EXPECT_NEAR(model->domain.*c.lo, c.expectLo, 1e-6);
    EXPECT_NEAR(model->domain.*c.hi, c.expectHi, 1e-6);
  }
  in->BuildMapPage();
  EXPECT_EQ(in->QuickGetText(1, 13), "-30, 30");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const QZ_CellNumbers v = QZ_ReadCellNumbers(in->QuickGetText(c.col, c.row).c_str());
    const QZ_CellNumbers typed = QZ_ReadCellNumbers(c.shown);
    EXPECT_DOUBLE_EQ(v.a, typed.a);
    EXPECT_DOUBLE_EQ(v.b, typed.b);
  }
  // Longitude and latitude typed into the region go to the projection.
  EXPECT_NEAR(model->GetProjection()->GetRegionF()[QZ_GeoProj::kWest], 137.6f, 1e-4);

  // "X, Y =." of the projection centre is the map origin; "Lo,La=." of a
  // point 10 km east and back gives the same point again.
  const QZ_LonLat c = model->GetProjection()->GetCentre();
  struct Point {
    double lon, lat;
  } points[] = {{c.lon, c.lat}, {c.lon + 0.2, c.lat - 0.1}};
  for (const Point& p : points) {
    ASSERT_TRUE(in->EditCellAsUser(1, 6, std::to_string(p.lon)));
    ASSERT_TRUE(in->EditCellAsUser(2, 6, std::to_string(p.lat)));
    in->ClickCell(0, 7);
    double xy[2];
    model->GetProjection()->ToMapXY(p.lon, p.lat, xy);
    EXPECT_NEAR(std::stod(in->QuickGetText(1, 7)), xy[0] / 1000, 1e-3);
    EXPECT_NEAR(std::stod(in->QuickGetText(2, 7)), xy[1] / 1000, 1e-3);
    in->ClickCell(0, 6);
    EXPECT_NEAR(std::stod(in->QuickGetText(1, 6)), p.lon, 1e-4);
    EXPECT_NEAR(std::stod(in->QuickGetText(2, 6)), p.lat, 1e-4);
  }
  in->QuickSetText(1, 6, StrFormatForTest(c.lon));
  in->QuickSetText(2, 6, StrFormatForTest(c.lat));
  in->ClickCell(0, 7);
  EXPECT_NEAR(std::stod(in->QuickGetText(1, 7)), 0.0, 1e-6);
  EXPECT_NEAR(std::stod(in->QuickGetText(2, 7)), 0.0, 1e-6);

  // The Moon age of a date: the reference time is the Julian day at the
  // zone of (0, 8); row 8 keeps what was typed. The full moon of 2020-03-09
  // 17:48 UT is half a synodic month (14.77 days) after the new moon.
  struct Moon {
    const char* zone;
    const char* time;
    float hours;
  } moons[] = {{"lagUT=0", "17:48:00", 0}, {"lagUT=8", "01:48:00", 8}};
  for (const Moon& mo : moons) {
    in->QuickSetText(0, 8, mo.zone);
    in->QuickSetText(1, 8, mo.hours > 0 ? "2020/03/10" : "2020/03/09");
    in->QuickSetText(2, 8, mo.time);
    in->ClickCell(0, 9);
    const double jd = mo.hours > 0 ? JulianDayOfDate(2020, 3, 10, 1, 48, 0, 8)
                                   : JulianDayOfDate(2020, 3, 9, 17, 48, 0, 0);
    EXPECT_NEAR(model->modelTime, jd, 1e-6);
    EXPECT_NEAR(model->modelTime, 2458918.2417, 1e-3);  // the same instant
    EXPECT_EQ(in->QuickGetText(2, 9), StrFormatJd(jd));
    EXPECT_EQ(in->QuickGetText(2, 8), mo.time);
    EXPECT_NEAR(std::stod(in->QuickGetText(1, 9).substr(5)), 14.77, 0.8);
  }
}

// The terrain rows of the Map page: the elevation model's ranges, its
// colours refreshed from the typed range, terrain grids new and added, and
// a loaded model.
TEST_F(CoulombSheetPages, MapPageTerrainRows) {
  ASSERT_TRUE(Open("thrust.xml"));
  QZ_Dem* dem = model->QZ_Mesh::GetDem();
  ASSERT_TRUE(dem);
  Page(0);
  char ranges[64];
  std::snprintf(ranges, sizeof ranges, "lo=%7.2f, %7.2f", dem->header.x0, dem->header.x1);
  EXPECT_EQ(in->QuickGetText(1, 18), ranges);
  in->QuickSetText(1, 20, "Z=-50,1500");
  in->ClickCell(2, 17);
  EXPECT_EQ(model->domain.elevationMin, -50);
  EXPECT_EQ(model->domain.elevationMax, 1500);
  EXPECT_FLOAT_EQ(dem->header.vmax, 1500);
  // "New.." replaces the terrain grids, "Add.." adds one.
  model->ClearResultGrids();
  in->QuickSetText(0, 21, "H=-2.5");
  struct Press {
    int col;
    std::size_t grids;
  } presses[] = {{1, 1}, {2, 2}, {1, 1}};
  for (const Press& p : presses) {
    in->ClickCell(p.col, 21);
    ASSERT_EQ(model->GetResultGrids().size(), p.grids) << p.col;
    EXPECT_EQ(QZ_ResultGridName(*model->GetResultGrids().back()->grid).rfind("Terrain grids", 0),
              0u);
  }
  // A cancelled dialog loads nothing; the terrain file loads and is shown.
  model->domain.terrainShown = 0;
  files.Cancel();
  in->ClickCell(1, 17);
  EXPECT_EQ(model->domain.terrainShown, 0);
  files.Answer(SampleDir() + "/terrain.lem");
  in->ClickCell(1, 17);
  EXPECT_EQ(model->domain.terrainShown, 1);
  EXPECT_EQ(in->QuickGetText(0, 17), "1");
  EXPECT_EQ(model->GetDemLayers().size(), 1u);
}

// Texts that are no usable number, typed into the cells that give counts,
// scales and factors, leave values the program can hold (no conversion of
// an out-of-range number to int, no allocation of their size).
TEST_F(CoulombSheetPages, UnusableNumbersStayInRange) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  const char* const texts[] = {"nan", "1e400", "-1e400", "", "0x", "2020/", "=", "1e12"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    Page(0);
    in->EditCellAsUser(1, 3, t);
    EXPECT_GE(model->domain.mapScale, 0);
    Page(4);
    in->EditCellAsUser(1, 3, t);
    EXPECT_GE(model->domain.mapScale, 0);
    fun->SelectTab(0);
    fun->QuickSetText(1, 17, t);
    fun->ClickCell(2, 17);
    EXPECT_EQ(model->display.planInterpolation, 1);
    fun->QuickSetText(1, 22, t);
    fun->ClickCell(2, 21);
    EXPECT_GE(model->display.sectionInterpolation, 1);
    EXPECT_LE(model->display.sectionInterpolation, 64);
  }
}

// The Gmaps page lists the extra layers, shows the selected one's options
// and routes their edits and commands; "Clear" empties it.
TEST_F(CoulombSheetPages, GmapsPageRoutesOptionsAndCommands) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  auto* layer = new ScriptedLayer();  // the mesh owns it once added
  layer->Add("Seperate", "", 0, -2e50);
  layer->Add("Mode", "1: one\n2: two\n3: three\n", 2, -2e50);
  layer->Add("Shown", "QZ_CHECK", 0, -2e50);
  layer->Add("Colour", "0x", 0x00ff00, 0x0000ff, 3);
  layer->Add("Stats..", "BT:", 95, 0);
  layer->Add("Quiet..", "BT:", 60, 0);
  layer->Add("Noise..", "BT:", 20, 0);
  layer->Add("Table..", "BT:", 21, 1);
  layer->header.varCount = 1;
  layer->header.varIndex[0] = 0;
  layer->header.fields[0].name = "Time";
  layer->header.lower[0] = JulianDayOfDate(2020, 1, 1, 0, 0, 0, 0);
  layer->header.upper[0] = JulianDayOfDate(2021, 1, 1, 0, 0, 0, 0);
  frame->AddResultObject(layer, 1);
  Page(1);
  ASSERT_EQ(in->SelectedLayer(), layer);
  const long first = in->FirstOptionRow();
  EXPECT_EQ(first, 1);
  // Rows as the option kinds say.
  EXPECT_EQ(in->QuickGetText(1, first + 1), "2: two");    // list line value - 1
  EXPECT_EQ(in->QuickGetText(1, first + 3), "0x00ff00");  // colours in hexadecimal
  EXPECT_EQ(in->QuickGetText(2, first + 3), "0x0000ff");
  EXPECT_EQ(in->QuickGetText(1, in->FirstVariableRow()),
            FormatJulianDay(JulianDayOfDate(2020, 1, 1, 0, 0, 0, 0), 0));

  // Edits: a hexadecimal and a date become numbers; the layer is told.
  layer->answer = 0;
  ASSERT_TRUE(in->EditCellAsUser(1, first + 3, "0x123456"));
  EXPECT_EQ(layer->GetOptionRow(3)->value, double(0x123456));
  EXPECT_EQ(layer->changed.back(), 3);
  ASSERT_TRUE(in->EditCellAsUser(2, in->FirstVariableRow(), "2020/06/01 12:00:00"));
  EXPECT_NEAR(layer->GetVariableMax(0), JulianDayOfDate(2020, 6, 1, 12, 0, 0, 0), 1e-9);
  // A choice and a tick set the option's value.
  in->ChooseFromList(1, first + 1, 2);
  EXPECT_EQ(layer->GetOptionRow(1)->value, 3);
  in->ClickCell(1, first + 2);
  EXPECT_EQ(layer->GetOptionRow(2)->value, 1);

  // Buttons: 95 asks the frame for the statistics, 51..89 do nothing, lower
  // codes run on the layer (type 1 with the document table, shown).
  struct Press {
    long index;
    std::vector<int> ran;
    const char* message;  // part of a message the frame shows, or null
  } presses[] = {
      {4, {}, "No target point-set layer"},
      {5, {}, nullptr},
      {6, {20}, nullptr},
      {7, {20, 21}, nullptr},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.index);
    messages.texts.clear();
    in->ClickCell(1, first + p.index);
    EXPECT_EQ(layer->ran, p.ran);
    EXPECT_EQ(p.message ? messages.Saw(p.message) : messages.texts.empty(), true);
  }
  EXPECT_EQ(layer->withTable, (std::vector<bool>{false, true}));
  // The On/Off box shows and sets the layer's visibility.
  in->ClickCell(0, 0);
  EXPECT_EQ(layer->IsVisible(), 0);

  // "Clear": no layer, 22 rows, "Add" shown; the page's commands do nothing.
  in->ChooseFromList(1, 0, 1);
  EXPECT_EQ(in->SelectedLayer(), nullptr);
  EXPECT_TRUE(model->GetExtraLayers().empty());
  EXPECT_EQ(in->GetNumberRows(), 22);
  EXPECT_EQ(in->QuickGetText(1, 0), "Add");
  in->ClickCell(0, 0);
  EXPECT_EQ(in->SelectedLayer(), nullptr);
}

// The statistics of a point-set layer start from its own button (code 95)
// on the Gmaps page and on the point-set page.
TEST_F(CoulombSheetPages, Code95OpensTheStatistics) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  auto statsRow = [](QZ_Gmap& g, long first) {
    for (int i = 0; i < g.GetOptionRowCount(); ++i)
      if (g.GetOptionRow(i)->kind == "BT:" && g.GetOptionRow(i)->value == 95) return first + i;
    return -1L;
  };
  // Gmaps: an extra layer made the target.
  auto* shown = new DatedEvents(12);
  frame->AddResultObject(shown, 1);
  model->selectedLayer1 = shown;
  Page(1);
  ASSERT_EQ(in->SelectedLayer(), shown);
  const long gmapsRow = statsRow(*shown, in->FirstOptionRow());
  ASSERT_GE(gmapsRow, 0);
  in->ClickCell(1, gmapsRow);
  ASSERT_TRUE(frame->StatisticsDialog());
  EXPECT_EQ(model->GetPSdata1()->GetRowCount(), 12);
  frame->StatisticsDialog()->close();

  // EQ:Set: a point set of the mesh becomes the target of its page.
  model->DeleteLayers(false);
  auto* listed = new DatedEvents(14);
  model->GetLayers().push_back(listed);  // the mesh owns its point sets
  fun->SelectTab(1);
  fun->BuildLayerChoiceRows();
  ASSERT_EQ(model->selectedLayer1, listed);
  const long eqRow = statsRow(*listed, fun->OptionStartRow());
  ASSERT_GE(eqRow, 0);
  fun->ClickCell(1, eqRow);
  ASSERT_TRUE(frame->StatisticsDialog());
  EXPECT_EQ(model->GetPSdata1()->GetRowCount(), 14);
  frame->StatisticsDialog()->close();
  // Code 99 does nothing; another code of 90..98 gets the frame's answer.
  QZ_OptionRow& o = *listed->GetOptionRow(int(eqRow - fun->OptionStartRow()));
  struct Code {
    double id;
    const char* message;
  } codes[] = {{99, nullptr}, {92, "Not suportted"}};
  for (const Code& c : codes) {
    o.value = c.id;
    messages.texts.clear();
    fun->ClickCell(1, eqRow);
    EXPECT_EQ(c.message ? messages.Saw(c.message) : messages.texts.empty(), true) << c.id;
  }
  model->selectedLayer1 = nullptr;
}

// Fault page: the R/S/V boxes, the column buttons, a new default fault and
// the unit switch.
TEST_F(CoulombSheetPages, FaultPageFlagsColumnsAndNewFaults) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  Page(3);
  const int n = model->FaultCount();
  ASSERT_GE(n, 2);
  QZ_FaultPatch* f0 = model->GetFault(0);
  f0->isReceiver = 0, f0->isVisible = 1;
  in->ShowFaultList();
  struct Tick {
    int col;
    int receiver, source, visible;  // expected after the tick
    const char* vBox;
  } ticks[] = {
      {0, 1, f0->isSource, 0, "0"},  // ticking R unticks V
      {2, 1, f0->isSource, 1, "1"},  // V may be ticked again
      {1, 1, !f0->isSource, 1, "1"},
      {0, 0, !f0->isSource, 1, "1"},  // unticking R leaves V
  };
  for (const Tick& t : ticks) {
    SCOPED_TRACE(t.col);
    in->ClickCell(t.col, 15);
    EXPECT_EQ(f0->isReceiver, t.receiver);
    EXPECT_EQ(f0->isSource, t.source);
    EXPECT_EQ(f0->isVisible, t.visible);
    EXPECT_EQ(in->QuickGetText(2, 15), t.vBox);
  }
  // "S.." sets every source flag to the negation of the first fault's.
  const int negated = f0->isSource ? 0 : 1;
  in->ClickCell(1, 14);
  for (int i = 0; i < n; ++i) EXPECT_EQ(model->GetFault(i)->isSource, negated) << i;

  // 0 in (2, 0) appends a default fault shown in column 2.
  ASSERT_TRUE(in->EditCellAsUser(2, 0, "0"));
  ASSERT_EQ(model->FaultCount(), n + 1);
  EXPECT_EQ(in->ShownFault(2), n + 1);
  EXPECT_EQ(in->QuickGetText(4, 0), "number of faults: " + std::to_string(n + 1));
  EXPECT_EQ(in->QuickGetText(2, 1), "  -1.00,   0.00");
  EXPECT_EQ(in->QuickGetText(2, 5), "  -5.00,   0.00");
  EXPECT_EQ(in->QuickGetText(2, 6), "90");
  // Slip and rake typed in row 7 go to the current fault.
  ASSERT_TRUE(in->EditCellAsUser(2, 7, "1.5, 90"));
  EXPECT_DOUBLE_EQ(model->GetFault(n)->slip.amount, 1.5);
  EXPECT_NEAR(model->GetFault(n)->slip.rake, 3.14159265358979 / 2, 1e-6);
  // Geometry typed in km and refreshed.
  ASSERT_TRUE(in->EditCellAsUser(2, 1, "-3, 1"));
  ASSERT_TRUE(in->EditCellAsUser(2, 2, "3, 1"));
  in->ClickCell(0, 13);
  EXPECT_NEAR(model->GetFault(n)->xy1.x, -3000, 1e-6);
  EXPECT_NEAR(model->GetFault(n)->xy2.y, 1000, 1e-6);
  double ll[2];
  model->GetProjection()->ToLoLa(-3000, 1000, ll);
  EXPECT_NEAR(model->GetFault(n)->lon1, ll[0], 1e-9);
  // Degrees: the corners with four decimals of longitude.
  in->ChooseFromList(1, 13, 1);
  EXPECT_EQ(in->FaultUnit(), 2);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%9.4f,%8.4f", ll[0], ll[1]);
  EXPECT_EQ(in->QuickGetText(2, 1), expected);
}

// "Create.." replaces every surface load by one reservoir of the typed
// size; counts outside the load's range are refused before anything goes.
TEST_F(CoulombSheetPages, ReservoirCreateRefusesCountsOutOfRange) {
  ASSERT_TRUE(Open("thrust.xml"));
  Page(4);
  ASSERT_GE(model->SurfaceLoadCount(), 1);
  const std::string firstName = model->surfaceLoads[0]->name;
  struct Case {
    const char *nx, *ny;
    bool made;
  } cases[] = {
      {"nX=100000", "nY=100000", false},  // 1e10 cells
      {"nX=0", "nY=75", false},          {"nX=-5", "nY=75", false},
      {"nX=1e12", "nY=1", false},        {"nX=75", "nY=75", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nx);
    in->QuickSetText(1, 13, c.nx);
    in->QuickSetText(2, 13, c.ny);
    in->QuickSetText(1, 12, "X=15");
    in->QuickSetText(2, 12, "Y=15");
    in->QuickSetText(1, 14, "Zb=750m");
    in->QuickSetText(2, 14, "Zt=877m");
    messages.texts.clear();
    in->ClickCell(1, 15);
    if (!c.made) {
      EXPECT_TRUE(messages.Saw("outside that range"));
      EXPECT_EQ(model->surfaceLoads[0]->name, firstName);
      continue;
    }
    ASSERT_EQ(model->SurfaceLoadCount(), 1);
    const QZ_SurfLoad& l = *model->surfaceLoads[0];
    EXPECT_EQ(l.name, "Reservior");
    EXPECT_EQ(l.nx, 75);
    EXPECT_EQ(l.ny, 75);
    EXPECT_FLOAT_EQ(l.sizeX, 15000);
    EXPECT_FLOAT_EQ(l.sizeY, 15000);
    EXPECT_FLOAT_EQ(l.baseMin, 750);
    EXPECT_FLOAT_EQ(l.baseMax, 877);
    EXPECT_EQ(l.active, 1);
    EXPECT_EQ(l.visible, 1);
    EXPECT_EQ(in->QuickGetText(1, 21), "1");
    EXPECT_EQ(in->QuickGetText(2, 21), "1");
    EXPECT_EQ(in->QuickGetText(3, 21), "Reservior");
    EXPECT_EQ(in->QuickGetText(0, 21).rfind("V=", 0), 0u);
  }
  // Equal dates load nothing; the pore-pressure model 4 is stored without
  // a computation.
  in->QuickSetText(1, 18, "2010/01/01");
  in->QuickSetText(2, 18, "2010/01/01");
  in->ClickCell(0, 18);
  EXPECT_EQ(in->QuickGetText(0, 21), "Fv=0 MN");
  in->ChooseFromList(1, 19, 4);
  EXPECT_EQ(model->porePressureType, 4);
  EXPECT_EQ(model->poreResponse, nullptr);
}

// "DEM->" copies a window of the elevation model into the document table;
// "->DEM" writes an edited table back into the same nodes.
TEST_F(CoulombSheetPages, DemWindowGoesToTheTableAndBack) {
  ASSERT_TRUE(Open("thrust.xml"));
  QZ_Dem* dem = model->QZ_Mesh::GetDem();
  ASSERT_TRUE(dem);
  Page(4);
  in->QuickSetText(1, 6, "-4, 4");
  in->QuickSetText(2, 6, "-3, 3");
  in->ClickCell(1, 7);
  QZ_MultiVarObj* t = frame->GetDocTable();
  ASSERT_TRUE(t);
  ASSERT_GE(t->GetColumnCount(), 3);
  const int rows = t->GetVariables()[0].count;
  ASSERT_GE(rows, 2);
  const int j = int(t->GetColumns()[0][1]) - 1;  // column 0 holds J (from 1)
  const double before = t->GetColumns()[2][1];
  t->GetColumns()[2][1] = before + 123;
  in->ClickCell(2, 7);
  in->ClickCell(1, 7);
  EXPECT_NEAR(t->GetColumns()[2][1], before + 123, 1e-2);
  EXPECT_EQ(int(t->GetColumns()[0][1]) - 1, j);
}

// Functions page: ranges, palettes, light and the shown variable.
TEST_F(CoulombSheetPages, FunctionsPageSettings) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  fun->SelectTab(0);
  struct Case {
    int col;
    long row;
    const char* typed;
    double (*read)(const QZ_CoulombVyr&);
    double expected;
  } cases[] = {
      {2, 8, "2", [](const QZ_CoulombVyr& m) { return m.ranges.strainMax; }, 2e-6},
      {1, 8, "-3.5", [](const QZ_CoulombVyr& m) { return m.ranges.strainMin; }, -3.5e-6},
      {1, 7, "-0.05", [](const QZ_CoulombVyr& m) { return m.ranges.displacementMin; }, -0.05},
      {2, 9, "1e5", [](const QZ_CoulombVyr& m) { return m.ranges.stressMax; }, 1e5},
      {2, 10, "3", [](const QZ_CoulombVyr& m) { return m.display.slipMax; }, 3},
      {1, 3, "h=200,20", [](const QZ_CoulombVyr& m) { return double(m.display.hue1); }, 200},
      {1, 11, "Z=-100, 2500", [](const QZ_CoulombVyr& m) { return m.domain.elevationMax; }, 2500},
      {1, 12, "90, 0", [](const QZ_CoulombVyr& m) { return m.display.light.z; }, 1},
      {1, 12, "0, 90", [](const QZ_CoulombVyr& m) { return m.display.light.x; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(fun->EditCellAsUser(c.col, c.row, c.typed));
    EXPECT_NEAR(c.read(*model), c.expected, 1e-9 + 1e-9 * std::fabs(c.expected));
    EXPECT_EQ(fun->QuickGetText(c.col, c.row), c.typed);  // the cell keeps what was typed
  }
  // List choices.
  fun->ChooseFromList(1, 1, 3);
  EXPECT_EQ(model->selectedOutput, 3);
  fun->ChooseFromList(1, 2, 2);
  EXPECT_EQ(model->selectedDisplayType, 2);
  fun->ChooseFromList(2, 3, 5);
  EXPECT_EQ(model->display.paletteType, 5);
  fun->ChooseFromList(1, 10, 1);
  EXPECT_EQ(model->display.slipMode, 1);
  // Output flags of the 3-D run.
  model->outputFlags[1] = 0;
  fun->ClickCell(0, 41);
  EXPECT_EQ(model->outputFlags[1], 1);
  fun->ClickCell(0, 41);
  EXPECT_EQ(model->outputFlags[1], 0);
  // The damage rate selects variable 22 and names it in (1, 1).
  fun->ClickCell(1, 34);
  EXPECT_EQ(model->selectedOutput, 22);
  EXPECT_EQ(fun->QuickGetText(1, 1), model->outputVariables[22].name);
  // The map-program button only says so.
  messages.texts.clear();
  fun->ClickCell(1, 27);
  EXPECT_TRUE(messages.Saw("Under construction"));
}

// The "Select" boxes decide which variables the run sheet's 3-D run writes
// into the mesh file, in variable order (four or more: the binary form,
// which holds every one).
TEST_F(CoulombSheetPages, OutputFlagsChooseTheVariablesOfTheMeshFile) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  fun->SelectTab(0);
  struct Case {
    std::vector<int> ticked;
    std::vector<std::string> names;
  } cases[] = {
      {{1, 2, 3, 21}, {"Ux", "Uy", "Uz", "dCFS"}},
      {{6, 7, 8, 9, 12}, {"Exx", "Eyy", "Ezz", "Exy", "Evol"}},
  };
  CLB_GridOut* run = frame->RunSheet();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front());
    for (int v = 1; v < model->outputCount; ++v)
      if (fun->QuickGetText(0, 40 + v) == "1") fun->ClickCell(0, 40 + v);
    for (int v : c.ticked) fun->ClickCell(0, 40 + v);
    run->QuickSetText(1, 28, "4");
    run->QuickSetText(2, 28, "3");
    run->QuickSetText(3, 28, "3");
    run->SetCheckCell(2, 30, "Save(mesh)", 1);
    const std::string path = dir.filePath(QString("volume%1.xyz").arg(++n)).toStdString();
    files.Answer(path);
    files.Cancel();  // the map program is not looked for
    run->ClickCell(1, 30);
    ASSERT_TRUE(platform::BackgroundJob::Wait(300000));  // the run goes off the window's thread
    QZ_GmapMesh back(path);
    ASSERT_TRUE(back.ReadFile(0));
    ASSERT_EQ(back.varCount, int(c.names.size()));
    for (std::size_t j = 0; j < c.names.size(); ++j) EXPECT_EQ(back.varNames[j], c.names[j]);
  }
}

// "ReDraw.." draws the plan view once with the typed interpolation; the
// next redraw is mosaic again.
TEST_F(CoulombSheetPages, PlanInterpolationIsDrawnOnce) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  const QZ_CoulombDomain& d = model->domain;
  ASSERT_TRUE(model->HorizontalGridsDeg(float(d.west), float(d.east), 11, float(d.south),
                                        float(d.north), 11, -7500, &model->receiver, 0, 0));
  Clb_SurfView* plan = frame->GetPlanPane(1);
  plan->Refresh();
  const QImage mosaic = plan->CacheImage().copy();
  fun->SelectTab(0);
  fun->QuickSetText(1, 17, "4");
  fun->ClickCell(2, 17);
  const QImage smooth = plan->CacheImage().copy();
  EXPECT_EQ(model->display.planInterpolation, 1);
  plan->Refresh();
  const QImage again = plan->CacheImage().copy();
  EXPECT_NE(smooth, mosaic);
  EXPECT_EQ(again, mosaic);
}

// "Google Earth" writes the ground overlay of the geographic grid; without
// one, or when the file cannot be written, the user is told.
TEST_F(CoulombSheetPages, KmlExportSaysWhatItCouldNotDo) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  fun->SelectTab(0);
  messages.texts.clear();
  fun->ClickCell(1, 26);
  EXPECT_TRUE(messages.Saw("Compute a horizontal grid"));
  EXPECT_TRUE(files.requests.empty());
  const QZ_CoulombDomain& d = model->domain;
  ASSERT_TRUE(model->HorizontalGridsDeg(float(d.west), float(d.east), 9, float(d.south),
                                        float(d.north), 7, -7500, &model->receiver, 0, 0));
  struct Case {
    std::string path;
    bool written;
  } cases[] = {
      {dir.filePath("overlay.kml").toStdString(), true},
      {dir.filePath("missing/overlay.kml").toStdString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    messages.texts.clear();
    files.Answer(c.path);
    fun->ClickCell(1, 26);
    EXPECT_EQ(std::filesystem::exists(c.path), c.written);
    EXPECT_EQ(messages.Saw("could not be written"), !c.written);
  }
  const std::string kml = dir.filePath("overlay.kml").toStdString();
  std::ifstream in(kml);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("<GroundOverlay>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.filePath("overlay.jpg").toStdString()));
}

// EQ:Set: the lists, the target's rows and the user's choices.
TEST_F(CoulombSheetPages, PointSetPageKeepsTheUsersTargetAndCause) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  fun->SelectTab(1);
  model->DeleteLayers(false);
  fun->BuildLayerChoiceRows();
  EXPECT_EQ(model->selectedLayer1, nullptr);
  EXPECT_EQ(fun->QuickGetText(1, 1), "-Select PS-");
  // Ticking the target box without a target clears it again.
  fun->ClickCell(0, 1);
  EXPECT_EQ(fun->QuickGetText(0, 1), "0");
  for (int i = 0; i < 3; ++i) fun->ChooseFromList(1, 0, 1);  // "-1: Add Simulated EQs"
  std::vector<QZ_Gmap*>& layers = model->GetLayers();
  ASSERT_EQ(layers.size(), 3u);
  EXPECT_EQ(model->selectedLayer1, layers[0]);
  EXPECT_EQ(model->selectedLayer2, layers[1]);
  // The user picks the third as target and the first as cause ...
  fun->ChooseFromList(1, 1, 5);  // "03:..."
  fun->ChooseFromList(1, 0, 3);  // "01:..."
  EXPECT_EQ(model->selectedLayer1, layers[2]);
  EXPECT_EQ(model->selectedLayer2, layers[0]);
  // ... and the choice stays when the lists are rebuilt by another load.
  fun->ChooseFromList(1, 0, 1);
  ASSERT_EQ(layers.size(), 4u);
  EXPECT_EQ(model->selectedLayer1, layers[2]);
  EXPECT_EQ(model->selectedLayer2, layers[0]);
  EXPECT_EQ(fun->QuickGetText(1, 1), layers[2]->GetTitle());
  // The target's option rows follow row 2; a typed hexadecimal becomes its value.
  QZ_Gmap* t = model->selectedLayer1;
  ASSERT_GT(t->GetOptionRowCount(), 0);
  long numberRow = -1;
  for (int i = 0; i < t->GetOptionRowCount() && numberRow < 0; ++i) {
    const QZ_OptionRow& o = *t->GetOptionRow(i);
    if (o.kind.empty() && o.label != "Seperate" && o.label.find("//") == std::string::npos)
      numberRow = fun->OptionStartRow() + i;
  }
  ASSERT_GE(numberRow, 0);
  fun->OnCellEdited(1, numberRow, "0x00ff00");
  EXPECT_EQ(t->GetOptionRow(int(numberRow - fun->OptionStartRow()))->value, 65280);
  // A date typed into a metadata bound is a Julian day in the layer's zone.
  if (t->GetVariableCount() > 0) {
    fun->OnCellEdited(1, fun->MetadataStartRow(), "2021/04/05 06:07:08");
    EXPECT_NEAR(t->GetVariableMin(0), JulianDayOfDate(2021, 4, 5, 6, 7, 8, t->GetTimeZone()), 1e-9);
  }
  // Clearing removes the target: the first two remaining layers are chosen.
  fun->ChooseFromList(1, 0, 2);  // "00: Clear"
  EXPECT_TRUE(model->GetLayers().empty());
  EXPECT_EQ(model->selectedLayer1, nullptr);
  EXPECT_EQ(model->selectedLayer2, nullptr);
}

// The user's path: open the strike-slip sample, compute a horizontal grid
// from the run sheet, pick another variable on the function sheet, and the
// plan view redraws with it; a point-set layer's command runs from the
// Gmaps page.
TEST_F(CoulombSheetPages, ProgramPicksAVariableAndRunsALayerCommand) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  CLB_GridOut* run = frame->RunSheet();
  run->QuickSetText(1, 0, "2020/03/02 00:00:00");
  run->QuickSetText(1, 28, "21");
  run->QuickSetText(2, 28, "21");
  run->ClickCell(1, 29);
  ASSERT_TRUE(platform::BackgroundJob::Wait(300000));  // the run goes off the window's thread
  ASSERT_FALSE(model->GetResultGrids().empty());
  Clb_SurfView* plan = frame->GetPlanPane(1);
  plan->Refresh();
  const QImage before = plan->CacheImage().copy();
  ASSERT_FALSE(before.isNull());
  EXPECT_EQ(model->selectedOutput, 21);  // dCFS
  frame->LeftTabs()->setCurrentIndex(2);
  fun->SelectTab(0);
  fun->ChooseFromList(1, 1, 3);  // "03:Displ. Uz"
  fun->ClickCell(1, 14);         // "Refresh.."
  EXPECT_EQ(model->selectedOutput, 3);
  const QImage after = plan->CacheImage();
  ASSERT_EQ(after.size(), before.size());
  long changed = 0;
  for (int y = 0; y < after.height(); y += 2)
    for (int x = 0; x < after.width(); x += 2) changed += after.pixel(x, y) != before.pixel(x, y);
  EXPECT_GT(changed, 500);

  auto* events = new DatedEvents(15);
  frame->AddResultObject(events, 1);
  model->selectedLayer1 = events;
  Page(1);
  long stats = -1;
  for (int i = 0; i < events->GetOptionRowCount(); ++i)
    if (events->GetOptionRow(i)->value == 95) stats = in->FirstOptionRow() + i;
  ASSERT_GE(stats, 0);
  in->ClickCell(1, stats);
  ASSERT_TRUE(frame->StatisticsDialog());
  EXPECT_EQ(model->GetPSdata1()->GetRowCount(), 15);
  frame->StatisticsDialog()->close();
  model->selectedLayer1 = nullptr;
}

// The model's own earth-tide layer on the Gmaps page: "Run.." with
// "0: Tides strain S" draws the solid-tide series of the layer's site in the
// graph pane, one row every step over the days asked for.
TEST_F(CoulombSheetPages, EarthTideLayerDrawsTheSolidTideSeries) {
  ASSERT_TRUE(Open("strike_slip.xml"));
  const auto& extra = model->GetExtraLayers();
  int position = -1;
  for (size_t i = 0; i < extra.size(); ++i)
    if (dynamic_cast<QZ_GmapTide*>(extra[i])) position = int(i);
  ASSERT_GE(position, 0) << "the model has no earth-tide layer";
  Page(1);
  in->ChooseFromList(1, 0, 2 + position);  // "Add", "Clear", then the layers
  auto* tide = dynamic_cast<QZ_GmapTide*>(in->SelectedLayer());
  ASSERT_TRUE(tide);
  const long first = in->FirstOptionRow();
  // Two days at a 15-minute step from 2020-03-09 00:00 (local time, zone 8).
  ASSERT_TRUE(in->EditCellAsUser(1, first + 5, "2"));
  ASSERT_TRUE(in->EditCellAsUser(2, first + 5, "15"));
  ASSERT_TRUE(in->EditCellAsUser(1, first + 3, "2020/03/09 00:00:00"));
  // Both values of the row are read as typed (a row that showed another
  // layer's option once kept its joined cells and took the step as the days).
  EXPECT_EQ(tide->GetOptionRow(5)->value, 2);
  EXPECT_EQ(tide->GetOptionRow(5)->value2, 15);
  in->ChooseFromList(1, first + 6, 0);  // "0: Tides strain S [type=1]"
  messages.texts.clear();
  in->ClickCell(0, first + 6);
  EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.texts[0]);

  QZ_MultiVarObj* t = frame->GetDocTable();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->GetColumnCount(), 16);
  EXPECT_EQ(t->dataRowCount, 2 * 96);
  const QZ_Var1D* v = t->GetVariables();
  const char* names[] = {"Time", "ew", "ns", "ud"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v[c].name, names[c]);
  EXPECT_NE(t->header[0].find("Solid tide at (lo=104.0330d, la=30.1901d, H=500m)"),
            std::string::npos)
      << t->header[0];
  // Column 0 steps by 15 minutes; the vertical body tide swings by some 10
  // to 60 centimetres a day and never reaches 40 cm from rest.
  const double* time = t->GetColumns()[0];
  EXPECT_NEAR(time[1] - time[0], 15.0 / 1440, 1e-9);
  const double* ud = t->GetColumns()[3];
  double lo = ud[0], hi = ud[0];
  for (int i = 0; i < t->dataRowCount; ++i) lo = std::min(lo, ud[i]), hi = std::max(hi, ud[i]);
  EXPECT_GT(hi - lo, 100.0);
  EXPECT_LT(hi - lo, 600.0);
  EXPECT_GT(lo, -400.0);
  EXPECT_LT(hi, 400.0);
  // The graph pane draws that table: its picture is not one colour.
  auto* graph = frame->GetGraphPane(0);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->GetTable(), t);
  graph->show();
  QApplication::processEvents();
  const QImage picture = graph->grab().toImage();
  ASSERT_FALSE(picture.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 2u);
}
