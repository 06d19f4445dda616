/*
 * Shows one drawn page in a scrolling, zoomable pane and sends the same page to picture files, the
 * clipboard and printers. Page units are 0.01 mm with y pointing up, so 2540 of them make an inch.
 * Render is the common road: it sets margins and font for the device and calls DrawContent. A view
 * with a cache paints a stored picture made at zoom 1 and stretched by OnDraw; printing and vector
 * files draw the content afresh. cacheImage_ and cache_ hold the same picture in two forms and are
 * changed together.
 */
#include "app/QZ_View.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/DC.h"
#include "platform/DrawCheck.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"

using platform::DC;
using platform::Dib;

// One font for all views: a change made through any of them reaches the next Render of the others.
platform::Font& QZ_View::SharedFont() {
  static platform::Font font;
  return font;
}

// Constructing a view also puts the shared font back to these defaults.
QZ_View::QZ_View(QWidget* parent) : QAbstractScrollArea(parent) {
  platform::Font& f = SharedFont();
  f = platform::Font();
  f.height = -12;
  f.weight = platform::FW_NORMAL;
  f.face = "Times";
  viewport()->setAutoFillBackground(false);
  // Qt no longer erases the background with this attribute, so paintEvent has to fill the whole
  // viewport itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  OnCommand(platform::ID_FILE_PRINT, [this] { Print(); });
  OnCommand(ID_FILE_PRINT_DIRECT, [this] { QuickPrint(); });
  OnCommand(ID_FILE_PRINT_PREVIEW, [this] { PrintPreview(); });
  // The classic print keys, for whichever view has the focus.
  const std::pair<const char*, int> keys[] = {{"Ctrl+P", platform::ID_FILE_PRINT},
                                              {"Ctrl+Shift+P", ID_FILE_PRINT_PREVIEW}};
  for (auto [key, id] : keys) {
    auto* a = new QAction(this);
    a->setShortcut(QKeySequence(QString::fromLatin1(key)));
    // Limited to the focused view and its children; with a window-wide context the same keys in
    // several views of one window would be ambiguous and trigger none of them.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [this, cmd = id] { OnCmdMsg(cmd); });
    addAction(a);
  }
}

QZ_View::~QZ_View() = default;

int QZ_View::ScreenDpiX() const { return std::max(1, viewport()->logicalDpiX()); }
int QZ_View::ScreenDpiY() const { return std::max(1, viewport()->logicalDpiY()); }

// The page in device pixels at the current zoom, at least 1 by 1: 21000 units at 96 dpi and zoom 1
// give 793.7, rounded to 794.
QSize QZ_View::ScrollSizePixels() const {
  const double w = m_scrollSize.cx * ScreenDpiX() / 2540.0 * zoom_;
  const double h = m_scrollSize.cy * ScreenDpiY() / 2540.0 * zoom_;
  return QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
}

// Must run after each change of page size, zoom or viewport, since the ranges are the part of the
// page that does not fit. A page smaller than the pane gets range 0.
void QZ_View::UpdateScrollBars() {
  const QSize s = ScrollSizePixels();
  const QSize v = viewport()->size();
  horizontalScrollBar()->setRange(0, std::max(0, s.width() - v.width()));
  verticalScrollBar()->setRange(0, std::max(0, s.height() - v.height()));
  horizontalScrollBar()->setPageStep(std::max(1, v.width()));
  verticalScrollBar()->setPageStep(std::max(1, v.height()));
  horizontalScrollBar()->setSingleStep(std::max(1, v.width() / 10));
  verticalScrollBar()->setSingleStep(std::max(1, v.height() / 10));
}

void QZ_View::SetScrollSizes(platform::SIZE total) {
  m_scrollSize = total;
  // From here on RebuildCache may work; before a size is set it does nothing.
  scrollSet_ = true;
  UpdateScrollBars();
  viewport()->update();
}

