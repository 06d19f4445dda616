// The 2-D scroll view: page sizes, update hints, the cached picture, the
// font scale of screen and printer, and the page exported as PNG, BMP, SVG
// and PDF, read back by independent readers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <fstream>

#include "app/QZ_View.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "tests/app/app_test_util.h"

using namespace platform;

namespace {

// A page with one red square 20 mm wide at the margins; it notes what it
// was drawn with.
class SquareView : public QZ_View {
public:
  void DrawContent(DC& dc) override {
    ++draws;
    seenXMargin = m_xMargin;
    seenYMargin = m_yMargin;
    seenFontHeight = dc.GetFont().height;
    seenFace = dc.GetFont().face;
    dc.FillSolidRect(m_xMargin, m_yMargin, 2000, -2000, RGB(255, 0, 0));
  }
  int draws = 0, seenXMargin = 0, seenYMargin = 0, seenFontHeight = 0;
  std::string seenFace;
};

// The pixel of a page point (0.01 mm, y up) on a picture of the given dpi.
QPoint PixelOf(int x, int y, double dpi) {
  return QPoint(int(x * dpi / 2540.0), int(-y * dpi / 2540.0));
}

class Views : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureQtApp();
    ASSERT_TRUE(dir.isValid());
    owned = std::make_unique<SquareView>();
    owned->resize(400, 300);
    owned->OnInitialUpdate();
  }
  std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
  QTemporaryDir dir;
  std::unique_ptr<SquareView> owned;
};

TEST_F(Views, PageSizeIsClampedAndScrollSizeFollowsTheWidth) {
  struct Case {
    int w, h, pageW, pageH, scrollW, scrollH;
  } cases[] = {
      {3000, 200000, 4000, 120000, 11000, 11000},  // both clamped
      {80000, 10000, 80000, 10000, 32000, 45000},  // scroll sizes at their caps
      {16180, 10000, 16180, 10000, 23180, 23180},  // the defaults
      {20000, 3999, 20000, 4000, 27000, 27000},    // height from the width
  };
  for (const Case& c : cases) {
    owned->SetPageSize(c.w, c.h);
    EXPECT_EQ(owned->m_pageSize.cx, c.pageW) << c.w;
    EXPECT_EQ(owned->m_pageSize.cy, c.pageH) << c.h;
    EXPECT_EQ(owned->m_scrollSize.cx, c.scrollW) << c.w;
    EXPECT_EQ(owned->m_scrollSize.cy, c.scrollH) << c.w;
  }
  SquareView fresh;
  EXPECT_EQ(fresh.m_scrollSize.cx, 23180);
  EXPECT_EQ(fresh.m_scrollSize.cy, 23180);
}

TEST_F(Views, HintMasksChooseWhichUpdatesRedraw) {
  struct Case {
    unsigned mask;
    long hint;
    bool reaches;
  } cases[] = {{64, 64, true}, {0, 64, true},  {2, 64, false}, {2, 0, true},
               {66, 2, true},  {64, 65, true}, {1, 2, false}};
  for (const Case& c : cases) {
    owned->m_hintMask = c.mask;
    owned->RebuildCache();
    const int before = owned->draws;
    owned->OnUpdate(nullptr, c.hint, nullptr);
    EXPECT_EQ(owned->AcceptsHint(c.hint), c.reaches) << c.mask << " " << c.hint;
    // A view with a cached picture re-renders exactly when the hint gets in.
    EXPECT_EQ(owned->draws - before, c.reaches ? 1 : 0) << c.mask << " " << c.hint;
  }
}

