#pragma once
// The layer tree of a map frame: the groups "Base Map", "Terrain", "Base
// Image", "Section" and "Object Map" with a check box each (the document's
// group switches) and one item per layer with a check box that shows or hides
// it ("Empty" in a group without layers, except the object maps). Selecting an
// item makes its layer the document's active layer (the frame shows its
// options); Alt+Up / Alt+Down move it
// one place within its list, Alt+Home / Alt+End to the head or the tail, and
// Delete takes it out of the map.
#include <QIcon>
#include <QTreeWidget>

#include "platform/ui/View.h"

class CTerrovaDoc;
class QZ_Gmap;
class QZ_Frame;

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
  // The group item of that text ("Object Map", ...), null when none.
  QTreeWidgetItem* GroupItem(const std::string& text) const;
  // Takes the selected layer out of the map; false when no layer is selected.
  bool DeleteCurrent();
  // Shows or hides through the check box, as a click does.
  void SetShown(QTreeWidgetItem* item, bool shown);
  bool MoveCurrent(int step);
  // After a pick on the map: the item of the layer that headed the hits is
  // selected, so it becomes the active layer and the frame shows its
  // options. False (nothing changes) when no item stands for it.
  bool SelectFirstHitLayer(QZ_Gmap* hit);
  // The tree's five 16 x 16 images: 0 the base-map group, 1 the base-image
  // and section groups, 2 the terrain group, 3 the object-map group, 4
  // every item below a group.
  static QIcon TreeImage(int index);
  // Update hints: the layer changes of the document (0, 0x80, 0x800) and
  // 0x1000 rebuild the tree.
  static constexpr long kHintBuildTree = 0x1000;

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

private:
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void OnSelected();
  QZ_Frame* Frame() const;
  bool building_ = false;
};
