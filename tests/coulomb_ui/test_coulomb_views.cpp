// The Coulomb plan and section views over a real model: the plan picture of
// a single strike-slip fault (the stress-change lobes off its ends and beside
// it), printing with smoothed cells without changing the setting, the
// recorded position texts, the mouse picks handed to the frame, the relief
// shading, the section page size and the section picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/Interpolation.h"
#include "core/Palette.h"
#include "coulomb/CoulombRender.h"
#include "coulomb/CoulombVyr.h"
#include "faults/FaultPatch.h"
#include "faults/GeoProfile.h"
#include "maplayers/Dem.h"
#include "maplayers/DemEx.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/SectionMapping.h"
#include "coulomb/ui/CoulombViews.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Shell.h"
#include <QClipboard>
#include <QFileInfo>

namespace {

constexpr double kDeg = 3.141592653589793 / 180;
namespace R = QZ_ResultColumn;

void EnsureApp() {
  static int argc = 1;
  static char name[] = "test_coulomb_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A vertical right-lateral fault along the 138 E meridian from 35.85 N to
// 36.15 N, 15 km deep, 2 m of slip; receivers of the same strike, dip and
// rake at 7.5 km depth.
const char* kViewsProject =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n<Lunavex_Coulomb version=\"1.0\">\n"
    "<project no=1>\n<memo>\n<title>One fault</title>\n<author>test</author>\n</memo>\n<map>\n"
    "<input_unit>deg</input_unit>\n<center lo=138.00, la=36.00></center>\n"
    "<projection utm lo=138.00, la=36.00>\n"
    "<we-range lo_w=137.50, lo_e=138.50, lo_line=0.25></we-range>\n"
    "<sn-range la_s=35.60, la_n=36.40, la_line=0.25></sn-range>\n</projection>\n"
    "<x-range unit=km min=-45.0, max=45.0, ngrid=61></x-range>\n"
    "<y-range unit=km min=-44.0, max=44.0, ngrid=61></y-range>\n"
    "<z-range unit=km min=-20.0, max=0.0, ngrid=11, surface=0.0></z-range>\n"
    "<scale scale=500000, z-zoom=1.0></scale>\n</map>\n"
    "<regional_stress>\n<sigma-1 az=30.0, ad=0.0, stress=40.0MPa></sigma-1>\n"
    "<sigma-2 az=120.0, ad=90.0, stress=30.0MPa></sigma-2>\n"
    "<sigma-3 az=120.0, ad=0.0, stress=20.0MPa></sigma-3>\n</regional_stress>\n"
    "<receiver_fault strike=0.0, dip=90.0, rake=180.0, h=7.5km, friction=0.4></receiver_fault>\n"
    "<fault>\n<title>Single rupture</title>\n<geometry>\n"
    "<up_lft_corner unit=\"deg\">xl=138.0000, yl=35.8500</up_lft_corner>\n"
    "<up_rgt_corner unit=\"deg\">xr=138.0000, yr=36.1500</up_rgt_corner>\n"
    "<elevat-range unit=\"km\"> hb=-15.0, ht=0.0</elevat-range>\n"
    "<dip unit=\"deg\">dip=90.0</dip>\n</geometry>\n<slip>rake=180.0, slip=2.000m</slip>\n"
    "<type>source</type>\n<visuable>yes</visuable>\n</fault>\n"
    "</project>\n</Lunavex_Coulomb>\n";

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<QZ_CoulombVyr> model;
  // With a horizontal result grid of n x n nodes over the geographic box.
  explicit Fixture(int n = 41) {
    EnsureApp();
    const std::string path = dir.filePath("one_fault.xml").toStdString();
    std::ofstream(path, std::ios::binary) << kViewsProject;
    model = std::make_unique<QZ_CoulombVyr>(nullptr, nullptr);
    std::string error;
    EXPECT_EQ(model->LoadProject(path, &error), 1) << error;
    model->receiverMode = 1;
    if (n > 0) {
      const QZ_CoulombDomain& d = model->domain;
      auto grid = model->QZ_Coulomb::HorizontalGridsDeg(d.west, d.east, n, d.south, d.north, n,
                                                        -7500, &model->receiver, 0);
      EXPECT_TRUE(grid);
      if (grid) model->AddResultGrid(std::move(grid), 0);
    }
  }
};

// The pixel of a geographic position in a plan picture drawn at the view's
// margins, at `dpi` pixels per inch.
QPoint ViewsPixelOf(const QZ_CoulombVyr& m, double lon, double lat, double dpi) {
  double xy[2];
  m.QZ_Coulomb::GetProjection()->ToMapXY(lon, lat, xy);
  const Clb_PlanGeometry g = Clb_PlanGeometry::Of(m.domain, 1500, -1000);
  const double px = g.ox + xy[0] * g.u, py = g.oy + xy[1] * g.u;
  return QPoint(int(std::lround(px * dpi / 2540)), int(std::lround(-py * dpi / 2540)));
}

// Renders the plan into an image at 100 dpi (printing or not).
QImage RenderPlan(QZ_CoulombVyr& m, bool printing) {
  QImage img(1200, 1200, QImage::Format_RGB32);
  img.setDotsPerMeterX(3937);
  img.setDotsPerMeterY(3937);
  img.fill(Qt::white);
  {
    platform::DC dc(&img);
    dc.SetMapMode(platform::MM_HIMETRIC);
    dc.SetPrinting(printing);
    m.Render(dc, 1500, -1000);
  }
  return img;
}

float GridValueNear(QZ_CoulombVyr& m, double lon, double lat) {
  QZ_DemEx& g = *m.GetResultGrids().front()->grid;
  const int n = g.GetColumnCount();
  const int i = int(std::lround((lon - g.header.x0) / (g.header.x1 - g.header.x0) * (n - 1)));
  const int j = int(std::lround((lat - g.header.y0) / (g.header.y1 - g.header.y0) * (n - 1)));
  return g.Frame(R::Cfs)[i][j];
}

TEST(CoulombPlanView, StrikeSlipLobesOffTheEndsAndBeside) {
  Fixture fx;
  QZ_CoulombVyr& m = *fx.model;
  ASSERT_EQ(m.selectedOutput, 21);  // the Coulomb stress change
  Clb_SurfView view;
  view.SetModel(&m);
  view.resize(900, 900);
  view.OnInitialUpdate();
  ASSERT_TRUE(view.HasCache());
  const QImage& img = view.CacheImage();
  if (const char* dump = std::getenv("LV_DUMP_PLAN")) img.save(QString::fromUtf8(dump));
  const double dpi = img.width() * 2540.0 / view.m_scrollSize.cx;
  struct Case {
    const char* what;
    double lon, lat;
    int sign;  // of the stress change
  } cases[] = {
      {"north of the northern end", 138.01, 36.20, +1},
      {"south of the southern end", 137.99, 35.80, +1},
      {"east of the middle", 138.07, 36.02, -1},
      {"west of the middle", 137.93, 35.98, -1},
  };
  for (const Case& c : cases) {
    // Parallel receivers of the same sense gain stress beyond the fault's
    // ends and lose it on both sides of its middle (the four lobes of a
    // strike-slip rupture).
    const float v = GridValueNear(m, c.lon, c.lat);
    EXPECT_GT(v * c.sign, 1e4) << c.what;
    const QColor px = img.pixelColor(ViewsPixelOf(m, c.lon, c.lat, dpi));
    // The blue-yellow-red palette: red for gain, blue for loss.
    if (c.sign > 0) {
      EXPECT_GT(px.red(), 150) << c.what;
      EXPECT_LT(px.blue(), 100) << c.what;
    } else {
      EXPECT_GT(px.blue(), 150) << c.what;
      EXPECT_LT(px.red(), 100) << c.what;
    }
  }
  // The fault trace itself is drawn over the grid, and the margin stays white.
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
}

TEST(CoulombPlanView, PrintingSmoothsCellsAndLeavesTheFactor) {
  Fixture fx(9);  // coarse: smoothing shows
  QZ_CoulombVyr& m = *fx.model;
  m.display.planInterpolation = 1;
  const QImage screen = RenderPlan(m, false);
  const QImage printed = RenderPlan(m, true);
  EXPECT_EQ(m.display.planInterpolation, 1);  // the setting is as it was
  m.display.planInterpolation = 4;
  const QImage smoothed = RenderPlan(m, false);
  EXPECT_EQ(printed, smoothed);  // the print took 4 x 4 sub-cells
  EXPECT_NE(printed, screen);
  m.display.planInterpolation = 1;
  EXPECT_EQ(RenderPlan(m, false), screen);  // later screen pictures are mosaics again
}

TEST(CoulombPlanView, SmoothedCellsFollowTheTwoDimensionalSpline) {
  const int nx = 5, ny = 4;
  std::vector<float> x = {0, 1, 2.5f, 3, 5}, y = {-2, 0, 1, 4};
  std::vector<std::vector<float>> rows(nx, std::vector<float>(ny));
  std::vector<float*> v(nx);
  for (int i = 0; i < nx; ++i) {
    for (int j = 0; j < ny; ++j) rows[i][j] = std::sin(x[i]) * std::cos(0.5f * y[j]) + 0.1f * j;
    v[i] = rows[i].data();
  }
  std::vector<std::vector<float>> d2(nx, std::vector<float>(ny));
  std::vector<float*> y2(nx);
  for (int i = 0; i < nx; ++i) y2[i] = d2[i].data();
  QZ_Math::Spline2DPrepareF(x.data(), y.data(), v.data(), nx, ny, y2.data());
  const int s = 3;
  const std::vector<float> cells = QZ_SmoothCellValues(x.data(), y.data(), v.data(), nx, ny, s);
  ASSERT_EQ(cells.size(), std::size_t((nx - 1) * s * (ny - 1) * s));
  for (auto [i, j, a, b] : {std::array{0, 0, 0, 0}, {3, 2, 2, 1}, {1, 1, 1, 2}, {2, 0, 0, 2}}) {
    const float a1 = x[i] + (a + 0.5f) / s * (x[i + 1] - x[i]);
    const float a2 = y[j] + (b + 0.5f) / s * (y[j + 1] - y[j]);
    float expect = 0;
    QZ_Math::Spline2DValueF(x.data(), y.data(), v.data(), y2.data(), nx, ny, a1, a2, &expect);
    EXPECT_NEAR(cells[std::size_t(j * s + b) * ((nx - 1) * s) + i * s + a], expect, 1e-5);
  }
}

TEST(CoulombPlanView, PositionTextsKeepTheirSigns) {
  struct Case {
    double lon, lat;
    int format;
    const char* text;
  } cases[] = {
      {138.5, 36.25, 0, "138.50000\t36.25000"},
      {-122.25, 37.5, 0, "-122.25000\t 37.50000"},
      {18.0, -33.925, 0, "  18.00000\t-33.92500"},
      {138.5, 36.25, 1, "138 30  0.00\t36 15  0.00"},
      {-122.25, -33.5, 1, "-122 15  0.00\t-33 30  0.00"},  // west and south
      {-0.5, -0.25, 1, " -0 30  0.00\t-0 15  0.00"},       // sign kept below one degree
      {2.0 + 1.0 / 60 + 1.5 / 3600, 45.0, 2, "  2  1  1.50\t45  0  0.00"},
      {10.999999, 1.0, 1, " 11  0  0.00\t 1  0  0.00"},  // never 60 seconds
  };
  for (const Case& c : cases)
    EXPECT_EQ(Clb_FormatPosition(c.lon, c.lat, c.format, nullptr), c.text) << c.lon << " " << c.lat;
  // With a terrain height under the position.
  QZ_Dem dem;
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 10, h.ny = 10, h.x0 = 138, h.x1 = 139, h.y0 = 36, h.y1 = 37, h.bands = 1;
  ASSERT_EQ(dem.Create(h), 1);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) dem.GetGrid()[j][i] = 100.0f * j + i;
  EXPECT_EQ(Clb_FormatPosition(138.75, 36.25, 0, &dem), "138.75000\t36.25000\tH=207.000000");
  EXPECT_EQ(Clb_FormatPosition(138.75, 36.25, 1, &dem), "138 45  0.00\t36 15  0.00\tH=207.000000");
}

