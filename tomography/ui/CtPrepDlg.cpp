/*
 * Turns 16-bit CT slice files into text, BMP or TIF images, or stacks them into one LM3 volume.
 * ChooseFile fixes the slice side, header length, input levels and file list; LoadSlice then
 * decodes the current inputPath with those settings and refills the shared buffers decoded,
 * mapped, histogram and picture. The image writers take mapped or picture, while the volume writer
 * takes decoded, so both batch loops call SelectEntry to load a slice before they write it. The
 * buttons that convert or redraw call TakeControls first, because a redraw ends by writing the
 * members back into the edits.
 */
#include "tomography/ui/CtPrepDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/MainFrm.h"
#include "core/Lm3Header.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/Application.h"

namespace {

namespace fs = std::filesystem;

// Control ids of the dialog's edits.
enum : int {
  kIdLower = 1042,
  kIdUpper = 1063,
  kIdOutMin = 1755,
  kIdOutLower = 1095,
  kIdOutUpper = 1116,
  kIdOutMax = 1776,
  kIdXOffset = 1158,
  kIdYOffset = 1199,
  kIdWidth = 7532,
  kIdHeight = 7633,
  kIdFrom = 1031,
  kIdTo = 1010,
  kIdUmX = 1263,
  kIdUmY = 1336,
  kIdUmZ = 1512,
};

// Allowed closed interval for one edit, found by its id; name is the wording put into the error
// message.
struct CtPrepRange {
  int id;
  double lo, hi;
  const char* name;
};

// Edits without a row here accept any number. That holds for the input levels and for the from and
// to indices, which ClampWindow later limits to the file list.
const CtPrepRange kCtPrepRanges[] = {
    {kIdOutLower, 0, 5, "the output level at the lower input"},
    {kIdOutUpper, 250, 65535, "the output level at the upper input"},
    {kIdOutMin, 0, 255, "the output minimum"},
    {kIdOutMax, 255, 65535, "the output maximum"},
    {kIdXOffset, 0, 1024, "the X offset"},
    {kIdYOffset, 0, 1024, "the Y offset"},
    {kIdWidth, 64, 4096, "the width"},
    {kIdHeight, 2, 4096, "the height"},
    {kIdUmX, 0.001, 10000, "X(H) um/pixel"},
    {kIdUmY, 0.001, 10000, "Y(V) um/pixel"},
    {kIdUmZ, 0.001, 10000000, "Z(Slice) um/pixel"},
};

// Returns the extension with its dot and its case unchanged, so ".TIF" and ".tif" differ for the
// callers that compare it. A dot that belongs to a folder does not count: "a.b/slice" gives an
// empty string.
std::string CtPrepExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string CtPrepLower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Guesses the side of a square slice from the file length alone. Each limit is side * side * 2
// bytes, for example 1024 * 1024 * 2 = 2097152, and the test is strict because a header adds to
// the samples. An .img file of 2097152 + 1024 bytes therefore gets side 1024, while one of exactly
// 2097152 bytes gets 512.
int CPPCTimgDlg::SideForLength(long long length) {
  if (length > 33554432) return 4096;
  if (length > 8388608) return 2048;
  if (length > 3276800) return 1280;
  if (length > 2654208) return 1152;
  if (length > 2097152) return 1024;
  return 512;
}

// Header bytes to skip before the samples, chosen by the case-sensitive extension; n is the side
// from SideForLength and matters only for ".cb" and ".ct". LoadSlice adds this to the sample bytes
// to decide whether a file is long enough.
int CPPCTimgDlg::HeaderLength(const std::string& path, int n) {
  const std::string ext = CtPrepExtension(path);
  // Scanner slices ".cb"/".ct" carry 280 bytes plus one per 1024 samples
  // (16664, 4376, 1304 and 536 for sides 4096 to 512; 1576 and 1880 for the
  // sides 1152 and 1280 by the same rule).
  if (ext == ".cb" || ext == ".ct") return 280 + int(static_cast<long long>(n) * n / 1024);
  if (ext == ".img") return 1024;
  if (ext == ".tif") return 8192;
  if (ext == ".dcm") return 2414;
  return 8;
}

// Builds the controls row by row; row is the shared grid cursor and advances at the last control
// of each line. The edits are registered in edits_ under their ids, which is how ShowState and
// TakeControls reach them.
CPPCTimgDlg::CPPCTimgDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Prepare Processing of CT Scan Image Data"));
  palette.Set(0, 256, 90, 90, 2);
  histogram.assign(512, 0);
  auto* grid = new QGridLayout(this);
  int row = 0;
  auto button = [&](const char* text, int r, int c, auto fn) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    connect(b, &QPushButton::clicked, this, fn);
    grid->addWidget(b, r, c);
    return b;
  };
  auto edit = [&](int id, const char* label, int r, int c) {
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, c);
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    grid->addWidget(e, r, c + 1);
    edits_.push_back({id, e});
  };
  button("File to be convert..", row, 0, [this] {
    const std::string p = platform::FileDialog::AskOpen(
        "File to be converted", "(*.tif*;*.img;*.cb;*.ct;*.dr;*.dcm)|*.tif*;*.img;*.cb;*.ct;*.dr;*.dcm",
        folder);
    if (!p.empty()) ChooseFile(p);
  });
  // The save dialog only supplies a name to derive the pattern from; nothing is written here.
  button("Output path and naming patern ...", row++, 2, [this] {
    const std::string p = platform::FileDialog::AskSave("Path for output", "(*.txt)|*.txt", "", "txt");
    if (!p.empty()) {
      outputPath = p;
      pattern = PatternFor(p);
      ShowState();
    }
  });
  edit(kIdLower, "Input level: lower", row, 0);
  edit(kIdUpper, "upper", row++, 2);
  edit(kIdOutMin, "Output level: min", row, 0);
  edit(kIdOutLower, "at lower", row++, 2);
  edit(kIdOutUpper, "at upper", row, 0);
  edit(kIdOutMax, "max", row++, 2);
  edit(kIdXOffset, "Offset: X", row, 0);
  edit(kIdYOffset, "Y", row++, 2);
  edit(kIdWidth, "Size: X", row, 0);
  edit(kIdHeight, "Y", row++, 2);
  edit(kIdFrom, "Convert files from", row, 0);
  edit(kIdTo, "to", row++, 2);
  edit(kIdUmX, "um/pixel: X(H)", row, 0);
  edit(kIdUmY, "Y(V)", row++, 2);
  edit(kIdUmZ, "Z(Slice)", row++, 0);
  const char* modeTexts[3] = {"Save as Text Matrix", "Save as BMP(8bit)", "Save as TIF(16bit)"};
  for (int m = 0; m < 3; ++m) {
    modes_[m] = new QRadioButton(QString::fromUtf8(modeTexts[m]), this);
    // TakeControls comes first so that typed values are stored before SetSaveMode refreshes all
    // edits from the members.
    connect(modes_[m], &QRadioButton::clicked, this, [this, m] {
      if (TakeControls()) SetSaveMode(m);
    });
    grid->addWidget(modes_[m], row, m);
  }
  modes_[0]->setChecked(true);
  ++row;
  mirrorBox_ = new QCheckBox(QStringLiteral("Mirror image"), this);
  reverseBox_ = new QCheckBox(QStringLiteral("Reverse order"), this);
  connect(mirrorBox_, &QCheckBox::clicked, this, [this] {
    if (TakeControls()) RedrawImage();
  });
  grid->addWidget(mirrorBox_, row, 0);
  grid->addWidget(reverseBox_, row++, 1);
  button("Redraw Image", row, 0, [this] {
    if (TakeControls()) RedrawImage();
  });
  button("Convert selected file", row, 1, [this] {
    if (!TakeControls()) return;
    const std::string p =
        saveMode == 2
            ? platform::FileDialog::AskSave("Convert selected file", "(*.tif)|*.tif||", "", "tif")
            : platform::FileDialog::AskSave("Convert selected file", "(*.bmp;*txt)|*.bmp;*.txt||",
                                            "", "txt");
    if (!p.empty()) SaveConvertedSlice("", p);
  });
  button("...>>... Convert all files", row, 2, [this] {
    if (TakeControls()) ConvertRange(false);
  });
  button("Test", row++, 3, [this] {
    if (TakeControls()) ConvertRange(true);
  });
  button("...Create 3D volume (LM3)....", row, 0, [this] {
    if (!TakeControls()) return;
    const std::string p = platform::FileDialog::AskSave(
        "Save as binary 3D grid file", "Binary 3D grid file(*.LM3)|*.lm3||", "", "lm3");
    if (!p.empty()) CreateVolume(p);
  });
  button("CLOSE", row++, 3, [this] { accept(); });
  list_ = new QListWidget(this);
  // Handles a row picked by the user. Code that changes the list itself blocks this signal, so a
  // slice is not loaded twice; row -1, sent when nothing is current, is ignored.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
    if (r < 0 || std::size_t(r) >= files.size()) return;
    inputPath = folder + files[std::size_t(r)];
    RedrawImage();
  });
  grid->addWidget(list_, 0, 4, row, 1);
  histogramLabel_ = new QLabel(this);
  histogramLabel_->setMinimumSize(250, 80);
  pictureLabel_ = new QLabel(this);
  pictureLabel_->setMinimumSize(256, 256);
  grid->addWidget(histogramLabel_, row, 0, 1, 2);
  grid->addWidget(pictureLabel_, row, 2, 1, 3);
  // Must come after the edits and check boxes exist, since it copies the members' starting values
  // into them.
  ShowState();
}

