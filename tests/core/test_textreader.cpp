/*
 * Exercises text input from raw files up to single values: QZ_TextReader delivers lines with
 * comments, blank lines and the end marker filtered out, and free functions pick numbers, keys,
 * units or fixed columns out of text. The fixture gives the file tests a folder of their own,
 * while the parsing tests work on literals. Many tests loop over a table of inputs and expected
 * results and print the input on a mismatch. The network tests use a local server and a recorder
 * that collects the messages a failed open produces.
 */
#include "core/TextReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "../platform/LocalHttpServer.h"
#include "platform/AtomicFile.h"
#include "platform/MessageRecorder.h"

namespace fs = std::filesystem;

namespace {

// The process id and the test name are both part of the folder name, so test processes running
// side by side do not touch each other's files. Tests in this class can therefore use short fixed
// file names.
class TextReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lv_textreader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that died before TearDown may have left a folder of the same name, and its files would
    // disturb checks that list the folder or expect a file to be absent.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps the line ends exactly as given. The stream closes when the function returns,
  // so the bytes are in the file before the caller opens it.
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream o(p, std::ios::binary);
    o << bytes;
    return p.string();
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream i(p, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
  }
  static std::string Crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
      if (c == '\n')
        out += "\r\n";
      else
        out += c;
    }
    return out;
  }
  // The size is the whole buffer including the terminator, which lets a test force long lines to
  // be split. A failed open returns a marker line, because an empty list is also the right result
  // for an empty file.
  std::vector<std::string> DataLines(const std::string& path, int size = 256) {
    QZ_TextReader r;
    std::vector<std::string> lines;
    if (!r.Open(path)) return {"<not opened>"};
    std::vector<char> buf(static_cast<size_t>(size));
    while (r.ReadDataLine(buf.data(), size)) lines.push_back(buf.data());
    return lines;
  }
  fs::path dir_;
};

// ---------------------------------------------------------------------------
// The data-line rules, for LF and CRLF files alike.
TEST_F(TextReaderTest, DataLineRules) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  // What decides is the first character that is not a blank: "1 2 # remark" stays whole because
  // its # comes later. The end marker is stricter and counts only at column 0.
  const Case cases[] = {
      {"comment characters", "# a\n% b\n/ c\n! d\n* e\n1 2 # remark\n", {"1 2 # remark"}},
      {"indented comment, leading blanks kept", "   # x\n  5 6\n", {"  5 6"}},
      {"blank lines", "  \t \n\n\t\n3\n", {"3"}},
      {"end marker at column 0 ends the section", "a\n[END]\nb\n", {"a"}},
      {"end marker after blanks is data", " [END]\nb\n", {" [END]", "b"}},
      {"one-character last line without newline", "x\n7", {"x", "7"}},
      {"multi-byte first character is data", "\xe3\x81\x82 abc\n", {"\xe3\x81\x82 abc"}},
      {"empty file", "", {}},
  };
  int k = 0;
  for (const Case& c : cases) {
    // Both forms share one expected list, so a carriage return left at the end of a line would
    // fail the second pass.
    for (bool crlf : {false, true}) {
      std::string p = Write("f" + std::to_string(k++) + ".txt", crlf ? Crlf(c.text) : c.text);
      EXPECT_EQ(DataLines(p), c.lines) << c.what << (crlf ? " (CRLF)" : "");
    }
  }
}

TEST_F(TextReaderTest, LongLinesArriveInPieces) {
  std::string p = Write("long.txt", "abcdefghij\r\n# c\nxy\n");
  // each read takes at most size - 1 = 7 characters; the rest comes next
  EXPECT_EQ(DataLines(p, 8), (std::vector<std::string>{"abcdefg", "hij", "xy"}));
}

