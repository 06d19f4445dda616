// "&Utility > DEM(GSI)->LEM" in the real map program: the dialog converts a
// small generated data disc (index and two secondary mesh files of one
// sheet) and a folder of single mesh files into LEM grids that the LEM
// reader reads back in metres.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/ui/DlgDem2Lem.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "tests/maplayers/gsi_mesh_text.h"

namespace {

using gsi_test::MeshText;
using map_test::WriteAll;

// Runs the dialog's test seam for one scope.
struct DialogScript {
  explicit DialogScript(std::function<void(CDlgDEM2LEM&)> run) {
    CDlgDEM2LEM::runForTests = std::move(run);
  }
  ~DialogScript() { CDlgDEM2LEM::runForTests = nullptr; }
};

// The dialog as command 670 opens it: the chosen file through "Source
// Path...", the destination through "Save to...", then "Start" and "Exit".
// The status line's texts in order.
std::vector<std::string> RunConversion(map_test::EmptyProgram& p, const std::string& file,
                                       const std::string& source, const std::string& destination) {
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(file);
  dialogs.Answer(destination);
  std::vector<std::string> status;
  bool ran = false;
  DialogScript script([&](CDlgDEM2LEM& d) {
    ran = true;
    EXPECT_EQ(d.windowTitle(), "DEM(GSI) to LEM");
    QObject::connect(d.StatusLine(), &QLineEdit::textChanged,
                     [&](const QString& t) { status.push_back(t.toStdString()); });
    d.SourceButton()->click();
    EXPECT_EQ(d.SourceEdit()->text().toStdString(), source);
    EXPECT_EQ(d.DestinationEdit()->text().toStdString(), source);
    d.SaveToButton()->click();
    d.StartButton()->click();
    d.ExitButton()->click();
  });
  EXPECT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_DEM2LEM));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(CDlgDEM2LEM::runForTests);
  if (dialogs.requests.size() == 2) {
    EXPECT_EQ(dialogs.requests[0].title, "Selects any file");
    EXPECT_EQ(dialogs.requests[0].filter, "GSI DEM files|*.TEM;*.SEM;*.MEM|");
    EXPECT_EQ(dialogs.requests[1].kind, platform::FileDialogRequest::Folder);
    EXPECT_EQ(dialogs.requests[1].title, "Folder for LEM files");
  } else {
    ADD_FAILURE() << dialogs.requests.size() << " file dialogs";
  }
  return status;
}

bool Has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

TEST(MapGsiConverter, DiscSheetBecomesOneLemGrid) {
  map_test::EnsureQt();
  QTemporaryDir work;
  const std::string root = work.path().toStdString() + "/disc/";
  const std::string out = work.path().toStdString() + "/out";
  QDir().mkpath(QString::fromStdString(root + "data/5339"));
  QDir().mkpath(QString::fromStdString(out));
  // The index lists the sheet twice and one without files.
  WriteAll(root + "ZUMEI.CSV", "5339,TOKYO\n5339,TOKYO\n5340,NONE\n");
  // South-west file: 1234 dm everywhere but a void north-west corner; the
  // north-east file 500 dm.
  WriteAll(root + "data/5339/533900.MEM",
           MeshText(200, 200, [](int i, int c) { return i == 0 && c == 0 ? -9999 : 1234; }));
  WriteAll(root + "data/5339/533977.MEM", MeshText(200, 200, [](int, int) { return 500; }));

  map_test::EmptyProgram p(work.path().toStdString(), "Lunavex_MapGsi");
  ASSERT_TRUE(p.ok);
  const std::vector<std::string> status =
      RunConversion(p, root + "data/5339/533900.MEM", root + "data/", out);
  EXPECT_TRUE(Has(status, "5339: in converting...."));
  EXPECT_TRUE(Has(status, "5340: in converting...."));
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front().rfind("Available: ", 0), 0u) << status.front();
  EXPECT_EQ(status.back(), "Done: 1 LEM files written, 1 skipped.");
  EXPECT_EQ(std::count(status.begin(), status.end(), "5339: in converting...."), 1);

  EXPECT_FALSE(QFile::exists(QString::fromStdString(out + "/5340.lem")));
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(out + "/5339.lem"), 1) << dem.LastError();
  ASSERT_EQ(dem.GetColumnCount(), 1600);
  ASSERT_EQ(dem.GetRowCount(), 1600);
  EXPECT_EQ(dem.header.step, 50);
  float** g = dem.GetGrid();
  EXPECT_NEAR(g[0][0], 123.4f, 1e-3);      // south-west corner
  EXPECT_NEAR(g[199][199], 123.4f, 1e-3);  // the block's north-east
  EXPECT_EQ(g[199][0], QZ_Dem::kNoData);   // the void value of the file's first row
  EXPECT_EQ(g[200][0], QZ_Dem::kNoData);
  EXPECT_EQ(g[800][800], QZ_Dem::kNoData);
  EXPECT_NEAR(g[1400][1400], 50.0f, 1e-3);
  EXPECT_NEAR(g[1599][1599], 50.0f, 1e-3);  // north-east corner
}