CPPCTimgDlg::~CPPCTimgDlg() = default;

// Linear search by id; nullptr when no such edit was created, which ShowState and TakeControls
// both tolerate.
QLineEdit* CPPCTimgDlg::Edit(int id) const {
  for (const auto& e : edits_)
    if (e.first == id) return e.second;
  return nullptr;
}

// Copies the members to the controls, overwriting whatever was typed and not yet taken. It also
// enables the output level edits by save mode: all four for text, only the two mapping levels for
// BMP, none for TIF.
void CPPCTimgDlg::ShowState() {
  auto set = [&](int id, double v) {
    if (QLineEdit* e = Edit(id)) e->setText(QString::number(v, 'g', 10));
  };
  set(kIdLower, lowerLevel);
  set(kIdUpper, upperLevel);
  set(kIdOutMin, outMin);
  set(kIdOutLower, outLower);
  set(kIdOutUpper, outUpper);
  set(kIdOutMax, outMax);
  set(kIdXOffset, xOffset);
  set(kIdYOffset, yOffset);
  set(kIdWidth, width);
  set(kIdHeight, height);
  set(kIdFrom, from);
  set(kIdTo, to);
  set(kIdUmX, umX);
  set(kIdUmY, umY);
  set(kIdUmZ, umZ);
  if (Edit(kIdOutMin)) {
    Edit(kIdOutMin)->setEnabled(saveMode == 0);
    Edit(kIdOutMax)->setEnabled(saveMode == 0);
    Edit(kIdOutLower)->setEnabled(saveMode <= 1);
    Edit(kIdOutUpper)->setEnabled(saveMode <= 1);
  }
  if (mirrorBox_) mirrorBox_->setChecked(mirror);
  if (reverseBox_) reverseBox_->setChecked(reverse);
}