TEST_F(TextReaderTest, SkipToLineContainingAndDoubleBlocks) {
  std::string p = Write("blk.txt",
                        "<model>\n"
                        "# values\n"
                        "<widths n=5>\n"
                        "1.5  2.5 \n"  // trailing blank is not a value
                        "3\n"
                        "</widths>\n"
                        "9 9 9\n");
  QZ_TextReader r;
  QZ_File* f = r.Open(p);
  ASSERT_TRUE(f);
  char buf[256];
  ASSERT_TRUE(SkipToLineContaining(buf, f, "<widths"));
  EXPECT_STREQ(buf, "<widths n=5>");
  // The -1 fill shows which elements were written: three values are found for five places, so v[3]
  // must still be -1.
  double v[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(ReadDoubleBlock(f, v, 5), 3);  // the closing tag line ends the block early
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], 2.5);
  EXPECT_EQ(v[2], 3.0);
  EXPECT_EQ(v[3], -1);
  // The closing tag that ended the block has been consumed, so reading goes on with the line after
  // it.
  ASSERT_TRUE(r.ReadDataLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "9 9 9");
  EXPECT_FALSE(SkipToLineContaining(buf, f, "<nothing"));
  EXPECT_STREQ(buf, "9 9 9");  // the end of the file leaves the buffer alone

  // the end of the stream ends a block too; a long block stops at n
  p = Write("blk2.txt", "1 2 3\n4 5\n");
  ASSERT_TRUE((f = r.Open(p)));
  double w[10];
  EXPECT_EQ(ReadDoubleBlock(f, w, 10), 5);
  ASSERT_TRUE((f = r.Open(p)));
  // The count is reached inside "1 2 3", and the 3 is dropped with its line.
  EXPECT_EQ(ReadDoubleBlock(f, w, 2), 2);
  ASSERT_TRUE(r.ReadDataLine(buf, sizeof buf));
  EXPECT_STREQ(buf, "4 5");  // the rest of the first line is not carried over
}

TEST_F(TextReaderTest, DoubleBlocksTakeTabsAsBlanks) {
  struct Case {
    const char* text;
    int count;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"\t1 2\n", 2, {1, 2}},
      {"1\t2\t3\n", 3, {1, 2, 3}},
      {" \t 4 \t5\t\n6\n", 3, {4, 5, 6}},
      {"7\t\t8\r\n", 2, {7, 8}},
  };
  for (const Case& c : cases) {
    std::string p = Write("tabs.txt", c.text);
    QZ_TextReader r;
    QZ_File* f = r.Open(p);
    ASSERT_TRUE(f);
    // Eight values are requested although the texts hold two or three, so the end of the file ends
    // the block and the returned count tells how much of v is valid.
    double v[8] = {};
    ASSERT_EQ(ReadDoubleBlock(f, v, 8), c.count) << c.text;
    EXPECT_EQ(std::vector<double>(v, v + c.count), c.values) << c.text;
  }
}

TEST_F(TextReaderTest, ReadBlockShortReadsAndWrite) {
  // The CR LF pair in the middle shows that binary mode changes nothing: a conversion to LF would
  // give 6 bytes instead of 7.
  std::string p = Write("bin.dat", std::string("\x01\x02\x03\r\n\x05\x06", 7));
  QZ_TextReader r;
  ASSERT_TRUE(r.Open(p, QZ_File::modeRead | QZ_File::typeBinary));
  char buf[10] = {};
  // Asking for more than is left is no error. The call returns the 7 bytes it got, then 0 at the
  // end of the file, and also 0 once the reader is closed.
  EXPECT_EQ(r.ReadBlock(buf, 10), 7u);
  EXPECT_EQ(0, std::memcmp(buf, "\x01\x02\x03\r\n\x05\x06", 7));
  EXPECT_EQ(r.ReadBlock(buf, 10), 0u);
  r.Close();
  EXPECT_EQ(r.ReadBlock(buf, 10), 0u);
  EXPECT_FALSE(r.IsOpen());

  std::string out = (dir_ / "w.dat").string();
  ASSERT_TRUE(r.Open(out, QZ_File::modeCreate | QZ_File::modeWrite | QZ_File::typeBinary));
  EXPECT_TRUE(r.Write("abc", 3));
  // Closing comes before the comparison because written bytes may still sit in a buffer until
  // then.
  r.Close();
  EXPECT_EQ(Slurp(out), "abc");
}

