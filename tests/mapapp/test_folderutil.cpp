// The "File utilities" dialog of the map program: renaming rules, the LEM
// utilities and the three foreign rasters, the picture pages and joins, and
// the dialog as "&Utility > File utilities..." opens it in the real program.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/FolderUtilities.h"
#include "mapapp/ui/DlgRename.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapMainFrm.h"
#include "maplayers/Dem.h"
#include "platform/FileDialog.h"

namespace {

using map_test::ReadAll;
using map_test::WriteAll;

// Packs numbers as 16-bit two's complement cells, low byte first unless big is set: 300 (0x012C)
// gives 2C 01, or 01 2C with big, and -2 gives FE FF. Values must lie within -32768 to 32767,
// since higher bits are cut off.
std::string Shorts(const std::vector<int>& v, bool big = false) {
  std::string s;
  for (int x : v) {
    const auto u = uint16_t(int16_t(x));
    s.push_back(char(big ? u >> 8 : u & 0xff));
    s.push_back(char(big ? u & 0xff : u >> 8));
  }
  return s;
}

// Reverses the low-byte-first form of Shorts. The uint8_t casts stop a byte of 0x80 or more from
// spreading its sign into the other half, and the int16_t cast brings negative values back. Both
// bytes must lie inside b.
int ShortAt(const std::string& b, std::size_t at) {
  return int(int16_t(uint16_t(uint8_t(b[at])) | uint16_t(uint8_t(b[at + 1])) << 8));
}

// Copies the float at bytes 16 to 19 of a grid header. There is no length check here, so assert
// the size of b first.
float ScaleOf(const std::string& b) {
  float f = 0;
  std::memcpy(&f, b.data() + 16, 4);
  return f;
}

bool FolderUtilExists(const std::string& p) { return QFile::exists(QString::fromStdString(p)); }

TEST(FolderUtilNames, NumberingAndCaseRules) {
  using folder_util::NumberedNames;
  // The head and number replace the stem, while the extension keeps its case and a name without
  // one gets none.
  EXPECT_EQ(NumberedNames({"b.JPG", "a.jpg", "c"}, "t", false),
            (std::vector<std::string>{"t00.JPG", "t01.jpg", "t02"}));
  // Reverse order: the last entry is numbered first.
  EXPECT_EQ(NumberedNames({"x.a", "y.b", "z.c"}, "", true),
            (std::vector<std::string>{"02.a", "01.b", "00.c"}));
  // A hundred names are numbered with three digits from "000".
  std::vector<std::string> many(100, "p.tif");
  // The width follows the count of names, not the highest number: 100 names end at 99 and still
  // take three digits, while 99 names stay at two.
  const std::vector<std::string> hundred = NumberedNames(many, "h", false);
  EXPECT_EQ(hundred.front(), "h000.tif");
  EXPECT_EQ(hundred.back(), "h099.tif");
  EXPECT_EQ(NumberedNames(std::vector<std::string>(99, "p.tif"), "h", false).back(), "h98.tif");

  EXPECT_EQ(folder_util::WithoutFirstTwo("ABphoto.jpg"), "photo.jpg");
  // The empty result is not a usable name; IsPlainName refuses it below.
  EXPECT_EQ(folder_util::WithoutFirstTwo("ab"), "");
  EXPECT_EQ(folder_util::CapitalisedName("TOKYO.LEM"), "Tokyo.lem");
  EXPECT_EQ(folder_util::CapitalisedName("5339.LEM"), "5339.lem");
  EXPECT_EQ(folder_util::LowerCase("A_B.JPG"), "a_b.jpg");
  for (const char* bad : {"", ".", "..", "a/b", "..\\x"})
    EXPECT_FALSE(folder_util::IsPlainName(bad));
}

// Three refused renames come first and both files are then read back, so a refusal that still
// moved or overwrote something would show up.
TEST(FolderUtilNames, RenameNeverReplacesAFileOrLeavesTheFolder) {
  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/";
  WriteAll(f + "a.jpg", "A");
  WriteAll(f + "b.jpg", "B");
  std::string why;
  EXPECT_FALSE(folder_util::RenameInFolder(f, "a.jpg", "b.jpg", &why));
  EXPECT_NE(why.find("exists"), std::string::npos);
  EXPECT_FALSE(folder_util::RenameInFolder(f, "a.jpg", "../a.jpg", &why));
  EXPECT_FALSE(folder_util::RenameInFolder(f, "a.jpg", "", &why));
  EXPECT_EQ(ReadAll(f + "a.jpg"), "A");
  EXPECT_EQ(ReadAll(f + "b.jpg"), "B");
  // A pure change of case has to work. On a file system that ignores case, A.JPG already names the
  // source itself, which must not count as an existing target.
  EXPECT_TRUE(folder_util::RenameInFolder(f, "a.jpg", "A.JPG", &why)) << why;
  EXPECT_EQ(ReadAll(f + "A.JPG"), "A");
}

TEST(FolderUtilLem, TextOfPlainAndRunLengthGridsAndRefusals) {
  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/";
  // 3 x 2 plain grid.
  WriteAll(f + "p.lem", folder_util::LemHeader(2, 3, 2, 250, 1.0f) + Shorts({1, -2, 300, 4, 5, 6}));
  std::string why;
  ASSERT_TRUE(folder_util::LemToText(f + "p.lem", &why)) << why;
  // A value is right-aligned in six places and followed by one space, also at the end of a row.
  EXPECT_EQ(ReadAll(f + "p.txt"), "     1     -2    300 \n     4      5      6 \n");
  // Run-length pairs; a run longer than the grid is cut at the last cell.
  std::string rl = folder_util::LemHeader(2, 2, 2, 250, 1.0f);
  // The 16-bit field at byte 14 marks run-length data; setting its low byte is enough to turn it
  // on.
  rl[14] = 1;
  // Pairs of value and count, with runs crossing row ends: three 7s fill row one and half of row
  // two, so one of the nine -30000 cells fits and eight are dropped.
  WriteAll(f + "r.lem", rl + Shorts({7, 3, -30000, 9}));
  ASSERT_TRUE(folder_util::LemToText(f + "r.lem", &why)) << why;
  EXPECT_EQ(ReadAll(f + "r.txt"), "     7      7 \n     7 -30000 \n");
  // Not the short header: nothing written. Runs or values short of the
  // grid: refused, nothing written.
  WriteAll(f + "n.lem", Shorts({21, 37, 1, 2, 1, 1, 250, 0, 0, 0, 5}));
  // The header promises 10000 cells but two follow.
  WriteAll(f + "t.lem", folder_util::LemHeader(2, 100, 100, 250, 1.0f) + Shorts({1, 2}));
  // A single run covers two of the four cells.
  WriteAll(f + "s.lem", rl + Shorts({7, 2}));
  for (const char* bad : {"n", "t", "s"}) {
    EXPECT_FALSE(folder_util::LemToText(f + bad + ".lem", &why)) << bad;
    EXPECT_FALSE(FolderUtilExists(f + bad + ".txt")) << bad;
  }
}

TEST(FolderUtilLem, HalfResolutionNamesAndCells) {
  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/";
  std::vector<int> v;
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c) v.push_back(100 * r + c);
  WriteAll(f + "g.lem", folder_util::LemHeader(2, 8, 6, 250, 1.0f) + Shorts(v));
  std::string why;
  // Without overwriting, the result goes beside the source with _2 before the extension.
  ASSERT_TRUE(folder_util::HalveLem(f + "g.lem", false, &why)) << why;
  QZ_Dem small;
  ASSERT_EQ(small.ReadFile(f + "g_2.lem"), 1) << small.LastError();
  EXPECT_EQ(small.GetColumnCount(), 4);
  EXPECT_EQ(small.GetRowCount(), 3);
  // With "Overwrite" the grid itself is replaced.
  ASSERT_TRUE(folder_util::HalveLem(f + "g.lem", true, &why)) << why;
  QZ_Dem again;
  ASSERT_EQ(again.ReadFile(f + "g.lem"), 1) << again.LastError();
  // Four columns here also show that the first call left g.lem at eight; had it been halved
  // already, this would be two.
  EXPECT_EQ(again.GetColumnCount(), 4);
  WriteAll(f + "bad.lem", "no grid");
  EXPECT_FALSE(folder_util::HalveLem(f + "bad.lem", false, &why));
  EXPECT_FALSE(FolderUtilExists(f + "bad_2.lem"));
}

