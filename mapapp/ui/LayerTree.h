#pragma once
// The layer tree of a map frame: one branch per layer list and the base map,
// a check box per layer that shows or hides it, and Up/Down commands (the
// keys Alt+Up and Alt+Down) that order layers within their list.
#include <QTreeWidget>

#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_Gmap;

class CLayerTreeView : public QTreeWidget, public platform::View {
  Q_OBJECT
public:
  explicit CLayerTreeView(QWidget* parent = nullptr);
  QWidget* Widget() override { return this; }
  CTerrovaDoc* GetDoc() const;

  void OnUpdate(platform::View* sender, long hint, void* object) override;
  // Rebuilds the branches from the document's lists.
  void Rebuild();
  // The layer of an item, null for branch items.
  QZ_Gmap* LayerOf(QTreeWidgetItem* item) const;
  // The item of the layer with that title (tests), null when none.
  QTreeWidgetItem* FindItem(const std::string& title) const;
  // Shows or hides through the check box, as a click does.
  void SetShown(QTreeWidgetItem* item, bool shown);
  bool MoveCurrent(int step);

protected:
  void keyPressEvent(QKeyEvent* e) override;

private:
  void OnItemChanged(QTreeWidgetItem* item, int column);
  bool building_ = false;
};
