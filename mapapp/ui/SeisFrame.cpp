// The waveform window of a map document: its panes, its commands and the
// accessors through which the panes find each other.
#include "mapapp/ui/SeisFrame.h"

#include <QApplication>
#include <QSplitter>
#include <QTabWidget>

#include "app/CGraphView.h"
#include "app/GridHostView.h"
#include "app/LunaveApp.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgLoadMultiSta.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/SeisMapView.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSpcView.h"
#include "mapapp/ui/SeisStationGrid.h"
#include "mapapp/ui/SeisTraceView.h"
#include "mapapp/ui/SeisWave3View.h"
#include "mapapp/ui/SeisWaveView.h"
#include "platform/ui/Browser.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/View.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
#include "waveform/WaveData.h"

namespace {
// Builds the waveform window as two columns, each with a fixed pane above a set of tabs, and
// routes the window's commands to them. The panes are created once and kept as plain pointers, and
// the accessors bring a page to the front by its fixed tab number, so the order in which tabs are
// added matters. Data is fetched anew from the active document through its event layer to the
// loaded set, and a missing link gives null. A load ends in OnSetLoaded, which rebuilds the sheet
// and then sends the update hint to the views.
constexpr const char* kSeisFrameFilter =
    "Waveform file(SG2, K-net, W32, WIN, Seed...)|*.dat;*.sg2;*.sgy;*.org;*.ngp;*.txt;*.csv;*.ud;"
    "*.ew;*.ns;*.w32;*.??;*.wav;*.lem;*.wlt;*.evt;*.cnt;*.bin;*.par;*.seed;*.gse;*.sac;*.sacs|"
    "All file(*.*)|*.*||";
}  // namespace

// The handlers are registered before any pane exists, so they look up their pane when the command
// runs and not here.
CSeisFrame::CSeisFrame(QWidget* parent) : QZ_Frame(parent) {
  OnCommand(ID_SEIS_OPEN_WAVE_FILE, [this] { OnOpenWaveFile(); });
  OnCommand(ID_SEIS_REFRESH, [this] { OnRefresh(); });
  OnCommand(ID_SEIS_LOAD_WIN_FILES, [this] { OnLoadWinFiles(); });
  OnCommand(ID_SEIS_HELP_HOME, [this] { OnHelpHome(); });
  // About with the waveform window active: its page, in the browser.
  OnCommand(platform::ID_APP_ABOUT, [this] { OnAppAbout(); });
  // The "&Spectrum" popup acts on the "Spectrum" page and shows it.
  for (int id : {int(ID_SEIS_SPECTRUM), int(ID_SEIS_FITTING), int(ID_SEIS_CREATE_FILTER)}) {
    // The id is captured by value, so each of the three handlers keeps its own. The page is
    // brought to the front before the command runs on it.
    OnCommand(id, [this, id] {
      if (CSpcView* v = GetSpectrumPane(1)) v->RunCommand(id);
    });
    OnUpdateCommand(id, [this, id](platform::CmdUI& ui) {
      ui.Enable(spectrum_ != nullptr);
      // Exactly one of the two modes carries the check mark. In mode 1 "Fitting" compares true
      // with true and is checked, while "Spectrum" compares true with false; in another mode it is
      // the reverse.
      if (id != ID_SEIS_CREATE_FILTER && spectrum_)
        ui.SetCheck((spectrum_->Mode() == 1) == (id == ID_SEIS_FITTING) ? 1 : 0);
    });
  }
}

// Defined here because the header only declares CDlgStation, and deleting the owned dialog needs
// the complete type.
CSeisFrame::~CSeisFrame() = default;