void QZ_View::SetZoom(double zoom) {
  zoom = std::clamp(zoom, 0.125, 8.0);
  // Besides saving work, this ends the chain of resize, fit and zoom once the zoom has settled.
  if (zoom == zoom_) return;
  // Keep the page point under the viewport's centre where it was.
  const QSize v = viewport()->size();
  // In unzoomed page pixels: scroll value 100 in a pane 800 wide at zoom 1 gives cx = 500, and at
  // zoom 2 the new value is 500 * 2 - 400 = 600.
  const double cx = (horizontalScrollBar()->value() + v.width() / 2.0) / zoom_;
  const double cy = (verticalScrollBar()->value() + v.height() / 2.0) / zoom_;
  zoom_ = zoom;
  // The ranges have to grow first, because setValue clamps to the current range.
  UpdateScrollBars();
  horizontalScrollBar()->setValue(int(std::lround(cx * zoom_ - v.width() / 2.0)));
  verticalScrollBar()->setValue(int(std::lround(cy * zoom_ - v.height() / 2.0)));
  viewport()->update();
}

void QZ_View::SetFitToPane(bool on) {
  fitToPane_ = on;
  FitToPane();
}

void QZ_View::FitToPane() {
  // The zoom is chosen from the pane's size without scroll bars, never from
  // whether a bar shows now: the resize that a bar coming or going causes
  // then finds the same zoom and ends there. (Fitted to the current viewport,
  // the bars came and went with each other's resize for as long as the view
  // was shown.)
  const QSize full = maximumViewportSize();
  // Panes under 50 pixels a side are left alone; the margin and scroll bars would take up too much
  // of them.
  if (!FitsPane() || cacheImage_.isNull() || full.width() < 50 || full.height() < 50) return;
  // RGB32 makes each pixel one QRgb, which the row scan below relies on; the mask there drops the
  // unused top byte.
  const QImage img = cacheImage_.convertToFormat(QImage::Format_RGB32);
  // The far edges of what is drawn on the white page.
  int right = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    // Each row is scanned inwards from its right end and left at the first pixel that is not
    // white, so blank rows cost the most. Rows go downwards, so the last hit is the bottom edge.
    for (int x = img.width() - 1; x >= 0; --x)
      if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
        right = std::max(right, x);
        bottom = y;
        break;
      }
  }
  // A blank page has no edges to fit, so zoom and scroll position stay as they are.
  if (right < 0) return;
  const double margin = 6;
  // The 1.0 in the list means the page is shrunk but not enlarged. With right = 999 and a width of
  // 506 the horizontal factor is 500 / 1006, about 0.497.
  const auto fit = [&](double w, double h) {
    return std::min(
        {1.0, (w - margin) / (right + 1 + margin), (h - margin) / (bottom + 1 + margin)});
  };
  double zoom = fit(full.width(), full.height());
  // Where the page at that zoom is larger than the pane, the bars show: the
  // drawing then fits the room they leave.
  const double pageW = m_scrollSize.cx * ScreenDpiX() / 2540.0 * zoom;
  const double pageH = m_scrollSize.cy * ScreenDpiY() / 2540.0 * zoom;
  if (std::lround(pageW) > full.width() || std::lround(pageH) > full.height())
    zoom = fit(full.width() - verticalScrollBar()->sizeHint().width(),
               full.height() - horizontalScrollBar()->sizeHint().height());
  SetZoom(zoom);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

