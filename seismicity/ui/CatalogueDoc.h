#pragma once
// The catalogue document of Lunavex: an earthquake catalogue file (*.eqt)
// opens as a catalogue layer shown as its text; the frame's
// "Earthquake statistics..." command runs the layer's statistics command,
// which opens the statistics dialog of its events. The "Go.." menu runs the
// layer's catalogue commands (ETAS working files and engine, hour-of-day
// rate, cluster marking, declustering); tables and ETAS results open as tabs.
// "Utilities" draws the events' kernel density on a triangle mesh; "Tidal
// and CFS" computes the events' tidal phases into the "Result" tab.
#include <QString>
#include <memory>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"

class QZ_GmapPs_EQ;
class QZ_GmapTriMesh;
class QZ_MultiVarObj;
class CGraphView;
class CGridViewData;
class QLabel;
class QTabWidget;
class QTableWidget;

// ID_EQ_GO + k runs item k of the layer's "Go.." row.
enum : int { ID_EQ_STATISTICS = 33180, ID_EQ_GO = 33181, kEqGoItems = 12 };
// The catalogue's seismicity density map ("5: DelaunayTriangulation") and
// the tidal phases of its events ("0: +Tidal phase(Solid vs Gotic2) [type=1]").
enum : int { ID_EQ_DENSITY = 33193, ID_EQ_TIDAL = 33194 };

class CCatalogueDoc : public QZ_Doc {
public:
  CCatalogueDoc();
  ~CCatalogueDoc() override;
  bool OnOpenDocument(const std::string& path) override;
  QZ_Gmap* GetTargetPointSet() override;
  QZ_GmapPs_EQ* Layer() { return layer_.get(); }

private:
  std::unique_ptr<QZ_GmapPs_EQ> layer_;
};

class CCatalogueFrame : public QZ_Frame {
  Q_OBJECT
public:
  explicit CCatalogueFrame(QWidget* parent = nullptr);
  ~CCatalogueFrame() override;
  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  void OpenEqStatistics(int code) override;
  // The frame's table of statistics results, shown in its "Data" and
  // "X-Ys graph" tabs.
  QZ_MultiVarObj* GetDocTable() override { return table_.get(); }
  void ShowTable() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  // Runs item k of the "Go.." row; the command's result. A "[type=1]" item
  // that returns non-zero shows its table in the "Result" tab; the engine
  // runs off the window's thread and shows its parameters in the "ETAS" tab
  // when it ends.
  int RunGo(int item);
  QTabWidget* Tabs() const { return tabs_; }
  // The tab's table, null when the tab is not open.
  QTableWidget* TabTable(const QString& name) const;
  // Density map of the events over their region, nx nodes across (row 10's
  // value; 20 when it is below 2) and mode (row 10's second), drawn in the
  // "Density" tab; the number of mesh nodes.
  int RunDensityMap();
  QZ_GmapTriMesh* DensityLayer() const { return density_.get(); }
  // Tidal phases of every event into the "Result" tab, after asking before
  // replacing phases the events already hold: a job (read-out and Stop)
  // whose end fills the tab; 1 when it started (0 when declined or nothing
  // to do).
  int RunTidalPhases();
  QLabel* DensityPane() const { return densityPane_; }

  // The "ETAS" tab and the status text of the layer's last "ETASx Run".
  void ShowEtasRun();

private:
  // "ETASx Run": asks for the control file and runs the engine off the
  // window's thread; the tab follows when the run ends.
  int StartEtasRun();
  QTableWidget* ShowTab(const QString& name);
  void ShowTable(const QString& name, QZ_MultiVarObj& table);
  QTabWidget* tabs_ = nullptr;
  std::unique_ptr<QZ_GmapTriMesh> density_;
  std::unique_ptr<QZ_MultiVarObj> table_;
  CGridViewData* data_ = nullptr;
  CGraphView* graph_ = nullptr;
  QLabel* densityPane_ = nullptr;
};
