/*
 * Runs the map program's main window: it builds the menus and tool bar, binds commands to the
 * application object and to dialogs, and takes in files that are dropped, handed over by another
 * copy or chosen by the user. Waveform files and folders go through one loader, which uses the
 * active map or has a new one made and then shows the document's single waveform window. Other
 * files are added to the active map or opened as documents. While the frame lives, the documents
 * report drawing progress and start their long tasks through functions it installed, and its
 * destructor takes these back.
 */
#include "mapapp/ui/MapMainFrm.h"

#include <QComboBox>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/Looks.h"
#include "app/LunaveApp.h"
#include "app/QZ_MultiDocTemplate.h"
#include "mapapp/BaseMap.h"
#include "mapapp/FileKinds.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapSpaceTimeFiles.h"
#include "mapapp/ui/DlgDem2Lem.h"
#include "mapapp/ui/DlgLoadMultiSta.h"
#include "mapapp/ui/DlgRename.h"
#include "mapapp/ui/DlgXyz2Lem.h"
#include "mapapp/ui/MapView.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/GmapSeisEvt.h"
#include "waveform/WaveData.h"
#include "platform/FileHandOver.h"
#include "platform/Log.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/Browser.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/ChildFrame.h"

using platform::MenuItem;

namespace {
// The map program's look commands and the looks they choose.
const std::vector<QZ_LookCommand>& LookCommands() {
  // One table serves both the look handler and the View menu, so an entry added here reaches both.
  // It is static because a reference to it is returned.
  static const std::vector<QZ_LookCommand> commands = {
      {ID_MAP_LOOK_WIN_XP, ID_VIEW_APPLOOK_WIN_XP},
      {ID_MAP_LOOK_WINDOWS, ID_VIEW_APPLOOK_WIN_2000},
      {ID_MAP_LOOK_VS_2005, ID_VIEW_APPLOOK_VS_2005},
      {ID_MAP_LOOK_OFF_XP, ID_VIEW_APPLOOK_OFF_XP},
      {ID_MAP_LOOK_OFF_2007_SILVER, ID_VIEW_APPLOOK_OFF_2007_SILVER},
      {ID_MAP_LOOK_OFF_2007_BLUE, ID_VIEW_APPLOOK_OFF_2007_BLUE},
      {ID_MAP_LOOK_OFF_2007_BLACK, ID_VIEW_APPLOOK_OFF_2007_BLACK},
      {ID_MAP_LOOK_OFF_2007_AQUA, ID_VIEW_APPLOOK_OFF_2007_AQUA},
      {ID_MAP_LOOK_OFF_2003, ID_VIEW_APPLOOK_OFF_2003},
  };
  return commands;
}
}  // namespace

