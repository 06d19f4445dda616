/*
 * Turns the Coulomb model into OpenGL calls and runs the view's menu commands, rotation and
 * captures. OnInitialUpdate sets up the scales, terrain arrays and grid tables in that order.
 * After that, a paint goes from DrawScene through BuildScene, which hands the view's state to
 * Clb_BuildScene3D, and on to Clb_DrawScene3D, which submits the lists. Domain and display
 * settings come from the model, while rotation, cut-away and timer modes belong to the view.
 */
#include "coulomb/ui/Coulomb3DView.h"

#include <GL/gl.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

#include "app/GlDraw.h"
#include "app/QZ_DemLayer.h"
#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb3DData.h"
#include "coulomb/CoulombVyr.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "maplayers/Mesh.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/BackgroundJob.h"

struct Clb_Gmap3Dview::Terrains {
  std::vector<QZ_DemLayer> list;
};

Clb_Gmap3Dview::Clb_Gmap3Dview(QWidget* parent)
    : QZ_glView(parent), terrains_(std::make_unique<Terrains>()) {
  OnCommand(kCmdToggleRotation, [this] { OnToggleRotation(); });
  OnCommand(kCmdHints, [this] { OnHints(); });
  OnCommand(kCmdLoad, [this] { OnLoad(); });
  OnCommand(kCmdSaveSnapshotBmp, [this] { OnSaveSnapshotBmp(); });
  OnCommand(kCmdRotation2Bmp, [this] { OnRotation2Bmp(); });
  OnCommand(kCmdRotation2Avi, [this] { OnRotation2Avi(); });
  OnCommand(kCmdOpenDormer, [this] { OnOpenDormer(); });
  OnCommand(kCmdOpenDormerFull, [this] { OnOpenDormerFull(); });
  OnCommand(kCmdTextOnOff, [this] { OnTextOnOff(); });
  OnCommand(platform::ID_EDIT_COPY, [this] {
    if (!platform::BackgroundJob::Refuse()) OnEditCopy();
  });
}

// Defaulted here, where Terrains is complete, because unique_ptr needs the full type to delete it.
Clb_Gmap3Dview::~Clb_Gmap3Dview() = default;

// A model given to SetModel wins over the document's. The result can be null, for instance when
// the document is not a QZ_Doc, so callers test it first.
QZ_CoulombVyr* Clb_Gmap3Dview::Model() const {
  if (model_) return model_;
  auto* d = dynamic_cast<QZ_Doc*>(GetDocument());
  return d ? d->GetCoulombVyr() : nullptr;
}

std::string Clb_Gmap3Dview::CaptionText() { return "Lunavex::CFS, Ver. 1.0"; }

int Clb_Gmap3Dview::TerrainCount() const { return int(terrains_->list.size()); }

void Clb_Gmap3Dview::OnInitialUpdate() {
  platform::View::OnInitialUpdate();
  InitGL();
  UpdateTerrain();
  Create3DData();
}

// Only asks for a repaint. A change to the terrain list or the grid results also needs
// UpdateTerrain or Create3DData, which refill the tables.
void Clb_Gmap3Dview::OnUpdate(platform::View*, long, void*) { Redraw(1); }

int Clb_Gmap3Dview::InitGL() {
  const int ok = QZ_glView::InitGL();
  QZ_CoulombVyr* m = Model();
  if (!m) return ok;
  m_light = m->display.light;
  // Sets bits 1, 2 and 4 in the model's own view settings, replacing earlier choices. Bit 4 is the
  // one OnTextOnOff flips.
  m->GetView()->optionBits = 7;
  const QZ_CoulombDomain& d = m->domain;
  m_xMin = float(d.xmin), m_xMax = float(d.xmax);
  m_yMin = float(d.ymin), m_yMax = float(d.ymax);
  m_zMin = float(d.zmin), m_zMax = float(d.zmax);
  const Clb_SceneBox b = Clb_SceneBoxOf(*m);
  m_scale = b.s;
  m_zScale = b.zs;
  m_shiftX = 0;
  // Offsets the scene by the scaled middle of the z range: zmin -20, zmax 0 and zs 0.5 give a
  // shift of 5.
  m_shiftY = float(-(d.zmin + d.zmax) * b.zs / 2);
  return ok;
}

