/*
 * Builds the window of a geological-model document and passes requests between its panes.
 * OnCreateClient makes the splitters, the five tab containers and the views, and afterwards a page
 * is found only by container and tab index, so the order in which pages are added is part of the
 * contract with the getters. Those getters return null when a page is absent or of another class,
 * and their activate argument also brings the tab to the front. Commands change the plan view's
 * mouse mode, while results, dropped files and statistics go through the document's model and then
 * out to the views as update hints. A table file opened here is owned by the frame and takes
 * precedence over the document's table.
 */
#include "app/GeoModelFrame.h"
#include "app/StatSeries.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/CGraphView.h"
#include "app/GeoModel3DView.h"
#include "app/GeoModelSheets.h"
#include "app/GeoModelView.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "app/OverviewMapView.h"
#include "app/QZ_Doc.h"
#include "app/QZ_glView.h"
#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/GmapPs.h"
#include "maplayers/Mesh.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Document.h"
#include "platform/ui/MainFrame.h"
#include "platform/ui/View.h"
#include "seismicity/PSdata.h"
#include "app/TPSView.h"

namespace {
// A page this version does not have yet: a named, empty pane.
QWidget* PlaceholderPage(const char* title, const char* note) {
  auto* w = new QLabel(QString::fromUtf8(note));
  w->setObjectName(QString::fromUtf8(title));
  w->setAlignment(Qt::AlignCenter);
  w->setWordWrap(true);
  return w;
}

// Compares the lower-cased end of the path, so "RUN.CSV" counts as a table. The length test comes
// first because a path shorter than the extension would make the unsigned difference wrap round.
bool IsTableFile(const std::string& path) {
  std::string lower;
  for (char c : path) lower += char(std::tolower(static_cast<unsigned char>(c)));
  for (const char* ext : {".ps0", ".his", ".csv"}) {
    const size_t n = std::strlen(ext);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// The data pane reads a table file once the document has its path.
class GeoDataView : public CGridViewData {
public:
  explicit GeoDataView(QZ_GeoModelFrame* frame) : frame_(frame) {}
  // LoadTableOfDocument reaches the data sheet and the graph through their tabs, so both pages
  // must already have been added when this runs.
  void OnInitialUpdate() override { frame_->LoadTableOfDocument(); }

private:
  QZ_GeoModelFrame* frame_;
};

// The first view of the frame: before any page draws, a new document
// without a model gets the module's default one. (An opened file brings its
// own model, or none: the default is not built only to be replaced.)
class GeoOutView : public CMapOutView {
public:
  explicit GeoOutView(QZ_GeoModelFrame* frame) : frame_(frame) {}
  void OnInitialUpdate() override {
    // The model has to exist before the base class's first update below, which may already look at
    // it. A non-empty path means a file was opened, and then no default is made.
    if (QZ_Doc* d = frame_->GetDoc())
      if (!d->GetModel() && d->GetPathName().empty()) d->CreateDefaultModel();
    CMapOutView::OnInitialUpdate();
  }

private:
  QZ_GeoModelFrame* frame_;
};

// Accepts both slash styles: "a\b/c.txt" gives "c.txt", and a path without a separator comes back
// whole.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}
}  // namespace

QZ_GeoModelFrame::QZ_GeoModelFrame(QWidget* parent) : QZ_Frame(parent) {
  setAcceptDrops(true);
  // The command handlers look the plan view up at the moment they run, since no page exists yet
  // while the constructor registers them.
  OnCommand(ID_REDRAW, [this] {
    if (QZ_GeoModel2Dview* v = Get2DPage(1)) v->Refresh();
  });
  OnCommand(ID_RECORD, [this] { ToggleRecord(); });
  OnUpdateCommand(ID_RECORD, [this](platform::CmdUI& ui) {
    // Activate is 0 here: working out the state of a button must not switch the visible tab.
    QZ_GeoModel2Dview* v = Get2DPage(0);
    ui.Enable(v != nullptr);
    ui.SetCheck(v && v->m_mouseMode == QZ_GeoModel2Dview::kModeRecord ? 1 : 0);
  });
  OnCommand(ID_SECTION_MODE, [this] { ToggleSectionMode(); });
  OnUpdateCommand(ID_SECTION_MODE, [this](platform::CmdUI& ui) {
    QZ_GeoModel2Dview* v = Get2DPage(0);
    ui.Enable(v != nullptr);
    ui.SetCheck(v && v->m_mouseMode == QZ_GeoModel2Dview::kModeSection ? 1 : 0);
  });
  OnCommand(ID_POLYGON_MODE, [this] { TogglePolygonMode(); });
  OnUpdateCommand(ID_POLYGON_MODE, [this](platform::CmdUI& ui) {
    QZ_GeoModel2Dview* v = Get2DPage(0);
    ui.Enable(v != nullptr);
    ui.SetCheck(v && v->m_mouseMode == QZ_GeoModel2Dview::kModePolygon ? 1 : 0);
  });
  OnCommand(ID_HOME, [this] { OpenReference("CLunave_Vyr/FQ_Vyr.htm", 0); });
  OnCommand(ID_SAVE_3D_BMP, [this] {
    const std::string path = platform::FileDialog::AskSave(
        "Save 3D snapshot to bmp file", "Bitmap file (*.bmp)|*.bmp||", {}, "bmp");
    if (!path.empty()) Save3DSnapshot(path);
  });
  // Taken here so that nothing else on the route answers them.
  OnCommand(ID_ABOUT_FENRIK, [] {});
  OnCommand(ID_ADD_MAP_ITEM, [] {});
  OnCommand(ID_MAP_ITEM_SPARE, [] {});
}

// Defined here, where QZ_MultiVarObj is a complete type, as the unique_ptr table_ needs in order
// to delete it.
QZ_GeoModelFrame::~QZ_GeoModelFrame() = default;

void QZ_GeoModelFrame::LoadTableOfDocument() {
  platform::Document* doc = GetActiveDocument();
  const std::string path = doc ? doc->GetPathName() : std::string();
  if (!IsTableFile(path)) return;
  // Reads into a local table first, so a failed read leaves table_ and the panes as they were.
  auto table = std::make_unique<QZ_MultiVarObj>();
  if (table->ReadFile(path) > 0 && table->GetColumnCount() > 0) {
    // The move frees any earlier table, so ShowTable must follow at once to hand the panes the new
    // pointer.
    table_ = std::move(table);
    ShowTable();
    return;
  }
  platform::Log(platform::LogLevel::Warning, "%s is not a readable table: %s", path.c_str(),
                table->LastReadError().c_str());
}

void QZ_GeoModelFrame::AddPage(int container, QWidget* w, const char* title) {
  // A name the widget already carries is kept; the title is then only the tab's text, which
  // PageTitles reports.
  if (w->objectName().isEmpty()) w->setObjectName(QString::fromUtf8(title));
  tabs_[container]->addTab(w, QString::fromUtf8(title));
}

bool QZ_GeoModelFrame::OnCreateClient(platform::CreateContext& ctx) {
  QSize client(1200, 800);
  if (platform::Application* app = platform::Application::Instance())
    if (platform::MainFrame* m = app->GetMainFrame()) client = m->size();
  // The floor of 300 keeps the splitter shares below sensible when the main window is still tiny.
  const int w = std::max(client.width(), 300), h = std::max(client.height(), 300);

  main_ = new QSplitter(Qt::Horizontal, this);
  main_->setObjectName(QStringLiteral("59648"));
  left_ = new QSplitter(Qt::Vertical, main_);
  right_ = new QSplitter(Qt::Vertical, main_);
  main_->addWidget(left_);
  main_->addWidget(right_);
  // The second size is the remainder, so truncation loses no pixel: a width of 1200 gives 396 and
  // 804.
  main_->setSizes({int(0.33 * w), w - int(0.33 * w)});
  for (int i = 0; i < 5; ++i) {
    auto* t = new QTabWidget();
    t->setDocumentMode(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->setTabPosition(i == kUpperRight ? QTabWidget::West : QTabWidget::South);
    t->setContentsMargins(0, 0, 0, 0);
    // The loop index is the Container value, and containers 0 to 2 go to the left splitter, 3 and
    // 4 to the right. Reordering the enum would therefore move the panes.
    tabs_[i] = t;
    (i <= kLowerLeft ? left_ : right_)->addWidget(t);
  }
  // For a height of 800 the left column gets 200, 400 and 200, the last again being the remainder.
  left_->setSizes({int(0.25 * h), int(0.5 * h), h - int(0.75 * h)});
  right_->setSizes({int(0.3 * h), h - int(0.3 * h)});
  // Only the third pane on the left, the container without pages, may shrink to nothing; both
  // panes on the right have an index below 2 and keep 50 pixels.
  for (QSplitter* s : {left_, right_})
    for (int i = 0; i < s->count(); ++i) s->widget(i)->setMinimumHeight(i < 2 ? 50 : 0);

  auto view = [&](const std::function<platform::View*()>& make) -> platform::View* {
    return CreateView(ctx, make);
  };
  // Upper left: the overview map and the layer list.
  auto* outview = static_cast<CMapOutView*>(view([this] { return new GeoOutView(this); }));
  if (!outview) return false;
  // Called for its side effect only: the activate flag brings the "2D" tab forward, and the
  // returned view is ignored.
  outview->SetShow2DPage([this] { Get2DPage(1); });
  AddPage(kUpperLeft, outview, "Outview");
  platform::View* list = view([] { return new CGridViewLayList(); });
  if (!list) return false;
  AddPage(kUpperLeft, list->Widget(), "LayerList");
  // Middle left: the map and layer options.
  platform::View* map = view([] { return new CGridViewMapOpt(); });
  platform::View* opt = view([] { return new CGridViewLayOpt(); });
  if (!map || !opt) return false;
  AddPage(kMiddleLeft, map->Widget(), "Map");
  AddPage(kMiddleLeft, opt->Widget(), "LayerOpt");
  // Upper right: the data sheet.
  platform::View* data = view([this] { return new GeoDataView(this); });
  if (!data) return false;
  AddPage(kUpperRight, data->Widget(), "Data");
  // Lower right: the input file, hints, the plan view, the 3-D scene, graphs.
  platform::View* input = view([] { return new platform::WebView(); });
  platform::View* hints = view([] { return new platform::WebView(); });
  // Made without a factory, from the creation context alone. Get2DPage casts the result, so a view
  // of another class would read as no plan view there.
  platform::View* plan = CreateView(ctx);
  // Without OpenGL on this display the scene page says so: a GL widget in a
  // window that cannot make a context brings the whole window down.
  platform::View* scene = nullptr;
  if (QZ_glView::CanShowInWindow()) {
    // A null scene has two meanings: without OpenGL creation goes on with a placeholder, but a
    // view that fails to be made here ends it.
    scene = view([] { return new QZ_GeoModel3Dview(); });
    if (!scene) return false;
  }
  platform::View* graph = view([] { return new CGraphView(); });
  platform::View* tps = view([] { return new CTPSView(); });
  if (!input || !hints || !plan || !graph || !tps) return false;
  // The getters rely on this order: input 0, hints 1, plan 2, scene 3, graph 4, TPS 5. The
  // placeholder takes index 3 when there is no scene, so the two graph pages keep their numbers.
  AddPage(kLowerRight, input->Widget(), " Input ");
  AddPage(kLowerRight, hints->Widget(), "Hints");
  AddPage(kLowerRight, plan->Widget(), "2D");
  AddPage(kLowerRight,
          scene ? scene->Widget()
                : PlaceholderPage("3D", "The 3-D scene needs OpenGL, which this display lacks."),
          "3D");
  AddPage(kLowerRight, graph->Widget(), "X-Ys graph");
  AddPage(kLowerRight, tps->Widget(), "TPS graph");
  input_ = dynamic_cast<platform::WebView*>(input);
  // The lower left container is left out because it has no page to select.
  for (int c : {kUpperLeft, kMiddleLeft, kUpperRight, kLowerRight}) tabs_[c]->setCurrentIndex(0);
  setWidget(main_);
  // The plan view becomes the active view although the "Input" tab is the one on top.
  SetActiveView(plan);

  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  return true;
}

// Gives null for a number outside 0 to 4, and also before OnCreateClient has filled tabs_, so
// callers have to test the result.
QTabWidget* QZ_GeoModelFrame::TabContainer(int which) const {
  return which >= 0 && which < 5 ? tabs_[which] : nullptr;
}

std::vector<std::string> QZ_GeoModelFrame::PageTitles(int which) const {
  std::vector<std::string> out;
  if (QTabWidget* t = TabContainer(which))
    for (int i = 0; i < t->count(); ++i) out.push_back(t->tabText(i).toStdString());
  return out;
}

std::string QZ_GeoModelFrame::CurrentPageTitle(int which) const {
  QTabWidget* t = TabContainer(which);
  // An empty tab widget has current index -1, so the lower left container yields an empty string.
  return t && t->currentIndex() >= 0 ? t->tabText(t->currentIndex()).toStdString() : std::string();
}

// The tab is switched before the caller casts the widget. Get3DView(1) on a display without OpenGL
// thus shows the placeholder page and still returns null.
QWidget* QZ_GeoModelFrame::Page(int container, int index, int activate) const {
  QTabWidget* t = TabContainer(container);
  if (!t || index >= t->count()) return nullptr;
  if (activate) t->setCurrentIndex(index);
  return t->widget(index);
}

CGridViewMapOpt* QZ_GeoModelFrame::GetMapOptionPage(int activate) {
  return dynamic_cast<CGridViewMapOpt*>(Page(kMiddleLeft, 0, activate));
}
CGridViewLayOpt* QZ_GeoModelFrame::GetLayerOptionPage(int activate) {
  return dynamic_cast<CGridViewLayOpt*>(Page(kMiddleLeft, 1, activate));
}
CGridViewLayList* QZ_GeoModelFrame::GetLayerListPage(int activate) {
  return dynamic_cast<CGridViewLayList*>(Page(kUpperLeft, 1, activate));
}
QZ_GeoModel2Dview* QZ_GeoModelFrame::Get2DPage(int activate) {
  return dynamic_cast<QZ_GeoModel2Dview*>(Page(kLowerRight, 2, activate));
}
QWidget* QZ_GeoModelFrame::Get3DPage(int activate) { return Page(kLowerRight, 3, activate); }
QZ_glView* QZ_GeoModelFrame::Get3DView(int activate) {
  // The placeholder label fails this cast, which is how Save3DSnapshot learns that there is no
  // scene.
  return dynamic_cast<QZ_glView*>(Get3DPage(activate));
}

QZ_Doc* QZ_GeoModelFrame::GetDoc() {
  // Asks the plan view first; the active document serves while that page does not exist yet or its
  // document is not a QZ_Doc.
  if (auto* v = dynamic_cast<platform::View*>(Page(kLowerRight, 2, 0)))
    if (auto* d = dynamic_cast<QZ_Doc*>(v->GetDocument())) return d;
  return dynamic_cast<QZ_Doc*>(GetActiveDocument());
}

CGridViewData* QZ_GeoModelFrame::GetDataPane(int activate) {
  return dynamic_cast<CGridViewData*>(Page(kUpperRight, 0, activate));
}
CGraphView* QZ_GeoModelFrame::GetGraphPane(int activate) {
  return dynamic_cast<CGraphView*>(Page(kLowerRight, 4, activate));
}
CTPSView* QZ_GeoModelFrame::GetTpsPane(int activate) {
  return dynamic_cast<CTPSView*>(Page(kLowerRight, 5, activate));
}

void QZ_GeoModelFrame::SetTpsMode(int mode) {
  // Changing the mode also brings the TPS page to the front.
  if (CTPSView* v = GetTpsPane(1)) v->SetDrawMode(mode);
}

void QZ_GeoModelFrame::Save3DSnapshot(const std::string& path) {
  // Looks the scene up without activating it, so saving leaves the user's current tab in place.
  if (QZ_glView* v = Get3DView(0)) {
    if (!v->SaveBmpSnapshot(path))
      platform::MessageBox::Show("The 3D snapshot could not be written to " + path,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  platform::MessageBox::Show("There is no 3D scene to save in this version.",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
}

void QZ_GeoModelFrame::UpdateViews(long hint) {
  if (QZ_Doc* d = GetDoc()) d->UpdateAllViews(nullptr, hint, nullptr);
}

void QZ_GeoModelFrame::RedrawPanes() { UpdateViews(kHintRedraw); }

QZ_MultiVarObj* QZ_GeoModelFrame::GetDocTable() {
  // The pointer returned is not the caller's to delete: it belongs to table_ or comes from the
  // document.
  if (table_) return table_.get();
  QZ_Doc* d = GetDoc();
  return d ? d->GetTable() : nullptr;
}

void QZ_GeoModelFrame::ShowTable() {
  QZ_MultiVarObj* t = GetDocTable();
  // Both pages come forward even if there is no table to show. They sit in different containers,
  // so sheet and graph are visible together.
  CGridViewData* data = GetDataPane(1);
  CGraphView* graph = GetGraphPane(1);
  if (!t) return;
  if (data) data->SetTable(t, graph);
  if (graph) graph->SetTable(t);
}

// Takes ownership of the object: when the document is absent or refuses it, it is deleted here, so
// a caller must not use the pointer afterwards. The second argument is ignored.
void QZ_GeoModelFrame::AddResultObject(QZ_Gmap* object, int) {
  if (!object) return;
  QZ_Doc* d = GetDoc();
  if (!d || !d->AddObject(object)) {
    delete object;
    return;
  }
  // The layers hint goes out before the redraw, so the views hear of the new layer before they are
  // asked to draw it.
  UpdateViews(kHintLayers);
  RedrawPanes();
}

void QZ_GeoModelFrame::OpenEqStatistics(int code) {
  QZ_Doc* d = GetDoc();
  QZ_Mesh* m = d ? d->GetModel() : nullptr;
  QZ_GeoProj* proj = d ? d->GetProjection() : nullptr;
  // A model implies a document, so d needs no further test below; proj may still be null and is
  // tested separately.
  if (!m) return;
  // The statistics (target) layer becomes the current layer.
  QZ_Gmap* target = d->GetTargetPointSet();
  // Falls back on the model's first selected layer; with neither, the current layer stays as it
  // is.
  if (!target) target = m->selectedLayer1;
  if (target) m->currentLayer = target;
  // Other codes only change the current layer; the series and the dialog belong to code 95.
  if (code != 95) return;
  auto* layer = dynamic_cast<QZ_GmapPs*>(m->currentLayer);
  if (!layer || !proj) return;
  // The centre and the polygon in the units the layer's events are held in
  // (catalogues about the map's origin, other point sets about its corner).
  const QZ_LonLat c = proj->GetCentre();
  double centre[2];
  QZ_PointLayerToMap(*layer, *proj, c.lon, c.lat, centre);
  // Stays empty when the document has no polygon, and is passed on in that state.
  std::vector<QZ_PsPoint> polygon;
  if (std::vector<QZ_Vector2D>* lola = d->GetPolygon())
    for (const QZ_Vector2D& p : *lola) {
      double xy[2];
      QZ_PointLayerToMap(*layer, *proj, p.x, p.y, xy);
      polygon.push_back({xy[0], xy[1]});
    }
  // The tidal flag comes from the layer itself here, while the second series below gets 1 only if
  // both layers have it set.
  std::shared_ptr<QZ_PSdata> s1 =
      QZ_SeriesOfPointLayer(*layer, proj, centre[0], centre[1], &polygon, layer->tidalFlag);
  std::shared_ptr<QZ_PSdata> s2;
  // The second series is optional: s2 stays null when the cause layer is missing or is not a point
  // layer, and SetPSdata receives it that way.
  QZ_Gmap* causeLayer = d->GetCausePointSet();
  if (!causeLayer) causeLayer = m->selectedLayer2;
  if (auto* cause = dynamic_cast<QZ_GmapPs*>(causeLayer))
    s2 = QZ_SeriesOfPointLayer(*cause, proj, centre[0], centre[1], &polygon,
                               layer->tidalFlag && cause->tidalFlag ? 1 : 0);
  // Only the first series is counted: 9 events stop here, 10 go on. The model keeps its earlier
  // series, but the current layer has already changed.
  if (s1->GetRowCount() < 10) {
    platform::MessageBox::Show("N<10, further processing is not available !",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  m->SetPSdata(s1, s2);
  // The statistics dialog on the same events, inside the same polygon.
  QZ_OpenStatisticsDialog(*layer, proj, d->GetPolygon(), this);
  ShowStatusText(platform::StrFormat("%d events of %s in the statistics series", s1->GetRowCount(),
                                     layer->GetTitle().c_str()),
                 0);
}

void QZ_GeoModelFrame::RefreshStatistics() { QZ_RefreshStatisticsDialogs(this); }

platform::WebView* QZ_GeoModelFrame::GetHtmlPane(int activate) {
  if (!input_) return nullptr;
  // Called only to switch the tab; the pointer comes from input_, which OnCreateClient stored.
  if (activate) Page(kLowerRight, 0, 1);
  return input_;
}

void QZ_GeoModelFrame::ShowHtmlPane(int invalidate) {
  if (!input_) return;
  Page(kLowerRight, 0, 1);
  if (invalidate) input_->viewport()->update();
}

void QZ_GeoModelFrame::ShowMapOptions(int refresh) {
  CGridViewMapOpt* p = GetMapOptionPage(1);
  // The values are refreshed only on request, but the page is brought forward either way.
  if (p && refresh) p->Map()->ShowValues();
}

CGridViewLayList* QZ_GeoModelFrame::GetLayerListPane() { return GetLayerListPage(1); }

void QZ_GeoModelFrame::ShowLayerOptions(int rebuild) {
  CGridViewLayOpt* p = GetLayerOptionPage(1);
  if (p && rebuild) p->Options()->BuildRows();
}

int QZ_GeoModelFrame::IsOptionPaneMissing() {
  // Also answers 1 before OnCreateClient has run, when the container pointer is still null.
  return !tabs_[kMiddleLeft] || tabs_[kMiddleLeft]->count() == 0 ? 1 : 0;
}

void QZ_GeoModelFrame::SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  // Fills in the rows without switching tabs; SetSectionXY brings the sheet forward itself once
  // the points are set.
  if (CGridViewMapOpt* p = GetMapOptionPage(0)) p->Map()->SetSectionPoints(p0, p1);
}

void QZ_GeoModelFrame::SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1) {
  QZ_Doc* d = GetDoc();
  QZ_GeoProj* proj = d ? d->GetProjection() : nullptr;
  if (!proj) return;
  double a[2], b[2];
  // Each end is converted on its own; a[0] and b[0] hold the longitude, a[1] and b[1] the
  // latitude. Without a projection nothing is changed.
  proj->ToLoLa(p0.x, p0.y, a);
  proj->ToLoLa(p1.x, p1.y, b);
  SetSectionLonLat(QZ_Vector2D(a[0], a[1]), QZ_Vector2D(b[0], b[1]));
  GetMapOptionPage(1);
}

void QZ_GeoModelFrame::ToggleRecord() {
  QZ_GeoModel2Dview* v = Get2DPage(0);
  if (!v) return;
  // The first call starts a recording with an empty text, the next one ends it and copies the
  // text.
  if (v->m_mouseMode != QZ_GeoModel2Dview::kModeRecord) {
    v->m_mouseMode = QZ_GeoModel2Dview::kModeRecord;
    v->m_recordText.clear();
    return;
  }
  v->m_mouseMode = QZ_GeoModel2Dview::kModeNone;
  // Counts carriage returns and appends the number padded to three places: a text holding two of
  // them ends in "  2".
  const int n = int(std::count(v->m_recordText.begin(), v->m_recordText.end(), '\r'));
  // Kept in the frame as well, so LastRecordCopy has the text even if there is no clipboard.
  lastRecord_ = v->m_recordText + platform::StrFormat("%3d", n);
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(lastRecord_));
  v->viewport()->update();
}

void QZ_GeoModelFrame::ToggleSectionMode() {
  QZ_GeoModel2Dview* v = Get2DPage(0);
  if (!v) return;
  // One field holds the mouse mode, so record, section and polygon exclude one another and
  // starting one replaces whichever was on.
  if (v->m_mouseMode == QZ_GeoModel2Dview::kModeSection) {
    v->m_mouseMode = QZ_GeoModel2Dview::kModeNone;
    return;
  }
  v->m_mouseMode = QZ_GeoModel2Dview::kModeSection;
  // Shows the sheet whose section rows SetSectionXY will fill.
  GetMapOptionPage(1);
  QApplication::beep();
}

void QZ_GeoModelFrame::TogglePolygonMode() {
  QZ_GeoModel2Dview* v = Get2DPage(0);
  if (!v) return;
  if (v->m_mouseMode == QZ_GeoModel2Dview::kModePolygon) {
    // Leaving the mode keeps the points, so OpenEqStatistics can use the polygon afterwards.
    v->m_mouseMode = QZ_GeoModel2Dview::kModeNone;
    return;
  }
  v->m_mouseMode = QZ_GeoModel2Dview::kModePolygon;
  GetMapOptionPage(1);
  if (QZ_Doc* d = GetDoc())
    if (std::vector<QZ_Vector2D>* p = d->GetPolygon()) p->clear();
  QApplication::beep();
}

void QZ_GeoModelFrame::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (paths.size() == 1) {
    if (platform::Application* app = platform::Application::Instance())
      app->OpenDocumentFile(paths.front());
    return;
  }
  // The limit is inclusive: 63 files pass, 64 are refused as a whole and none is loaded.
  if (int(paths.size()) > kMaxDroppedFiles) {
    platform::MessageBox::Show("Too many files(>63)",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  QZ_Doc* d = GetDoc();
  QZ_Mesh* m = d ? d->GetModel() : nullptr;
  if (!m) {
    platform::MessageBox::Show("There is no model to add the dropped files to: nothing was added.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  std::string failed;
  int added = 0;
  {
    // The inner block ends the wait object's life before the message box below can open.
    platform::WaitCursor wait;
    for (const std::string& p : paths) {
      if (m->LoadLayerFile(p, true)) {
        ++added;
      } else {
        // The model's message is read right after the failed load, before the next file can
        // replace it.
        failed += "\n" + FileNameOf(p) + ": " +
                  (m->LastMessage().empty() ? std::string("not a layer file") : m->LastMessage());
        platform::Log(platform::LogLevel::Warning, "Dropped file not added: %s", p.c_str());
      }
    }
  }
  // The views are told once after the loop rather than per file, and not at all if nothing was
  // added.
  if (added > 0) {
    UpdateViews(kHintLayers);
    RedrawPanes();
  }
  // With 5 files of which 3 were added the text begins "2 of 5", followed by one line per failed
  // file with its name and reason.
  if (!failed.empty())
    platform::MessageBox::Show(
        platform::StrFormat("%d of %d dropped files could not be added as layers:",
                            int(paths.size()) - added, int(paths.size())) +
            failed,
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void QZ_GeoModelFrame::dragEnterEvent(QDragEnterEvent* e) {
  // Qt delivers no move or drop events to a widget that has not accepted the enter event.
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}
void QZ_GeoModelFrame::dragMoveEvent(QDragMoveEvent* e) {
  // Repeats the test of the enter event, so the answer stays the same while the pointer moves over
  // the frame.
  if (platform::HasLocalFiles(e->mimeData())) e->acceptProposedAction();
}
void QZ_GeoModelFrame::dropEvent(QDropEvent* e) {
  std::vector<std::string> paths;
  // Links that are not local files are dropped from the count: one local file among web links
  // arrives as a single path and opens as a document.
  if (e->mimeData()->hasUrls())
    for (const QUrl& u : e->mimeData()->urls())
      if (u.isLocalFile()) paths.push_back(u.toLocalFile().toStdString());
  // Returns without accepting, so a drop with no local file is not reported to its source as
  // taken.
  if (paths.empty()) return;
  e->acceptProposedAction();
  OnDropFiles(paths);
}
