// "Index photoes in a folder": thumbnails of a folder's pictures and the
// two-frame index page that shows them, opened in the map frame's HTML pane.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSplitter>
#include <QString>
#include <algorithm>
#include <string>

#include "app/LunaveApp.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapUtilities.h"
#include "platform/AtomicFile.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/ImageKit.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/StrFormat.h"
#include "platform/ui/View.h"

namespace {

// Makes thumbnails of a folder's JPG and PNG pictures and two pages to browse them. IndexPhotos
// asks for the folder and has WriteHtmlFrameset do the work, then shows the menu page in the HTML
// pane. The fixed frameset page is written first; the menu text grows with each thumbnail saved
// and is written last. In a browser, the menu's script writes the clicked picture into one frame
// and opens a text file of the same name in the other. Pictures are chosen by the ending of their
// name, in upper or lower case.
bool IsIndexedPicture(const QString& name) {
  const QString n = name.toLower();
  return n.endsWith(".jpg") || n.endsWith(".png");
}

// The menu page's head: the picture loader and the width choice.
const char* const kMenuHead[] = {
    "<HTML>",
    "<HEAD>",
    "<TITLE>Menu</TITLE>",
    "<script language=\"JavaScript1.2\">",
    "<!--",
    "var doc_img = parent.frm_img.document;",
    "var imgW = 0;",
    "var ldFile=\"\"; ",
    "function newWidth(w)",
    "{",
    "  imgW = w;",
    "  if(ldFile != \"\") loadImg(ldFile);",
    "}",
    "function loadTxt(file){",
    "  var l = file.indexOf(\".\", 2);",
    "  file  = file.substring(0, l) + \".txt\";",
    "  window.open(file, \"frm_txt\");",
    "}",
    "function loadImg(file){",
    "  doc_img.open();",
    "  doc_img.write(\"<HTML><HEAD><TITLE>\"+file+\"</TITLE></HEAD>\");",
    "  if (imgW<=0) {",
    "    doc_img.write(\"<IMG SRC=\" + file +\" width=100% alt=\\\"\"+ file + \"\\\">\");",
    "  }else{",
    "    doc_img.write(\"<IMG SRC=\" + file +\" width=\" + imgW + \" alt=\\\"\"+ file + "
    "\"\\\">\"); ",
    "  }",
    "  doc_img.write(\"<br>\"+file);",
    "  doc_img.write(\"</BODY>\");",
    "  doc_img.write(\"</HTML>\");",
    "  ldFile=file;",
    "  loadTxt(file);",
    "}",
    "// End -->",
    "</script>",
    "</HEAD>",
    "<BODY>",
    "<FORM>",
    "      Width:",
    "      <SELECT NAME=\"s2\" onChange=newWidth(s2.value)>",
    "      <OPTION VALUE=\"100%\">100%",
    "      <OPTION VALUE=\"200\">240",
    "      <OPTION VALUE=\"300\">320",
    "      <OPTION VALUE=\"400\">480",
    "      <OPTION VALUE=\"600\">640",
    "      <OPTION VALUE=\"800\">800",
    "      <OPTION VALUE=\"1000\">1000",
    "  </FORM>",
    "<TABLE BORDER=0 ALIGN=CENTER CELLPADDING=0 CELLSPACING=1>",
};

// The names frm_img and frm_txt must match those in the menu page's script, which finds its
// targets by them.
const char* const kIndexPage[] = {
    "<HTML>",
    "<HEAD>",
    "<TITLE>Photos</TITLE>",
    "</HEAD>",
    "<FRAMESET COLS=240,*>",
    "  <FRAME NAME=menu SRC=Menu.htm SCROLLING=AUTO>",
    "  <FRAMESET ROWS=90%,*>",
    "    <FRAME NAME=\"frm_img\" SCROLLING=AUTO>",
    "    <FRAME NAME=\"frm_txt\" SCROLLING=AUTO>",
    "  </FRAMESET>",
    "</FRAMESET>",
    "</HTML>",
};

}  // namespace