TEST(FolderUtilRasters, ForeignRastersBecomeLemGrids) {
  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/";
  std::string why;
  // BIL with a Motorola byte order, 3 columns, 2 rows, DESCALE 0.5; rows
  // are written south first.
  WriteAll(f + "u.hdr",
           "BYTEORDER M\nLAYOUT BIL\nNROWS 2\nNCOLS 3\nNBANDS 1\nNBITS 16\n"
           "DESCALE 0.5\n");
  // High byte first, to match BYTEORDER M in the header text.
  WriteAll(f + "u.bil", Shorts({1, 2, 3, 4, 5, -6}, true));
  ASSERT_TRUE(folder_util::UsgsBilToLem(f + "u.bil", &why)) << why;
  const std::string u = ReadAll(f + "u.lem");
  ASSERT_EQ(u.size(), 20u + 12u);
  // Compares the header up to the scale, which is checked as a float below. The 2000 occurs
  // nowhere in the .hdr text, so the converter has to supply it.
  EXPECT_EQ(u.substr(0, 16), folder_util::LemHeader(2, 3, 2, 2000, 0.5f).substr(0, 16));
  EXPECT_FLOAT_EQ(ScaleOf(u), 0.5f);
  // The two input rows change places and -6 keeps its sign through the byte swap. The cells stay
  // unscaled; 0.5 is just recorded in the header.
  EXPECT_EQ(u.substr(20), Shorts({4, 5, -6, 1, 2, 3}));
  // A header that promises more than the file holds, or none at all.
  WriteAll(f + "v.hdr", "BYTEORDER I\nNROWS 200\nNCOLS 300\n");
  // Four bytes stand where 200 x 300 cells would need 120000.
  WriteAll(f + "v.bil", Shorts({1, 2}));
  // This raster has no .hdr beside it.
  WriteAll(f + "w.bil", Shorts({1, 2}));
  for (const char* bad : {"v", "w"}) {
    EXPECT_FALSE(folder_util::UsgsBilToLem(f + bad + ".bil", &why)) << bad;
    EXPECT_FALSE(FolderUtilExists(f + bad + ".lem")) << bad;
  }

  // The fixed-size raster: byte-swapped, last row first.
  const int cols = folder_util::kNetCdfCols, rows = folder_util::kNetCdfRows;
  // Filler stands in for the bytes before the cells, so the conversion must not depend on what
  // they hold.
  std::string nc(std::size_t(folder_util::kNetCdfOffset), 'x');
  std::vector<int> row(static_cast<std::size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    // Values run from -100 to 2899, covering both signs, and neighbouring rows start 7 apart, so a
    // slip of a row or column changes the cells checked below.
    for (int c = 0; c < cols; ++c) row[std::size_t(c)] = (r * 7 + c) % 3000 - 100;
    nc += Shorts(row, true);
  }
  WriteAll(f + "n.cdf", nc);
  ASSERT_TRUE(folder_util::NetCdfToLem(f + "n.cdf", &why)) << why;
  const std::string n = ReadAll(f + "n.lem");
  ASSERT_EQ(n.size(), 20u + std::size_t(rows) * cols * 2);
  EXPECT_EQ(ShortAt(n, 8), cols);
  EXPECT_EQ(ShortAt(n, 10), rows);
  EXPECT_EQ(ShortAt(n, 12), 250);
  EXPECT_EQ(ShortAt(n, 20), ((rows - 1) * 7) % 3000 - 100);  // last input row first
  EXPECT_EQ(ShortAt(n, 20 + std::size_t(rows - 1) * cols * 2 + 2), 1 - 100);  // first row, column 1
  // One byte short of the full raster is enough for a refusal.
  WriteAll(f + "m.cdf", nc.substr(0, nc.size() - 1));
  EXPECT_FALSE(folder_util::NetCdfToLem(f + "m.cdf", &why));
  EXPECT_FALSE(FolderUtilExists(f + "m.lem"));

  // Class runs: codes mapped, cells beyond the grid dropped.
  WriteAll(f + "c.ms", "0 2\n200 1 500 3\n600 1\n42 102400\n7 5\n");
  ASSERT_TRUE(folder_util::MshToLem(f + "c.ms", &why)) << why;
  const std::string c = ReadAll(f + "c.lem");
  // One byte per cell here, as the field at byte 6 says, against two in the grids above.
  ASSERT_EQ(c.size(), 20u + 102400u);
  EXPECT_EQ(ShortAt(c, 6), 1);
  // Pairs of code and count: 0 becomes a6 twice, 200 a7, 500 ac three times, 600 ad, and 42 stays
  // 2a.
  EXPECT_EQ(c.substr(20, 8), std::string("\xa6\xa6\xa7\xac\xac\xac\xad\x2a", 8));
  // Seven cells are filled before the run of 42, so its last seven repeats and the closing pair 7
  // 5 fall outside the 102400 cells.
  EXPECT_EQ(uint8_t(c.back()), 42);
  for (int code : {-5, 0, 300, 301, 400, 401}) EXPECT_EQ(folder_util::MshClass(code), 166);
}

