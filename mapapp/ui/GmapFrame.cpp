/*
 * Holds one map's window: it creates the pane views, sorts them into five tab groups, and turns
 * menu commands, dropped files and finished results into calls on the panes or the document.
 * Changes go to the document first and then reach the panes through UpdateAllViews with a hint.
 * The constructor registers the commands before OnCreateClient has made the panes, so the handlers
 * test the pane pointers. Pages are looked up by group and position, which ties the getters to the
 * order in which the tabs are added. The statistics dialog is followed through a QPointer shared
 * with a mouse filter on the map view.
 */
#include "mapapp/ui/DlgCLBin.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"

#include "app/TPSView.h"
#include "mapapp/ui/MapSpaceTimeFiles.h"
#include "mapapp/ui/Gmap3DView.h"
#include "mapapp/ui/MapCalculator.h"
#include "mapapp/ui/MapGeoObjList.h"
#include "mapapp/ui/MapOutView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMouseEvent>
#include <QPointer>
#include <QFileInfo>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <cmath>
#include <cstdio>

#include "app/AboutBox.h"
#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "core/Vector.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GmapPs.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/View.h"
#include "seismicity/Etas.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/StatDialog.h"

namespace {
// A click of the map view (no drag) in the information mode hands its point
// to the open statistics dialog as the map cursor.
class StatCursorFilter : public QObject {
public:
  // The view is the parent and destroys the filter. dialog_ points to the frame's own QPointer and
  // is no copy of it, so the filter follows each new dialog and finds null after one is destroyed;
  // that QPointer has to outlive the filter.
  StatCursorFilter(CTerrovaView* view, const QPointer<QDialog>* dialog)
      : QObject(view), view_(view), dialog_(dialog) {
    // OpenEqStatistics looks for this name to avoid installing a second filter.
    setObjectName(QStringLiteral("StatCursorFilter"));
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonPress) {
      press_ = static_cast<QMouseEvent*>(e)->position().toPoint();
    } else if (e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      const QPoint at = m->position().toPoint();
      // Null when no dialog is open or when it is of another type; the click is then ignored here.
      auto* d = qobject_cast<CDlgTPS*>(dialog_->data());
      double lon = 0, lat = 0;
      // Up to 3 pixels, counted as |dx| + |dy|, still make a click: from (100, 100) to (102, 101)
      // is a click, to (102, 102) is already a drag. lon and lat are filled by the last test and
      // are used only if it succeeds.
      if (d && m->button() == Qt::LeftButton && (at - press_).manhattanLength() <= 3 &&
          view_->MouseMode() == CTerrovaView::kModeInfo &&
          view_->LonLatAt(at.x(), at.y(), &lon, &lat))
        d->Sheet()->OnMapCursor(lon, lat);
    }
    // The event is never swallowed, so the map view handles the same press and release in its own
    // way.
    return false;
  }

private:
  CTerrovaView* view_;
  const QPointer<QDialog>* dialog_;
  QPoint press_;
};
}  // namespace

