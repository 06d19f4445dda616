#pragma once
// The scroll view under every 2-D drawing view: a page measured in 0.01 mm
// with y growing upward, an optional cached picture of the page so that a
// repaint is a blit, one program-wide text font scaled to the device, the
// update hints a view reacts to, zoom and scroll, printing, the clipboard and
// picture exports. A derived view only draws its content in DrawContent.
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dib.h"
#include "platform/ui/View.h"

class QPrinter;

namespace platform {
class DC;
struct Font;
}  // namespace platform

// Print commands of the framework.
enum : int { ID_FILE_PRINT_DIRECT = 57608, ID_FILE_PRINT_PREVIEW = 57609 };

// The last three letters of a picture file's path in capitals ("SVG", "PNG").
std::string QZ_PictureKind(const std::string& path);
// Logs and shows "Cannot write the picture <path>: <why>".
void QZ_ReportPictureWriteFailure(const std::string& path, const char* why);

class QZ_View : public QAbstractScrollArea, public platform::View {
  Q_OBJECT
public:
  explicit QZ_View(QWidget* parent = nullptr);
  ~QZ_View() override;
  QWidget* Widget() override { return this; }

  // The shared text font of all views; every new view resets it to
  // "Times", height -12, weight 400.
  static platform::Font& SharedFont();

  virtual void RebuildCache();
  virtual void Render(platform::DC& dc);
  virtual void DrawContent(platform::DC& /*dc*/) {}
  virtual void ChooseFont();
  virtual void SetDrawMode(int /*mode*/) {}
  virtual void SetPageSize(int width, int height);
  virtual void Refresh();

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  // Whether an update with this hint reaches the view.
  virtual bool AcceptsHint(long hint) const;
  // The screen's draw step: renders, or blits the cached picture.
  virtual void OnDraw(platform::DC& dc);

  // Exports. The kind is chosen by the last three letters of the path:
  // SVG, PDF, BMP, or any of the image kit's; "EMF" and "WMF" write SVG
  // under the same stem (the vector picture of this platform) and say so.
  // An empty path asks. False, after a message, when nothing was written.
  bool SaveToGraphicFile(const std::string& path);
  bool CopyAsDib();
  bool CopyAsEmf();                         // the page as SVG on the clipboard (and as a bitmap)
  bool CreateEmf(const std::string& path);  // an SVG picture of the page
  bool CreateWmf(const std::string& path) { return CreateEmf(path); }
  bool CreatePdf(const std::string& path);
  void FreeCache();

  // Printing: the dialog, the default printer without dialog, the preview;
  // PrintPage draws the page on a printer that the caller set up.
  void Print();
  void QuickPrint();
  void PrintPreview();
  bool PrintPage(QPrinter& printer);

  // Sizes in 0.01 mm; the scroll sizes are set by the initial update.
  void SetScrollSizes(platform::SIZE total);
  bool HasScrollSizes() const { return scrollSet_; }
  QSize ScrollSizePixels() const;
  // Display zoom (1 = true size): Ctrl + wheel, or set here.
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  // A view that fits its pane zooms (never above true size) so that all it
  // draws shows in the pane, whenever its picture is rebuilt or the pane
  // resized, until the user zooms with Ctrl + wheel.
  void SetFitToPane(bool on);
  bool FitsPane() const { return fitToPane_ && !userZoomed_; }
  void FitToPane();
  // Maps a logical point of the page (0.01 mm) to viewport pixels.
  QPoint PageToViewport(platform::POINT p) const;
  // Sets a device context up as the screen draws: MM_HIMETRIC, the scroll
  // position as origin, the zoom.
  void PrepareDC(platform::DC& dc) const;

  bool HasCache() const { return !cache_.IsEmpty(); }
  const platform::Dib& Cache() const { return cache_; }
  const QImage& CacheImage() const { return cacheImage_; }
  // Renders the page into a fresh picture at the screen's resolution.
  platform::Dib RenderPicture();
  QImage RenderImage();
  // What RenderImage takes from the view, so that a worker can draw the same
  // picture of a copy of the content: its size, resolution, font and name.
  struct PictureSetup {
    int width = 0, height = 0, dpiX = 96, dpiY = 96, xMargin = 0, yMargin = 0;
    std::shared_ptr<const platform::Font> font;
    std::string view;
  };
  PictureSetup PictureSetupNow() const;
  // RenderImage's picture with `content` drawing into it (any thread); a
  // null image when it is too large.
  static QImage RenderPicture(const PictureSetup& setup,
                              const std::function<void(platform::DC&)>& content);
  // Shows a picture made so as the cached one (the done step of a job).
  void SetCachePicture(const QImage& picture);

  unsigned m_hintMask = 0;
  int m_xMargin = 1000;
  int m_yMargin = -1000;
  platform::SIZE m_scrollSize{23180, 23180};
  platform::SIZE m_pageSize{16180, 10000};

protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* e) override;
  // Device resolution of the screen (dots per inch).
  int ScreenDpiX() const;
  int ScreenDpiY() const;
  void UpdateScrollBars();
  // Renders the cache whether or not the initial update has run (exports).
  void BuildCache();
  // For views that post-process their cached picture (relief shading): edit
  // the packed bitmap, then CacheChanged() makes the screen image follow.
  platform::Dib& MutableCache() { return cache_; }
  void CacheChanged();

private:
  platform::Dib cache_;
  QImage cacheImage_;
  bool scrollSet_ = false;
  double zoom_ = 1.0;
  bool fitToPane_ = false;
  bool userZoomed_ = false;
};
