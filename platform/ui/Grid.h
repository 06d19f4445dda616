#pragma once
// The grid control under every parameter sheet and data sheet: several sheets
// (tabs) per window, per-cell text, label, colours, font and alignment, joined
// cells, locked leading rows and columns, cell types with their notifications,
// a side and a top heading, multiple selection with cut, copy and paste as
// tab-separated clipboard text, a numbered context menu, and printing page by
// page. Columns and rows are 0-based; column -1 is the side heading and row -1
// the top heading. Cells live in the sheet's own store; the view reads only the
// cells it paints, so large sheets scroll without copies.
//
// Derived controls react through the virtual notifications (On...), which the
// control calls as the user works, exactly as a sheet expects of its kit.
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTabBar;
class QPainter;
class QPrinter;
class QModelIndex;
class QMenu;
class QTableView;

namespace platform {

using GridColor = std::uint32_t;  // 0x00BBGGRR, as RGB() of platform/DC.h

// Cell types.
enum GridCellType : int {
  kGridText = 0,
  kGridDropList = 1,
  kGridCheckBox = 2,
  kGridButton = 3,
  kGridEllipsis = 4,
  kGridRadio = 5,
  kGridSpin = 6,
  kGridSlider = 7,
};

// Alignment bits.
enum GridAlign : unsigned {
  kGridAlignLeft = 1,
  kGridAlignRight = 2,
  kGridAlignCenter = 4,
  kGridAlignVCenter = 8,
  kGridAlignTop = 16,
  kGridAlignBottom = 32,
  kGridAlignMultiLine = 64,
};

// Cell-type notification codes (msg of OnCellTypeNotify).
enum GridNotify : long {
  kGridButtonClick = 1,  // released over the pressed cell, or Enter on it
  kGridButtonDown = 2,
  kGridButtonUp = 3,
  kGridSpinUp = 16,
  kGridSpinDown = 17,
  kGridSliderMoved = 20,   // param: the new position 0..100
  kGridCheckChanged = 53,  // param: 1 ticked, 0 cleared
  kGridRadioChanged = 61,  // param: the chosen line index
  kGridDropListStart = 100,
  kGridDropListSelect = 101,  // param: const char* of the chosen line
};

// What a cell's text stands for, so that typed text is read as meant: a
// number cell takes one number ("0,7" becomes "0.7") and refuses what is none
// with a message, keeping its old text. Auto (the default) treats a cell that
// holds one number as a number cell with a unit allowed, and lets lists typed
// there pass as they are; every other cell keeps any text.
enum GridValueKind : int {
  kGridValueAuto = 0,
  kGridValueText = 1,         // any text
  kGridValueNumber = 2,       // exactly one number
  kGridValueNumberUnit = 3,   // one number, a unit may follow ("10 km")
  kGridValueAutoOrEmpty = 4,  // as auto, and an empty text clears the cell (a command)
};

// Sections of a context-menu request.
enum GridSection : int {
  kGridSectionCells = 1,
  kGridSectionTopHeading = 2,
  kGridSectionSideHeading = 3,
  kGridSectionCorner = 4,
};

class GridModel;
class GridTable;

class Grid : public QWidget {
  Q_OBJECT
public:
  explicit Grid(QWidget* parent = nullptr);
  ~Grid() override;

  // Call once after construction (the kit's window creation): runs OnSetup.
  void CreateGrid();

  // ---- sheets (tabs)
  int SetNumberSheets(int n);
  int GetNumberSheets() const;
  int SetSheetNumber(int index);  // makes a sheet current
  int GetSheetNumber() const { return current_; }
  int AddTab(const std::string& label, long id);
  void SetTabWidth(int pixels);

  // ---- shape of the current sheet
  int SetNumberRows(long rows, bool redraw = true);
  long GetNumberRows() const;
  int SetNumberCols(int cols, bool redraw = true);
  int GetNumberCols() const;
  void SetDefRowHeight(int h);
  void SetDefColWidth(int w);
  void SetRowHeight(long row, int h);
  int GetRowHeight(long row) const;
  void SetColWidth(int col, int w);  // col -1: side heading width
  int GetColWidth(int col) const;
  void SetSH_Width(int w) { SetColWidth(-1, w); }
  void SetTH_Height(int h);
  void LockColumns(int n);
  void LockRows(long n);
  int GetLockedColumns() const;
  long GetLockedRows() const;

