#pragma once
// The frame of the geological-model (formation) documents: one model in
// eleven pages of five tab containers. On the left the overview map with the
// layer list, and the map and layer option sheets (the third container stays
// empty); on the right the data sheet above the input file, hints, the 2-D
// map, the 3-D scene and two graphs. The frame routes the panes' requests to
// one another and switches the plan view's mouse modes.
#include <memory>
#include <string>
#include <vector>

#include "app/QZ_Frame.h"

class QTabWidget;
class QSplitter;
class QZ_GeoModel2Dview;
class CGridViewMapOpt;
class CGridViewLayOpt;

// One vertical section of the model: its trace from L to R (longitude,
// latitude), half-width and depth range in km, dip in radians.
struct QZ_GeoSection {
  std::string name;
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  double width = 20, bottom = -20, top = 0, dip = 1.5707963267948966;
};

class QZ_GeoModelFrame : public QZ_Frame {
  Q_OBJECT
public:
  // Commands of the frame.
  enum : int {
    ID_REDRAW = 22790,
    ID_RECORD = 36890,
    ID_SECTION_MODE = 32559,
    ID_POLYGON_MODE = 32660,
    ID_HOME = 32792,
    ID_SAVE_3D_BMP = 32831,
    ID_ABOUT_FENRIK = 57664,
    ID_ADD_MAP_ITEM = 32196,
    ID_MAP_ITEM_SPARE = 32840,
  };
  // Update hints of the geological-model views.
  enum : long { kHintRedraw = 12, kHintSections = 36, kHintSectionPlot = 32, kHintLayers = 4096 };
  // The containers in their creation order.
  enum Container : int { kUpperLeft = 0, kMiddleLeft, kLowerLeft, kUpperRight, kLowerRight };
  static constexpr int kMaxDroppedFiles = 63;

  explicit QZ_GeoModelFrame(QWidget* parent = nullptr);
  ~QZ_GeoModelFrame() override;

  bool OnCreateClient(platform::CreateContext& ctx) override;
  QZ_Doc* GetDoc() override;
  CGridViewData* GetDataPane(int activate) override;
  CGraphView* GetGraphPane(int activate) override;
  CTPSView* GetTpsPane(int activate) override;
  void SetTpsMode(int mode) override;
  void Save3DSnapshot(const std::string& path) override;
  void UpdateViews(long hint) override;
  void RedrawPanes() override;
  QZ_MultiVarObj* GetDocTable() override;
  void ShowTable() override;
  // A new layer joins the document's model (deleted when it cannot) and is
  // listed and drawn.
  void AddResultObject(QZ_Gmap* object, int keepLast) override;
  void OpenEqStatistics(int code) override;
  platform::WebView* GetHtmlPane(int activate) override;
  void ShowHtmlPane(int invalidate) override;
  void ShowMapOptions(int refresh) override;
  CGridViewLayList* GetLayerListPane() override;
  void ShowLayerOptions(int rebuild) override;
  int IsOptionPaneMissing() override;
  void SetSectionLonLat(const QZ_Vector2D& p0, const QZ_Vector2D& p1) override;
  // A section dragged out in the plan view: its ends, in map units, become
  // the end points of the map-option sheet's section rows.
  void SetSectionXY(const QZ_Vector2D& p0, const QZ_Vector2D& p1) override;
  void RefreshStatistics();

  CGridViewMapOpt* GetMapOptionPage(int activate);
  CGridViewLayOpt* GetLayerOptionPage(int activate);
  CGridViewLayList* GetLayerListPage(int activate);
  QZ_GeoModel2Dview* Get2DPage(int activate);
  QWidget* Get3DPage(int activate);
  QZ_glView* Get3DView(int activate);

  QTabWidget* TabContainer(int which) const;
  // Page titles of a container, in order (tests and the layout).
  std::vector<std::string> PageTitles(int which) const;
  std::string CurrentPageTitle(int which) const;

  // The model's vertical sections and their depth zoom.
  std::vector<QZ_GeoSection>& Sections() { return sections_; }
  double sectionZoom = 1.0;

  // The mouse-mode commands.
  void ToggleRecord();
  void ToggleSectionMode();
  void TogglePolygonMode();

  // Dropped files: one opens as a document; 2 to 63 are added to the model
  // as layers (the user is told of any that could not be); more are refused.
  void OnDropFiles(const std::vector<std::string>& paths);

  // A result table file (*.ps0, *.his, *.csv) opened in this frame is shown
  // in the "Data" sheet and its "X-Ys graph"; called once the document has
  // its path.
  void LoadTableOfDocument();

  // The text the last "Record" put on the clipboard.
  const std::string& LastRecordCopy() const { return lastRecord_; }

protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  QWidget* Page(int container, int index, int activate) const;
  void AddPage(int container, QWidget* w, const char* title);

  QSplitter* main_ = nullptr;
  QSplitter* left_ = nullptr;
  QSplitter* right_ = nullptr;
  QTabWidget* tabs_[5] = {};
  platform::WebView* input_ = nullptr;
  std::vector<QZ_GeoSection> sections_;
  std::string lastRecord_;
  std::unique_ptr<QZ_MultiVarObj> table_;  // a table file's own table
};