TEST_F(Views, FontAndMarginsFollowTheDevice) {
  // Screen: factor max(0.36 dpi, 30); the shared font starts as Times -12.
  QZ_View::SharedFont().height = -12;
  owned->RebuildCache();
  const double dpi = owned->logicalDpiY();
  EXPECT_EQ(owned->seenFontHeight, int(-12 * std::max(0.36 * dpi, 30.0)));
  EXPECT_EQ(owned->seenFace, "Times");
  EXPECT_EQ(owned->seenXMargin, 1000);
  // Printer at 1200 dpi: factor min(120, 30) = 30 and margins grown by 0.5 mm
  // and 1 mm for the call only.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("print.pdf"));
  ASSERT_TRUE(owned->PrintPage(printer));
  EXPECT_EQ(owned->seenFontHeight, -12 * 30);
  EXPECT_EQ(owned->seenXMargin, 1500);
  EXPECT_EQ(owned->seenYMargin, -2000);
  EXPECT_EQ(owned->m_xMargin, 1000);
  EXPECT_EQ(owned->m_yMargin, -1000);
  EXPECT_GT(QFile(dir.filePath("print.pdf")).size(), 0);
  // A new view resets a chosen font.
  QZ_View::SharedFont().face = "Courier";
  SquareView other;
  EXPECT_EQ(QZ_View::SharedFont().face, "Times");
  EXPECT_EQ(QZ_View::SharedFont().height, -12);
}

TEST_F(Views, CachedPictureIsThePageAtScreenResolution) {
  EXPECT_FALSE(owned->HasCache());
  owned->RebuildCache();
  ASSERT_TRUE(owned->HasCache());
  const double dpi = owned->logicalDpiX();
  const QImage& img = owned->CacheImage();
  EXPECT_EQ(img.size(), owned->ScrollSizePixels());
  EXPECT_EQ(QColor(img.pixel(PixelOf(2000, -2000, dpi))), QColor(255, 0, 0));
  EXPECT_EQ(QColor(img.pixel(PixelOf(5000, -5000, dpi))), QColor(255, 255, 255));
  // The page is white to its last row but for the square: no pixel of it is
  // left unpainted.
  std::int64_t red = 0, other = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      red += c == qRgb(255, 0, 0);
      other += c != qRgb(255, 0, 0) && c != qRgb(255, 255, 255);
    }
  EXPECT_GT(red, 0);
  EXPECT_EQ(other, 0);
  // Painting blits the cache: no new render.
  const int before = owned->draws;
  QImage screen(owned->viewport()->size(), QImage::Format_RGB32);
  owned->viewport()->render(&screen);
  EXPECT_EQ(owned->draws, before);
  EXPECT_EQ(QColor(screen.pixel(PixelOf(2000, -2000, dpi))), QColor(255, 0, 0));
}

