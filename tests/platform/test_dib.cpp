// Packed DIBs and BMP files, the georeference of map pictures, and the image
// kit's dispatch by extension, its result codes and its own formats.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"

#include "LocalHttpServer.h"

using namespace platform;

namespace {

// A file that cannot be opened gives an empty vector and no error, so a comparison of two files
// means something only after both writes are known to have worked.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}
// Opening the stream truncates an existing file, which lets the case loops below reuse one name
// without bytes left over from a longer file.
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Stores the low byte first whatever the host's byte order: 54 goes in as 36 00 00 00 hex. The
// container must already reach index at + 3, because nothing here grows it.
template <class V>
void Put32(V& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
template <class V>
std::uint32_t Get32(const V& b, std::size_t at) {
  // The top byte is widened to unsigned before its shift, because as a promoted int a value of
  // 0x80 or more would be shifted into the sign bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// A BMP file as another program writes it: header, optional colour table of
// `colours` entries, rows padded to four bytes, a byte pattern in the pixels.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bits, int colours, int used) {
  // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const int stride = ((w * bits + 31) / 32) * 4;
  const std::size_t size = 14 + 40 + 4 * std::size_t(colours) + std::size_t(stride) * h;
  std::vector<std::uint8_t> b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, std::uint32_t(size));
  // The pixels start after both headers and the table, at 54 without a table and at 54 + 1024 =
  // 1078 with 256 entries.
  Put32(b, 10, std::uint32_t(14 + 40 + 4 * colours));
  Put32(b, 14, 40);
  Put32(b, 18, std::uint32_t(w));
  Put32(b, 22, std::uint32_t(h));
  b[26] = 1;
  b[28] = std::uint8_t(bits);
  Put32(b, 34, std::uint32_t(stride * h));
  Put32(b, 38, 2835);
  Put32(b, 42, 2835);
  // Zero here stands for the full table of the bit depth, so `used` may be 0 while `colours` is
  // 256. A shorter table, such as 16 entries at 8 bits, must state its count.
  Put32(b, 46, std::uint32_t(used));
  // The pattern starts at the colour table, so the fourth byte of each table entry is non-zero too
  // and a round trip has to keep it.
  for (std::size_t i = 54; i < size; ++i) b[i] = std::uint8_t(i * 7 + 3);
  // Padding bytes of the rows are zero, as writers leave them.
  const int pixelBytes = (w * bits + 7) / 8;
  // Whole bytes past the last pixel are cleared, but spare bits inside the last pixel byte keep
  // the pattern. For 17 pixels of 4 bits, 9 bytes of the 12 are in use and the low half of the
  // ninth belongs to no pixel.
  for (int y = 0; y < h; ++y)
    for (int x = pixelBytes; x < stride; ++x) b[54 + 4 * colours + y * stride + x] = 0;
  return b;
}

// GoogleTest builds a new fixture for each test, so each gets its own empty directory, which goes
// away with the fixture. The fatal assertion in SetUp keeps a test body from running without one.
class DibFiles : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  std::string Path(const char* n) const { return dir.filePath(n).toStdString(); }
  QTemporaryDir dir;
  LogRecorder log;
};