// The app must not be null and must outlive the frame: looks_ is given the address of its appLook,
// and the command handlers call it through app_.
CMapMainFrame::CMapMainFrame(CLunavex_MapApp* app)
    : app_(app),
      looks_(LookCommands(), ID_MAP_LOOK_FIRST, ID_MAP_LOOK_LAST, ID_MAP_LOOK_VS_2005,
             &app->appLook) {
  setObjectName(QStringLiteral("MapMainFrame"));
  // The stored look; 6250 when there is none.
  looks_.ReadSetting();
  // The commands below are bound here, but menus, tool bar and the sinks for reports wait for
  // OnCreate.
  looks_.Install(this);
  QZ_InstallWindowsCommand(this, ID_MAP_WINDOWS);
  QZ_InstallCustomizeCommand(this, ID_MAP_CUSTOMIZE);
  AddUtilityCommands();
  OnCommand(ID_MAP_FILES_SUPPORTED,
            [] { platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + "Lunavex_Files.pdf"); });
  OnCommand(ID_FILE_EMPTY_WORLD, [this] { app_->OpenEmptyWorld(); });
  OnCommand(ID_MAP_LOAD_WAVE_FOLDER, [this] { OnLoadWaveformFolder(""); });
  OnCommand(ID_MAP_LOAD_WIN_FILES, [this] { OnLoadWinFiles(); });
  OnCommand(ID_MAP_OPEN_WAVE_FILE, [this] { OnOpenWaveFile(""); });
  OnCommand(ID_FILE_FRACTAL_WORLD, [this] { app_->OpenFractalWorld(); });
  OnCommand(ID_FILE_LESSONS, [this] { app_->OpenLessons(); });
  // The id is captured by value, since each handler runs long after the loop variable is gone.
  for (int id : {ID_FILE_FRACTAL_TERRAIN_H2, ID_FILE_FRACTAL_TERRAIN_H8})
    OnCommand(id, [this, id] { app_->OpenFractalTerrain(id); });
  OnCommand(ID_FILE_NEW_MAP_CHOICE, [this] { app_->OpenNewMapChoice(); });
  for (int id : {ID_FILE_ONLINE_WORLD, ID_FILE_ONLINE_ASIA, ID_FILE_ONLINE_CHINA,
                 ID_FILE_ONLINE_JAPAN, ID_FILE_ONLINE_SICHUAN})
    OnCommand(id, [this, id] { app_->OpenOnlineMap(id); });
  OnCommand(ID_MAP_DEM2LEM, [this] {
    CDlgDEM2LEM dlg(this);
    dlg.DoModal();
  });
  OnCommand(ID_MAP_FILE_UTILITIES, [this] {
    CDlgRename dlg(this);
    dlg.DoModal();
  });
  OnCommand(ID_MAP_XYZ2LEM, [this] {
    // The help page is opened before the dialog because DoModal returns only when the dialog has
    // been closed.
    platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + CDlgXYZ2LEM::kHelpPage);
    CDlgXYZ2LEM dlg(this);
    dlg.DoModal();
  });
  OnCommand(ID_MAP_HOME,
            [] { platform::OpenInBrowser(CLunaveApp::WebBaseAddress() + "index.html"); });
  // About with no map frame active: the credit text in the info window.
  OnCommand(platform::ID_APP_ABOUT,
            [this] { app_->ShowInfoWindow(CLunavex_MapApp::CreditText(), std::string()); });
}

namespace {
// The main frame that receives the renderings' reports.
CMapMainFrame* g_reportFrame = nullptr;
}  // namespace

// The sinks capture this frame, so they must be removed before it goes, or a later report would
// call into a destroyed object. The comparison leaves them alone when another frame has installed
// its own since.
CMapMainFrame::~CMapMainFrame() {
  if (g_reportFrame == this) {
    CTerrovaDoc::SetProgressSink(nullptr);
    CTerrovaDoc::SetJobStarter(nullptr);
    g_reportFrame = nullptr;
  }
}

MenuItem CMapMainFrame::UtilityMenu() {
  return MenuItem::Popup("&Utility",
                         {
                             MenuItem::Command(ID_MAP_XYZ2LEM, "XYZ->LEM"),
                             MenuItem::Command(ID_MAP_DEM2LEM, "DEM(GSI)->LEM"),
                             MenuItem::Command(ID_MAP_PART_GRD, "Parting large GRD file"),
                             MenuItem::Command(ID_MAP_FILE_UTILITIES, "File utilities..."),
                             MenuItem::Popup(
                                 "&Advaced",
                                 {MenuItem::Command(ID_MAP_CORRELATION_INTEGRAL,
                                                    "Correlation Int. of point objects"),
                                  MenuItem::Command(ID_MAP_BOX_COUNTING, "N-r of Line Objects"),
                                  MenuItem::Command(ID_MAP_GAP_DISTRIBUTION, "D-r of Line Objects"),
                                  MenuItem::Command(ID_MAP_PALETTE_STATISTICS, "Statistics"),
                                  MenuItem::Popup("Mozaic",
                                                  {MenuItem::Command(ID_MAP_MOSAIC_2, "2"),
                                                   MenuItem::Command(ID_MAP_MOSAIC_4, "4"),
                                                   MenuItem::Command(ID_MAP_MOSAIC_8, "8"),
                                                   MenuItem::Command(ID_MAP_MOSAIC_16, "16"),
                                                   MenuItem::Command(ID_MAP_MOSAIC_32, "32"),
                                                   MenuItem::Command(ID_MAP_MOSAIC_64, "64")})}),
                             MenuItem::Separator(),
                             MenuItem::Command(ID_MAP_SACS_TO_GSE, "SACs to GSE(2.1).."),
                             MenuItem::Command(ID_MAP_SACS_TO_WIN, "SACs to Win.."),
                             MenuItem::Command(ID_MAP_SACS_TO_WIN32, "SACs to Win32.."),
                             MenuItem::Command(ID_MAP_SACS_TO_SACEX, "SACs to SACex"),
                             MenuItem::Command(ID_MAP_SEED_TO_GSE, "SEED to GSE(2.1).."),
                             MenuItem::Command(ID_MAP_SEED_TO_WIN, "SEED to Win.."),
                             MenuItem::Command(ID_MAP_SEED_TO_WIN32, "SEED to Win32.."),
                             MenuItem::Command(ID_MAP_SEED_TO_SAC, "SEED to SAC.."),
                         });
}