// A frame that records what the plan view hands it.
class RecordingFrame : public QZ_Frame, public Clb_PlanViewHost {
public:
  void SetPickedPoint(const QZ_Vector2D& p, double depth) override {
    picked.push_back(p);
    pickedDepth = depth;
  }
  void SetSectionXY(const QZ_Vector2D& a, const QZ_Vector2D& b) override { xy = {a, b}; }
  void SetSectionLonLat(const QZ_Vector2D& a, const QZ_Vector2D& b) override { lonlat = {a, b}; }
  void ShowStatusText(const std::string& text, int) override { status = text; }
  void PassPickedMapPoint(const QZ_Vector2D& p) override { mapPoints.push_back(p); }
  void PassPickedMechanism(float s, float d, float r) override {
    ++mechanisms;
    mechanism = {s, d, r};
  }
  std::array<float, 3> mechanism{};
  void ShowInputFile(const std::string& path) override { inputFile = path; }
  std::vector<QZ_Vector2D> picked, mapPoints;
  double pickedDepth = 1;
  std::vector<QZ_Vector2D> xy, lonlat;
  std::string status, inputFile;
  int mechanisms = 0;
};

class PolygonDoc : public QZ_Doc {
public:
  std::vector<QZ_Vector2D>* GetPolygon() override { return &polygon; }
  std::vector<QZ_Vector2D> polygon;
};

