// The CT slice preparation dialog: slice sides and headers from the file
// length, the series' names and order, the picture's bytes, real 16-bit
// TIFFs read by libtiff's own tool, and LM3 volumes stacked from slices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/MessageRecorder.h"
#include "platform/StrFormat.h"
#include "tomography/CtVolume.h"
#include "tomography/ui/CtPrepDlg.h"

namespace ct_prep_test {

namespace fs = std::filesystem;

void EnsureQt() {
  static int argc = 1;
  static char name[] = "test_tomography_ui";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A 512 x 512 ".ct" slice after its 536-byte header; sample (x, y) =
// base + x + y, or zero everywhere when blank.
void WriteSlice(const std::string& path, int base, bool blank = false) {
  std::string bytes(536 + 512 * 512 * 2, '\0');
  bytes[0] = 'I';
  if (!blank)
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) {
        const int v = base + x + y;
        const std::size_t at = 536 + 2 * (std::size_t(y) * 512 + std::size_t(x));
        bytes[at] = char(v & 0xff);
        bytes[at + 1] = char(v >> 8);
      }
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// What a tool prints for one file (started from its argument list).
std::string ToolOutput(const char* tool, const std::string& file) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QString::fromUtf8(tool), {QString::fromStdString(file)});
  if (!p.waitForFinished(20000)) return {};
  return p.readAll().toStdString();
}

TEST(CtPrep, SidesAndHeadersFromTheFile) {
  struct Case {
    long long length;
    const char* name;
    int side, header;
  } cases[] = {
      {2097153, "a.ct", 1024, 1304}, {2097152, "a.ct", 512, 536},  {2654209, "a.cb", 1152, 1576},
      {3276801, "a.ct", 1280, 1880}, {8388609, "a.ct", 2048, 4376}, {33554433, "a.cb", 4096, 16664},
      {1000, "a.img", 512, 1024},    {1000, "a.tif", 512, 8192},   {1000, "a.dcm", 512, 2414},
      {1000, "a.CT", 512, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const int side = CPPCTimgDlg::SideForLength(c.length);
    EXPECT_EQ(side, c.side);
    EXPECT_EQ(CPPCTimgDlg::HeaderLength(c.name, side), c.header);
  }
}

TEST(CtPrep, SeriesNamesOrderPicturesAndFiles) {
  EnsureQt();
  platform::MessageRecorder messages;
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  for (int i = 0; i < 10; ++i) WriteSlice(platform::StrFormat("%s/scan%04d.ct", d.c_str(), i), 3000 + 10 * i);
  std::ofstream(d + "/notes.txt") << "other kind";
  CPPCTimgDlg dlg;
  ASSERT_TRUE(dlg.ChooseFile(d + "/scan0001.ct"));
  EXPECT_EQ(dlg.side, 512);
  EXPECT_EQ(dlg.headerBytes, 536);
  EXPECT_EQ(dlg.files.size(), 10u);
  EXPECT_EQ(dlg.pattern, d + "/scan####.???");
  EXPECT_EQ(dlg.inputPath, d + "/scan0005.ct");  // the middle entry is loaded
  EXPECT_EQ(dlg.decoded[0], 3050);
  EXPECT_EQ(dlg.to, 9);

  // Reverse order, entries 2 to 4, 8-bit BMPs: numbers 0007, 0006, 0005, the
  // extension in capitals and the folder as it is.
  dlg.SetSaveMode(1);
  dlg.from = 2;
  dlg.to = 4;
  dlg.reverse = true;
  EXPECT_EQ(dlg.ConvertRange(false), 3);
  for (const char* n : {"0005", "0006", "0007"}) EXPECT_TRUE(fs::exists(d + "/scan" + n + ".BMP")) << n;
  EXPECT_FALSE(fs::exists(d + "/scan0002.BMP"));
  // "Test" writes nothing.
  EXPECT_EQ(dlg.ConvertRange(true), 3);

  // In mode 2 the picture shows the high byte of the mapped 16-bit value.
  dlg.SetSaveMode(2);
  dlg.reverse = false;
  dlg.SelectEntry(0);
  const int mappedTop = int(dlg.mapped[0]);
  EXPECT_EQ(dlg.picture.Row(0)[0], std::min(mappedTop >> 8, 255));
  // A real 16-bit grey TIFF of the whole slice.
  const std::string tif = d + "/one.tif";
  ASSERT_TRUE(dlg.SaveConvertedSlice("", tif));
  const std::string info = ToolOutput("tiffinfo", d + "/one.TIF");
  EXPECT_NE(info.find("Image Width: 512 Image Length: 512"), std::string::npos) << info;
  EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
  EXPECT_NE(info.find("min-is-black"), std::string::npos) << info;
}

TEST(CtPrep, VolumeSkipsBlankSlices) {
  EnsureQt();
  platform::MessageRecorder messages;
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  for (int i = 0; i < 20; ++i)
    WriteSlice(platform::StrFormat("%s/core%04d.ct", d.c_str(), i), 3000 + i, i == 3 || i == 9 || i == 15);
  CPPCTimgDlg dlg;
  ASSERT_TRUE(dlg.ChooseFile(d + "/core0000.ct"));
  dlg.width = 64;
  dlg.height = 32;
  dlg.xOffset = 10;
  dlg.yOffset = 20;
  dlg.from = 0;
  dlg.to = 19;
  const std::string out = d + "/core.lm3";
  EXPECT_EQ(dlg.CreateVolume(out), 17);
  EXPECT_EQ(dlg.lastMessage, "20 files processed, 17 slices converted.");
  QZ_Mat3D v;
  ASSERT_EQ(v.LoadFile(out), 1) << v.LastError();
  EXPECT_EQ(v.Nx(), 64);
  EXPECT_EQ(v.Ny(), 32);
  EXPECT_EQ(v.Nz(), 17);
  EXPECT_EQ(v.header.version, 2);
  EXPECT_EQ(v.header.reserved, 1);
  // Rows from the last of the window: row 0 of the volume is slice row 51.
  EXPECT_EQ(v.At(0, 0, 0), 3000 + 10 + 51);
  EXPECT_EQ(v.At(0, 31, 0), 3000 + 10 + 20);
  EXPECT_EQ(v.At(0, 0, 3), 3000 + 4 + 10 + 51);  // slice 3 was blank: the next one follows
}

TEST(CtPrep, ShortSliceIsRefusedAndStateKept) {
  EnsureQt();
  platform::MessageRecorder messages;
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/cut.ct";
  std::ofstream(p, std::ios::binary) << std::string(3000, 'x');
  CPPCTimgDlg dlg;
  EXPECT_FALSE(dlg.ChooseFile(p));
  EXPECT_TRUE(messages.Saw("needs")) << (messages.texts.empty() ? "" : messages.texts[0]);
  EXPECT_TRUE(dlg.files.empty());
  EXPECT_FALSE(dlg.ChooseFile(dir.path().toStdString() + "/missing.ct"));
}

}  // namespace ct_prep_test
