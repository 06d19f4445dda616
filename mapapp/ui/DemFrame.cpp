/*
 * Shows a terrain document in a split window: a command sheet and a data table on the left, the
 * picture, a web page and a graph on the right. The panes work through the document they share.
 * Picking in the picture fills its point list; the sheet's buttons read that list, change the grid
 * or fill the document's table, and ShowTable then puts the table into the data sheet and the
 * graph. After a change of the grid the document adopts it and a new picture is made. The frame's
 * commands test their panes for null, since the panes exist only once OnCreateClient has run.
 */
#include "mapapp/ui/DemFrame.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPen>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/CGraphView.h"
#include "app/LunaveApp.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "faults/GeoProjMapper.h"
#include "porepressure/DemTerrain.h"
#include "porepressure/SurfaceLoad.h"
#include "platform/AtomicFile.h"
#include "platform/FileHandOver.h"
#include "core/Vector.h"
#include "mapapp/DemDoc.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoProj.h"
#include "numerics/Rand.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Browser.h"
#include "platform/ui/Command.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"

// ---------------------------------------------------------------- the view

CSarvelView::CSarvelView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("DemView"));
  // Without tracking, Qt sends move events only while a button is held, and the cross hair and the
  // coordinate readout would not follow the free mouse.
  viewport()->setMouseTracking(true);
  // The zoom commands: 6090 "2 : 1", 6080 "1 : 1", 6070 .. 6040 "1 : 2" .. "1 : 5".
  OnCommandRange(6040, 6090, [this](int id) {
    // The range also covers ids between the tens, which are no zoom commands. For the others the
    // code is the divisor of the scale: 6070 gives 2 for 1 : 2 and 6040 gives 5; 2 : 1 has the
    // code -2.
    if (id % 10) return;
    SetZoomCode(id == 6090 ? -2 : id == 6080 ? 1 : (6090 - id) / 10);
  });
  // "Copy as DIB" and the printing commands.
  OnCommand(7210, [this] { CopyPicture(); });
  OnCommand(platform::ID_FILE_PRINT, [this] {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() == QDialog::Accepted && !PrintPicture(printer))
      platform::MessageBox::Show("The picture could not be printed.");
  });
  // Prints straight to the default printer without a dialog, so the check for a printer has to
  // come first.
  OnCommand(57608, [this] {
    if (QPrinterInfo::defaultPrinter().isNull()) {
      platform::MessageBox::Show("No printer is set up.", platform::MB_OK | platform::MB_ICONSTOP);
      return;
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!PrintPicture(printer)) platform::MessageBox::Show("The picture could not be printed.");
  });
  OnCommand(57609, [this] {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, this);
    // The preview asks for its page through this signal, possibly several times while the dialog
    // is open, so the picture is drawn anew for each request.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* p) { PrintPicture(*p); });
    dlg.exec();
  });
  // Zooming is offered only while there is a picture. The check mark uses the same id-to-code
  // formula as the command above, and the two must stay alike.
  OnUpdateCommandRange(6040, 6090, [this](platform::CmdUI& ui) {
    CDemDoc* d = Doc();
    ui.Enable(d && !d->Picture().IsEmpty());
    if (ui.id != 6090) ui.SetCheck(zoomCode_ == (ui.id == 6080 ? 1 : (6090 - ui.id) / 10) ? 1 : 0);
  });
}

// Offers the same zooms as the command range, but calls SetZoomCode directly instead of sending a
// command. The menu lives on the stack; exec returns after it has closed, so the actions do not
// outlive it.
void CSarvelView::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  static const struct {
    int id;
    const char* text;
  } kZooms[] = {{6090, "2 : 1"}, {6080, "1 : 1"}, {6070, "1 : 2"},
                {6060, "1 : 3"}, {6050, "1 : 4"}, {6040, "1 : 5"}};
  for (const auto& z : kZooms) {
    QAction* a = menu.addAction(QString::fromUtf8(z.text));
    const int id = z.id;
    QObject::connect(a, &QAction::triggered, this, [this, id] {
      SetZoomCode(id == 6090 ? -2 : id == 6080 ? 1 : (6090 - id) / 10);
    });
  }
  menu.exec(e->globalPos());
}

// Null when the view has no document or one of another type. The callers therefore test the result
// before using it.
CDemDoc* CSarvelView::Doc() const { return dynamic_cast<CDemDoc*>(GetDocument()); }

void CSarvelView::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  UpdateScrollRange();
}

// Hint 0 means that anything may have changed, and bit 4 marks the changes this view shows. Hint 6
// therefore redraws (6 & 4 is 4), while hint 2 is ignored.
void CSarvelView::OnUpdate(platform::View*, long hint, void*) {
  if (hint != 0 && !(hint & 4)) return;
  UpdateScrollRange();
  viewport()->update();
}

// Accepts -2 and 0 to 5 and ignores other codes, so a bad one leaves the zoom as it was. The
// scroll range follows the scaled picture size and is renewed before the repaint.
void CSarvelView::SetZoomCode(int code) {
  if (code != -2 && !(code >= 0 && code <= 5)) return;
  zoomCode_ = code;
  UpdateScrollRange();
  viewport()->update();
}

// Recomputes the fit factor and the scroll bars from the viewport and the picture, so it has to
// run after a change of either one or of the zoom. Without a picture a nominal 800 by 800 area is
// assumed.
void CSarvelView::UpdateScrollRange() {
  const CDemDoc* d = Doc();
  int w = 800, h = 800;
  if (d && !d->Picture().IsEmpty()) {
    // Fitting: whole pixels a cell, so that the cells stay square and sharp.
    const int pw = d->Picture().Width(), ph = d->Picture().Height();
    // Integer division gives the largest whole factor that fits both ways: a 300 by 200 picture in
    // a 1000 by 700 viewport gives min(3, 3) = 3. A picture larger than the viewport gives 0,
    // which the clamp raises to 1, so fitting does not shrink it.
    const int k =
        std::min(viewport()->width() / std::max(1, pw), viewport()->height() / std::max(1, ph));
    fitFactor_ = float(std::clamp(k, 1, 64));
    w = int(d->Picture().Width() * ZoomFactor());
    h = int(d->Picture().Height() * ZoomFactor());
  }
  // The range is the part of the picture that does not fit. A picture smaller than the viewport
  // would make it negative, so it stops at 0.
  horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
  verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setPageStep(viewport()->height());
}

// The viewport size enters both the fit factor and the scroll ranges.
void CSarvelView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollRange();
}

void CSarvelView::paintEvent(QPaintEvent*) {
  CDemDoc* d = Doc();
  if (!d || d->Picture().IsEmpty()) return;
  QPainter painter(viewport());
  // After this shift all drawing uses zoomed picture coordinates. The cross hair and drag points
  // are stored in the same system, because the mouse handlers add the scroll position to the
  // widget position.
  painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  platform::DC dc(&painter);
  const float f = ZoomFactor();
  const int W = d->Picture().Width(), H = d->Picture().Height();
  platform::RECT dest;
  dest.left = 0, dest.top = 0, dest.right = int(W * f), dest.bottom = int(H * f);
  platform::PaintImage(dc, dest, d->Picture());
  DrawPointList(dc, 0, 0, W * f, H * f);
  // The cross hair and the rubber line invert what lies under them.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 0));
  // A coordinate of -1 means that there is no cross hair or no drag; LeaveView and ReleaseAt set
  // it.
  if (crossX_ >= 0) {
    painter.drawLine(crossX_, 0, crossX_, 2048);
    painter.drawLine(0, crossY_, 2048, crossY_);
  }
  // The rubber line runs from the start of the drag to the cross hair and appears only in the
  // three picking modes, although MoveTo tracks a drag in any mode.
  if (dragX_ >= 0 && (pickMode_ == 3 || pickMode_ == 4 || pickMode_ == 5) && crossX_ >= 0)
    painter.drawLine(dragX_, dragY_, crossX_, crossY_);
}

// Maps longitude and latitude linearly onto the rectangle at x0, y0 of size w by h, which lets the
// screen and the printed page share it. Rows grow downwards, so latitude is measured from the
// north edge. With west 130, east 140, x0 0 and w 500, longitude 132 falls on x = 100.
void CSarvelView::DrawPointList(platform::DC& dc, double x0, double y0, double w, double h) {
  CDemDoc* d = Doc();
  // The point list; drawing never changes it (a section of two points
  // stays for the tools that read it).
  const std::vector<QZ_Vector2D>& pts = *d->GetPolygon();
  const CDemSettings& s = d->Settings();
  // One point makes no line. The range tests keep the divisions below from a zero width or height,
  // and being negated they also refuse NaN.
  if (pts.size() < 2 || !(s.east > s.west) || !(s.north > s.south)) return;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const int x = int(x0 + w * (pts[i].x - s.west) / (s.east - s.west));
    const int y = int(y0 + h * (s.north - pts[i].y) / (s.north - s.south));
    if (i == 0)
      dc.MoveTo(x, y);
    else
      dc.LineTo(x, y);
  }
}