// Stops with false at the first view that cannot be created. The remaining pane pointers then stay
// null, which is why the accessors test the tab widgets before switching pages.
bool CSeisFrame::OnCreateClient(platform::CreateContext& ctx) {
  // The left column starts at half the main window's client width.
  platform::Application* app = platform::Application::Instance();
  QWidget* mainWindow = app ? app->GetMainFrame() : nullptr;
  const int width = mainWindow ? mainWindow->width() : 1000;
  main_ = new QSplitter(Qt::Horizontal, this);
  main_->setObjectName(QStringLiteral("SeisMainSplitter"));
  left_ = new QSplitter(Qt::Vertical, main_);
  right_ = new QSplitter(Qt::Vertical, main_);
  // The trace strip above the left pages, the sheet above the right ones.
  trace_ = static_cast<CTraceView*>(CreateView(ctx, [] { return new CTraceView(); }));
  if (!trace_) return false;
  left_->addWidget(trace_);
  // A widget created with a splitter as its parent is appended to it, so the tabs land below the
  // trace strip added just before. PaneCount relies on the tabs being a child of the splitter.
  leftTabs_ = new QTabWidget(left_);
  leftTabs_->setObjectName(QStringLiteral("SeisLeftTabs"));
  leftTabs_->setTabPosition(QTabWidget::South);
  // The sheet is the frame's first view.
  sheet_ = static_cast<CGridSeisView*>(CreateView(ctx, [] { return new CGridSeisView(); }));
  if (!sheet_) return false;
  right_->addWidget(sheet_);
  rightTabs_ = new QTabWidget(right_);
  rightTabs_->setObjectName(QStringLiteral("SeisRightTabs"));
  rightTabs_->setTabPosition(QTabWidget::South);

  waves_ =
      static_cast<mapwave::CWaveView*>(CreateView(ctx, [] { return new mapwave::CWaveView(); }));
  wave3_ =
      static_cast<mapwave::CWave3View*>(CreateView(ctx, [] { return new mapwave::CWave3View(); }));
  graph_ = static_cast<CGraphView*>(CreateView(ctx, [] { return new CGraphView(); }));
  out_ = static_cast<CGridViewData*>(CreateView(ctx, [] { return new CGridViewData(); }));
  if (!waves_ || !wave3_ || !graph_ || !out_) return false;
  // These three get the numbers 0, 1 and 2 that GetWavesPane, GetWave3Pane and GetGraphPane switch
  // to; a tab inserted between them would shift those numbers.
  leftTabs_->addTab(waves_, QStringLiteral("Waves"));
  leftTabs_->addTab(wave3_, QStringLiteral("Wave3"));
  leftTabs_->addTab(graph_, QStringLiteral("X-Ys graph"));
  spectrum_ = static_cast<CSpcView*>(CreateView(ctx, [] { return new CSpcView(); }));
  if (!spectrum_) return false;
  rightTabs_->addTab(spectrum_, QStringLiteral("Spectrum"));
  map_ = static_cast<CMapView*>(CreateView(ctx, [] { return new CMapView(); }));
  if (!map_) return false;
  rightTabs_->addTab(map_, QStringLiteral("Map"));
  auto* hints = new platform::WebView();
  hints->setObjectName(QStringLiteral("SeisHints"));
  // No member keeps this page: HintsPane finds it as right tab 2, so it has to be added third,
  // before the output sheet at 3.
  rightTabs_->addTab(hints, QStringLiteral("Hints"));
  rightTabs_->addTab(out_, QStringLiteral("Out:sheet"));
  leftTabs_->setCurrentIndex(0);
  rightTabs_->setCurrentIndex(0);
  // The right part takes the remainder, so an odd width loses nothing: 1001 splits into 500 and
  // 501.
  main_->setSizes({int(width * 0.5), width - int(width * 0.5)});
  left_->setSizes({100, 600});
  right_->setSizes({400, 300});
  setWidget(main_);
  // References of the sheet and the views open under the web base address.
  SetReferenceFolder(CLunaveApp::WebBaseAddress());
  return true;
}

// Null when no document is active or the active one is of another type; callers test for it.
QZ_Doc* CSeisFrame::GetDoc() { return dynamic_cast<QZ_Doc*>(GetActiveDocument()); }

CTerrovaDoc* CSeisFrame::MapDoc() const { return dynamic_cast<CTerrovaDoc*>(GetActiveDocument()); }

QZ_GmapSeisEvt* CSeisFrame::EventLayer() const {
  CTerrovaDoc* doc = MapDoc();
  return doc ? doc->SeismicEventLayer() : nullptr;
}

QZ_WaveData* CSeisFrame::WaveData() const {
  QZ_GmapSeisEvt* layer = EventLayer();
  return layer ? layer->GetWaveData() : nullptr;
}

void CSeisFrame::UpdateViews(long hint) {
  if (auto* doc = GetDoc()) doc->UpdateAllViews(nullptr, hint);
}

// A non-zero argument also shows the page; the pane is returned either way. The other pane
// accessors work alike.
CGraphView* CSeisFrame::GetGraphPane(int activate) {
  if (activate && leftTabs_) leftTabs_->setCurrentIndex(2);
  return graph_;
}

QZ_MultiVarObj* CSeisFrame::GetDocTable() {
  QZ_Doc* doc = GetDoc();
  return doc ? doc->GetTable() : nullptr;
}

// Shows the table as numbers on the right and as a graph on the left at once. Without a table no
// page is switched.
void CSeisFrame::ShowTable() {
  QZ_MultiVarObj* table = GetDocTable();
  if (!table) return;
  if (CGridViewData* sheet = GetOutSheetPane(1)) sheet->SetTable(table, graph_);
  if (CGraphView* graph = GetGraphPane(1)) graph->SetTable(table);
}

