#pragma once
// The poroelastic wave layers: a gridded mesh layer that owns a wave engine
// (3-D QZ_MacWave3D, or the x-z QZ_MacWave2D for QZ_GmapMac2D), shows its
// rock map and wave fields in the 3-D view (slice and sections of the mesh
// layer, source arrows, stations, the time label) and drives it from its
// option rows: source functions, Start, Forward on the sheet's timer, End,
// SAC traces, snapshots (load, next, play, BMP, AVI, difference) and the
// source list. Files go beside the model; the current folder is never
// changed.
#include <functional>
#include <memory>
#include <string>

#include "maplayers/GmapMesh.h"

struct QZ_MacEngineView;
struct QZ_LayerJob;
class QZ_MacWave3D;
class QZ_MacWave2D;

class QZ_GmapMac : public QZ_GmapMesh {
public:
  explicit QZ_GmapMac(const std::string& path);
  ~QZ_GmapMac() override;

  int OnOptionChanged(int row) override;
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  int Step(int a, int b, int c) override;
  bool TakeJob(QZ_LayerJob& job) override;
  int ReadFile(int mode = 0) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  // The x-z model's section in the plan page: the shown variable's cells,
  // the source and the stations; 0 when there is nothing to draw.
  int DrawSection(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale);
  int DrawGL(QZ_GeoProj* proj, float scale, float dx, float dy, float dz) override;
  // The snapshot label (the engine's time or the snapshot's name) at the
  // corner of largest x and smallest y of the map box at the reference
  // elevation, moved by (-1.5, +0.2, +0.1); none before a label is set or
  // while DrawGL draws nothing.
  bool SceneLabel(QZ_GeoProj* proj, float scale, float dx, float dy, float dz,
                  Label3D* out) override;

  // 1 read; 0 with the reason in LastMessage (the layer then has no grid).
  int LoadModel(const std::string& path);
  void TakeEngineFields();
  // 1 loaded; 0 with the reason in LastMessage (nothing changed).
  int LoadSnapshot(const std::string& path);
  int DifferenceSnapshot(const std::string& path, double a, double b);
  void BuildOptionRows(int keepCommand);
  const std::string& LastMessage() const { return message_; }
  const std::string& SnapshotLabel() const { return label_; }
  std::string SnapshotFolder() const { return snapFolder_; }
  void SetSnapshotFolder(const std::string& f) { snapFolder_ = f; }
  // The model file's folder (where Log.txt, model_out.dat and the
  // snapshots go).
  std::string ModelFolder() const;
  QZ_MacWave3D* Engine3D();
  QZ_MacWave2D* Engine2D();
  int FrameCounter() const { return frame_; }

protected:
  QZ_GmapMac(const std::string& path, bool twoD);
  int Fail(const std::string& message);
  // For a caller that runs jobs: n steps as the waiting job (after the run's
  // set-up writing to beginAt, when given), then after(steps made, stopped)
  // on the window's thread gives the action bits; a set-up that fails is
  // said and gives none.
  int StepsJob(const std::string& what, int n, std::function<int(int, bool)> after,
               const std::string& beginAt = {});
  std::unique_ptr<QZ_LayerJob> pending_;
  bool twoD_ = false;
  std::unique_ptr<QZ_MacEngineView> engine_;
  std::string message_, label_, snapFolder_;
  double xc_ = 0, yc_ = 0;
  int frame_ = 0;  // playback counter of this layer
  bool videoOpen_ = false;
  int engineVars_ = 0;  // variables filled from the engine (0: none yet)
};

class QZ_GmapMac2D : public QZ_GmapMac {
public:
  explicit QZ_GmapMac2D(const std::string& path);
};