// Takes zoomed picture coordinates and returns the status text. Outside the grid the text is empty
// and the cross hair stays where it was.
std::string CSarvelView::MoveTo(int x, int y, bool leftHeld) {
  std::string t = ReadoutAt(x, y);
  if (t.empty()) return t;
  crossX_ = x, crossY_ = y;
  if (leftHeld) {
    // PressAt normally sets the start of the drag; this covers a move with the button held that
    // had no press on the picture before it.
    if (dragX_ < 0) dragX_ = x, dragY_ = y;
    // While dragging, the readout is replaced by the start and end cells. Dividing by the zoom
    // turns pixels into cells: at factor 2, x = 101 is column 50.
    const float f = ZoomFactor();
    char text[96];
    std::snprintf(text, sizeof text, "(%06d, %06d): (%06d, %06d)", int(dragX_ / f), int(dragY_ / f),
                  int(x / f), int(y / f));
    t = text;
  }
  viewport()->update();
  return t;
}

void CSarvelView::LeaveView() {
  crossX_ = crossY_ = -1;
  dragX_ = dragY_ = -1;
  viewport()->update();
}

void CSarvelView::leaveEvent(QEvent* e) {
  QAbstractScrollArea::leaveEvent(e);
  LeaveView();
}

// Copies the picture at its own size, without zoom, point list or cross hair. False means that
// there was nothing to copy or no clipboard.
bool CSarvelView::CopyPicture() {
  CDemDoc* d = Doc();
  QClipboard* clip = QGuiApplication::clipboard();
  if (!d || d->Picture().IsEmpty() || !clip) return false;
  clip->setImage(d->Picture().dib.ToImage());
  return true;
}

// Draws the picture and the point list on a printer or preview page. The result is false without a
// picture, or when the painter cannot start or finish on that device.
bool CSarvelView::PrintPicture(QPaintDevice& page) {
  CDemDoc* d = Doc();
  if (!d || d->Picture().IsEmpty()) return false;
  QPainter painter;
  if (!painter.begin(&page)) return false;
  platform::DC dc(&painter);
  const double W = d->Picture().Width(), H = d->Picture().Height();
  // 120 mm wide in the page's pixels.
  const double cx = page.logicalDpiX() * 120.0 / 25.4;
  // The height keeps the picture's proportions and corrects for pages whose two resolutions
  // differ. At 600 by 600 dpi a 400 by 200 picture becomes 2834.6 by 1417.3 pixels.
  const double cy = cx * H / W * page.logicalDpiY() / page.logicalDpiX();
  platform::RECT dest;
  // The margins are a sixth of the printed size, and DrawPointList must get the same offsets or
  // the line would not lie on the picture. A width of 2834.6 gives a left edge of 472.
  dest.left = int(cx / 6), dest.top = int(cy / 6);
  dest.right = int(cx / 6 + cx), dest.bottom = int(cy / 6 + cy);
  platform::PaintImage(dc, dest, d->Picture());
  DrawPointList(dc, cx / 6, cy / 6, cx, cy);
  return painter.end();
}

// Gives cell, position and height under a picture point, or an empty string outside the grid;
// MoveTo takes the empty string as its sign to do nothing.
std::string CSarvelView::ReadoutAt(int x, int y) const {
  CDemDoc* d = Doc();
  if (!d || !d->GetDem() || d->Picture().IsEmpty()) return {};
  QZ_Dem& dem = *d->GetDem();
  const float f = ZoomFactor();
  const int col = int(x / f), line = int(y / f);
  const int nx = dem.GetColumnCount(), ny = dem.GetRowCount();
  // x and y are tested themselves because the conversion to int cuts towards zero: x = -1 at
  // factor 2 gives column 0 and would pass a test of col alone. The upper tests keep the grid
  // access below in bounds.
  if (x < 0 || y < 0 || col >= nx || line >= ny) return {};
  const double W = d->Picture().Width(), H = d->Picture().Height();
  const double w = dem.header.x0, e = dem.header.x1, s = dem.header.y0, n = dem.header.y1;
  // Position is proportional to the pixel, not snapped to cells. With edges 130 and 131, W 100 and
  // factor 2, x = 50 gives 130.25.
  const double lon = w + x * (e - w) / W / f;
  const double lat = n - y * (n - s) / H / f;
  // The picture's top line is the grid's northern row.
  const double h = double(dem.GetGrid()[ny - 1 - line][col]) * dem.header.scale;
  char text[160];
  std::snprintf(text, sizeof text, "(%d, %d)(%f, %f, %f)", col, line, lon, lat, h);
  return text;
}

void CSarvelView::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  // The event position is relative to the viewport; adding the scroll values turns it into the
  // picture coordinates that MoveTo expects.
  const std::string t =
      MoveTo(p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value(),
             (e->buttons() & Qt::LeftButton) != 0);
  if (t.empty()) return;
  auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame());
  if (!frame) return;
  frame->ShowStatusText(t, 1);
  static const char* const kModeTexts[] = {"Clicks to record coordinates",
                                           "Click and drag to define a section",
                                           "Clicks to define a polygon"};
  // Modes 3, 4 and 5 are record, section and polygon, in the order of the texts above. The range
  // test also protects the array index.
  if (pickMode_ >= 3 && pickMode_ <= 5) frame->ShowStatusText(kModeTexts[pickMode_ - 3], 0);
}

// Unlike ReadoutAt this makes no bounds test, so a point beside the picture gets extrapolated
// coordinates. On false the two outputs are left unset.
bool CSarvelView::GeoAt(int x, int y, double* lon, double* lat) const {
  CDemDoc* d = Doc();
  if (!d || !d->GetDem() || d->Picture().IsEmpty()) return false;
  const QZ_LemHeader& h = d->GetDem()->header;
  const double f = ZoomFactor(), W = d->Picture().Width(), H = d->Picture().Height();
  *lon = h.x0 + x * (double(h.x1) - h.x0) / W / f;
  *lat = h.y1 - y * (double(h.y1) - h.y0) / H / f;
  return true;
}

std::string CSarvelView::FormatGeoPoint(double lon, double lat) const {
  CDemDoc* d = Doc();
  float h = 0;
  const bool has = d && d->GetDem() && d->GetDem()->HeightAt(lon, lat, &h);
  // A zero or negative coordinate selects the wider columns, which leave room for a minus sign.
  // The fields are separated by tabs, and the height is added only when the DEM gives one at that
  // place.
  const bool wide = !(lon > 0) || !(lat > 0);
  char text[96];
  if (has)
    std::snprintf(text, sizeof text, wide ? "%10.5f\t%9.5f\tH=%f" : "%9.5f\t%8.5f\tH=%f", lon, lat,
                  double(h));
  else
    std::snprintf(text, sizeof text, wide ? "%10.5f\t%9.5f" : "%9.5f\t%8.5f", lon, lat);
  return text;
}

// Starts a pick at zoomed picture coordinates. The anchor position is kept in every mode, because
// ReleaseAt needs it as the first end of a section.
void CSarvelView::PressAt(int x, int y) {
  CDemDoc* d = Doc();
  if (!d || !GeoAt(x, y, &anchorLon_, &anchorLat_)) return;
  pressX_ = x, pressY_ = y;
  dragX_ = crossX_ = x, dragY_ = crossY_ = y;
  std::vector<QZ_Vector2D>& pts = *d->GetPolygon();
  // Each recorded point ends with one carriage return, which RecordClipboardText counts to get the
  // number of points.
  if (pickMode_ == 3) recorded_ += FormatGeoPoint(anchorLon_, anchorLat_) + "\r\n";
  if (pickMode_ == 5) {
    // The pixel of the first vertex is kept so that ReleaseAt can tell whether a later drag came
    // back to it. This relies on the list being empty when polygon mode starts.
    if (pts.empty()) firstX_ = x, firstY_ = y;
    pts.emplace_back(anchorLon_, anchorLat_);
    viewport()->update();
  }
}

