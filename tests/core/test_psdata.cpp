/*
 * Checks how QZ_MultiVarObj writes tables as PSDATA text and reads PSDATA, history and CSV files
 * back into columns, names, units and plot settings. The tests put small files of their own into
 * the temp directory with PsWrite or SavePSData, load them with ReadFile or AppendFile and remove
 * them at the end. ReadFile returns the number of data rows, and 0 stands for a refused file,
 * which must leave the table as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"

namespace {

std::string PsTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lv_psdata_" + name)).string();
}

std::string PsSlurp(const std::string& path) {
  // Binary mode keeps the line ends as they are on disk, which the byte-for-byte comparisons rely
  // on.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void PsWrite(const std::string& path, const std::string& text) {
  // Binary mode again, so that the CRLF case reaches the reader unaltered. The stream closes when
  // the function returns, so the text is complete before a test opens the file.
  std::ofstream o(path, std::ios::binary);
  o << text;
}

// The two-column example table: t in s, v in m.
void PsMakeExample(QZ_MultiVarObj& t) {
  // Asks for 4 columns and 10 rows; the bad-file test finds a rowCapacity of 100 for this table,
  // so the capacity can exceed the request.
  t.Allocate(4, 10);
  // The first index is the column and the second the row.
  double* const* c = t.GetColumns();
  c[0][0] = 0;
  c[0][1] = 1;
  c[1][0] = 1.5;
  c[1][1] = 2.25;
  t.GetColumnVar(0)->Set(2, 0, 1, "t", "s", 1);
  t.GetColumnVar(1)->Set(2, 1, 3, "v", "m", 2);
  t.GetColumnVar(0)->plotStyle = 2;
  t.GetColumnVar(1)->plotStyle = 1;
  // The columns in use are counted apart from the four allocated, so this must be set for the
  // table to show its two.
  t.columnCount = 2;
  t.header[0] = "Example table";
  t.headerCount = 1;
}

}  // namespace

TEST(PsData, WritesTheExampleByteForByte) {
  QZ_MultiVarObj t;
  PsMakeExample(t);
  // headerCount stays 1, yet this second entry is written as the START_TIME line and comes back in
  // header[1] with headerCount still 1.
  t.header[1] = "START_TIME: 2020/01/02 03:04:05";
  std::string p = PsTempPath("example.txt");
  ASSERT_EQ(t.SavePSData(p.c_str()), 1);
  EXPECT_EQ(PsSlurp(p),
            "PSDATA02\n"
            "Example table\n"
            "START_TIME: 2020/01/02 03:04:05\n"
            "SAMPLES 2\n"
            "t,s\tv,m\n"
            "1.0\t1.0\n"
            "PLOT_TYPE: 2\t1\n"
            "PLOT_XY: 1\t2\n"
            "0.000000 1.500000 \n"
            "1.000000 2.250000 \n");

  // A fresh object, so that whatever is checked below can only have come from the file.
  QZ_MultiVarObj r;
  ASSERT_EQ(r.ReadFile(p), 2);
  EXPECT_EQ(r.columnCount, 2);
  EXPECT_EQ(r.headerCount, 1);
  EXPECT_EQ(r.header[0], "Example table");
  EXPECT_EQ(r.header[1], "START_TIME: 2020/01/02 03:04:05");
  EXPECT_EQ(r.GetColumnVar(0)->name, "t");
  EXPECT_EQ(r.GetColumnVar(1)->unit, "m");
  EXPECT_EQ(r.GetColumnVar(0)->plotStyle, 2);
  EXPECT_EQ(r.GetColumnVar(1)->plotStyle, 1);
  EXPECT_EQ(r.GetColumnVar(1)->plotXY, 2);
  EXPECT_EQ(r.GetColumns()[1][1], 2.25);
  EXPECT_EQ(r.dataRowCount, 2);
  std::filesystem::remove(p);
}

TEST(PsData, SmallValuesAndEmptyTables) {
  QZ_MultiVarObj t;
  t.Allocate(3, 10);
  t.GetColumns()[0][0] = 1e-9;
  t.GetColumnVar(0)->Set(1, 0, 1, "a", "", 1);
  t.columnCount = 1;
  t.headerCount = 0;
  std::string p = PsTempPath("small.txt");
  ASSERT_EQ(t.SavePSData(p.c_str()), 1);
  // Values are written with six decimals, so 1e-9 comes out as zero. The leading line break in the
  // search text pins the match to a whole row.
  EXPECT_NE(PsSlurp(p).find("\n0.000000 \n"), std::string::npos);

  QZ_MultiVarObj e;
  e.Allocate(3, 10);
  e.columnCount = 0;
  e.headerCount = 0;
  ASSERT_EQ(e.SavePSData(p.c_str()), 1);
  // Without columns the names and scale lines vanish altogether, and the two PLOT lines lose their
  // line breaks, which are written only along with column entries.
  EXPECT_EQ(PsSlurp(p), "PSDATA02\nSAMPLES 0\nPLOT_TYPE: PLOT_XY: ");
  std::filesystem::remove(p);
}

TEST(PsData, ReaderVariants) {
  struct Case {
    const char* what;
    std::string text;
    int rows;
    int columns;
    double lastValue;  // last column, last row
  };
  // The expected value is the last column of the last row after scaling: with scales 2.0 and 0.5
  // the row "3 4" ends in 4 * 0.5 = 2. SAMPLES is only a hint: one sample announced with three
  // rows present gives 3 rows, and two thousand million announced with two present gives 2.
  const Case cases[] = {
      {"version 1 has no scale line", "PSDATA01\nSAMPLES 2\na b\n1 2\n3 4\n", 2, 2, 4},
      {"scales multiply the values", "PSDATA02\nSAMPLES 2\na\tb\n2.0 0.5\n1 2\n3 4\n", 2, 2, 2},
      {"flag lines are not rows", "PSDATA02\nSAMPLES 2\na\tb\n1 1\n1 2\nPLOT_XY: 1 0\n3 4\n", 2, 2,
       4},
      {"a blank line ends the data", "PSDATA02\nSAMPLES 3\na\tb\n1 1\n1 2\n\n3 4\n", 1, 2, 2},
      {"blank-separated names", "PSDATA02\nSAMPLES 1\nx y z\n1 1 1\n1 2 3\n", 1, 3, 3},
      {"CRLF line ends", "PSDATA02\r\nSAMPLES 1\r\na\tb\r\n1 1\r\n5 6\r\n", 1, 2, 6},
      {"rows beyond SAMPLES grow the table", "PSDATA02\nSAMPLES 1\na\n1\n1\n2\n3\n", 3, 1, 3},
      {"a count beyond the file keeps the rows there",
       "PSDATA02\nSAMPLES 2000000000\na\tb\n1 1\n1 2\n3 4\n", 2, 2, 4},
      {"a count a little beyond the rows", "PSDATA02\nSAMPLES 5\na\tb\n1 1\n1 2\n3 4\n", 2, 2, 4},
      {"a names line one field longer than its rows (the last name names nothing)",
       "PSDATA01 rates\nSAMPLES 2\nT\tR\tN\tspare\n1\t2\t3\n4\t5\t6\n", 2, 3, 6},
  };
  std::string p = PsTempPath("variant.txt");
  for (const Case& c : cases) {
    PsWrite(p, c.text);
    QZ_MultiVarObj t;
    EXPECT_EQ(t.ReadFile(p), c.rows) << c.what;
    // Stops the test on a wrong column count, because the next check indexes the last column.
    ASSERT_EQ(t.columnCount, c.columns) << c.what;
    EXPECT_EQ(t.GetColumns()[c.columns - 1][c.rows - 1], c.lastValue) << c.what;
    EXPECT_GE(t.rowCapacity, c.rows) << c.what;
  }
  // The tab separates the columns and the comma splits off the unit, so the blanks stay inside the
  // name. Without a tab, as in the "x y z" case, blanks separate the names.
  PsWrite(p, "PSDATA02\nSAMPLES 1\nname with blanks,unit\tb\n1 1\n1 2\nPLOT_XY: 1 0\n");
  QZ_MultiVarObj t;
  ASSERT_EQ(t.ReadFile(p), 1);
  EXPECT_EQ(t.GetColumnVar(0)->name, "name with blanks");
  // The PLOT_XY line is honoured even though it follows the data rows.
  EXPECT_EQ(t.GetColumnVar(1)->plotXY, 0);
  std::filesystem::remove(p);
}

TEST(PsData, PointSeriesFilesWithTheirRanges) {
  // As the point series writes them: tab-separated rows, then the ranges.
  std::string p = PsTempPath("series01.txt");
  // The text after the PSDATA01 mark becomes the first header, and the blank after the comma in
  // "Time, day" is not part of the unit.
  PsWrite(
      p,
      "PSDATA01 Catalogue\nSAMPLES 000002 \nTime, day\tM\n1.500000\t2.100000\n2.500000\t3.400000\n"
      "[PARAMETERS]\nmin=0.000000 1.000000\nmax=10.000000 6.000000\n");
  QZ_MultiVarObj t;
  ASSERT_EQ(t.ReadFile(p), 2);
  EXPECT_EQ(t.header[0], "Catalogue");
  EXPECT_EQ(t.GetColumnVar(0)->name, "Time");
  EXPECT_EQ(t.GetColumnVar(0)->unit, "day");
  EXPECT_EQ(t.GetColumns()[1][1], 3.4);
  // The range comes from the max= line and not from the data, whose largest value in this column
  // is 2.5.
  EXPECT_EQ(t.GetColumnVar(0)->vmax, 10.0);
  EXPECT_EQ(t.GetColumnVar(1)->vmin, 1.0);
  std::filesystem::remove(p);
}

TEST(PsData, BadFilesLeaveTheTableUnchanged) {
  QZ_MultiVarObj t;
  PsMakeExample(t);
  std::string p = PsTempPath("bad.txt");
  platform::MessageRecorder rec;
  // The first line lacks the PSDATA mark, which is enough for a refusal.
  PsWrite(p, "Something else\n1 2\n");
  EXPECT_EQ(t.ReadFile(p), 0);
  platform::LogRecorder log;
  PsWrite(p, "PSDATA02\nSAMPLES -5\na\n1\n1\n");
  EXPECT_EQ(t.ReadFile(p), 0);
  EXPECT_TRUE(rec.Saw("sample count"));
  EXPECT_TRUE(log.Contains("sample count -5 is negative"));
  EXPECT_EQ(t.ReadFile(PsTempPath("does-not-exist")), 0);
  // After three refused reads the contents set by PsMakeExample must still be there, so a reader
  // may replace them only once the file has proved usable.
  EXPECT_EQ(t.columnCount, 2);
  EXPECT_EQ(t.rowCapacity, 100);
  EXPECT_EQ(t.GetColumnVar(1)->name, "v");
  EXPECT_EQ(t.GetColumns()[1][1], 2.25);
  std::filesystem::remove(p);
}

TEST(PsData, HistoryAndCsvTables) {
  std::string his = PsTempPath("run.his");
  // The word FISH gives no column, so the names are Step and Ux; the second line is passed over,
  // and "end" is not counted as a row.
  PsWrite(his, "Step FISH Ux\nskipped line\n1 0.5\n2 0.25\nend\n");
  QZ_MultiVarObj t;
  ASSERT_EQ(t.ReadFile(his), 2);
  ASSERT_EQ(t.columnCount, 2);
  EXPECT_EQ(t.GetColumnVar(0)->name, "Step");
  EXPECT_EQ(t.GetColumnVar(1)->name, "Ux");
  EXPECT_EQ(t.GetColumns()[1][1], 0.25);
  EXPECT_EQ(t.header[0], "Load from " + his);
  EXPECT_EQ(t.GetColumnVar(0)->plotStyle, 1);

  // The extension in capitals must select the CSV reader as well.
  std::string csv = PsTempPath("tab.CSV");
  // The last row has one field for two columns and is dropped, which leaves 2 rows. Reading into
  // the same object replaces the history table.
  PsWrite(csv, "time, value\n0,1.5\n1,2.5\n2\n");
  ASSERT_EQ(t.ReadFile(csv), 2);
  EXPECT_EQ(t.GetColumnVar(1)->name, "value");
  EXPECT_EQ(t.GetColumns()[1][1], 2.5);
  EXPECT_EQ(t.GetColumnVar(1)->plotXY, 2);

  // A table read from CSV writes a PSDATA file that reads back.
  std::string out = PsTempPath("from_csv.txt");
  ASSERT_EQ(t.SavePSData(out.c_str()), 1);
  QZ_MultiVarObj r;
  EXPECT_EQ(r.ReadFile(out), 2);
  EXPECT_EQ(r.GetColumnVar(1)->name, "value");
  std::filesystem::remove(his);
  std::filesystem::remove(csv);
  std::filesystem::remove(out);
}

TEST(PsData, AppendFileAddsColumns) {
  QZ_MultiVarObj t;
  PsMakeExample(t);
  std::string p = PsTempPath("append.txt");
  // The first 1 after the names line is the scale, so the data are 7, 8 and 9: three rows beside a
  // table that has two. The new column goes in at index 2, after the existing ones.
  PsWrite(p, "PSDATA02\nSAMPLES 3\nw,kg\n1\n7\n8\n9\n");
  EXPECT_EQ(t.AppendFile(p), 3);
  EXPECT_EQ(t.GetColumnVar(2)->name, "w");
  EXPECT_EQ(t.GetColumns()[2][1], 8.0);
  std::filesystem::remove(p);
}
