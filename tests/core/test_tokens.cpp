/*
 * Checks the small text and path helpers, and the dialogs built on them, against literal inputs.
 * The field readers share one convention: they return the position where the next call goes on, or
 * null when no separator follows, so calls can be chained. The dialog tests replace user input by
 * recorders: answers are lined up first, the function under test uses them up, and the recorded
 * requests and messages are then compared. Their files live in a temporary folder made anew for
 * each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "core/Tokens.h"
#include "core/Trim.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"

namespace {

TEST(Fields, SkipFields) {
  // Two separators are passed to reach t + 5, just behind the second comma. A third does not
  // exist, so skipping three fields gives null.
  const char* t = "1, 2, 3";
  EXPECT_EQ(SkipFields(t, 2), t + 5);  // the blank before 3
  EXPECT_EQ(SkipFields(t, 1), t + 2);
  EXPECT_EQ(SkipFields(t, 3), nullptr);
  const char* lead = ",,a;b\tc";
  EXPECT_EQ(SkipFields(lead, 1), lead + 4);  // separators at the start do not count
  EXPECT_EQ(SkipFields(lead, 2), lead + 6);
  // The cast picks one overload, since a plain nullptr would fit both the const and the writable
  // form.
  EXPECT_EQ(SkipFields(static_cast<const char*>(nullptr), 1), nullptr);
}

TEST(Fields, NumberTokens) {
  const char* line = "1.5   2.5 3.5";
  double v = 0;
  const char* p = ReadDoubleToken(line, ' ', v);
  EXPECT_EQ(v, 1.5);
  EXPECT_STREQ(p, "2.5 3.5");
  p = ReadDoubleToken(p, ' ', v);
  EXPECT_EQ(v, 2.5);
  p = ReadDoubleToken(p, ' ', v);
  // A null return does not mean that nothing was read: the last number arrives together with it. A
  // loop has to use the value before it tests the position.
  EXPECT_EQ(v, 3.5);  // read, although no separator follows
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ReadDoubleToken(static_cast<const char*>(nullptr), ' ', v), nullptr);

  int i = 42;
  p = ReadIntToken("  x,,7", ',', i);
  EXPECT_EQ(i, 42);  // unreadable: unchanged, position still moves
  EXPECT_STREQ(p, "7");
  p = ReadIntToken(p, ',', i);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(p, nullptr);
  float f = 0;
  EXPECT_EQ(ReadFloatToken("3.25", 0, f), nullptr);  // a zero separator never matches
  EXPECT_EQ(f, 3.25f);
}

TEST(Fields, CopyTokenRules) {
  struct Case {
    const char* text;
    char sep;
    const char* token;
    int rest;
  };  // rest -1: null
  // The rest column is an offset into the text. For "ab,,cd" it is 4, the c behind both commas;
  // for "last" with trailing blanks it is 4 as well, the first blank behind the word, and not
  // null.
  const Case cases[] = {
      {",abc", ',', "", -1},           // empty token ends the scan
      {"ab,,cd", ',', "ab", 4},        // repeated separators skipped
      {"last  \r\n", ',', "last", 4},  // trailing blanks and controls dropped
      {"last", ',', "last", -1},      {"   ", ',', "", -1}, {"", ',', "", -1},
  };
  for (const auto& c : cases) {
    // The old content shows that an empty token clears the target instead of leaving it alone.
    std::string tok = "old";
    const char* r = CopyToken(c.text, c.sep, tok);
    EXPECT_EQ(tok, c.token) << c.text;
    if (c.rest < 0)
      EXPECT_EQ(r, nullptr) << c.text;
    else
      EXPECT_EQ(r, c.text + c.rest) << c.text;
  }
  // the last token followed by blanks gives one more, empty call
  std::string t;
  const char* r = CopyToken("x ", ',', t);
  EXPECT_EQ(t, "x");
  EXPECT_EQ(CopyToken(r, ',', t), nullptr);
  EXPECT_EQ(t, "");

  std::string tok;
  // Tokens count from 0, so 1 is the part behind the colon. An index past the last token gives an
  // empty text.
  EXPECT_EQ(CopyNthToken("5:DLUSTB", ':', tok, 1), nullptr);
  EXPECT_EQ(tok, "DLUSTB");
  CopyNthToken("a,b,c", ',', tok, 5);
  EXPECT_EQ(tok, "");
  EXPECT_EQ(CopyToken(static_cast<const char*>(nullptr), ',', tok), nullptr);

  // a fixed buffer is never overrun; the scan still moves past the whole token
  char small[4] = {'z', 'z', 'z', 'z'};
  const char* text = "abcdefgh,next";
  const char* p = CopyToken(text, ',', small);
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(p, "next");
  char buf[16];
  CopyNthToken("aa bb cc", ' ', buf, 2);
  EXPECT_STREQ(buf, "cc");
  // writable lines keep writable positions
  char line[] = "k1;k2";
  char* q = CopyToken(line, ';', buf);
  EXPECT_EQ(q, line + 3);
  q = SkipFields(line, 1);
  EXPECT_EQ(q, line + 3);
}

TEST(Fields, CopyBetween) {
  std::string s = "old";
  const char* t = "name(UTC) x";
  // The result points at the closing character itself and not behind it: the parenthesis is at
  // index 8.
  EXPECT_EQ(CopyBetween(t, '(', ')', s), t + 8);
  EXPECT_EQ(s, "UTC");
  // A missing opening or closing character gives null, and the target is emptied.
  EXPECT_EQ(CopyBetween("no open)", '(', ')', s), nullptr);
  EXPECT_EQ(s, "");
  EXPECT_EQ(CopyBetween("(no close", '(', ')', s), nullptr);
  char b[3];
  CopyBetween("<abcdef>", '<', '>', b);
  EXPECT_STREQ(b, "ab");
}

TEST(Paths, WindowsAndLinuxForms) {
  struct Case {
    const char* path;
    const char* folder;
    const char* ext;
    const char* name;
    const char* stem;
  };
  // The extension is what follows the last dot of the whole path, while name and stem look only
  // behind the last separator. That is why "C:\\x.y\\file" has the extension "y\\file" but the
  // stem "file". A dot at the very start gives no extension, yet the stem is cut there and is
  // empty.
  const Case cases[] = {
      {"C:\\data\\a.b.txt", "C:\\data\\", "txt", "a.b.txt", "a.b"},
      {"/home/u/run/model.sim", "/home/u/run/", "sim", "model.sim", "model"},
      {"C:\\x.y\\file", "C:\\x.y\\", "y\\file", "file", "file"},  // a '.' in a folder counts
      {"D:/mixed\\sep/out.lem", "D:/mixed\\sep/", "lem", "out.lem", "out"},
      {"bare.txt", "", "txt", "bare.txt", "bare"},
      {".hidden", "", "", ".hidden", ""},
      {"noext", "", "", "noext", "noext"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(GetExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(GetFileNamePart(c.path, false), c.name) << c.path;
    EXPECT_EQ(GetFileNamePart(c.path, true), c.stem) << c.path;
  }
  EXPECT_EQ(::ReplaceExtension("a.txt", "lem"), "a.lem");
  EXPECT_EQ(::ReplaceExtension("a", "lem"), "lem");
  EXPECT_EQ(::ReplaceExtension("C:\\d\\b.tar.gz", "sac"), "C:\\d\\b.tar.sac");
  EXPECT_TRUE(EndsWithNoCase("C:\\pic\\MAP.BMP", ".bmp"));
  EXPECT_FALSE(EndsWithNoCase("map.bmpx", ".bmp"));
  // A text shorter than the ending must be refused before any characters are compared from the
  // end.
  EXPECT_FALSE(EndsWithNoCase("mp", ".bmp"));
  EXPECT_TRUE(EndsWithNoCase(".BMP", ".bmp"));
}

// Each trim against the loop it replaced: cut the set's characters one by
// one from the ends, every other byte kept (a NUL inside, bytes above 127).
TEST(Tokens, TrimsCutOnlyTheSetFromTheirEnds) {
  using namespace std::string_view_literals;
  // Slow but plain reference for the three trims. The test a < b keeps the ends from crossing when
  // a text consists of set characters alone, and such a text gives an empty result.
  auto byLoop = [](std::string_view s, std::string_view set, bool left, bool right) {
    std::size_t a = 0, b = s.size();
    while (left && a < b && set.find(s[a]) != std::string_view::npos) ++a;
    while (right && b > a && set.find(s[b - 1]) != std::string_view::npos) --b;
    return std::string(s.substr(a, b - a));
  };
  // The sv suffix keeps the length of the literal, so the texts with a zero byte are not cut short
  // at it.
  const std::string_view texts[] = {""sv,        " "sv,     " \t\r\n\v\f"sv, "a"sv,
                                    "  a b  "sv, "\ta\t"sv, "x \v"sv,        "\xA0z\xA0"sv,
                                    " a\0b "sv,  "\0 a "sv, "\t\t"sv,        "\r\nname\r\n"sv};
  const std::string_view sets[] = {kTrimSpace, " "sv, " \t"sv, " \t\r"sv, " \t\r\n"sv};
  for (std::string_view t : texts)
    for (std::string_view set : sets) {
      EXPECT_EQ(TrimOf(t, set), byLoop(t, set, true, true)) << '[' << t << "] set " << set.size();
      EXPECT_EQ(TrimLeftOf(t, set), byLoop(t, set, true, false)) << '[' << t << ']';
      EXPECT_EQ(TrimRightOf(t, set), byLoop(t, set, false, true)) << '[' << t << ']';
    }
  EXPECT_EQ(TrimOf(" \t\n\v\f\rmesh \r\n"), "mesh");
  EXPECT_EQ(TrimRightOf("Kanto map\r\n"), "Kanto map");
  EXPECT_EQ(TrimLeftOf("   1.5e+03"), "1.5e+03");
  EXPECT_EQ(TrimOf("\xA0z\xA0"), "\xA0z\xA0");  // not white space in the C locale
}

TEST(Tokens, EqualsNoCaseFoldsAsciiLettersOnly) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // Upper and lower case letters differ by 32 in ASCII, but so do "@" and "`", "[" and "{", and
  // the bytes C4 and E4. Folding by that bit without a test for letters would make these pairs
  // equal.
  const Case cases[] = {
      {"", "", true},
      {"Seperate", "SEPERATE", true},
      {"ID", "id", true},
      {".lem", ".lemx", false},  // lengths differ
      {"km", "k", false},
      {"@", "`", false},  // 32 apart but not letters
      {"[", "{", false},
      {"\xC4", "\xE4", false},  // bytes above 127 must match as they are
      {"\xC4x", "\xC4X", true},
      {"a\0b"sv, "A\0B"sv, true},  // a zero byte is one more byte
      {"a\0b"sv, "A\0C"sv, false},
  };
  for (const auto& c : cases) {
    // Both orders are compared, because a loop bounded by the length of one argument could accept
    // ".lem" against ".lemx" one way round.
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(EqualsNoCase(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
}

class TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/lv_tokens_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void Touch(const std::string& name) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fputs("x", f);
    std::fclose(f);
  }
  std::string dir;
};

TEST_F(TempDir, FileExists) {
  EXPECT_FALSE(::FileExists(dir + "/none"));
  Touch("here.txt");
  EXPECT_TRUE(::FileExists(dir + "/here.txt"));
}

TEST_F(TempDir, FolderDialogs) {
  // Has to exist before the first dialog call. Answers are used up in the order given, and each
  // call adds its request to the list.
  platform::FileDialogRecorder rec;
  std::string path = "unchanged";
  rec.Cancel();
  EXPECT_EQ(BrowseFolder("Pick", path), 0);
  EXPECT_EQ(path, "unchanged");
  rec.Answer(dir);
  // A cancel returns 0, which this check would also accept, so it is the path that shows whether
  // the answer arrived.
  EXPECT_GE(BrowseFolder("Pick", path), 0);
  EXPECT_EQ(path, dir);
  ASSERT_EQ(rec.requests.size(), 2u);
  EXPECT_EQ(rec.requests[1].kind, platform::FileDialogRequest::Folder);
  EXPECT_EQ(rec.requests[1].title, "Pick");

  char buf[256] = "keep";
  rec.Cancel();
  EXPECT_EQ(BrowseFolder("Pick", buf), 0);
  EXPECT_STREQ(buf, "keep");
  rec.Answer(dir);
  BrowseFolder("Pick", buf);
  EXPECT_EQ(std::string(buf), dir);
  char tiny[4] = "abc";
  rec.Answer(dir);
  EXPECT_EQ(BrowseFolder("Pick", tiny), 0);  // does not fit: unchanged
  EXPECT_STREQ(tiny, "abc");

  rec.Answer(dir);
  EXPECT_EQ(AskOutputFolder("Out", 0), dir + "/");
  rec.Answer("C:\\");
  EXPECT_EQ(AskOutputFolder("Out", 0), "C:\\\\");  // a drive root gets a second backslash
  rec.Cancel();
  EXPECT_EQ(AskOutputFolder("Out", 1), "");

  // the sg2 check: only regular files not beginning with '.' count
  Touch(".a.sg2");
  std::filesystem::create_directory(dir + "/sub.sg2");
  platform::MessageRecorder msg;
  rec.Answer(dir);
  EXPECT_EQ(AskOutputFolder("Out", 1), dir + "/");
  EXPECT_TRUE(msg.texts.empty());
  // The extension matches in either case, so these two files make the count 2 and bring up the
  // question. No gives an empty path, Yes the folder.
  Touch("one.sg2");
  Touch("two.SG2");
  msg.Answer(platform::IDNO);
  rec.Answer(dir);
  EXPECT_EQ(AskOutputFolder("Out", 1), "");
  ASSERT_EQ(msg.texts.size(), 1u);
  EXPECT_EQ(msg.texts[0], "2 sg2 file found in " + dir + "/, are you sure?");
  msg.Answer(platform::IDYES);
  rec.Answer(dir);
  EXPECT_EQ(AskOutputFolder("Out", 1), dir + "/");
}

TEST_F(TempDir, SaveAndOpenDialogs) {
  platform::FileDialogRecorder rec;
  platform::MessageRecorder msg;
  const std::string fresh = dir + "/new.sim", old = dir + "/old.sim";
  Touch("old.sim");

  // A name that does not exist yet is returned at once, with no question asked.
  rec.Answer(fresh);
  EXPECT_EQ(AskSavePath("Save", "Data file(*.sim)|*.sim||"), fresh);
  EXPECT_TRUE(msg.texts.empty());
  ASSERT_EQ(rec.requests.size(), 1u);
  EXPECT_EQ(rec.requests[0].kind, platform::FileDialogRequest::Save);
  EXPECT_EQ(rec.requests[0].filter, "Data file(*.sim)|*.sim||");

  // an existing file is replaced only after a Yes
  msg.Answer(platform::IDYES);
  rec.Answer(old);
  EXPECT_EQ(AskSavePath("Save", "*.sim||"), old);
  EXPECT_EQ(msg.texts.size(), 1u);

  // No goes back to the dialog; a cancel there gives the empty path
  msg.Answer(platform::IDNO);
  rec.Answer(old);
  rec.Cancel();
  EXPECT_EQ(AskSavePath("Save", "*.sim||"), "");
  msg.Answer(platform::IDNO);
  rec.Answer(old);
  rec.Answer(fresh);
  EXPECT_EQ(AskSavePath("Save", "*.sim||"), fresh);

  // Opening an existing file needs no confirmation, so no message answer is set here.
  rec.Answer(old);
  EXPECT_EQ(AskOpenPath("Open", "*.sim||"), old);
  EXPECT_EQ(rec.requests.back().kind, platform::FileDialogRequest::Open);
  rec.Cancel();
  EXPECT_EQ(AskOpenPath("Open", "*.sim||"), "");
}

}  // namespace
