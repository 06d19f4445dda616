#pragma once
// The parameter sheet: one parameter per row, edit permissions per cell and
// row, button and help cells, choice lists, copy and paste; and the row and
// cell toolkit every module sheet builds its rows with and reads its values
// back through. Texts given as null are absent; an empty text is present.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Grid.h"

struct QZ_DateTime;
class QZ_Pal1C;

class QZ_GridFit : public platform::Grid {
  Q_OBJECT
public:
  explicit QZ_GridFit(QWidget* parent = nullptr);
  ~QZ_GridFit() override;

  static constexpr int kMaxSheets = 20;
  static constexpr int kMenuCut = 1001, kMenuCopy = 1002, kMenuPaste = 1003;

  // ---- virtual hooks of the sheet
  virtual void CollectValues() {}
  virtual void SetupSheet(int rows, int cols);
  virtual int SpinCell(int col, long row, long msg, int min, int max);
  virtual void ShowHelp(int /*col*/, long /*row*/) {}
  virtual void ResizeEditMask(long oldRows);
  // Applies an edited or pasted cell; a null text means "read the cell".
  virtual void OnCellEdited(int /*col*/, long /*row*/, const char* /*text*/) {}

  // ---- kit notifications
  void OnSetup() override;
  void OnDClicked(int col, long row) override;
  void OnSH_LClicked(int col, long row, bool pressed) override;
  void OnCharDown(int* key, bool processed) override;
  int OnCellTypeNotify(long id, int col, long row, long msg, intptr_t param) override;
  bool OnEditStart(int col, long row) override;
  bool OnEditFinish(int col, long row, const std::string& text, bool cancelled) override;
  void OnMenuCommand(int col, long row, int section, int item) override;
  bool OnMenuStart(int col, long row, int section) override;
  void OnTabSelected(long id) override;
  // A cell by its row's name and its place: "Friction" (cell B3).
  std::string CellName(int col, long row) const override;

  // ---- sheet base
  int SetRowCount(long rows, bool redraw = true);
  void SetCellEditable(int col, long row, int flag);
  void SetCellEditableText(int col, long row, const char* text);
  void SetRowEnabled(long row, int flag);
  int GetCellEditFlag(int col, long row) const;  // 0 outside the sheet or without mask
  int GetRowEnabled(long row) const;
  int LastCol() const { return lastCol_; }

  // Fonts and registered cell types.
  int TextFont() const { return fontText_; }
  int HeadingFont() const { return fontHeading_; }
  int SmallFont() const { return fontSmall_; }
  int ButtonType() const { return ctButton_; }
  int RadioType() const { return ctRadio_; }

  // ---- row builders
  void SetParamRow(long row, const char* name, const char* t1 = nullptr, const char* t2 = nullptr,
                   const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr,
                   const char* t6 = nullptr, const char* t7 = nullptr);
  void SetParamRowInt(long row, const char* name, int v, const char* text, const char* comment);
  void SetParamRowInt2(long row, const char* name, int a, int b, const char* comment);
  void SetParamRowInt3(long row, const char* name, int a, int b, int c, const char* comment);
  void SetParamRowInt2Text(long row, const char* name, int a, int b, const char* text,
                           const char* comment);
  void SetParamRowIntText2(long row, const char* name, int a, const char* t2, const char* t3,
                           const char* comment);
  void SetParamRowDouble(long row, const char* name, double v, const char* text,
                         const char* comment);
  void SetParamRowDouble2(long row, const char* name, double a, double b, const char* comment);
  void SetParamRowDouble3(long row, const char* name, double a, double b, double c,
                          const char* comment);
  void SetParamRowDouble2Text(long row, const char* name, double a, double b, const char* text,
                              const char* comment);
  void SetParamRowDoubleText2(long row, const char* name, double a, const char* t2, const char* t3,
                              const char* comment);
  void SetNumberRow4(long row, double a, double b, double c, double d, const char* comment);
  void SetTextRow(long row, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
                  const char* t3 = nullptr, const char* t4 = nullptr, const char* t5 = nullptr,
                  const char* t6 = nullptr, const char* t7 = nullptr);
  void SetButtonRow2(long row, const char* name, const char* b1, const char* b2,
                     const char* comment);
  void SetButtonRow3(long row, const char* name, const char* b1, const char* b2, const char* b3,
                     const char* comment);
  void SetCheckRow(long row, const char* name, const char* label1, const char* label2,
                   const char* comment);
  void SetRadioRow(long row, const char* choices, const char* text1, const char* text2,
                   const char* text3, const char* comment, int lines);
  void SetDropListRow(long row, const char* choices, const char* current, const char* text1,
                      const char* text2, const char* text3, const char* extra);
  void SetChoiceRow(long row, const char* name, const char* choices, const char* current,
                    const char* comment);
  void SetChoiceRowByIndex(long row, const char* name, const char* choices, int index,
                           const char* extra, const char* comment);
  void SetTitleRow(long row, const char* text, int lines, int style);
  void SetNamedTitleRow(long row, const char* name, const char* text, int lines, int style);
  void SetHeaderRow(long row, const char* t0, const char* t1 = nullptr, const char* t2 = nullptr,
                    const char* t3 = nullptr, const char* t4 = nullptr);
  void SetRandomDistributionRows(long row, int type);