// Connects the commands to their handlers. The handlers look up the document and the panes at the
// time of the call, so they work on what the frame holds then.
CGmapFrame::CGmapFrame(QWidget* parent) : QZ_Frame(parent) {
  setObjectName(QStringLiteral("GmapFrame"));
  setAcceptDrops(true);
  QZ_AddSpaceTimeFileCommands(*this);
  OnCommand(ID_MAP_ADD_LAYER, [this] {
    platform::FileDialogRequest req;
    req.title = "Add layers";
    req.filter =
        "Layer files (*.txt;*.gm0;*.eqt;*.cmt;*.ndk;*.emt;*.lem;*.mif;*.str)|"
        "*.txt;*.gm0;*.eqt;*.cmt;*.ndk;*.emt;*.lem;*.mif;*.str|"
        "All files (*.*)|*.*||";
    req.multiple = true;
    const platform::FileDialogResult r = platform::FileDialog::Ask(req);
    if (r.ok) AddFiles(r.paths);
  });
  OnCommand(ID_MAP_ADD_ITEM, [this] { AddMapItem(); });
  // About with a map open: the About box shows the map's title and its
  // picture file (when there is one).
  OnCommand(platform::ID_APP_ABOUT, [this] {
    CTerrovaDoc* doc = dynamic_cast<CTerrovaDoc*>(GetDoc());
    CAbout about(" \n" + (doc ? doc->MapTitle() : std::string()),
                 doc ? doc->PicturePath() : std::string(), this);
    about.exec();
  });
  AddViewExtraCommands();
  AddPhotoCommands();
  AddExportCommands();
  AddMeshSetCommands();
  OnCommand(ID_MAP_SAVE_TERRAIN_LEM, [this] { SaveTerrainToLem(); });
  OnCommand(ID_MAP_ADD_TERRAIN_FOLDER, [this] { AddTerrainFolder(); });
  AddMeshedCommands();
  // Asked when the menu state is refreshed: saving is offered only while the document has a
  // current terrain.
  OnUpdateCommand(ID_MAP_SAVE_TERRAIN_LEM, [this](platform::CmdUI& ui) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    ui.Enable(doc && doc->CurrentTerrain());
  });
  OnCommand(ID_MAP_ZOOM_IN, [this] {
    if (map_) map_->ZoomAt(2.0, map_->width() / 2, map_->height() / 2);
  });
  OnCommand(ID_MAP_ZOOM_OUT, [this] {
    if (map_) map_->ZoomAt(0.5, map_->width() / 2, map_->height() / 2);
  });
  OnCommand(ID_MAP_ZOOM_FIT, [this] {
    if (!map_) return;
    // A zoom level's part of the map goes back to the whole map first.
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
    if (bm && (bm->ViewWest() > bm->West() || bm->ViewEast() < bm->East() ||
               bm->ViewSouth() > bm->South() || bm->ViewNorth() < bm->North()))
      PanMap(0);
    map_->ZoomFit();
  });
  OnCommand(ID_MAP_LAYER_UP, [this] {
    if (tree_) tree_->MoveCurrent(-1);
  });
  OnCommand(ID_MAP_LAYER_DOWN, [this] {
    if (tree_) tree_->MoveCurrent(+1);
  });
  OnCommand(ID_MAP_REFRESH, [this] { RedrawPanes(); });
  OnCommand(ID_MAP_EQ_STATISTICS, [this] { OpenEqStatistics(95); });
  OnCommand(ID_MAP_MARGINS, [this] {
    // Switches the margins: a MarginX of zero or less counts as off, the same test that sets the
    // check mark below.
    if (map_) map_->SetMargins(map_->MarginX() <= 0);
  });
  OnUpdateCommand(ID_MAP_MARGINS, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MarginX() > 0);
  });
  OnCommand(ID_MAP_COPY_DIB, [this] {
    if (map_) map_->CopyAsDib();
  });
  OnCommand(ID_MAP_COPY_EMF, [this] {
    if (map_) map_->CopyAsEmf();
  });
  OnCommand(ID_MAP_SAVE_PICTURE, [this] {
    if (map_) map_->SaveToGraphicFile({});
  });
  OnCommand(ID_MAP_COPY_INFO, [this] {
    if (map_) map_->CopyInfo();
  });
  // One rule serves the three picture commands: they need a map view whose document has a base
  // map.
  for (int id : {int(ID_MAP_COPY_DIB), int(ID_MAP_COPY_EMF), int(ID_MAP_SAVE_PICTURE)})
    OnUpdateCommand(id, [this](platform::CmdUI& ui) {
      ui.Enable(map_ && map_->GetDoc() && map_->GetDoc()->GetBaseMap());
    });
  OnCommand(ID_MAP_RECORD, [this] {
    if (!map_) return;
    // The command works as a switch. The first call enters the record mode with an empty text, the
    // second leaves it and copies what was collected.
    if (map_->MouseMode() != CTerrovaView::kModeRecord) {
      map_->SetMouseMode(CTerrovaView::kModeRecord);
      map_->RecordedText().clear();
      return;
    }
    // Recording ends: the points go to the clipboard as a polyline.
    map_->SetMouseMode(CTerrovaView::kModeInfo);
    if (QClipboard* c = QGuiApplication::clipboard())
      c->setText(QString::fromStdString(RecordedPolyline(map_->RecordedText())));
  });
  OnCommand(ID_MAP_POLYGON, [this] {
    if (!map_) return;
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    if (map_->MouseMode() != CTerrovaView::kModePolygon) {
      // A new polygon: the map's user polygon is emptied.
      if (doc && doc->GetPolygon()) doc->GetPolygon()->clear();
      map_->SetMouseMode(CTerrovaView::kModePolygon);
      QApplication::beep();
      UpdateViews(kMapHintRedraw);
      return;
    }
    // The second call ends the drawing. The polygon stays in the document, where the statistics
    // dialog and the 3-D view read it; only starting a new one empties it.
    map_->SetMouseMode(CTerrovaView::kModeInfo);
    RedrawPanes();
  });
  OnUpdateCommand(ID_MAP_RECORD, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModeRecord);
  });
  OnUpdateCommand(ID_MAP_POLYGON, [this](platform::CmdUI& ui) {
    ui.Enable(map_ != nullptr);
    ui.SetCheck(map_ && map_->MouseMode() == CTerrovaView::kModePolygon);
  });
  AddObjectCommands();
  AddViewModeCommands();
  RegisterPictureCommands();
}

