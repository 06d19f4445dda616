#pragma once
// Base of every module document. Its file is, unless a module says otherwise,
// the raw text of the frame's first edit view; Save As proposes a name from
// the title and the template's first extension; and sheets, views, frames and
// layers reach the module's objects through the queries below, each of which
// answers "none" here.
#include <string>
#include <vector>

#include "maplayers/LayerHost.h"
#include "platform/ui/Document.h"

class QZ_Running;
class QZ_Gmap;
class QZ_PSdata;
class QZ_MultiVarObj;
class QZ_MapSettings;
class QZ_GeoProj;
class QZ_Mesh;
class QZ_Vector2D;
class QZ_Coulomb;
class QZ_CoulombVyr;
class QZ_Dem;
class QZ_WaveData;

class QZ_Doc : public platform::Document, public QZ_LayerHost {
public:
  QZ_Doc();
  ~QZ_Doc() override;

  void Serialize(platform::Archive& ar) override;
  bool DoSave(const std::string& path, bool replace = true) override;

  // Queries of the module's objects; null, 0 or no action unless overridden.
  virtual QZ_Running* GetRunning() { return nullptr; }
  virtual QZ_Gmap* GetCausePointSet() { return nullptr; }
  virtual QZ_Gmap* GetTargetPointSet() { return nullptr; }
  virtual QZ_Gmap* GetCoulombLayer() { return nullptr; }
  virtual QZ_PSdata* GetPSdata() { return nullptr; }
  virtual QZ_PSdata* GetPSdata2() { return nullptr; }
  virtual QZ_MultiVarObj* GetTable() { return nullptr; }
  // The table a layer command fills ("[type=1]" items); documents that
  // make their table only for a computation make it here on demand.
  virtual QZ_MultiVarObj* GetLayerTable() { return GetTable(); }
  virtual QZ_MapSettings* GetMapSettings() { return nullptr; }
  virtual QZ_GeoProj* GetProjection() { return nullptr; }
  virtual QZ_Mesh* GetModel() { return nullptr; }
  virtual std::vector<QZ_Vector2D>* GetPolygon() { return nullptr; }
  // Makes the module's default model when it has none yet; 1 when one exists.
  virtual int CreateDefaultModel() { return 0; }
  virtual bool AddObject(QZ_Gmap* /*object*/) { return false; }
  // Flags: 1 the calling sheet rebuilds its rows, 2 the frame redraws its panes.
  virtual int OnLayerCommand(QZ_Gmap* /*layer*/, QZ_GeoProj* /*proj*/, int /*code*/,
                             QZ_MultiVarObj* /*table*/) {
    return 0;
  }
  virtual QZ_Gmap* CreateLayer(QZ_Gmap* /*layer*/, QZ_GeoProj* /*proj*/, int /*code*/) {
    return nullptr;
  }
  virtual QZ_Coulomb* GetCoulomb() { return nullptr; }
  virtual QZ_CoulombVyr* GetCoulombVyr() { return nullptr; }
  virtual QZ_Dem* GetDem() { return nullptr; }
  virtual QZ_Gmap* AddProfileLayer(QZ_Gmap* /*owner*/, double /*x1*/, double /*y1*/, double /*x2*/,
                                   double /*y2*/, double /*a*/, double /*b*/, double /*c*/,
                                   bool /*keepPrevious*/) {
    return nullptr;
  }
  virtual QZ_WaveData* GetWaveData() { return nullptr; }
  // The section hook of the layers: the main program's documents keep no
  // sections (0); the map document makes one.
  int AddSection(QZ_GeoProj* /*proj*/, double /*lo1*/, double /*la1*/, double /*lo2*/,
                 double /*la2*/, float /*width*/, float /*depth*/, double /*dip*/,
                 int /*append*/) override {
    return 0;
  }
  QZ_GeoProj* HostProjection() override { return GetProjection(); }
  // The drawing goes to the graph pane of the document's first frame.
  int ShowLayerDrawing(DrawCallback callback, void* data) override;
  // The graph panes of the document's frames stop drawing for `data` (a
  // layer about to be removed).
  void ForgetLayerDrawing(void* data);
  // path or "*SACS*" (the application's file table); number of files loaded.
  virtual int AddWaveFiles(const std::string& /*path*/, int /*mode*/, int /*limit*/, int /*a*/,
                           int /*b*/) {
    return 0;
  }

  // The Save As proposal: the title cut before its first ':', '/' or '\',
  // followed by the template's first extension.
  std::string ProposedFileName() const;

protected:
  std::string ProposeSaveName(bool replace) const override;
};