TEST(FolderUtilText, PicturePagesAndJoins) {
  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/";
  std::string why;
  // No view.jpg exists in the folder: the page is built from the name alone.
  ASSERT_TRUE(folder_util::WriteHtmlPage(f + "view.jpg", &why)) << why;
  const std::string page = ReadAll(f + "view.htm");
  EXPECT_EQ(page.rfind("<HTML>\n<HEAD>\n<TITLE>\nTerrova\n</TITLE>\n", 0), 0u);
  EXPECT_NE(page.find("<P><IMG SRC=view.jpg WIDTH=100% ALIGN=BOTTOM>\n"), std::string::npos);
  EXPECT_NE(page.find("<TD WIDTH=25%>\nview.jpg\n</TD>\n"), std::string::npos);
  EXPECT_NE(page.find("<TD WIDTH=10% BGCOLOR=#ccffff>Date</TD>\n"), std::string::npos);
  // Measures from the note to the end of the page, so text added after the closing row tag would
  // fail here.
  EXPECT_EQ(page.size() - page.rfind("Write your note here"),
            std::string("Write your note here\n</TD>\n</TR>\n").size());

  WriteAll(f + "1.txt", "# comment\n1 2\n\n  ! also\n3 4\n");
  WriteAll(f + "2.txt", "5 6\n[END]\n7 8\n");
  // Inputs are joined in the order given, and the result counts them. Blank lines and lines whose
  // first visible character is # or ! are dropped; [END] ends its own file but not the join.
  EXPECT_EQ(folder_util::JoinDataLines({f + "2.txt", f + "1.txt"}, f + "out.txt", &why), 2);
  EXPECT_EQ(ReadAll(f + "out.txt"), "5 6\n1 2\n3 4\n");
  // An input that cannot be opened ends the join there.
  EXPECT_EQ(
      folder_util::JoinDataLines({f + "1.txt", f + "none.txt", f + "2.txt"}, f + "o2.txt", &why),
      1);
  // Lines joined before the failure stay in the output, and 2.txt after the gap is not reached.
  EXPECT_EQ(ReadAll(f + "o2.txt"), "1 2\n3 4\n");
  // A join into one of its inputs (by any spelling of its path) is refused.
  why.clear();
  // Opening the output for writing could empty an input before it is read. The clash is with the
  // second input, so checking the first alone would not do.
  EXPECT_EQ(folder_util::JoinDataLines({f + "2.txt", f + "1.txt"}, f + "./1.txt", &why), -1);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadAll(f + "1.txt"), "# comment\n1 2\n\n  ! also\n3 4\n");
}