// Puts a head line with the point count before the recorded lines and a pen line after them. The
// count is the number of carriage returns, so each point must be recorded as one line with one
// '\r': three such lines give "Pline   3".
std::string CGmapFrame::RecordedPolyline(const std::string& recorded) {
  int n = 0;
  for (char c : recorded) n += c == '\r';
  char head[32];
  std::snprintf(head, sizeof head, "Pline %3d\r\n", n);
  return head + recorded + "        Pen (2,2,16711935)\r\n";
}

CGmapFrame::~CGmapFrame() {
  if (playbackTimer_) killTimer(playbackTimer_);
}

// Creates all panes, then places them. A view that could not be made ends in false before the
// pointers are used, so the tab code below can rely on them.
bool CGmapFrame::OnCreateClient(platform::CreateContext& ctx) {
  const int W = 1000, H = 700;
  splitter_ = new QSplitter(Qt::Horizontal, this);
  left_ = new QSplitter(Qt::Vertical, splitter_);
  right_ = new QSplitter(Qt::Vertical, splitter_);
  for (int g = 0; g < kGroupCount; ++g) {
    // The groups before kRightUpper go into the left splitter, the rest into the right one, so the
    // order of the group constants decides the side. The names below follow the same order.
    groups_[g] = new QTabWidget(g < kRightUpper ? left_ : right_);
    groups_[g]->setDocumentMode(true);
    // The map's own group has its tabs at its left side, the others below.
    groups_[g]->setTabPosition(g == kRightUpper ? QTabWidget::West : QTabWidget::South);
  }
  static const char* const kNames[kGroupCount] = {
      "PanesLeftUpper", "PanesLeftMiddle", "PanesLeftLower", "PanesRightUpper", "PanesRightLower"};
  for (int g = 0; g < kGroupCount; ++g) groups_[g]->setObjectName(kNames[g]);
  // The lambda makes exactly the class that the cast names. A null result passes through the cast
  // unchanged and is caught by the common test below.
  tree_ = static_cast<CLayerTreeView*>(CreateView(ctx, [] { return new CLayerTreeView(); }));
  options_ = static_cast<CMapLayerOptView*>(CreateView(ctx, [] { return new CMapLayerOptView(); }));
  map_ = static_cast<CTerrovaView*>(CreateView(ctx, [] { return new CTerrovaView(); }));
  html_ = static_cast<platform::WebView*>(CreateView(ctx, [] { return new CMapHtmlView(); }));
  auto* sheet = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  auto* graph = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  outView_ = static_cast<CGmapOutView*>(CreateView(ctx, [] { return new CGmapOutView(); }));
  geoObjects_ =
      static_cast<CGridSldObjView*>(CreateView(ctx, [] { return new CGridSldObjView(); }));
  tps_ = static_cast<CTPSView*>(CreateView(ctx, [] { return new CTPSView(); }));
  view3d_ = static_cast<CGmap3Dview*>(CreateView(ctx, [] { return new CGmap3Dview(); }));
  calculator_ = static_cast<CGridView_Calculator*>(
      CreateView(ctx, [] { return new CGridView_Calculator(); }));
  if (!tree_ || !map_ || !options_ || !html_ || !sheet || !graph || !outView_ || !geoObjects_ ||
      !tps_ || !calculator_ || !view3d_)
    return false;
  tps_->setObjectName(QStringLiteral("?-T"));
  sheet->setObjectName(QStringLiteral("Sheet"));
  graph->setObjectName(QStringLiteral("X-Ys graph"));
  // The pages in their groups, with the tab titles the user sees.
  groups_[kLeftUpper]->addTab(outView_, QStringLiteral("Outview"));
  groups_[kLeftUpper]->addTab(tree_, QStringLiteral("Layer"));
  // These two are not kept as members; GetMapOptionsPane and GetSectionPane find them again
  // through their page and a dynamic_cast.
  auto* mapOptions = static_cast<CMapOptView*>(CreateView(ctx, [] { return new CMapOptView(); }));
  auto* sections = static_cast<CMapSectView*>(CreateView(ctx, [] { return new CMapSectView(); }));
  if (!mapOptions || !sections) return false;
  mapOptions->setObjectName(QStringLiteral("Map"));
  sections->setObjectName(QStringLiteral("Section"));
  groups_[kLeftMiddle]->addTab(mapOptions, QStringLiteral("Map"));
  groups_[kLeftMiddle]->addTab(options_, QStringLiteral("LayerOpt"));
  groups_[kLeftLower]->addTab(geoObjects_, QStringLiteral("Sld GeoObj"));
  groups_[kRightUpper]->addTab(map_, QStringLiteral("2D"));
  groups_[kRightUpper]->addTab(view3d_, QStringLiteral("3D"));
  groups_[kRightUpper]->addTab(sheet, QStringLiteral("Sheet"));
  // The getters reach the pages after this one through LowerPaneIndex, counting from Section: 0 is
  // Section, 2 is "?-T", 3 is GeoCalculator. GetHtmlPane uses page 0 directly.
  groups_[kRightLower]->addTab(html_, QStringLiteral(" Html "));
  groups_[kRightLower]->addTab(sections, QStringLiteral("Section"));
  groups_[kRightLower]->addTab(graph, QStringLiteral("X-Ys graph"));
  groups_[kRightLower]->addTab(tps_, QStringLiteral("?-T"));
  groups_[kRightLower]->addTab(calculator_, QStringLiteral("GeoCalculator"));
  // The overview, the map options, the geo objects, the map and the HTML
  // page come first.
  for (int g : {kLeftUpper, kLeftMiddle, kLeftLower, kRightUpper, kRightLower})
    groups_[g]->setCurrentIndex(0);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({int(0.3 * W), W - int(0.3 * W)});
  // The last pane takes the remainder, so rounding loses no pixel: 210, 280 and 210 of 700. In the
  // same way the sides get 300 and 700 of 1000, and the right panes 420 and 280.
  left_->setSizes({int(0.3 * H), int(0.4 * H), H - int(0.3 * H) - int(0.4 * H)});
  right_->setSizes({int(0.6 * H), H - int(0.6 * H)});
  for (QSplitter* sp : {left_, right_})
    for (int i = 0; i < sp->count(); ++i) sp->widget(i)->setMinimumHeight(50);
  setWidget(splitter_);
  SetActiveView(map_);
  resize(W, H);
  return true;
}

