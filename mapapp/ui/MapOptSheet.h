#pragma once
// The map program's map options ("Map" page of the map frame): the range,
// vertical extension, projection and centre, scale and grid of the base
// map, the KML and point exports, and the sections of the map. The section
// view ("Section" page) draws the document's section panels.
#include <string>

#include "app/GridFit.h"
#include "app/GridHostView.h"
#include "app/QZ_View.h"

class CTerrovaDoc;
class QZ_Frame;
class QZ_Vector2D;

class CMapOptSheet : public QZ_GridFit {
  Q_OBJECT
public:
  using QZ_GridFit::QZ_GridFit;
  enum : long {
    kRowLon = 1,
    kRowLat = 2,
    kRowHeight = 3,
    kRowProjection = 4,
    kRowCentre = 5,
    kRowScale = 7,
    kRowGrid = 9,
    kRowRatio = 10,
    kRowRefresh = 12,
    kRowGo = 13,
    kRowLeft = 17,
    kRowRight = 18,
    kRowWidth = 19,
    kRowDepth = 20,
    kRowNew = 21,
    kRowZoom = 22,
    kRowRefreshSection = 23
  };
  virtual void BuildSheet();
  // Writes the document's current values into the value cells.
  void FillMapValues();
  void SetSectionPoints(const QZ_Vector2D& p0, const QZ_Vector2D& p1);
  CTerrovaDoc* GetDoc() const;
  QZ_Frame* GetFrame() const;

  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnCellEdited(int col, long row, const char* text) override;
  void ShowHelp(int col, long row) override;

  // The buttons as the user presses them (also the tests' way in).
  void Refresh();
  // 0 "Remove..", 1 "New..", 2 "Add...".
  void SectionButton(int col);
  void RefreshSections();
  // "Go..": '0' the KML document, '1' the point text of the map.
  void Go();
  // The document the sheet works on when no frame holds it (tests).
  void SetDoc(CTerrovaDoc* doc) { doc_ = doc; }

private:
  void Update(long hint);
  CTerrovaDoc* doc_ = nullptr;
};

class CMapOptView : public QZ_GridHostView {
  Q_OBJECT
public:
  explicit CMapOptView(QWidget* parent = nullptr);
  CMapOptSheet* Map() const;
  void OnInitialUpdate() override;
  // Hints with bit 0x100 or 0x800 (a zoom) and 0 refresh the values.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
};

// The section panels of the map document ("Section" page of the map frame),
// with the picture commands of every view (copy, save, print) and the
// palette choice of its context menu.
class CMapSectView : public QZ_View {
  Q_OBJECT
public:
  enum : int {
    kCmdCopyDib = 7210,
    kCmdCopyEmf = 7200,
    kCmdSavePicture = 7070,
    kCmdPaletteRgyb = 1240,
    kCmdPaletteReverse = 1250,
    kCmdPaletteRedBlue = 1260,
    kCmdPaletteRainbow = 1270,
    kCmdPaletteGray = 1280,
    kCmdPaletteFile = 1290
  };
  explicit CMapSectView(QWidget* parent = nullptr);
  // -1 gray (at first), 0 red-blue, 2 RGYB, 3 rainbow.
  int PaletteChoice() const { return palette_; }
  // The context menu ("PIC"): copy, save, print, preview and the palettes,
  // with the check marks of the current choice.
  void FillContextMenu(class QMenu& menu);
  CTerrovaDoc* GetDoc() const;
  void OnInitialUpdate() override;
  // Hint 0 and hints with bit 0x20: page size, rebuild, repaint; others
  // leave the view as it is.
  void OnUpdate(platform::View* sender, long hint, void* object) override;
  bool AcceptsHint(long hint) const override { return hint == 0 || (hint & 0x20); }
  void SetDrawMode(int mode) override;
  void DrawContent(platform::DC& dc) override;
  // The panels drawn by the last DrawContent (tests).
  int Drawn() const { return drawn_; }

protected:
  void contextMenuEvent(class QContextMenuEvent* e) override;

private:
  void Resize();
  void SetPalette(int choice);
  int drawn_ = 0;
  int palette_ = -1;
};