TEST_F(DibFiles, BmpRoundTripsByteForByte) {
  struct Case {
    int w, h, bits, colours, used;
  } cases[] = {{3, 2, 24, 0, 0},  {10, 10, 8, 256, 0}, {5, 4, 8, 16, 16},
               {17, 3, 4, 16, 0}, {9, 2, 1, 2, 0},     {4, 3, 32, 0, 0}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> file = MakeBmp(c.w, c.h, c.bits, c.colours, c.used);
    WriteAll(Path("in.bmp"), file);
    Dib dib;
    ASSERT_TRUE(ReadBmpFile(Path("in.bmp"), dib)) << c.bits;
    // With a count of 0 in the header, the table size follows from the bit depth: 256, 16 and 2
    // entries for 8, 4 and 1 bits, none for 24 and 32. The 5 x 4 case states 16, and that count
    // wins over the 256 of its depth.
    EXPECT_EQ(dib.ColourCount(), c.colours) << c.bits;
    EXPECT_EQ(dib.PaletteSize(), 4 * c.colours) << c.bits;
    ASSERT_TRUE(SaveDibToPath(dib, Path("out.bmp")));
    // Comparing whole files also covers header fields that do not affect the pixels, such as the
    // resolution of 2835 at offsets 38 and 42.
    EXPECT_EQ(ReadAll(Path("out.bmp")), file) << c.w << "x" << c.h << "x" << c.bits;
  }
  // A 24-bit DIB three pixels wide: rows of 12 bytes, pixels at 54.
  const std::vector<std::uint8_t> out = Dib::Create(3, 5, 24).ToBmpFile();
  EXPECT_EQ(Get32(out, 14 + 20), 12u * 5);
  EXPECT_EQ(Get32(out, 10), 54u);
  EXPECT_EQ(Get32(out, 2), 54u + 60);
}

TEST_F(DibFiles, HeadersAreCheckedAgainstTheFileBeforeAllocating) {
  // The sound file has 54 + 4 * 12 = 102 bytes. A height of 1000000 would need 12000000 bytes of
  // pixels where 48 are present, and a width of 0x7FFFFFFF overflows 32 bits once multiplied by
  // the bit count.
  const std::vector<std::uint8_t> good = MakeBmp(4, 4, 24, 0, 0);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"other magic", [](auto& b) { b[0] = 'P'; }},
      {"cut short", [](auto& b) { b.resize(b.size() - 1); }},
      {"only a file header", [](auto& b) { b.resize(14); }},
      {"huge width", [](auto& b) { Put32(b, 18, 0x7FFFFFFF); }},
      {"huge height", [](auto& b) { Put32(b, 22, 1000000); }},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }},
      {"header size beyond the file", [](auto& b) { Put32(b, 14, 0x10000000); }},
      {"colour count too large", [](auto& b) { Put32(b, 46, 100000); }},
      {"unknown bit count", [](auto& b) { b[28] = 7; }},
      {"run-length coded", [](auto& b) { b[30] = 1; }},
  };
  for (const Case& c : cases) {
    // Each case damages a new copy, so a rejection can come only from that one change.
    std::vector<std::uint8_t> bad = good;
    c.damage(bad);
    WriteAll(Path("bad.bmp"), bad);
    // The target starts out holding a picture, so the emptiness check below proves that a failed
    // read clears it and does not leave the old one in place.
    Dib dib = Dib::Create(2, 2);
    std::string error;
    EXPECT_FALSE(ReadBmpFile(Path("bad.bmp"), dib, &error)) << c.what;
    EXPECT_TRUE(dib.IsEmpty()) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // The reader needs an lvalue to fill, and the dereferenced pointer supplies one that lives until
  // the end of the statement. The error text is optional.
  EXPECT_FALSE(ReadBmpFile(Path("missing.bmp"), *std::make_unique<Dib>()));
  // The older core header is read and widened.
  std::vector<std::uint8_t> core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0,  0,
                                    0,   12,  0, 0, 0, 2, 0, 1, 0, 1, 0,  24, 0};
  // Pixels are stored blue, green, red, so 0 0 255 is red. Two pixels take 6 bytes and the row is
  // padded to 8.
  core.insert(core.end(), {0, 0, 255, 0, 255, 0, 0, 0});  // red, green, padding
  // The size can be filled in only after the pixels are appended: 26 + 8 = 34 bytes.
  Put32(core, 2, std::uint32_t(core.size()));
  WriteAll(Path("core.bmp"), core);
  Dib dib;
  ASSERT_TRUE(ReadBmpFile(Path("core.bmp"), dib));
  EXPECT_EQ(dib.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dib.GetPixel(1, 0), RGB(0, 255, 0));
}