// Adds one file chosen by the user. Cancelling changes nothing, and a file that fails to load
// gives a message and leaves the document unmarked.
void CGmapFrame::AddMapItem() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  const std::string patterns =
      "*.gm0;*.xml;*.txt;*.eq*;*.hypo;*.reloc;*.cmt;*.emt;*.ndk;*.dlg;*.mif;*.kml;*.dem;*.lem;"
      "*.xyz;*.sav;*.bmp;*.jpg;*.tif;*.nvi;*.pha";
  const std::string path = platform::FileDialog::AskOpen(
      "Add Terrova file!", "Terrova files (" + patterns + ")|" + patterns + "||");
  if (path.empty()) return;
  if (!doc->AddFile(path, 0)) {
    platform::MessageBox::Show(path + ": Fail to Load !");
    return;
  }
  doc->SetModifiedFlag(true);
  GetTreePane(true);
  // The tree is rebuilt and the map page brought forward before the views are told, so the update
  // already finds the new item in the tree.
  if (tree_) tree_->Rebuild();
  GetMapPane(true);
  doc->UpdateAllViews(nullptr, kMapHintAddedFile);
}

// Takes the layer over from the caller: with no map document open it is deleted here, so the
// caller must not delete it and should not count on the pointer afterwards.
void CGmapFrame::AddResultObject(QZ_Gmap* layer, int keepLast) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) {
    delete layer;
    return;
  }
  // A negative result means that nothing was added, and no view is told. The value kListCount, one
  // past the real lists, stands for a section and gets its own hint.
  const int list = doc->AddResultLayer(layer, keepLast);
  if (list < 0) return;
  doc->UpdateAllViews(nullptr,
                      list == CTerrovaDoc::kListCount ? kMapHintSection : kMapHintAddedFile);
  ShowLayerOptions(0);
}