// Maps page units to viewport pixels. At zoom 1 the fixed metric mode does; otherwise 254000
// units, which is 100 inches, are mapped to 100 * dpi * zoom pixels, for example 14400 at 96 dpi
// and zoom 1.5. The large extents keep the rounding error small, and the negative y extent keeps y
// pointing up.
void QZ_View::PrepareDC(DC& dc) const {
  dc.SetMapMode(platform::MM_HIMETRIC);
  if (zoom_ != 1.0) {
    dc.SetMapMode(platform::MM_ANISOTROPIC);
    dc.SetWindowExt(254000, 254000);
    dc.SetViewportExt(int(std::lround(ScreenDpiX() * 100 * zoom_)),
                      -int(std::lround(ScreenDpiY() * 100 * zoom_)));
  }
  dc.SetViewportOrg(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

// The same mapping as PrepareDC for a single point, and the two have to stay in step. Page y is
// negative below the top edge: y = -2540 at 96 dpi, zoom 1 and no scrolling gives pixel 96.
QPoint QZ_View::PageToViewport(platform::POINT p) const {
  const double x = p.x * ScreenDpiX() / 2540.0 * zoom_ - horizontalScrollBar()->value();
  const double y = -p.y * ScreenDpiY() / 2540.0 * zoom_ - verticalScrollBar()->value();
  return QPoint(int(std::lround(x)), int(std::lround(y)));
}

void QZ_View::OnInitialUpdate() { SetScrollSizes(m_scrollSize); }

// Hint 0 means a general update and gets through, as does any hint when the mask is 0. Otherwise
// one shared bit is enough: hint 6 passes mask 4.
bool QZ_View::AcceptsHint(long hint) const {
  return hint == 0 || m_hintMask == 0 || (static_cast<unsigned long>(hint) & m_hintMask) != 0;
}

void QZ_View::OnUpdate(platform::View*, long hint, void*) {
  if (!AcceptsHint(hint)) return;
  // The cache is rebuilt before the repaint is requested, as OnDraw would otherwise show the old
  // picture.
  if (HasCache()) RebuildCache();
  viewport()->update();
}

void QZ_View::Refresh() {
  if (HasCache()) RebuildCache();
  viewport()->update();
}

void QZ_View::SetPageSize(int width, int height) {
  width = std::clamp(width, 4000, 80000);
  height = std::clamp(height, 4000, 120000);
  m_pageSize = {width, height};
  // The height follows the page width, as the constructor's rule does.
  const int sw = std::min(width + 2 * m_xMargin + 5000, 32000);
  const int sh = std::min(width - 2 * m_yMargin + 5000, 45000);
  SetScrollSizes({sw, sh});
}

// Draws the page on any device. DrawContent reads the margin members, so the shift for printing is
// made in them and undone afterwards; a subclass sees the shifted values only while it is
// printing.
void QZ_View::Render(DC& dc) {
  const bool printing = dc.IsPrinting();
  const int oldX = m_xMargin, oldY = m_yMargin;
  if (printing) {
    // 5 mm further right and 10 mm further down on paper.
    m_xMargin += 500;
    m_yMargin -= 1000;
  }
  // Vector pictures take the screen's resolution, as a metafile drawn with
  // the screen as its reference device does.
  const bool vectorFile = dc.GetDeviceCaps(platform::TECHNOLOGY) == platform::DT_METAFILE;
  const double dpx = vectorFile ? ScreenDpiX() : dc.GetDeviceCaps(platform::LOGPIXELSX);
  const double dpy = vectorFile ? ScreenDpiY() : dc.GetDeviceCaps(platform::LOGPIXELSY);
  // Factors from the shared font's size to page units. On screen 96 dpi gives 34.56, so height -12
  // becomes -414, and the factor does not fall below 30. In print it is capped at 30, reached from
  // 300 dpi upwards.
  double fx, fy;
  if (printing) {
    fx = std::min(0.1 * dpx, 30.0);
    fy = std::min(0.1 * dpy, 30.0);
  } else {
    fx = std::max(0.36 * dpx, 30.0);
    fy = std::max(0.36 * dpy, 30.0);
  }
  // A copy is scaled, so that repeated drawing does not change the shared font.
  platform::Font font = SharedFont();
  font.width = int(font.width * fx);
  font.height = int(font.height * fy);
  platform::DrawCheckView(dc, metaObject()->className());
  {
    platform::FontSelect sel(dc, font);
    DrawContent(dc);
  }
  m_xMargin = oldX;
  m_yMargin = oldY;
}

void QZ_View::OnDraw(DC& dc) {
  // Printing bypasses the cached picture, so the paper gets the content drawn at the printer's own
  // resolution.
  if (dc.IsPrinting() || !HasCache()) {
    Render(dc);
    return;
  }
  QPainter* p = dc.Painter();
  if (!p) return;
  // Given in viewport pixels, not page units: the picture was made at zoom 1 and is moved and
  // stretched here.
  const QRectF target(-horizontalScrollBar()->value(), -verticalScrollBar()->value(),
                      cacheImage_.width() * zoom_, cacheImage_.height() * zoom_);
  p->setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
  p->drawImage(target, cacheImage_);
}

void QZ_View::paintEvent(QPaintEvent*) {
  DC dc(viewport());
  if (QPainter* p = dc.Painter()) p->fillRect(viewport()->rect(), Qt::white);
  PrepareDC(dc);
  OnDraw(dc);
}

void QZ_View::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // FitToPane comes last since it may change the zoom, and SetZoom then updates the bars again.
  UpdateScrollBars();
  FitToPane();
}

void QZ_View::scrollContentsBy(int, int) { viewport()->update(); }

void QZ_View::wheelEvent(QWheelEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    userZoomed_ = true;
    // One wheel notch is 120: two notches zoom by 1.25 * 1.25 = 1.5625. Smaller movements give 0
    // steps and are still accepted, so they do not scroll the page.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) SetZoom(zoom_ * std::pow(1.25, steps));
    e->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(e);
}

Dib QZ_View::RenderPicture() {
  const QImage img = RenderImage();
  return img.isNull() ? Dib() : Dib::FromImage(img);
}

// Draws the page at screen resolution and zoom 1, whatever the current zoom. A null image means
// the page exceeds the pixel limit or could not be allocated; callers have to test for it.
QImage QZ_View::RenderImage() {
  const QSize s = QSize(std::max(1, int(std::lround(m_scrollSize.cx * ScreenDpiX() / 2540.0))),
                        std::max(1, int(std::lround(m_scrollSize.cy * ScreenDpiY() / 2540.0))));
  // Multiplied in 64 bits, as the product of two ints could overflow before the comparison.
  if (std::int64_t(s.width()) * s.height() > platform::kMaxImagePixels) return QImage();
  QImage img(s, QImage::Format_RGB32);
  if (img.isNull()) return QImage();
  // The image carries the screen's resolution, 3780 dots per metre at 96 dpi, so that its device
  // context can map page units to the size computed above.
  img.setDotsPerMeterX(int(std::lround(ScreenDpiX() / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(ScreenDpiY() / 0.0254)));
  // A page picture holds millions of pixels (every new window makes one): its
  // rows are whitened in parallel, each thread touching its own pages first.
  uchar* bits = img.bits();
  const qsizetype perLine = img.bytesPerLine();
  const int rows = img.height();
  // Below 1 MiB the loop stays on one thread.
  const bool parallel = std::int64_t(perLine) * rows >= (std::int64_t(1) << 20);
#pragma omp parallel for schedule(static) if (parallel)
  for (int y = 0; y < rows; ++y) std::memset(bits + y * perLine, 0xff, std::size_t(perLine));
  {
    // The scope ends the painting before the image is handed out.
    DC dc(&img);
    dc.SetMapMode(platform::MM_HIMETRIC);
    Render(dc);
  }
  return img;
}

// Copies the values that drawing a picture needs, including the font, so that later changes to the
// view or the shared font do not reach a picture made from the setup.
QZ_View::PictureSetup QZ_View::PictureSetupNow() const {
  PictureSetup s;
  s.width = std::max(1, int(std::lround(m_scrollSize.cx * ScreenDpiX() / 2540.0)));
  s.height = std::max(1, int(std::lround(m_scrollSize.cy * ScreenDpiY() / 2540.0)));
  s.dpiX = ScreenDpiX();
  s.dpiY = ScreenDpiY();
  s.xMargin = m_xMargin;
  s.yMargin = m_yMargin;
  s.font = std::make_shared<const platform::Font>(SharedFont());
  s.view = metaObject()->className();
  return s;
}

// Touches no member of the view: size, resolution and font come from the setup and the drawing
// from content. The setup's margins are not applied here, so content has to use them itself. The
// size limit and font factors must match RenderImage and Render, or the picture would differ from
// the view's own.
QImage QZ_View::RenderPicture(const PictureSetup& setup,
                              const std::function<void(platform::DC&)>& content) {
  // RenderImage and Render on the screen's road, with the setup's values.
  if (std::int64_t(setup.width) * setup.height > platform::kMaxImagePixels) return QImage();
  QImage img(QSize(setup.width, setup.height), QImage::Format_RGB32);
  if (img.isNull()) return QImage();
  img.setDotsPerMeterX(int(std::lround(setup.dpiX / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(setup.dpiY / 0.0254)));
  img.fill(Qt::white);
  {
    DC dc(&img);
    dc.SetMapMode(platform::MM_HIMETRIC);
    const double fx = std::max(0.36 * dc.GetDeviceCaps(platform::LOGPIXELSX), 30.0);
    const double fy = std::max(0.36 * dc.GetDeviceCaps(platform::LOGPIXELSY), 30.0);
    platform::Font font = setup.font ? *setup.font : platform::Font();
    font.width = int(font.width * fx);
    font.height = int(font.height * fy);
    platform::DrawCheckView(dc, setup.view);
    platform::FontSelect sel(dc, font);
    content(dc);
  }
  return img;
}

void QZ_View::SetCachePicture(const QImage& picture) {
  FreeCache();
  cacheImage_ = picture;
  // A null picture leaves both forms empty, which switches the view back to drawing directly.
  if (!cacheImage_.isNull()) cache_ = Dib::FromImage(cacheImage_);
  FitToPane();
  viewport()->update();
}

void QZ_View::RebuildCache() {
  if (!scrollSet_) return;
  BuildCache();
}

void QZ_View::BuildCache() {
  platform::WaitCursor wait;
  FreeCache();
  // The old picture is already freed, so a failed rendering leaves the view without a cache.
  cacheImage_ = RenderImage();
  if (!cacheImage_.isNull()) cache_ = Dib::FromImage(cacheImage_);
  FitToPane();
}

void QZ_View::CacheChanged() {
  // For callers that changed cache_ itself: painting uses cacheImage_, which is therefore taken
  // anew from it.
  if (!cache_.IsEmpty()) cacheImage_ = cache_.ToImage();
  viewport()->update();
}

void QZ_View::FreeCache() {
  cache_ = Dib();
  cacheImage_ = QImage();
}

void QZ_View::ChooseFont() {
  const platform::Font& f = SharedFont();
  QFont start(QString::fromStdString(f.face));
  // Font heights count pixels at 96 dpi and the dialog counts points at 72 per inch: height -12 is
  // shown as 9 points, and 9 points chosen come back as -12.
  start.setPointSizeF(std::max(1.0, std::abs(f.height) * 72.0 / 96.0));
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, start, this, QStringLiteral("Font"));
  if (!ok) return;
  platform::Font n;
  n.face = chosen.family().toStdString();
  n.height = -std::max(1, int(std::lround(chosen.pointSizeF() * 96.0 / 72.0)));
  n.weight = int(chosen.weight());
  n.italic = chosen.italic();
  n.underline = chosen.underline();
  n.strikeOut = chosen.strikeOut();
  SharedFont() = n;
  viewport()->update();
}

// Writes an SVG file. Close finishes the file, so its result decides whether the picture counts as
// written.
bool QZ_View::CreateEmf(const std::string& path) {
  platform::WaitCursor wait;
  auto dc = DC::CreateSvgFile(path, m_scrollSize.cx, m_scrollSize.cy, "Lunavex");
  if (!dc) return false;
  dc->SetMapMode(platform::MM_HIMETRIC);
  Render(*dc);
  return dc->Close();
}

bool QZ_View::CreatePdf(const std::string& path) {
  platform::WaitCursor wait;
  auto dc = DC::CreatePdfFile(path, m_scrollSize.cx, m_scrollSize.cy, "Lunavex");
  if (!dc) return false;
  dc->SetMapMode(platform::MM_HIMETRIC);
  Render(*dc);
  return dc->Close();
}

// The last three characters in capitals, without looking for a dot: "map.svg" gives "SVG" and
// "map.jpeg" gives "PEG". The cast matters because toupper is undefined for negative char values.
std::string QZ_PictureKind(const std::string& path) {
  std::string t = path.size() >= 3 ? path.substr(path.size() - 3) : path;
  for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

void QZ_ReportPictureWriteFailure(const std::string& path, const char* why) {
  platform::Log(platform::LogLevel::Warning, "picture %s: %s", path.c_str(), why);
  platform::MessageBox::Show("Cannot write the picture " + path + ": " + why,
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

bool QZ_View::SaveToGraphicFile(const std::string& pathIn) {
  std::string path = pathIn;
  if (path.empty()) {
    path = platform::FileDialog::AskSave(
        "Save to graphic file",
        "Picture(*.svg;*.pdf;*.bmp;*.png;*.jpg;*.tif)|*.svg;*.pdf;*.bmp;*.png;*.jpg;*.tif|"
        "All files (*.*)|*.*||");
    if (path.empty()) return false;
  }
  const std::string kind = QZ_PictureKind(path);
  platform::WaitCursor wait;
  if (kind == "EMF" || kind == "WMF") {
    // Both metafile kinds are written as SVG beside the requested name, "map.emf" becoming
    // "map.svg", and the user is told the new name.
    const std::string svg = path.substr(0, path.size() - 3) + "svg";
    if (!CreateEmf(svg)) {
      QZ_ReportPictureWriteFailure(svg, "the SVG picture could not be written");
      return false;
    }
    platform::MessageBox::Show("The picture was written as SVG: " + svg,
                               platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
  }
  if (kind == "SVG" || kind == "PDF") {
    if (!(kind == "SVG" ? CreateEmf(path) : CreatePdf(path))) {
      QZ_ReportPictureWriteFailure(path, "the picture could not be written");
      return false;
    }
    return true;
  }
  if (kind == "BMP") {
    // Without a cache a picture is made for this file alone, and the view stays uncached.
    const Dib picture = HasCache() ? cache_ : RenderPicture();
    if (picture.IsEmpty()) {
      platform::MessageBox::Show("Failed on creating file!");
      return false;
    }
    if (!platform::SaveDibToPath(picture, path)) {
      QZ_ReportPictureWriteFailure(path, "the file could not be written");
      return false;
    }
    return true;
  }
  // The other formats are written from cache_; one built here stays, so the view paints from it
  // afterwards.
  if (!HasCache()) BuildCache();
  if (!HasCache()) {
    platform::MessageBox::Show("Failed on creating file!");
    return false;
  }
  const int r = platform::SaveDibAsImage(path, cache_, 75);
  if (r != platform::kImgOk) {
    QZ_ReportPictureWriteFailure(path, platform::ImageResultText(r));
    return false;
  }
  return true;
}

bool QZ_View::CopyAsDib() {
  const bool had = HasCache();
  if (!had) BuildCache();
  if (!HasCache()) {
    platform::MessageBox::Show("Con not create DIB!");
    return false;
  }
  auto* mime = new QMimeData;
  // The image shares its pixels by reference count, so it outlives the FreeCache below. The
  // clipboard takes ownership of mime.
  mime->setImageData(cacheImage_);
  const std::vector<std::uint8_t> bmp = cache_.ToBmpFile();
  mime->setData(QStringLiteral("image/bmp"),
                QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  if (!had) FreeCache();
  return true;
}

bool QZ_View::CopyAsEmf() {
  QTemporaryDir dir;
  if (!dir.isValid()) return false;
  const std::string path = dir.filePath(QStringLiteral("page.svg")).toStdString();
  if (!CreateEmf(path)) return false;
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return false;
  auto* mime = new QMimeData;
  // The bytes are read into memory because the temporary folder and its file vanish when dir goes
  // out of scope.
  mime->setData(QStringLiteral("image/svg+xml"), f.readAll());
  QGuiApplication::clipboard()->setMimeData(mime);
  return true;
}

bool QZ_View::PrintPage(QPrinter& printer) {
  DC dc(&printer);
  if (!dc.Painter()) return false;
  // Has to be set before OnDraw, which chooses direct drawing by it, and Render, which chooses
  // margins and font size.
  dc.SetPrinting(true);
  dc.SetMapMode(platform::MM_HIMETRIC);
  OnDraw(dc);
  return dc.Close();
}

void QZ_View::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  if (!PrintPage(printer)) platform::MessageBox::Show("The page could not be printed.");
}

void QZ_View::QuickPrint() {
  // Asked first because no dialog follows in which a printer could be chosen.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    platform::MessageBox::Show("No printer is set up.", platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  if (!PrintPage(printer)) platform::MessageBox::Show("The page could not be printed.");
}

void QZ_View::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dlg(&printer, this);
  // The preview asks for the page again whenever its layout changes, so PrintPage may run several
  // times during exec.
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPage(*p); });
  dlg.exec();
}
