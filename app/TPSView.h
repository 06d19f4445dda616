#pragma once
// The space-time pane of the frames that show earthquake catalogues (the
// "TPS" page of the Coulomb frame, the "TPS graph" page of the geological-
// model frame): it draws the point series the statistics sheet attached as
// the plot kind the sheet's commands ask for, on a page in 0.01 mm, with the
// view's font, copy, picture, print and preview commands.
#include <memory>

#include "app/QZ_View.h"

class QZ_PSdata;

class CTPSView : public QZ_View {
  Q_OBJECT
public:
  // The pane's commands (besides the print commands of every view).
  enum : int {
    kCmdFont = 32673,
    kCmdFontShort = 90,
    kCmdCopyDib = 32732,
    kCmdCopyDibMenu = 32826,
    kCmdCopyEmf = 32736,
    kCmdCopyEmfMenu = 32829,
    kCmdSavePicture = 32731,
    kCmdTextFont = 32762,
    kCmdProperty = 32824,
  };

  explicit CTPSView(QWidget* parent = nullptr);
  ~CTPSView() override;

  // The series drawn. The pane does not keep it alive: once the frame's
  // model drops it the pane draws nothing.
  void SetSeries(const std::shared_ptr<QZ_PSdata>& series);
  std::shared_ptr<QZ_PSdata> Series() const { return series_.lock(); }
  int PlotKind() const { return plotKind_; }

  // An update with a non-zero hint lacking bit 0x20 is ignored; otherwise,
  // with a series, the scroll width follows the series' page and the page is
  // drawn again.
  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  // With a series: the page size of the series, the scroll width of its plot
  // width (margin + width + 6000, height 32000) and the plot kind; the page
  // is drawn again. Without one nothing happens.
  void SetDrawMode(int kind) override;
  void DrawContent(platform::DC& dc) override;
  // What the last drawing drew (points, or the plot's own count); -1 when
  // it drew nothing.
  int LastDrawn() const { return drawn_; }

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void SetScrollWidth(int width);
  std::weak_ptr<QZ_PSdata> series_;
  int plotKind_ = -1;
  int drawn_ = -1;
};
