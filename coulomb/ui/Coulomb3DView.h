#pragma once
// The "3D openGL" pane of the Coulomb frame: the document's Coulomb model in
// one perspective scene - terrain (optionally cut open), the result grids
// coloured by the output variable the function sheet chose, glyphs of the
// chosen vector variable, source faults by slip, surface loads, map layers,
// legends, ruler, north arrow, graticule and the box - with turning and AVI
// and numbered BMP capture of the turning scene. Everything drawn is read
// from the model on each frame (coulomb/Coulomb3DData.h makes the lists).
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_glView.h"

class QContextMenuEvent;
class QZ_CoulombVyr;
class QZ_Doc;
struct Clb_Scene3D;
struct Clb_SceneState;

// Submits the lists of one frame to the current OpenGL context (the
// camera's matrices set by the caller): surfaces as vertex-array strips,
// then lines, arrows, texts and the map layers.
void Clb_DrawScene3D(const Clb_Scene3D& scene);

class Clb_Gmap3Dview : public QZ_glView {
  Q_OBJECT
public:
  // Commands (menu 6910, submenu "3D", and the main toolbar's turn button).
  enum : int {
    kCmdToggleRotation = 8506,
    kCmdHints = 24828,
    kCmdLoad = 32712,
    kCmdSaveSnapshotBmp = 32831,
    kCmdRotation2Bmp = 32849,
    kCmdRotation2Avi = 32841,
    kCmdOpenDormer = 32843,
    kCmdOpenDormerFull = 32844,
    kCmdTextOnOff = 32851,
  };

  explicit Clb_Gmap3Dview(QWidget* parent = nullptr);
  ~Clb_Gmap3Dview() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  int InitGL() override;
  void DrawScene(int step) override;
  void OnTimer(int id) override;

  // The terrain records of the model's terrain list, prepared with the
  // elevation palette. Returns 1.
  int UpdateTerrain();
  // The vertex and colour tables of the result grids. Returns 1.
  int Create3DData();
  // The lists one frame draws with the given node step (no OpenGL needed).
  Clb_Scene3D BuildScene(int step);

  // The document's model, or the one set here (tests, pictures).
  QZ_CoulombVyr* Model() const;
  void SetModel(QZ_CoulombVyr* model) { model_ = model; }
  // 0 none, 1 "Open dormer", 2 "Open domer (full)".
  int CutAwayMode() const { return int(m_viewOption); }
  int CaptureMode() const { return m_timerMode; }
  int TerrainCount() const;
  // The program's name and version under the scene.
  static std::string CaptionText();

  void OnToggleRotation();
  void OnHints();
  void OnLoad();
  void OnSaveSnapshotBmp();
  void OnRotation2Bmp();
  void OnRotation2Avi();
  void OnOpenDormer();
  void OnOpenDormerFull();
  void OnTextOnOff();

  int crossPanel = 0;  // the cross and panel around the demonstration

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  struct Terrains;
  std::unique_ptr<Terrains> terrains_;
  QZ_CoulombVyr* model_ = nullptr;
  Clb_SceneState State(int step) const;
};