// Builds the whole menu bar as a value; OnCreate hands it to SetMainMenu. An entry carries only a
// command id here, so what it does is decided by whoever handles that id, such as this frame's
// constructor.
std::vector<MenuItem> CMapMainFrame::MainMenu() {
  const MenuItem move =
      MenuItem::Popup("Move", {MenuItem::Command(ID_MAP_MOVE_DEFAULT, "Default")});
  return {
      MenuItem::Popup(
          "&File",
          {
              MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N", "Create an empty map"),
              MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O", "Open a map file"),
              MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S", "Save the map file"),
              MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As...", {},
                                "Save the map file under a new name"),
              MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"),
              MenuItem::Separator(),
              MenuItem::Command(ID_FILE_EMPTY_WORLD, "Empty World", {},
                                "A new map of the whole world"),
              MenuItem::Command(ID_FILE_FRACTAL_WORLD, "&Fractal World", "Ctrl+F",
                                "A new fractal world map"),
              MenuItem::Command(ID_FILE_NEW_MAP_CHOICE, "Empty map or online data base... ", {},
                                "A new empty, fractal or listed map"),
              MenuItem::Command(ID_FILE_LESSONS, "Lessens of statistics"),
              MenuItem::Command(ID_FILE_FRACTAL_TERRAIN_H2, "Fractal Terrain (H=0.2)"),
              MenuItem::Command(ID_FILE_FRACTAL_TERRAIN_H8, "Fractal Terrain (H=0.8)"),
              MenuItem::Command(ID_MAP_SAVE_TERRAIN_LEM, "Save Terrain to LEM"),
              MenuItem::Command(ID_MAP_ADD_FOLDER, "Add a folder"),
              MenuItem::Popup("Online maps",
                              {MenuItem::Command(ID_FILE_ONLINE_WORLD, "云端: Our World"),
                               MenuItem::Command(ID_FILE_ONLINE_ASIA, "云端: Our Asia"),
                               MenuItem::Command(ID_FILE_ONLINE_CHINA, "云端: Our China"),
                               MenuItem::Command(ID_FILE_ONLINE_JAPAN, "云端: Our Japan"),
                               MenuItem::Command(ID_FILE_ONLINE_SICHUAN, "云端: Our Sichuan")}),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_FILE_MRU_FILE1, "Recent File"),
              MenuItem::Separator(),
              MenuItem::Command(platform::ID_APP_EXIT, "E&xit"),
          }),
      MenuItem::Popup(
          "&Map",
          {
              MenuItem::Command(ID_MAP_ADD_LAYER, "&Add layers...", "Ctrl+L",
                                "Add files as layers of the map"),
              MenuItem::Command(ID_MAP_ADD_ITEM, "&Add a map item"),
              MenuItem::Command(ID_MAP_ADD_TERRAIN_FOLDER, "Add an local folder to &Terrain layer"),
              MenuItem::Command(ID_MAP_ADD_BASE_IMAGE_FOLDER,
                                "Add an local folder to &Base Image layer"),
              MenuItem::Popup("DLG option",
                              {MenuItem::Command(ID_MAP_DLG_HATCHING, "Hatching"),
                               MenuItem::Command(ID_MAP_DLG_PATTERN, "Pattern"),
                               MenuItem::Command(ID_MAP_DLG_HATCHING_PATTERN, "Hatching+pattern"),
                               MenuItem::Separator(), MenuItem::Command(ID_MAP_DLG_LINE, "Line"),
                               MenuItem::Command(ID_MAP_DLG_AREA, "Area"),
                               MenuItem::Command(ID_MAP_DLG_AREA_LINE, "Area+Line")}),
              MenuItem::Command(ID_MAP_PHOTO_INDEX, "Index photoes in a folder"),
              MenuItem::Command(ID_MAP_HTML_PAGES, "Create HTML Pages"),
              MenuItem::Popup("ImageViwer files for all meshes of the MaskImage",
                              {MenuItem::Command(ID_MAP_MESH_PAGES, "Htm files"),
                               MenuItem::Command(ID_MAP_MESH_VIEWER_PAGES, "Htm files(ImageViewer)"),
                               MenuItem::Command(ID_MAP_MESH_GIFS, "GIF files"),
                               MenuItem::Command(ID_MAP_MESH_JPGS, "JPG files")}),
              MenuItem::Command(ID_MAP_COULOMB_PROJECT, "Create Lunavex_CFS <XML> file"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_ZOOM_IN, "Zoom &in", "Ctrl++"),
              MenuItem::Command(ID_MAP_ZOOM_OUT, "Zoom &out", "Ctrl+-"),
              MenuItem::Command(ID_MAP_ZOOM_FIT, "&Whole map", "Ctrl+0"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_LAYER_UP, "Layer &up", "Alt+Up"),
              MenuItem::Command(ID_MAP_LAYER_DOWN, "Layer &down", "Alt+Down"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_RECORD, "Record"),
              MenuItem::Command(ID_MAP_POLYGON, "Polygen mode"),
              MenuItem::Command(ID_MAP_ADD_OBJECT, "Add object"),
              MenuItem::Command(ID_MAP_SECTION, "Define section"),
              MenuItem::Command(ID_MAP_SAVE_SPACETIME_LEM, "Save space-time distribution (LEM)...",
                                {}, "The statistics series' event pairs as a LEM grid"),
              MenuItem::Command(ID_MAP_SAVE_SPACETIME_PS0, "Save space-time rate table (PS0)...",
                                {}, "The space-time correlation's rates as a PSDATA01 table"),
              move,
              MenuItem::Command(ID_MAP_REFRESH, "Refresh the map"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_SHOW_NORMAL, "Show normal image"),
              MenuItem::Command(ID_MAP_SHOW_PROCESSED, "Show masked/shaded/3D image"),
              MenuItem::Command(ID_MAP_SMOOTH_TERRAIN, "Smooth Terrain Layer"),
              MenuItem::Command(ID_MAP_PLAYBACK, "Play back", {},
                                "Play the selected catalogue layer's events back"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_COPY_DIB, "Copy as DIB"),
              MenuItem::Command(ID_MAP_COPY_EMF, "Copy as EMF"),
              MenuItem::Command(ID_MAP_SAVE_PICTURE, "&Save as BMP/WMF/EMF file"),
              MenuItem::Command(ID_MAP_COPY_INFO, "Copy Info"),
              MenuItem::Command(ID_MAP_COPY_DIB8, "Copy as 8bit DIB"),
              MenuItem::Command(ID_MAP_TEXT_FONT, "Text Font..."),
              MenuItem::Command(ID_MAP_LOAD_AW3D30, "Load AW3D30 DSM (30m DEM)"),
              MenuItem::Separator(),
              MenuItem::Command(ID_MAP_EQ_STATISTICS, "&Earthquake statistics...", {},
                                "Statistics of the selected catalogue layer's events"),
              MenuItem::Separator(),
              MenuItem::Popup("&Seismic netWork", {MenuItem::Command(ID_MAP_LOAD_WAVE_FOLDER,
                                                                     "Load Waveform folder...")}),
              MenuItem::Command(ID_MAP_OPEN_WAVE_FILE, "Open a Wavefile (.evt, .sg2, ...)"),
          }),
      MenuItem::Popup("&View", {MenuItem::Command(platform::ID_VIEW_TOOLBAR, "&Toolbar"),
                                MenuItem::Command(ID_MAP_CUSTOMIZE, "Customize..."),
                                MenuItem::Command(platform::ID_VIEW_STATUS_BAR, "&Status Bar"),
                                QZ_FrameLooks::Menu(LookCommands()), MenuItem::Separator(),
                                MenuItem::Command(ID_MAP_WINDOWS, "&Windows...")}),
      MenuItem::Popup(
          "&Seismic netWork",
          {MenuItem::Command(ID_SEIS_OPEN_WAVE_FILE, "Open a Wavefile (.evt, .sg2, ...)"),
           MenuItem::Command(ID_SEIS_LOAD_WIN_FILES, "Load WIN files")}),
      MenuItem::Popup("&Spectrum", {MenuItem::Command(ID_SEIS_SPECTRUM, "Spectrum "),
                                    MenuItem::Command(ID_SEIS_FITTING, "Fitting"),
                                    MenuItem::Command(ID_SEIS_CREATE_FILTER, "Create filter")}),
      UtilityMenu(),
      MenuItem::Popup("&Help",
                      {MenuItem::Command(ID_MAP_HOME, "&Home of Lunavex"),
                       MenuItem::Command(ID_MAP_FILES_SUPPORTED, "Files supported by Lunavex_Map"),
                       MenuItem::Command(ID_MAP_HELP_TEST, "Test"),
                       MenuItem::Command(platform::ID_APP_ABOUT, "&About Lunavex_Map...")}),
  };
}

