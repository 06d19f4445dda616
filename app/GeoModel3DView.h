#pragma once
// The 3-D page of the geological-model frame: the model's terrains, a scale
// bar, a north arrow and a credit line, the box (or cylinder) outline of the
// model, every shown map layer and a longitude / latitude graticule, over the
// camera, mouse and capture of QZ_glView. A model point (x, y, z) is drawn at
// ((x - cx) s, (y - cy) s, (z - cz) zs) around the box centre c, with s
// putting the longer horizontal side of the box on 15 scene units and zs = s
// times the projection's depth zoom.
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_DemLayer.h"
#include "app/QZ_glView.h"

class QZ_Doc;
class QZ_Mesh;
class QZ_DemEx;
class QZ_GmapMesh;
class QContextMenuEvent;
struct QZ_GeoSection;

// Command ids of the view.
enum : int {
  ID_GEOMODEL_TURN = 8506,
  ID_GEOMODEL_AVI = 32840,
  ID_GEOMODEL_HINTS = 24828,
};

// The line work and texts of the scene besides terrains and layers, in
// scene units (tests read it without OpenGL).
struct QZ_SceneStrip {
  bool separate = false;  // pairs of points (segments) instead of a line strip
  float width = 1.0f;
  std::vector<float> points;  // x, y, z per point
};
struct QZ_SceneLabel {
  float x = 0, y = 0, z = 0;
  std::string text;
  float size = 0;
  int align = 0;
};
struct QZ_SceneOverlay {
  std::vector<QZ_SceneStrip> strips;
  std::vector<QZ_SceneLabel> labels;
  bool cylinder = false;
  bool kilometres = false;  // the scale bar is labelled in km
  int barSegments = 0;      // segments of the scale bar
  float barStep = 0;        // their length in map units
  int meridians = 0, parallels = 0;
};

class QZ_GeoModel3Dview : public QZ_glView {
  Q_OBJECT
public:
  explicit QZ_GeoModel3Dview(QWidget* parent = nullptr, QZ_Doc* doc = nullptr);
  ~QZ_GeoModel3Dview() override;

  void OnInitialUpdate() override;
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  int InitGL() override;
  void DrawScene(int step) override;

  // The box, scales and view target from the model (InitGL's part after the
  // base); false without a model.
  bool SetupFromModel();
  // Rebuilds the terrain surfaces of the model.
  void PrepareTerrain();
  // The scene's line work and labels for the current model and settings.
  QZ_SceneOverlay BuildOverlay();
  // The section surfaces of the shown gridded mesh layers under the frame's
  // sections, made again for every drawing (the layers' current variables
  // and palettes may have changed).
  struct SectionSurface {
    QZ_GmapMesh* layer = nullptr;
    std::shared_ptr<QZ_DemEx> surface;
  };
  void PrepareSections();
  const std::vector<SectionSurface>& SectionSurfaces() const { return surfaces_; }
  // The sections of a view without its frame (tests); null: the frame's.
  void SetSections(const std::vector<QZ_GeoSection>* sections) { sections_ = sections; }
  const std::vector<QZ_GeoSection>* Sections();

  void ToggleTurn();
  void ToggleAvi(const std::string& path = {});
  void OpenHints();

  QZ_Doc* Doc() const;
  QZ_Mesh* Model() const;
  const std::vector<QZ_DemLayer>& Terrains() const { return terrains_; }
  // The scene centre and scales as the last drawing used them.
  float SceneScale() const { return s_; }
  float DepthScale() const { return zs_; }
  const double* Centre() const { return centre_; }
  // The program's name and version under the scene.
  static std::string CreditText();

  // Where the model point (x, y, z) in scene units falls in a pane of w by h
  // pixels with the current camera (x to the right, y down from the top
  // left); false behind the eye.
  bool SceneToPane(float x, float y, float z, int w, int h, double* px, double* py) const;
  // The smallest eye distance, not below the opening one, at which the box,
  // the scale bar with its labels, the north arrow and the credit all lie in
  // a pane of w by h pixels with the current view angles and translation.
  float FittingDistance(int w, int h);
  // The scene corners that the fitting keeps in the pane (scene units: x, y,
  // z per point): the box's corners, every point of the bar, arrow and
  // graticule lines, and a text box around each label.
  std::vector<float> FittedPoints();

  // The point the camera looks at, from the map settings.
  QZ_Vector3D m_viewTarget;

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void UpdateScales();
  // The eye distance follows the pane's size until the user zooms: the
  // distance last fitted and the pane size it was fitted for.
  void FitCameraToPane();
  float fittedDistance_ = -1.0f;
  int fittedWidth_ = 0, fittedHeight_ = 0;
  QZ_Doc* doc_ = nullptr;
  std::vector<QZ_DemLayer> terrains_;
  std::vector<SectionSurface> surfaces_;
  const std::vector<QZ_GeoSection>* sections_ = nullptr;
  float s_ = 1.0f, zs_ = 1.0f;
  double centre_[3] = {0, 0, 0};
};