  // ---- fonts
  int AddFont(const std::string& face, int height, int weight);  // weight 100..900
  void SetDefFont(int fontIndex);

  // ---- cells
  void QuickSetText(int col, long row, const std::string& text);
  std::string QuickGetText(int col, long row) const;
  void QuickSetNumber(int col, long row, double value);
  double QuickGetNumber(int col, long row) const;  // 0 when the text is no number
  void QuickSetLabelText(int col, long row, const std::string& label);
  std::string QuickGetLabelText(int col, long row) const;
  void QuickSetBackColor(int col, long row, GridColor c);
  GridColor QuickGetBackColor(int col, long row) const;
  void QuickSetTextColor(int col, long row, GridColor c);
  GridColor QuickGetTextColor(int col, long row) const;
  void QuickSetFont(int col, long row, int fontIndex);
  int QuickGetFont(int col, long row) const;
  void QuickSetAlignment(int col, long row, unsigned align);
  unsigned QuickGetAlignment(int col, long row) const;
  void QuickSetCellType(int col, long row, int type);
  int QuickGetCellType(int col, long row) const;
  void QuickSetCellTypeEx(int col, long row, unsigned ex);  // 1: no focus frame
  void QuickSetValueKind(int col, long row, int kind);      // GridValueKind
  int QuickGetValueKind(int col, long row) const;
  // Joins the cells of a rectangle into one that shows the first cell's text.
  void JoinCells(int startCol, long startRow, int endCol, long endRow);
  void UnJoinCells(int col, long row);
  // The start cell of the join that holds the cell (the cell itself when not joined).
  void GetJoinStartCell(int col, long row, int* startCol, long* startRow) const;
  void ClearRow(long row);  // texts and formats of a row, side heading included

  void RedrawCell(int col, long row);
  void RedrawRow(long row);
  void RedrawAll();

  // ---- current cell, selection, clipboard
  int GotoCell(int col, long row);
  int GetCurrentCol() const;
  long GetCurrentRow() const;
  void EnableMultiSelect(bool on);
  // Bounding rectangle of the selection; false when nothing is selected.
  bool GetSelectedRange(int* c0, long* r0, int* c1, long* r1) const;
  void SelectRange(int c0, long r0, int c1, long r1);
  std::string CopySelectedText() const;  // rows by lines, cells by tabs
  int CopySelected();                    // to the clipboard
  int CutSelected();                     // copy, then clear the cells that may be edited
  // Pastes tab-separated text with its first cell at (col, row); only cells
  // for which OnEditStart agrees change. Returns the number of cells set.
  int PasteText(int col, long row, const std::string& text);
  int Paste();  // clipboard text at the current cell
  // Reverts the last edit made through the editor (Ctrl+Z); false when none.
  bool UndoLastEdit();

  // ---- editing
  // Starts the cell editor at the cell when OnEditStart allows; key, when not
  // 0, is typed first.
  int StartEdit(int col, long row, int key = 0);
  bool IsEditing() const;
  QWidget* EditorWidget() const;  // the open editor, or null
  // Ends the open editor as Enter (accept) or Escape (cancel) would.
  void FinishEdit(bool cancel);
  // Drives an edit as the user would: start, type the text, Enter.
  bool EditCellAsUser(int col, long row, const std::string& text);
  // The check every typed or pasted text passes before a cell takes it: true
  // when the cell may take it (a number's text then in C notation); false
  // with the message naming the cell, the text and the value kept.
  bool CheckTypedText(int col, long row, std::string& text, std::string* message) const;
  // What the cell's text stands for (its GridValueKind, auto when not set).
  virtual int CellValueKind(int col, long row) const { return QuickGetValueKind(col, row); }
  // The cell as messages name it.
  virtual std::string CellName(int col, long row) const;

  // ---- context menu
  void EmptyMenu();
  void AddMenuItem(int id, const std::string& text);
  void EnableMenu(bool on);
  const std::vector<std::pair<int, std::string>>& MenuItems() const { return menu_; }
  // Builds the menu for a cell (OnMenuStart); true when it would show.
  bool PrepareMenu(int col, long row, int section);
  // Runs a context-menu item as a click on it would.
  void RunMenuItem(int col, long row, int section, int item);