TEST(DibWeb, BmpFromAWebAddressIsCheckedLikeAFile) {
  LogRecorder log;
  const std::vector<std::uint8_t> good = MakeBmp(3, 2, 24, 0, 0);
  std::vector<std::uint8_t> cut = good;
  cut.resize(cut.size() - 3);
  LocalHttpServer server;
  server.Add("/pic.bmp", {200, std::string(good.begin(), good.end()), false});
  server.Add("/cut.bmp", {200, std::string(cut.begin(), cut.end()), false});
  server.Add("/gone.bmp", {404, "no", false});
  server.Start();
  Dib dib;
  ASSERT_TRUE(ReadBmpFile(server.Url("/pic.bmp"), dib));
  EXPECT_EQ(dib.ToBmpFile(), good);
  // The reply has status 200 but only 75 of the 78 bytes its header promises, so the length check
  // must reject it. The same Dib still holds the first picture, which must be gone afterwards.
  EXPECT_FALSE(ReadBmpFile(server.Url("/cut.bmp"), dib));
  EXPECT_TRUE(dib.IsEmpty());
  EXPECT_FALSE(ReadBmpFile(server.Url("/gone.bmp"), dib));
}

TEST(DibHelpers, LuminanceOrderAndShrinking) {
  // Builds a 4 x 1 picture of 8 bits with a table of the given length. The colour count sits at
  // offset 32, not 46, because a packed DIB lacks the 14-byte file header. Only the patched
  // 40-byte header is reused; table and pixels are appended afresh, and the pixels 0 1 2 3 fill
  // one row without padding.
  auto withTable = [](std::vector<COLORREF> colours) {
    Dib d = Dib::Create(4, 1, 8);
    auto& b = d.MutablePacked();
    Put32(b, 32, std::uint32_t(colours.size()));
    std::vector<std::uint8_t> packed(b.begin(), b.begin() + 40);
    for (COLORREF c : colours)
      packed.insert(packed.end(), {std::uint8_t(GetBValue(c)), std::uint8_t(GetGValue(c)),
                                   std::uint8_t(GetRValue(c)), 0});
    packed.insert(packed.end(), {0, 1, 2, 3});
    Dib out;
    EXPECT_TRUE(Dib::FromPacked(packed, out));
    return out;
  };
  Dib ramp = withTable({RGB(0, 0, 0), RGB(80, 80, 80), RGB(160, 160, 160), RGB(255, 255, 255)});
  // False means nothing had to change: a table already in order, rising or falling, is left alone.
  EXPECT_FALSE(SortDibColorsByLuminance(ramp));
  Dib down = withTable({RGB(255, 255, 255), RGB(160, 160, 160), RGB(80, 80, 80), RGB(0, 0, 0)});
  EXPECT_FALSE(SortDibColorsByLuminance(down));
  Dib mixed = withTable({RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)});
  ASSERT_TRUE(SortDibColorsByLuminance(mixed));
  // White, black, grey becomes black, grey, white. Each pixel follows its colour to the new index,
  // 0 to 2, 1 to 0 and 2 to 1, so the picture looks the same.
  EXPECT_EQ(mixed.Row(0)[0], 2);
  EXPECT_EQ(mixed.Row(0)[1], 0);
  EXPECT_EQ(mixed.Row(0)[2], 1);
  EXPECT_EQ(mixed.Row(0)[3], 3);  // not a colour of the table: unchanged

  Dib big = Dib::Create(10, 10, 8);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) big.Row(y)[x] = std::uint8_t(10 * y + x);
  const Dib small = ShrinkDib8(big, 2);
  ASSERT_EQ(small.Width(), 5);
  ASSERT_EQ(small.Height(), 5);
  EXPECT_EQ(small.Stride(), 8);
  // The source row is 10 - 1 - 8 = 1, whose first byte is 10; row 0 would give 0. The expected
  // stride of 8 is 5 bytes rounded up to a multiple of four.
  EXPECT_EQ(small.Row(0)[0], big.Row(big.Height() - 1 - 8)[0]);  // rows count from the bottom
  EXPECT_TRUE(ShrinkDib8(Dib::Create(10, 10, 24), 2).IsEmpty());

  std::uint8_t header[40];
  FillDibHeader(header, 3, 7, 5);
  // A depth of 5 bits is raised to 8. Three pixels then take a row of 4 bytes, and 7 rows give the
  // image size of 28 checked next.
  EXPECT_EQ(header[14], 8);
  EXPECT_EQ(header[20], 4 * 7);
}