namespace {
// A combo box that asks to be refilled each time its list opens.
class RefillingCombo : public QComboBox {
public:
  std::function<void()> beforePopup;
  // The refill comes before the base class opens the list, so that the popup already shows the
  // entries of the map active at that moment.
  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};
}  // namespace

// Lists the zoom levels of the active map, one entry per level from FirstLevel to LastLevel. The
// entry index is therefore the level less FirstLevel: with a first level of 3 and a current level
// of 7, entry 4 is selected. OnZoomListChosen adds the first level back.
void CMapMainFrame::FillZoomList() {
  if (!zoomList_) return;
  // Keeps clearing, filling and selecting from sending out index changes as if the user had made
  // them.
  const QSignalBlocker block(zoomList_);
  zoomList_->clear();
  auto* doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument());
  CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  // The list was cleared before this test, so it stays empty when the active document is no map
  // instead of showing the levels of the last one.
  if (!bm) return;
  for (int k = bm->FirstLevel(); k <= bm->LastLevel(); ++k) {
    zoomList_->addItem(QString::fromStdString(CTerrovaView::ZoomEntryText(k, bm->Row(k).span)));
  }
  zoomList_->setCurrentIndex(bm->CurrentLevel() - bm->FirstLevel());
}

// Turns the entry index back into a level: entry 4 with a first level of 3 goes to level 7. Both
// the active child and its document must be of the map kind, and an index below 0 (no entry) is
// ignored.
void CMapMainFrame::OnZoomListChosen(int index) {
  auto* frame = dynamic_cast<CGmapFrame*>(ActiveChild());
  auto* doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument());
  if (!frame || !doc || !doc->GetBaseMap() || index < 0) return;
  frame->GoToZoomLevel(index + doc->GetBaseMap()->FirstLevel());
  frame->GetMapPane(true);
}