TEST(MapGsiConverter, SingleMeshFilesOfAFolder) {
  map_test::EnsureQt();
  QTemporaryDir work;
  const std::string src = work.path().toStdString() + "/sem/";
  QDir().mkpath(QString::fromStdString(src));
  WriteAll(src + "5339.SEM", MeshText(4, 3, [](int i, int c) { return 100 * i + c; }));
  WriteAll(src + "5338.sem", MeshText(2, 2, [](int, int) { return 20; }));  // any case
  WriteAll(src + "5340AV.SEM", MeshText(1, 1, [](int, int) { return 10; }));
  WriteAll(src + "5337.SEM", MeshText(321, 320, [](int, int) { return 10; }));  // too big
  WriteAll(src + "5336.SEM", "not a mesh file\n");
  WriteAll(src + ".5335.SEM", MeshText(1, 1, [](int, int) { return 10; }));  // hidden
  WriteAll(src + "5334.MEM", MeshText(1, 1, [](int, int) { return 10; }));   // other pattern

  map_test::EmptyProgram p(work.path().toStdString(), "Lunavex_MapGsiSem");
  ASSERT_TRUE(p.ok);
  platform::LogRecorder log;
  // Destination: the source folder itself, as "Source Path..." proposes.
  const std::vector<std::string> status = RunConversion(p, src + "5339.SEM", src, src);
  EXPECT_TRUE(Has(status, src + "5339.SEM: in converting...."));
  EXPECT_TRUE(Has(status, src + "5338.sem: in converting...."));
  EXPECT_EQ(status.back(), "Done: 3 LEM files written, 2 skipped.");
  EXPECT_TRUE(log.Contains("5337.SEM: 321 x 320 values, more than the 102400"));
  EXPECT_TRUE(log.Contains("5336.SEM"));

  const QStringList lems = QDir(QString::fromStdString(src))
                               .entryList({QStringLiteral("*.lem")}, QDir::Files, QDir::Name);
  EXPECT_EQ(lems, QStringList({"5338.lem", "5339.lem", "5340.lem"}));
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(src + "5339.lem"), 1) << dem.LastError();
  ASSERT_EQ(dem.GetColumnCount(), 4);
  ASSERT_EQ(dem.GetRowCount(), 3);
  EXPECT_EQ(dem.header.step, 250);
  float** g = dem.GetGrid();
  // File row i is grid row 2 - i: value (100 i + c) / 2 samples of 0.2 m.
  EXPECT_NEAR(g[2][0], 0.0f, 1e-4);
  EXPECT_NEAR(g[2][3], 0.2f, 1e-4);
  EXPECT_NEAR(g[0][0], 20.0f, 1e-4);
  EXPECT_NEAR(g[0][3], 20.2f, 1e-4);
}

TEST(MapGsiConverter, MenuEntryAndEmptyFolders) {
  map_test::EnsureQt();
  // The entry is in the main menu's "&Utility" popup.
  bool found = false;
  for (const platform::MenuItem& top : CMapMainFrame::MainMenu())
    if (top.text == "&Utility")
      for (const platform::MenuItem& item : top.items)
        found = found || (item.id == ID_MAP_DEM2LEM && item.text == "DEM(GSI)->LEM");
  EXPECT_TRUE(found);
  // Start without folders converts nothing and says why.
  CDlgDEM2LEM d;
  d.OnInitDialog();
  d.OnStart();
  EXPECT_EQ(d.StatusLine()->text(), "Choose the source folder first.");
  EXPECT_EQ(d.Written(), 0);
  // An index that cannot be opened converts nothing; the line says so.
  QTemporaryDir work;
  d.m_pattern = "*.mem";
  d.SourceEdit()->setText(work.path() + "/disc/data");
  d.DestinationEdit()->setText(work.path());
  d.OnStart();
  EXPECT_EQ(d.SourceEdit()->text(), work.path() + "/disc/data/");
  EXPECT_NE(d.StatusLine()->text().indexOf("ZUMEI.CSV: cannot be opened"), -1)
      << d.StatusLine()->text().toStdString();
  EXPECT_EQ(QDir(work.path()).entryList(QDir::Files).size(), 0);
}

}  // namespace
