#pragma once
// The application object of Lunavex: start-up, the document types, the
// cursor and file tables that views and layers read, and the commands of the
// application (New, Open, Print Setup, the online samples).
#include <QCursor>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/Looks.h"
#include "platform/ui/Application.h"

class CMainFrame;
class QZ_MultiDocTemplate;
class QSplashScreen;

// Command ids of the application object.
enum : int {
  ID_ONLINE_SAMPLE1 = 32784,  // "ONLINE#1.xml"
  ID_ONLINE_SAMPLE2 = 32795,
  ID_ONLINE_SAMPLE3 = 32796,
  ID_ONLINE_MORE = 32815,  // "ONLINE#9.xml"
};

class CLunaveApp : public platform::Application {
public:
  CLunaveApp();
  ~CLunaveApp() override;

  // Start-up; false ends the program before the event loop. args are the
  // program's arguments without the program name (Qt's own removed).
  bool InitInstance(const std::vector<std::string>& args);

  // Visual look (command id), read by the main frame from "ApplicationLook".
  int m_nAppLook = ID_VIEW_APPLOOK_VS_2005;
  bool m_bHiColorIcons = true;

  static constexpr int kCursorCount = 17;
  static const std::array<int, kCursorCount> kCursorIds;
  const QCursor& CursorTable(int entry) const;
  int CursorResourceId(int entry) const;

  // Up to 1023 paths ended by an empty text, handed to documents as "*SACS*".
  std::vector<std::string> FileTable;
  static constexpr int kFileTableSize = 1024;

  QZ_MultiDocTemplate* HeldTemplate() const { return held_.get(); }
  CMainFrame* MainFrame() const { return mainFrame_; }

  // The web server's help folder and sample folder (settings "WebBase" and
  // "SampleFolder" of section "Settings").
  static std::string WebBaseAddress();
  static std::string SampleFolderAddress();
  // True when the user has set a sample folder ("SampleFolder": an https
  // address or an existing local folder).
  static bool SampleFolderSet();

  // Registers the document types of the template table; false when one
  // cannot be made.
  bool RegisterTemplates();
  // True when the document type that opens ".xml" opens the online samples
  // and a sample folder is set.
  static bool OnlineSamplesAvailable();
  // Status hint of the sample commands while they are greyed.
  static constexpr const char* kSamplesHint =
      "Online samples open once a sample folder is set (setting SampleFolder)";
  // The title under which the main frame receives hand-overs.
  void SetHandOverTitle(const std::string& title) { handOverTitle_ = title; }
  static constexpr const char* kHandOverTitle = "Lunavex";

  // A second start naming a file: the file goes to the copy of the program
  // that already runs under that title, where it opens as a document, and
  // this start ends. The exit code when it was handed over (0; 1 when the
  // running copy could not open it and said why there), -1 when no copy
  // runs (or the file is no existing file, which this start reports) and
  // this start goes on.
  static int HandOverToRunning(const std::vector<std::string>& args,
                               const std::string& title = kHandOverTitle);

private:
  std::array<QCursor, kCursorCount> cursors_;
  std::unique_ptr<QZ_MultiDocTemplate> held_;
  CMainFrame* mainFrame_ = nullptr;
  std::unique_ptr<QSplashScreen> splash_;
  std::string handOverTitle_ = kHandOverTitle;
};

CLunaveApp* TheLunaveApp();