// Returns null for a missing group or a page out of range, and then leaves the current tab alone.
// Several getters call it only to bring the tab forward and return their own member.
QWidget* CGmapFrame::Page(int group, int page, bool activate) const {
  QTabWidget* g = PaneGroup(group);
  if (!g || page < 0 || page >= g->count()) return nullptr;
  if (activate) g->setCurrentIndex(page);
  return g->widget(page);
}

CLayerTreeView* CGmapFrame::GetTreePane(bool activate) const {
  Page(kLeftUpper, 1, activate);
  return tree_;
}

CTerrovaView* CGmapFrame::GetMapPane(bool activate) const {
  Page(kRightUpper, 0, activate);
  return map_;
}

CGmapOutView* CGmapFrame::GetOutViewPane(bool activate) const {
  Page(kLeftUpper, 0, activate);
  return outView_;
}

// Page 0 of the middle left group is the "Map" page, page 1 the layer options.
int CGmapFrame::IsMapOptionsActive() const {
  QTabWidget* g = PaneGroup(kLeftMiddle);
  return g && g->count() > 0 && g->currentIndex() == 0 ? 1 : 0;
}

CGridSldObjView* CGmapFrame::GetGeoObjectPane(bool activate) const {
  Page(kLeftLower, 0, activate);
  return geoObjects_;
}

// Also ends a foreign drawing: mode 0 makes CGmap3Dview::DrawScene draw the map again instead of
// calling a render callback. This happens even when the page is not brought forward.
QZ_glView* CGmapFrame::Get3DPane(int activate) {
  if (view3d_ && activate) Page(kRightUpper, 1, true);
  if (view3d_) view3d_->m_sceneMode = 0;
  return view3d_;
}

CTPSView* CGmapFrame::GetTpsPane(int activate) {
  if (tps_ && activate) Page(kRightLower, LowerPaneIndex(2), true);
  return tps_;
}