// Installs a script for the dialog and removes it at the end of the scope. The hook is one static
// slot, so two of these must not overlap.
struct RenameScript {
  explicit RenameScript(std::function<void(CDlgRename&)> run) {
    CDlgRename::runForTests = std::move(run);
  }
  // Clearing the hook matters because the script holds references to locals of its test, which a
  // later dialog must not reach.
  ~RenameScript() { CDlgRename::runForTests = nullptr; }
};

// A missing button ends just this helper, not the calling script. click() runs directly connected
// handlers before it returns, so results can be checked on the next line.
void FolderUtilClick(CDlgRename& d, const std::string& label) {
  QPushButton* b = d.Button(label);
  ASSERT_NE(b, nullptr) << label;
  b->click();
}

TEST(MapProgram, FileUtilitiesRenameCompressAndConvertAFolder) {
  map_test::EnsureQt();
  bool found = false;
  for (const platform::MenuItem& top : CMapMainFrame::MainMenu())
    if (top.text == "&Utility")
      for (const platform::MenuItem& item : top.items)
        found = found || (item.id == ID_MAP_FILE_UTILITIES && item.text == "File utilities...");
  EXPECT_TRUE(found);

  QTemporaryDir work;
  const std::string f = work.path().toStdString() + "/grids/";
  // The subfolder keeps joined.txt, written one level up, out of the listed folder.
  QDir().mkpath(QString::fromStdString(f));
  // A constant grid compresses; a hidden file is never listed.
  const std::string flat =
      folder_util::LemHeader(2, 200, 200, 250, 1.0f) + Shorts(std::vector<int>(40000, 123));
  WriteAll(f + "B.LEM", flat);
  WriteAll(f + "a.lem", flat);
  WriteAll(f + ".hidden.lem", flat);
  WriteAll(f + "x.txt", "not listed");

  map_test::EmptyProgram p(work.path().toStdString(), "Lunavex_MapFileUtil");
  ASSERT_TRUE(p.ok);
  platform::FileDialogRecorder dialogs;
  // Answers are queued in the order the script asks: two "Path..." clicks, then "*Join". A new
  // click that opens a file dialog needs its answer in the matching place.
  dialogs.Answer(f + "a.lem");
  dialogs.Answer(f + "x.txt");
  dialogs.Answer(work.path().toStdString() + "/joined.txt");
  // Without this flag, a dialog that never opened would skip the script's checks and the test
  // could still pass.
  bool ran = false;
  RenameScript script([&](CDlgRename& d) {
    ran = true;
    EXPECT_EQ(d.windowTitle(), "File utilities");
    EXPECT_EQ(d.PatternEdit()->text(), "*.jpg");
    // Names match without regard to case.
    d.PatternEdit()->setText("*.lem");
    FolderUtilClick(d, "Path...");
    // The folder is taken from the file picked in the dialog.
    EXPECT_EQ(d.m_folder, f);
    // Capitals sort before small letters, so B.LEM leads until the names are lowered.
    EXPECT_EQ(d.ListedNames(), (std::vector<std::string>{"B.LEM", "a.lem"}));
    d.PatternEdit()->setText("*.*");
    FolderUtilClick(d, "Path...");
    // The new pattern is applied by the second "Path..." click.
    EXPECT_EQ(d.ListedNames(), (std::vector<std::string>{"B.LEM", "a.lem", "x.txt"}));
    FolderUtilClick(d, "To lower case");
    EXPECT_EQ(d.ListedNames(), (std::vector<std::string>{"a.lem", "b.lem", "x.txt"}));
    // A head too long does nothing.
    d.HeadEdit()->setText("123456789");
    FolderUtilClick(d, "Rename");
    EXPECT_TRUE(FolderUtilExists(f + "a.lem"));
    d.HeadEdit()->setText("dem");
    FolderUtilClick(d, "Rename");
    // One number sequence runs across the sorted list whatever the extension, so the text file
    // gets 02.
    EXPECT_EQ(d.ListedNames(), (std::vector<std::string>{"dem00.lem", "dem01.lem", "dem02.txt"}));
    // Compressing twice leaves the file as after the first time; the text
    // file is skipped.
    FolderUtilClick(d, "Compress LEM");
    EXPECT_EQ(d.Done(), 2);
    EXPECT_EQ(d.Skipped(), 1);
    const std::string once = ReadAll(f + "dem00.lem");
    EXPECT_LT(once.size(), flat.size());
    FolderUtilClick(d, "Compress LEM");
    // Files already compressed do not count as done.
    EXPECT_EQ(d.Done(), 0);
    EXPECT_EQ(ReadAll(f + "dem00.lem"), once);
    // The compressed grid in text, through the focused entry.
    d.List()->setCurrentRow(0);
    FolderUtilClick(d, "LEM -> TEXT");
    const std::string text = ReadAll(f + "dem00.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
    // Two cells of seven characters each.
    EXPECT_EQ(text.substr(0, 14), "   123    123 ");
    // Half resolution of the selected grid.
    d.List()->clearSelection();
    // Row 1 is still dem01.lem although dem00.txt was just written: conversions do not add their
    // output to the list. The join below relies on this too, with dem02.txt at row 2.
    d.List()->item(1)->setSelected(true);
    FolderUtilClick(d, "Resize LEM 1/2");
    EXPECT_TRUE(FolderUtilExists(f + "dem01_2.lem"));
    // Picture pages for every listed file; a join of the selected ones.
    FolderUtilClick(d, "Create HTML files");
    EXPECT_TRUE(FolderUtilExists(f + "dem02.htm"));
    d.List()->clearSelection();
    d.List()->item(2)->setSelected(true);
    FolderUtilClick(d, "*Join");
    // This is the text first written to x.txt, carried through the rename.
    EXPECT_EQ(ReadAll(work.path().toStdString() + "/joined.txt"), "not listed\n");
    d.Button("Close")->click();
  });
  EXPECT_TRUE(p.app.MainFrame()->ExecuteCommand(ID_MAP_FILE_UTILITIES));
  EXPECT_TRUE(ran);
  // Lowering, renaming and compressing must all pass over the file that was not listed.
  EXPECT_EQ(ReadAll(f + ".hidden.lem"), flat);
  QZ_Dem dem;
  ASSERT_EQ(dem.ReadFile(f + "dem00.lem"), 1) << dem.LastError();
  EXPECT_EQ(dem.GetColumnCount(), 200);
  // Stops here on a wrong count, before the first request is indexed.
  ASSERT_EQ(dialogs.requests.size(), 3u);
  EXPECT_EQ(dialogs.requests[0].title, "Selects any file");
}

}  // namespace