  // ---- cell setters
  void SetCellText(int col, long row, const char* text);
  void SetCellInt(int col, long row, int v);
  void SetCellNumber(int col, long row, double v);
  void SetCellNumber2(int col, long row, double a, double b);
  void SetCellBool(int col, long row, bool flag);
  void SetCellDuration(int col, long row, const char* prefix, double seconds);
  void SetButtonCell(int col, long row, const char* text);
  void SetInfoCell(int col, long row, const char* text);
  void SetCheckCell(int col, long row, const char* label, int state);
  void SetRadioCell(int col, long row, const char* choices, const char* current, int lines);
  void SetDropListCell(int col, long row, const char* choices, const char* current);
  void SetDropListCellByIndex(int col, long row, const char* choices, int index);
  void SetPaletteCell(int firstCol, int lastCol, long row, const QZ_Pal1C& palette);

  void SetCellFormatInt(int col, long row, const char* fmt, int a);
  void SetCellFormatInt2(int col, long row, const char* fmt, int a, int b);
  void SetCellFormatInt3(int col, long row, const char* fmt, int a, int b, int c);
  void SetCellFormatInt2Text(int col, long row, const char* fmt, int a, int b, const char* t);
  void SetCellFormatFloat(int col, long row, const char* fmt, float a);
  void SetCellFormatFloat2(int col, long row, const char* fmt, float a, float b);
  void SetCellFormatFloat3(int col, long row, const char* fmt, float a, float b, float c);
  void SetCellFormatFloatText(int col, long row, const char* fmt, float a, const char* t);
  void SetCellFormatDouble(int col, long row, const char* fmt, double a);
  void SetCellFormatDouble2(int col, long row, const char* fmt, double a, double b);

  // ---- readers
  float GetCellValue(int col, long row, const char* key, bool applyUnit) const;
  int GetCellFloat2(int col, long row, float& a, float& b, bool applyUnit) const;
  int GetCellDouble2(int col, long row, double& a, double& b, bool applyUnit) const;
  int GetCellInt3(int col, long row, int& a, int& b, int& c) const;
  static int ParseFloats6(const char* text, float& a, float& b, float& c, float& d, float& e,
                          float& f);
  void GetCellRange(int col, long row, float& from, float& to, float& step, float& unitFactor,
                    bool& isLog) const;
  void GetCellDateTime(int col, long row, QZ_DateTime& date) const;
  std::string GetCellTextAfter(int col, long row, const char* key) const;
  int GetCellChoice(int col, long row) const;
  static int ParseChoiceNumber(const char* text);
  static int ParseChoiceNumberStr(const std::string& text) {
    return ParseChoiceNumber(text.c_str());
  }
  std::string RandomFieldSpecText(long row) const;

  // The text of a formatted duration (also used by sheets that show times).
  static std::string DurationText(const char* prefix, double seconds);
  static bool IsCommandText(const char* t);

private:
  void JoinRow(int c0, long row, int c1);
  void HelpButtonInHeading(long row);
  void CommentCell(int col, long row);
  void NameCell(long row, const char* name);

  std::vector<std::vector<int16_t>> masks_[kMaxSheets];  // [col][row], col == cols: row enable
  int maskCols_[kMaxSheets] = {};
  int lastCol_ = 4;
  int fontText_ = -1, fontHeading_ = -1, fontSmall_ = -1;
  int ctButton_ = 0, ctEllipsis_ = 0, ctRadio_ = 0, ctSpin_ = 0, ctSlider_ = 0;
};