// Changing the mode also brings the pane to the front.
void CGmapFrame::SetTpsMode(int mode) {
  if (CTPSView* v = GetTpsPane(1)) v->SetDrawMode(mode);
}

CGridView_Calculator* CGmapFrame::GetCalculatorPane(bool activate) const {
  if (calculator_ && activate) Page(kRightLower, LowerPaneIndex(3), true);
  return calculator_;
}

// A null head is ignored, so the earlier list stays. The document is linked before the list is
// filled; with no document the objects are still listed.
void CGmapFrame::ShowGeoObjects(QZ_GeoObj* head) {
  if (!geoObjects_ || !head) return;
  if (auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument())) {
    doc->SetLinkedObject(head);
    geoObjects_->List()->SetDocument(doc);
  }
  geoObjects_->List()->ShowObjects(head);
}

CMapLayerOptView* CGmapFrame::GetLayerOptionsPane(bool activate) const {
  Page(kLeftMiddle, 1, activate);
  return options_;
}

platform::WebView* CGmapFrame::GetHtmlPane(int activate) {
  if (html_ && activate) Page(kRightLower, 0, true);
  return html_;
}

void CGmapFrame::ShowHtmlPane(int invalidate) {
  if (!html_) return;
  Page(kRightLower, 0, true);
  if (invalidate) html_->viewport()->update();
}

void CGmapFrame::ShowLayerOptions(int refresh) {
  GetLayerOptionsPane(true);
  if (refresh && options_) options_->FillLayerRows();
}

QZ_Doc* CGmapFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

// A missing page gives null, which dynamic_cast passes on, so the caller has to test the result.
CMapOptView* CGmapFrame::GetMapOptionsPane(bool activate) const {
  return dynamic_cast<CMapOptView*>(Page(kLeftMiddle, 0, activate));
}

CMapSectView* CGmapFrame::GetSectionPane(bool activate) const {
  return dynamic_cast<CMapSectView*>(Page(kRightLower, LowerPaneIndex(0), activate));
}

void CGmapFrame::ShowMapOptions(int refresh) {
  CMapOptView* p = GetMapOptionsPane(true);
  if (p && refresh) p->Map()->FillMapValues();
}

void CGmapFrame::UpdateViews(long hint) {
  if (auto* doc = GetDoc()) doc->UpdateAllViews(nullptr, hint);
}

void CGmapFrame::RedrawPanes() { UpdateViews(kMapHintRedraw); }