TEST_F(Views, ExportsReadBackWithTheRedSquare) {
  MessageRecorder messages;
  const double dpi = owned->logicalDpiX();
  const QSize px = owned->ScrollSizePixels();
  // PNG through the image kit, BMP directly.
  for (const char* name : {"page.png", "page.bmp", "page.jpg", "page.tif"}) {
    ASSERT_TRUE(owned->SaveToGraphicFile(Path(name))) << name;
    // TIFF through libtiff (Qt has no TIFF codec here), the rest through Qt.
    const bool tiff = std::string(name).ends_with(".tif");
    QImage back = tiff ? LoadImageAsDib(Path(name)).ToImage() : QImage(dir.filePath(name));
    ASSERT_FALSE(back.isNull()) << name;
    EXPECT_EQ(back.size(), px) << name;
    const QColor c(back.pixel(PixelOf(2000, -2000, dpi)));
    EXPECT_NEAR(c.red(), 255, 8) << name;
    EXPECT_NEAR(c.green(), 0, 8) << name;
  }
  // SVG, and an EMF request that writes SVG under the same stem and says so.
  ASSERT_TRUE(owned->SaveToGraphicFile(Path("page.EMF")));
  EXPECT_TRUE(messages.Saw("SVG"));
  EXPECT_FALSE(QFile::exists(dir.filePath("page.EMF")));
  for (const char* name : {"page.svg"}) {
    // The picture is titled with the program's name.
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("<title>Lunavex</title>")) << name;
    EXPECT_FALSE(bytes.contains("Maro")) << name;
    QSvgRenderer svg(dir.filePath(name));
    ASSERT_TRUE(svg.isValid()) << name;
    QImage img(px, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    svg.render(&p);
    p.end();
    EXPECT_EQ(QColor(img.pixel(PixelOf(2000, -2000, dpi))), QColor(255, 0, 0));
    EXPECT_EQ(QColor(img.pixel(PixelOf(5000, -5000, dpi))), QColor(255, 255, 255));
  }
  // PDF: the page size in points, and a rendered pixel when poppler is here.
  ASSERT_TRUE(owned->SaveToGraphicFile(Path("page.pdf")));
  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  if (!pdftoppm.isEmpty()) {
    QProcess proc;
    proc.start(pdftoppm,
               {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), dir.filePath("page.pdf"), dir.filePath("pdfpage")});
    ASSERT_TRUE(proc.waitForFinished(20000));
    QImage img(dir.filePath("pdfpage.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(img.width(), int(23180 * 96 / 2540.0), 2);
    const QColor c(img.pixel(PixelOf(2000, -2000, 96)));
    EXPECT_NEAR(c.red(), 255, 8);
    EXPECT_NEAR(c.green(), 0, 8);
  }
}

TEST_F(Views, ClipboardGetsTheBitmapAndTheSvgPicture) {
  ASSERT_TRUE(owned->CopyAsDib());
  EXPECT_FALSE(owned->HasCache());  // built for the copy and freed again
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  const QByteArray bmp = mime->data("image/bmp");
  Dib back;
  ASSERT_TRUE(Dib::FromBmpFile(std::vector<std::uint8_t>(bmp.begin(), bmp.end()), back));
  EXPECT_EQ(back.Width(), owned->ScrollSizePixels().width());
  const double dpi = owned->logicalDpiX();
  const QPoint red = PixelOf(2000, -2000, dpi);
  EXPECT_EQ(back.GetPixel(red.x(), red.y()), RGB(255, 0, 0));
  ASSERT_TRUE(owned->CopyAsEmf());
  mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  QSvgRenderer svg(mime->data("image/svg+xml"));
  EXPECT_TRUE(svg.isValid());
}

TEST_F(Views, FailedWritesAreReportedAndLeaveNoFile) {
  MessageRecorder messages;
  LogRecorder log;
  struct Case {
    const char* name;
  } cases[] = {{"missing/page.png"}, {"missing/page.bmp"}, {"missing/page.svg"}, {"page.xyz"}};
  for (const Case& c : cases) {
    messages.texts.clear();
    EXPECT_FALSE(owned->SaveToGraphicFile(Path(c.name))) << c.name;
    EXPECT_FALSE(QFile::exists(dir.filePath(c.name))) << c.name;
    EXPECT_FALSE(messages.texts.empty()) << c.name;
  }
}

}  // namespace

namespace {

TEST(DenseTraces, DrawTheSamePixelsAsEverySegment) {
  EnsureQtApp();
  // 200 000 vertices over 300 pixel columns: hundreds per column.
  std::vector<POINT> pts(200000);
  std::vector<QPointF> raw(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const double t = double(i) / pts.size();
    pts[i] = {std::int32_t(10 + 300 * t),
              std::int32_t(100 + 80 * std::sin(t * 90) * std::cos(double(i % 17)))};
    raw[i] = QPointF(pts[i].x, pts[i].y);
  }
  auto dc = DC::CreateBitmap(320, 200);
  {
    PenSelect pen(*dc, Pen(PS_SOLID, 0, RGB(0, 0, 0)));
    dc->Polyline(pts.data(), int(pts.size()));
  }
  QImage ref(320, 200, QImage::Format_RGB32);
  ref.fill(Qt::white);
  {
    QPainter p(&ref);
    QPen pen(Qt::black, 0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawPolyline(raw.data(), int(raw.size()));
  }
  int differ = 0, black = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      differ += dc->Image()->pixel(x, y) != ref.pixel(x, y);
      black += (ref.pixel(x, y) & 0xFFFFFF) == 0;
    }
  EXPECT_GT(black, 5000);
  EXPECT_EQ(differ, 0);
}

}  // namespace
