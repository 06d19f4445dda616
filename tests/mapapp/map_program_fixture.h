#pragma once
// The map program opened on one of our sample maps in a scratch folder of
// its own, for the tests that drive the real program.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <string>

#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace map_test {

// The window seams go in before the message recorder, which then answers.
struct WindowSeams {
  WindowSeams() { platform::InstallWindowSeams(); }
};

// "kanto.gmp" (relief and sites) or, full, "kanto_all.gmp" with every layer
// and the base map; Open starts the program on it (the hand-over socket
// named after name and the process) and fits the map into a w x h view.
struct SampleProgram {
  QTemporaryDir dir;
  WindowSeams seams;
  std::string folder;
  std::string map;
  platform::MessageRecorder rec;
  CLunavex_MapApp app;
  CTerrovaDoc* doc = nullptr;
  CGmapFrame* frame = nullptr;
  CTerrovaView* view = nullptr;

  explicit SampleProgram(bool full = false) {
    EnsureQt();
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    if (full) {
      folder = CopySampleMap(dir);
      map = folder + "kanto_all.gmp";
      return;
    }
    folder = dir.path().toStdString() + "/maps/";
    QDir().mkpath(QString::fromStdString(folder + "map"));
    WriteAll(folder + "kanto.gmp", ReadAll(std::string(LV_SAMPLES) + "/kanto.gmp"));
    for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc", "/map/site_page.htm",
                          "/map/notes_tokyo.txt", "/map/notes_yokohama.txt"})
      WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
    map = folder + "kanto.gmp";
  }
  bool Open(const std::string& name, int w = 600, int h = 500) {
    if (!app.InitInstance({map}, folder, name + std::to_string(getpid()))) return false;
    doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    if (!doc || !frame) return false;
    view = frame->MapView();
    view->resize(w, h);
    view->ZoomFit();
    QApplication::processEvents();
    return true;
  }
  ~SampleProgram() {
    app.CloseAllDocuments();
    platform::Profile::SetFolderForTests({});
  }
};

// The seams go in before the recorder, so that the recorder hears the
// messages.
inline bool InstallSeamsIn(const QTemporaryDir& home) {
  platform::Profile::SetFolderForTests(home.path().toStdString());
  platform::InstallWindowSeams();
  return true;
}

// The program started on a folder without naming a file (no map opens when
// the folder holds none); ok tells whether it started.
struct EmptyProgram {
  QTemporaryDir home;
  bool seams = (EnsureQt(), InstallSeamsIn(home));
  platform::MessageRecorder rec;
  CLunavex_MapApp app;
  bool ok = false;
  EmptyProgram(const std::string& folder, const std::string& name) {
    ok = app.InitInstance({}, folder, name + std::to_string(getpid()));
  }
  ~EmptyProgram() {
    app.CloseAllDocuments();
    platform::Profile::SetFolderForTests({});
  }
  CTerrovaDoc* Active() const {
    return dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
  }
  std::string Last() const { return rec.texts.empty() ? std::string() : rec.texts.back(); }
};

}  // namespace map_test
