#pragma once
// "Prepare Processing of CT Scan Image Data": one raw CT slice at a time
// shown through a grey-level window with its histogram, and a numbered
// series of slices in one folder converted to text matrices, 8-bit BMPs or
// 16-bit TIFFs, or stacked into one LM3 volume.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "platform/Dib.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QCheckBox;
class QRadioButton;

class CPPCTimgDlg : public QDialog {
  Q_OBJECT
public:
  explicit CPPCTimgDlg(QWidget* parent = nullptr);
  ~CPPCTimgDlg() override;

  // Sides and header lengths of the raw slice files.
  static int SideForLength(long long length);
  static int HeaderLength(const std::string& path, int side);

  // Takes a slice file: side, header, levels, the naming pattern and the
  // folder's list of files of the same kind; loads the middle one. False
  // (state unchanged) when the file cannot be read.
  bool ChooseFile(const std::string& path);
  // Reads, decodes, maps and counts the input file and builds the picture.
  int LoadSlice();
  void RedrawImage();
  // The path for an entry of the series ("%04d"), or the given path; the
  // extension follows the save mode.
  bool SaveConvertedSlice(const std::string& number, const std::string& path);
  bool WriteTifSlice(const std::string& path);
  // Converts (or, with test, only loads) the files of the range; the count.
  int ConvertRange(bool test);
  void SetSaveMode(int mode);
  // Stacks the range into one LM3 volume; the number of slices written, -1
  // when the file could not be written.
  int CreateVolume(const std::string& path);
  void SelectEntry(int index);
  // Set from the user's key or click to end a "Test" run.
  bool cancel = false;

  // State (public for the sheet-like controls and the tests).
  int side = 512, headerBytes = 8;
  std::vector<std::uint8_t> image;      // header + n x n x 2 bytes
  std::vector<std::uint16_t> decoded;   // n x n
  std::vector<float> mapped;            // n x n
  std::vector<int> histogram;           // 500 counted bins (+1 overflow)
  int peakCount = 0, peakBin = 0;
  platform::Dib picture;
  QZ_Pal1C palette;
  int saveMode = 0;
  std::string folder, outputPath, inputPath, pattern, headerText;
  double lowerLevel = 2800, upperLevel = 4000, outLower = 5, outUpper = 250, outMin = 0,
         outMax = 255, minLevel = 0, maxLevel = 5024;
  int xOffset = 0, yOffset = 0, width = 512, height = 512;
  std::vector<std::string> files;
  int from = 0, to = 0;
  bool mirror = false, reverse = false;
  double umX = 300, umY = 300, umZ = 1000;
  std::string lastMessage;

private:
  bool TakeControls();
  void ShowState();
  void ClampWindow();
  std::string PatternFor(const std::string& path) const;
  QLineEdit* Edit(int id) const;
  QLabel* pictureLabel_ = nullptr;
  QLabel* histogramLabel_ = nullptr;
  QListWidget* list_ = nullptr;
  QCheckBox* mirrorBox_ = nullptr;
  QCheckBox* reverseBox_ = nullptr;
  QRadioButton* modes_[3] = {};
  std::vector<std::pair<int, QLineEdit*>> edits_;
};

// Opens the dialog modally (the main window's and the CT frame's command).
void QZ_OpenCtPreparationDialog(QWidget* parent);