// Ends a pick. Section mode ends with the first release, with or without a drag, while polygon
// mode goes on until a plain click or until the outline is closed.
void CSarvelView::ReleaseAt(int x, int y) {
  CDemDoc* d = Doc();
  double lon = 0, lat = 0;
  if (!d || !GeoAt(x, y, &lon, &lat)) return;
  const int dx = x - pressX_, dy = y - pressY_;
  // The squared distance spares a root: a movement of 10 pixels or more is a drag. An offset of
  // (8, 6) gives 100 and counts, (7, 7) gives 98 and is a click.
  const bool drag = dx * dx + dy * dy > 99;
  crossX_ = crossY_ = -1;
  dragX_ = dragY_ = -1;
  std::vector<QZ_Vector2D>& pts = *d->GetPolygon();
  if (pickMode_ == 4) {
    // The dragged section becomes the point list the profile tools read.
    if (drag) pts = {QZ_Vector2D(anchorLon_, anchorLat_), QZ_Vector2D(lon, lat)};
    pickMode_ = 0;
  } else if (pickMode_ == 5) {
    // The vertices were added on press, so a drag that ends elsewhere adds nothing here. A drag
    // ending less than 10 pixels from the first vertex closes the outline by repeating the first
    // point: an offset of (6, 7) gives 85 and closes it.
    const int fx = x - firstX_, fy = y - firstY_;
    if (!drag) {
      pickMode_ = 0;
    } else if (!pts.empty() && fx * fx + fy * fy < 100) {
      pts.push_back(pts.front());
      pickMode_ = 0;
    }
  }
  viewport()->update();
}

void CSarvelView::mousePressEvent(QMouseEvent* e) {
  // Other buttons go to the base class; only the left one picks points.
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  const QPoint p = e->position().toPoint();
  PressAt(p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value());
}

void CSarvelView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
  const QPoint p = e->position().toPoint();
  ReleaseAt(p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value());
}

// ---------------------------------------------------------------- the sheet

void CDemGridIn::SetupTabs() {
  SetNumberSheets(2);
  AddTab("Dem", 0);
  AddTab("Dam", 1);
  // The second tab is filled first and the Dem tab last, so that the Dem tab is the one left
  // current.
  SetSheetNumber(1);
  ShowDamTab();
  SetSheetNumber(0);
  ShowDemTab();
}

void CDemGridIn::ShowDamTab() {
  SetupSheet(30, 4);
  SetColWidth(0, 90);
  for (int c = 1; c <= 3; ++c) SetColWidth(c, 100);
  SetTitleRow(5, "DEM editing", 1, 0);
  SetTextRow(6, "Range", " ", " ", "m, Area to edit");
  SetCellText(0, kDamRowShow, " ");
  SetButtonCell(1, kDamRowShow, "DEM->");
  SetButtonCell(2, kDamRowShow, "->DEM");
  SetCellText(3, kDamRowShow, "DEM->: Show DEM data to sheet; ->DEM: Read sheed data to DEM");
  SetTitleRow(10, "Dam lake model. ?=\"Lunavex_Dam.pdf\"", 1, 0);
  // The lake starts at the middle of the DEM, or at 0, 0 without one: edges 135 and 136 give
  // 135.5. The cell shows two decimals.
  double lon = 0, lat = 0;
  if (QZ_Dem* dem = doc_ ? doc_->GetDem() : nullptr) {
    lon = (double(dem->header.x0) + dem->header.x1) / 2;
    lat = (double(dem->header.y0) + dem->header.y1) / 2;
  }
  SetCellText(0, kDamRowCentre, "Center");
  SetCellFormatDouble(1, kDamRowCentre, "lo=%7.2f", lon);
  SetCellFormatDouble(2, kDamRowCentre, "la=%6.2f", lat);
  SetCellText(3, kDamRowCentre, "Coordinates of the center of the reservior");
  // The values stand behind a label and an equals sign. CreateDamLakeProject passes "=" when it
  // reads them back, so an edit should keep that form.
  SetTextRow(kDamRowExtent, "Extension", "X=15", "Y=15", "km, Extension of the reservior");
  SetTextRow(kDamRowCells, "Cells", "nX=75", "nY=75", "Number of sub cells");
  SetTextRow(kDamRowLevels, "Levels", "Zb=750m", "Zt=877m",
             "m, base elevation and the maximum water level of the reservoir");
  SetCellText(0, kDamRowModel, "Model");
  SetButtonCell(1, kDamRowModel, "Create..");
  SetCellText(2, kDamRowModel, "");
  SetCellText(3, kDamRowModel, "Create and save reservoir model");
  for (long r :
       {6L, long(kDamRowCentre), long(kDamRowExtent), long(kDamRowCells), long(kDamRowLevels)})
    for (int c : {1, 2}) SetCellEditable(c, r, 1);
}

// The hand-over can be replaced or emptied; CreateDamLakeProject tests it before the call. A false
// result means that the other program was not reached.
std::function<bool(const std::string&)> CDemGridIn::handToMainProgram =
    [](const std::string& path) { return platform::FileHandOver::Send("Lunavex", path, true); };

// Returns 1 when the button was dealt with, even if that ended in a refusal, and 0 when there is
// no DEM or the cell has no button here.
int CDemGridIn::OnDamTabButton(int col, long row) {
  QZ_Dem* dem = doc_ ? doc_->GetDem() : nullptr;
  if (!dem) return 0;
  const float unit = doc_->Settings().unitFactor;
  if (row == kDamRowShow && col == 1) {
    // The first cell holds one pair of limits and the second the other. All four are multiplied by
    // the unit factor before the profile is taken, and the result goes into the document's table.
    float a = 0, b = 0, c = 0, d = 0;
    GetCellFloat2(1, 6, a, b, false);
    GetCellFloat2(2, 6, c, d, false);
    if (!dem->MakeProfile(doc_->GetProjection(), a * unit, b * unit, c * unit, d * unit,
                          doc_->GetTable())) {
      Report("DEM->: the range lies outside the DEM; nothing was shown.");
      return 1;
    }
    if (frame_) frame_->ShowTable();
    Report("DEM-> done.");
    return 1;
  }
  if (row == kDamRowShow && col == 2) {
    doc_->UpdateAllViews(nullptr, 4, nullptr);
    return 1;
  }
  if (row == kDamRowModel && col == 1) return CreateDamLakeProject({});
  return 0;
}