// The code selects the tool: 90 Coulomb options, 91 earth model, 92 phase sheet, 95 statistics of
// a layer, 96 filling the point process layer. Other codes do nothing.
void CGmapFrame::OpenEqStatistics(int code) {
  if (code == 90) return OpenCoulombOptions();
  if (code == 91) return OpenEarthModelDialog();
  if (code == 96) {
    FillPointProcessLayer();
    return;
  }
  if (code == 92) {
    auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
    if (!doc || !doc->SeismicEventLayer()) return;
    // The phase sheet is made once and then reused, but it is initialized on each call so that it
    // starts from the frame's present state.
    if (!phaseSheet_) phaseSheet_ = new CDlgEQphase(this);
    phaseSheet_->showNormal();
    phaseSheet_->raise();
    if (auto* d = dynamic_cast<CDlgEQphase*>(phaseSheet_.data())) d->Sheet()->Initialize(this);
    return;
  }
  if (code != 95) return;
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  // The active layer goes first, the picked one is the fallback.
  QZ_Gmap* layer = doc->ActiveLayer();
  if (!layer) layer = doc->PickedLayer();
  // The earlier dialog goes first, so that one series is worked at a time.
  if (statDialog_) {
    statDialog_->close();
    // The QPointer turns null with the delete, so the map's mouse filter sees no dialog until the
    // new one is stored.
    delete statDialog_;
  }
  CDlgTPS* d = QZ_OpenMapStatistics(layer, doc->GetProjection(), doc->GetPolygon(), nullptr);
  statDialog_ = d;
  if (!d) return;
  d->Sheet()->SetOwnerFrame(this);
  // The sheet reaches the catalogue layer it works on (saving its selected
  // events, trigger probabilities into its events) while the map holds it.
  QPointer<CGmapFrame> self(this);
  // The layer may be deleted while the dialog stays open, so its captured pointer serves only for
  // comparing until a list of the document is found to hold it. The frame is watched through a
  // QPointer for the same reason. False means there is no document, or the layer is gone or is no
  // QZ_GmapPs_; the sheet must then do without it.
  d->Sheet()->SetLayerSource([self, layer](QZ_GmapPs_*& t, QZ_GmapPs_*& c, QZ_GeoProj*& p) {
    t = nullptr;
    c = nullptr;
    p = nullptr;
    auto* doc = self ? dynamic_cast<CTerrovaDoc*>(self->GetActiveDocument()) : nullptr;
    if (!doc) return false;
    for (int list = 0; list < CTerrovaDoc::kListCount && !t; ++list)
      for (const QZ_MapLayer& entry : doc->Layers(list))
        if (entry.layer.get() == layer) t = dynamic_cast<QZ_GmapPs_*>(layer);
    p = doc->GetProjection();
    return t != nullptr;
  });
  // Installed once per map view. The filter reads statDialog_ through its address, so it also
  // serves dialogs opened later.
  if (map_ && !map_->findChild<QObject*>(QStringLiteral("StatCursorFilter")))
    map_->installEventFilter(new StatCursorFilter(map_, &statDialog_));
}

QDialog* CGmapFrame::StatisticsDialog() const { return statDialog_; }

void CGmapFrame::RefreshToolDialogs() {
  if (auto* d = CoulombOptionsDialog()) d->SetupSheet(this);
  if (auto* d = qobject_cast<CDlgTPS*>(statDialog_.data())) d->AttachFrame(this);
}

// Returns how many files were loaded. Files that fail are just not counted, and the document is
// marked and the views told once at the end, only if something was added.
int CGmapFrame::AddFiles(const std::vector<std::string>& paths) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return 0;
  int added = 0;
  // All files but the last are passed with 1 and the last with 0, the value AddMapItem uses for
  // its single file: three files give 1, 1, 0.
  for (std::size_t i = 0; i < paths.size(); ++i)
    added += doc->AddFile(paths[i], i + 1 < paths.size() ? 1 : 0) ? 1 : 0;
  if (added) {
    doc->SetModifiedFlag(true);
    doc->UpdateAllViews(nullptr, kMapHintAddedFile);
  }
  return added;
}

// A single file is opened by its own name. Several are handed over through the application's list,
// with a marker in place of the file name.
void CGmapFrame::OnDropFiles(const std::vector<std::string>& paths) {
  CLunavex_MapApp* app = TheMapApp();
  if (!app || paths.empty()) return;
  // The list holds 1024 names, the last of them the empty end mark.
  if (paths.size() >= 1024) {
    platform::MessageBox::Show("Too many files(>1024)");
    return;
  }
  if (paths.size() == 1) {
    app->OpenDocumentFile(paths.front());
    return;
  }
  // The list and its end mark must be complete before the call below, which passes only the marker
  // and no names.
  app->fileNames = paths;
  app->fileNames.push_back({});
  app->OpenDocumentFile("@@DROP@@");
}

void CGmapFrame::dragEnterEvent(QDragEnterEvent* e) {
  // Qt delivers a drop only after the drag was accepted here, so drags without local files never
  // reach dropEvent.
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}

void CGmapFrame::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  // A drop can mix local files and other addresses; the others are left out, and if no file
  // remains the drop is not accepted.
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  if (paths.empty()) return;
  e->acceptProposedAction();
  OnDropFiles(paths);
}