// Sets up the window after construction; false only when the tool bar cannot be made. By then the
// look and menu are set, but nothing has been installed in the documents and no handed-over files
// are listened for.
bool CMapMainFrame::OnCreate(const std::string& handOverTitle) {
  resize(1200, 850);
  OnApplicationLook(app_->appLook);
  SetMainMenu(MainMenu());
  // The style is fetched after the look has been applied, so the standard icons come from the
  // style then in force.
  QStyle* st = style();
  SetCommandIcon(platform::ID_FILE_NEW, st->standardIcon(QStyle::SP_FileIcon));
  SetCommandIcon(platform::ID_FILE_OPEN, st->standardIcon(QStyle::SP_DialogOpenButton));
  SetCommandIcon(platform::ID_FILE_SAVE, st->standardIcon(QStyle::SP_DialogSaveButton));
  QToolBar* bar = CreateToolBar(
      "Standard", {platform::ID_FILE_NEW, platform::ID_FILE_OPEN, platform::ID_FILE_SAVE, 0,
                   ID_MAP_ADD_LAYER, ID_MAP_ZOOM_IN, ID_MAP_ZOOM_OUT, ID_MAP_ZOOM_FIT});
  if (!bar) return false;
  {
    auto* combo = new RefillingCombo();
    combo->setObjectName(QStringLiteral("ZoomList"));
    combo->setToolTip(QStringLiteral("Zoom list"));
    combo->beforePopup = [this] { FillZoomList(); };
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so selecting
    // the current level in FillZoomList does not zoom the map.
    connect(combo, &QComboBox::activated, this, [this](int i) { OnZoomListChosen(i); });
    // The tool bar takes ownership of the combo box; zoomList_ only refers to it.
    bar->addWidget(combo);
    zoomList_ = combo;
  }
  {
    auto* combo = new QComboBox();
    combo->setObjectName(QStringLiteral("ViewPattern"));
    combo->setToolTip(QStringLiteral("Quick change of view pattern"));
    combo->addItems(
        {QStringLiteral("Half"), QStringLiteral("Map large"), QStringLiteral("Map small")});
    combo->setCurrentIndex(0);  // the frame's panes start halved
    // The index is not passed on, only the command. Choosing the entry already shown sends it too,
    // so a pattern can be applied again. Nothing happens when the active child is no map frame.
    connect(combo, &QComboBox::activated, this, [this](int) {
      if (auto* frame = dynamic_cast<CGmapFrame*>(ActiveChild()))
        frame->OnCmdMsg(ID_MAP_VIEW_PATTERN);
    });
    bar->addWidget(combo);
    viewPatternList_ = combo;
  }
  CreateStatusBar(3);
  // The sinks belong to the document class, not to one document, so the last frame that came here
  // receives the reports of all maps. The pointer tells the destructor whether they are still its
  // own.
  g_reportFrame = this;
  CTerrovaDoc::SetProgressSink(
      [this](int value, const std::string& text) { ShowRenderReport(value, text); });
  // The documents' long tasks on the worker thread, the done part on this
  // thread while the map's frame is still there.
  CTerrovaDoc::SetJobStarter([this](const std::string& what,
                                    std::function<void(platform::JobControl&)> work,
                                    std::function<void(bool, const std::string&)> done) {
    // The job's outcome is reduced to the two values the documents expect, the stopped flag and
    // the error text. The child active at the start is passed as the job's window.
    return platform::BackgroundJob::Start(
        what, std::move(work),
        [done](const platform::JobOutcome& o) { done(o.stopped, o.error); }, ActiveChild());
  });
  // The sender hears that the file was taken before it is added (or
  // opened): adding may ask the user, and what fails is said here.
  handOver_ = std::make_unique<platform::FileHandOver>(
      [this](const std::string& path) { ReceiveFile(path); });
  handOver_->Listen(handOverTitle);  // a second copy of the program does not receive
  SetAppTitle("Lunavex_Map");
  return true;
}