platform::POINT PageOf(const QZ_CoulombVyr& m, double lon, double lat) {
  double xy[2];
  m.QZ_Coulomb::GetProjection()->ToMapXY(lon, lat, xy);
  const Clb_PlanGeometry g = Clb_PlanGeometry::Of(m.domain, 1500, -1000);
  return {int(std::lround(g.ox + xy[0] * g.u)), int(std::lround(g.oy + xy[1] * g.u))};
}

TEST(CoulombPlanView, ClicksAndDragsReachTheFrame) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  RecordingFrame frame;
  PolygonDoc doc;
  Clb_SurfView view;
  view.SetModel(&m);
  view.SetFrame(&frame);
  view.AttachDocument(&doc);
  view.OnInitialUpdate();
  EXPECT_EQ(frame.inputFile, m.projectPath);
  EXPECT_EQ(view.mode, Clb_SurfView::kBrowse);
  EXPECT_EQ(view.coordinateFormat, 0);

  // A click in browse mode picks the point under the cursor.
  const platform::POINT a = PageOf(m, 138.10, 36.05);
  view.OnMouseMove(a, false);
  EXPECT_EQ(frame.status.rfind("(138.", 0), 0u) << frame.status;
  view.OnLButtonDown(a);
  view.OnLButtonUp(a);
  ASSERT_EQ(frame.mapPoints.size(), 1u);
  EXPECT_NEAR(frame.mapPoints[0].x, 138.10, 2e-3);
  EXPECT_NEAR(frame.mapPoints[0].y, 36.05, 2e-3);

  // A drag in section mode gives both ends, in map metres and degrees, and
  // ends the mode.
  view.mode = Clb_SurfView::kSection;
  const platform::POINT b = PageOf(m, 137.80, 35.90);
  view.OnMouseMove(a, false);
  view.OnLButtonDown(a);
  view.OnMouseMove(b, true);
  view.OnLButtonUp(b);
  EXPECT_EQ(view.mode, Clb_SurfView::kBrowse);
  ASSERT_EQ(frame.xy.size(), 2u);
  ASSERT_EQ(frame.lonlat.size(), 2u);
  EXPECT_NEAR(frame.lonlat[0].x, 138.10, 2e-3);
  EXPECT_NEAR(frame.lonlat[1].x, 137.80, 2e-3);
  EXPECT_NEAR(frame.lonlat[1].y, 35.90, 2e-3);
  double xy[2];
  m.QZ_Coulomb::GetProjection()->ToMapXY(137.80, 35.90, xy);
  EXPECT_NEAR(frame.xy[1].x, xy[0], 30);  // one page unit is 5 m at 1:500,000
  EXPECT_NEAR(frame.xy[1].y, xy[1], 30);
  EXPECT_EQ(frame.mapPoints.size(), 2u);  // the press also handed its point

  // Record mode: one position line per press in the chosen form.
  view.mode = Clb_SurfView::kRecord;
  view.coordinateFormat = 1;
  view.OnMouseMove(b, false);
  view.OnLButtonDown(b);
  EXPECT_EQ(view.recordText,
            Clb_FormatPosition(view.pressLonLat.x, view.pressLonLat.y, 1, nullptr) + "\r\n");

  // Polygon mode: two clicks and a release back at the start make a circle.
  view.mode = Clb_SurfView::kPolygon;
  for (platform::POINT p : {a, b}) {
    view.OnMouseMove(p, false);
    view.OnLButtonDown(p);
    if (p == b) view.OnMouseMove(a, false);
  }
  view.OnLButtonUp(a);
  EXPECT_EQ(view.mode, Clb_SurfView::kBrowse);
  ASSERT_EQ(doc.polygon.size(), 12u);
  view.DetachDocument();
}

