#pragma once
// The application object of the map program: start-up, the map document
// type, the start-up choice among the map files of the program's folder and
// the shared list of file names that drops hand to documents.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"

class CAbout;
class CMapInfoWatch;
class CMapMainFrame;
class QSplashScreen;
class QZ_MultiDocTemplate;

class CLunavex_MapApp : public platform::Application {
public:
  CLunavex_MapApp();
  ~CLunavex_MapApp() override;

  // Start-up; false ends the program. args without the program name;
  // programFolder ends with its separator (the folder searched for *.gmp
  // when no file is given).
  bool InitInstance(const std::vector<std::string>& args, const std::string& programFolder,
                    const std::string& handOverTitle = "Lunavex_Map");
  bool RegisterTemplates();
  // The waveform window's template (resource 360): kept, never registered,
  // so it is listed among no file types.
  QZ_MultiDocTemplate* SeisTemplate() const { return seisTemplate_.get(); }
  // Opens a document; one opened from a waveform file shows its waveform
  // window too.
  platform::Document* OpenDocumentFile(const std::string& path) override;

  // At most ten *.gmp names of the folder (sorted, the listing order of the
  // file system being unspecified).
  static std::vector<std::string> MapFilesOf(const std::string& folder);
  // The chooser among two to ten names: the index chosen, -1 on Cancel.
  // Tests replace it.
  static int (*chooseMap)(const std::vector<std::string>& names);

  CMapMainFrame* MainFrame() const { return mainFrame_; }
  const std::string& ProgramFolder() const { return programFolder_; }

  // File names handed from drops to documents: the names in use, then an
  // empty entry; no fixed size.
  std::vector<std::string> fileNames;
  // The look (its command id, 6230 to 6310), read and written by the main
  // frame under "Settings/ApplicationLook".
  int appLook = 6250;

  // "Empty World": opens "FRACT00#%02d.gmp" with its own counter, so every
  // use makes a new map.
  platform::Document* OpenEmptyWorld();
  // A new map of waveform data: the path followed by ".WAV" ("*SACS*" the
  // dropped SAC set).
  platform::Document* OpenWaveData(const std::string& path);
  // "Fractal World": opens "FRACT01#%02d.gmp" with its own counter.
  platform::Document* OpenFractalWorld();
  // "Lessens of statistics" (7030): opens "LESSEN00#%02d.vyr" with its own
  // counter, a new lessons sheet each time.
  platform::Document* OpenLessons();
  // "Empty map or online data base... ": opens "URL#%02d.gmp" with its own
  // counter; the map asks with the New dialog.
  platform::Document* OpenNewMapChoice();
  // The online maps ("云端: Our World" ... ): command 6780, 6750, 6740, 6770
  // or 6760 opens "ONLINE#01_%02d.gmp", "ONLINE#02_", "ONLINE#03_",
  // "ONLINE#10_" or "ONLINE#11_" with the command's own counter; null for
  // another command or a map that could not be read.
  platform::Document* OpenOnlineMap(int command);

  // The small modeless information window (the About text, the map file's
  // "Loading..." notice): replaces a shown one; the text and the picture
  // file (empty: none) of a CAbout, shown and painted at once. It closes
  // infoWindowMs after it was shown, at once at a key or mouse press
  // elsewhere in the program, and at the next turn of the event loop after
  // a press on itself (MapInfoWnd.cpp).
  void ShowInfoWindow(const std::string& text, const std::string& picture);
  void CloseInfoWindow();
  CAbout* InfoWindow() const;
  // How long the info window stays, in milliseconds (3000; tests shorten it).
  static int infoWindowMs;
  // The time-out check: closes the info window when its time is up (false),
  // else looks again when it will be (true). False without a window.
  bool OnIdle();
  // A press on the info window: its time is up at the next check.
  void ExpireInfoWindow();
  // The credit text of the main frame's About.
  static std::string CreditText();
  // The program's splash picture at start-up: gone after 15 ms or at the
  // first press; showSplash false leaves it out.
  static bool showSplash;
  void ShowSplash();
  QSplashScreen* Splash() const;

  // The map document's template string.
  static const char* const kMapDocString;
  // The elevation-model document type (template 520).
  static const char* const kDemDocString;
  // "Fractal Terrain (H=0.2)" (7050) opens "DEM_HURST2#%02d.lem", "Fractal
  // Terrain (H=0.8)" (7040) "DEM_HURST8#%02d.tif", each with its own
  // counter; null for another command.
  platform::Document* OpenFractalTerrain(int command);

private:
  CMapMainFrame* mainFrame_ = nullptr;
  std::unique_ptr<QZ_MultiDocTemplate> seisTemplate_;
  std::string programFolder_;
  int emptyWorldCount_ = 0;
  int fractalWorldCount_ = 0;
  int lessonsCount_ = 0;
  int newMapCount_ = 0;
  int onlineCount_[5] = {0, 0, 0, 0, 0};
  int fractalTerrainCount_[2] = {0, 0};
  std::uint32_t infoShownTick_ = 0;  // when the info window was last shown
  std::unique_ptr<CMapInfoWatch> infoWatch_;
};

CLunavex_MapApp* TheMapApp();
