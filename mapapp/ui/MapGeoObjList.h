#pragma once
// The map frame's "Sld GeoObj" page: the objects the last pick on the map
// found (the chain from the document's clicked object), one row each with
// the object's first field and its whole text. Clicking a row makes that
// object the clicked one, centres the map on it when it lies outside the
// view and acts on it as a click on the map does (its page in the HTML pane).
#include <functional>
#include <utility>

#include "app/GridHostView.h"
#include "platform/ui/Grid.h"

class QZ_GeoObj;
class CTerrovaDoc;

class CGridSldObj : public platform::Grid {
  Q_OBJECT
public:
  explicit CGridSldObj(QWidget* parent = nullptr);
  // The fonts and the context menu: "Copy" (1000) copies the selected
  // cells, "Paste" (1001) pastes the clipboard's text at the current cell.
  static constexpr int kMenuCopy = 1000, kMenuPaste = 1001;
  void OnSetup() override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  // Fills the rows from the chain that starts at head; null changes nothing.
  void ShowObjects(QZ_GeoObj* head);
  // Forgets the chain and empties the sheet (its objects went away).
  void Clear();
  QZ_GeoObj* Head() const { return head_; }
  void OnLClicked(int col, long row, bool pressed) override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  // Makes row's object the clicked one: 1, or 0 when the chain ends first.
  int SelectObjectRow(long row, bool pressed);
  void SetDocument(CTerrovaDoc* doc) { doc_ = doc; }
  // What the frame does with a selected row's object.
  void SetActOnObject(std::function<void(QZ_GeoObj*)> act) { act_ = std::move(act); }

private:
  QZ_GeoObj* head_ = nullptr;
  CTerrovaDoc* doc_ = nullptr;
  std::function<void(QZ_GeoObj*)> act_;
  int normal_ = 0, bold_ = 0;
};

class CGridSldObjView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CGridSldObjView(QWidget* parent = nullptr);
  CGridSldObj* List() const;
  void OnInitialUpdate() override;
  // Layers added, removed or read again: the listed objects may be gone.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};