// Builds the reservoir from the sheet and the DEM, then writes the lake file, if needed a DEM
// copy, and last the project that names both. With this order a project is not written when one of
// its parts failed. An empty path asks for one, and cancelling returns 0 without writing anything.
int CDemGridIn::CreateDamLakeProject(std::string path) {
  QZ_Dem* dem = doc_ ? doc_->GetDem() : nullptr;
  if (!dem) return 0;
  const float unit = doc_->Settings().unitFactor;
  const double lon = GetCellValue(1, kDamRowCentre, "=", false);
  const double lat = GetCellValue(2, kDamRowCentre, "=", false);
  const double sx = GetCellValue(1, kDamRowExtent, "=", false) * unit;
  const double sy = GetCellValue(2, kDamRowExtent, "=", false) * unit;
  const float nx = GetCellValue(1, kDamRowCells, "=", false);
  const float ny = GetCellValue(2, kDamRowCells, "=", false);
  const float zb = GetCellValue(1, kDamRowLevels, "=", false);
  const float zt = GetCellValue(2, kDamRowLevels, "=", false);
  // The conditions are written as what must hold and then negated, so that a NaN from an
  // unreadable cell is refused too.
  if (!(sx > 0 && sy > 0 && sx < 1e7 && sy < 1e7) || !(nx >= 1 && nx <= 2000) ||
      !(ny >= 1 && ny <= 2000) || !(zt > zb) || !(std::fabs(lat) <= 90)) {
    Report(
        "The lake needs positive extents, 1 to 2000 cells a side and Zt above Zb; "
        "nothing was created.");
    return 1;
  }
  auto load = std::make_unique<QZ_SurfLoad>();
  load->name = "Reservior";
  // The projection is centred on the lake. When the document has a projection, its region is taken
  // over as well.
  QZ_GeoProj_UTM utm(lon, lat, -1, "WGS 84");
  if (const QZ_GeoProj* p = doc_->GetProjection()) {
    const float* g = p->GetRegionF();
    utm.SetRegion(g[QZ_GeoProj::kWest], g[QZ_GeoProj::kEast], g[QZ_GeoProj::kSouth],
                  g[QZ_GeoProj::kNorth], g[QZ_GeoProj::kZmin], g[QZ_GeoProj::kZmax]);
  }
  QZ_GeoProjMapper map(&utm);
  load->SetGeometry(lon, lat, float(sx), float(sy), &map);
  load->nx = int(nx), load->ny = int(ny);
  load->baseMin = zb, load->baseMax = zt;
  // The water column reaches from the base to the highest level: with the default levels 750 and
  // 877 both values are 127 m.
  load->baseRange = zt - zb;
  load->waterHeight = zt - zb;
  // The picked outline is in degrees, whereas the cells are built in map coordinates, so each
  // point is converted first.
  std::vector<QZ_Vector2D> polygon;
  if (const std::vector<QZ_Vector2D>* ll = doc_->GetPolygon())
    for (const QZ_Vector2D& q : *ll) {
      double x = 0, y = 0;
      map.ToMapXY(q.x, q.y, x, y);
      polygon.emplace_back(x, y);
    }
  // Geometry, cell counts and levels are set before this point because the cells are built from
  // them; the loads are then computed from the cells. A list of fewer than three points, such as a
  // section, is no outline, and null is passed instead.
  QZ_DemTerrainRange terrain(*dem, map);
  load->BuildCellsFromDem(terrain, &map, polygon.size() >= 3 ? &polygon : nullptr);
  load->ComputeCellLoads();
  load->active = load->visible = 1;
  if (path.empty())
    path = platform::FileDialog::AskSave("Save the dam lake project", "*.xml|*.xml||", "", "xml");
  if (path.empty()) return 0;
  // Both kinds of slash are accepted, and the folder keeps its last one so that names can be
  // appended. "/a/dam.xml" gives folder "/a/", stem "dam" and the lake file "dam_Lake.xml".
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // Cuts four characters, the length of ".xml"; a name of four characters or fewer is kept whole.
  const std::string stem = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
  const std::string lake = stem + "_Lake.xml";
  if (!load->WriteXml(folder + lake)) {
    Report("The lake model could not be written to " + folder + lake + "; no project was made.");
    return 1;
  }
  // The DEM the project names: its own file relative to the project's
  // folder, or (a DEM made here) a copy written beside the project.
  std::string demName;
  const std::string& demPath = doc_->GetPathName();
  if (!demPath.empty() && QFileInfo::exists(QString::fromStdString(demPath))) {
    // The name is relative to the project's folder, or to the working folder when the path has
    // none. A DEM /d/x.lem seen from the project /d/p/dam.xml becomes "../x.lem".
    demName = QDir(QString::fromStdString(folder.empty() ? "." : folder))
                  .relativeFilePath(QFileInfo(QString::fromStdString(demPath)).absoluteFilePath())
                  .toStdString();
  } else {
    demName = stem + "_dem.lem";
    if (!dem->WriteLem(folder + demName, true)) {
      Report("The DEM could not be written to " + folder + demName + "; no project was made.");
      return 1;
    }
  }
  // The larger side of the DEM in degrees sets the map scale: a DEM of 0.5 by 0.25 degrees gives
  // 250000.
  const double span =
      std::max(double(dem->header.y1) - dem->header.y0, double(dem->header.x1) - dem->header.x0);
  // The variable may be unset; the author is then left empty, as a null must not reach the %s
  // below.
  const char* user = std::getenv("USER");
  platform::AtomicFile out(path, "wt");
  out.Printf("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>\n");
  out.Printf("<Lunavex_Coulomb version=\"1.0\">\n");
  out.Printf("  <project no=\"1\">\n");
  out.Printf("    <memo>\n");
  out.Printf("      <title>%s</title>\n", stem.c_str());
  out.Printf("      <author>%s</author>\n", user ? user : "");
  out.Printf("    </memo>\n");
  out.Printf("    <mapping>\n");
  out.Printf("      <input_unit>deg</input_unit>\n");
  out.Printf("      <dem>file=\"%s\"</dem>\n", demName.c_str());
  out.Printf("      <x-range unit=\"km\">min=0, max=0, ngrid=101</x-range>\n");
  out.Printf("      <y-range unit=\"km\">min=0, max=0, ngrid=101</y-range>\n");
  out.Printf("      <z-range unit=\"km\">min=-20, max=0, ngrid=51</z-range>\n");
  out.Printf("      <scale>scale=%d, z-zoom=1.0</scale>\n", int(500000 * span));
  out.Printf("    </mapping>\n");
  out.Printf("    <regional_stress>\n");
  out.Printf("      <sigma-1>az=300, ad= 0, stress=100, v_grad=0.0 </sigma-1>\n");
  out.Printf("      <sigma-2>az=  0, ad=90, stress=50,  v_grad=0.0 </sigma-2>\n");
  out.Printf("      <sigma-3>az=  0, ad= 0, stress=0,   v_grad=0.0 </sigma-3>\n");
  out.Printf("    </regional_stress>\n");
  out.Printf(
      "    <receiver_fault>strike=170, dip=85, rake=0, h=-6, friction=0.6</receiver_fault>\n");
  out.Printf("      <fault>file=\"%s\"</fault>\n", lake.c_str());
  out.Printf("  </project>\n");
  out.Printf("</Lunavex_Coulomb>\n");
  // The lines above are printed without a test of their own; an open file and a successful commit
  // decide here together.
  if (!out.IsOpen() || !out.Commit()) {
    Report("The project " + path + " could not be created.");
    return 1;
  }
  // Set only once the project exists on disk. A failed hand-over afterwards does not undo it: the
  // file stays and the message says so.
  lastProject_ = path;
  if (handToMainProgram && !handToMainProgram(path))
    Report("The project " + path + " was written; Lunavex could not be reached to open it.");
  else
    Report("Dam lake project " + path + " written.");
  return 1;
}

