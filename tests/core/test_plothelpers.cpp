#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/ColorRank.h"
#include "core/Palette.h"
#include "core/PlotHelpers.h"
#include "core/DateTime.h"
#include "core/PolyPlot.h"
#include "draw_test_util.h"

using namespace platform;
using drawtest::At;

TEST(PlotLabels, NumberAndIntegerTexts) {
  struct Case {
    double v;
    const char* suffix;
    const char* text;
  };
  const Case cases[] = {
      {3.0, "km", "3"},          {0.25, "", ".25"},        {2.5, "", "2.5"},
      {150000.5, "", "1.5e+05"}, {-0.5, "", "-0.5"},       {0.005, "", ".005"},
      {0.05, "", ".05"},         {123.4, "", "123"},       {2.5, " km", "2.5 km"},
      {100.5, "", "100"},        {0.00005, "", "5.0e-05"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberLabelText(c.v, c.suffix), c.text) << c.v;
  EXPECT_EQ(IntegerText(25000), "2.5e+04");
  EXPECT_EQ(IntegerText(9999), "9999");
  EXPECT_EQ(IntegerText(-12), "-12");
}

TEST(PlotLabels, AxisFormats) {
  struct Case {
    float from, to;
    const char* fmt;
  };
  const Case cases[] = {
      {0, 360, "%.0f"},  {0, 100, "%.0f"},      {0, 10, "%.1f"},
      {0, 1, "%.2f"},    {0, 0.05f, "%.3f"},    {0, 0.005f, "%.4f"},
      {0, 1e6f, "%.1e"}, {0, 0.00005f, "%.1e"}, {5, -5, "%.1f"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ChooseAxisFormat(c.from, c.to), c.fmt) << c.to;
}

TEST(PlotAxes, TicksLandOnTheirLogicalPositions) {
  struct Case {
    float from, to;
    int divisions;
    int ticks;
    bool labels;
  };
  const Case cases[] = {
      {0, 360, 0, 13, true},  // 12 divisions for a full circle
      {0, 100, 0, 11, true}, {0, 90, 0, 10, true},
      {0, 8, 0, 9, true},    // nearly whole spans of 6..14 divide by themselves
      {0, 1, -5, 6, false},  // negative: ticks only
  };
  for (const Case& c : cases) {
    auto dc = drawtest::Metric(420, 200);
    DrawAxisX(*dc, 1000, 4000, 10000, -1, c.from, c.to, c.divisions, "Distance, km", 0);
    // One device row just under the axis line crosses every tick.
    const int row = dc->LPtoDP({0, 4000 - 100}).y;
    EXPECT_EQ(drawtest::RunsOnRow(*dc, row), c.ticks) << c.to;
    // The first and last ticks are at the axis ends.
    EXPECT_FALSE(drawtest::IsWhite(At(*dc, 1000, 3900)));
    EXPECT_FALSE(drawtest::IsWhite(At(*dc, 11000, 3900)));
    // Labels and title below the ticks, only when labelling.
    const int y0 = dc->LPtoDP({0, 3700}).y, y1 = dc->LPtoDP({0, 1000}).y;
    EXPECT_EQ(drawtest::InkCount(*dc, 0, y0 + 1, 420, y1) > 0, c.labels) << c.to;
  }
}

TEST(PlotAxes, VerticalAxisTicksAndLogAxisDecades) {
  auto dc = drawtest::Metric(300, 420);
  DrawAxisY(*dc, 4000, 1000, 10000, -1, 0, 10, 10, "Depth, km", 0);
  // Ticks point to the right for side < 1.
  const int col = dc->LPtoDP({4100, 0}).x;
  int runs = 0;
  bool in = false;
  for (int y = 0; y < 420; ++y) {
    const bool ink = (dc->Image()->pixel(col, y) & 0xFFFFFF) != 0xFFFFFF;
    runs += ink && !in;
    in = ink;
  }
  EXPECT_GE(runs, 11);

  auto lg = drawtest::Metric(420, 200);
  DrawLogAxisX(*lg, 1000, 4000, 9000, -1, 0, 3, "");
  // Major ticks (200 long) at the four decades, 3000 units apart.
  const int row = lg->LPtoDP({0, 4000 - 180}).y;
  EXPECT_EQ(drawtest::RunsOnRow(*lg, row), 4);
  EXPECT_FALSE(drawtest::IsWhite(At(*lg, 4000, 4000 - 180)));
}

// A linear range handed to a log axis (a column named "log(..)" given a
// pressure range of 0 to 1e6) is no decade count: nothing is drawn, at once.
TEST(PlotAxes, LogAxesRefuseDecadesBeyondADouble) {
  auto dc = drawtest::Metric(200, 200);
  DrawLogAxisY(*dc, 1000, 1000, 5000, 1, 0, 1000000, "P, Pa", 0);
  DrawLogAxisX(*dc, 1000, 1000, 5000, 1, -1000000, 0, "P, Pa");
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 200; x += 7)
      ASSERT_EQ(dc->Image()->pixel(x, y) & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}

TEST(PlotSymbols, MarkersArrowsAndPolygons) {
  // Size below 10 is a single black pixel.
  auto px = drawtest::PixelsYUp(50, 50);
  DrawSymbol(*px, 20, 20, 0, 9);
  EXPECT_EQ(drawtest::InkCount(*px), 1);
  EXPECT_EQ(At(*px, 20, 20), RGB(0, 0, 0));

  // Kind 11 is a plus sign (no diagonal ink), kind 1 a filled diamond.
  auto plus = drawtest::PixelsYUp(50, 50);
  DrawSymbol(*plus, 25, 25, 11, 15);
  EXPECT_FALSE(drawtest::IsWhite(At(*plus, 25, 35)));
  EXPECT_FALSE(drawtest::IsWhite(At(*plus, 35, 25)));
  EXPECT_TRUE(drawtest::IsWhite(At(*plus, 32, 32)));
  auto dia = drawtest::PixelsYUp(50, 50);
  dia->SelectBrush(Brush(RGB(0, 0, 255)));
  DrawSymbol(*dia, 25, 25, 1, 20);
  EXPECT_EQ(At(*dia, 25, 35), RGB(0, 0, 255));
  EXPECT_TRUE(drawtest::IsWhite(At(*dia, 38, 25)));  // narrow: only r/2 wide

  // Event symbols by style and magnitude.
  struct Case {
    float m;
    void (*shape)(DC&, int, int, int);
  };
  const Case cases[] = {{6.0f, DrawStar}, {5.9f, DrawDiamond}};
  for (const Case& c : cases) {
    auto a = drawtest::PixelsYUp(60, 60), b = drawtest::PixelsYUp(60, 60);
    DrawEventSymbol(*a, 30, 30, c.m, 20, 1);
    c.shape(*b, 30, 30, 20);
    EXPECT_EQ(*a->Image(), *b->Image()) << c.m;
  }
  auto circ = drawtest::PixelsYUp(60, 60), ell = drawtest::PixelsYUp(60, 60);
  DrawEventSymbol(*circ, 30, 30, 3.9f, 20, 1);
  ell->Ellipse(10, 10, 50, 50);
  EXPECT_EQ(*circ->Image(), *ell->Image());
  auto none = drawtest::PixelsYUp(60, 60);
  DrawEventSymbol(*none, 30, 30, 7, 20, 4);
  EXPECT_EQ(drawtest::InkCount(*none), 0);

  // An arrow shorter than 100 units has no head.
  auto a = drawtest::PixelsYUp(300, 300), l = drawtest::PixelsYUp(300, 300);
  DrawArrow(*a, 10, 10, 109, 10);
  l->MoveTo(10, 10);
  l->LineTo(109, 10);
  EXPECT_EQ(*a->Image(), *l->Image());
  auto h = drawtest::PixelsYUp(300, 300);
  DrawArrow(*h, 10, 10, 210, 10);
  EXPECT_GT(drawtest::InkCount(*h), 200);  // line plus the head

  auto two = drawtest::PixelsYUp(50, 50);
  const POINT p2[] = {{0, 0}, {40, 40}};
  FillPolygonSolid(*two, p2, 2, RGB(255, 0, 0));
  EXPECT_EQ(drawtest::InkCount(*two), 0);
  const POINT p3[] = {{0, 0}, {40, 0}, {0, 40}};
  FillPolygonSolid(*two, p3, 3, RGB(255, 0, 0));
  EXPECT_EQ(At(*two, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(two->GetPen().width, 0);  // the pen and brush went back
  EXPECT_EQ(two->GetBrush().colour, RGB(255, 255, 255));
}

TEST(PolyPlot, CloseClearRotateAndEmptyDraws) {
  QZ_PolyPlot pp;
  auto dc = drawtest::PixelsYUp(50, 50);
  pp.Draw(*dc, PS_SOLID, 1, 0, true, false);
  EXPECT_EQ(pp.GetPointCount(), 0);
  EXPECT_EQ(drawtest::InkCount(*dc), 0);
  pp.AddPoint(5, 5);
  pp.AddPoint(40, 5);
  pp.AddPoint(40, 40);
  pp.Draw(*dc, PS_SOLID, 1, 0, false, true);
  EXPECT_EQ(pp.GetPointCount(), 4);
  pp.Draw(*dc, PS_SOLID, 1, 0, false, true);
  EXPECT_EQ(pp.GetPointCount(), 5);
  pp.DrawFilled(*dc, PS_SOLID, 1, 0, RGB(0, 255, 0), true);
  EXPECT_EQ(pp.GetPointCount(), 0);
  EXPECT_EQ(At(*dc, 35, 15), RGB(0, 255, 0));

  QZ_PolyPlot r;
  r.AddPoint(10, 0);
  r.Rotate(M_PI / 2, 0, 0);
  POINT p;
  r.GetPoint(0, &p);
  EXPECT_EQ(p, (POINT{0, -10}));
  r.PointAt(0)->x = 3;
  r.GetPoint(0, &p);
  EXPECT_EQ(p.x, 3);

  QZ_PolyPlot two;
  two.AddPoint(1, 1);
  two.AddPoint(30, 30);
  auto dc2 = drawtest::PixelsYUp(50, 50);
  two.DrawPolygon(*dc2, true);
  EXPECT_EQ(drawtest::InkCount(*dc2), 0);
}

TEST(PlotAxes, CalendarAxisTicksBySpan) {
  const double start = 2451545.0;  // 2000-01-01 12:00
  struct Case {
    double span;
    int ticks;
  };
  // One tick per day for 6..19 whole days, otherwise ten divisions.
  for (const Case c : {Case{8, 9}, Case{25, 11}, Case{1, 7}, Case{0.1, 11}}) {
    auto dc = drawtest::Metric(420, 200);
    DrawTimeAxis(*dc, 500, 4000, 10000, 0, -1, start, c.span, "Time");
    const int row = dc->LPtoDP({0, 4000 - 100}).y;
    EXPECT_EQ(drawtest::RunsOnRow(*dc, row), c.ticks) << c.span;
  }
  // Years and months draw their ticks and labels; a vanishing span nothing.
  for (double span : {3000.0, 500.0}) {
    auto dc = drawtest::Metric(420, 200);
    DrawTimeAxis(*dc, 500, 4000, 10000, 0, -1, start, span, "Time");
    EXPECT_GT(drawtest::RunsOnRow(*dc, dc->LPtoDP({0, 4000 - 100}).y), 3) << span;
  }
  auto none = drawtest::Metric(420, 200);
  DrawTimeAxis(*none, 500, 4000, 10000, 0, -1, start, 0.000001, "Time");
  EXPECT_EQ(drawtest::InkCount(*none), 0);
}

// The start and end times of a calendar axis: two-digit fields, a line
// clear of the tick labels (a blank pixel row between them), and the end's
// text ending at the axis end, not beyond it.
TEST(PlotAxes, CalendarAxisTimesStayClearOfTheLabels) {
  const double start = JulianDayOfDate(1990, 1, 1, 18, 2, 34, 0);
  auto dc = drawtest::Metric(500, 200);
  SetSharedFontHeight(-414);
  platform::Font f;
  f.height = -414;
  platform::FontSelect font(*dc, f);
  DrawTimeAxis(*dc, 1000, 4500, 10000, 0, -1, start, 3000, " ");
  const QImage* img = dc->Image();
  const int axisEnd = dc->LPtoDP({11000, 0}).x, below = dc->LPtoDP({0, 4500}).y;
  EXPECT_EQ(drawtest::InkCount(*dc, axisEnd + 2, below + 1, -1, -1), 0)
      << "nothing right of the axis end";
  // Rows under the start of the axis: ticks, labels, times, each a band.
  const int x0 = dc->LPtoDP({1000, 0}).x, x1 = dc->LPtoDP({4000, 0}).x;
  int bands = 0;
  bool in = false;
  for (int y = below + 1; y < img->height(); ++y) {
    bool ink = false;
    for (int x = x0; x < x1 && !ink; ++x) ink = (img->pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    if (ink && !in) ++bands;
    in = ink;
  }
  EXPECT_GE(bands, 3) << "ticks, labels and the start time apart";
}

TEST(PlotAxes, RotatedAxisAndLogGrids) {
  // A vertical log axis over one decade: ticks at 1..9 and 10.
  auto dc = drawtest::Metric(200, 420);
  DrawRotatedAxis(*dc, 3000, 500, 10000, 90, -1, 0, 1, "");
  const int col = dc->LPtoDP({3000 + 100, 0}).x;
  int runs = 0;
  bool in = false;
  for (int y = 0; y < 420; ++y) {
    const bool ink = (dc->Image()->pixel(col, y) & 0xFFFFFF) != 0xFFFFFF;
    runs += ink && !in;
    in = ink;
  }
  EXPECT_EQ(runs, 10);

  auto grid = drawtest::Metric(420, 420);
  DrawLogLogGrid(*grid, 1500, 1500, 9000, 9000, 0, 3, -1, 2, "T, s", "A");
  // Decade lines are solid black at 3000-unit spacing.
  EXPECT_EQ(At(*grid, 1500 + 3000, 6000), RGB(0, 0, 0));
  EXPECT_EQ(At(*grid, 4000, 1500 + 3000), RGB(0, 0, 0));
  auto semi = drawtest::Metric(420, 420);
  DrawSemiLogGrid(*semi, 1500, 1500, 9000, 9000, 0, 5, 0, 2, "x", "y");
  EXPECT_EQ(At(*semi, 1500 + 1800, 6000), RGB(0, 0, 0));  // x = 1 with step 1
  auto frame = drawtest::Metric(420, 420);
  DrawGridFrame(*frame, 1000, 1000, 8000, 8000, 4, 4);
  EXPECT_EQ(At(*frame, 1000, 4000), RGB(0, 0, 0));
  // The inner lines are dotted grey: along x = 3000 some pixels are grey, some white.
  int grey = 0, white = 0;
  for (int y = 1500; y < 8500; y += 10) {
    const COLORREF c = At(*frame, 3000, y);
    grey += c == RGB(128, 128, 128);
    white += drawtest::IsWhite(c);
  }
  EXPECT_GT(grey, 20);
  EXPECT_GT(white, 20);
}

TEST(PlotLabels, MultilineTextStepsDownByTheSharedFont) {
  auto dc = drawtest::Metric(200, 200);
  const int saved = SharedFontHeight();
  SetSharedFontHeight(-400);
  int y = 5000;
  DrawMultilineText(*dc, 100, &y, "one\ntwo\nthree");
  EXPECT_EQ(y, 5000 - 3 * 480);
  y = -29800;  // stops once below -30000
  DrawMultilineText(*dc, 100, &y, "a\nb\nc\nd");
  EXPECT_EQ(y, -29800 - 480);
  SetSharedFontHeight(saved);
}

namespace {
// The texts an SVG picture holds, in drawing order.
std::vector<std::string> SvgTexts(const std::function<void(DC&)>& draw) {
  drawtest::EnsureGui();
  QTemporaryDir dir;
  const std::string path = dir.filePath("labels.svg").toStdString();
  {
    auto dc = DC::CreateSvgFile(path, 30000, 30000, "test");
    EXPECT_TRUE(dc);
    if (!dc) return {};
    dc->SetMapMode(MM_HIMETRIC);
    dc->SetViewportOrg(0, 1000);
    draw(*dc);
    EXPECT_TRUE(dc->Close());
  }
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  const QString svg = QString::fromUtf8(f.readAll());
  std::vector<std::string> out;
  QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
  for (auto it = text.globalMatch(svg); it.hasNext();)
    out.push_back(it.next().captured(1).trimmed().toStdString());
  return out;
}
}  // namespace

// Evenly spaced labels over a range across zero label zero as "0", never as
// the rounding left of from + k * step ("4.4e-17", "4.1e-25"): on both
// linear axes and on the palette's vertical bar.
TEST(PlotLabels, ZeroBetweenRoundedStepsIsLabelledZero) {
  const std::pair<double, double> ranges[] = {{-2e-9, 3e-9}, {-3e-9, 7e-9}, {-4e-6, 6e-6},
                                              {-3e-8, 2e-8}, {-0.3, 0.2},   {-6e-5, 4e-5}};
  for (const auto& range : ranges) {
    const double lo = range.first, hi = range.second;
    SCOPED_TRACE(testing::Message() << lo << " .. " << hi);
    std::vector<std::string> texts = SvgTexts([&](DC& dc) {
      DrawAxisX(dc, 2000, -20000, 20000, -1, float(lo), float(hi), 10, nullptr, 0);
      DrawAxisY(dc, 2000, -20000, 10000, 1, float(lo), float(hi), 10, nullptr, 0);
      QZ_Pal1C pal;
      pal.Set(lo, hi, 0, 240, 0);
      pal.DrawVerticalBar(dc, 25000, -2000, 10000, 1000, 1.0);
      QZ_ColorRank rank;
      rank.Set(2, 10, float(lo), float(hi), -1.0f);
      rank.DrawBar(dc, 20000, -15000, 10000, 0, 1000);
    });
    int zeros = 0;
    for (const std::string& t : texts) {
      zeros += t == "0";
      // No label of a value within a millionth of the span of zero.
      const double v = std::atof(t.c_str());
      if (v != 0) EXPECT_GT(std::fabs(v), 1e-6 * (hi - lo)) << t;
    }
    EXPECT_GE(zeros, 2);
  }
}