// ---------------------------------------------------------------------------
TEST_F(TextReaderTest, LocalFolderNamedHttpIsLocal) {
  // The folder and the file name both begin with "http", yet the path must open as a local file
  // without any message.
  std::string p = Write("http_data/httpmodel.txt", "42\n");
  platform::MessageRecorder rec;
  EXPECT_EQ(DataLines(p), (std::vector<std::string>{"42"}));
  EXPECT_TRUE(rec.texts.empty());
  QZ_TextReader r;
  EXPECT_EQ(r.Open((dir_ / "http_missing.txt").string()), nullptr);
  EXPECT_FALSE(r.LastError().empty());
  EXPECT_TRUE(rec.texts.empty());  // a missing local file is the caller's to report
}

TEST_F(TextReaderTest, WebAddressesAreReadLikeFiles) {
  LocalHttpServer server;
  // The body mixes a comment, a blank line, CRLF ends and an end marker, so a download has to pass
  // through the same line rules as a file. ST03 lies behind the marker and must not appear.
  server.Add("/stations.txt",
             {200, "# list\r\nST01 1.5\r\n\r\nST02 2.5\r\n[END]\r\nST03\r\n", false});
  server.Start();
  EXPECT_EQ(DataLines(server.Url("/stations.txt")),
            (std::vector<std::string>{"ST01 1.5", "ST02 2.5"}));
}

