#include <gtest/gtest.h>

#include "tests/scratch_dir.h"

#include <QDir>
#include <QImage>
#include <cmath>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "core/TablePlot.h"
#include "draw_test_util.h"

using namespace platform;
using drawtest::At;

namespace {

// Columns given as (name, unit, plotXY, values); every column has n rows.
struct Col {
  const char* name;
  const char* unit;
  int plotXY;
  std::vector<double> v;
};

void Fill(QZ_MultiVarObj& t, const std::vector<Col>& cols) {
  const int n = int(cols[0].v.size());
  ASSERT_EQ(t.Allocate(int(cols.size()), n), 1);
  for (std::size_t c = 0; c < cols.size(); ++c) {
    std::copy(cols[c].v.begin(), cols[c].v.end(), t.Column(int(c)));
    QZ_Var1D& var = t.vars[c];
    double lo = *std::min_element(cols[c].v.begin(), cols[c].v.end());
    double hi = *std::max_element(cols[c].v.begin(), cols[c].v.end());
    var.Set(n, lo, hi, cols[c].name, cols[c].unit, cols[c].plotXY);
  }
  t.columnCount = int(cols.size());
  t.positionVar.count = 0;
  t.headerCount = 1;
  t.header[0] = "test table";
}

std::vector<double> Ramp(int n, double a, double b) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[std::size_t(i)] = a + (b - a) * i / (n - 1);
  return v;
}

}  // namespace

TEST(TablePlot, ChoosesTheDrawingByColumns) {
  struct Case {
    std::vector<Col> cols;
    QZ_TablePlot::Kind kind;
  };
  const std::vector<double> r = Ramp(5, 0, 4), s = Ramp(5, 1, 9), flat(5, 3.0);
  const Case cases[] = {
      {{{"x", "km", 1, r}, {"y", "m", 2, flat}}, QZ_TablePlot::kNothing},  // a flat used column
      {{{"x", "km", 1, r}, {"a", "m", 2, s}, {"b", "m", 2, s}, {"c", "m", 2, s}},
       QZ_TablePlot::kCurves},
      {{{"a", "m", 1, r}, {"b", "m", 1, s}, {"depth", "km", 2, s}}, QZ_TablePlot::kProfiles},
      {{{"a", "m", 0, r}, {"b", "m", 0, s}}, QZ_TablePlot::kNothing},  // nothing to plot
  };
  for (const Case& c : cases) {
    QZ_MultiVarObj t;
    Fill(t, c.cols);
    for (int i = 0; i < t.columnCount; ++i)
      if (t.vars[std::size_t(i)].name == "y")
        t.vars[std::size_t(i)].vmax = t.vars[std::size_t(i)].vmin;
    EXPECT_EQ(QZ_TablePlot::Choose(t), c.kind);
  }
  // A grid table: m position values and m + 1 columns, position plot type 2.
  QZ_MultiVarObj g;
  Fill(g, {{"y", "km", 2, r}, {"c1", "", 0, s}, {"c2", "", 0, s}, {"c3", "", 0, s}});
  g.positionVar.count = 3;
  g.positionVar.plotStyle = 2;
  EXPECT_EQ(QZ_TablePlot::Choose(g), QZ_TablePlot::kColourMap);
  g.positionVar.plotStyle = 1;
  EXPECT_NE(QZ_TablePlot::Choose(g), QZ_TablePlot::kColourMap);
}

TEST(TablePlot, CurvesLandWhereTheirValuesSay) {
  const lvtest::ScratchDir scratch;
  QZ_MultiVarObj t;
  Fill(t, {{"Distance", "km", 1, Ramp(11, 0, 10)},
           {"Slip", "m", 2, Ramp(11, 0, 5)},
           {"Stress", "MPa", 2, Ramp(11, 10, 0)}});
  t.vars[2].plotStyle = 1;  // symbols
  // A 15 x 10 cm plot at (2500, -1500) on a page whose top edge is logical 0.
  auto dc = drawtest::Metric(760, 570);
  dc->SetViewportOrg(0, 0);
  QZ_TablePlot::Draw(t, *dc, 2500, -1500, 15000, 10000, 1);
  // The first curve (black line) from the lower-left to the upper-right corner.
  EXPECT_EQ(At(*dc, 2500 + 3000, -11500 + 2000), RGB(0, 0, 0));
  EXPECT_EQ(At(*dc, 2500 + 12000, -11500 + 8000), RGB(0, 0, 0));
  // The second curve is blue circles, 10 falling to 0: at x = 2 it is 8.
  const POINT sym = dc->LPtoDP({2500 + 3000, -11500 + 8000});
  int blue = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx)
      blue += (dc->Image()->pixel(sym.x + dx, sym.y + dy) & 0xFFFFFF) == 0x0000FFu;
  EXPECT_GT(blue, 3);
  EXPECT_TRUE(drawtest::IsWhite(At(*dc, 2500 + 3000, -11500 + 5000)));
  // Axes along both horizontal edges (flag 1) and ticks below the lower one.
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 2500 + 7500, -1500)));
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 2500 + 7500, -11500)));
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 2500 + 1500, -11500 - 100)));
  // Labels under the lower axis.
  const int y0 = dc->LPtoDP({0, -11500 - 250}).y, y1 = dc->LPtoDP({0, -11500 - 700}).y;
  EXPECT_GT(drawtest::InkCount(*dc, 0, y0, 760, y1), 20);
  // The picture a person checks by eye.
  EXPECT_TRUE(dc->Image()->save(QString::fromStdString(scratch / "table_plot_curves.png")));
}

