// "&Utility > XYZ->LEM" in the real map program: the command opens the
// converter's help page, then the dialog; a generated table of longitude,
// latitude and value rows becomes a LEM grid that the LEM reader reads back
// node for node; grid counts beyond the header's fields are refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/ui/DlgXyz2Lem.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Profile.h"
#include "platform/ui/Browser.h"

namespace {

using map_test::WriteAll;

struct XyzDialogScript {
  explicit XyzDialogScript(std::function<void(CDlgXYZ2LEM&)> run) {
    CDlgXYZ2LEM::runForTests = std::move(run);
  }
  ~XyzDialogScript() { CDlgXYZ2LEM::runForTests = nullptr; }
};

struct BrowserScript {
  std::vector<std::string> opened;
  BrowserScript() {
    platform::SetBrowserForTests([this](const std::string& a) { opened.push_back(a); });
  }
  ~BrowserScript() { platform::SetBrowserForTests(nullptr); }
};

// Nodes of 0.01 degree (36 arc-seconds) over 139.5..140 E, 40..40.25 N:
// node (i, j) holds i + 100 j.
std::string Table() {
  std::string text = "lon,lat, rain \r\n";
  for (int j = 0; j <= 25; ++j)
    for (int i = 0; i <= 50; ++i) {
      char row[64];
      std::snprintf(row, sizeof row, "%.2f,%.2f,%d\r\n", 139.5 + i * 0.01, 40.0 + j * 0.01,
                    i + 100 * j);
      text += row;
    }
  return text;
}

std::string Text(CDlgXYZ2LEM& d, const char* name) { return d.Edit(name)->text().toStdString(); }

TEST(MapXyzConverter, TableBecomesALemGridReadBackNodeForNode) {
  map_test::EnsureQt();
  QTemporaryDir work;
  const std::string csv = work.path().toStdString() + "/rain.csv";
  const std::string lem = work.path().toStdString() + "/out/rain2.lem";
  WriteAll(csv, Table());
  QDir().mkpath(work.path() + "/out");

  map_test::EmptyProgram p(work.path().toStdString(), "Lunavex_MapXyz");
  ASSERT_TRUE(p.ok);
  platform::Profile::SetString("Settings", "WebBase", "https://help.example.org/lunavex/");
  const std::string page = "https://help.example.org/lunavex/Lunavex_Map/Hints/xyz2lem_j.htm";
  BrowserScript browser;
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(csv);
  dialogs.Answer(lem);
  bool ran = false;
  XyzDialogScript script([&](CDlgXYZ2LEM& d) {
    ran = true;
    // The help page comes first.
    EXPECT_EQ(browser.opened, std::vector<std::string>{page});
    EXPECT_EQ(d.windowTitle(), "Convert XYZ (cvs) to DEM (lem)");
    EXPECT_EQ(Text(d, "XInterval"), "30");
    EXPECT_EQ(Text(d, "ZCoefficient"), "1");
    d.OpenButton()->click();
    EXPECT_EQ(Text(d, "DataWest"), "139.5");
    EXPECT_EQ(Text(d, "DataEast"), "140");
    EXPECT_EQ(Text(d, "OutSouth"), "N40d00m00.00s");  // degree boxes
    EXPECT_EQ(Text(d, "OutNorth"), "N40d15m00.00s");
    EXPECT_EQ(Text(d, "ValueName"), "rain");
    EXPECT_EQ(Text(d, "ValueMax"), "2550");
    EXPECT_EQ(d.m_outPath, work.path().toStdString() + "/rain.lem");
    // 30 arc-seconds: 0.5 degree holds 60 intervals.
    EXPECT_EQ(Text(d, "NGX"), "61");
    EXPECT_EQ(Text(d, "NGY"), "31");
    // A millionth of the width is refused with a message; nothing changes.
    d.Edit("XInterval")->setText("0.001");
    d.CheckSizeButton()->click();
    EXPECT_TRUE(p.rec.Saw("1800001 x 31 nodes")) << p.Last();
    EXPECT_EQ(Text(d, "NGX"), "61");
    d.CreateButton()->click();
    EXPECT_EQ(d.Grid().GetColumnCount(), 0);
    d.SaveButton()->click();  // no grid yet: no file dialog
    EXPECT_NE(d.StatusLine()->text().indexOf("Create DEM"), -1);
    // 36 arc-seconds: one node per row of the table.
    d.Edit("XInterval")->setText("36");
    d.Edit("YInterval")->setText("36");
    d.CheckSizeButton()->click();
    EXPECT_EQ(Text(d, "NGX"), "51");
    EXPECT_EQ(Text(d, "NGY"), "26");
    d.CreateButton()->click();
    EXPECT_EQ(d.StatusLine()->text(), "A grid of 51 x 26 nodes made from 1326 rows.");
    EXPECT_EQ(d.Preview().Width(), 51);
    EXPECT_EQ(d.Preview().Height(), 26);
    // The picture painted over its control: coloured, not the empty white.
    const QImage shown = d.PreviewBox()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::white));
    d.SaveButton()->click();
    d.HelpButton()->click();
    d.OkButton()->click();
  });
  EXPECT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_XYZ2LEM));
  EXPECT_TRUE(ran);
  EXPECT_EQ(browser.opened, (std::vector<std::string>{page, page}));
  ASSERT_EQ(dialogs.requests.size(), 2u);
  EXPECT_EQ(dialogs.requests[0].title, "Selects csv file");
  EXPECT_EQ(dialogs.requests[0].filter, "X(lo)Y(la)Z data file|*.csv|");
  EXPECT_EQ(dialogs.requests[1].kind, platform::FileDialogRequest::Save);
  EXPECT_EQ(dialogs.requests[1].filter, "DEM file|*.lem|");
  EXPECT_EQ(dialogs.requests[1].initialPath, work.path().toStdString() + "/rain.lem");

  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(lem), 1) << dem.LastError();
  ASSERT_EQ(dem.GetColumnCount(), 51);
  ASSERT_EQ(dem.GetRowCount(), 26);
  // The stored cell size: 36 x 1100 / 36 metres (the reader gives its own).
  QFile raw(QString::fromStdString(lem));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray head = raw.read(14);
  ASSERT_EQ(head.size(), 14);
  EXPECT_EQ(std::uint8_t(head[12]) | (std::uint8_t(head[13]) << 8), 1100);
  EXPECT_EQ(std::string(dem.header.title1), "rain");
  float** g = dem.GetGrid();
  int wrong = 0;
  for (int j = 0; j < 26; ++j)
    for (int i = 0; i < 51; ++i) wrong += g[j][i] != float(i + 100 * j);
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(QFile::exists(work.path() + "/rain.lem"));
}