mapwave::CWaveView* CSeisFrame::GetWavesPane(int activate) {
  if (activate && leftTabs_) leftTabs_->setCurrentIndex(0);
  return waves_;
}

mapwave::CWave3View* CSeisFrame::GetWave3Pane(int activate) {
  if (activate && leftTabs_) leftTabs_->setCurrentIndex(1);
  return wave3_;
}

CGridViewData* CSeisFrame::GetOutSheetPane(int activate) {
  if (activate && rightTabs_) rightTabs_->setCurrentIndex(3);
  return out_;
}

CSpcView* CSeisFrame::GetSpectrumPane(int activate) {
  if (activate && rightTabs_) rightTabs_->setCurrentIndex(0);
  return spectrum_;
}

CMapView* CSeisFrame::GetMapPane(int activate) {
  if (activate && rightTabs_) rightTabs_->setCurrentIndex(1);
  return map_;
}

void CSeisFrame::ShowRightPage(int index) {
  if (rightTabs_ && index >= 0 && index < rightTabs_->count()) rightTabs_->setCurrentIndex(index);
}

// Each splitter also counts its tab widget, hence the minus one: 1 + 3 on the left and 1 + 4 on
// the right make nine.
int CSeisFrame::PaneCount() const {
  return (left_ ? left_->count() - 1 : 0) + (leftTabs_ ? leftTabs_->count() : 0) +
         (right_ ? right_->count() - 1 : 0) + (rightTabs_ ? rightTabs_->count() : 0);
}

// A path passed in skips the file dialog. A path still empty after the dialog means it was
// cancelled, and nothing is touched.
void CSeisFrame::OnOpenWaveFile(std::string path) {
  if (path.empty()) path = platform::FileDialog::AskOpen("Open Waveform Data", kSeisFrameFilter);
  if (path.empty()) return;
  // As the main frame's command: linked to an event; this window is open.
  if (CTerrovaDoc* doc = MapDoc()) doc->LoadWaveformData(path, 1);
  // The sheet and the panes follow whatever the load reported.
  OnSetLoaded();
}

// The loaded hint 0x1f0000 joins the bits from trace to map but not the sheet's 0x8000, so
// OnSetLoaded and OnReactivate call the sheet directly before coming here.
void CSeisFrame::OnRefresh() { UpdateViews(kSeisHintLoaded); }

QWidget* CSeisFrame::HintsPane() const { return rightTabs_ ? rightTabs_->widget(2) : nullptr; }

bool CSeisFrame::OnLoadWinFiles() {
  QZ_GmapSeisEvt* layer = EventLayer();
  CDlgLoadMultiSta dlg(this);
  if (layer) dlg.m_topFolder = layer->templ.winFolder;
  // The dialog opens even without an event layer; the message about the missing layer comes only
  // after OK.
  if (dlg.DoModal() != platform::IDOK) return false;
  if (!layer) {
    platform::MessageBox::Show("The map has no seismic event layer for the waveforms.");
    return false;
  }
  // Stored before the load, so the chosen folder is offered again even when nothing could be read.
  layer->templ.winFolder = dlg.m_topFolder;
  const int traces = layer->LinkWaveformsToEvent(dlg.LoadText(), 1023, 0, 1);
  if (traces <= 0) {
    // The layer's own error text is preferred; the general sentence stands in when it left none.
    platform::MessageBox::Show(layer->LastError().empty() ? "No WIN file was read."
                                                          : layer->LastError());
    return false;
  }
  OnSetLoaded();
  return true;
}

void CSeisFrame::OnHelpHome() {
  platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + "index.html");
}

void CSeisFrame::OnAppAbout() { OpenReference(kSeisAboutPage, 0); }

CDlgStation* CSeisFrame::ShowStationDialog() {
  // The old dialog is destroyed before the new one is made, so two never exist together. A pointer
  // returned by an earlier call is invalid from here on.
  station_.reset();
  auto dialog = std::make_unique<CDlgStation>();
  dialog->showNormal();
  dialog->raise();
  dialog->Grid()->Setup(this);
  station_ = std::move(dialog);
  return station_.get();
}

CGridSeis* CSeisFrame::GetSheet() const { return sheet_ ? sheet_->Sheet() : nullptr; }

// The sheet is rebuilt first, so it already shows the new set when the other panes are told to
// update.
void CSeisFrame::OnSetLoaded() {
  if (CGridSeis* sheet = GetSheet()) sheet->RebuildSheets();
  OnRefresh();
}

// Lighter than OnSetLoaded: only the sheet's template section is built again, while the panes get
// the same hint.
void CSeisFrame::OnReactivate() {
  if (CGridSeis* sheet = GetSheet()) sheet->BuildTemplateSection(true);
  OnRefresh();
}