void CDemGridIn::ShowDemTab() {
  SetupSheet(50, 4);
  SetColWidth(0, 90);
  SetColWidth(1, 120);
  SetColWidth(2, 120);
  SetColWidth(3, 260);
  SetTitleRow(0, "DEM information", 1, 0);
  QZ_GeoProj* proj = doc_ ? doc_->GetProjection() : nullptr;
  // The tab can be laid out without a document or projection; such cells stay empty or get a
  // default, and the button handlers check for the DEM again.
  if (proj) {
    char c[64];
    std::snprintf(c, sizeof c, "(Lo,La)=%7.2f, %6.2f", proj->CentreLon(), proj->CentreLat());
    SetTextRow(1, "Projection", proj->Name().c_str(), c,
               "Projection data can be changed from input file only!");
  } else {
    SetTextRow(1, "Projection", "", "", "");
  }
  SetTextRow(3, "Range", "Grids", "min,max, deg/m", "Dimension");
  SetTextRow(kRowX, "X(E-W)", "", "", "Extension along EW direction");
  SetTextRow(kRowY, "Y(N-S)", "", "", "Extension along NS direction");
  SetTextRow(kRowH, "H(U-D)", "", "-", "Extension along UD direction");
  // Rows 7 and 8 are plain numbers here and in OnDemTabButton, so both places have to change
  // together.
  SetButtonCell(0, 7, "Make..");
  SetDropListCell(1, 7, "0: diamond-squ.\n1: Fractal SCL\n", "0: diamond-squ.");
  SetCellText(2, 7, "Hurst=0.4");
  SetCellText(3, 7, "Make fractal height map.");
  SetCellText(0, 8, "Extend");
  SetButtonCell(1, 8, "+E-neighbour");
  SetButtonCell(2, 8, "+N-neighbour");
  SetCellText(3, 8, "Extend the DEM by adding the neighbourhood mesh");
  SetButtonCell(0, kRowTrim, "Trime..");
  SetCellText(1, kRowTrim, "w_e=");
  SetCellText(2, kRowTrim, "s_n=");
  SetCellText(3, kRowTrim, "Resize the DEM by triming.");
  SetButtonCell(0, kRowResize, "Resize..");
  SetCellText(1, kRowResize, "nX=");
  SetCellText(2, kRowResize, "nY=");
  SetCellText(3, kRowResize, "Resize the DEM.");
  SetButtonCell(0, kRowSmooth, "Smooth..");
  SetCellText(1, kRowSmooth, "n=20");
  SetCellText(2, kRowSmooth, "m=4");
  SetCellText(3, kRowSmooth, "Spline smoothing");
  SetButtonCell(0, kRowDo, "Do..");
  SetDropListCell(1, kRowDo, "0: Zero edges\n1: Moving average\n2: Remove sink\n", "0: Zero edges");
  SetCellText(3, kRowDo, "Smoothing by moving mean");
  SetCellText(0, kRowFile, "File");
  SetButtonCell(1, kRowFile, "Save(4)..");
  SetButtonCell(2, kRowFile, "Save(2)..");
  SetCellText(3, kRowFile, "Save the DEM in 4/2 bytes LEM file");
  for (long r : {long(kRowTrim), long(kRowResize), long(kRowSmooth)})
    for (int c : {1, 2}) SetCellEditable(c, r, 1);
  SetTitleRow(15, "DEM visulization options", 1, 0);
  // Each entry starts with its index, for example "3: " and the name. OnCellTypeNotify reads the
  // choice back from that leading number.
  std::string names;
  QZ_Pal1C pal;
  for (int i = 0; i < QZ_Pal1C::kPaletteCount; ++i)
    names += std::to_string(i) + ": " + pal.GetPaletteName(i) + "\n";
  const int index = doc_ ? doc_->Settings().paletteIndex : 5;
  const int mode = doc_ ? doc_->shadingMode : 1;
  SetCellText(0, kRowPalette, "Palettte");
  SetDropListCellByIndex(1, kRowPalette, names.c_str(), index);
  SetDropListCellByIndex(2, kRowPalette,
                         "0: gradients\n1: sun-shaded\n2: slope-shaded\n3: sun-shaded "
                         "Phantogram(R-C)\n4: slope-shaded Phantogram(R-C)\n",
                         mode);
  SetCellText(3, kRowPalette, "Sellect a color pallet");
  if (doc_) {
    const CDemSettings& s = doc_->Settings();
    SetCellFormatFloat2(1, kRowElevation, "Z=%4.0f, %4.0f", s.paletteLow, s.paletteHigh);
    SetCellFormatFloat2(2, kRowElevation, "Hue=%4.0f, %4.0f", s.hueFrom, s.hueTo);
  }
  SetCellText(0, kRowElevation, "Elev, m");
  SetCellText(3, kRowElevation, "m, minimum and maximum values for elevation.");
  if (doc_) {
    const QZ_Vector3D& l = doc_->Settings().light;
    // Turns the light vector into the two angles shown in the cell. The vector (0, 1, 0) gives
    // azimuth 90 and polar angle 90. The clamp matters because a z a rounding error above 1 would
    // make acos return NaN.
    const double az = std::atan2(l.y, l.x) * 180 / M_PI;
    const double polar = std::acos(std::clamp(l.z, -1.0, 1.0)) * 180 / M_PI;
    SetCellFormatFloat2(1, kRowLight, "%4.0f, %3.0f", float(az), float(polar));
    SetCellInt(1, kRowScale, doc_->Settings().scale);
    SetCellNumber(2, kRowScale, proj ? proj->zScale : 1.0);
  }
  SetCellText(0, kRowLight, "Light(Az, Ad)");
  SetCellText(2, kRowLight, " ");
  SetCellText(3, kRowLight, "Direction of light for shading");
  SetCellText(0, kRowScale, "Scale");
  SetCellText(3, kRowScale, "Scale and Z-zoom factor");
  for (long r : {long(kRowElevation), long(kRowLight), long(kRowScale)}) SetCellEditable(1, r, 1);
  SetCellEditable(2, kRowElevation, 1);
  SetCellEditable(2, kRowScale, 1);
  SetButtonCell(0, kRowRefresh, "Refresh..");
  SetCellText(3, kRowRefresh, "Refresh associated views");
  SetTitleRow(kRowOpennessTitle,
              "Surface Openness and slope, Ref: Yokoyama, Shirasawa and Pike (2002), "
              "Photogrammetric Engineering and Remote Sensing 68, 257-265",
              1, 0);
  SetTextRow(kRowLmax, "Lmax, Zz", "Lmax=500m", "Zz=5",
             "Lmax:Radial limit, Zz: zoom factor of elevation.");
  SetTextRow(kRowDirections, "nD", "8", "8", "Number of directions.");
  SetCellText(0, kRowCalculation, " ");
  SetButtonCell(1, kRowCalculation, "Calculation..");
  SetCellText(2, kRowCalculation, " ");
  SetCellText(3, kRowCalculation, "Run a calculation.");
  SetCellText(0, kRowAngle, "Angle");
  SetCellText(1, kRowAngle, "150, 30");
  SetDropListCell(2, kRowAngle, "1:Zenith\n2:Nadir\n3:(Z+N)/2\n4:Slope\n5:Aspect\n", "2:Nadir");
  SetCellText(3, kRowAngle, "Visualization of openess");
  SetCheckCell(0, kRowSlope, "Slop", 1);
  SetCellText(1, kRowSlope, "0, 90");
  SetButtonCell(2, kRowSlope, "Redraw..");
  SetCellText(3, kRowSlope, "Visualization of slope");
  for (long r : {long(kRowLmax), long(kRowAngle)})
    for (int c : {1, 2}) SetCellEditable(c, r, 1);
  SetCellEditable(1, kRowDirections, 1);
  SetCellEditable(1, kRowSlope, 1);
  SetTitleRow(kRowStatistics, "Statistics", 1, 0);
  SetButtonCell(0, kRowDistribution, "Do..");
  SetDropListCell(1, kRowDistribution, "1: Elevation\n2: Slop\n", "1: Elevation");
  SetCellText(2, kRowDistribution, "");
  SetCellText(3, kRowDistribution, "Area distribution of the select quantity");
  SetButtonCell(0, kRowSpectrum, "Do..");
  SetDropListCell(1, kRowSpectrum, "0: 2D\n1: 2D mean\n", "1: 2D mean");
  SetCellText(2, kRowSpectrum, "");
  SetCellText(3, kRowSpectrum, "Surface roughness PSD");
  SetButtonCell(0, kRowProfile, "Prof..");
  SetDropListCell(1, kRowProfile, "0: Elevation\n", "0: Elevation");
  SetCellText(2, kRowProfile, "");
  SetCellText(3, kRowProfile, "Profile");
  SetButtonCell(0, kRowDrain, "Drain. channel..");
  SetDropListCell(1, kRowDrain, "0: \n", "0: ");
  SetCellText(2, kRowDrain, "");
  SetCellText(3, kRowDrain, "Tracing a drainage channel from the given start point");
  // Comes last because it writes into the range rows that were laid out empty above.
  FillDimensionRows();
}

// Shows size and limits as the grid has them now. It is also called after each change of the grid
// and on view updates; without a DEM the cells are left alone.
void CDemGridIn::FillDimensionRows() {
  QZ_Dem* dem = doc_ ? doc_->GetDem() : nullptr;
  if (!dem) return;
  const QZ_LemHeader& h = dem->header;
  SetCellInt(1, kRowX, dem->GetColumnCount());
  SetCellNumber2(2, kRowX, h.x0, h.x1);
  SetCellInt(1, kRowY, dem->GetRowCount());
  SetCellNumber2(2, kRowY, h.y0, h.y1);
  SetCellNumber2(1, kRowH, h.vmin, h.vmax);
}

// The wording of a message decides where it appears: text containing "done." or "written." goes to
// the status bar, other text opens a box that must be closed. "Smooth done." is quiet, for
// instance. A new success message has to contain one of the two, full stop included.
void CDemGridIn::Report(const std::string& text) {
  message_ = text;
  platform::LogText(platform::LogLevel::Info, text);
  // Refusals are told in a message box, results in the status bar.
  if (text.find("done.") == std::string::npos && text.find("written.") == std::string::npos)
    platform::MessageBox::Show(text, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  else if (platform::MainFrame* main = platform::Application::Instance()
                                           ? platform::Application::Instance()->GetMainFrame()
                                           : nullptr)
    main->SetStatusText(0, text);
}

// The base class handles the message first. After that the active tab decides, because both tabs
// use the same cell coordinates for different buttons.
int CDemGridIn::OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) {
  QZ_GridFit::OnCellTypeNotify(id, col, row, msg, param);
  if (col < 0) return 0;
  if (GetSheetNumber() == 1) return msg == platform::kGridButtonUp ? OnDamTabButton(col, row) : 0;
  if (GetSheetNumber() != 0) return 0;
  if (msg == platform::kGridButtonUp) return OnDemTabButton(col, row);
  if (msg == platform::kGridDropListSelect && row == kRowPalette && doc_) {
    // For a drop list the parameter points to the text of the chosen entry; null is read as an
    // empty choice.
    const std::string item = param ? reinterpret_cast<const char*>(param) : "";
    const int k = ParseChoiceNumberStr(item);
    // The choice is only stored, after a range check. No picture is made here; the Refresh button
    // does that.
    if (col == 1 && k >= 0 && k < QZ_Pal1C::kPaletteCount) doc_->Settings().paletteIndex = k;
    if (col == 2 && k >= 0 && k <= 4) doc_->shadingMode = k;
    return 1;
  }
  return 0;
}