TEST(MapXyzConverter, MenuEntryAndAnUnreadableTable) {
  map_test::EnsureQt();
  bool found = false;
  for (const platform::MenuItem& top : CMapMainFrame::MainMenu())
    if (top.text == "&Utility")
      for (const platform::MenuItem& item : top.items)
        found = found || (item.id == ID_MAP_XYZ2LEM && item.text == "XYZ->LEM");
  EXPECT_TRUE(found);
  // A table that cannot be opened or holds no rows changes nothing.
  QTemporaryDir work;
  const std::string empty = work.path().toStdString() + "/empty.csv";
  WriteAll(empty, "lon,lat,z\r\nno rows\r\n");
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(work.path().toStdString() + "/none.csv");
  dialogs.Answer(empty);
  CDlgXYZ2LEM d;
  d.OnInitDialog();
  d.OnOpenXyz();
  EXPECT_NE(d.StatusLine()->text().indexOf("cannot be opened"), -1);
  d.OnOpenXyz();
  EXPECT_NE(d.StatusLine()->text().indexOf("no rows"), -1);
  EXPECT_EQ(d.m_inPath, "");
  EXPECT_EQ(Text(d, "NGX"), "1");
  d.OnCreateDem();
  EXPECT_EQ(d.StatusLine()->text(), "Open an XYZ file first.");
}

}  // namespace