// A picture made from an image holds its colours pixel for pixel, bottom row
// last, for small pictures and for the large ones whose rows are shared out,
// from any image format.
TEST(DibHelpers, FromImageKeepsEveryPixelOfEveryFormat) {
  // Both widths leave padding at 24 bits, 21 bytes in a row of 24 and 2103 in 2104, so a row step
  // taken without padding would show up as wrong pixels.
  for (const QSize size : {QSize(7, 5), QSize(701, 613)})
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                        QImage::Format_RGB888, QImage::Format_Grayscale8}) {
      SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                   ", format " + std::to_string(int(format)));
      QImage source(size, QImage::Format_RGB32);
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
          source.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 5 + 3 * x) & 255, (x ^ y) & 255));
      const QImage image = source.convertToFormat(format);
      const Dib d = Dib::FromImage(image);
      ASSERT_EQ(d.Width(), size.width());
      ASSERT_EQ(d.Height(), size.height());
      ASSERT_EQ(d.BitCount(), 24);
      // Mismatches are counted and reported once, since the larger picture has 429713 pixels and
      // could otherwise print a failure for each.
      int wrong = 0;
      for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
          // The expected colour comes from the converted image, not from the source, because the
          // greyscale format has already lost the hues.
          const QRgb want = image.pixel(x, y);
          const COLORREF got = d.GetPixel(x, y);
          wrong += GetRValue(got) != qRed(want) || GetGValue(got) != qGreen(want) ||
                   GetBValue(got) != qBlue(want);
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(d.ToImage(), image.convertToFormat(QImage::Format_RGB32));
    }
  EXPECT_TRUE(Dib::FromImage(QImage()).IsEmpty());
}