void CMapMainFrame::OnApplicationLook(int id) { looks_.Apply(this, id); }

// Takes in one file handed over by another program. Returns 0 when it was refused, 1 when it was
// added to the active map and 2 when it was opened as a document of its own because no map was
// active.
int CMapMainFrame::ReceiveFile(const std::string& path) {
  if (auto* doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument())) {
    if (!doc->AddFile(path, 0)) return 0;
    doc->SetModifiedFlag(true);
    // Taking the request also clears it. A file that brought waveforms is shown in the waveform
    // window, and the map panes are left as they are; the result is 1 even if that window could
    // not be made, since the file has been added.
    if (doc->TakeWaveWindowRequest()) {
      if (CSeisFrame* frame = OpenSeisFrame(doc)) frame->OnSetLoaded();
      return 1;
    }
    // The frame shows the rebuilt layer tree and the 2-D map.
    if (auto* frame = dynamic_cast<CGmapFrame*>(ActiveChild())) {
      frame->GetTreePane(true);
      frame->GetMapPane(true);
    }
    doc->UpdateAllViews(nullptr, kMapHintAddedFile);
    return 1;
  }
  return app_->OpenDocumentFile(path) ? 2 : 0;
}

// Only 1 to 99 count as progress: 42 shows "42 %" in pane 2. Any other value, such as 0 or 100,
// ends the report and empties both the text and the percentage.
void CMapMainFrame::SetProgress(int value) {
  if (value >= 1 && value <= 99) {
    SetStatusText(2, std::to_string(value) + " %");
  } else {
    SetStatusText(0, "");
    SetStatusText(2, "");
  }
}

// Receives the renderings' reports: a text that is not empty goes to pane 0 and its value is
// ignored, while an empty text means that the value is a percentage.
void CMapMainFrame::ShowRenderReport(int value, const std::string& text) {
  if (CTerrovaView::PaintDepth() == 0) {
    if (!text.empty())
      SetStatusText(0, text);
    else
      SetProgress(value);
    return;
  }
  // A map view is being painted at this point, so the same texts go through SetStatusTextLater
  // rather than changing the status bar in the middle of the paint. The cases must match those of
  // SetProgress, with 1 to 99 shown and the rest clearing both panes.
  if (!text.empty()) {
    SetStatusTextLater(0, text);
  } else if (value >= 1 && value <= 99) {
    SetStatusTextLater(2, std::to_string(value) + " %");
  } else {
    SetStatusTextLater(0, "");
    SetStatusTextLater(2, "");
  }
}

