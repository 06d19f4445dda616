#pragma once
// Base of every module frame: one interface through which sheets, views and
// layers reach the frame's panes, its document and its table without knowing
// the module. Every pane accessor answers "none" here; module frames build
// their panes in OnCreateClient and override what they have.
#include <string>

#include "platform/ui/ChildFrame.h"

class QZ_Doc;
class QZ_Gmap;
class QZ_MultiVarObj;
class QZ_Vector2D;
class QZ_Vector3D;
class CGridViewData;
class CGraphView;
class CGridViewLayList;
class CTPSView;
class QZ_glView;
namespace platform {
class WebView;
}

class QZ_Frame : public platform::MdiChildFrame {
  Q_OBJECT
public:
  explicit QZ_Frame(QWidget* parent = nullptr);
  ~QZ_Frame() override;

  virtual QZ_Doc* GetDoc() { return nullptr; }
  virtual CGridViewData* GetDataPane(int /*activate*/) { return nullptr; }
  virtual CGraphView* GetGraphPane(int /*activate*/) { return nullptr; }
  virtual CTPSView* GetTpsPane(int /*activate*/) { return nullptr; }
  virtual QZ_glView* Get3DPane(int /*activate*/) { return nullptr; }
  virtual void Save3DSnapshot(const std::string& /*path*/) {}
  virtual void UpdateViews(long /*hint*/) {}
  virtual void SetTpsMode(int /*mode*/) {}
  virtual void RedrawPanes() {}
  virtual QZ_MultiVarObj* GetDocTable() { return nullptr; }
  virtual void ShowTable() {}
  virtual void AddResultObject(QZ_Gmap* /*object*/, int /*keepLast*/) {}
  virtual void OpenEqStatistics(int /*code*/) {}
  // A reference page: a web address opens in the browser; a relative name
  // is put after the reference folder and shown in the web pane when asked
  // and present, else in the browser. The name goes to status pane 1.
  virtual void OpenReference(const std::string& name, int inPane);
  virtual platform::WebView* GetHtmlPane(int /*activate*/) { return nullptr; }
  virtual void ShowHtmlPane(int /*flag*/) { GetHtmlPane(1); }
  virtual void ShowMapOptions(int /*refresh*/) {}
  virtual CGridViewLayList* GetLayerListPane() { return nullptr; }
  virtual void ShowLayerOptions(int /*rebuild*/) {}
  virtual int IsOptionPaneMissing() { return 0; }
  virtual void ShowStatusText(const std::string& text, int pane);
  virtual void SetPickedPoint(const QZ_Vector2D& /*lonLat*/, double /*depth*/) {}
  virtual void SetSectionXY(const QZ_Vector2D& /*p1*/, const QZ_Vector2D& /*p2*/) {}
  virtual void SetSectionLonLat(const QZ_Vector2D& /*p1*/, const QZ_Vector2D& /*p2*/) {}

  const std::string& ReferenceFolder() const { return referenceFolder_; }
  void SetReferenceFolder(const std::string& folder) { referenceFolder_ = folder; }

private:
  std::string referenceFolder_;
};
