// Page templates and attached items of geo objects read from text maps: the
// "[FORM]" line names the template every object's page is filled from, and
// an object's "[LL" lines are the items of its page. Both survive writing
// and reading back (numbers in the C locale whatever the user's locale),
// and the page set made from a read object lists the items.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../comma_locale.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"

namespace {

std::string TmPagesRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TmPagesWrite(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

const char* const kTmPagesMap =
    "[GEO_OBJ_FILE_VER1.0]\n"
    "Field sites\n"
    "TAGS=4\n"
    "00 P. Pos\n"
    "01 N. Dip\n"
    "02 S. Name\n"
    "03 SL Links\n"
    "[FORM]\n"
    "forms/site.htm\n"
    "[DATA-LARGE]\n"
    "[00]\t139.5 35.25\n"
    "[01]\t12.5\n"
    "[02]\tOutcrop \"A\" <b>\n"
    "[LL]\tFirst photo@photos/a.jpg\n"
    "[LL]\thttp://example.org/b.jpg@@Photo on the web @ noon\n"
    "[LL]\tnotes.pdf\n"
    "\n"
    "[00]\t140 36\n"
    "[01]\t3\n"
    "[02]\tNo links\n"
    "\n";

struct TmPagesItem {
  const char* file;
  const char* description;
};

void TmPagesExpectItems(const QZ_GeoObj& o, std::initializer_list<TmPagesItem> want) {
  const std::vector<QZ_GeoObjItem> got = o.Items();
  ASSERT_EQ(got.size(), want.size());
  std::size_t i = 0;
  for (const TmPagesItem& w : want) {
    EXPECT_EQ(got[i].file, w.file) << "item " << i;
    EXPECT_EQ(got[i].description, w.description) << "item " << i;
    ++i;
  }
}

}  // namespace

TEST(TextMapPages, TemplateAndItemsReadWriteBackAndFillThePageSet) {
  LV_REQUIRE_COMMA_LOCALE(comma);
  platform::MessageRecorder quiet;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string d = tmp.path().toStdString() + "/";
  std::filesystem::create_directories(d + "forms");
  std::filesystem::create_directories(d + "copy");
  TmPagesWrite(d + "forms/site.htm",
               "<HTML><HEAD><TITLE>Site</TITLE></HEAD><BODY><TABLE>\n"
               "<TR><TD>Where</TD><TD>[@@00]</TD></TR>\n"
               "<TR><TD>Dip</TD><TD>[@@01]</TD></TR>\n"
               "<TR><TD>Name</TD><TD>[@@02]</TD></TR>\n"
               "</TABLE></BODY></HTML>\n");
  TmPagesWrite(d + "sites.txt", kTmPagesMap);

  QZ_Gmap layer(d + "sites.txt");
  ASSERT_EQ(layer.ReadFile(0), 1) << layer.LastError();
  ASSERT_EQ(layer.GetObjectCount(), 2);
  const QZ_GeoObj& a = *layer.GetObjectAt(0);
  EXPECT_EQ(a.GetTemplatePath(), d + "forms/site.htm");
  EXPECT_EQ(layer.GetObjectAt(1)->GetTemplatePath(), d + "forms/site.htm");
  TmPagesExpectItems(a, {{"photos/a.jpg", "First photo"},
                         {"http://example.org/b.jpg", "Photo on the web @ noon"},
                         {"notes.pdf", "notes.pdf"}});
  TmPagesExpectItems(*layer.GetObjectAt(1), {});

  // Items given by code go to the file too; a line end inside a text
  // becomes a blank so that the item stays one line.
  layer.GetObjectAt(1)->AddItem("maps/old sheet.tif", "Old\nsheet");
  layer.GetObjectAt(1)->AddItem("https://example.org/x.html", "Site @ web");

  // Written into another folder: the template is named relative to it.
  ASSERT_EQ(layer.WriteFile(d + "copy/sites.txt"), 1);
  const std::string written = TmPagesRead(d + "copy/sites.txt");
  EXPECT_NE(written.find("[FORM]\n../forms/site.htm\n"), std::string::npos) << written;
  EXPECT_NE(written.find("12.5"), std::string::npos) << "the C locale's point";
  EXPECT_EQ(written.find("12,5"), std::string::npos);
  QZ_Gmap again(d + "copy/sites.txt");
  ASSERT_EQ(again.ReadFile(0), 1) << again.LastError();
  ASSERT_EQ(again.GetObjectCount(), 2);
  EXPECT_EQ(std::filesystem::weakly_canonical(again.GetObjectAt(0)->GetTemplatePath()),
            std::filesystem::weakly_canonical(d + "forms/site.htm"));
  TmPagesExpectItems(*again.GetObjectAt(0),
                     {{"photos/a.jpg", "First photo"},
                      {"http://example.org/b.jpg", "Photo on the web @ noon"},
                      {"notes.pdf", "notes.pdf"}});
  TmPagesExpectItems(*again.GetObjectAt(1), {{"maps/old sheet.tif", "Old sheet"},
                                             {"https://example.org/x.html", "Site @ web"}});
  EXPECT_EQ(again.GetObjectAt(0)->GetText(), a.GetText());
  EXPECT_FLOAT_EQ(again.GetObjectAt(0)->values[0], 12.5f);

  // The read object's page set: the filled template with its link row, and
  // the information page with the items last first, local ones completed
  // with the template's folder, markup of the map shown as text.
  ASSERT_EQ(a.WriteHtmlPage(d + "gmap00.htm", 0), 1);
  const std::string page = TmPagesRead(d + "gmap00.htm");
  EXPECT_NE(page.find("139.5000,  35.2500"), std::string::npos) << page;
  EXPECT_NE(page.find("12.5000"), std::string::npos) << page;
  EXPECT_NE(page.find("Outcrop&#32;&quot;A&quot;&#32;&lt;b&gt;"), std::string::npos) << page;
  EXPECT_NE(page.find("show full information in a new window"), std::string::npos);
  const std::string info = TmPagesRead(d + "gmap02.htm");
  const std::size_t notes = info.find(d + "forms/notes.pdf"),
                    web = info.find("http://example.org/b.jpg"),
                    photo = info.find(d + "forms/photos/a.jpg");
  ASSERT_NE(notes, std::string::npos) << info;
  ASSERT_NE(web, std::string::npos) << info;
  ASSERT_NE(photo, std::string::npos) << info;
  EXPECT_LT(notes, web);
  EXPECT_LT(web, photo);
  EXPECT_NE(info.find("First photo"), std::string::npos);
  EXPECT_NE(TmPagesRead(d + "gmap01.htm").find("SRC=\"gmap02.htm\""), std::string::npos);

  // An object without items and with its template gets the one page.
  ASSERT_EQ(again.GetObjectAt(0)->WriteHtmlPage(d + "b00.htm", 1), 1);
}

// A form named by a web address is kept as the address (read as text when
// a page is made); a form that is a program is no template: no page, so
// the map's click falls back to the objects' texts; more link lines than a
// page can show are passed over with a message.
TEST(TextMapPages, WebFormsProgramsAndOverlongLinkLists) {
  platform::MessageRecorder quiet;
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const std::string d = tmp.path().toStdString() + "/";
  std::string web = kTmPagesMap;
  web.replace(web.find("forms/site.htm"), 14, "https://example.org/forms/site.htm");
  TmPagesWrite(d + "web.txt", web);
  QZ_Gmap w(d + "web.txt");
  ASSERT_EQ(w.ReadFile(0), 1) << w.LastError();
  EXPECT_EQ(w.GetObjectAt(0)->GetTemplatePath(), "https://example.org/forms/site.htm");
  ASSERT_EQ(w.WriteFile(d + "web2.txt"), 1);
  EXPECT_NE(TmPagesRead(d + "web2.txt").find("[FORM]\nhttps://example.org/forms/site.htm\n"),
            std::string::npos);

  std::string prog = kTmPagesMap;
  prog.replace(prog.find("forms/site.htm"), 14, "bin/viewer.exe");
  TmPagesWrite(d + "prog.txt", prog);
  QZ_Gmap p(d + "prog.txt");
  ASSERT_EQ(p.ReadFile(0), 1);
  EXPECT_EQ(p.GetObjectAt(1)->WriteHtmlPage(d + "p00.htm", 0), 0);
  EXPECT_FALSE(std::filesystem::exists(d + "p00.htm"));

  std::string many = kTmPagesMap;
  std::string lines;
  for (int i = 0; i < 1500; ++i) lines += "[LL]\tphoto " + std::to_string(i) + "@p.jpg\n";
  many.insert(many.find("[LL]\tnotes.pdf\n"), lines);
  TmPagesWrite(d + "many.txt", many);
  QZ_Gmap m(d + "many.txt");
  ASSERT_EQ(m.ReadFile(0), 1);
  ASSERT_EQ(m.GetObjectCount(), 2);
  EXPECT_EQ(m.GetObjectAt(0)->Items().size(), 1024u);
  EXPECT_EQ(m.GetObjectAt(1)->GetText(), "No links");
}