int Clb_Gmap3Dview::UpdateTerrain() {
  QZ_CoulombVyr* m = Model();
  terrains_->list.clear();
  if (!m) return 1;
  const QZ_CoulombDomain& d = m->domain;
  m_xMin = float(d.xmin), m_xMax = float(d.xmax);
  m_yMin = float(d.ymin), m_yMax = float(d.ymax);
  m_zMin = float(d.zmin), m_zMax = float(d.zmax);
  m_scale = Clb_SceneScale(d.xmin, d.xmax, d.ymin, d.ymax);
  QZ_GeoProj* proj = Clb_SceneProjection(*m);
  for (const std::shared_ptr<QZ_Dem>& dem : m->GetDemLayers())
    if (dem) terrains_->list.emplace_back(dem, proj);
  // The single elevation model is used only when the layer list is empty. The empty deleter leaves
  // ownership with the model, so that QZ_Dem must outlive its entry here.
  if (m->GetDemLayers().empty() && m->GetDem())
    terrains_->list.emplace_back(std::shared_ptr<QZ_Dem>(m->GetDem(), [](QZ_Dem*) {}), proj);
  // The terrain in the elevation hues of the module's display settings.
  QZ_MeshView settings = *m->GetView();
  // settings is a copy, so the projection and hues set here do not reach the model's own view
  // settings.
  settings.projection = proj;
  settings.terrainHue1 = m->display.terrainHue1;
  settings.terrainHue2 = m->display.terrainHue2;
  settings.terrainPaletteType = m->display.terrainPaletteType;
  PrepareTerrains(terrains_->list, settings, 1);
  return 1;
}

int Clb_Gmap3Dview::Create3DData() {
  ShowStatus("Creating 3D data...");
  QZ_CoulombVyr* m = Model();
  if (m) {
    m_light = m->display.light;
    const Clb_SceneBox b = Clb_SceneBoxOf(*m);
    m_scale = b.s;
    m_zScale = b.zs;
    Clb_Create3DData(*m, m_pal, m_light, b.s, b.zs);
  }
  ShowStatus("3D data Created!");
  Redraw(1);
  return 1;
}

// The terrain entries hold raw pointers into terrains_, so a state must not be used after
// UpdateTerrain has rebuilt the list. Layers without arrays are left out.
Clb_SceneState Clb_Gmap3Dview::State(int step) const {
  Clb_SceneState st;
  st.step = step;
  st.cutAway = CutAwayMode();
  st.crossPanel = crossPanel;
  st.caption = CaptionText();
  for (const QZ_DemLayer& t : terrains_->list)
    if (t.HasArrays()) st.terrains.push_back({t.nx, t.ny, t.vertices.data(), t.colours.data()});
  return st;
}

Clb_Scene3D Clb_Gmap3Dview::BuildScene(int step) {
  QZ_CoulombVyr* m = Model();
  if (!m) return Clb_Scene3D();
  return Clb_BuildScene3D(*m, State(step), m_pal);
}

namespace {

// The strips share one vertex and one colour array and differ in their slice of the indices: a
// first of 10 and a count of 8 draws entries 10 to 17. The arrays are client memory and must stay
// alive during the calls.
void Clb3DDrawSurface(const Clb_SceneSurface& s) {
  if (s.indices.empty() || !s.V() || !s.C()) return;
  glVertexPointer(3, GL_FLOAT, 0, s.V());
  glColorPointer(3, GL_FLOAT, 0, s.C());
  for (int k = 0; k < s.StripCount(); ++k)
    glDrawElements(GL_TRIANGLE_STRIP, s.stripCount[std::size_t(k)], GL_UNSIGNED_INT,
                   s.indices.data() + s.stripFirst[std::size_t(k)]);
}

}  // namespace