void CDemGridIn::OnCellEdited(int col, long row, const char* text) {
  if (!doc_ || GetSheetNumber() != 0) return;
  // The new text goes into the cell before anything is parsed, since GetCellFloat2 reads the cell
  // and would otherwise see the old value.
  if (text) QuickSetText(col, row, text);
  CDemSettings& s = doc_->Settings();
  float a = 0, b = 0;
  const int n = GetCellFloat2(col, row, a, b, false);
  // Text that gives no number, or one that is not finite, leaves the settings as they were.
  if (n < 1 || !std::isfinite(a) || !std::isfinite(b)) return;
  // Pairs need both numbers, and the elevation limits must also rise: "500, 100" is ignored
  // because the colour range would be reversed.
  if (row == kRowElevation && col == 1 && n == 2 && a < b) s.paletteLow = a, s.paletteHigh = b;
  if (row == kRowElevation && col == 2 && n == 2) s.hueFrom = a, s.hueTo = b;
  if (row == kRowLight && col == 1 && n == 2) s.light = QZ_Vector3D(double(a), double(b));
  if (row == kRowScale && col == 1 && a >= 1 && a <= 1e6) s.scale = int(a);
  if (row == kRowScale && col == 2 && doc_->GetProjection()) doc_->GetProjection()->zScale = a;
}