// Percent-encodes each byte outside the listed characters, so "a b.jpg" becomes "a%20b.jpg".
// Quotes, spaces and angle brackets are encoded too, which the menu needs because it puts the
// result into an unquoted attribute.
std::string map_util::PageEscape(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '.' || c == '_' || c == '-' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      // The high half of the byte comes first: a space, 0x20, gives '2' and '0'. As c is unsigned,
      // both indexes stay within 0 to 15.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Returns the number of thumbnails saved, or 0 when the folder cannot be read or the index page
// cannot be written. The folder must end with a slash, because file names are appended to it
// directly.
int map_util::WriteHtmlFrameset(const PhotoIndexRecord& record) {
  const std::string& folder = record.folder;
  const std::string& prefix = record.prefix;
  const int boxW = record.boxW, boxH = record.boxH;
  const bool percent = record.percent, writePages = record.writePages;
  QDir dir(QString::fromStdString(folder));
  if (folder.empty() || !dir.exists() || !dir.isReadable()) return 0;
  // Listed before any thumbnail is written, so this run's own output is not among the entries. The
  // name order is also the order of the menu.
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  if (writePages) {
    std::string page;
    for (const char* line : kIndexPage) page += std::string(line) + "\r\n";
    // Done before the slow part: if the folder takes no files, no picture is loaded at all.
    if (!platform::WriteFileAtomically(folder + kPhotoIndexPage, page)) {
      platform::Log(platform::LogLevel::Error, "Cannot write %s%s", folder.c_str(),
                    kPhotoIndexPage);
      return 0;
    }
  }
  std::string menu;
  for (const char* line : kMenuHead) menu += std::string(line) + "\r\n";
  // count is the total of saved thumbnails, cells the number of filled cells in the open table
  // row.
  int count = 0, cells = 0;
  for (const QFileInfo& e : entries) {
    const std::string name = e.fileName().toStdString();
    // Thumbnails (and any name that looks like one) are no sources.
    if (name.find("s_") != std::string::npos || !IsIndexedPicture(e.fileName())) continue;
    platform::ImageDesc picture;
    // Zero is success. A picture that cannot be read is logged and skipped, and the rest are still
    // indexed.
    if (platform::LoadImageByExtension(folder + name, picture) != 0 || picture.IsEmpty()) {
      platform::Log(platform::LogLevel::Warning, "%s%s is no readable picture: not indexed",
                    folder.c_str(), name.c_str());
      continue;
    }
    const int w = picture.Width(), h = picture.Height();
    int tw, th;
    // As percentages the two box values scale each side on its own, so different values change the
    // proportions.
    if (percent) {
      tw = w * boxW / 100;
      th = h * boxH / 100;
    } else {
      // The smaller ratio makes both sides fit: 4000 x 3000 in a box of 200 x 200 gives k = 0.05
      // and 200 x 150. Pictures smaller than the box are enlarged.
      const double k = std::min(double(boxW) / w, double(boxH) / h);
      tw = int(w * k);
      th = int(h * k);
    }
    // A very flat picture can round down to 0: a height of 10 at k = 0.05 gives 0.5, cut to 0.
    // Scaling to 0 would yield a null image.
    tw = std::max(1, tw);
    th = std::max(1, th);
    const QImage small =
        picture.dib.ToImage().scaled(tw, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Only the small image is needed from here on, so the full-size one is released before the
    // thumbnail is encoded.
    picture.Free();
    const std::string thumb = folder + prefix + name;
    if (small.isNull() ||
        platform::SaveImageByExtension(
            thumb, platform::ImageFromDib(platform::Dib::FromImage(small)), 75) != 0) {
      platform::Log(platform::LogLevel::Warning, "Cannot write the thumbnail %s", thumb.c_str());
      // Without a thumbnail the picture gets neither a count nor a cell, so the menu has no entry
      // for it.
      continue;
    }
    ++count;
    if (writePages) {
      if (cells == 0) menu += " <TR>\r\n";
      // The image source is the thumbnail with its folder, while the click passes the picture's
      // bare name. Escaping turns a quote into %22, so it cannot end the script's argument early.
      menu += "  <TD><image src=" + PageEscape(thumb) + " onMouseDown=loadImg(\"" +
              PageEscape(name) + "\")></TD>\r\n";
      // Two cells fill a row: five pictures give rows of two, two and one.
      if (++cells == 2) {
        menu += " </TR>\r\n";
        cells = 0;
      }
    }
  }
  if (writePages) {
    // An odd number of pictures leaves one cell open; an empty cell completes the row.
    if (cells == 1) menu += "  <TD> </TD>\r\n </TR>\r\n";
    menu += "</BODY>\r\n</HTML>\r\n";
    if (!platform::WriteFileAtomically(folder + kPhotoMenuPage, menu))
      platform::Log(platform::LogLevel::Error, "Cannot write %s%s", folder.c_str(), kPhotoMenuPage);
  }
  return count;
}

void CGmapFrame::AddPhotoCommands() {
  OnCommand(ID_MAP_PHOTO_INDEX, [this] { IndexPhotos(); });
}

void CGmapFrame::IndexPhotos() {
  OpenReference(CLunaveApp::WebBaseAddress() + "xyz2lem_j.htm", 0);
  if (right_ && right_->count() >= 2) {
    const QList<int> sizes = right_->sizes();
    const int t = sizes.value(0) + sizes.value(1);
    // The lower pane gets the remainder, so the sum is kept in spite of the integer division: 502
    // gives 100 and 402.
    right_->setSizes({t / 5, t - t / 5});
  }
  std::string folder = platform::FileDialog::AskFolder("Select a folder");
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  int n = 0;
  {
    // The inner block ends the wait cursor as soon as the indexing is done. The record's fields
    // other than the folder keep their defaults.
    platform::WaitCursor wait;
    map_util::PhotoIndexRecord record;
    record.folder = folder;
    n = map_util::WriteHtmlFrameset(record);
  }
  if (n <= 0) {
    ShowStatusText("No photo was indexed in " + folder, 0);
    return;
  }
  // The pane gets the menu page itself; the status text names the frameset page instead.
  if (platform::WebView* pane = GetHtmlPane(1)) pane->Navigate(folder + map_util::kPhotoMenuPage);
  ShowStatusText(platform::StrFormat("%d photos indexed in %s%s", n, folder.c_str(),
                                     map_util::kPhotoIndexPage),
                 0);
}