TEST(CoulombPlanView, ReliefShadingDarkensSlopesAwayFromTheLight) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.domain.terrainShown = 1;
  // A terrain climbing steeply northwards over the middle of the map.
  auto dem = std::make_shared<QZ_Dem>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 40, h.ny = 40, h.x0 = 137.8f, h.x1 = 138.2f, h.y0 = 35.8f, h.y1 = 36.2f, h.bands = 1;
  h.vmin = 0, h.vmax = 1e6;
  ASSERT_EQ(dem->Create(h), 1);
  const double step = (m.domain.xmax - m.domain.xmin) / 40;
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 40; ++i) dem->GetGrid()[j][i] = float(5 * step * j);
  m.SetDem(dem);
  Clb_SurfView view;
  view.SetModel(&m);
  view.OnInitialUpdate();
  const QImage& img = view.CacheImage();
  const double dpi = img.width() * 2540.0 / view.m_scrollSize.cx;
  EXPECT_EQ(img.pixelColor(ViewsPixelOf(m, 138.02, 36.03, dpi)), QColor(Qt::black));
  // Outside the terrain the picture keeps its colours.
  EXPECT_EQ(img.pixelColor(ViewsPixelOf(m, 137.6, 35.7, dpi)), QColor(Qt::white));
  // Without the terrain switch nothing is shaded.
  m.domain.terrainShown = 0;
  view.Refresh();
  EXPECT_NE(view.CacheImage().pixelColor(ViewsPixelOf(m, 138.02, 36.03, dpi)), QColor(Qt::black));
}

// A result grid of n x n nodes over the map box (35 layers), every layer 0
// but the Coulomb stress change and Ux, which hold `value`.
std::unique_ptr<QZ_DemEx> FlatGrid(const QZ_CoulombDomain& d, int n, const char* name,
                                   float value) {
  auto g = std::make_unique<QZ_DemEx>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = short(n), h.ny = short(n), h.frameCount = R::Count, h.bands = 1;
  h.x0 = float(d.west), h.x1 = float(d.east), h.y0 = float(d.south), h.y1 = float(d.north);
  h.SetTitle1(name);
  EXPECT_EQ(g->Create(h), 1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      g->Frame(R::X)[i][j] = float(d.xmin + (d.xmax - d.xmin) * i / (n - 1));
      g->Frame(R::Y)[i][j] = float(d.ymin + (d.ymax - d.ymin) * j / (n - 1));
      g->Frame(R::Cfs)[i][j] = value;
      g->Frame(R::Ux)[i][j] = value;
    }
  return g;
}

TEST(CoulombPlanView, NodesWithoutAReceiverStayEmptyForReceiverVariables) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.ClearFaults();
  m.ranges.displacementMin = -0.2, m.ranges.displacementMax = 0.2;
  auto g = FlatGrid(m.domain, 21, "Horizontal grids", 4e5f);
  // The western half has no receiver plane.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 21; ++j) g->Frame(R::Strike)[i][j] = float(QZ_Coulomb::kNoPlane);
  m.AddResultGrid(std::move(g), 0);
  const double dpi = 100;
  struct Case {
    int variable;
    bool westDrawn;
  } cases[] = {{21, false}, {19, false}, {1, true}};  // dCFS, shear, Ux
  for (const Case& c : cases) {
    m.selectedOutput = c.variable;
    const QImage img = RenderPlan(m, false);
    const QColor west = img.pixelColor(ViewsPixelOf(m, 137.62, 36.07, dpi));
    const QColor east = img.pixelColor(ViewsPixelOf(m, 138.38, 36.07, dpi));
    EXPECT_NE(east, QColor(Qt::white)) << c.variable;
    EXPECT_EQ(west == QColor(Qt::white), !c.westDrawn) << c.variable;
  }
}

