/*
 * Starts the map program: it registers the document types, creates the main frame and opens the
 * first document. Commands that generate or fetch something are turned into numbered pseudo file
 * names, so they take the same road through OpenDocumentFile as real files, and the name's ending
 * selects the document type. The constructor lends callbacks and a pointer into this object to
 * CTerrovaDoc, and the destructor takes them back.
 */
#include "mapapp/ui/MapApp.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/QZ_MultiDocTemplate.h"
#include "mapapp/ui/Lessons.h"
#include "mapapp/DemDoc.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DemFrame.h"
#include "mapapp/ui/DlgNew.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapInfoWnd.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {
// Null before the application object exists and after it is destroyed.
CLunavex_MapApp* g_app = nullptr;

// The DEM type opens files and the fractal terrain names only (an empty DEM
// window has nothing to show), the lessons type its pseudo names only: File >
// New keeps making a map.
class MapAppNoNewTemplate : public QZ_MultiDocTemplate {
public:
  using QZ_MultiDocTemplate::QZ_MultiDocTemplate;
  // With no name for File > New the type is left out there; the other strings still come from the
  // base class, so opening by file ending works as usual.
  bool GetDocString(std::string& out, int index) const override {
    if (index == platform::DocTemplate::fileNewName) {
      out.clear();
      return false;
    }
    return QZ_MultiDocTemplate::GetDocString(out, index);
  }
};

