#pragma once
// The catalogue document of Lunavex: an earthquake catalogue file (*.eqt)
// opens as a catalogue layer shown as its text; the frame's
// "Earthquake statistics..." command runs the layer's statistics command,
// which opens the statistics dialog of its events.
#include <memory>

#include "app/QZ_Doc.h"
#include "app/QZ_Frame.h"

class QZ_GmapPs_EQ;
class QTabWidget;

enum : int { ID_EQ_STATISTICS = 33180 };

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

private:
  QTabWidget* tabs_ = nullptr;
};
