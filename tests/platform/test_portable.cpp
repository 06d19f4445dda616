/*
 * Checks the portable helpers against fixed expected values: random numbers, number formatting,
 * byte order, line reading, path handling, the File object and XML escaping. Nothing passes from
 * one test to the next. The tests that work on named files get a fresh folder from
 * PortableTestFolder and remove it at their end. A failing ASSERT returns early and leaves that
 * folder behind.
 */
#include "platform/Portable.h"
#include "platform/StrFormat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The tag keeps tests of one process apart, the process id keeps simultaneous runs apart. Removing
// first matters because ids are reused and an old folder may still hold files; a missing folder is
// no error there.
fs::path PortableTestFolder(const char* tag) {
  fs::path p = fs::temp_directory_path() /
               (std::string("lv_portable_") + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Binary mode keeps line ends as given, and the stream closes on return, so the file is complete
// when the caller looks at it.
void PortableWriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream o(p, std::ios::binary);
  o << bytes;
}

}  // namespace

// The classic 15-bit sequence for seed 1, which formulas dividing by 32767
// and stored random test data were made with.
TEST(Rand15, ClassicSequenceAndRange) {
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  Rand15 r(1);
  for (int e : expected) EXPECT_EQ(r.Next(), e);

  // The free functions must give the same numbers as a Rand15 object of the same seed.
  Rand15Seed(1);
  for (int e : expected) EXPECT_EQ(Rand15Next(), e);

  Rand15 big(12345);
  // Each bound starts at the opposite end so that the first draw sets both. 200000 draws over
  // 32768 values are about six per value, enough to meet both ends, and the fixed seed makes the
  // result repeatable.
  int lo = Rand15::kMax, hi = 0;
  for (int i = 0; i < 200000; ++i) {
    int v = big.Next();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 32767);
}