// Copies the controls to the members and returns false after a message at the first edit that is
// not a number or is out of range. Callers must then stop and must not redraw, or the user's text
// would be replaced.
bool CPPCTimgDlg::TakeControls() {
  auto get = [&](int id, double& v) -> bool {
    QLineEdit* e = Edit(id);
    if (!e) return true;
    bool ok = false;
    const double x = e->text().toDouble(&ok);
    if (!ok) {
      platform::MessageBox::Show("Please enter a number.", platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return false;
    }
    for (const CtPrepRange& r : kCtPrepRanges)
      if (r.id == id && (x < r.lo || x > r.hi)) {
        platform::MessageBox::Show(platform::StrFormat("Please enter %s between %g and %g.", r.name,
                                                       r.lo, r.hi),
                                   platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
      }
    v = x;
    return true;
  };
  // The integer fields pass through local doubles and reach the members only when every edit has
  // been accepted. The cast drops fractions, so a width of 300.7 becomes 300.
  double x0 = xOffset, y0 = yOffset, w = width, h = height, f = from, t = to;
  if (!get(kIdLower, lowerLevel) || !get(kIdUpper, upperLevel) || !get(kIdOutMin, outMin) ||
      !get(kIdOutLower, outLower) || !get(kIdOutUpper, outUpper) || !get(kIdOutMax, outMax) ||
      !get(kIdXOffset, x0) || !get(kIdYOffset, y0) || !get(kIdWidth, w) || !get(kIdHeight, h) ||
      !get(kIdFrom, f) || !get(kIdTo, t) || !get(kIdUmX, umX) || !get(kIdUmY, umY) ||
      !get(kIdUmZ, umZ))
    return false;
  xOffset = int(x0);
  yOffset = int(y0);
  width = int(w);
  height = int(h);
  from = int(f);
  to = int(t);
  mirror = mirrorBox_ && mirrorBox_->isChecked();
  reverse = reverseBox_ && reverseBox_->isChecked();
  return true;
}

void CPPCTimgDlg::ClampWindow() {
  // The picture window stays inside the slice.
  width = std::clamp(width, 1, side);
  height = std::clamp(height, 1, side);
  // Needs the width already clamped: with side 512 and width 400 the offset may run from 0 to 112.
  // As width never exceeds side, the upper bound is not negative, which std::clamp requires.
  xOffset = std::clamp(xOffset, 0, side - width);
  yOffset = std::clamp(yOffset, 0, side - height);
  // With an empty file list last is 0, so from and to both become 0 and the loops must still check
  // files.empty().
  const int last = std::max(int(files.size()) - 1, 0);
  from = std::clamp(from, 0, last);
  to = std::clamp(to, 0, last);
}

std::string CPPCTimgDlg::PatternFor(const std::string& path) const {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < 4) return "####.???";
  return path.substr(0, dot - 4) + "####.???";
}

// Sets up a whole series from one of its files. The side and header length found here are applied
// to every other file in the list, so the series is expected to share one format.
bool CPPCTimgDlg::ChooseFile(const std::string& path) {
  std::error_code ec;
  const auto length = fs::file_size(path, ec);
  if (ec) {
    lastMessage = "Cannot read " + path + ": " + ec.message();
    platform::MessageBox::Show(lastMessage, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  side = SideForLength(static_cast<long long>(length));
  width = height = side;
  xOffset = yOffset = 0;
  headerBytes = HeaderLength(path, side);
  if (CtPrepExtension(path) == ".dcm") umX = umY = 100, umZ = 500;
  inputPath = path;
  // This first load only serves to fill decoded for the level search below; mapped and the
  // histogram still use the previous levels and are rebuilt by SelectEntry at the end.
  if (!LoadSlice()) return false;
  std::uint16_t lo = 65535, hi = 0;
  // The input levels start at the full range of this one file, taken from the unsigned samples.
  // maxLevel also scales the histogram of every later slice.
  for (std::uint16_t v : decoded) lo = std::min(lo, v), hi = std::max(hi, v);
  minLevel = lowerLevel = lo;
  maxLevel = upperLevel = hi;
  pattern = PatternFor(path);
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  files.clear();
  const std::string ext = CtPrepExtension(path);
  // Collects the files of the same folder with exactly the same extension. The order of the
  // directory iterator is unspecified, so the sort below defines the slice order; it compares
  // text, which puts "s10" before "s2" unless numbers are zero-padded.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec) && CtPrepExtension(e.path().filename().string()) == ext)
      files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  from = 0;
  to = std::max(int(files.size()) - 1, 0);
  if (list_) {
    // Clearing and filling the list would otherwise fire currentRowChanged and load slices in
    // between.
    QSignalBlocker block(list_);
    list_->clear();
    for (const std::string& f : files) list_->addItem(QString::fromStdString(f));
  }
  ShowState();
  // Shows the middle slice, for example index 50 of 101 files.
  SelectEntry(int(files.size()) / 2);
  return true;
}

// Makes a file current and loads it; an index outside the list is ignored and leaves the current
// slice in place. The list signal is blocked because RedrawImage below already does the load.
void CPPCTimgDlg::SelectEntry(int index) {
  if (index < 0 || std::size_t(index) >= files.size()) return;
  inputPath = folder + files[std::size_t(index)];
  if (list_) {
    QSignalBlocker block(list_);
    list_->setCurrentRow(index);
  }
  RedrawImage();
}

// Reads inputPath and rebuilds every derived buffer, returning 1 on success and 0 on failure. The
// failure returns come before the first assignment to a buffer, so the previous slice stays in
// memory. The order matters: decode, map, histogram, mirror, then cut the window out as the
// picture.
int CPPCTimgDlg::LoadSlice() {
  const std::size_t samples = std::size_t(side) * std::size_t(side);
  const std::size_t need = std::size_t(headerBytes) + 2 * samples;
  std::ifstream in(inputPath, std::ios::binary);
  std::error_code ec;
  const auto length = fs::file_size(inputPath, ec);
  if (!in || ec) {
    lastMessage = "Cannot read " + inputPath;
    return 0;
  }
  if (length < need) {
    // A slice shorter than its side and header says is not read as one.
    lastMessage = platform::StrFormat(
        "%s holds %llu bytes; a %d x %d slice after a %d-byte header needs %zu", inputPath.c_str(),
        static_cast<unsigned long long>(length), side, side, headerBytes, need);
    platform::MessageBox::Show(lastMessage, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return 0;
  }
  image.assign(need, 0);
  in.read(reinterpret_cast<char*>(image.data()), std::streamsize(need));
  decoded.assign(samples, 0);
  mapped.assign(samples, 0);
  const std::uint8_t* p = image.data() + headerBytes;
  // The first byte of the file, not the extension, selects the sample format.
  const char kind = char(image[0]);
  if (kind == 'H' && headerBytes >= 208)
    headerText.assign(reinterpret_cast<const char*>(image.data()) + 196, 12);
  // 'H' is big-endian. 'M' counts the high byte only above 124, so bytes 126 and 10 give 2 * 256 +
  // 10 = 522, and bytes 100 and 10 give 10. Anything else is little-endian.
  for (std::size_t i = 0; i < samples; ++i) {
    const unsigned b0 = p[2 * i], b1 = p[2 * i + 1];
    if (kind == 'H')
      decoded[i] = static_cast<std::uint16_t>((b0 << 8) | b1);
    else if (kind == 'M')
      decoded[i] = static_cast<std::uint16_t>((b0 > 124 ? (b0 - 124) * 256 : 0) + b1);
    else
      decoded[i] = static_cast<std::uint16_t>(b0 | (b1 << 8));
  }
  // Piecewise linear map from input to output levels. With levels 100 to 1100 and outputs 5 to
  // 250, input 50 gives 2.5 on the line through zero, and 600 gives 5 + 500 * 245 / 1000 = 127.5.
  // Above the upper level the line runs on from outUpper towards 256 at input 5024. The conditions
  // inside each branch avoid division by zero.
  const double a = lowerLevel, b = upperLevel, oa = outLower, ob = outUpper;
  for (std::size_t i = 0; i < samples; ++i) {
    // 'H' samples are signed here, so stored 65535 is mapped as -1, although decoded keeps the
    // unsigned value.
    const double v = kind == 'H' ? double(std::int16_t(decoded[i])) : double(decoded[i]);
    double m;
    if (v < a)
      m = a != 0 ? v * oa / a : oa;
    else if (v <= b)
      m = b > a ? oa + (v - a) * (ob - oa) / (b - a) : oa;
    else
      m = b != 5024 ? ob + (v - b) * (256 - ob) / (5024 - b) : ob;
    mapped[i] = float(m);
  }
  histogram.assign(512, 0);
  // Scales samples to bins 0 to 500 by maxLevel: with maxLevel 2000, a sample of 1000 falls in bin
  // 250. Samples above maxLevel, possible in other files of the series, collect in bin 500.
  const double top = maxLevel > 0 ? maxLevel : 1;
  for (std::size_t i = 0; i < samples; ++i) {
    const double bin = std::trunc(decoded[i] * 500.0 / top);
    const int k = bin <= 0 ? 0 : bin >= 500 ? 500 : int(bin);
    ++histogram[std::size_t(k)];
  }
  // The peak search leaves out bins 0, 1 and 500, so the darkest and the saturated samples cannot
  // win. On a tie the lower bin stays; if all searched bins are empty, peakBin remains 2.
  // CreateVolume uses peakBin to recognise blank slices.
  peakCount = 0;
  peakBin = 2;
  for (int k = 2; k < 500; ++k)
    if (histogram[std::size_t(k)] > peakCount) peakCount = histogram[std::size_t(k)], peakBin = k;
  // Swaps whole rows top to bottom, in mapped only; decoded keeps the file's row order, so the
  // volume is not affected.
  if (mirror)
    for (int r = 0, r2 = side - 1; r < r2; ++r, --r2)
      std::swap_ranges(mapped.begin() + std::ptrdiff_t(r) * side,
                       mapped.begin() + std::ptrdiff_t(r + 1) * side,
                       mapped.begin() + std::ptrdiff_t(r2) * side);
  // Has to precede the picture, whose size and sample indices rely on the window lying inside the
  // slice.
  ClampWindow();
  picture = platform::Dib::Create(width, height, 8);
  std::vector<platform::COLORREF> colours(256);
  for (int c = 0; c < 256; ++c) colours[std::size_t(c)] = palette.ValueToColor(c, 1.0);
  platform::ApplyPaletteToDib(picture, colours);
  for (int r = 0; r < height; ++r) {
    std::uint8_t* out = picture.Row(r);
    for (int c = 0; c < width; ++c) {
      int v = int(std::uint16_t(int(mapped[std::size_t(yOffset + r) * side + std::size_t(xOffset + c)])));
      // In TIF mode mapped spans 16 bits, so the high byte is shown: 65535 becomes 255. In the
      // other modes larger values are cut off at 255.
      if (saveMode == 2) v >>= 8;
      out[c] = std::uint8_t(std::clamp(v, 0, 255));
    }
  }
  return 1;
}

// Reloads the current file and refreshes the dialog; a failed load leaves the display as it was.
// ShowState follows the load because LoadSlice may have clamped the window and range numbers.
void CPPCTimgDlg::RedrawImage() {
  if (!LoadSlice()) return;
  ShowState();
  if (pictureLabel_ && !picture.IsEmpty())
    pictureLabel_->setPixmap(QPixmap::fromImage(picture.ToImage()).scaled(
        pictureLabel_->size(), Qt::KeepAspectRatio));
  if (histogramLabel_) {
    QImage h(500, 100, QImage::Format_RGB32);
    h.fill(Qt::white);
    QPainter painter(&h);
    // Bars are scaled so that the peak bin is 100 pixels high; the lower limit of 1 avoids
    // division by zero when the searched bins are empty.
    const int top = std::max(peakCount, 1);
    for (int k = 1; k < 500; ++k)
      painter.drawLine(k, 100, k, 100 - int(100.0 * histogram[std::size_t(k)] / top));
    const double m = maxLevel > 0 ? maxLevel : 1;
    // XOR with white inverts the band between the input levels, keeping the bars visible inside
    // it. With maxLevel 2000 and levels 500 to 1500 the band starts at x = 125 and is 250 wide.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(int(lowerLevel * 500 / m), 0, int((upperLevel - lowerLevel) * 500 / m), 100),
                     Qt::white);
    painter.end();
    histogramLabel_->setPixmap(QPixmap::fromImage(h));
  }
}

// Modes are 0 text, 1 BMP and 2 TIF; other values are clamped. Switching replaces the output
// levels with the mode's defaults, so earlier entries for them are lost, and then remaps the slice
// with the new levels.
void CPPCTimgDlg::SetSaveMode(int mode) {
  saveMode = std::clamp(mode, 0, 2);
  outMin = 0;
  if (saveMode == 2) {
    outMax = 65535;
    outUpper = 65535;
    outLower = 0;
  } else if (saveMode == 1) {
    outMax = 255;
    outUpper = 255;
    outLower = 0;
  } else {
    outMax = 255;
    outUpper = 250;
    outLower = 5;
  }
  // setChecked does not emit clicked, so this does not call back into SetSaveMode.
  if (modes_[saveMode]) modes_[saveMode]->setChecked(true);
  ShowState();
  RedrawImage();
}

bool CPPCTimgDlg::SaveConvertedSlice(const std::string& number, const std::string& given) {
  if (mapped.empty()) return false;
  std::string path = given;
  if (path.empty()) {
    const char* ext = saveMode == 1 ? ".bmp" : saveMode == 2 ? ".tif" : ".txt";
    path = (pattern.size() >= 8 ? pattern.substr(0, pattern.size() - 8) : std::string()) + number + ext;
  }
  // The extension in capitals, the rest of the path as it is (the folder's
  // own name on a case-sensitive file system).
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    for (size_t i = dot; i < path.size(); ++i)
      path[i] = char(std::toupper(static_cast<unsigned char>(path[i])));
  const std::string ext = CtPrepLower(CtPrepExtension(path));
  bool ok;
  if (ext == ".bmp") {
    // BMP takes the 8-bit picture, which already is the cut-out window.
    ok = platform::SaveDibToPath(picture, path);
  } else if (ext == ".tif") {
    ok = WriteTifSlice(path);
  } else {
    // A heading line of column numbers, then one line per row that starts with its row number.
    // Numbering starts at 0 at the window's corner, not the slice's.
    std::string text;
    for (int c = 0; c < width; ++c) text += platform::StrFormat(" \t %03d", c);
    text += "\n";
    for (int r = 0; r < height; ++r) {
      text += platform::StrFormat("%03d", r);
      for (int c = 0; c < width; ++c)
        text += platform::StrFormat(
            " \t %03.0f", double(mapped[std::size_t(yOffset + r) * side + std::size_t(xOffset + c)]));
      text += "\n";
    }
    ok = platform::WriteFileAtomically(path, text);
  }
  if (!ok) {
    lastMessage = "Cannot write " + path;
    platform::MessageBox::Show(lastMessage, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  }
  return ok;
}

// Writes the full side x side slice from mapped; the window offsets and size do not apply here.
// Values are truncated and clamped first, since a plain cast to 16 bits would wrap those outside 0
// to 65535.
bool CPPCTimgDlg::WriteTifSlice(const std::string& path) {
  std::vector<std::uint16_t> values(mapped.size());
  for (std::size_t i = 0; i < mapped.size(); ++i)
    values[i] = static_cast<std::uint16_t>(std::clamp(int(mapped[i]), 0, 65535));
  const std::vector<std::uint8_t> tiff = platform::EncodeTiffGrey16(values.data(), side, side);
  if (tiff.empty()) return false;
  return platform::WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(tiff.data()), tiff.size()));
}

// Runs through the inclusive range from..to, whichever end is larger, and returns how many slices
// were counted. In a test run the slices are only displayed; otherwise each is saved under the
// pattern.
int CPPCTimgDlg::ConvertRange(bool test) {
  ClampWindow();
  if (!test) {
    const size_t slash = pattern.find_last_of('/');
    if (slash != std::string::npos) {
      std::error_code ec;
      const std::string dir = pattern.substr(0, slash);
      // Creates the output folder if needed; after a failure the user may still go on, and only
      // Cancel stops the run.
      fs::create_directories(dir, ec);
      if (ec && platform::MessageBox::Show("Can not create " + dir,
                                           platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) ==
                    platform::IDCANCEL)
        return 0;
    }
  }
  cancel = false;
  int done = 0;
  const int n = int(files.size());
  const int lo = std::min(from, to), hi = std::max(from, to);
  for (int k = 0; k <= hi - lo && !files.empty(); ++k) {
    const int i = reverse ? hi - k : lo + k;
    SelectEntry(i);
    if (test) {
      // Lets the window repaint between slices, as this loop blocks the event loop.
      QCoreApplication::processEvents();
      if (cancel) break;
      ++done;
      continue;
    }
    // Numbers follow the position in the whole list, not in the range. With 10 files reversed,
    // index 9 is saved as 0000 and index 0 as 0009, so the numbers still rise in the order of
    // writing.
    if (SaveConvertedSlice(platform::StrFormat("%04d", reverse ? n - i - 1 : i), "")) ++done;
  }
  return done;
}

// Writes the header, then the window of each non-blank slice as unmapped 16-bit samples, so output
// levels do not affect the volume. Returns the number of slices stored, or -1 on failure to open,
// write the header or commit.
int CPPCTimgDlg::CreateVolume(const std::string& path) {
  // The header and the row buffer depend on the window size, so it is clamped before them. The
  // clamp repeated by each LoadSlice then changes nothing, and all slices have the same
  // dimensions.
  ClampWindow();
  QZ_Mat3DHeader h;
  h.tag1 = kLm3Tag1;
  h.tag2 = kLm3Tag2;
  h.version = 2;
  h.valueSize = 3;
  h.nx = static_cast<std::int16_t>(width);
  h.ny = static_cast<std::int16_t>(height);
  const int lo = std::min(from, to), hi = std::max(from, to);
  // A provisional count, limited to what a signed 16-bit field can hold; skipped slices make the
  // real count smaller.
  h.nz = static_cast<std::int16_t>(std::min(hi - lo + 1, 32767));
  h.reserved = 1;
  h.dx = float(umX);
  h.dy = float(umY);
  h.dz = float(umZ);
  unsigned char head[kLm3HeaderBytes];
  EncodeLm3Header(h, head);
  platform::AtomicFile out;
  if (!out.Open(path, "wb") || !out.Write(head, sizeof head)) return -1;
  int slices = 0, processed = 0;
  std::vector<std::uint8_t> row(std::size_t(width) * 2);
  for (int k = 0; k <= hi - lo && !files.empty() && slices < 32767; ++k) {
    SelectEntry(reverse ? hi - k : lo + k);
    ++processed;
    // A slice whose histogram peak lies in bins 2 to 9 is left out. With maxLevel 2000 those bins
    // hold samples 8 to 39.
    if (peakBin <= 9 || decoded.empty()) continue;  // a blank slice
    // Rows go out from the bottom of the window to the top, each sample low byte first whatever
    // the byte order of the machine or the source file.
    for (int r = yOffset + height - 1; r >= yOffset; --r) {
      for (int c = 0; c < width; ++c) {
        const std::uint16_t v = decoded[std::size_t(r) * side + std::size_t(xOffset + c)];
        row[2 * std::size_t(c)] = std::uint8_t(v & 0xff);
        row[2 * std::size_t(c) + 1] = std::uint8_t(v >> 8);
      }
      out.Write(row.data(), row.size());
    }
    ++slices;
  }
  // The real slice count is known only now, so the start of the header is encoded again and
  // overwritten in place before Commit.
  h.nz = static_cast<std::int16_t>(slices);
  EncodeLm3Header(h, head);
  if (!out.WriteAt(0, head, kLm3ShortHeaderBytes) || !out.Commit()) {
    lastMessage = "Cannot write " + path;
    platform::MessageBox::Show(lastMessage, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return -1;
  }
  lastMessage = platform::StrFormat("%0d files processed, %0d slices converted.", processed, slices);
  platform::MessageBox::Show(lastMessage, platform::MB_OK);
  if (platform::Application* app = platform::Application::Instance()) app->AddToRecentFileList(path);
  return slices;
}

// Modal: exec returns once the dialog is closed, and its settings and buffers go with it, so each
// opening starts afresh.
void QZ_OpenCtPreparationDialog(QWidget* parent) {
  CPPCTimgDlg dlg(parent);
  dlg.exec();
}

namespace {
// "CTimage PreParation..." of the main window; the CT frame sends its own
// "Prepare processing" here too.
const QZ_MainCommandRegistration kCtPreparationCommand(ID_CT_IMAGE_PREPARATION,
                                                       &QZ_OpenCtPreparationDialog);
}  // namespace