TEST(Georeference, SideFilesAndDegreeBoxes) {
  std::string title;
  float w = -1, e = -1, s = -1, n = -1;
  // The call takes the bounds as west, east, south, north, while the file lists them in another
  // order. The title keeps its line break.
  ASSERT_TRUE(ParseGeoreferenceSideFile("Kinki\n130 140 30 40\n", title, w, e, s, n));
  EXPECT_EQ(title, "Kinki\n");
  // west, north, east, south as they stand: no swap, no check.
  EXPECT_FLOAT_EQ(w, 130);
  EXPECT_FLOAT_EQ(n, 140);
  EXPECT_FLOAT_EQ(e, 30);
  EXPECT_FLOAT_EQ(s, 40);
  EXPECT_FALSE(ParseGeoreferenceSideFile("t\n1 2\n", title, w, e, s, n));

  // Longitudes have three digits of degrees and latitudes two, followed by minutes and seconds:
  // E1353000 is 135 + 30/60 = 135.5, and S101500 is -(10 + 15/60) = -10.25. The first two names
  // differ only in the order of their latitudes and must give the same south and north.
  struct Case {
    const char* name;
    bool ok;
    float west, east, south, north;
  } cases[] = {
      {"map(E1353000N352000E1360000N345500).jpg", true, 135.5f, 136.0f, 34.916667f, 35.333333f},
      {"map(E1353000N345500E1360000N352000).jpg", true, 135.5f, 136.0f, 34.916667f, 35.333333f},
      {"map(W0100000S101500E0200000N050000).png", true, -10.0f, 20.0f, -10.25f, 5.0f},
      {"map(E13530).png", false, 0, 0, 0, 0},
      {"map.png", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that a name that fails to parse sets all four bounds to 0 instead of
    // leaving them.
    w = e = s = n = 99;
    EXPECT_EQ(ParseDegreeBoxName(c.name, w, e, s, n), c.ok) << c.name;
    EXPECT_NEAR(w, c.west, 1e-4) << c.name;
    EXPECT_NEAR(e, c.east, 1e-4) << c.name;
    EXPECT_NEAR(s, c.south, 1e-4) << c.name;
    EXPECT_NEAR(n, c.north, 1e-4) << c.name;
  }
}

TEST_F(DibFiles, GeoreferenceReadsThePictureAndItsSideFile) {
  // No side file exists for this picture, so the bounds come from its name and the title stays
  // untouched.
  ASSERT_TRUE(SaveDibToPath(Dib::Create(4, 4), Path("m(E1353000N352000E1360000N345500).bmp")));
  std::string title = "kept";
  float w = 1, e = 1, s = 1, n = 1;
  Dib dib;
  ASSERT_TRUE(
      ReadImageGeoreference(Path("m(E1353000N352000E1360000N345500).bmp"), dib, title, w, e, s, n));
  EXPECT_EQ(dib.Width(), 4);
  EXPECT_EQ(title, "kept");
  EXPECT_NEAR(n, 35.33333, 1e-4);
  ASSERT_TRUE(SaveDibToPath(Dib::Create(4, 4), Path("side.bmp")));
  // The side file shares the picture's base name. Its four numbers all differ, so any mix-up
  // between the bounds is caught.
  WriteAll(Path("side.hdr"), {'A', '\n', '1', ' ', '4', ' ', '2', ' ', '3', '\n'});
  ASSERT_TRUE(ReadImageGeoreference(Path("side.bmp"), dib, title, w, e, s, n));
  EXPECT_EQ(title, "A\n");
  EXPECT_FLOAT_EQ(w, 1);
  EXPECT_FLOAT_EQ(n, 4);
  EXPECT_FLOAT_EQ(e, 2);
  EXPECT_FLOAT_EQ(s, 3);
  // No picture: false, and the bounds stay.
  w = 7;
  EXPECT_FALSE(ReadImageGeoreference(Path("none.bmp"), dib, title, w, e, s, n));
  EXPECT_FLOAT_EQ(w, 7);
}

// A test picture with distinct colours in its corners.
Dib Picture(int w, int h) {
  Dib d = Dib::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.SetPixel(x, y, RGB(x * 255 / w, y * 255 / h, 128));
  // The ramps stay below 255, 229 at most for a width of 10, so these pure corner colours occur
  // nowhere else and a flipped picture cannot pass.
  d.SetPixel(0, 0, RGB(255, 0, 0));
  d.SetPixel(w - 1, h - 1, RGB(0, 0, 255));
  return d;
}

TEST_F(DibFiles, ImageKitDispatchesByExtension) {
  const Dib pic = Picture(10, 5);
  // Every name is written and read back; lossless kinds come back exactly.
  struct Case {
    const char* name;
    int saveCode, loadCode;
    bool exact;
  } cases[] = {
      {"PIC.TIF", 0, 0, true},
      {"pic.Cb", 0, 0, true},
      {"pic.ct", 0, 0, true},
      {"pic.png", 0, 0, true},
      {"pic.bmp", 0, 0, true},
      {"pic.tga", 0, 0, true},
      {"pic.pcx", 0, 0, true},
      {"pic.jpg", 0, 0, false},
      {"pic.eps", 0, kImgUnknownExt, false},
      {"pic.gif", 0, 0, false},  // through the colour cube
      {"pic.tiff", kImgUnknownExt, kImgUnknownExt, false},
      {"pic", kImgUnknownExt, kImgUnknownExt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SaveDibAsImage(Path(c.name), pic, 75), c.saveCode) << c.name;
    ImageDesc back;
    EXPECT_EQ(LoadImageByExtension(Path(c.name), back), c.loadCode) << c.name;
    // Without a decoded picture there is nothing to compare. EPS takes this path although saving
    // it worked, because it is written but not read.
    if (c.loadCode != 0) continue;
    ASSERT_EQ(back.Width(), 10) << c.name;
    ASSERT_EQ(back.Height(), 5) << c.name;
    // The end of the selected area is inclusive, so it is the width less one.
    EXPECT_EQ(back.endx, 9);
    if (c.exact) {
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
          ASSERT_EQ(back.dib.GetPixel(x, y), pic.GetPixel(x, y)) << c.name << " " << x << "," << y;
    }
  }
  // The reader's extension starts among the last eight characters.
  EXPECT_EQ(ImageReadExtension("/data.old/picture"), "");
  // The last eight characters are "ta.old/f", so the dot of the directory counts. In the path
  // before, they are "/picture", which has no dot.
  EXPECT_EQ(ImageReadExtension("/x/data.old/f"), ".old/f");
  ImageDesc img;
  EXPECT_EQ(LoadImageByExtension(Path("data.old/f"), img), kImgUnknownExt);
  // The dot stands eleven characters from the end, outside the part searched, so the name counts
  // as having no known extension. That is decided before the file is looked for; a known extension
  // with no file gives the other code, as the next check shows.
  EXPECT_EQ(LoadImageByExtension(Path("a.abcdefghij"), img), kImgUnknownExt);
  EXPECT_EQ(LoadImageByExtension(Path("missing.bif"), img), kImgNoFile);
  // Indexed pictures keep their table in PCX.
  Dib grey = Dib::Create(6, 3, 8);
  // Row 1 of three is the middle one, so the check below holds from whichever end rows are
  // counted. Pixel 5 has index 200, which the default table maps to the grey 200.
  for (int x = 0; x < 6; ++x) grey.Row(1)[x] = std::uint8_t(40 * x);
  ASSERT_EQ(SaveDibAsImage(Path("grey.pcx"), grey, 75), 0);
  ASSERT_EQ(LoadImageByExtension(Path("grey.pcx"), img), 0);
  EXPECT_EQ(img.Bits(), 8);
  EXPECT_EQ(img.dib.GetPixel(5, 1), RGB(200, 200, 200));
}

TEST_F(DibFiles, WriterOptions) {
  const Dib pic = Picture(64, 48);
  // JPEG quality: the option when above 5, else 75.
  ASSERT_EQ(SaveDibAsImage(Path("q75.jpg"), pic, 75), 0);
  ASSERT_EQ(SaveDibAsImage(Path("q3.jpg"), pic, 3), 0);
  ASSERT_EQ(SaveDibAsImage(Path("q90.jpg"), pic, 90), 0);
  EXPECT_EQ(ReadAll(Path("q3.jpg")), ReadAll(Path("q75.jpg")));
  EXPECT_NE(ReadAll(Path("q90.jpg")), ReadAll(Path("q75.jpg")));
  // TIFF: option 1..4 passed on, anything else 4.
  struct Tif {
    int option, compression;
  } tifs[] = {{75, COMPRESSION_LZW},
              {2, COMPRESSION_PACKBITS},
              {1, COMPRESSION_NONE},
              {3, COMPRESSION_ADOBE_DEFLATE}};
  for (const Tif& t : tifs) {
    ASSERT_EQ(SaveDibAsImage(Path("o.tif"), pic, t.option), 0);
    // The file is opened with libtiff itself, so the compression tag is checked independently of
    // the kit's own reader.
    TIFF* tif = TIFFOpen(Path("o.tif").c_str(), "r");
    ASSERT_TRUE(tif);
    std::uint16_t comp = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &comp);
    TIFFClose(tif);
    EXPECT_EQ(comp, t.compression) << t.option;
  }
  // TGA: option 8 run-length codes, others not; both read back.
  ASSERT_EQ(SaveDibAsImage(Path("raw.tga"), pic, 7), 0);
  ASSERT_EQ(SaveDibAsImage(Path("rle.tga"), pic, 8), 0);
  // Byte 2 of a TGA header is the image type: 2 is plain true colour, 10 the run-length form.
  EXPECT_EQ(ReadAll(Path("raw.tga"))[2], 2);
  EXPECT_EQ(ReadAll(Path("rle.tga"))[2], 10);
  ImageDesc a, b;
  ASSERT_EQ(LoadImageByExtension(Path("rle.tga"), a), 0);
  ASSERT_EQ(LoadImageByExtension(Path("raw.tga"), b), 0);
  // Equal packed bytes mean that header and pixels match, so the coding leaves no trace in the
  // loaded picture.
  EXPECT_EQ(a.dib.Packed(), b.dib.Packed());
  // EPS: a bounding box of the picture's size.
  ASSERT_EQ(SaveDibAsImage(Path("p.eps"), pic, 75), 0);
  const std::vector<std::uint8_t> eps = ReadAll(Path("p.eps"));
  const std::string head(eps.begin(), eps.begin() + 60);
  EXPECT_EQ(head.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 64 48\n", 0), 0u);
}

TEST(ImageKitBuffers, AllocationCopyAndCrop) {
  ImageDesc img;
  // Each side is raised to at least 16. An oversized request returns its code but still leaves a
  // usable buffer of 512 x 480, as the checks after it show.
  EXPECT_EQ(AllocImageBuffer(img, 10, 5, 24), 0);
  EXPECT_EQ(img.Width(), 16);
  EXPECT_EQ(img.Height(), 16);
  EXPECT_EQ(AllocImageBuffer(img, 100000, 100000, 24), kImgTooLarge);
  EXPECT_EQ(img.Width(), 512);
  EXPECT_EQ(img.Height(), 480);
  ImageDesc big = ImageFromDib(Picture(40, 40));
  // Both ends of the area belong to it, so columns 10 to 19 give 19 - 10 + 1 = 10.
  big.stx = 10;
  big.sty = 20;
  big.endx = 19;
  big.endy = 29;
  const Dib crop = CropImageToDib(big);
  ASSERT_EQ(crop.Width(), 10);
  ASSERT_EQ(crop.Height(), 10);
  EXPECT_EQ(crop.GetPixel(0, 0), big.dib.GetPixel(10, 20));
  EXPECT_EQ(crop.GetPixel(9, 9), big.dib.GetPixel(19, 29));
  // Column 40 is one past the last, 39. An area that leaves the picture gives an empty result and
  // is not trimmed to fit.
  big.endx = 40;
  EXPECT_TRUE(CropImageToDib(big).IsEmpty());
}

TEST(ImageKitDecoders, DamagedFilesGiveCodesNotCrashes) {
  // Headers that promise more than the bytes hold.
  std::vector<std::uint8_t> tga(18, 0);
  tga[2] = 10;               // run-length true colour
  tga[12] = tga[13] = 0xFF;  // 65535 wide
  tga[14] = tga[15] = 0xFF;  // 65535 high
  tga[16] = 24;
  Dib out;
  // Eighteen bytes promise 65535 x 65535 pixels of 3 bytes, nearly 13 GB, so the decoder has to
  // refuse with a negative code.
  EXPECT_LT(DecodeTga(tga.data(), tga.size(), out), 0);
  std::vector<std::uint8_t> pcx(128, 0);
  pcx[0] = 10;
  pcx[2] = 1;
  pcx[3] = 8;
  // The largest coordinates are 65535, which makes the picture 65536 wide, yet the line length set
  // below is 256 bytes and no pixel data follows the header.
  pcx[8] = pcx[9] = pcx[10] = pcx[11] = 0xFF;
  pcx[65] = 3;
  pcx[66] = 0;
  pcx[67] = 1;
  EXPECT_LT(DecodePcx(pcx.data(), pcx.size(), out), 0);
  // A valid TIFF signature points to a directory at offset 8 that has no entries, so the start
  // looks right but describes no picture.
  const std::uint8_t notTiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  EXPECT_LT(DecodeTiff(notTiff, sizeof notTiff, out), 0);
  EXPECT_LT(DecodeQt(notTiff, sizeof notTiff, "png", out), 0);
  // All four decoders were given this same Dib, so none of them may leave a partial picture
  // behind.
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