// The start-up chooser "Pre-defined data set (.gmp file)".
int ChooseWithDialog(const std::vector<std::string>& names) {
  QDialog dlg;
  dlg.setWindowTitle(QStringLiteral("Pre-defined data set (.gmp file)"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* list = new QListWidget(&dlg);
  for (const std::string& n : names) list->addItem(QString::fromStdString(n));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel gives -1, which InitInstance takes as "open nothing".
  if (dlg.exec() != QDialog::Accepted) return -1;
  return list->currentRow();
}
}  // namespace

// A replaceable hook: another function, or null for no choice, can stand in for the dialog.
int (*CLunavex_MapApp::chooseMap)(const std::vector<std::string>&) = ChooseWithDialog;

// The fields are split by line breaks and known by position; the leading break keeps the empty
// first field. The file endings appear twice, in the filter text and in the list after it, so a
// new ending goes into both.
const char* const CLunavex_MapApp::kMapDocString =
    "\nTerrova\nGeomap\nGMP file "
    "(*.gmp;*.gm0;*.txt;*.xml;*.mif;*.equ;*.eqt;*.hypo;*.cmt;*.emt;*.ndk;*.reloc;*.pha;*.dlg;*."
    "mif;*.kml;*.xyz;*.sav;*.wav)\n.gmp;.gm0;.txt;.xml;.mif;.equ;.eqt;.hypo;.cmt;.emt;.ndk;."
    "reloc;.pha;.dlg;.mif;.kml;.xyz;.sav;.wav\nTerrova.Document\nGeomap Document";

const char* const CLunavex_MapApp::kDemDocString =
    "\nDem(LEM)\nDem\nDEM Files (*.tif; *.lem; *.dem; *.asc; *.tiff; *.hgt;*.grd)\n"
    ".tif;.lem;.dem;.asc;.tiff;.hgt;.grd\nGeoDem.Document\nGeoDem.Document";

// Each kind has its own counter, so the first names are "DEM_HURST2#01.lem" and
// "DEM_HURST8#01.tif". Both endings belong to the DEM type. Another command returns null and
// counts nothing.
platform::Document* CLunavex_MapApp::OpenFractalTerrain(int command) {
  char name[40];
  if (command == 7050)
    std::snprintf(name, sizeof name, "DEM_HURST2#%02d.lem", ++fractalTerrainCount_[0]);
  else if (command == 7040)
    std::snprintf(name, sizeof name, "DEM_HURST8#%02d.tif", ++fractalTerrainCount_[1]);
  else
    return nullptr;
  return OpenDocumentFile(name);
}

CLunavex_MapApp* TheMapApp() { return g_app; }

CLunavex_MapApp::CLunavex_MapApp() {
  g_app = this;
  // CTerrovaDoc keeps the address of this object's member, so the destructor must withdraw it.
  CTerrovaDoc::SetDroppedFiles(&fileNames);
  CTerrovaDoc::SetNewMapAsker(&CDlgNew::Ask);
  // The map file's "Loading..." notice goes to the info window.
  CTerrovaDoc::SetInfoWindow({[this](const std::string& text, const std::string& picture) {
                                ShowInfoWindow(text, picture);
                              },
                              [this] { CloseInfoWindow(); }});
}

// The rising number gives each call a name of its own: "FRACT00#01.gmp", then "FRACT00#02.gmp".
platform::Document* CLunavex_MapApp::OpenEmptyWorld() {
  char name[32];
  std::snprintf(name, sizeof name, "FRACT00#%02d.gmp", ++emptyWorldCount_);
  return OpenDocumentFile(name);
}

platform::Document* CLunavex_MapApp::OpenWaveData(const std::string& path) {
  return OpenDocumentFile(path + ".WAV");
}

platform::Document* CLunavex_MapApp::OpenFractalWorld() {
  char name[32];
  std::snprintf(name, sizeof name, "FRACT01#%02d.gmp", ++fractalWorldCount_);
  return OpenDocumentFile(name);
}

// The ending .vyr leads to the lessons type, whose document takes the name as its title and reads
// no file.
platform::Document* CLunavex_MapApp::OpenLessons() {
  char name[32];
  std::snprintf(name, sizeof name, "LESSEN00#%02d.vyr", ++lessonsCount_);
  return OpenDocumentFile(name);
}

platform::Document* CLunavex_MapApp::OpenNewMapChoice() {
  char name[32];
  std::snprintf(name, sizeof name, "URL#%02d.gmp", ++newMapCount_);
  return OpenDocumentFile(name);
}

// The two tables and onlineCount_ share one index: command 6770 is at 3, so its first map is
// "ONLINE#10_01.gmp". A new entry needs its place in all three and in the loop's bound.
platform::Document* CLunavex_MapApp::OpenOnlineMap(int command) {
  static const int kCommands[5] = {6780, 6750, 6740, 6770, 6760};
  static const char* const kNames[5] = {"ONLINE#01_%02d.gmp", "ONLINE#02_%02d.gmp",
                                        "ONLINE#03_%02d.gmp", "ONLINE#10_%02d.gmp",
                                        "ONLINE#11_%02d.gmp"};
  for (int i = 0; i < 5; ++i) {
    if (kCommands[i] != command) continue;
    char name[32];
    std::snprintf(name, sizeof name, kNames[i], ++onlineCount_[i]);
    return OpenDocumentFile(name);
  }
  return nullptr;
}

// The order matters: the documents close while the main frame still exists, and the hooks of
// CTerrovaDoc go last, since closing documents may still call them.
CLunavex_MapApp::~CLunavex_MapApp() {
  CloseInfoWindow();
  infoWatch_.reset();  // the splash with it
  if (mainFrame_) {
    CloseAllDocuments();
    delete mainFrame_;
    mainFrame_ = nullptr;
  }
  // If a later application object has taken over, the hooks are its own and stay.
  if (g_app == this) {
    g_app = nullptr;
    CTerrovaDoc::SetDroppedFiles(nullptr);
    CTerrovaDoc::SetNewMapAsker(nullptr);
    CTerrovaDoc::SetInfoWindow({});
  }
}

bool CLunavex_MapApp::RegisterTemplates() {
  auto t = std::make_unique<QZ_MultiDocTemplate>(
      500, kMapDocString, [] { return new CTerrovaDoc(); }, [] { return new CGmapFrame(); },
      [] { return new CTerrovaView(); });
  AddDocTemplate(std::move(t));
  auto dem = std::make_unique<MapAppNoNewTemplate>(
      520, kDemDocString, [] { return new CDemDoc(); }, [] { return new QZ_DemFrame(); },
      [] { return new CSarvelView(); });
  // Must come before the move below, which leaves dem empty.
  dem->SetMenu(QZ_DemFrame::FrameMenu());
  AddDocTemplate(std::move(dem));
  AddDocTemplate(std::make_unique<MapAppNoNewTemplate>(
      340, "\nVyr(VYR)\nVyr\nVYR Files (*.vyr)\n.vyr\nVyr.Document\nVyr.Document",
      [] { return new CVyrDoc(); }, [] { return new CVyrFrame(); },
      [] { return new CVyrGridView(); }));
  // Kept in a member and not passed to AddDocTemplate: it has the same file endings as the map
  // type and would compete with it for each file. Its view factory gives null.
  seisTemplate_ = std::make_unique<QZ_MultiDocTemplate>(
      360, kMapDocString, [] { return new CTerrovaDoc(); }, [] { return new CSeisFrame(); },
      [] { return nullptr; });
  return true;
}

// The pseudo names and the start-up file come through here too. The cast gives null for other
// document types and for a failed open, so only maps are asked about a wave window, and only when
// a main frame exists to open it.
platform::Document* CLunavex_MapApp::OpenDocumentFile(const std::string& path) {
  platform::Document* doc = platform::Application::OpenDocumentFile(path);
  auto* map = dynamic_cast<CTerrovaDoc*>(doc);
  if (map && mainFrame_ && map->TakeWaveWindowRequest()) mainFrame_->OpenSeisFrame(map);
  return doc;
}

// Sorted by name, so when there are more than ten the first ten by name are offered. A missing
// folder gives an empty list.
std::vector<std::string> CLunavex_MapApp::MapFilesOf(const std::string& folder) {
  QDir dir(QString::fromStdString(folder));
  QStringList names = dir.entryList({QStringLiteral("*.gmp")}, QDir::Files, QDir::Name);
  std::vector<std::string> out;
  for (const QString& n : names) {
    if (out.size() >= 10) break;
    out.push_back(n.toStdString());
  }
  return out;
}

// False comes only from the templates or the main frame; a document that fails to open does not
// stop the start.
bool CLunavex_MapApp::InitInstance(const std::vector<std::string>& args,
                                   const std::string& programFolder,
                                   const std::string& handOverTitle) {
  platform::Profile::SetProgram("Lunavex_Map");
  platform::SetMessageBoxTitle("Lunavex_Map");
  platform::Profile::SetRecentMax(4);
  programFolder_ = programFolder;
  // File names are appended straight to the folder later, so "/opt/maps" has to become
  // "/opt/maps/".
  if (!programFolder_.empty() && programFolder_.back() != '/') programFolder_ += '/';
  CTerrovaDoc::SetProgramFolder(programFolder_);
  if (showSplash) ShowSplash();
  if (!RegisterTemplates()) return false;
  auto* frame = new CMapMainFrame(this);
  // The frame is not in mainFrame_ yet, so the destructor would not find it; it is deleted here.
  if (!frame->OnCreate(handOverTitle)) {
    delete frame;
    return false;
  }
  // Set before the first document opens, because OpenDocumentFile needs it for a wave window.
  mainFrame_ = frame;
  SetMainFrame(frame);
  frame->setAcceptDrops(true);

  // The first argument that is not an option names the file; one that
  // cannot be read counts as none.
  std::string file;
  // From "-x", "a.gmp", "b.gmp" this takes "a.gmp" and ignores the rest.
  for (const std::string& a : args) {
    if (a.empty() || a[0] == '-') continue;
    file = a;
    break;
  }
  frame->show();
  if (!file.empty() && QFileInfo(QString::fromStdString(file)).isReadable()) {
    OpenDocumentFile(file);
    return true;
  }
  const std::vector<std::string> maps = MapFilesOf(programFolder_);
  // A single map in the program folder opens without a question; with none, the frame stays empty.
  if (maps.size() == 1) {
    OpenDocumentFile(programFolder_ + maps.front());
  } else if (maps.size() > 1) {
    const int chosen = chooseMap ? chooseMap(maps) : -1;
    // The hook may return any number, so the upper bound is checked as well as the -1 of a
    // cancelled choice.
    if (chosen >= 0 && chosen < int(maps.size()))
      OpenDocumentFile(programFolder_ + maps[std::size_t(chosen)]);
  }
  return true;
}