// Header lines under the plot: one with line breaks (a fitted model's
// description) takes a line a part, so the next header starts below it and
// no text is written over another.
TEST(TablePlot, HeaderWithLineBreaksTakesALineAPart) {
  auto bands = [](const std::string& first) {
    QZ_MultiVarObj t;
    Fill(t, {{"Distance", "km", 1, Ramp(11, 0, 10)}, {"Slip", "m", 2, Ramp(11, 0, 5)}});
    t.headerCount = 2;
    t.header[0] = first;
    t.header[1] = "next";
    auto dc = drawtest::Metric(760, 800);
    dc->SetViewportOrg(0, 0);
    QZ_TablePlot::Draw(t, *dc, 2500, -1500, 15000, 10000, 1);
    // Ink bands in the rows under the plot's lower labels.
    const QImage* img = dc->Image();
    const int from = dc->LPtoDP({0, -11500 - 1700}).y;
    int count = 0;
    bool in = false;
    for (int y = from; y < img->height(); ++y) {
      bool ink = false;
      for (int x = 0; x < img->width() && !ink; ++x)
        ink = (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
      if (ink && !in) ++count;
      in = ink;
    }
    return count;
  };
  EXPECT_EQ(bands("one line"), 2);
  EXPECT_EQ(bands("Model 8\n(M>=4.5)\np0=0.2\n"), 4) << "three parts and the next header";
}

TEST(TablePlot, PolarPlacesDipNinetyAtTheCentreAndVarianceMinimum) {
  struct Case {
    const char* name;
    double atCentre;
  };
  for (const Case c : {Case{"Dip", 90}, Case{"Variance", 10}}) {
    QZ_MultiVarObj t;
    Fill(t, {{"Azimuth", "deg", 1, {0, 90, 180, 270}}, {c.name, "deg", 2, {10, 90, 50, 30}}});
    t.vars[1].plotStyle = 1;
    t.symbolSize = 200;
    auto dc = drawtest::Metric(420, 420);
    dc->SetViewportOrg(0, 0);
    QZ_TablePlot::DrawPolar(t, *dc, 500, -500);
    // The symbol of the row that belongs at the centre rings the centre.
    const POINT ctr = dc->LPtoDP({5500, -5500});
    int ink = 0;
    for (int dy = -9; dy <= 9; ++dy)
      for (int dx = -9; dx <= 9; ++dx)
        if ((dc->Image()->pixel(ctr.x + dx, ctr.y + dy) & 0xFFFFFF) == 0x000000u) ++ink;
    EXPECT_GT(ink, 10) << c.name;
    (void)c.atCentre;
  }
}

TEST(TablePlot, GridTableIsAnImageWithItsColourBar) {
  const lvtest::ScratchDir scratch;
  QZ_MultiVarObj t;
  // Rows: y values; columns 1..3: the grid; position values: x of the columns.
  Fill(t, {{"Depth", "km", 2, Ramp(4, 0, 3)},
           {"c1", "", 0, {0, 0, 0, 0}},
           {"c2", "", 0, {1, 1, 1, 1}},
           {"c3", "", 0, {2, 2, 2, 2}}});
  t.positionValues[0] = 0;
  t.positionValues[1] = 1;
  t.positionValues[2] = 2;
  t.positionVar.Set(3, 0, 2, "Distance", "km", 1);
  t.positionVar.plotStyle = 2;
  t.vars[1].Set(4, 0, 2, "c1", "", 0);
  t.SetPaletteType(3);
  ASSERT_EQ(QZ_TablePlot::Choose(t), QZ_TablePlot::kColourMap);
  auto dc = drawtest::Metric(900, 600);
  dc->SetViewportOrg(0, 0);
  QZ_TablePlot::Draw(t, *dc, 2500, -2500, 10000, 9000, 1);
  QZ_Pal1C* pal = t.GetPalette();
  EXPECT_EQ(At(*dc, 2500 + 2500, -2500 - 4500), pal->ValueToColor(0, 1));  // cell of column 1
  EXPECT_EQ(At(*dc, 2500 + 7500, -2500 - 4500), pal->ValueToColor(1, 1));  // cell of column 2
  // The colour bar 2000 units right of the image.
  EXPECT_FALSE(drawtest::IsWhite(At(*dc, 2500 + 10000 + 2200, -2500 - 4500)));
  EXPECT_TRUE(dc->Image()->save(QString::fromStdString(scratch / "table_plot_map.png")));
}

TEST(TablePlot, SymbolOutlinesThinOutFromFiveHundredSamples) {
  drawtest::EnsureGui();
  auto inkFor = [](int n) {
    QZ_MultiVarObj t;
    std::vector<double> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[std::size_t(i)] = (i * 37) % 100;
    Fill(t, {{"x", "km", 1, Ramp(n, 0, 1)}, {"y", "m", 2, y}});
    t.vars[1].plotStyle = 1;
    auto dc = DC::CreateBitmap(1700, 1200);
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(10, 10);
    dc->SetViewportExt(1, -1);
    dc->SetViewportOrg(0, 0);
    QZ_TablePlot::Draw(t, *dc, 1000, -1000, 15000, 10000, 0);
    return drawtest::InkCount(*dc);
  };
  EXPECT_GT(inkFor(499), inkFor(500) * 1.3);
}
