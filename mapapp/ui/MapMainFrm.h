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
  // Waveform data named by a drop or a command; the waveform layers are not
  // built yet, so it says so and returns 0.
  int LoadWaveFile(const std::string& path);

  // Command id of "Empty World".
  static constexpr int ID_FILE_EMPTY_WORLD = 7080;
  // Command id of "&Fractal World".
  static constexpr int ID_FILE_FRACTAL_WORLD = 7060;
  // Command id of "Empty map or online data base... ".
  static constexpr int ID_FILE_NEW_MAP_CHOICE = 6880;
  static constexpr int ID_FILE_ONLINE_WORLD = 6780;    // "云端: Our World"
  static constexpr int ID_FILE_ONLINE_ASIA = 6750;     // "云端: Our Asia"
  static constexpr int ID_FILE_ONLINE_CHINA = 6740;    // "云端: Our China"
  static constexpr int ID_FILE_ONLINE_JAPAN = 6770;    // "云端: Our Japan"
  static constexpr int ID_FILE_ONLINE_SICHUAN = 6760;  // "云端: Our Sichuan"

protected:
  // Dropped files, sorted without regard to case into the application's
  // file-name list: date-named WIN files, SAC sets and waveform files go to
  // the waveform loading; a single other file opens as a map; several make
  // one map of them ("@@DROP@@").
  void OnDropFiles(const std::vector<std::string>& paths) override;

private:
  CLunavex_MapApp* app_;
  std::unique_ptr<platform::FileHandOver> handOver_;
  QZ_FrameLooks looks_;  // the looks shared with Lunavex's main frame
  QComboBox* zoomList_ = nullptr;
  QComboBox* viewPatternList_ = nullptr;
  int dropCount_ = 0;
};