TEST(CoulombPlanView, TerrainCellsFacingAwayStayDimlyLit) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.ClearFaults();
  auto g = FlatGrid(m.domain, 21, "Terrain grids", 0.0f);
  // Heights falling steeply to the south-east: every cell faces away from
  // the north-western light.
  for (int i = 0; i < 21; ++i)
    for (int j = 0; j < 21; ++j) g->Frame(R::Z)[i][j] = float(-20000.0 * (i - j));
  m.AddResultGrid(std::move(g), 0);
  QZ_Pal1C pal;
  QZ_ResultGridPalette(m, *m.GetResultGrids().back()->grid, m.selectedOutput, pal);
  const QColor c = RenderPlan(m, false).pixelColor(ViewsPixelOf(m, 138.05, 36.07, 100));
  const platform::COLORREF e = pal.ValueToColor(0.0, 0.1);
  EXPECT_NE(c, QColor(Qt::black));
  EXPECT_NEAR(c.red(), platform::GetRValue(e), 3);
  EXPECT_NEAR(c.green(), platform::GetGValue(e), 3);
  EXPECT_NEAR(c.blue(), platform::GetBValue(e), 3);
}

TEST(CoulombPlanView, PageSizeAndMapCopy) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  Clb_SurfView view;
  view.SetModel(&m);
  view.OnInitialUpdate();
  const int width = int((m.domain.xmax - m.domain.xmin) * 0.2) + 3000;
  const int map = int((m.domain.ymax - m.domain.ymin) * 0.2);
  EXPECT_EQ(view.m_pageSize.cx, width);
  EXPECT_EQ(view.m_pageSize.cy, map + 8000);
  view.OnUpdate(nullptr, 128, nullptr);
  EXPECT_EQ(view.m_pageSize.cy, map + 4000);  // a document update
  view.Refresh();
  EXPECT_EQ(view.m_pageSize.cy, map + 8000);
  // With grid lines hidden the copy holds only the map rectangle.
  const QImage& img = view.CacheImage();
  const double px = double(img.width()) / view.m_scrollSize.cx;
  for (auto [lines, w] : {std::pair{7, img.width()}, {0, int(std::lround(18000 * px))}}) {
    m.display.gridLines = lines;
    ASSERT_TRUE(view.CopyAsDib());
    EXPECT_EQ(QGuiApplication::clipboard()->image().width(), w) << lines;
  }
}

TEST(CoulombPlanView, KmlOverlayOfTheGeographicGrid) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  Clb_SurfView view;
  view.SetModel(&m);
  std::vector<std::string> opened;
  platform::Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  platform::FileDialogRecorder dialogs;
  const std::string kml = fx.dir.filePath("stress.kml").toStdString();
  // Without a geographic grid nothing is written.
  m.AddResultGrid(FlatGrid(m.domain, 11, "Horizontal grids", 1e5f), 0);
  dialogs.Answer(kml);
  EXPECT_FALSE(view.ExportKml());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(kml)));
  // The first "Horizontal grids(deg)" grid gives the picture and the overlay.
  m.AddResultGrid(FlatGrid(m.domain, 11, "Horizontal grids(deg)", 1e5f), 1);
  m.AddResultGrid(FlatGrid(m.domain, 7, "Horizontal grids(deg)", -1e5f), 1);
  dialogs.Answer(kml);
  EXPECT_TRUE(view.ExportKml());
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[1].title, "Specify a plugin file of Google Earth");
  EXPECT_EQ(dialogs.requests[1].defaultExt, "kml");
  const QImage jpg(fx.dir.filePath("stress.jpg"));
  ASSERT_FALSE(jpg.isNull());
  EXPECT_EQ(jpg.width(), 11);
  std::ifstream in(kml);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("<description>Coulomb stress change</description>"), std::string::npos);
  EXPECT_NE(text.find("<href>stress.jpg</href>"), std::string::npos);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], kml);
  // A cancelled dialog writes nothing.
  dialogs.Cancel();
  EXPECT_FALSE(view.ExportKml());
  platform::Shell::SetOpenHookForTests(nullptr);
}

TEST(CoulombPlanView, GlyphsOfTheDisplayTypes) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.ClearFaults();
  m.domain.lineSpacing = 10;  // no graticule lines over the map
  auto g = FlatGrid(m.domain, 101, "Horizontal grids", 0.0f);
  for (int i = 0; i < 101; ++i)
    for (int j = 0; j < 101; ++j) {
      g->Frame(R::Strike)[i][j] = 0;  // north
      g->Frame(R::Dip)[i][j] = float(45 * kDeg);
      g->Frame(R::S1Azimuth)[i][j] = float(90 * kDeg);  // east
    }
  m.AddResultGrid(std::move(g), 0);
  // Count grey glyph pixels inside the map.
  auto grey = [&](int type) {
    m.selectedDisplayType = type;
    const QImage img = RenderPlan(m, false);
    const QPoint a = ViewsPixelOf(m, 137.7, 36.3, 100), b = ViewsPixelOf(m, 138.3, 35.7, 100);
    int n = 0;
    for (int y = a.y(); y < b.y(); ++y)
      for (int x = a.x(); x < b.x(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.red() == 128 && c.green() == 128 && c.blue() == 128;
      }
    return n;
  };
  EXPECT_EQ(grey(0), 0);
  const int axes = grey(4), strikes = grey(5);
  EXPECT_GT(axes, 100);
  EXPECT_GT(strikes, axes);  // strike bars and their dip ticks
}

