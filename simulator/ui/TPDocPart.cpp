// The simulator module's part of the module document: the simulator
// projects (a text whose header names a simulator library, "lib="), which
// couple the simulator as the document's model mesh and solution, the mesh
// maker's projects ("lib=T2_MESH"), and the simulator results (*.sav,
// grid_in.txt) opened as the formation's layers.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "app/FenrikDoc.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "core/Tokens.h"
#include "maplayers/Mesh.h"
#include "platform/FileDialog.h"
#include "app/FenrikOpen.h"
#include "simulator/GmapTough.h"
#include "simulator/MeshMaker.h"
#include "simulator/ToughP.h"
#include "simulator/ToughPVariants.h"

namespace {

std::string TPPartFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

int TPPartOpenProject(CFenrikDoc& doc, const std::string& path, const std::string& lib,
                      const std::string& mode) {
  const std::string name = TPPartFileName(path);
  if (doc.GetToughP()) {
    doc.Refuse(name + ": this document holds a simulator run already; nothing was opened.");
    return -1;
  }
  std::shared_ptr<QZ_ToughP> tp =
      QZ_CreateToughP(lib, mode, doc.GetRockFluidSet(), doc.GetRunning());
  const std::size_t k = path.find_last_of("/\\");
  tp->projectFolder = k == std::string::npos ? std::string(".") : path.substr(0, k);
  tp->modelPath = path;
  // A project from the web or ftp writes its deck where the user says.
  const bool remote = path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0 ||
                      path.rfind("ftp://", 0) == 0;
  tp->deckFolder = tp->projectFolder;
  if (remote) {
    tp->deckFolder = platform::FileDialog::AskFolder("Specify output folder");
    if (tp->deckFolder.empty()) return -1;
  }
  if (!tp->BindSimulatorLibrary(tp->LibraryFile())) {
    if (tp->LastMessage().find("GetProcAddress") == std::string::npos)
      doc.Refuse(name + " is a simulator project (" + QZ_ToughPClassName(*tp) + ", " +
                 tp->LibraryFile() +
                 "): the simulator library could not be loaded; nothing was "
                 "opened. The library is the user's own; its folder is the simulator folder "
                 "setting.");
    return -1;
  }
  tp->ReadProjectFile(path.c_str());
  if (tp->n < 1) {
    doc.Refuse(name + ": the simulator did not start" +
               (tp->LastMessage().empty() ? std::string() : " (" + tp->LastMessage() + ")") +
               "; nothing was opened.");
    return -1;
  }
  auto table = std::make_unique<QZ_MultiVarObj>();
  if (!table->Allocate(std::max(64, tp->GetVariableCount() + 8), std::max(200, tp->n)))
    return doc.Refuse(name + ": no memory for the result table."), -1;
  tp->TabulateProfile(table.get());
  QZ_ToughP* p = tp.get();
  doc.SetToughP(std::move(tp), p, p, std::move(table));
  return 1;
}

// A simulator-results mesh; a saved state gets its flow partner
// ("_fla.sav") when there is one.
int TPPartOpenResults(CFenrikDoc& doc, const std::string& path, bool saved) {
  auto layer = std::make_unique<QZ_GmapTough>(path);
  if (!layer->ReadSimulatorFiles(path))
    return doc.Refuse(TPPartFileName(path) + ": the simulator results could not be read (" +
                      layer->LastError() + "); nothing was opened."),
           -1;
  std::unique_ptr<QZ_GmapTough> second;
  if (saved && path.size() > 4) {
    const std::string flow = path.substr(0, path.size() - 4) + "_fla.sav";
    if (std::filesystem::exists(flow)) {
      second = std::make_unique<QZ_GmapTough>(flow);
      if (second->ReadSimulatorFiles(flow)) {
        layer->partner = second.get();
        second->partner = layer.get();
        layer->SetVisible(0);
        layer->InitOptions();
        second->InitOptions();
      } else {
        second.reset();
      }
    }
  }
  std::unique_ptr<QZ_Mesh> m = CFenrikDoc::CubeOverLayer(std::move(layer), std::move(second));
  m->modelPath = path;
  doc.SetFormation(std::move(m));
  return 1;
}

int TPPartOpen(CFenrikDoc& doc, const std::string& path, bool* textPane) {
  switch (QZ_ClassifyFenrikPath(path)) {
    case QZ_FenrikKind::SimulatorSave: *textPane = false; return TPPartOpenResults(doc, path, true);
    case QZ_FenrikKind::SimulatorGrid: return TPPartOpenResults(doc, path, false);
    case QZ_FenrikKind::Text: {
      const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
      if (!header.opened) return doc.Refuse("Cannot open " + path), -1;
      if (header.lib.empty()) return 0;
      if (header.lib.find("T2_MESH") == std::string::npos)
        return TPPartOpenProject(doc, path, header.lib, header.mode);
      // The project's section becomes the mesh maker's input beside it; the
      // mesh maker runs on it and the project itself is not opened.
      const std::string name = TPPartFileName(path);
      auto mesh = std::make_unique<QZ_TPmesh>();
      if (mesh->WriteMeshMakerInput(path, header.lib))
        doc.Refuse(name + ": the mesh maker has made the mesh from its <toughp_input section in " +
                   GetFolderPart(path));
      else
        doc.Refuse(name + ": the mesh maker made nothing: " + QZ_TPmesh::LastError());
      return -1;
    }
    default: return 0;
  }
}

const QZ_FenrikRegistration kTPPart([] {
  QZ_FenrikHandlers h;
  h.open = &TPPartOpen;
  return h;
}());

}  // namespace
