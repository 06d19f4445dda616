#pragma once
// The main window of Lunavex: menus and toolbar, the three free status
// panes, the nine looks, the help pages and the receiving side of the file
// hand-over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameLooks.h"
#include "app/Looks.h"
#include "platform/ui/MainFrame.h"

class CLunaveApp;
namespace platform {
class FileHandOver;
}

// Command ids of the main frame.
enum : int {
  ID_VIEW_CUSTOMIZE = 178,
  ID_WINDOW_MANAGER = 184,
  ID_FILE_WORKING_FOLDER = 32808,
  ID_CT_IMAGE_PREPARATION = 32708,
  ID_HELP_HOME = 32792,
  ID_HELP_FILES_SUPPORTED = 32817,
  ID_TF_RUNNER = 32837,
  ID_EXPORT_PICTURE = 32731,
};

// Commands of the main window that a module answers: the module registers
// its handler from its own folder (a static object), before the window is
// made; the window installs every registered one.
using QZ_MainCommandFn = void (*)(QWidget* parent);
struct QZ_MainCommandRegistration {
  QZ_MainCommandRegistration(int id, QZ_MainCommandFn fn);
};

class CMainFrame : public platform::MainFrame {
  Q_OBJECT
public:
  explicit CMainFrame(CLunaveApp* app);
  ~CMainFrame() override;

  // Builds menus, toolbar, status bar, applies the stored look and starts
  // listening for hand-overs. False when a bar cannot be made.
  bool OnCreate();

  void OnApplicationLook(int id);
  int ApplicationLook() const;
  // True for the nine look ids.
  static bool IsLook(int id);

  // page after the web base address unless absolute; opened in the browser.
  void OpenHelpPage(const std::string& page, bool absolute = false);

  // The hand-over message: tag 1 opens the path made of the bytes (up to a
  // zero byte) and answers whether it opened; other tags answer true.
  bool OnCopyData(uint32_t tag, const std::string& bytes);
  platform::FileHandOver* HandOver() const { return handOver_.get(); }
  // The title under which hand-overs are received ("Lunavex"); set before
  // OnCreate.
  void SetHandOverTitle(const std::string& title) { handOverTitle_ = title; }

  static std::vector<platform::MenuItem> MainMenu();

private:
  void PlaceWindow();
  CLunaveApp* app_;
  std::string handOverTitle_ = "Lunavex";
  std::unique_ptr<platform::FileHandOver> handOver_;
  QZ_FrameLooks looks_;
};