TEST(CoulombPlanView, AnElevationGridEndsTheWalkOverTheGrids) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.ClearFaults();
  m.AddResultGrid(FlatGrid(m.domain, 11, "Horizontal grids", 4e5f), 0);
  const QPoint at = ViewsPixelOf(m, 138.1, 36.1, 100);
  EXPECT_NE(RenderPlan(m, false).pixelColor(at), QColor(Qt::white));
  // A coordinate-only grid after it: the walk from the last grid stops there.
  auto e = std::make_unique<QZ_DemEx>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = 5, h.ny = 5, h.frameCount = 3, h.bands = 1;
  h.SetTitle1("Elevation grids");
  ASSERT_EQ(e->Create(h), 1);
  m.AddResultGrid(std::move(e), 1);
  EXPECT_EQ(RenderPlan(m, false).pixelColor(at), QColor(Qt::white));
}

TEST(CoulombPlanView, MouseEventsOnTheViewportPickWhereTheMapIs) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  RecordingFrame frame;
  Clb_SurfView view;
  view.SetModel(&m);
  view.SetFrame(&frame);
  view.resize(400, 300);
  view.OnInitialUpdate();
  view.show();
  for (double zoom : {1.0, 2.0}) {
    view.SetZoom(zoom);
    view.horizontalScrollBar()->setValue(zoom > 1 ? 120 : 0);
    view.verticalScrollBar()->setValue(zoom > 1 ? 80 : 0);
    const platform::POINT page = PageOf(m, 137.9, 36.1);
    const QPoint at = view.PageToViewport(page);
    const platform::POINT back = view.ViewportToPage(at);
    EXPECT_NEAR(back.x, page.x, 30) << zoom;  // within a pixel
    EXPECT_NEAR(back.y, page.y, 30) << zoom;
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view.viewport()->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                      QPointF(view.viewport()->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    ASSERT_FALSE(frame.mapPoints.empty()) << zoom;
    EXPECT_NEAR(frame.mapPoints.back().x, 137.9, 0.01) << zoom;
    EXPECT_NEAR(frame.mapPoints.back().y, 36.1, 0.01) << zoom;
  }
  EXPECT_EQ(frame.mapPoints.size(), 2u);
}

TEST(CoulombPlanView, PressOnAMechanismHandsItAndItsDepth) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  RecordingFrame frame;
  Clb_SurfView view;
  view.SetModel(&m);
  view.SetFrame(&frame);
  view.OnInitialUpdate();
  auto* layer = new QZ_Gmap("");
  const platform::POINT at = PageOf(m, 138.2, 36.2), off = PageOf(m, 137.7, 35.7);
  struct Case {
    const char* text;
    int mechanisms;
    double depth;
    std::array<float, 3> mechanism;
  } cases[] = {{"Event A\tF1(30, 60, 90)\tcmt: 12", 1, -12, {30, 60, 90}},
               {"Event B\tF1(10, 80, -45)", 1, -10, {10, 80, -45}},
               {"Station K\t3.5", 0, 1, {0, 0, 0}}};
  for (const Case& c : cases) {
    layer->objects.clear();
    auto* obj = new QZ_GeoObj(c.text);
    obj->SetScreenPoint(at.x, at.y);
    layer->AddObject(obj);
    if (m.GetExtraLayers().empty() || m.GetExtraLayers().back() != layer) m.AddExtraLayer(layer);
    frame.mechanisms = 0;
    frame.mechanism = {};
    frame.picked.clear();
    frame.pickedDepth = 1;
    view.OnMouseMove(at, false);
    EXPECT_EQ(frame.status.rfind("1 object: ", 0), 0u) << frame.status;
    view.OnLButtonDown(at);
    EXPECT_EQ(frame.mechanisms, c.mechanisms) << c.text;
    EXPECT_EQ(frame.picked.size(), std::size_t(c.mechanisms)) << c.text;
    EXPECT_DOUBLE_EQ(frame.pickedDepth, c.depth) << c.text;
    EXPECT_EQ(frame.mechanism, c.mechanism) << c.text;
    EXPECT_TRUE(frame.mapPoints.empty());  // an object under the cursor is no map point
  }
  view.OnMouseMove(off, false);
  EXPECT_EQ(view.pickChain, nullptr);
  EXPECT_EQ(frame.status.rfind("(137.", 0), 0u) << frame.status;
}

TEST(CoulombPlanView, SmoothingFactorsFitTheSubCellLimit) {
  struct Case {
    int wanted, nx, ny, used;
  } cases[] = {
      {1, 100, 100, 1},      {4, 100, 100, 4},   {0, 100, 100, 1},
      {-5, 100, 100, 1},     {4, 500, 500, 4},   {1000, 41, 41, 51},
      {1000000, 2, 2, 2048}, {8, 2001, 2001, 1}, {3, 1, 50, 1},
  };
  for (const Case& c : cases) {
    const int used = QZ_SmoothingFactor(c.wanted, c.nx, c.ny);
    EXPECT_EQ(used, c.used) << c.wanted << " " << c.nx;
    if (c.nx >= 2 && c.ny >= 2 && used > 1) {
      EXPECT_LE(double(c.nx - 1) * (c.ny - 1) * used * used, double(kQZ_MaxSubCells));
    }
  }
}