TEST(StrFormatExp3, ThreeDigitExponents) {
  struct Case {
    std::string got, want;
  };
  // The field width counts the widened exponent: 1.0 in "%12.3e" is the ten characters 1.000e+000,
  // so two blanks are added, not three. Zero padding goes after the sign, and text without an
  // exponent stays unchanged.
  const Case cases[] = {
      {StrFormatExp3("%e", 1.0), "1.000000e+000"},
      {StrFormatExp3("%e", 0.01), "1.000000e-002"},
      {StrFormatExp3("%E", -2.5e-300), "-2.500000E-300"},
      {StrFormatExp3("%12.3e|", 1.0), "  1.000e+000|"},
      {StrFormatExp3("%-12.3e|", 1.0), "1.000e+000  |"},
      {StrFormatExp3("%012.2e", -1.5), "-001.50e+000"},
      {StrFormatExp3("%g", 1e-5), "1e-005"},
      {StrFormatExp3("%g", 0.5), "0.5"},
      {StrFormatExp3("%*.*e", 11, 1, 12345.0), "   1.2e+004"},
      {StrFormatExp3("%d %s %5.2f %%", 7, "ab", 3.14159), "7 ab  3.14 %"},
      {StrFormatExp3("%ld/%c/%x", 123456789012L, 'Z', 255), "123456789012/Z/ff"},
      {WidenExponent("1.5e-05"), "1.5e-005"},
      {WidenExponent("1.5e+123"), "1.5e+123"},
      {WidenExponent("150"), "150"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ByteOrder, FixedWidthLayouts) {
  unsigned char b[8];
  PutI32BE(b, 0x01020304);
  EXPECT_EQ(0, std::memcmp(b, "\x01\x02\x03\x04", 4));
  EXPECT_EQ(GetI32BE(b), 0x01020304);
  // The little-endian getter reads the same four bytes in reverse, so the result shows the order
  // is fixed by the function and not by the machine.
  EXPECT_EQ(GetI32LE(b), 0x04030201);
  // -2 is FFFE in two's complement, stored low byte first as FE FF; read below as unsigned
  // big-endian, the same bytes give 0xFEFF.
  PutI16LE(b, -2);
  EXPECT_EQ(0, std::memcmp(b, "\xFE\xFF", 2));
  EXPECT_EQ(GetI16LE(b), -2);
  EXPECT_EQ(GetU16BE(b), 0xFEFF);
  PutF32BE(b, 1.0f);  // IEEE 754 single 1.0 = 3F800000
  EXPECT_EQ(0, std::memcmp(b, "\x3F\x80\x00\x00", 4));
  EXPECT_EQ(GetF32BE(b), 1.0f);
  PutF64LE(b, -2.0);  // IEEE 754 double -2.0 = C000000000000000
  EXPECT_EQ(0, std::memcmp(b, "\x00\x00\x00\x00\x00\x00\x00\xC0", 8));
  EXPECT_EQ(GetF64LE(b), -2.0);
  // Reversing all eight bytes in place turns the little-endian layout into the big-endian one.
  SwapBytes64(b);
  EXPECT_EQ(GetF64BE(b), -2.0);

  std::int32_t v = 0x11223344;
  SwapBytes32(&v);
  EXPECT_EQ(v, 0x44332211);
  std::int16_t s = 0x1122;
  SwapBytes16(&s);
  EXPECT_EQ(s, 0x2211);
}

TEST(ByteOrder, FileReadsStopAtTheEnd) {
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  EXPECT_TRUE(WriteI32BE(f, -7));
  EXPECT_TRUE(WriteF64LE(f, 0.25));
  EXPECT_TRUE(WriteI16BE(f, 0x0102));
  std::fputc(0x55, f);  // one stray byte
  // C requires repositioning between writing and reading one stream. The reads must then follow
  // the order and widths of the writes: 4, 8 and 2 bytes, with one byte left over.
  std::rewind(f);
  std::int32_t i = 0;
  double d = 0;
  std::int16_t s = 0;
  EXPECT_TRUE(ReadI32BE(f, &i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(ReadF64LE(f, &d));
  EXPECT_EQ(d, 0.25);
  EXPECT_TRUE(ReadI16BE(f, &s));
  EXPECT_EQ(s, 0x0102);
  // 99 marks the variable, to show that a failed read leaves the caller's value alone even when
  // part of the number was there.
  std::int16_t keep = 99;
  EXPECT_FALSE(ReadI16LE(f, &keep));  // only one byte left
  EXPECT_EQ(keep, 99);
  std::fclose(f);
}

TEST(LineReading, CrlfReadsLikeLf) {
  std::FILE* f = std::tmpfile();
  ASSERT_TRUE(f);
  // A carriage return is dropped only before a line feed, so the one inside "x\ry" stays. The last
  // line has no line end and must still be returned.
  std::fputs("a\r\nb\nc\r\n\r\nx\ry\nlast", f);
  std::rewind(f);
  std::string line;
  std::vector<std::string> got;
  while (ReadLine(f, line)) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "c", "", "x\ry", "last"}));

  std::rewind(f);
  // Room for three characters and the closing zero. "x\ry" fills the buffer, so its line feed
  // comes as a piece of its own, and "last" splits into "las" and "t". Unlike the string form,
  // this one keeps the line feed.
  char buf[4];
  std::vector<std::string> pieces;
  while (ReadLine(buf, sizeof buf, f)) pieces.push_back(buf);
  EXPECT_EQ(pieces,
            (std::vector<std::string>{"a\n", "b\n", "c\n", "\n", "x\ry", "\n", "las", "t"}));
  std::fclose(f);
}

TEST(Paths, SplitNamesWrittenOnOtherSystems) {
  struct Case {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* ext;
  };
  // Backslashes become slashes and the folder keeps its final slash. The extension starts at the
  // last dot of the name only: a dot in a folder such as dir.v2 does not count, nor does the one
  // that begins .hidden.
  const Case cases[] = {
      {"C:\\data\\Run1\\model.TXT", "C:", "/data/Run1/", "model", ".TXT"},
      {"d:relative\\x.dat", "d:", "relative/", "x", ".dat"},
      {"/home/u/a.b.c", "", "/home/u/", "a.b", ".c"},
      {"noext", "", "", "noext", ""},
      {"dir.v2/file", "", "dir.v2/", "file", ""},
      {".hidden", "", "", ".hidden", ""},
  };
  for (const Case& c : cases) {
    PathParts p = SplitPath(c.path);
    EXPECT_EQ(p.drive, c.drive) << c.path;
    EXPECT_EQ(p.folder, c.folder) << c.path;
    EXPECT_EQ(p.name, c.name) << c.path;
    EXPECT_EQ(p.ext, c.ext) << c.path;
  }
  EXPECT_EQ(FileNameOf("a\\b\\c.txt"), "c.txt");
  EXPECT_EQ(FolderOf("a\\b\\c.txt"), "a/b/");
  // The new extension may come with or without its dot, and is added where the name has none.
  EXPECT_EQ(ReplaceExtension("a/b.txt", "csv"), "a/b.csv");
  EXPECT_EQ(ReplaceExtension("a.v1/b", ".csv"), "a.v1/b.csv");
  EXPECT_EQ(JoinPath("a\\b", "c"), "a/b/c");
}

TEST(Paths, LetterCaseFallbackAndDriveLetters) {
  fs::path base = PortableTestFolder("case");
  fs::create_directories(base / "Sub");
  PortableWriteBytes(base / "Sub" / "File.dat", "x");
  PortableWriteBytes(base / "model.txt", "y");
  const std::string b = base.string();

  // Folder and file names both match without regard to case, and the result has the spelling found
  // on disk.
  EXPECT_EQ(FindNoCase(b + "/sub/FILE.DAT"), b + "/Sub/File.dat");
  EXPECT_EQ(FindNoCase(b + "/Sub/File.dat"), b + "/Sub/File.dat");  // exact path as it is
  EXPECT_EQ(FindNoCase(b + "/none.dat"), "");

  bool found = false;
  EXPECT_EQ(ResolveFileName("sub\\file.DAT", b, &found), b + "/Sub/File.dat");
  EXPECT_TRUE(found);
  // The foreign folder does not exist here, so the bare file name is looked up in the base folder,
  // again ignoring case.
  EXPECT_EQ(ResolveFileName("C:\\old\\place\\MODEL.TXT", b, &found), b + "/model.txt");
  EXPECT_TRUE(found);
  // An unmatched name still yields a path under the base folder; only the flag tells it from a
  // hit, so it must be reset from the earlier true.
  EXPECT_EQ(ResolveFileName("new.txt", b, &found), b + "/new.txt");
  EXPECT_FALSE(found);
  fs::remove_all(base);
}

TEST(FileObject, LocalFilesAndMemory) {
  fs::path base = PortableTestFolder("file");
  const std::string p = (base / "t.txt").string();
  std::string err;
  EXPECT_EQ(File::OpenLocal((base / "missing").string(), File::modeRead, &err), nullptr);
  EXPECT_FALSE(err.empty());
  // A folder needs its own refusal, since POSIX systems can open one for reading.
  EXPECT_EQ(File::OpenLocal(base.string(), File::modeRead, &err), nullptr);  // a folder

  {
    auto f = File::OpenLocal(p, File::modeCreate | File::modeWrite | File::typeText);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->WriteString("one\r\ntwo\n"));
    EXPECT_TRUE(f->WriteString(std::string("three")));
  }
  {
    auto f = File::OpenLocal(p, File::modeRead | File::typeText);
    ASSERT_TRUE(f);
    // 5 bytes for "one\r\n", 4 for "two\n" and 5 for "three": text mode writes the carriage return
    // unchanged.
    EXPECT_EQ(f->GetLength(), 14u);
    char buf[64];
    ASSERT_TRUE(f->ReadString(buf, sizeof buf));
    EXPECT_STREQ(buf, "one\n");
    // The position counts bytes in the file, five, although the buffer received only four
    // characters.
    EXPECT_EQ(f->GetPosition(), 5u);
    std::string line;
    EXPECT_TRUE(f->ReadString(line));
    EXPECT_EQ(line, "two");
    EXPECT_TRUE(f->ReadString(line));
    EXPECT_EQ(line, "three");
    EXPECT_FALSE(f->ReadString(line));
    // Offset 3 is the carriage return just after "one"; seeking must work again after a read has
    // met the end.
    EXPECT_EQ(f->Seek(3, File::begin), 3);
    char raw[3] = {};
    EXPECT_EQ(f->Read(raw, 2), 2u);
    EXPECT_EQ(std::string(raw, 2), "\r\n");  // binary reads see the bytes as they are
  }
  {
    // no truncation: the old bytes stay
    auto f = File::OpenLocal(p, File::modeCreate | File::modeNoTruncate | File::modeReadWrite);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetLength(), 14u);
  }
  // A File over bytes in memory follows the same line rules but refuses writing.
  auto m = File::FromBytes("a\r\nb", "mem");
  std::string line;
  EXPECT_TRUE(m->ReadString(line));
  EXPECT_EQ(line, "a");
  EXPECT_TRUE(m->ReadString(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(m->ReadString(line));
  EXPECT_FALSE(m->Write("x", 1));
  fs::remove_all(base);
}

// Texts for XML: the five entities, control characters left out, UTF-8 kept
// and bytes of another encoding (Shift_JIS, Latin-1) made U+FFFD.
TEST(XmlEscape, EntitiesControlsAndForeignBytes) {
  const std::string bad = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"tab\there\nnl\r", "tab\there\nnl\r"},
      {std::string("x\x01y\x1Fz", 5), "xyz"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC \xC3\xA9 \xF0\x9F\x8C\x8B",
       "\xE6\x9D\xB1\xE4\xBA\xAC \xC3\xA9 \xF0\x9F\x8C\x8B"},
      {"\x93\x8C\x8B\x9E", bad + bad + bad + bad},  // Shift_JIS
      {"caf\xE9", "caf" + bad},                     // Latin-1
      {"\xC0\xAF", bad + bad},                      // overlong
      {"\xED\xA0\x80", bad + bad + bad},            // surrogate
      {"\xEF\xBF\xBE", bad + bad + bad},            // U+FFFE
      {"\xE6\x9D", bad + bad},                      // cut short
  };
  // Each byte that fits no valid sequence gets its own replacement, so the three-byte surrogate
  // gives three marks, not one.
  for (const auto& c : cases) EXPECT_EQ(platform::XmlEscape(c.in), c.out) << c.in;
}
