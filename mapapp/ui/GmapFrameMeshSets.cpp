// "ImageViwer files for all meshes of the MaskImage": the pictures (GIF,
// JPG) and pages (plain, image viewer) of every mesh image of the current
// terrain layer, named by their mesh numbers.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <string>

#include "app/LunaveApp.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapOptSheet.h"
#include "maplayers/ImgObj.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace {

// Counts the user's presses and keys while the window catches up between
// two meshes (the question to cancel follows them).
class MeshSetsInputWatch : public QObject {
public:
  // Installed on the application, so input to any of its windows counts for as long as the watch
  // lives.
  MeshSetsInputWatch() { qApp->installEventFilter(this); }
  ~MeshSetsInputWatch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    const QEvent::Type t = e->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress) ++inputs;
    // False passes the event on; the watch counts input without swallowing it.
    return false;
  }
  int inputs = 0;
};

// Keeps the separator so that a file name can be appended: "/pics/a.jpg" gives "/pics/". A bare
// "a.jpg" gives an empty string, which the caller takes as no folder.
std::string MeshSetsFolderOf(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

}  // namespace

void CGmapFrame::AddMeshSetCommands() {
  OnCommand(ID_MAP_MESH_GIFS, [this] { WriteMeshPictures(".gif"); });
  OnCommand(ID_MAP_MESH_JPGS, [this] { WriteMeshPictures(".jpg"); });
  OnCommand(ID_MAP_MESH_PAGES, [this] { WriteMeshPageSet(false); });
  OnCommand(ID_MAP_MESH_VIEWER_PAGES, [this] { WriteMeshPageSet(true); });
}

// Returns the document's count, or 0 without a document or a chosen folder. The report is shown
// whatever the count is.
int CGmapFrame::WriteMeshPageSet(bool imageViewer) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return 0;
  OpenReference(CLunaveApp::WebBaseAddress() + "Utl_meshimages.htm", 0);
  std::string folder = platform::FileDialog::AskFolder("Select output path.");
  if (folder.empty()) return 0;
  if (folder.back() != '/') folder += '/';
  // The image-viewer pages are sized by the map picture.
  if (imageViewer) HandPictureToDocument();
  std::string report;
  const int n = doc->WriteMeshPages(folder, imageViewer, &report);
  platform::MessageBox::Show(report, platform::MB_OK | platform::MB_ICONINFORMATION);
  return n;
}

// Shows the meshes one after another in the map view and saves each view as a picture, so the view
// is left at the last mesh shown. Returns the number of pictures saved.
int CGmapFrame::WriteMeshPictures(const std::string& extension) {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  CBaseMap* map = doc ? doc->GetBaseMap() : nullptr;
  QZ_GmapTerrain* terrain = doc ? doc->CurrentTerrain() : nullptr;
  if (!doc || !map) return 0;
  if (!terrain || terrain->ImageTileCount() == 0) {
    platform::MessageBox::Show(
        "The current terrain layer has no mesh images: no picture was "
        "written.",
        platform::MB_OK | platform::MB_ICONINFORMATION);
    return 0;
  }
  std::string folder;
  // Just the folder of the chosen file is used; its name is dropped, since the mesh numbers name
  // the pictures.
  if (extension == ".jpg") {
    const std::string any = platform::FileDialog::AskSave("Specify an arbitrary JPG file",
                                                          "*.jpg|*.jpg", "*.jpg", "jpg");
    if (any.empty()) return 0;
    folder = MeshSetsFolderOf(any);
  } else {
    folder = platform::FileDialog::AskFolder("Select output path.");
    if (!folder.empty() && folder.back() != '/') folder += '/';
  }
  if (folder.empty()) return 0;
  // Created after the dialogs so that their clicks do not count; its destructor removes the filter
  // on every way out of the loop.
  MeshSetsInputWatch watch;
  int written = 0;
  const int n = terrain->ImageTileCount();
  for (int i = 0; i < n; ++i) {
    const QZ_ImgObj* mesh = terrain->ImageTile(i);
    // The view shows the mesh's box at the current zoom level.
    map->SetViewRect(mesh->west, mesh->east, mesh->south, mesh->north, false);
    if (CMapOptView* options = GetMapOptionsPane(true)) options->Map()->FillMapValues();
    doc->UpdateAllViews(nullptr, 0x181);
    const std::string path =
        folder + CTerrovaDoc::MeshNumberText(terrain->MeshNumber(i)) + extension;
    // The picture has to be handed over before it is saved. A failure ends the whole run, and the
    // pictures already saved stay.
    if (!HandPictureToDocument() || doc->SavePicture(path) != 1) break;
    ++written;
    // Read afresh for each mesh, so clicks in an earlier question do not raise a new one. With 3
    // inputs before and 4 after the events, the question appears; its own click is then part of
    // the next starting value.
    const int before = watch.inputs;
    QApplication::processEvents();
    // Not asked after the last mesh, when nothing is left to cancel.
    if (i + 1 < n && watch.inputs > before &&
        platform::MessageBox::Show("Do you want to cancel the processing?", platform::MB_YESNO) ==
            platform::IDYES)
      break;
  }
  return written;
}