// A section grid of 35 layers on a vertical plane 20 km long and 10 km deep,
// its Coulomb stress growing along strike.
void AddSection(QZ_CoulombVyr& m, int nAlong, int nDown) {
  auto e = std::make_unique<QZ_CoulombVyr::QZ_DemLayer>();
  e->grid = std::make_unique<QZ_DemEx>();
  QZ_LemHeader h = QZ_ZeroLemHeader();
  h.nx = short(nAlong), h.ny = short(nDown), h.frameCount = R::Count, h.bands = 1;
  h.SetTitle1("Vertical grids");
  ASSERT_EQ(e->grid->Create(h), 1);
  for (int i = 0; i < nAlong; ++i)
    for (int j = 0; j < nDown; ++j)
      e->grid->Frame(R::Cfs)[i][j] = float(-4e5 + 8e5 * i / (nAlong - 1));
  auto p = std::make_unique<QZ_GeoProfile>();
  p->xy1 = QZ_Vector2D(-10000, 0);
  p->xy2 = QZ_Vector2D(10000, 0);
  p->topZ = 0;
  p->bottomZ = -10000;
  p->dip = float(90 * kDeg);
  p->UpdateGeometry(nullptr);
  p->width = 10000;
  e->profile = std::move(p);
  m.GetResultGrids().push_back(std::move(e));
}

TEST(CoulombSectionView, PageHoldsSourcesAndSections) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.domain.mapScale = 1000000;
  m.ClearFaults();
  for (float w : {10000.0f, 15000.0f}) {
    auto f = std::make_unique<QZ_FaultPatch>();
    f->SetGeometry(0, 90 * kDeg, 0, 0, 0, -w / 2, 20000, w, 1.0f);
    f->isSource = 1;
    m.AddFault(std::move(f));
  }
  platform::SIZE s;
  m.SectionPageSize(&s);
  EXPECT_EQ(s.cy, 1000 + 1000 + 1500 + (10000 + 15000) / 10);
  EXPECT_EQ(s.cx, 20000 / 10 + 5000);
  AddSection(m, 21, 11);
  m.SectionPageSize(&s);
  EXPECT_EQ(s.cy, 6000 + 1000 + 10000 / 10 + 2000 + 2000);
  EXPECT_FLOAT_EQ(m.GetResultGrids().back()->profile->halfThickness, m.display.projectionDistance);
}

TEST(CoulombSectionView, SectionGridColoursFollowTheValues) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.domain.mapScale = 200000;  // 0.5 page units per metre
  m.ClearFaults();
  AddSection(m, 21, 11);
  Clb_SectionView view;
  view.SetModel(&m);
  view.OnInitialUpdate();
  ASSERT_TRUE(view.HasCache());
  const QImage& img = view.CacheImage();
  if (const char* dump = std::getenv("LV_DUMP_SECTION")) img.save(QString::fromUtf8(dump));
  const double dpi = img.width() * 2540.0 / view.m_scrollSize.cx;
  QZ_Pal1C pal;
  QZ_ResultGridPalette(m, *m.GetResultGrids().back()->grid, m.selectedOutput, pal);
  // The section's top edge lies at the y margin; 5 km down, 2.5 km and
  // 17.5 km along strike.
  for (auto [along, value] : {std::pair{2500.0, -3e5}, {17500.0, 3e5}}) {
    const double px = 1500 + along * 0.5, py = -1000 - 5000 * 0.5;
    const QColor c = img.pixelColor(int(px * dpi / 2540), int(-py * dpi / 2540));
    const platform::COLORREF e = pal.ValueToColor(value, 1.0);
    EXPECT_NEAR(c.red(), platform::GetRValue(e), 40) << along;
    EXPECT_NEAR(c.blue(), platform::GetBValue(e), 40) << along;
  }
  // The profile panel 2500 units right of the section: the column at every
  // fifth of the nodes (4, 8, 12, 16) is a line at its value's place on the
  // palette's range.
  for (int j : {4, 8, 12, 16}) {
    const double value = -4e5 + 8e5 * j / 20, p = (value - pal.vmin) / (pal.vmax - pal.vmin);
    const double px = 1500 + 20000 * 0.5 + 2500 + p * 4000, py = -1000 - 2500;
    int darkest = 255;
    for (int dx = -1; dx <= 1; ++dx)
      darkest = std::min(darkest,
                         img.pixelColor(int(px * dpi / 2540) + dx, int(-py * dpi / 2540)).value());
    EXPECT_LT(darkest, 100) << j;
  }
}

TEST(CoulombSectionView, SectionAcrossTheFaultShowsTheStressShadow) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  // West to east across the middle of the fault, 40 km long, 15 km deep.
  ASSERT_TRUE(m.VerticalGrids(-20000, 20000, 0, 0, 41, -15000, 0, 16, &m.receiver, 0, 90, 0, 0));
  platform::SIZE s;
  m.SectionPageSize(&s);
  // At 1:500,000 and zoom 1: 0.2 units per metre.
  EXPECT_EQ(s.cx, std::max(int(m.faults[0]->length * 0.2 + 5000), 40000 / 5 + 5000));
  Clb_SectionView view;
  view.SetModel(&m);
  view.OnInitialUpdate();
  ASSERT_TRUE(view.HasCache());
  const QImage& img = view.CacheImage();
  const double dpi = img.width() * 2540.0 / view.m_scrollSize.cx;
  // The source's own panel comes first: its height plus 1000 and 1500.
  const double top = -1000 - (15000 * 0.2 + 1000) - 1500;
  for (double along : {10000.0, 30000.0}) {  // 10 km west and east of the fault
    const float v = m.GetResultGrids().back()->grid->Frame(R::Cfs)[int(along / 1000)][8];
    EXPECT_LT(v, -1e4) << along;
    const QColor c = img.pixelColor(int((1500 + along * 0.2) * dpi / 2540),
                                    int(-(top - 7000 * 0.2) * dpi / 2540));
    EXPECT_GT(c.blue(), 150) << along;
    EXPECT_LT(c.red(), 100) << along;
  }
}

