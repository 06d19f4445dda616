/*
 * Draws a table, a picture or a callback's output, whichever m_plotMode selects in DrawContent().
 * The setters change the mode or its data and then call Refresh(). The table and the callback's
 * data are held as bare pointers, so their owners must keep them alive while the view may draw, or
 * take them back with SetTable() or DropCallbackData(). Menu commands and the context menu share
 * the handlers registered in the constructor.
 */
#include "app/CGraphView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMdiSubWindow>

#include "app/PropPages.h"
#include "core/MultiVar.h"
#include "core/Palette.h"
#include "maplayers/Dem.h"
#include "core/TablePlot.h"
#include "platform/DC.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/Document.h"

CGraphView::CGraphView(QWidget* parent) : QZ_View(parent) {
  m_hintMask = kHint;
  // Lengths are in hundredths of a millimetre and y runs negative down the page: the margins are
  // 25 and 15 mm, the page 150 by 100 mm.
  m_xMargin = 2500;
  m_yMargin = -1500;
  m_pageSize = {15000, 10000};
  m_scrollSize = {32000, 45000};
  const std::pair<int, int> plots[] = {
      {ID_GRAPH_YYX, kYYX}, {ID_GRAPH_POLAR, kPolar}, {ID_GRAPH_ROSE, kRose}};
  for (auto [id, mode] : plots) {
    // The mode is copied into each lambda because the handlers run long after the loop variable is
    // gone.
    OnCommand(id, [this, m = mode] { SetPlotMode(m); });
    OnUpdateCommand(id, [this, m = mode](platform::CmdUI& ui) {
      ui.SetCheck(m_plotMode == m ? 1 : 0);
      ui.Enable(m_plotMode != m);
    });
  }
  OnCommand(ID_GRAPH_PROPERTY, [this] { OnProperty(); });
  OnCommand(ID_GRAPH_COPY_DIB, [this] { CopyAsDib(); });
  OnCommand(ID_GRAPH_COPY_EMF, [this] { CopyAsEmf(); });
  OnCommand(ID_GRAPH_EXPORT, [this] { SaveToGraphicFile(""); });
  OnCommand(ID_GRAPH_FONT, [this] { ChooseFont(); });
}

CGraphView::~CGraphView() = default;

void CGraphView::SetTable(QZ_MultiVarObj* table) {
  m_table = table;
  // Either of these modes would keep DrawContent() from reaching the table. Other modes stay as
  // they are.
  if (m_plotMode == kCallback || m_plotMode == kPicture) m_plotMode = kRose;
  Refresh();
}

void CGraphView::SetDrawCallback(DrawCallback callback, void* data) {
  m_plotMode = kCallback;
  m_callback = callback;
  m_callbackData = data;
  Refresh();
}

void CGraphView::DropCallbackData(void* data) {
  // Null data matches nothing, so a callback that was set without data is kept. After a match the
  // mode stays kCallback and DrawContent() draws nothing.
  if (!data || m_callbackData != data) return;
  m_callback = nullptr;
  m_callbackData = nullptr;
  Refresh();
}

void CGraphView::ShowPicture(platform::ImageDesc picture) {
  m_picture = std::move(picture);
  // An empty picture leaves the mode and the scroll size alone. Otherwise pixels become hundredths
  // of a millimetre, 2540 to the inch: 960 pixels at 96 dpi give 25400.
  if (!m_picture.IsEmpty()) {
    m_plotMode = kPicture;
    // On the screen the picture is drawn pixel for pixel: the scroll size
    // becomes its size.
    SetScrollSizes({int(m_picture.Width() * 2540.0 / ScreenDpiX() + 0.5),
                    int(m_picture.Height() * 2540.0 / ScreenDpiY() + 0.5)});
  }
  Refresh();
}

void CGraphView::ShowDemImage(QZ_Dem* dem, const QZ_Pal1C* palette) {
  // Freed before the checks, so that each early return below leaves no old picture behind.
  m_picture.Free();
  if (!dem) {
    Refresh();
    return;
  }
  QZ_Pal1C pal;
  pal.SetName("H, m");
  // Only the hues and the type come from the caller's palette; the value range is the model's own.
  if (palette)
    pal.Set(dem->header.vmin, dem->header.vmax, palette->hue1, palette->hue2, palette->type);
  else
    pal.Set(dem->header.vmin, dem->header.vmax, 240, 20, 3);
  const int bands = dem->GetBandCount();
  const int band = bands < 4 ? bands - 1 : 2;
  platform::ImageDesc image = dem->MakeImage(band, &pal, -1, 0, 1.0f);
  if (image.IsEmpty()) {
    Refresh();
    return;
  }
  ShowPicture(std::move(image));
}

void CGraphView::SetPlotMode(int mode) {
  m_plotMode = mode;
  // DrawTable() chooses the plot by the table's chartStyle, not by m_plotMode, so the two must be
  // set together here.
  if (m_table) m_table->chartStyle = mode;
  Refresh();
}

void CGraphView::OnInitialUpdate() {
  QZ_View::OnInitialUpdate();
  SetScrollSizes({32000, 48000});
  RebuildCache();
}