TEST_F(TextReaderTest, NetworkFailuresGiveNullAndAMessage) {
  LocalHttpServer server;
  server.Add("/drop", {200, "", true});
  server.Start();
  // The failures differ in kind: a path the server was not given, an entry set up with true in its
  // last field, port 1 of this machine, an ftp address, and https on the test server's port.
  const std::string urls[] = {server.Url("/missing"), server.Url("/drop"), "http://127.0.0.1:1/x",
                              "ftp://127.0.0.1:1/x",
                              "https://127.0.0.1:" + std::to_string(server.Port()) + "/x"};
  for (const std::string& u : urls) {
    // A new recorder for each address starts the message count at zero, so exactly one message per
    // failed open can be checked.
    platform::MessageRecorder rec;
    QZ_TextReader r;
    QZ_File* f = nullptr;
    // If Open threw, f would keep its null and pass the next check, so the exception needs a check
    // of its own.
    EXPECT_NO_THROW(f = r.Open(u)) << u;
    EXPECT_EQ(f, nullptr) << u;
    EXPECT_FALSE(r.LastError().empty()) << u;
    // This has to stop the test on failure, since the next line reads texts[0].
    ASSERT_EQ(rec.texts.size(), 1u) << u;
    EXPECT_NE(rec.texts[0].find(u), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
TEST(TextKeys, NumbersAfterKeys) {
  struct Case {
    const char* line;
    const char* key;
    double want;  // with default -1
  };
  // The default -1 comes back when the key is absent or no number follows it. Blanks after the key
  // are skipped, and reading stops where the number does: "-.5e" gives -0.5 because the e has no
  // digits.
  const Case cases[] = {
      {"dt_max= 0.25 unit=day", "dt_max=", 0.25},
      {"a dT=3.5 b", "T=", 3.5},  // a key matches inside a longer key
      {"T=abc", "T=", -1},
      {"T=inf", "T=", -1},  // words are not numbers
      {"T=nan", "T=", -1},
      {"T=0x10", "T=", 0},  // decimal digits only: reads the 0
      {"T=", "T=", -1},
      {"no key here", "T=", -1},
      {"x=1e-3", "x=", 0.001},
      {"x=-.5e", "x=", -0.5},
      {"x=1 x=2", "x=", 1},  // the first occurrence
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(GetKeyDouble(c.line, c.key, -1), c.want) << c.line;
    EXPECT_FLOAT_EQ(GetKeyFloat(c.line, c.key, -1), static_cast<float>(c.want)) << c.line;
  }
  EXPECT_EQ(GetKeyInt("n= 12 m=3", "n=", -1), 12);
  EXPECT_EQ(GetKeyInt("n=-4", "n=", 0), -4);
  EXPECT_EQ(GetKeyInt("n=x4", "n=", 7), 7);
  EXPECT_EQ(GetKeyInt(nullptr, "n=", 7), 7);
  EXPECT_EQ(GetKeyFloat(std::string("T=2"), "T=", 0), 2.0f);
}

TEST(TextKeys, WordsQuotesBoolsAndTags) {
  struct Case {
    const char* line;
    std::string word, quoted;
  };
  // An unquoted word ends at a blank, a comma or the line end, but a later "<" takes over as its
  // end, so the blanks before it survive. Without quotes the quoted form takes the rest of the
  // line, commas and line end included, and drops only leading blanks.
  const Case cases[] = {
      {"name=abc def", "abc", "abc def"},
      {"name=\"abc def\" x=1", "abc def", "abc def"},
      {"name=abc def <next>", "abc def ", "abc def <next>"},  // "<" ends the word, blanks stay
      {"name=\"\" x", "x", ""},                               // two quotes: an empty quoted text
      {"name=  a,b;c", "a", "a,b;c"},
      {"name=abc\n", "abc", "abc\n"},
      {"name=abc\r\n", "abc", "abc\r\n"},
      {"nothing", "DEF", "DEF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetKeyWord(c.line, "name=", "DEF"), c.word) << c.line;
    EXPECT_EQ(GetKeyQuoted(c.line, "name=", "DEF"), c.quoted) << c.line;
  }
  EXPECT_EQ(GetKeyWord(nullptr, "name=", "D"), "D");
  EXPECT_EQ(GetKeyQuoted(nullptr, "name=", "D"), "D");

  struct BoolCase {
    const char* line;
    bool def, want;
  };
  // Only true and false in any case, with or without quotes, decide the value. Another word such
  // as yes, or a missing key, leaves the default, which is why "on=yes" appears with both
  // defaults.
  const BoolCase bools[] = {
      {"on=TRUE", false, true}, {"on=False", true, false},  {"on=yes", false, false},
      {"on=yes", true, true},   {"off=true", false, false}, {"on=\"true\"", false, true},
  };
  for (const BoolCase& b : bools) EXPECT_EQ(GetKeyBool(b.line, "on=", b.def), b.want) << b.line;

  // The text runs to the next "<" or to the end of the line, and the characters of the third
  // argument are then cut from its end. A closing tag is not needed, and a missing opening tag
  // gives an empty text.
  EXPECT_EQ(GetTagText("<title>Run 1</title>", "<title>", " "), "Run 1");
  EXPECT_EQ(GetTagText("<name>Fault A  \n", "<name>", " \n"), "Fault A");
  EXPECT_EQ(GetTagText("<name>x", "<other>", " "), "");
}

// Every row of the unit table, and the cases where substring matching decides.
TEST(TextUnits, ParseUnitFactorRows) {
  struct Case {
    const char* text;
    const char* unit;
    double factor;
  };
  // A year counts as 365.25 days, which makes 31557600 seconds.
  const double yr = 365.25 * 86400.0;
  // The factor converts to seconds, metres or pascals, and a text with no known unit gives 1 and
  // "SI". The slash forms have to be tried before the plain ones, because "k /km" also contains
  // "km" and would otherwise give 1000 instead of 0.001. Matching inside words is expected:
  // "minimum" counts as minutes.
  const Case cases[] = {
      {"rate (mm/yr)", "/yr", 1 / yr},
      {"per year: 1/year", "/yr", 1 / yr},
      {"events/day", "/day", 1 / 86400.0},
      {"n/hour", "/hou", 1 / 3600.0},
      {"n/min", "/min", 1 / 60.0},
      {"n/ms", "/ms", 1000.0},
      {"n/us", "/us", 1e6},
      {"time(yr)", "yr", yr},
      {"0-10 year", "yr", yr},
      {"t 0-100 day", "day", 86400.0},
      {"hours", "hou", 3600.0},
      {"minimum", "min", 60.0},
      {"lag ms", "ms", 0.001},
      {"lag us", "us", 1e-6},
      {"k /km", "/km", 0.001},
      {"k /cm", "/cm", 100.0},
      {"k /mm", "/mm", 1000.0},
      {"depth km", "km", 1000.0},
      {"cm", "cm", 0.01},
      {"mm", "mm", 0.001},
      {"c /MPa", "/MPa", 1e-6},
      {"stress MPa", "MPa", 1e6},
      {"length m", "SI", 1.0},
      {"", "SI", 1.0},
      {"mm/day", "/day", 1 / 86400.0},  // time rows come first
      {"/years", "/yr", 1 / yr},
  };
  for (const Case& c : cases) {
    // The "?" makes a unit that was never written show up as a mismatch.
    char unit[8] = "?";
    EXPECT_DOUBLE_EQ(ParseUnitFactor(c.text, unit), c.factor) << c.text;
    EXPECT_STREQ(unit, c.unit) << c.text;
  }
  EXPECT_DOUBLE_EQ(ParseUnitFactor("x us", nullptr), 1e-6);
  std::string u;
  EXPECT_DOUBLE_EQ(ParseUnitFactor(std::string("a day"), &u), 86400.0);
  EXPECT_EQ(u, "day");
}

TEST(TextColumns, FixedColumnsPaddingAndTrimming) {
  // Columns count from 0 and both ends belong to the field, so columns 2 to 4 of this line are
  // "123". A field without a number gives the default.
  char line[] = "  12345678";
  EXPECT_EQ(ReadColumnsInt(line, 2, 4, -1), 123);
  EXPECT_STREQ(line, "  12345678");                // unchanged
  EXPECT_EQ(ReadColumnsInt(line, 0, 1, -1), -1);   // blanks only
  EXPECT_EQ(ReadColumnsInt(line, 0, 3, -1), 12);   // leading blanks skipped
  EXPECT_EQ(ReadColumnsInt(line, 8, 20, -1), 78);  // past the end of the line
  EXPECT_EQ(ReadColumnsInt(line, 30, 40, -1), -1);
  // Columns 5 to 11 hold "-12.5E1", which is -125. Ending at column 9 cuts the exponent off and
  // leaves -12.5.
  EXPECT_FLOAT_EQ(ReadColumnsFloat("ST1  -12.5E1xx", 5, 11, 0), -125.0f);
  EXPECT_DOUBLE_EQ(ReadColumnsDouble("ST1  -12.5E1xx", 5, 9, 0), -12.5);
  EXPECT_DOUBLE_EQ(ReadColumnsDouble("   abc", 0, 5, 9), 9);

  char buf[32];
  EXPECT_STREQ(CopyColumns("ABCDEFGH", 2, 4, buf), "CDE");
  // The target needs one character more than the width, for the terminator. In the second call
  // position 4 still holds a blank from the first, so "abcd" is right only if the terminator is
  // written again.
  PadCopy(buf, "abc", 6);
  EXPECT_STREQ(buf, "abc   ");
  PadCopy(buf, "abcdefgh", 4);
  EXPECT_STREQ(buf, "abcd");

  char t1[] = "KST,  \t";
  // A length of 0 means that the text runs to its terminator. A positive length treats the array
  // as a fixed field, which need not have one.
  TrimTrailingSeparators(t1, 0);
  EXPECT_STREQ(t1, "KST");
  char field[8] = {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '};  // fixed width, no terminator
  TrimTrailingSeparators(field, 8);
  EXPECT_STREQ(field, "AB");
  char t2[] = " ,\tname, x";
  TrimLeadingSeparators(t2, 0);
  EXPECT_STREQ(t2, "name, x");
  char t3[] = "  ab  ";
  TrimLeadingSeparators(t3, 4);  // only the first four characters move
  // The explicit length 6 is needed because the result contains zero bytes: "  ab" moves to the
  // front, two zeros fill the gap, and the two blanks beyond the fourth character stay.
  EXPECT_EQ(std::string(t3, 6), std::string("ab\0\0  ", 6));

  EXPECT_EQ(CopyUntilChar("key:value", ':', buf), 3);
  EXPECT_STREQ(buf, "key");
  EXPECT_EQ(CopyUntilChar("novalue", ':', buf), 7);
  EXPECT_STREQ(buf, "novalue");
  EXPECT_EQ(CopyUntilChar(":x", ':', buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST(TextProfile, Commands) {
  const float x5[] = {3, 4, 5, 6, 7};
  struct Case {
    const char* command;
    std::vector<float> before, after;
  };
  // In "C 5 2 1 3" the value is 1 at x = 5 and grows to 3 at distance 2, so x = 4 gets 1 + (3 - 1)
  // * 1 / 2 = 2. The number after S counts smoothing passes. A pass works from the values before
  // it: in the first, the middle becomes (2 * 4 + 0 + 0) / 4 = 2, where an already smoothed left
  // neighbour would give 2.25.
  const Case cases[] = {
      {"C 5 2 1 3", {0, 0, 0, 0, 0}, {3, 2, 1, 2, 3}},
      {"C 5 1 4", {0, 0, 0, 0, 0}, {0, 4, 4, 4, 0}},       // v1 defaults to v0: a plateau
      {"S 1", {0, 0, 4, 0, 0}, {0, 1, 2, 1, 0}},           // (2 y + left + right) / 4
      {"S 2", {0, 0, 4, 0, 0}, {0, 1, 1.5f, 1, 0}},        // the two ends never change
      {"4 6 10 30", {0, 0, 0, 0, 0}, {0, 10, 20, 30, 0}},  // a ramp between x0 and x1
      {"4 6 8", {0, 0, 0, 0, 0}, {0, 8, 8, 8, 0}},
      {"9", {1, 2, 3, 4, 5}, {9, 9, 9, 9, 9}},      // a single number sets all
      {"8 9 5", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},  // nothing reaches x0
      {"4 6", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},    // no value: no change
      {"5 5 7", {1, 2, 3, 4, 5}, {1, 2, 7, 4, 5}},  // x0 = x1: no division by zero
  };
  for (const Case& c : cases) {
    std::vector<float> y = c.before;
    ApplyProfileCommandF(c.command, y.data(), x5, 5);
    EXPECT_EQ(y, c.after) << c.command;
    std::vector<double> yd(c.before.begin(), c.before.end());
    ApplyProfileCommand(c.command, yd.data(), x5, 5);
    // The same commands must give the same numbers in double precision. The expected values are
    // exact as floats, so widening them adds no error.
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(yd[i], c.after[i]) << c.command << " " << i;
  }

  float two[] = {1, 5};
  const float x2[] = {0, 1};
  // With two points there is nothing between the ends, so smoothing changes nothing.
  ApplyProfileCommandF("S 3", two, x2, 2);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 5);

  std::vector<float> x21(21), y21(21, 0);
  for (int i = 0; i <= 20; ++i) x21[i] = static_cast<float>(i);
  // Both ends of the range count, so the points 0 to 10 are set, eleven of the 21.
  ApplyProfileCommandF("0 10 7", y21.data(), x21.data(), 21);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(y21[i], i <= 10 ? 7.0f : 0.0f) << i;
}

TEST_F(TextReaderTest, CopyReversedLines) {
  // The source mixes CRLF, LF and a last line with no line end, and the copy ends every line with
  // a plain LF. Without the added one, "third" and "second" would run together.
  std::string src = Write("src.txt", "first\r\nsecond\nthird");
  std::string dst = (dir_ / "dst.txt").string();
  ASSERT_TRUE(CopyReversedLines(src.c_str(), dst.c_str()));
  EXPECT_EQ(Slurp(dst), "third\nsecond\nfirst\n");  // lines stay apart

  // A line of 1500 characters must be reversed as one line; read in pieces, its parts would come
  // out in the wrong order or with line ends between them.
  std::string longLine(1500, 'z');
  src = Write("long.txt", "a\n" + longLine + "\nb\n");
  ASSERT_TRUE(CopyReversedLines(src.c_str(), dst.c_str()));
  EXPECT_EQ(Slurp(dst), "b\n" + longLine + "\na\n");

  const std::string missing = (dir_ / "none.txt").string();
  const std::string other = (dir_ / "other.txt").string();
  EXPECT_FALSE(CopyReversedLines(missing.c_str(), other.c_str()));
  EXPECT_FALSE(fs::exists(other));  // nothing written
  const std::string noFolder = (dir_ / "no" / "such" / "out.txt").string();
  EXPECT_FALSE(CopyReversedLines(src.c_str(), noFolder.c_str()));

  // A full disk in the middle of the write keeps the old file and leaves no
  // temporary beside it.
  const std::string before = Slurp(dst);
  platform::AtomicFile::FailWriteAfterForTesting(2);
  EXPECT_FALSE(CopyReversedLines(src.c_str(), dst.c_str()));
  // The failure setting belongs to the class and not to one file object, so it is put back to 0
  // before anything else is written.
  platform::AtomicFile::FailWriteAfterForTesting(0);
  EXPECT_EQ(Slurp(dst), before);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().string().find(".~"), std::string::npos) << e.path();
}

}  // namespace