void Clb_DrawScene3D(const Clb_Scene3D& sc) {
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (const auto* list : {&sc.terrain, &sc.grids, &sc.legends})
    for (const Clb_SceneSurface& s : *list) Clb3DDrawSurface(s);
  for (const QZ_SurfLoadQuads& q : sc.loads) {
    // glDrawArrays reads a colour for each vertex, so a shorter colour table would be read past
    // its end. Three floats make a vertex: 12 floats give 4 vertices, one quad.
    if (q.vertices.empty() || q.colours.size() < q.vertices.size()) continue;
    glVertexPointer(3, GL_FLOAT, 0, q.vertices.data());
    glColorPointer(3, GL_FLOAT, 0, q.colours.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(q.vertices.size() / 3));
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  QZ_SubmitGL(sc.lines);
  glLineWidth(1);
  for (const Clb_SceneArrow& a : sc.arrows) {
    glColor3fv(a.rgb);
    if (a.vector)
      GlDrawVectorArrow(a.x, a.y, a.z, a.a, a.b, a.c);
    else
      GlDrawArrow(a.x, a.y, a.z, a.a, a.b, a.c);
  }
  for (const Clb_SceneText& t : sc.texts) {
    glColor3fv(t.rgb);
    GlDrawText(t.x, t.y, t.z, t.text.c_str(), t.size, t.align, true);
  }
  for (QZ_Gmap* layer : sc.layers) layer->DrawGL(sc.projection, sc.box.s, 0, 0, 0);
  glLineWidth(1);
}

void Clb_Gmap3Dview::DrawScene(int step) {
  // Outside a paint the step is passed to Redraw, and this call submits no OpenGL itself.
  if (!InPaint()) {
    Redraw(step);
    return;
  }
  // Blocks re-entry while a scene is being built or drawn. An early return added further down must
  // clear the flag first, or later calls would draw nothing.
  if (DrawingFlag()) return;
  DrawingFlag() = true;
  QZ_CoulombVyr* m = Model();
  Clb_Scene3D scene;
  if (m) scene = BuildScene(step);
  glClearColor(scene.background[0], scene.background[1], scene.background[2], 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  // OpenGL applies the last matrix call to the vertices first: the scene turns about z, then y,
  // then x, and is shifted and moved away from the eye last.
  glTranslatef(m_shiftX, m_shiftY, -m_eyeDistance);
  glRotatef(m_rotX, 1, 0, 0);
  glRotatef(m_rotY, 0, 1, 0);
  glRotatef(m_rotZ, 0, 0, 1);
  // The callback replaces the model's lists and can run without a model; the box it then gets is
  // that of a default scene.
  if (m_sceneMode == -1 && m_renderCallback) {
    const Clb_SceneBox& b = scene.box;
    m_renderCallback(m_renderData, m_scale, QZ_Vector3D(b.X0, b.Y0, b.Z0), m_light, step, m_rotZ,
                     m_rotX);
  } else if (m) {
    Clb_DrawScene3D(scene);
  }
  glPopMatrix();
  glFinish();
  DrawingFlag() = false;
}

void Clb_Gmap3Dview::OnTimer(int id) {
  // Each tick draws the scene from the model: while a computation works on
  // it the tick is skipped (the scene does not turn, no frame or picture is
  // taken), and the turning and capture go on once the computation ended.
  if (platform::BackgroundJob::Running()) return;
  // A tick of any timer adds half a degree, so a capture turns the scene by itself, and twice as
  // fast if timer 1 is also running. The turn is made before the base handler gets the id.
  m_rotZ += 0.5f;
  DrawScene(1);
  QZ_glView::OnTimer(id);
}

// ---------------------------------------------------------------- commands

void Clb_Gmap3Dview::OnToggleRotation() {
  m_autoRotate = !m_autoRotate;
  if (m_autoRotate)
    SetTimer(1, 100);
  else
    KillTimer(1);
}

void Clb_Gmap3Dview::OnHints() {
  auto* frame = dynamic_cast<QZ_Frame*>(GetParentFrame());
  if (!frame) return;
  frame->OpenReference(
      QCoreApplication::applicationDirPath().toStdString() + "/Pellmor/Hints/Geomap_3d.htm", 0);
}

void Clb_Gmap3Dview::OnLoad() {
  // What a loaded volume should add to the scene is not settled: the choice
  // is asked for and kept out of the scene.
  platform::FileDialog::AskOpen("Load", "*.lm3|*.lm3||");
}

void Clb_Gmap3Dview::OnSaveSnapshotBmp() {
  // The picture is drawn from the model, which a running computation has.
  if (platform::BackgroundJob::Refuse()) return;
  const std::string path = platform::FileDialog::AskSave("Save 3D snapshot to bmp file",
                                                         "Bitmap file (*.bmp)|*.bmp||", "", "bmp");
  if (path.empty()) return;
  if (!SaveBmpSnapshot(path))
    platform::MessageBox::Show("The 3D snapshot could not be written to " + path,
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

void Clb_Gmap3Dview::OnRotation2Bmp() {
  // The stop branch comes before the job check, so a capture can be ended while a job runs. Mode 3
  // is also the timer's id; an AVI capture, mode 2, blocks a start here.
  if (m_timerMode == 3) {
    KillTimer(3);
    m_timerMode = 0;
    return;
  }
  if (m_timerMode != 0 || platform::BackgroundJob::Refuse()) return;
  std::string folder = AskOutputFolder("Folder for BMP files", 0);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  SetSnapshotFolder(folder);
  m_timerMode = 3;
  SetTimer(3, 100);
}

void Clb_Gmap3Dview::OnRotation2Avi() {
  if (m_timerMode == 2) {
    // The timer stops before the file is closed, so that no later tick finds the capture without
    // its file.
    KillTimer(2);
    m_timerMode = 0;
    CloseAvi();
    return;
  }
  if (m_timerMode != 0 || platform::BackgroundJob::Refuse()) return;
  const std::string path = platform::FileDialog::AskSave("Save 3D snapshots to AVI file",
                                                         "AVI file (*.avi)|*.avi||", "", "avi");
  if (path.empty()) return;
  if (!OpenAvi(path, 10)) {
    platform::MessageBox::Show("The AVI file " + path + " could not be opened for writing.",
                               platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  // Set only once the file is open: a cancelled dialog or a failed opening leaves mode 0, and the
  // command can be chosen again.
  m_timerMode = 2;
  SetTimer(2, 100);
}

// Choosing the active mode returns to 0, and choosing the other switches straight over: this
// command takes 0 to 1, 1 to 0 and 2 to 1.
void Clb_Gmap3Dview::OnOpenDormer() { m_viewOption = m_viewOption == 1 ? 0 : 1; }
void Clb_Gmap3Dview::OnOpenDormerFull() { m_viewOption = m_viewOption == 2 ? 0 : 2; }

void Clb_Gmap3Dview::OnTextOnOff() {
  // Exclusive or flips bit 4 and leaves the others alone: 7 becomes 3, then 7 again.
  if (QZ_CoulombVyr* m = Model()) m->GetView()->optionBits ^= 4;
}

void Clb_Gmap3Dview::contextMenuEvent(QContextMenuEvent* e) {
  if (auto* frame = GetParentFrame()) frame->setFocus();
  QMenu menu(this);
  QZ_CoulombVyr* m = Model();
  const int bits = m ? m->GetView()->optionBits : 0;
  struct Item {
    int id;
    const char* text;
    int checked;  // -1 not checkable
  };
  const Item items[] = {{kCmdHints, "Hints?", -1},
                        {kCmdLoad, "Load", -1},
                        {kCmdSaveSnapshotBmp, "Save 3D snapshot to BMP file", -1},
                        {kCmdRotation2Bmp, "Rotation 2 BMP", -1},
                        {kCmdRotation2Avi, "Rotation 2 AVI", -1},
                        {0, nullptr, -1},
                        {kCmdOpenDormer, "Open dormer", CutAwayMode() == 1},
                        {kCmdOpenDormerFull, "Open domer (full)", CutAwayMode() == 2},
                        {kCmdTextOnOff, "On/Off Text", (bits & 4) != 0}};
  for (const Item& it : items) {
    if (!it.text) {
      menu.addSeparator();
      continue;
    }
    QAction* a = menu.addAction(QString::fromUtf8(it.text));
    a->setData(it.id);
    if (it.checked >= 0) {
      a->setCheckable(true);
      a->setChecked(it.checked != 0);
    }
  }
  // exec returns null when the menu is dismissed. Otherwise the id stored with the action is sent
  // on as a command, under the same ids the constructor registered.
  if (QAction* chosen = menu.exec(e->globalPos())) OnCmdMsg(chosen->data().toInt());
}
