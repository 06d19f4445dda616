// The map frame's tool dialogs of the Coulomb engine and the earth model
// (tool codes 90 and 91) and the point-process layer of code 96.
#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

#include "app/StatSeries.h"
#include "coulomb/Coulomb.h"
#include "earth/gmap/GmapEarth.h"
#include "earth/ui/EarthSheet.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgCLBin.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapPs.h"
#include "seismicity/Etas.h"
#include "seismicity/PSdata.h"
#include "seismicity/SelfExciteExt.h"
#include "seismicity/ui/StatDialog.h"

namespace {

// The slot's earlier dialog goes (minimised, destroyed) before a fresh one.
void GmapToolsDropDialog(QPointer<QDialog>& slot) {
  if (!slot) return;
  slot->showMinimized();
  delete slot.data();
  slot = nullptr;
}

void GmapToolsShow(QDialog* d) {
  d->showNormal();
  d->raise();
  d->update();
}

}  // namespace

CDlgCLBin* CGmapFrame::CoulombOptionsDialog() const {
  return qobject_cast<CDlgCLBin*>(coulombDialog_.data());
}

void CGmapFrame::OpenCoulombOptions() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return;
  // The engine of the Coulomb layer works in its own copy of the map's
  // projection when its model has none.
  QZ_GmapCoulomb* layer = doc->MapCoulombLayer();
  QZ_Coulomb* engine = layer ? layer->GetCoulomb() : nullptr;
  if (engine && !engine->geoProj)
    if (QZ_GeoProj* map = doc->GetProjection()) engine->geoProj.reset(map->Clone());
  GmapToolsDropDialog(coulombDialog_);
  auto* d = new CDlgCLBin(this);
  // A top-level tool window beside the map, kept by the frame.
  d->setWindowFlag(Qt::Window, true);
  coulombDialog_ = d;
  GmapToolsShow(d);
  d->SetupSheet(this);
}

void CGmapFrame::OpenEarthModelDialog() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  QZ_GmapEarth* earth = doc ? doc->EarthModelLayer() : nullptr;
  if (!earth) return;
  GmapToolsDropDialog(earthDialog_);
  auto* d = new CDlgEarth(this);
  d->setWindowFlag(Qt::Window, true);
  earthDialog_ = d;
  GmapToolsShow(d);
  d->Sheet()->AttachEarthModel(this, earth, GetDocTable());
}

int CGmapFrame::FillPointProcessLayer() {
  auto* doc = dynamic_cast<CTerrovaDoc*>(GetActiveDocument());
  if (!doc) return 0;
  QZ_Gmap* active = doc->ActiveLayer();
  auto* source = dynamic_cast<QZ_GmapPs*>(active);
  if (!source || !(active->kind & 0x1000)) return 0;
  QZ_GeoProj* proj = doc->GetProjection();
  doc->SetStatLayer(active);
  if (proj) source->Project(proj);
  // The user polygon, its vertices inside the map's region, in the events'
  // map coordinates.
  std::vector<QZ_Vector2D> polygon;
  const std::vector<QZ_Vector2D>* user = doc->GetPolygon();
  if (proj && user && user->size() > 2)
    for (const QZ_Vector2D& v : *user) {
      if (!proj->InRegion(v.x, v.y)) continue;
      double xy[2];
      QZ_PointLayerToMap(*active, *proj, v.x, v.y, xy);
      polygon.push_back({xy[0], xy[1]});
    }
  QZ_GmapPs_* sim = nullptr;
  for (const QZ_MapLayer& l : doc->BuiltInLayers())
    if (l.layer && l.title == "SimEqs_ETAS") sim = dynamic_cast<QZ_GmapPs_*>(l.layer.get());
  if (!sim || sim == active) return 0;
  sim->SetVisible(1);
  sim->DeleteAllPoints();
  sim->LoadEvents(*source->GetPointList(), source->GetTimeZone(), source->GetStartTime(), "day",
                  "m", polygon.size() > 2 ? &polygon : nullptr);
  // The temporal ETAS fit of an earlier statistics run seeds the layer's
  // simulation record.
  if (auto* stat = qobject_cast<CDlgTPS*>(statDialog_.data()))
    if (QZ_PSdata* series = stat->Target())
      if (QZ_SelfExcite_Ext* fit = series->GetEtas()) {
        const QZ_ETASPar& p = fit->rec;
        sim->etas.p0 = p.p0;
        sim->etas.K0 = p.K0;
        sim->etas.alfa = p.alfa;
        sim->etas.c = p.c;
        sim->etas.p = p.p;
        sim->etas.Mc = p.Mc;
        sim->etas.b = p.b;
        sim->EtasParToRows();
      }
  if (CLayerTreeView* tree = GetTreePane(true)) tree->Rebuild();
  UpdateViews(0x80);
  return 1;
}