TEST(CoulombSectionView, FaultGridShowsTheFaultsTopWater) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  m.domain.mapScale = 200000;  // 0.5 page units per metre
  m.ClearFaults();
  // A receiver fault under a lake 100 m deep at its middle.
  auto f = std::make_unique<QZ_FaultPatch>();
  f->SetGeometry(90 * kDeg, 90 * kDeg, 0, 0, 0, -5000, 20000, 10000, 1.0f);
  f->isReceiver = 1;
  f->waterDistance = {0, 10000, 20000};
  f->waterBase = {0, 0, 0};
  f->waterDepth = {0, 100, 0};
  f->waterCount = 3;
  m.AddFault(std::move(f));
  AddSection(m, 21, 11);
  m.GetResultGrids().back()->profile.reset();
  m.GetResultGrids().back()->fault = m.faults.back().get();
  Clb_SectionView view;
  view.SetModel(&m);
  view.OnInitialUpdate();
  ASSERT_TRUE(view.HasCache());
  const QImage& img = view.CacheImage();
  const double dpi = img.width() * 2540.0 / view.m_scrollSize.cx;
  // The grid moves 1000 units down for its water; the curve lies 200 units
  // above the section's top edge plus 10 units per metre of water.
  auto blueNear = [&](double px, double py) {
    const int cx = int(px * dpi / 2540), cy = int(-py * dpi / 2540);
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const QColor c = img.pixelColor(cx + dx, cy + dy);
        if (c.blue() > 200 && c.red() < 80 && c.green() < 80) return true;
      }
    return false;
  };
  const double top = -1000 - 1000;
  EXPECT_TRUE(blueNear(1500 + 10000 * 0.5, top + 200 + 1000));
  EXPECT_TRUE(blueNear(1500 + 5000 * 0.5, top + 200 + 500));
  EXPECT_FALSE(blueNear(1500 + 10000 * 0.5, top + 200));
}

}  // namespace

namespace {
// A layer that notes where a section page asks it to draw and what the
// section's mapping says of two points: one on the section plane and one
// off its slab.
class SectionNotingLayer : public QZ_Gmap {
public:
  explicit SectionNotingLayer(int k) : QZ_Gmap("") { kind = k; }
  int DrawOverlay(platform::DC&, int ox, int oy, QZ_GeoProj* proj, float scale,
                  const QZ_SectionMapping* section) override {
    ++calls;
    this->ox = ox, this->oy = oy, this->scale = scale, this->proj = proj;
    if (section) {
      onPlane = section->MapToSection(5000, 0, -3000, along, down);
      offPlane = section->MapToSection(5000, 9000, -3000, offAlong, offDown);
    }
    return 1;
  }
  int calls = 0, ox = 0, oy = 0, onPlane = -1, offPlane = -1;
  float scale = 0;
  QZ_GeoProj* proj = nullptr;
  double along = 0, down = 0, offAlong = 0, offDown = 0;
};
}  // namespace

// The section page asks the shown map layers for their objects near every
// section, through the section's plane; extra layers of kind 4 (drawn on the
// plan under the grids) are not asked.
TEST(CoulombSectionView, MapLayersDrawTheirObjectsNearTheSection) {
  Fixture fx(0);
  QZ_CoulombVyr& m = *fx.model;
  ASSERT_TRUE(m.VerticalGrids(-20000, 20000, 0, 0, 41, -15000, 0, 16, &m.receiver, 0, 90, 0, 0));
  auto* pointSet = new SectionNotingLayer(1);
  auto* hidden = new SectionNotingLayer(1);
  hidden->SetVisible(0);
  auto* extra = new SectionNotingLayer(3);
  auto* kind4 = new SectionNotingLayer(4);
  m.GetLayers().push_back(pointSet);
  m.GetLayers().push_back(hidden);
  m.AddExtraLayer(extra);
  m.AddExtraLayer(kind4);
  QImage img(800, 800, QImage::Format_RGB32);
  {
    platform::DC dc(&img);
    dc.SetMapMode(platform::MM_HIMETRIC);
    m.DrawSections(dc, 1500, -1000);
  }
  EXPECT_EQ(pointSet->calls, 1);
  EXPECT_EQ(hidden->calls, 0);
  EXPECT_EQ(extra->calls, 1);
  EXPECT_EQ(kind4->calls, 0);
  // At 1:500,000: 0.2 units per metre; the section's panel lies below the
  // source's (its height plus 1000 and 1500).
  EXPECT_FLOAT_EQ(pointSet->scale, 0.2f);
  EXPECT_EQ(pointSet->ox, 1500);
  EXPECT_EQ(pointSet->oy, int(-1000 - (15000 * 0.2 + 1000) - 1500));
  EXPECT_TRUE(pointSet->proj);
  // 25 km from the west end, 3 km down; 9 km off the plane is outside the
  // 5 km slab.
  EXPECT_EQ(pointSet->onPlane, 1);
  EXPECT_NEAR(pointSet->along, 25000, 1);
  EXPECT_NEAR(pointSet->down, 3000, 1);
  EXPECT_EQ(pointSet->offPlane, 0);
}
