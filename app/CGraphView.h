#pragma once
// The graph pane of the module frames: a result table as YY-X, polar or rose
// plot, a picture (an elevation model's image), or whatever a module draws
// through a callback. It always paints from its cached picture.
#include <string>

#include "app/QZ_View.h"
#include "platform/ImageKit.h"

class QZ_MultiVarObj;
class QZ_Dem;
class QZ_Pal1C;
class CPPMap;

// Command ids of the graph view's menu.
enum : int {
  ID_GRAPH_YYX = 32377,
  ID_GRAPH_POLAR = 32346,
  ID_GRAPH_ROSE = 32842,
  ID_GRAPH_PROPERTY = 32314,
  ID_GRAPH_COPY_DIB = 32732,
  ID_GRAPH_COPY_EMF = 32736,
  ID_GRAPH_EXPORT = 32731,
  ID_GRAPH_FONT = 90,
};

class CGraphView : public QZ_View {
  Q_OBJECT
public:
  // data, device context, x margin, y margin, page width, page height.
  using DrawCallback = void (*)(void* data, platform::DC& dc, int xMargin, int yMargin, int width,
                                int height);
  enum { kHint = 64 };
  enum Mode { kCallback = -1, kYYX = 0, kPolar = 1, kRose = 2, kPicture = 8 };

  explicit CGraphView(QWidget* parent = nullptr);
  ~CGraphView() override;

  void SetTable(QZ_MultiVarObj* table);
  QZ_MultiVarObj* GetTable() const { return m_table; }
  void SetDrawCallback(DrawCallback callback, void* data);
  DrawCallback GetDrawCallback() const { return m_callback; }
  // Forgets the callback when it draws for `data` (which is going away).
  void DropCallbackData(void* data);
  // Shows a picture (mode 8); an empty one only clears the old.
  void ShowPicture(platform::ImageDesc picture);
  // Shows an elevation model as a picture coloured "H, m" over its value
  // range: with the hues and type of the given palette, else hues 240 to
  // 20 of type 3; the last band of a model with fewer than 4 bands, else
  // band 2. Without a model (or when no picture can be made) only the old
  // picture goes.
  void ShowDemImage(QZ_Dem* dem, const QZ_Pal1C* palette = nullptr);
  void DrawTable(platform::DC& dc, QZ_MultiVarObj* table = nullptr);
  void DrawPicture(platform::DC& dc);
  int PlotMode() const { return m_plotMode; }
  // The plot commands: mode and the table's chart style.
  void SetPlotMode(int mode);

  void OnInitialUpdate() override;
  bool AcceptsHint(long hint) const override;
  void DrawContent(platform::DC& dc) override;

  // "Property": the Map page with the page size and margins in mm. Fill
  // and Apply are its two halves (tests use them without the dialog).
  void OnProperty();
  void FillMapPage(CPPMap& page) const;
  void ApplyMapPage(const CPPMap& page);

  // The context menu's entries with their check marks and greying.
  struct MenuEntry {
    int id;
    std::string text;
    bool enabled, checked;
  };
  std::vector<MenuEntry> ContextMenuEntries();

protected:
  void contextMenuEvent(QContextMenuEvent* e) override;

private:
  int m_plotMode = kRose;
  QZ_MultiVarObj* m_table = nullptr;
  platform::ImageDesc m_picture;
  void* m_callbackData = nullptr;
  DrawCallback m_callback = nullptr;
};
