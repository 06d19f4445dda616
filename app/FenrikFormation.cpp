// The module document's own kinds: the formation files (*.ps0, *.loc, *.xyz,
// texts with a "<map" section) and the two demos, opened into its formation
// mesh; and the formation row of the template table.
#include <memory>
#include <string>

#include "app/FenrikDoc.h"
#include "app/GeoModelFrame.h"
#include "app/GeoModelView.h"
#include "app/Templates.h"
#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/Mesh.h"
#include "app/FenrikOpen.h"

namespace {

// Cuts after the last separator of either kind: "data/site.loc" gives "site.loc", and a path
// without a separator comes back whole. The result is used in refusal messages, while loading
// keeps the full path.
std::string FormationFileName(const std::string& path) {
  const std::size_t k = path.find_last_of("/\\");
  return k == std::string::npos ? path : path.substr(k + 1);
}

// Returns 1 when the mesh went to the document, -1 after a refusal with a message and 0 for a kind
// not handled here. The mesh is built apart and handed over last, so a refused load never reaches
// SetFormation and the half-read mesh is freed on return.
int FormationOpenKind(CFenrikDoc& doc, QZ_FenrikKind kind, const std::string& path) {
  auto m = std::make_unique<QZ_Mesh>();
  m->modelPath = path;
  const std::string name = FormationFileName(path);
  switch (kind) {
    case QZ_FenrikKind::PointFile: m->OpenPointFileWithDomain(path.c_str()); break;
    case QZ_FenrikKind::Locations: {
      QZ_MeshView box;
      // The default box must be in place before the points are loaded into it. It spans 50 by 50
      // by 125 units about the origin.
      box.viewBox = {-25, 25, -25, 25, -62.5f, 62.5f};
      m->SetDefaultCube(box, 126.0f, 30.0f);
      // The comma operator runs Refuse first and then yields -1 as the return value, whatever
      // Refuse itself returns.
      if (!m->LoadPointSetLayer(path, true))
        return doc.Refuse(name + ": " + m->LastMessage() + "; nothing was opened."), -1;
      break;
    }
    case QZ_FenrikKind::GriddedData:
      if (!m->LoadLayerFile(path, true))
        return doc.Refuse(name + ": " + m->LastMessage() + "; nothing was opened."), -1;
      break;
    default: return 0;
  }
  // Ownership moves to the document here; m is empty afterwards and must not be used.
  doc.SetFormation(std::move(m));
  return 1;
}

// Opens the file afresh, because the reader used for the header scan was local to
// QZ_ReadFenrikHeader. The results follow FormationOpenKind: 1 for opened, -1 for refused.
int FormationOpenText(CFenrikDoc& doc, const std::string& path) {
  QZ_TextReader reader;
  platform::File* f = reader.Open(path);
  if (!f) return doc.Refuse("Cannot open " + path), -1;
  char line[256];
  // Skips the two data lines that QZ_ReadFenrikHeader has already read, so the map search starts
  // at the third. In a shorter file the loop stops early and ReadMapSection decides what follows.
  for (int i = 0; i < 2; ++i)
    if (!ReadDataLine(line, f, int(sizeof line))) break;
  auto m = std::make_unique<QZ_Mesh>();
  m->modelPath = path;
  // A failure without a message from the mesh is reported as "no map block", so the brackets in
  // the refusal are never empty.
  if (!m->ReadMapSection(f, 1.0f))
    return doc.Refuse(FormationFileName(path) + ": the formation map could not be read (" +
                      (m->LastMessage().empty() ? std::string("no map block") : m->LastMessage()) +
                      "); nothing was opened."),
           -1;
  doc.SetFormation(std::move(m));
  return 1;
}

// Demos return 2 and files 1; 0 means the path is not a formation and -1 that it was refused. The
// demo branches write through textPane, so it must not be null for them; the file branches leave
// it untouched.
int FormationOpen(CFenrikDoc& doc, const std::string& path, bool* textPane) {
  (void)textPane;
  switch (QZ_ClassifyFenrikPath(path)) {
    case QZ_FenrikKind::Demo1:
      if (!doc.BuildDemoFormation()) {
        doc.Refuse("The demo formation could not be built: nothing was opened.");
        return -1;
      }
      doc.SetTitle("DEMO#1");
      *textPane = false;
      return 2;
    case QZ_FenrikKind::Demo2: {
      // The cylinder comes first, then the two point sets are added to it, and the document
      // receives the finished mesh.
      auto m = std::make_unique<QZ_Mesh>();
      m->SetDefaultCylinder(25.0f, -50.0f, 50.0f);
      m->AddPointSetLayer(true, 1, "Random PS -1");
      m->AddPointSetLayer(true, 1, "Random PS -2");
      doc.SetFormation(std::move(m));
      doc.SetTitle("DEMO#2");
      *textPane = false;
      return 2;
    }
    case QZ_FenrikKind::PointFile: return FormationOpenKind(doc, QZ_FenrikKind::PointFile, path);
    case QZ_FenrikKind::Locations: return FormationOpenKind(doc, QZ_FenrikKind::Locations, path);
    case QZ_FenrikKind::GriddedData:
      return FormationOpenKind(doc, QZ_FenrikKind::GriddedData, path);
    case QZ_FenrikKind::Text: {
      // The document's folder is never made the current folder: every path
      // is the full one.
      const QZ_FenrikHeader header = QZ_ReadFenrikHeader(path);
      if (!header.opened) return doc.Refuse("Cannot open " + path), -1;
      // A text belongs here only with a map section and neither a back-end nor a pore model. A
      // header with "lib=T+CO2" therefore gives 0 even if "<map" follows, which leaves the
      // document unchanged.
      if (!header.lib.empty() || header.poreModel || !header.mapSection) return 0;
      return FormationOpenText(doc, path);
    }
    default: return 0;
  }
}

// The kinds answered here overlap none of the modules', so the order of the
// registrations (not fixed across libraries) does not matter.
const QZ_FenrikRegistration kFormationKinds([] {
  // Runs during static initialization, before main in an ordinary program. Only the open handler
  // is set; the other members keep their defaults.
  QZ_FenrikHandlers h;
  h.open = &FormationOpen;
  return h;
}());

// The formation row: the geological-model frame with its plan view first.
platform::MdiChildFrame* NewGeoModelFrame() { return new QZ_GeoModelFrame(); }
platform::View* NewGeoModelPlan() { return new QZ_GeoModel2Dview(); }
// Fills the row with factories, so document, frame and view are created when the row is used and
// not when it is registered.
void UseGeoModelFrame(QZ_TemplateRow& row) {
  row.newDoc = []() -> platform::Document* { return new CFenrikDoc(); };
  row.newFrame = &NewGeoModelFrame;
  row.newView = &NewGeoModelPlan;
  // The frame's menu: the standard commands and the plan view's modes.
  using platform::MenuItem;
  using F = QZ_GeoModelFrame;
  // The assignment replaces any menu the row held. The Map ids belong to QZ_GeoModelFrame, so this
  // menu has to be paired with that frame.
  row.menu = {
      MenuItem::Popup("&File",
                      {MenuItem::Command(platform::ID_FILE_NEW, "&New", "Ctrl+N"),
                       MenuItem::Command(platform::ID_FILE_OPEN, "&Open...", "Ctrl+O"),
                       MenuItem::Command(platform::ID_FILE_SAVE, "&Save", "Ctrl+S"),
                       MenuItem::Command(platform::ID_FILE_SAVE_AS, "Save &As..."),
                       MenuItem::Command(platform::ID_FILE_CLOSE, "&Close"), MenuItem::Separator(),
                       MenuItem::Command(platform::ID_FILE_PRINT, "&Print...", "Ctrl+P"),
                       MenuItem::Separator(), MenuItem::Command(platform::ID_APP_EXIT, "E&xit")}),
      MenuItem::Popup(
          "&Map",
          {MenuItem::Command(F::ID_REDRAW, "Redraw", {}, "Redraw the plan view"),
           MenuItem::Command(F::ID_RECORD, "Record", {},
                             "Record clicked coordinates; again: copy them to the clipboard"),
           MenuItem::Command(F::ID_SECTION_MODE, "Section", {}, "Drag a section in the plan view"),
           MenuItem::Command(F::ID_POLYGON_MODE, "Polygon", {},
                             "Click a region polygon in the plan view"),
           MenuItem::Separator(),
           MenuItem::Command(F::ID_SAVE_3D_BMP, "Save 3D snapshot to BMP file"),
           MenuItem::Command(F::ID_ADD_MAP_ITEM, "&Add a map item")}),
      MenuItem::Popup("&Help", {MenuItem::Command(F::ID_HOME, "&Home of Lunavex"),
                                MenuItem::Command(F::ID_ABOUT_FENRIK, "&About Fenrik...")}),
  };
}

const QZ_TemplateRegistration kFormationRow(QZ_TemplateId::Formation, &UseGeoModelFrame);
}  // namespace
