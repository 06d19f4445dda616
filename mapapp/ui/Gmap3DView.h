#pragma once
// The "3D" page of the map frame: the render raster of the map as a relief
// surface draped with the map picture, the shown layers above and below
// it, the sections, a box of the map's depth range, a north arrow and a
// scale bar. Rotation, AVI capture and BMP snapshots are the base view's.
#include <string>

#include "app/QZ_glView.h"
#include "mapapp/TerrainMesh.h"

class CTerrovaDoc;
class QContextMenuEvent;

class CGmap3Dview : public QZ_glView {
  Q_OBJECT
public:
  enum : int {
    kCmdAutoRotate = 1420,
    kCmdRotation2Avi = 32839,
    kCmdSaveBmp = 32837,
    kCmdOpenDormer = 32843,
    kCmdOpenDormerFull = 32845,
    kCmdTextOnOff = 32846,
    kCmdHints = 1650,
  };
  explicit CGmap3Dview(QWidget* parent = nullptr);
  ~CGmap3Dview() override;
  CTerrovaDoc* GetDoc() const;

  void OnInitialUpdate() override;
  // Bit 8 (the 2-D view made the map picture again) rebuilds the mesh;
  // every update draws again.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  void DrawScene(int step) override;
  // The mesh of the document's render raster, coloured by the 2-D map's
  // picture; always 1 (without a raster there is no terrain). A drawing
  // after the 2-D map made its picture again builds the mesh anew.
  int BuildTerrainMesh();
  const QZ_TerrainMesh& Mesh() const { return mesh_; }
  int OpeningMode() const { return opening_; }
  // The scene's texts ("N", the bar's labels): bit value 4 of the
  // document's scene options, switched by "On/Off Text".
  bool TextShown() const;
  // The step the last drawing used.
  int LastStep() const { return lastStep_; }

  void OnSaveBmp(const std::string& path = {});
  void OnRotation2Avi(const std::string& path = {});

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  void Scales(double* W, double* H, double* hs, double* vs) const;
  int MapComposes() const;
  void RebuildIfStale();
  int meshComposes_ = -1;
  int refused_[2] = {0, 0};  // the raster size last refused as too large
  QZ_TerrainMesh mesh_;
  int opening_ = 0;
  int lastStep_ = 1;
};