// Runs a button of the Dem tab. Actions on the grid set ok, what and changed and meet at the
// common ending below; actions that leave the grid alone report and return on their own. The
// result is 0 for a cell without a button or a cancelled file dialog.
int CDemGridIn::OnDemTabButton(int col, long row) {
  QZ_Dem* dem = doc_ ? doc_->GetDem() : nullptr;
  if (!dem) return 0;
  bool changed = false;
  const char* what = "";
  int ok = 0;
  if (row == 7 && col == 0) {
    const double hurst = GetCellValue(2, 7, "=", false);
    if (!(hurst > 0 && hurst < 1)) {
      Report("Hurst must lie between 0 and 1; nothing was made.");
      return 1;
    }
    // The fractal map takes the place of the grid as opened: asked first.
    const std::string title = doc_->GetTitle().empty() ? std::string("the grid") : doc_->GetTitle();
    if (platform::MessageBox::Show("Make a fractal height map in place of " + title +
                                       "? Its heights are replaced (the file stays as it is "
                                       "until you save).",
                                   platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES) {
      Report("Make: nothing was made.");
      return 1;
    }
    const QZ_Rand_Fract_BM fbm(hurst, doc_->Settings().paletteHigh, 1.0);
    // A copy and not a reference: h keeps the old bounds while the new terrain is made in the same
    // dem. The new map therefore covers the old range with the old number of cells.
    const QZ_LemHeader h = dem->header;
    ok = QZ_Dem::CreateGeometryTerrain(dem, &fbm, doc_->Settings().paletteHigh, h.x0, h.x1, h.y0,
                                       h.y1, dem->GetColumnCount(), dem->GetRowCount(),
                                       GetCellChoice(1, 7));
    what = "Make", changed = ok;
  } else if (row == 8 && (col == 1 || col == 2)) {
    const std::string p = platform::FileDialog::AskOpen(
        col == 1 ? "Specify the east neighbor LEM file" : "Specify the north neighbor LEM file",
        "*.lem;*.tiff|*.lem;*.tiff||");
    if (p.empty()) return 0;
    ok = col == 1 ? dem->AppendEast(p) : dem->AppendNorth(p);
    what = col == 1 ? "+E-neighbour" : "+N-neighbour", changed = ok;
  } else if (row == kRowTrim && col == 0) {
    // The box starts from the present bounds before the two cells are read.
    float w = dem->header.x0, e = dem->header.x1, s = dem->header.y0, n = dem->header.y1;
    GetCellFloat2(1, kRowTrim, w, e, false);
    GetCellFloat2(2, kRowTrim, s, n, false);
    const QZ_LemHeader& h = dem->header;
    // At least one side must lie inside the DEM. On a DEM from 135 to 136, a west edge of 135.2
    // cuts it, while a box equal to the DEM or larger is refused.
    if (!(h.x0 < w || h.x1 > e || h.y0 < s || h.y1 > n)) {
      Report("The box does not cut the DEM; nothing was trimmed.");
      return 1;
    }
    ok = dem->Trim(w, e, s, n);
    what = "Trime", changed = ok;
  } else if (row == kRowResize && col == 0) {
    const float a = GetCellValue(1, kRowResize, "=", false);
    const float b = GetCellValue(2, kRowResize, "=", false);
    if (!(a >= 1 && a <= 65535 && b >= 1 && b <= 65535)) {
      Report("nX and nY must lie between 1 and 65535; nothing was resized.");
      return 1;
    }
    ok = dem->Resample(int(a), int(b));
    what = "Resize", changed = ok;
  } else if (row == kRowSmooth && col == 0) {
    const float n = GetCellValue(1, kRowSmooth, "=", false);
    const float m = GetCellValue(2, kRowSmooth, "=", false);
    if (!(n >= 1 && n <= 4096 && m >= 1 && m <= 20)) {
      Report("n must lie between 1 and 4096 and m between 1 and 20; nothing was smoothed.");
      return 1;
    }
    ok = dem->SmoothSpline(int(n), int(m));
    what = "Smooth", changed = ok;
  } else if (row == kRowDo && col == 0) {
    const int choice = GetCellChoice(1, kRowDo);
    if (choice == 2) {
      // Pit filling repeats its passes itself; ten rounds at most here.
      int filled = 0;
      for (int k = 0; k < 10; ++k) {
        const int n = dem->FillPits();
        filled += n;
        // A round that fills nothing ends the loop, as another one would find the same grid.
        if (n <= 0) break;
      }
      // Finding no pit is still a success, but the document is then not marked as modified; that
      // is why ok and changed are kept apart.
      ok = 1;
      what = "Remove sink", changed = filled > 0;
    } else {
      ok = choice == 1 ? dem->SmoothMovingAverage() : dem->RepairEdges();
      what = "Do", changed = ok;
    }
  } else if (row == kRowFile && (col == 1 || col == 2)) {
    const std::string p =
        platform::FileDialog::AskSave(col == 1 ? "Save DEM as 4 bytes LEM-formatted file"
                                               : "Save DEM as 2 bytes LEM-formatted file",
                                      "*.lem|*.lem||", "*.lem");
    if (p.empty()) return 0;
    // Saving leaves the grid as it is, so this branch returns before the common ending.
    ok = col == 1 ? dem->WriteLem(p, false) : dem->WriteLemShorts(p, true);
    Report(ok ? p + " written." : p + " could not be written; nothing was replaced.");
    return 1;
  } else if (row == kRowRefresh && col == 0) {
    doc_->MakeElevationImage(true);
    return 1;
  } else if ((row == kRowCalculation && col == 1) || (row == kRowSlope && col == 2)) {
    return OnOpennessButton(row == kRowCalculation);
  } else if ((row == kRowDistribution || row == kRowSpectrum || row == kRowProfile) && col == 0) {
    // The three analyses write into the document's table. It is brought to the front only after
    // success, so a failed run does not switch the panes.
    QZ_MultiVarObj* table = doc_->GetTable();
    int done = 0;
    if (row == kRowDistribution) {
      done = dem->ElevationDistribution(table);
      what = "Area distribution";
    } else if (row == kRowSpectrum) {
      done = GetCellChoice(1, kRowSpectrum) == 0 ? dem->PowerSpectrum2D(table)
                                                 : dem->MeanPowerSpectra(table);
      what = "Surface roughness PSD";
    } else {
      const int choice = GetCellChoice(1, kRowProfile);
      if (choice != 0 && choice != 1) return 1;
      std::vector<QZ_Vector2D>* points = doc_->GetPolygon();
      // The line comes from the section or polygon mode of the picture; a profile needs at least
      // its two ends.
      if (!points || points->size() < 2) {
        platform::MessageBox::Show("No polylines defined!", platform::MB_OK);
        return 1;
      }
      done = dem->ElevationProfile(*points, table);
      what = "Profile";
    }
    if (!done) {
      Report(std::string(what) + ": the DEM gives no table (no heights, or all alike).");
      return 1;
    }
    if (frame_) frame_->ShowTable();
    Report(std::string(what) + " done.");
    return 1;
  } else if (row == kRowDrain && col == 0) {
    std::vector<QZ_Vector2D>* points = doc_->GetPolygon();
    if (!points || points->size() < 2) {
      platform::MessageBox::Show("No polylines defined!", platform::MB_OK);
      return 1;
    }
    if (!dem->TraceFlowPath(*points, doc_->GetTable())) {
      Report("Drain. channel: the start point lies outside the DEM; nothing was traced.");
      return 1;
    }
    if (frame_) frame_->ShowTable();
    Report("Drain. channel done.");
    return 1;
  } else {
    return 0;
  }
  // The reason is the DEM's own error text, or "refused" when it gives none.
  if (!ok) {
    Report(std::string(what) + ": " +
           (dem->LastError().empty() ? std::string("refused") : dem->LastError()) +
           "; the DEM is unchanged.");
    return 1;
  }
  Report(std::string(what) + " done.");
  if (changed) {
    // The document takes over the changed grid first; the rows of the sheet and the new picture
    // follow from it.
    doc_->AdoptDem();
    FillDimensionRows();
    doc_->MakeElevationImage(true);
    // The grid differs from its file: the title says so and closing asks.
    doc_->SetModifiedFlag(true);
  }
  return 1;
}

// Calculation computes the model and then draws it; Redraw skips to the drawing and uses the model
// already there. New angles can thus be tried without a new calculation.
int CDemGridIn::OnOpennessButton(bool calculate) {
  if (calculate) {
    // Lmax with its unit (m, km); the elevation zoom; the direction count.
    const float lmax = GetCellValue(1, kRowLmax, "=", true);
    const float zoom = GetCellValue(2, kRowLmax, "=", false);
    const int nd = std::atoi(QuickGetText(1, kRowDirections).c_str());
    if (!(lmax > 0 && lmax < 1e7) || !(zoom > 0 && zoom < 1e4)) {
      Report("Lmax and Zz must be positive; nothing was calculated.");
      return 1;
    }
    const double cell = doc_->GetDem()->CellSizeX();
    // Limits the search radius in cells: 500 m on cells of 50 m is 10. The negated form also
    // refuses a cell size of 0, where the quotient is infinite.
    if (!(lmax / cell < 10000)) {
      Report("Lmax reaches more than 10000 cells; nothing was calculated.");
      return 1;
    }
    if (!doc_->ComputeOpenness(lmax, zoom, nd)) {
      Report("Openness: no memory for the derived model; nothing was calculated.");
      return 1;
    }
  }
  if (!doc_->GetDerivedModel()) {
    Report("Run \"Calculation..\" first: there is no openness model yet.");
    return 1;
  }
  // A choice below 1 falls back to the first band.
  const int band = std::max(1, GetCellChoice(2, kRowAngle));
  float a0 = 150, a1 = 30, b0 = 0, b1 = 90;
  GetCellFloat2(1, kRowAngle, a0, a1, false);
  GetCellFloat2(1, kRowSlope, b0, b1, false);
  // With the slope box checked, band and slope are combined and both ranges are used. Otherwise
  // one band is drawn alone: band 4, the slope, with the slope range and the others with the angle
  // range.
  if (QuickGetText(0, kRowSlope) == "1")
    doc_->MakeShadedSlopeImage(band, a0, a1, b0, b1);
  else if (band == 4)
    doc_->MakeOpennessImage(band, b0, b1);
  else
    doc_->MakeOpennessImage(band, a0, a1);
  Report(calculate ? "Openness done." : "Openness picture done.");
  return 1;
}

CDemGridInView::CDemGridInView(QWidget* parent) : QZ_GridHostView(new CDemGridIn(), parent) {
  setObjectName(QStringLiteral("DemSheet"));
  QZ_GridHostView::Sheet()->CreateGrid();
}

CDemGridIn* CDemGridInView::Sheet() const {
  // The cast holds because the constructor hands a CDemGridIn to the base class.
  return static_cast<CDemGridIn*>(QZ_GridHostView::Sheet());
}

void CDemGridInView::OnInitialUpdate() {
  // The document must be set before the tabs are built, since their cells are filled from it.
  Sheet()->SetDocument(dynamic_cast<CDemDoc*>(GetDocument()));
  Sheet()->SetupTabs();
}

void CDemGridInView::OnUpdate(platform::View*, long hint, void*) {
  // The same hint rule as in the picture view. Only the dimension rows are rewritten, so what was
  // typed into the other cells stays.
  if (hint != 0 && !(hint & 4)) return;
  Sheet()->SetDocument(dynamic_cast<CDemDoc*>(GetDocument()));
  Sheet()->FillDimensionRows();
}

// ---------------------------------------------------------------- the page

CGmapHtmlView::CGmapHtmlView(QWidget* parent) : platform::WebView(parent) {
  setObjectName(QStringLiteral("GmapHtml"));
}

void CGmapHtmlView::OnInitialUpdate() {
  // The impossible level -1 keeps SetTextSize from returning early because the level is unchanged.
  textSize_ = -1;
  SetTextSize(LevelOf(kMedium));
}

int CGmapHtmlView::LevelOf(int command) {
  switch (command) {
    case kSmallest: return 0;
    case kSmall: return 1;
    case kMedium: return 2;
    case kLarge: return 3;
    case kLargest: return 4;
    // No text size command; SetTextSize ignores a level of -1.
    default: return -1;
  }
}

void CGmapHtmlView::SetTextSize(int level) {
  if (level < 0 || level > 4 || level == textSize_) return;
  textSize_ = level;
  // zoomIn takes a relative step, so the steps already applied are kept in zoomed_ and only the
  // difference is sent. Levels 0 to 4 stand for -4 to 4 steps: from the largest (4) to small (-2)
  // the step is -6.
  const int want = 2 * (level - 2);
  if (want != zoomed_) zoomIn(want - zoomed_);
  zoomed_ = want;
}

// ---------------------------------------------------------------- the frame

QZ_DemFrame::QZ_DemFrame(QWidget* parent) : QZ_Frame(parent) {
  setObjectName(QStringLiteral("DemFrame"));
  setAcceptDrops(true);
  OnCommand(kDemRecordCommand, [this] { OnRecordMode(); });
  // The entry is enabled once the picture pane exists and stays checked while its mode runs.
  // ReleaseAt can end the section and polygon modes by itself, so the state is asked from the view
  // each time.
  OnUpdateCommand(kDemRecordCommand, [this](platform::CmdUI& ui) {
    ui.Enable(view_ != nullptr);
    ui.SetCheck(view_ && view_->PickMode() == 3 ? 1 : 0);
  });
  OnCommand(kDemSectionCommand, [this] { OnDefineSection(); });
  OnUpdateCommand(kDemSectionCommand, [this](platform::CmdUI& ui) {
    ui.Enable(view_ != nullptr);
    ui.SetCheck(view_ && view_->PickMode() == 4 ? 1 : 0);
  });
  OnCommand(kDemPolygonCommand, [this] { OnPolygonMode(); });
  OnUpdateCommand(kDemPolygonCommand, [this](platform::CmdUI& ui) {
    ui.Enable(view_ != nullptr);
    ui.SetCheck(view_ && view_->PickMode() == 5 ? 1 : 0);
  });
  OnCommand(kDemHomeCommand,
            [] { platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + "index.html"); });
  // The " Html " page's text sizes and history, whichever pane is active.
  for (const int id : {CGmapHtmlView::kSmallest, CGmapHtmlView::kSmall, CGmapHtmlView::kMedium,
                       CGmapHtmlView::kLarge, CGmapHtmlView::kLargest}) {
    // The id is captured by value, because the loop variable is gone when the command runs.
    OnCommand(id, [this, id] {
      if (html_) html_->SetTextSize(CGmapHtmlView::LevelOf(id));
    });
    OnUpdateCommand(id, [this, id](platform::CmdUI& ui) {
      ui.Enable(html_ != nullptr);
      ui.SetCheck(html_ && html_->TextSize() == CGmapHtmlView::LevelOf(id) ? 1 : 0);
    });
  }
  OnCommand(CGmapHtmlView::kPrevious, [this] {
    if (html_) html_->GoBack();
  });
  OnCommand(CGmapHtmlView::kNext, [this] {
    if (html_) html_->GoForward();
  });
  // Consumed here so that nothing else on the route answers them.
  OnCommand(kDemRefreshCommand, [] {});
  OnCommand(platform::ID_APP_ABOUT, [] {});
}

QZ_Doc* QZ_DemFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

