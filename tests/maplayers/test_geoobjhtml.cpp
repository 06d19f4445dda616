// The HTML pages of map objects: templates filled with positions, values
// and description pieces, pages of linked files, the page set of objects
// with attached items; texts holding quotes and markup stay text (HTML's
// own parser, xmllint, reads the pages), and relative links resolve.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maplayers/GeoObj.h"
#include "platform/DC.h"
#include "platform/Dib.h"

namespace {

struct HtmDir {
  QTemporaryDir dir;
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
};

std::string HtmRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// xmllint's HTML parser over the page: its exit code and the XPath result.
int HtmXpath(const std::string& page, const std::string& xpath, std::string* out) {
  QProcess p;
  p.start("xmllint", QStringList{"--html", "--nowarning", "--xpath", QString::fromStdString(xpath),
                                 QString::fromStdString(page)});
  if (!p.waitForFinished(20000)) return -1;
  if (out) {
    *out = p.readAllStandardOutput().toStdString();
    if (!out->empty() && out->back() == '\n') out->pop_back();
  }
  return p.exitCode();
}

const char* const kHostile = "He said \"<script>alert('x')</script>\" & left' onload='alert(1)";

}  // namespace

// Values 12 and 3.5 fill as "12" and "3.5000" padded with blanks; the
// position fills [@@00]; a picture piece gets the template's folder, a web
// piece stays as it is; a piece of the wrong scheme becomes a local name.
TEST(GeoObjHtml, TemplateFilling) {
  HtmDir d;
  d.Write("pic.jpg", "jpeg");
  const std::string tpl = d.Write(
      "site.htm",
      "<HTML><HEAD></HEAD><BODY>[@@00]|[@@01]|[@@02]|<IMG SRC=[@@03*><A HREF=\"[@@04*\">w</A>"
      "<A HREF=\"[@@05*\">j</A><P>[@@06]</P></BODY></HTML>");
  QZ_GeoObj o(std::string("pic.jpg\thttp://example.org/a?b=1&c=2\tjavascript:alert('http')\t") +
              kHostile);
  o.SetPosition(139.5f, 35.25f);
  const float v[] = {12.0f, 3.5f};
  o.SetValues(v, 2);
  o.SetTemplatePath(tpl);
  ASSERT_EQ(o.WriteHtmlPage(d.Path("gmap00.htm"), 0), 1);
  const std::string page = HtmRead(d.Path("gmap00.htm"));
  EXPECT_NE(page.find("139.5000,  35.2500|12      |3.5000      |"), std::string::npos) << page;
  EXPECT_NE(page.find("<IMG SRC=" + d.Path("pic.jpg") + ">"), std::string::npos) << page;
  EXPECT_NE(page.find("HREF=\"http://example.org/a?b=1&amp;c=2\""), std::string::npos);
  EXPECT_NE(page.find("HREF=\"" + d.Path("javascript:alert(%27http%27)\"")), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // The relative link resolves to the picture beside the template.
  std::string src;
  ASSERT_EQ(HtmXpath(d.Path("gmap00.htm"), "string(//img/@src)", &src), 0);
  EXPECT_EQ(HtmRead(src), "jpeg");
  std::string text;
  ASSERT_EQ(HtmXpath(d.Path("gmap00.htm"), "string(//p)", &text), 0);
  EXPECT_EQ(text, kHostile);
  // An export links with "../".
  ASSERT_EQ(o.WriteHtmlPage(d.Path("00001.htm"), 1), 1);
  EXPECT_NE(HtmRead(d.Path("00001.htm")).find("<IMG SRC=../pic.jpg>"), std::string::npos);
  // No template: the description as text; a template that is no page: 0.
  QZ_GeoObj plain(kHostile);
  ASSERT_EQ(plain.WriteHtmlPage(d.Path("plain.htm"), 0), 1);
  EXPECT_EQ(HtmXpath(d.Path("plain.htm"), "count(//script)", &text), 0);
  EXPECT_EQ(text, "0");
  ASSERT_EQ(HtmXpath(d.Path("plain.htm"), "string(//body)", &text), 0);
  EXPECT_NE(text.find(kHostile), std::string::npos);
  plain.SetTemplatePath(d.Path("pic.jpg"));
  EXPECT_EQ(plain.WriteHtmlPage(d.Path("none.htm"), 0), 0);
  plain.SetTemplatePath(d.Path("missing.htm"));
  EXPECT_EQ(plain.WriteHtmlPage(d.Path("none.htm"), 0), 0);
}

// "@" descriptions list the linked file, or the files of the patterns of
// the chain (each later match before the first name that sorts lower); a pattern of no match ends
// the list, and none at all gives no page.
TEST(GeoObjHtml, LinkedFiles) {
  HtmDir d;
  for (const char* n : {"a1.txt", "a3.txt", "a2.txt", "b1.dat", "x\"y.txt"}) d.Write(n, "x");
  QZ_GeoObj first("@files"), second("@more"), third("@none");
  first.SetLinkPath(d.Path("a*.txt"));
  second.SetLinkPath(d.Path("*.dat"));
  third.SetLinkPath(d.Path("*.none"));
  first.SetNext(&second);
  second.SetNext(&third);
  std::vector<std::string> names;
  EXPECT_EQ(first.ListLinkedFiles(names), 4);
  EXPECT_EQ(names, (std::vector<std::string>{"a3.txt", "a2.txt", "a1.txt", "b1.dat"}));
  ASSERT_EQ(first.WriteHtmlPage(d.Path("gmap00.htm"), 0), 1);
  std::string hrefs;
  ASSERT_EQ(HtmXpath(d.Path("gmap00.htm"), "count(//a[@href])", &hrefs), 0);
  EXPECT_EQ(hrefs, "4");
  ASSERT_EQ(HtmXpath(d.Path("gmap00.htm"), "string(//a[1]/@href)", &hrefs), 0);
  EXPECT_EQ(hrefs, d.Path("a3.txt"));
  EXPECT_EQ(third.WriteHtmlPage(d.Path("none.htm"), 0), 0);

  QZ_GeoObj one("@one");
  one.SetLinkPath(d.Path("x\"y.txt"));
  ASSERT_EQ(one.WriteHtmlPage(d.Path("one.htm"), 0), 1);
  ASSERT_EQ(HtmXpath(d.Path("one.htm"), "string(//a/@href)", &hrefs), 0);
  EXPECT_EQ(hrefs, d.Path("x%22y.txt"));
}

// An object with three attached items: the page with its link row, the
// frameset and the information page, whose rows list the items third,
// second, first; pictures load through the script with their names as
// inert strings, other items link into the picture frame.
TEST(GeoObjHtml, PageSetOfAttachedItems) {
  HtmDir d;
  const std::string tpl =
      d.Write("site.htm",
              "<HTML><HEAD><TITLE>t</TITLE></HEAD><BODY><TABLE><TR><TD>[@@01]</TD></TR>"
              "</TABLE></BODY></HTML>");
  QZ_GeoObj o(kHostile);
  o.SetTemplatePath(tpl);
  o.AddItem("first.jpg", "one");
  o.AddItem("notes \"2\".pdf", "two <b>");
  o.AddItem("x\");alert(1);(\".png", kHostile);
  ASSERT_EQ(o.WriteHtmlPage(d.Path("gmap00.htm"), 0), 1);
  const std::string info = HtmRead(d.Path("gmap02.htm"));
  const std::size_t third = info.find("alert(1)"), second = info.find("two &lt;b&gt;"),
                    first = info.find("first.jpg");
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(third, second);
  EXPECT_LT(second, first);
  std::string got;
  ASSERT_EQ(HtmXpath(d.Path("gmap02.htm"), "count(//script)", &got), 0);
  EXPECT_EQ(got, "1");
  ASSERT_EQ(HtmXpath(d.Path("gmap02.htm"), "count(//button[@onmousedown])", &got), 0);
  EXPECT_EQ(got, "2");
  // Every handler is one call with one string literal.
  for (int i : {1, 2}) {
    ASSERT_EQ(HtmXpath(d.Path("gmap02.htm"),
                       "string((//button)[" + std::to_string(i) + "]/@onmousedown)", &got),
              0);
    ASSERT_GE(got.size(), 11u);
    EXPECT_EQ(got.substr(0, 9), "loadImg(\"");
    EXPECT_EQ(got.substr(got.size() - 2), "\")");
    EXPECT_EQ(got.substr(9, got.size() - 11).find_first_of("\"'<>"), std::string::npos) << got;
  }
  ASSERT_EQ(HtmXpath(d.Path("gmap02.htm"), "string(//a[@target='picture']/@href)", &got), 0);
  EXPECT_EQ(got, d.Path("notes%20%222%22.pdf"));
  const std::string page = HtmRead(d.Path("gmap00.htm"));
  EXPECT_NE(page.find("<a href=\"" + d.Path("gmap01.htm") + "\" target=\"new\">"),
            std::string::npos);
  EXPECT_NE(HtmRead(d.Path("gmap01.htm")).find("<FRAME NAME=\"info\" SRC=\"gmap02.htm\""),
            std::string::npos);
  ASSERT_EQ(HtmXpath(d.Path("gmap01.htm"), "count(//frame)", &got), 0);
  EXPECT_EQ(got, "2");
  // Without a template no page set.
  QZ_GeoObj bare("x");
  bare.AddItem("a.jpg", "a");
  EXPECT_EQ(bare.WriteHtmlPage(d.Path("b00.htm"), 0), 0);
}

// A picture file painted over a rectangle fills it; a missing or damaged
// file draws nothing.
TEST(GeoObjHtml, DrawImageFile) {
  static int argc = 1;
  static char name[] = "test_geoobjhtml";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
  HtmDir d;
  platform::Dib red = platform::Dib::Create(4, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) red.SetPixel(x, y, platform::RGB(255, 0, 0));
  ASSERT_TRUE(platform::SaveDibToPath(red, d.Path("red.bmp")));
  d.Write("bad.bmp", "BM not a picture");
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    platform::DC dc(&image);
    DrawImageFile(dc, d.Path("red.bmp"), 10, 5, 30, 25);
    DrawImageFile(dc, d.Path("bad.bmp"), 0, 0, 40, 30);
    DrawImageFile(dc, d.Path("missing.png"), 0, 0, 40, 30);
  }
  EXPECT_EQ(image.pixel(20, 15) & 0xffffff, 0xff0000u);
  EXPECT_EQ(image.pixel(11, 6) & 0xffffff, 0xff0000u);
  EXPECT_EQ(image.pixel(5, 5) & 0xffffff, 0xffffffu);
  EXPECT_EQ(image.pixel(35, 28) & 0xffffff, 0xffffffu);
}
