#pragma once
// The main window of the map program: menus and toolbar, three status panes
// (messages, the cursor position, progress), dropped files and the
// receiving side of the file hand-over: a file handed over is added as a
// layer of the active map, or opened as a map when none is active.
#include <memory>
#include <string>
#include <vector>

#include "app/FrameLooks.h"
#include "platform/ui/MainFrame.h"

class CLunavex_MapApp;
class QComboBox;
class QZ_WaveData;
class CSeisFrame;
class CTerrovaDoc;
namespace platform {
class FileHandOver;
}

class CMapMainFrame : public platform::MainFrame {
  Q_OBJECT
public:
  explicit CMapMainFrame(CLunavex_MapApp* app);
  ~CMapMainFrame() override;

  bool OnCreate(const std::string& handOverTitle = "Lunavex_Map");
  // Adds the file to the active map (1), else opens it as a map (2); 0 when
  // neither worked.
  int ReceiveFile(const std::string& path);
  platform::FileHandOver* HandOver() const { return handOver_.get(); }
  // Progress 1..99 in pane 2; other values clear the panes.
  void SetProgress(int value);
  // The look of command 6230..6310 applied and kept as the program's setting.
  void OnApplicationLook(int id);

  static std::vector<platform::MenuItem> MainMenu();
  // The "&Utility" menu of MainMenu (found again there by its title).
  static platform::MenuItem UtilityMenu();
  // The toolbar's zoom list: one entry per usable level of the active map
  // (CTerrovaView::ZoomEntryText), the current one selected; refilled when it opens.
  QComboBox* ZoomList() const { return zoomList_; }
  void FillZoomList();
  // The toolbar's view-pattern list (command 7280): "Half", "Map large",
  // "Map small"; a choice lays the active map frame's right panes out
  // (CGmapFrame::ApplyViewPattern).
  QComboBox* ViewPatternList() const { return viewPatternList_; }
  // Chooses entry index of that list as the user does (GmapFrameSheet.cpp).
  void SelectViewCombo(int index);
  // A report of a rendering: a text goes to pane 0, progress 1..99 to
  // pane 2, other values clear both. While a map view paints, the panes are
  // painted at the next event (a repaint now could paint the view again
  // inside its own paint).
  void ShowRenderReport(int value, const std::string& text);
  // An entry chosen in the zoom list (index from the first level).
  void OnZoomListChosen(int index);

  // Names the last drop listed in the application's file-name list (at
  // most 1020; 0 after a single file that was opened as a map).
  int DropCount() const { return dropCount_; }
  // Hands a position on: "Command failed." when the active child frame has
  // no document; nothing else (the position is not used).
  void SendPosition(double lon, double lat);
  // Waveform data named by a drop or a command: loaded into the active map
  // (a waveform map of its own, ".WAV", when none is open) and shown in its
  // waveform window; the number of traces, 0 after a message.
  int LoadWaveFile(const std::string& path);
  // "Load Waveform folder..." and "Open a Wavefile": an empty name asks.
  int OnLoadWaveformFolder(const std::string& folder);
  int OnOpenWaveFile(const std::string& path);
  // "Load WIN files": the WIN files of every station folder over the
  // period the dialog gives, as a waveform folder; 1 when loaded.
  int OnLoadWinFiles();
  static constexpr int ID_MAP_LOAD_WAVE_FOLDER = 6980;
  static constexpr int ID_MAP_OPEN_WAVE_FILE = 6870;
  static constexpr int ID_MAP_LOAD_WIN_FILES = 6950;
  // The waveform window of a map document: made on the first request, shown
  // and activated on later ones (one per document).
  CSeisFrame* OpenSeisFrame(CTerrovaDoc* doc);
  // The document's waveform window (null: the active document's) opened,
  // or activated, on the set its event layer has just loaded; "No Active
  // Document" without a document.
  CSeisFrame* OpenWaveformWindow(CTerrovaDoc* doc);
  static CSeisFrame* FindSeisFrame(CTerrovaDoc* doc);
  // The waveforms of a path into the active map, else into a new waveform
  // map, and its waveform window opened; the map, null after a message.
  CTerrovaDoc* LoadWaveformPath(const std::string& path);

  // Command id of "Empty World".
  static constexpr int ID_FILE_EMPTY_WORLD = 7080;
  // Command id of "&Fractal World".
  static constexpr int ID_FILE_FRACTAL_WORLD = 7060;
  static constexpr int ID_FILE_LESSONS = 7030;  // "Lessens of statistics"
  static constexpr int ID_FILE_FRACTAL_TERRAIN_H2 = 7050;
  static constexpr int ID_FILE_FRACTAL_TERRAIN_H8 = 7040;
  // Command id of "Empty map or online data base... ".
  static constexpr int ID_FILE_NEW_MAP_CHOICE = 6880;
  static constexpr int ID_FILE_ONLINE_WORLD = 6780;    // "云端: Our World"
  static constexpr int ID_FILE_ONLINE_ASIA = 6750;     // "云端: Our Asia"
  static constexpr int ID_FILE_ONLINE_CHINA = 6740;    // "云端: Our China"
  static constexpr int ID_FILE_ONLINE_JAPAN = 6770;    // "云端: Our Japan"
  static constexpr int ID_FILE_ONLINE_SICHUAN = 6760;  // "云端: Our Sichuan"

  // The utility commands (MapMainFrmUtil.cpp). A folder of SAC files (its
  // sub-folders first, each at once; at most 1023 files a folder) converted
  // to GSE2.1 (format 0), WIN (1) or WIN32 (2, both with the WIN channel
  // table file) in output; what is empty is asked for. Returns the sets
  // written; the status bar tells how it went.
  int ConvertSacFolder(int format, std::string source = {}, std::string output = {},
                       std::string table = {});
  // Every "*.seed" file of an asked folder converted into that folder:
  // GSE2.1 (format 0), WIN (1), WIN32 (2) or one SAC file per trace (3).
  int ConvertSeedFolder(int format);
  // "SACs to SACex": the folder's SAC files grouped by the first 22
  // characters of their names (no regard to case), each group of two or
  // more written as one "<key>.sacs"; returns the sets written.
  int SacsToSacex(std::string folder = {});
  // Help > Test: the profile folder's "test_polylines.txt" copied to
  // "test_polylines.mif" with its "NAN" lines made pen and polyline lines.
  void RunHelpTest();
  // "Parting large GRD file": the grid of the working folder into tiles.
  void PartLargeGrdFile();
  static constexpr std::size_t kMaxFolderFiles = 1023;

protected:
  // Dropped files, sorted without regard to case into the application's
  // file-name list: date-named WIN files, SAC sets and waveform files go to
  // the waveform loading; a single other file opens as a map; several make
  // one map of them ("@@DROP@@").
  void OnDropFiles(const std::vector<std::string>& paths) override;

private:
  struct ConversionRun;
  void AddUtilityCommands();
  void ConvertSacFolderNow(const std::string& source, const std::string& output,
                           ConversionRun& run);
  int WriteConvertedSet(QZ_WaveData& set, const std::string& folder, ConversionRun& run);
  static std::string ConversionReport(const ConversionRun& run);
  CLunavex_MapApp* app_;
  std::unique_ptr<platform::FileHandOver> handOver_;
  QZ_FrameLooks looks_;  // the looks shared with Lunavex's main frame
  QComboBox* zoomList_ = nullptr;
  QComboBox* viewPatternList_ = nullptr;
  int dropCount_ = 0;
};