bool CGraphView::AcceptsHint(long hint) const { return (hint & kHint) != 0; }

void CGraphView::DrawContent(platform::DC& dc) {
  if (viewport()->width() < 10) return;
  switch (m_plotMode) {
    case kCallback:
      if (m_callback)
        m_callback(m_callbackData, dc, m_xMargin, m_yMargin, m_pageSize.cx, m_pageSize.cy);
      break;
    case kPicture: DrawPicture(dc); break;
    default: DrawTable(dc); break;
  }
}

void CGraphView::DrawTable(platform::DC& dc, QZ_MultiVarObj* table) {
  // A table passed in stays the view's table for later calls that pass none.
  if (table) m_table = table;
  if (!m_table) return;
  switch (m_table->chartStyle) {
    case 0:
      QZ_TablePlot::Draw(*m_table, dc, m_xMargin, m_yMargin, m_pageSize.cx, m_pageSize.cy, 1);
      break;
    case 1: QZ_TablePlot::DrawPolar(*m_table, dc, m_xMargin, m_yMargin); break;
    default: QZ_TablePlot::DrawRose(*m_table, dc, m_xMargin, m_yMargin); break;
  }
}

void CGraphView::DrawPicture(platform::DC& dc) {
  if (m_picture.IsEmpty()) return;
  const int w = m_picture.Width(), h = m_picture.Height();
  platform::RECT dest;
  if (dc.IsPrinting()) {
    // 120 mm wide, offset from the page corner by a sixth of its size.
    const int pw = 12000, ph = int(12000.0 * h / w);
    dest = {pw / 6, -ph / 6, pw / 6 + pw, -ph / 6 - ph};
  } else {
    const int lw = int(w * dc.LogicalPerPixelX() + 0.5), lh = int(h * dc.LogicalPerPixelY() + 0.5);
    dest = {0, 0, lw, -lh};
  }
  platform::PaintImage(dc, dest, m_picture);
}

// The page works in whole millimetres, so fractions are dropped: a margin of 2550 shows as 25 and
// comes back from ApplyMapPage() as 2500. The y margin changes sign both ways, as the user sees it
// positive.
void CGraphView::FillMapPage(CPPMap& page) const {
  page.m_sizeX = m_pageSize.cx / 100;
  page.m_sizeY = m_pageSize.cy / 100;
  page.m_marginX = m_xMargin / 100;
  page.m_marginY = -m_yMargin / 100;
}

void CGraphView::ApplyMapPage(const CPPMap& page) {
  m_pageSize = {page.m_sizeX * 100, page.m_sizeY * 100};
  m_xMargin = page.m_marginX * 100;
  m_yMargin = -(page.m_marginY * 100);
  SetScrollSizes(m_scrollSize);
  // Every graph view of the document redraws.
  if (platform::Document* doc = GetDocument())
    doc->UpdateAllViews(nullptr, long(m_hintMask));
  else
    OnUpdate(nullptr, long(m_hintMask), nullptr);
}

void CGraphView::OnProperty() {
  const QString title = QApplication::applicationDisplayName().isEmpty()
                            ? QStringLiteral("Lunavex")
                            : QApplication::applicationDisplayName();
  QZ_PropertySheet sheet(title, this);
  auto* page = new CPPMap;
  FillMapPage(*page);
  sheet.AddPage(page);
  // The page is read while the sheet still exists; any result but Accepted changes nothing.
  if (sheet.exec() == QDialog::Accepted) ApplyMapPage(*page);
}

std::vector<CGraphView::MenuEntry> CGraphView::ContextMenuEntries() {
  const std::pair<int, const char*> items[] = {
      {ID_GRAPH_POLAR, "Draw Polar "},          {ID_GRAPH_ROSE, "Draw Rose plot"},
      {ID_GRAPH_YYX, "Draw YY-X plot"},         {ID_GRAPH_PROPERTY, "Property"},
      {ID_GRAPH_COPY_DIB, "Copy graph as DIB"}, {ID_GRAPH_COPY_EMF, "Copy graph as EMF"},
      {ID_GRAPH_EXPORT, "Export Picture..."}};
  std::vector<MenuEntry> out;
  for (auto [id, text] : items) {
    platform::CmdUI ui;
    ui.id = id;
    // Runs the same update handlers as the commands, so the current plot mode comes out checked
    // and disabled.
    OnUpdateCmdUI(ui);
    out.push_back({id, text, ui.enabled, ui.check != 0});
  }
  return out;
}

void CGraphView::contextMenuEvent(QContextMenuEvent* e) {
  if (auto* frame = GetParentFrame()) frame->setFocus();
  QMenu menu(this);
  for (const MenuEntry& m : ContextMenuEntries()) {
    QAction* a = menu.addAction(QString::fromStdString(m.text));
    // Only checked entries are made checkable, so the others show no empty box.
    a->setCheckable(m.checked);
    a->setChecked(m.checked);
    a->setEnabled(m.enabled);
    a->setData(m.id);
  }
  // The result is null when the menu is closed without a choice.
  if (QAction* chosen = menu.exec(e->globalPos())) OnCmdMsg(chosen->data().toInt());
}