void CMapMainFrame::SendPosition(double, double) {
  platform::MdiChildFrame* child = ActiveChild();
  if (!child || !child->GetActiveDocument()) platform::MessageBox::Show("Command failed.");
}

// Returns the number of traces in the document's waveform set. 0 therefore means either that
// loading failed or that the document holds no set or an empty one.
int CMapMainFrame::LoadWaveFile(const std::string& path) {
  CTerrovaDoc* doc = LoadWaveformPath(path);
  if (!doc) return 0;
  // This hint lacks bit 0x8000, which the folder and WIN loads below do send; the calculator page,
  // for one, rebuilds itself only for the latter.
  doc->UpdateAllViews(nullptr, 0x1F0000);
  QZ_WaveData* set = doc->GetWaveData();
  return set ? set->GetTraceCount() : 0;
}

// An empty argument asks the user for the folder, and an empty answer ends the call with 0.
// Otherwise 1 means that the waveforms were loaded.
int CMapMainFrame::OnLoadWaveformFolder(const std::string& chosen) {
  std::string folder = chosen;
  if (folder.empty())
    folder = platform::FileDialog::AskFolder("Specify the folder containing waveform files");
  if (folder.empty()) return 0;
  // The loader gets folders with a closing slash, so "data/ev1" becomes "data/ev1/".
  if (folder.back() != '/') folder += '/';
  CTerrovaDoc* doc = LoadWaveformPath(folder);
  if (!doc) return 0;
  doc->UpdateAllViews(nullptr, 0x1F8000);
  return 1;
}

// The common way in for waveform files, folders, WIN texts and dropped SAC sets. An active map
// receives the data; with no map active, or with a document of another type, a new map is opened
// for it. Returns the document with its waveform window shown, or null when nothing was loaded.
CTerrovaDoc* CMapMainFrame::LoadWaveformPath(const std::string& path) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument());
  if (doc) {
    if (doc->LoadWaveformData(path, 0) <= 0) {
      // The request is taken and dropped after a failure too; left standing, it would make the
      // next file that ReceiveFile adds open the waveform window.
      doc->TakeWaveWindowRequest();
      return nullptr;
    }
  } else {
    doc = dynamic_cast<CTerrovaDoc*>(app_->OpenWaveData(path));
    if (!doc) return nullptr;
  }
  // The window is opened directly on the next line, so a request left by the loading is used up
  // here and cannot open it again later.
  doc->TakeWaveWindowRequest();
  OpenWaveformWindow(doc);
  return doc;
}

int CMapMainFrame::OnLoadWinFiles() {
  // The dialog starts from the top folder stored in the active map's event layer, if there is one.
  CDlgLoadMultiSta dlg(this);
  if (auto* doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument()))
    if (QZ_GmapSeisEvt* layer = doc->GetSeisEvtLayer()) dlg.m_topFolder = layer->templ.winFolder;
  if (dlg.DoModal() != platform::IDOK) return 0;
  // The top folder, "/...", the first minute and "_" the minutes.
  CTerrovaDoc* doc = LoadWaveformPath(dlg.LoadText());
  if (!doc) return 0;
  // The layer is asked for again because the load may have made a new document. The folder is
  // stored only after a successful load, so a failed try leaves the former one in place.
  if (QZ_GmapSeisEvt* layer = doc->GetSeisEvtLayer()) layer->templ.winFolder = dlg.m_topFolder;
  doc->UpdateAllViews(nullptr, 0x1F8000);
  return 1;
}

// Asks for a file only when none is given; a cancelled dialog returns 0, otherwise the result is
// the trace count of LoadWaveFile.
int CMapMainFrame::OnOpenWaveFile(const std::string& chosen) {
  std::string path = chosen;
  if (path.empty())
    path = platform::FileDialog::AskOpen(
        "Open Waveform Data",
        "Waveform file(SG2, K-net, W32, WIN, Seed...)|*.dat;*.sg2;*.sgy;*.org;*.ngp;*.txt;*.csv;"
        "*.ud;*.ew;*.ns;*.w32;*.??;*.wav;*.lem;*.wlt;*.evt;*.cnt;*.bin;*.par;*.seed;*.gse|All "
        "file(*.*)|*.*||");
  if (path.empty()) return 0;
  return LoadWaveFile(path);
}