std::vector<platform::MenuItem> QZ_DemFrame::FrameMenu() {
  using platform::MenuItem;
  std::vector<MenuItem> menu = CMapMainFrame::MainMenu();
  MenuItem dem = MenuItem::Popup(
      "&DEM", {MenuItem::Command(6090, "2 : 1"), MenuItem::Command(6080, "1 : 1"),
               MenuItem::Command(6070, "1 : 2"), MenuItem::Command(6060, "1 : 3"),
               MenuItem::Command(6050, "1 : 4"), MenuItem::Command(6040, "1 : 5"),
               MenuItem::Separator(), MenuItem::Command(kDemRecordCommand, "Record"),
               MenuItem::Command(kDemSectionCommand, "Define section"),
               MenuItem::Command(kDemPolygonCommand, "Polygen mode"), MenuItem::Separator(),
               MenuItem::Command(7210, "Copy as DIB"),
               MenuItem::Popup("Fo&nts", {MenuItem::Command(CGmapHtmlView::kSmallest, "Smallest"),
                                          MenuItem::Command(CGmapHtmlView::kSmall, "Small"),
                                          MenuItem::Command(CGmapHtmlView::kMedium, "Medium"),
                                          MenuItem::Command(CGmapHtmlView::kLarge, "Large"),
                                          MenuItem::Command(CGmapHtmlView::kLargest, "Largest")}),
               MenuItem::Command(CGmapHtmlView::kPrevious, "Previous"),
               MenuItem::Command(CGmapHtmlView::kNext, "Next"),
               MenuItem::Command(platform::ID_FILE_PRINT, "&Print...\tCtrl+P"),
               MenuItem::Command(57609, "Pre&view")});
  // After the "&Map" menu, or at the end.
  auto at = std::find_if(menu.begin(), menu.end(),
                         [](const MenuItem& m) { return m.IsPopup() && m.text == "&Map"; });
  // The menu goes one place behind the one found; at the end of the list there is no next place,
  // so the iterator is used as it is.
  menu.insert(at == menu.end() ? at : at + 1, std::move(dem));
  return menu;
}

bool QZ_DemFrame::OnCreateClient(platform::CreateContext& ctx) {
  platform::Application* app = platform::Application::Instance();
  QWidget* mainWindow = app ? app->GetMainFrame() : nullptr;
  // The main window sets the proportions; without one a width of 1000 is assumed.
  const int width = mainWindow ? mainWindow->width() : 1000;
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("DemSplitter"));
  left_ = new QTabWidget(splitter_);
  left_->setObjectName(QStringLiteral("DemLeftTabs"));
  right_ = new QTabWidget(splitter_);
  right_->setObjectName(QStringLiteral("DemRightTabs"));
  for (QTabWidget* t : {left_, right_}) {
    t->setDocumentMode(true);
    t->setTabPosition(QTabWidget::South);
  }
  // Each cast matches the type its own factory creates. A view that could not be made stays null
  // through the cast and is caught by the test below.
  sheet_ = static_cast<CDemGridInView*>(CreateView(ctx, [] { return new CDemGridInView(); }));
  data_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  view_ = static_cast<CSarvelView*>(CreateView(ctx, [] { return new CSarvelView(); }));
  html_ = static_cast<CGmapHtmlView*>(CreateView(ctx, [] { return new CGmapHtmlView(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  if (!sheet_ || !data_ || !view_ || !html_ || !graph_) return false;
  data_->setObjectName(QStringLiteral("Sheet"));
  graph_->setObjectName(QStringLiteral("X-Ys graph"));
  // The order of the tabs is fixed: the pane getters below select them by index, with the data
  // sheet at 1 on the left, and the picture, page and graph at 0, 1 and 2 on the right.
  left_->addTab(sheet_, QStringLiteral("DEM"));
  left_->addTab(data_, QStringLiteral("Sheet"));
  right_->addTab(view_, QStringLiteral("2D"));
  right_->addTab(html_, QStringLiteral(" Html "));
  right_->addTab(graph_, QStringLiteral("X-Ys graph"));
  left_->setCurrentIndex(0);
  right_->setCurrentIndex(0);
  sheet_->Sheet()->SetFrame(this);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The left side gets 30 percent but at least 360 pixels: a width of 1000 gives 300, raised to
  // 360, and 2000 gives 600 and 1400.
  const int leftWidth = std::max(0, int(0.3 * width));
  splitter_->setSizes({std::max(leftWidth, 360), std::max(width - leftWidth, 400)});
  setWidget(splitter_);
  SetActiveView(view_);
  resize(std::max(int(0.98 * width), 1000), 700);
  // The folder is set before the page is opened by its bare name.
  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  OpenReference("index.html", 1);
  // Selects the picture again after the page was opened, whichever tab that left in front.
  right_->setCurrentIndex(0);
  return true;
}

// A nonzero argument also brings the tab to the front. Before OnCreateClient the result is null,
// and the same holds for the three getters that follow.
CSarvelView* QZ_DemFrame::GetDemView(int activate) {
  if (activate && right_) right_->setCurrentIndex(0);
  return view_;
}

CGridViewData* QZ_DemFrame::GetDataSheetPane(int activate) {
  if (activate && left_) left_->setCurrentIndex(1);
  return data_;
}

CGraphView* QZ_DemFrame::GetGraphPane(int activate) {
  if (activate && right_) right_->setCurrentIndex(2);
  return graph_;
}

platform::WebView* QZ_DemFrame::GetHtmlPane(int activate) {
  if (activate && right_) right_->setCurrentIndex(1);
  return html_;
}

void QZ_DemFrame::ShowHtmlPane(int) { GetHtmlPane(1); }

QZ_MultiVarObj* QZ_DemFrame::GetDocTable() {
  QZ_Doc* doc = GetDoc();
  return doc ? doc->GetTable() : nullptr;
}

// Brings the data sheet and the graph to the front and gives both the same table. The sheet also
// receives the graph pane. Without a document table nothing switches.
void QZ_DemFrame::ShowTable() {
  QZ_MultiVarObj* table = GetDocTable();
  if (!table) return;
  CGridViewData* sheet = GetDataSheetPane(1);
  CGraphView* graph = GetGraphPane(1);
  if (sheet) sheet->SetTable(table, graph);
  if (graph) graph->SetTable(table);
}

// Works as a switch: the first call starts recording with an empty list, the second stops it and
// puts the recorded points on the clipboard.
void QZ_DemFrame::OnRecordMode() {
  if (!view_) return;
  if (view_->PickMode() != 3) {
    view_->SetPickMode(3);
    view_->ClearRecordedPoints();
    return;
  }
  view_->SetPickMode(0);
  const std::string text = RecordClipboardText(view_->RecordedPoints());
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(text));
}

std::string QZ_DemFrame::RecordClipboardText(const std::string& recorded) {
  // One carriage return stands for one point. The count follows the last line in three columns, so
  // three points end in "  3".
  const int lines = int(std::count(recorded.begin(), recorded.end(), '\r'));
  char count[16];
  std::snprintf(count, sizeof count, "%3d", lines);
  return recorded + count;
}

void QZ_DemFrame::OnDefineSection() {
  if (!view_) return;
  // A second call cancels the mode. The old point list stays until a drag in the picture replaces
  // it.
  if (view_->PickMode() == 4) {
    view_->SetPickMode(0);
    return;
  }
  view_->SetPickMode(4);
  QApplication::beep();
}

void QZ_DemFrame::OnPolygonMode() {
  if (!view_) return;
  if (view_->PickMode() == 5) {
    view_->SetPickMode(0);
    return;
  }
  // The list is emptied on entry, because PressAt recognises the first vertex by an empty list;
  // old points would keep the outline from closing at its new start.
  view_->SetPickMode(5);
  if (QZ_Doc* d = GetDoc())
    if (std::vector<QZ_Vector2D>* p = d->GetPolygon()) p->clear();
  QApplication::beep();
}

// A single file is opened as a document; more than one is not.
void QZ_DemFrame::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    if (platform::Application* app = platform::Application::Instance())
      app->OpenDocumentFile(paths.front());
    return;
  }
  if (paths.size() >= 64)
    platform::MessageBox::Show("Too many files(>63)",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
  // Two to 63 files open nothing.
}

void QZ_DemFrame::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that carry local files are accepted, so others show the refusing cursor.
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}

void QZ_DemFrame::dragMoveEvent(QDragMoveEvent* e) {
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}

void QZ_DemFrame::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  if (e->mimeData()->hasUrls())
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  // Web links and plain text leave no path here, and the drop is then not accepted.
  if (paths.empty()) return;
  e->acceptProposedAction();
  OnDropFiles(paths);
}
