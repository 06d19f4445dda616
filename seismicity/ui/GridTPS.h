#pragma once
// The house-grid pages of the statistics sheet: each page the sheet keeps on
// the grid is one QZ_GridTPS, its buttons, lists, check boxes, edits and help
// cells handed to the sheet's commands of that page.
#include <cstdint>
#include <string>

#include "app/GridFit.h"
#include "platform/ui/Grid.h"

class QZ_GridEQ;

class QZ_GridTPS : public QZ_GridFit {
  Q_OBJECT
public:
  QZ_GridTPS(QZ_GridEQ* sheet, int page, QWidget* parent = nullptr);
  ~QZ_GridTPS() override;
  int Page() const { return page_; }
  // The grid kit's cell-type notifications the page commands answer: a
  // button clicked (1) or released (3), a spin cell stepped up (16) or down
  // (17), a check box changed (53, its value tells the state), a line chosen
  // in a drop-down list (101, the parameter points to its text).
  enum Notify : long {
    kNotifyButton = platform::kGridButtonClick,
    kNotifyButtonDown = platform::kGridButtonDown,
    kNotifyButtonUp = platform::kGridButtonUp,
    kNotifySpinUp = platform::kGridSpinUp,
    kNotifySpinDown = platform::kGridSpinDown,
    kNotifyCheck = platform::kGridCheckChanged,
    kNotifyRadio = platform::kGridRadioChanged,
    kNotifyDropList = platform::kGridDropListSelect,
  };
  // Up to six numbers "a, b, c, d, e, f" after the first "=" of a cell text
  // (the whole text when it has none) into v; missing numbers are 0. The
  // count read.
  static int ParseCellNumbers(const std::string& text, float v[6]);
  // The page's rows laid out again: rows blank, masks cleared, four or five
  // columns with the sheet's headings ("Item", "1", "2", "3", "Help").
  void ResetPage(int rows, int cols = 5);
  // Cell builders of the sheet's pages: a read-only text, an edit field, a
  // title over the whole row.
  void SetReadOnly(int col, long row, const std::string& text);
  void SetEditField(int col, long row, const std::string& text);
  void SetPageTitle(long row, const std::string& text);
  // A button or list cell made a plain read-only text cell again.
  void SetTextCell(int col, long row);
  // Line index of the current text of a list cell among its lines; -1 when
  // the cell holds none of them.
  int ListIndex(int col, long row) const;
  // A list cell of the lines (one a line) showing line `current`; the line
  // shown set by its index (out of range: unchanged).
  void SetList(int col, long row, const std::string& lines, int current);
  void SetListIndex(int col, long row, int index);
  int ListCount(int col, long row) const;
  bool Checked(int col, long row) const { return QuickGetText(col, row) == "1"; }
  // While the sheet writes its rows, notifications are not commands.
  bool filling = false;

  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnDClicked(int col, long row) override;
  void ShowHelp(int col, long row) override;
  // The base menu ("Copy", "Paste") and the page's own items; their commands.
  bool OnMenuStart(int col, long row, int section) override;
  void OnMenuCommand(int col, long row, int section, int item) override;

private:
  QZ_GridEQ* sheet_;
  int page_;
};