// The document knows its views but not their frames, so each view's widget is followed up through
// its parents until a waveform frame turns up. Null when the document has none.
CSeisFrame* CMapMainFrame::FindSeisFrame(CTerrovaDoc* doc) {
  if (!doc) return nullptr;
  for (platform::View* v : doc->GetViews())
    for (QWidget* w = v->Widget(); w; w = w->parentWidget())
      if (auto* f = dynamic_cast<CSeisFrame*>(w)) return f;
  return nullptr;
}

// A null document stands for the active map. OnSetLoaded is called for a frame found as well as
// for a new one, because the waveform set may have changed under an open window.
CSeisFrame* CMapMainFrame::OpenWaveformWindow(CTerrovaDoc* doc) {
  if (!doc) doc = dynamic_cast<CTerrovaDoc*>(ActiveDocument());
  if (!doc) {
    platform::MessageBox::Show("No Active Document");
    return nullptr;
  }
  CSeisFrame* frame = OpenSeisFrame(doc);
  if (frame) frame->OnSetLoaded();
  return frame;
}

// Keeps one waveform frame per document: an existing one is brought to the front and returned, and
// only otherwise does the template make a new one. Null without a document or a template, or when
// the frame cannot be made.
CSeisFrame* CMapMainFrame::OpenSeisFrame(CTerrovaDoc* doc) {
  if (!doc || !app_->SeisTemplate()) return nullptr;
  if (CSeisFrame* f = FindSeisFrame(doc)) {
    ActivateFrame(f);
    f->OnReactivate();
    return f;
  }
  platform::MdiChildFrame* made = app_->SeisTemplate()->CreateNewFrame(doc);
  auto* frame = dynamic_cast<CSeisFrame*>(made);
  // Covers both a template that returned nothing and one that made another kind of frame; deleting
  // a null pointer is harmless.
  if (!frame) {
    delete made;
    platform::MessageBox::Show("Command failed.");
    return nullptr;
  }
  // The views get their initial update before the refresh, which would otherwise run on views that
  // have not been set up.
  app_->SeisTemplate()->InitialUpdateFrame(frame, doc, true);
  frame->OnRefresh();
  return frame;
}

// Sorts the dropped names into the application's shared list, then lets the first name alone
// decide how the whole drop is handled. At most 1020 names are used, and the rest are left out. An
// empty drop sets the count to 0 and leaves the shared list untouched.
void CMapMainFrame::OnDropFiles(const std::vector<std::string>& paths) {
  const std::size_t n = std::min<std::size_t>(paths.size(), 1020);
  dropCount_ = int(n);
  if (n == 0) return;
  // Sorted without regard to case; equal names keep the order of the drop.
  std::vector<std::string>& list = app_->fileNames;
  list.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const QString name = QString::fromStdString(paths[i]);
    auto at = std::find_if(list.begin(), list.end(), [&](const std::string& e) {
      return QString::compare(QString::fromStdString(e), name, Qt::CaseInsensitive) > 0;
    });
    // The name goes before the first entry greater than it, or to the end if there is none.
    // Dropping "b.gmp", "A.gmp", "a.gmp" gives "A.gmp", "a.gmp", "b.gmp".
    list.insert(at, paths[i]);
  }
  // The empty entry marks the end for those who read the list, so it must come after the last
  // name.
  list.push_back({});
  const std::string& first = list.front();
  // The first file's kind by the map program's table of kinds: waveform
  // data loads as waveforms (a drop of station SAC files as one set).
  if (QZ_FileKinds::KindOf(first) == QZ_FileKind::kWaveform) {
    // "*SACS*" stands for the whole dropped set, while any other waveform file is loaded by its
    // own path. A name that passes as a SAC member but is a date-named WIN file also goes by its
    // path, and further files of such a drop are not loaded here.
    LoadWaveFile(QZ_FileKinds::IsSacSetMember(first) &&
                         !QZ_FileKinds::IsDateNamedWinFile(QZ_FileKinds::FileName(first))
                     ? "*SACS*"
                     : first);
  } else if (n == 1) {
    // A single file is opened by its own name like any other, so the count is set back to 0 before
    // the document is opened.
    dropCount_ = 0;
    app_->OpenDocumentFile(first);
  } else {
    // Several files open one document under this marker instead of a path; the names themselves
    // are in the shared list and dropCount_ still holds their number.
    app_->OpenDocumentFile("@@DROP@@");
  }
}
