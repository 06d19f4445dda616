// The magnitude-frequency plot writes its fitted values (b-values, the
// nonextensive models' parameters) where they cover none of its points and
// curves: a paint device records what the plot draws, and no label's box
// meets a marker or a curve, over catalogues of different b-values, sizes
// and magnitude ranges.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <cmath>
#include <string>
#include <vector>

#include "seismicity/MFdist.h"
#include "app/SpaceTimeView.h"
#include "seismicity_ui_test_util.h"

namespace {

// Filled by RecordingEngine while the plot paints and read back once painting has ended. The
// engine keeps only a reference, so a Recorded must outlive the device that writes to it.
struct Recorded {
  std::vector<QRectF> markers;
  std::vector<QLineF> curves;  // lines and polylines not in the light grid colour
  struct Text {
    std::string text;
    QRectF box;
  };
  std::vector<Text> texts;
};

class RecordingEngine : public QPaintEngine {
public:
  explicit RecordingEngine(Recorded& r) : QPaintEngine(PaintEngineFeatures()), r_(r) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return User; }
  // The pen is copied only when the painter flags it as changed; Grid() depends on this copy to
  // tell grid lines from curves.
  void updateState(const QPaintEngineState& s) override {
    if (s.state() & DirtyPen) pen_ = s.pen();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawEllipse(const QRectF& r) override { r_.markers.push_back(r); }
  void drawLines(const QLineF* lines, int n) override {
    if (Grid()) return;
    for (int i = 0; i < n; ++i) r_.curves.push_back(lines[i]);
  }
  // Filled shapes are skipped. An open polyline of n points becomes n - 1 segments, so Meets()
  // handles curves and single lines alike.
  void drawPolygon(const QPointF* p, int n, PolygonDrawMode mode) override {
    if (Grid() || mode != PolylineMode) return;
    for (int i = 1; i < n; ++i) r_.curves.emplace_back(p[i - 1], p[i]);
  }
  // Qt passes the left end of the text's baseline, so the box reaches up by the ascent and down by
  // the descent: baseline 100, ascent 12 and descent 3 span y 88 to 103.
  void drawTextItem(const QPointF& p, const QTextItem& ti) override {
    const QRectF box(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
    r_.texts.push_back({ti.text().toStdString(), box});
  }

private:
  // Matches the exact colour; grid lines drawn in another shade would be recorded as curves and
  // could fail the label checks.
  bool Grid() const { return pen_.color() == QColor(220, 220, 220); }
  Recorded& r_;
  QPen pen_;
};

class RecordingDevice : public QPaintDevice {
public:
  explicit RecordingDevice(Recorded& r) : engine_(r) {}
  QPaintEngine* paintEngine() const override { return &engine_; }

protected:
  // The sizes agree with each other and with the rectangle the test draws into: 700 pixels at 96
  // dpi are about 185 mm, 620 about 164 mm.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 700;
      case PdmHeight: return 620;
      case PdmWidthMM: return 185;
      case PdmHeightMM: return 164;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 1 << 24;
      case PdmDevicePixelRatio: return 1;
      // Qt expects this ratio multiplied by its fixed scale, so a plain 1 here would read as a
      // ratio near zero.
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

private:
  // Mutable because paintEngine() is const yet must return a pointer the painter can modify.
  mutable RecordingEngine engine_;
};

// The end points catch a segment lying wholly inside the box; the four edges catch one that
// crosses it with both ends outside.
bool Meets(const QRectF& box, const QLineF& l) {
  if (box.contains(l.p1()) || box.contains(l.p2())) return true;
  const QLineF edges[4] = {{box.topLeft(), box.topRight()},
                           {box.topRight(), box.bottomRight()},
                           {box.bottomRight(), box.bottomLeft()},
                           {box.bottomLeft(), box.topLeft()}};
  for (const QLineF& e : edges)
    if (l.intersects(e, nullptr) == QLineF::BoundedIntersection) return true;
  return false;
}

bool IsFitLabel(const std::string& t) {
  return t.rfind("b_ls=", 0) == 0 || t.rfind("b_ml=", 0) == 0 ||
         t.rfind("Nonextensive", 0) == 0 || t.rfind("Alfa=", 0) == 0;
}

}  // namespace

TEST(MagnitudeFrequencyPlot, FittedValuesCoverNoPointsOrCurves) {
  seismicity_ui_test::EnsureQt();
  struct Case {
    double b, mc;
    int n;
    float m0, m1, mtr;
  } cases[] = {{1.0, 2.0, 2000, 1.0f, 5.0f, 6.0f}, {0.8, 1.5, 5000, -3.0f, 7.0f, 6.0f},
               {1.3, 3.0, 800, 2.0f, 6.0f, 6.0f},  {1.0, 2.5, 20000, 2.0f, 5.5f, 6.0f},
               {0.6, 1.0, 300, 0.5f, 4.5f, 6.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "b " << c.b << " n " << c.n << " " << c.m0 << ".." << c.m1);
    // A Gutenberg-Richter catalogue above Mc (quantiles of the exponential
    // law, no randomness).
    std::vector<double> m(std::size_t(c.n));
    // For b = 1, Mc = 2 and n = 2000, i = 0 gives 2 + log10(4000), about 5.60, and the last i just
    // above 2.0.
    for (int i = 0; i < c.n; ++i) m[std::size_t(i)] = c.mc - std::log10((i + 0.5) / c.n) / c.b;
    QZ_MFdist mf;
    mf.M0 = c.m0;
    mf.M1 = c.m1;
    mf.dM = 0.1f;
    mf.Mc = float(c.mc);
    mf.Mtr = c.mtr;
    mf.Compute(m.data(), c.n);
    ASSERT_NEAR(mf.bML, c.b, 0.15 * c.b);

    Recorded rec;
    RecordingDevice device(rec);
    {
      // The inner scope ends painting before the records are read.
      QPainter p(&device);
      QZ_DrawMagnitudeFrequency(p, mf, QRectF(0, 0, 700, 620));
    }
    // With nothing recorded, the overlap loops below would pass without testing anything.
    ASSERT_GT(rec.markers.size(), 10u);
    ASSERT_GT(rec.curves.size(), 3u);
    int labels = 0;
    for (const Recorded::Text& t : rec.texts) {
      if (!IsFitLabel(t.text)) continue;
      ++labels;
      // Boxes that only share an edge do not count as intersecting.
      for (const QRectF& mk : rec.markers)
        EXPECT_FALSE(t.box.intersects(mk)) << t.text << " covers a point";
      for (const QLineF& l : rec.curves) EXPECT_FALSE(Meets(t.box, l)) << t.text << " covers a curve";
      // And no label covers another.
      for (const Recorded::Text& u : rec.texts)
        if (&u != &t && IsFitLabel(u.text)) EXPECT_FALSE(t.box.intersects(u.box)) << t.text;
    }
    // An exact count, so a label that is dropped or renamed fails here instead of escaping the
    // checks.
    EXPECT_EQ(labels, 6);
  }
}