  // ---- cell types driven as the user would (also for tests)
  void ClickCell(int col, long row);  // buttons, check boxes, spin, radio, slider
  void ChooseFromList(int col, long row, int lineIndex);  // drop list / radio
  void ClickTopHeading(int col);
  void ClickSideHeading(long row);
  void SelectTab(int tabIndex);

  // ---- printing: pages over a range of cells at the printer's page size
  int PrintSetup(int c0, long r0, int c1, long r1, int pageWidthPx, int pageHeightPx);
  void PrintPage(QPainter& p, int page);
  int PrintPageCount() const { return static_cast<int>(pages_.size()); }

  // ---- notifications (the kit's virtual table)
  virtual void OnSetup() {}
  virtual void OnSheetSetup(int /*sheet*/) {}
  virtual void OnDClicked(int col, long row);
  virtual void OnLClicked(int /*col*/, long /*row*/, bool /*pressed*/) {}
  virtual void OnTH_LClicked(int /*col*/, long /*row*/, bool /*pressed*/) {}
  virtual void OnSH_LClicked(int /*col*/, long /*row*/, bool /*pressed*/) {}
  virtual void OnCB_LClicked(bool /*pressed*/) {}
  virtual void OnCharDown(int* key, bool processed);
  virtual int OnCellTypeNotify(long /*id*/, int /*col*/, long /*row*/, long /*msg*/,
                               intptr_t /*param*/) {
    return 0;
  }
  virtual bool OnEditStart(int /*col*/, long /*row*/) { return true; }
  virtual bool OnEditFinish(int /*col*/, long /*row*/, const std::string& /*text*/,
                            bool /*cancelled*/) {
    return true;
  }
  virtual bool OnMenuStart(int /*col*/, long /*row*/, int /*section*/) { return true; }
  virtual void OnMenuCommand(int /*col*/, long /*row*/, int /*section*/, int /*item*/) {}
  virtual void OnTabSelected(long /*id*/) {}
  virtual void OnCellChange(int /*oldCol*/, int /*newCol*/, long /*oldRow*/, long /*newRow*/) {}

  // The id a cell type registers under (the kit's AddCellType).
  int AddCellType(int type) { return type; }

  // Internals shared with the model and view classes.
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }
  void CommitEditorText(int col, long row, const std::string& text, bool cancelled);
  void ButtonPress(int col, long row);
  void ButtonRelease(int col, long row, bool over);

protected:
  void keyPressEvent(QKeyEvent* e) override;

public:
  // The view that shows a cell where the user sees it: one of the fixed
  // panes over the locked leading columns and rows, or the scrolling table.
  QTableView* ViewFor(int col, long row) const;

protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  friend class GridTable;
  friend class GridModel;
  void Refresh();  // coalesced repaint after cell changes
  void UpdateFrozenPanes();
  void PlaceFrozenPanes();
  void ApplyShape();
  void ApplySpans();
  void ShowMenuAt(int col, long row, int section, const QPoint& globalPos);
  void TellRefused(const std::string& message);  // after the editor has closed
  void SaveScroll();     // the current sheet's scroll position into its store
  void RestoreScroll();  // and back, once the view has its rows again

  std::unique_ptr<Impl> impl_;
  QTabBar* tabs_ = nullptr;
  GridTable* table_ = nullptr;
  GridTable* frozenLeft_ = nullptr;    // locked columns, scrolls vertically with the table
  GridTable* frozenTop_ = nullptr;     // locked rows, scrolls horizontally with the table
  GridTable* frozenCorner_ = nullptr;  // locked rows of the locked columns
  GridModel* model_ = nullptr;
  int current_ = 0;
  bool menuEnabled_ = false;
  bool refreshQueued_ = false;
  bool scrollPending_ = false;  // a restore of the scroll position waits for the view's layout
  std::vector<std::pair<int, std::string>> menu_;
  std::vector<long> tabIds_;
  struct PrintPageRect {
    int c0, c1;
    long r0, r1;
  };
  std::vector<PrintPageRect> pages_;
};

}  // namespace platform
