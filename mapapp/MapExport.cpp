// The map document's exports of what the user sees: the shown picture as an
// image file (GIF through the base image's palette), its line raster for the
// picture analyses, the static HTML pages of the map with a clickable image
// map, and the Coulomb project template that the main program opens.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/Palette.h"
#include "core/Tokens.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapExport.h"
#include "mapapp/MapFile.h"
#include "maplayers/Dem.h"
#include "maplayers/GeoObj.h"
#include "maplayers/GeoPal.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/Dib.h"
#include "platform/ImageKit.h"
#include "platform/JobControl.h"
#include "platform/Log.h"
#include "platform/StrFormat.h"

namespace {

bool MapExportEndsWith(const std::string& s, const std::string& tail) {
  return EndsWithNoCase(s, tail);
}

// The result keeps its trailing separator and is empty for a bare name, so folder + file name
// gives back the path. Callers rely on this when they join strings without adding a slash. Both
// "/" and "\" count as separators, since links may hold either.
std::string MapExportFolder(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string MapExportFileName(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// A link target as a URL path: bytes outside the unreserved set and "/" are
// percent-encoded (web addresses keep their own form, quotes escaped).
std::string MapExportUrl(const std::string& link) {
  const std::string lower = LowerAscii(link.substr(0, 8));
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0)
    return platform::XmlEscape(link);
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  // The byte is taken as unsigned char because isalnum needs a non-negative value and the shift
  // below must give an index from 0 to 15. A space (0x20) becomes "%20" and the UTF-8 byte 0xE3
  // becomes "%E3". Quotes, "#" and "?" are encoded too, so the result can stand inside a quoted
  // attribute and is not cut at a fragment or query mark.
  for (unsigned char c : link) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += char(c);
    } else if (c == '\\') {
      out += '/';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Writes the text through an AtomicFile, where Open, Write and Commit must all succeed. A failure
// goes to the log as a warning and not to the user, so the caller has to act on the false result.
bool MapExportWrite(const std::string& path, const std::string& text, const char* mode = "w") {
  platform::AtomicFile f;
  if (!f.Open(path, mode) || !f.Write(text) || !f.Commit()) {
    platform::LogText(platform::LogLevel::Warning,
                      path + ": could not be written" +
                          (f.Error().empty() ? std::string() : " (" + f.Error() + ")"));
    return false;
  }
  return true;
}

// The shown picture as a 24-bit packed DIB.
platform::Dib MapExportDib(const QImage& picture) {
  if (picture.isNull()) return {};
  return platform::Dib::FromImage(picture);
}

// The picture as the JPEG that SavePicture writes (quality 75), in memory.
std::string MapExportJpeg(const QImage& picture) {
  // The picture passes through the same 24-bit DIB that SavePicture uses before it is encoded. An
  // empty string means that encoding failed, and ListHtmlPages tests for exactly that.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(75);
  if (!writer.write(MapExportDib(picture).ToImage())) return {};
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// What an object's page shows, copied from the object on the window's thread
// so that the pages can be made on any thread.
struct MapExportPageSource {
  // Plain values with no pointer back to the object, so a page can still be made after the object
  // has changed or gone.
  std::string label, text, linkPath;
  double x = 0, y = 0;
  int linkKind = 0;
};

MapExportPageSource MapExportSourceOf(const QZ_GeoObj& o) {
  MapExportPageSource s;
  s.label = o.GetFieldsText(0);
  s.text = o.GetText();
  s.linkPath = o.GetLinkPath();
  s.x = o.position.x;
  s.y = o.position.y;
  s.linkKind = o.GetLinkKind();
  return s;
}

// The page of an object without a linked file: its label and fields.
std::string MapExportObjectPage(const MapExportPageSource& o, const std::string& layerTitle) {
  std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\" />\n<title>";
  page += platform::XmlEscape(o.label);
  page += "</title>\n</head>\n<body>\n<h1>";
  page += platform::XmlEscape(layerTitle);
  page += "</h1>\n<table border=\"1\" cellpadding=\"2\">\n";
  char buf[96];
  platform::SPrintC(buf, sizeof buf, "%.6f, %.6f", o.x, o.y);
  page += "<tr><td>Position</td><td>" + std::string(buf) + "</td></tr>\n";
  // The fields one per row (tab-separated in the object's text).
  const std::string& text = o.text;
  // Splits the text at tabs and numbers the rows from 1. Empty fields keep their row, so the
  // numbers stay in step with the columns: "a\t\tb" gives three rows with the second empty, and
  // "a\t" gives two, because start may equal the text's size. An empty text gives no row at all.
  std::size_t start = 0;
  int n = 1;
  while (start <= text.size() && !text.empty()) {
    const std::size_t tab = text.find('\t', start);
    const std::string field =
        text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    page += "<tr><td>" + std::to_string(n++) + "</td><td>" + platform::XmlEscape(field) +
            "</td></tr>\n";
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  // The href takes the encoded form of the path, while the visible text shows the path as stored,
  // escaped for markup only. A picture link gets a second row with the image itself, scaled to a
  // width of 320.
  if (o.linkKind > 0 && !o.linkPath.empty()) {
    const std::string url = MapExportUrl(o.linkPath);
    page += "<tr><td>Link</td><td><a href=\"" + url + "\">" + platform::XmlEscape(o.linkPath) +
            "</a></td></tr>\n";
    if (o.linkKind == QZ_GeoObj::kPicture)
      page += "<tr><td></td><td><img src=\"" + url + "\" width=\"320\" alt=\"\" /></td></tr>\n";
  }
  page += "</table>\n</body>\n</html>\n";
  return page;
}

std::string MapExportObjectPage(const QZ_GeoObj& o, const std::string& layerTitle) {
  return MapExportObjectPage(MapExportSourceOf(o), layerTitle);
}

// Whether a file name is one the HTML export writes in its folder.
bool MapExportIsPageName(const std::string& name, const std::string& frameset) {
  if (name == frameset || name == "Menu.htm" || name == "Gmap.htm" || name == "Lobj.htm" ||
      name == "Gmap.jpg")
    return true;
  // Nine characters, five digits and ".htm", such as "00012.htm", which is the form ListHtmlPages
  // gives to the objects' pages. The two must be changed together, or the check for overwritten
  // sources would miss pages.
  return name.size() == 9 && name.compare(5, 4, ".htm") == 0 &&
         std::all_of(name.begin(), name.begin() + 5,
                     [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// A file the map reads that a page of the export in folder D would replace:
// the map file itself, a layer's file or an object's linked file ("" when
// none; else the file and what it is).
std::string MapExportSourceAmongPages(CTerrovaDoc& doc, const std::string& D,
                                      const std::string& frameset) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both sides of the comparison are made canonical, so a relative path or a symbolic link to the
  // same folder still matches. An empty folder stands for the current directory.
  const fs::path folder = fs::weakly_canonical(fs::path(D.empty() ? "." : D), ec);
  if (ec) return {};
  // The name test comes first because it needs no disk access and rules out nearly any ordinary
  // path. After it, the file has to lie directly in the export folder and exist as a regular file,
  // which also drops web addresses and stale links.
  auto clash = [&](const std::string& path) {
    if (path.empty() || !MapExportIsPageName(MapExportFileName(path), frameset)) return false;
    std::error_code e;
    const fs::path file = fs::weakly_canonical(fs::path(path), e);
    return !e && file.parent_path() == folder && fs::is_regular_file(file, e);
  };
  if (clash(doc.GetPathName())) return doc.GetPathName() + " (the map file)";
  const std::string mapFolder = MapExportFolder(doc.GetPathName());
  for (int list = 0; list < CTerrovaDoc::kListCount; ++list)
    for (QZ_MapLayer& entry : doc.Layers(list)) {
      const std::string path = QZ_MapFile::Resolve(mapFolder, entry.path);
      if (clash(path)) return path + " (the file of the layer \"" + entry.title + "\")";
      QZ_Gmap* layer = entry.layer.get();
      // Files of the layers in all lists are checked above; linked files are looked up only in the
      // object maps, the list from which the export makes its pages.
      if (list != CTerrovaDoc::kObjectMaps || !layer) continue;
      for (int i = 0; i < layer->GetObjectCount(); ++i) {
        const QZ_GeoObj* o = layer->GetObjectAt(i);
        if (o && o->GetLinkKind() > 0 && clash(o->GetLinkPath()))
          return o->GetLinkPath() + " (the linked file of \"" + o->GetFieldsText(0) + "\")";
      }
    }
  return {};
}

}  // namespace

// Maps a true-colour picture to an 8-bit one by the nearest palette entry. It returns an empty Dib
// on failure. Only a picture of 8 bits or less sets the error text; for an empty picture, an empty
// palette or a failed creation the text stays as it was, so the caller needs a message of its own.
platform::Dib ConvertDibToPalette(const platform::Dib& picture,
                                  const std::vector<platform::COLORREF>& palette,
                                  std::string* error) {
  if (picture.IsEmpty() || palette.empty()) return {};
  if (picture.BitCount() <= 8) {
    if (error) *error = "Not in true color!!";
    return {};
  }
  // At most 256 entries are used, so that an index fits the one byte of an 8-bit pixel.
  const int w = picture.Width(), h = picture.Height(), n = std::min<int>(256, int(palette.size()));
  platform::Dib out = platform::Dib::Create(w, h, 8);
  if (out.IsEmpty()) return out;
  std::vector<platform::COLORREF> table(palette.begin(), palette.begin() + n);
  platform::ApplyPaletteToDib(out, table);
  const int pixelBytes = picture.BitCount() / 8;
  // Map pictures hold few colours: each colour's nearest entry is found once.
  std::unordered_map<std::uint32_t, std::uint8_t> found;
  // Squared distance in RGB, with COLORREF holding red in its low byte. For a pixel of 200, 200,
  // 200 and a palette of black and white, the distances are 120000 and 9075, so white is taken. On
  // a tie the lower index stays, because only a strictly smaller distance replaces the best one.
  auto nearest = [&](int r, int g, int b) {
    const std::uint32_t key = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
    const auto it = found.find(key);
    if (it != found.end()) return int(it->second);
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < n; ++i) {
      const long dr = long(table[i] & 0xff) - r, dg = long((table[i] >> 8) & 0xff) - g,
                 db = long((table[i] >> 16) & 0xff) - b;
      const long d = dr * dr + dg * dg + db * db;
      if (bestD < 0 || d < bestD) bestD = d, best = i;
    }
    found.emplace(key, std::uint8_t(best));
    return best;
  };
  // DIB pixels lie in the order blue, green, red, so the bytes are passed to nearest in reverse.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = picture.Row(y);
    std::uint8_t* dst = out.Row(y);
    for (int x = 0; x < w; ++x)
      dst[x] = std::uint8_t(
          nearest(src[pixelBytes * x + 2], src[pixelBytes * x + 1], src[pixelBytes * x]));
  }
  return out;
}

// Saves the shown picture in the format of the file name and returns 1, or tells the user why not
// and returns 0. The picture is the one already drawn; nothing is rendered again here.
int CTerrovaDoc::SavePicture(const std::string& path) {
  if (!picture_ || picture_->isNull()) {
    Tell("There is no map picture to save yet: show the map first.");
    return 0;
  }
  // The saver's parameter by the name's last three characters.
  int parameter = 0;
  // The endings differ, so at most one of these tests sets the parameter. A name with another
  // ending goes to the saver with 0.
  if (MapExportEndsWith(path, "tif")) parameter = 4;
  if (MapExportEndsWith(path, "bmp")) parameter = 9;
  if (MapExportEndsWith(path, "jpg")) parameter = 75;
  if (MapExportEndsWith(path, "gif")) parameter = 6;
  const platform::Dib shown = MapExportDib(*picture_);
  platform::Dib saved = shown;
  // Without a base image, or with one whose palette has no entries, the GIF is saved from the
  // 24-bit picture as it is.
  if (MapExportEndsWith(path, "gif") && baseImage_) {
    // The base image's colours when it has a palette of entries.
    const auto* pal = dynamic_cast<const QZ_GeoPal*>(baseImage_->GetPalette());
    const std::vector<platform::COLORREF>* entries = pal ? pal->GetWinPalette() : nullptr;
    if (entries && !entries->empty()) {
      std::string why;
      saved = ConvertDibToPalette(shown, *entries, &why);
      if (saved.IsEmpty()) {
        Tell(why.empty() ? std::string("The picture could not be converted to the palette.") : why);
        return 0;
      }
    }
  }
  const int r = platform::SaveDibAsImage(path, saved, parameter);
  if (r != platform::kImgOk) {
    Tell(path + ": the picture could not be saved (" + platform::ImageResultText(r) + ").");
    return 0;
  }
  return 1;
}

// Makes one byte per pixel: 0 for pure white and 1 for any other colour, so even a nearly white
// pixel counts as line. Width and height are zeroed first and set at the end, so a caller that
// gets an empty raster also gets a size of 0 by 0.
std::vector<std::uint8_t> CTerrovaDoc::MakeLineRaster(int* width, int* height) {
  *width = *height = 0;
  if (!picture_ || picture_->isNull()) return {};
  if (picture_->format() == QImage::Format_Indexed8 || picture_->format() == QImage::Format_Mono ||
      picture_->format() == QImage::Format_MonoLSB) {
    Tell("Not in true color!!");
    return {};
  }
  const QImage img = picture_->convertToFormat(QImage::Format_RGB32);
  const int w = img.width(), h = img.height();
  std::vector<std::uint8_t> raster(std::size_t(w) * std::size_t(h));
  // Bottom row first, as the picture is stored.
  for (int i = 0; i < h; ++i) {
    const auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(h - 1 - i));
    std::uint8_t* out = raster.data() + std::size_t(i) * std::size_t(w);
    for (int x = 0; x < w; ++x) out[x] = (row[x] & 0xffffff) == 0xffffff ? 0 : 1;
  }
  *width = w;
  *height = h;
  return raster;
}

// Works on the text of the paths alone, without touching the disk. From folder "/a/map/" the link
// "/a/data/p.htm" becomes "../data/p.htm". When no relative path exists, for instance between an
// absolute and a relative one, the link comes back whole, with its backslashes turned into
// slashes.
std::string CTerrovaDoc::RelativeLink(const std::string& folder, const std::string& link) {
  namespace fs = std::filesystem;
  std::string f = folder, l = link;
  std::replace(f.begin(), f.end(), '\\', '/');
  std::replace(l.begin(), l.end(), '\\', '/');
  const fs::path rel =
      fs::path(l).lexically_normal().lexically_relative(fs::path(f).lexically_normal());
  return rel.empty() ? l : rel.generic_string();
}

// A listed export: everything the writing needs, owned, so that it runs on
// any thread while the window goes on.
struct CTerrovaDoc::HtmlExport {
  std::string folder, frameset;  // the pages' folder (ending with a separator), the frameset
  std::string frames, map, menu, lobj;
  std::string picture;  // the JPEG when it goes into the set
  // sources, names and layers run in parallel: entry i of each belongs to the same page.
  // ListHtmlPages appends to all three together, and the writer indexes them with one number.
  std::vector<MapExportPageSource> sources;
  std::vector<std::string> names, layerTitles;
  std::vector<int> layers;  // index into layerTitles of each page
};

long CTerrovaDoc::HtmlPageCount(const HtmlExport& pages) { return long(pages.sources.size()); }

// Lists and writes in one call, with no job and therefore no Stop. As false is passed for the
// picture, Gmap.jpg is saved to the folder during the listing, before the set of pages is written.
int CTerrovaDoc::WriteHtmlPages(const std::string& frameset, bool relative,
                                const std::function<void(int* x, int* y)>& pixelOf) {
  const std::shared_ptr<HtmlExport> pages = ListHtmlPages(frameset, relative, pixelOf, false);
  if (!pages) return 0;
  std::string error;
  if (!WriteListedHtmlPages(*pages, nullptr, &error)) {
    Tell(error);
    return 0;
  }
  return 1;
}

// Gathers the pages' texts and the data of the objects' pages, leaving the pages themselves to
// WriteListedHtmlPages. It returns null when nothing should be written; the user has then been
// told why, except when the frameset path has no file name.
std::shared_ptr<CTerrovaDoc::HtmlExport> CTerrovaDoc::ListHtmlPages(
    const std::string& frameset, bool relative, const std::function<void(int* x, int* y)>& pixelOf,
    bool pictureInSet) {
  const std::string D = MapExportFolder(frameset);
  if (MapExportFileName(frameset).empty()) return nullptr;
  // This check has to come before the picture is saved below, because Gmap.jpg is itself one of
  // the names that could replace a file the map reads.
  if (const std::string source = MapExportSourceAmongPages(*this, D, MapExportFileName(frameset));
      !source.empty()) {
    Tell("The HTML pages were not written: a page would replace " + source +
         ". Choose another folder for the pages.");
    return nullptr;
  }
  auto out = std::make_shared<HtmlExport>();
  out->folder = D;
  out->frameset = MapExportFileName(frameset);
  if (pictureInSet) {
    if (!picture_ || picture_->isNull()) {
      Tell("There is no map picture to save yet: show the map first.");
      return nullptr;
    }
    out->picture = MapExportJpeg(*picture_);
    if (out->picture.empty()) {
      Tell(D + "Gmap.jpg: the picture could not be saved (" +
           platform::ImageResultText(platform::kImgTooLarge) + ").");
      return nullptr;
    }
  } else if (!SavePicture(D + "Gmap.jpg")) {
    return nullptr;
  }

  // The pages are titled with the map's title (else the file's) and the
  // program's name.
  const std::string pageTitle =
      platform::XmlEscape(!MapTitle().empty() ? MapTitle() : GetTitle()) + " - Lunavex_Map";
  std::string& frames = out->frames;
  // The frame names are used by the other pages: links open with target=Lobj, and the menu's
  // script calls parent.Gmap.point. Renaming a frame here means changing those texts too.
  frames =
      "<HTML>\n<HEAD>\n"
      "<TITLE>" +
      pageTitle +
      "</TITLE>\n</HEAD>\n"
      "<FRAMESET COLS=150,*>\n"
      "<FRAME NAME=Menu SRC=Menu.htm SCROLLING=AUTO NORESIZE>\n"
      "<FRAMESET ROWS=60%,*>\n"
      "<FRAME NAME=Gmap SRC=Gmap.htm SCROLLING=AUTO>\n"
      "<FRAME NAME=Lobj SRC=Lobj.htm SCROLLING=AUTO>\n"
      "</FRAMESET>\n"
      "</FRAMESET>\n"
      "</HTML>\n";
  // The common start of the menu and map pages. It leaves HEAD open, so that both can add their
  // own script before closing it.
  std::string head = "<HTML>\n<HEAD>\n<TITLE>" + pageTitle + "</TITLE>\n<style>\n<!--\ntd\n{\n";
  for (const char* d : {"margin-top:1mm;", "margin-bottom:2mm;", "margin-left:12mm;",
                        "text-align:justify;", "text-justify:inter-ideograph;", "text-indent:0mm;",
                        "line-height:14.0pt;", "font-size:10.0pt;", "font-family:Times New Roman;"})
    head += std::string(d) + "\n";
  head += "}\nh1,td.caption\n{\n";
  for (const char* d :
       {"margin-top:2mm;", "margin-right:5mm;", "margin-bottom:3mm;", "margin-left:8mm;",
        "text-align:justify;", "text-justify:inter-ideograph;", "text-indent:0mm;",
        "color:#FF6600;", "line-height:16.0pt;", "font-size:14.0pt;", "font-family:Centure;"})
    head += std::string(d) + "\n";
  // The Mincho font's name (the pages are UTF-8, so in UTF-8).
  head += "mso-fareast-font-family:\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D;\n";
  head += "font-weight:bold;}\n-->\n</style>\n";

  std::string& menu = out->menu;
  menu = head;
  menu +=
      "<script language=\"JavaScript1.2\">\n<!--\nfunction movePoint(x, y){\n"
      "  parent.Gmap.point(x, y);\n}\n// End -->\n</script>\n</HEAD>\n"
      "<BODY BGCOLOR=#37FFFF LINK=#0033CC ALINK=#FF9933 VLINK=#660099 TOPMARGIN=0 LEFTMARGIN=0 "
      "MARGINHEIGHT=0 MARGINWIDTH=0>\n";

  std::string& map = out->map;
  map = head;
  // A menu click calls point, which scrolls the chosen spot to the middle of the frame, with
  // negative offsets set to 0, and then lets the marker circle it. The angle grows by 0.2 per step
  // until it reaches 62, about 310 steps of 15 ms or nearly ten turns at a radius of 20 pixels,
  // after which the marker rests on the spot.
  map +=
      "<script language=\"JavaScript1.2\">\n<!--\n"
      "var x0, y0, r = 20, an = 0, speed = 15;\n"
      "var pointer = \"Rocdrom.gif\";\n"
      "var ns4up = (document.layers) ? 1 : 0;\n"
      "var ie4up = (document.all) ? 1 : 0;\n"
      "var doc_width = 1000, doc_height = 1000;\n"
      "if (ns4up) {\n"
      "  document.write(\"<layer name='dot' left=15 top=15 visibility='show'><img src='\" + "
      "pointer + \"' border=0><\\/layer>\");\n"
      "} else if (ie4up) {\n"
      "  document.write(\"<div id='dot' style='position:absolute; z-index:0; "
      "visibility:visible; TOP:15px; LEFT:15px;'><img src='\" + pointer + \"' "
      "border=0><\\/div>\");\n"
      "}\n"
      "function moveDot(x, y){\n"
      "  if (ns4up) { document.dot.top = y; document.dot.left = x; }\n"
      "  else if (ie4up) { dot.style.pixelTop = y; dot.style.pixelLeft = x; }\n"
      "}\n"
      "function circle(){\n"
      "  an += 0.2;\n"
      "  var x = x0 + r*Math.cos(an), y = y0 + r*Math.sin(an);\n"
      "  moveDot(x, y);\n"
      "  if(an<62) setTimeout(\"circle()\", speed);\n"
      "  else moveDot(x0, y0);\n"
      "}\n"
      "function point(x, y){\n"
      "  x0 = x;\n"
      "  y0 = y;\n"
      "  an = 0;\n"
      "  var xs = x0 - doc_width/2, ys = y0 - doc_height/2;\n"
      "  if (xs < 0) xs = 0;\n"
      "  if (ys < 0) ys = 0;\n"
      "  scrollTo(xs,ys);\n"
      "  circle();\n"
      "}\n"
      "function movePoint(){\n"
      "  x0 = event.x-8;\n"
      "  y0 = event.y-8;\n"
      "  an = 0;\n"
      "  circle();\n"
      "}\n"
      "-->\n</script>\n</HEAD>\n"
      "<BODY TOPMARGIN=0 LEFTMARGIN=0 MARGINHEIGHT=0 MARGINWIDTH=0 "
      "onresize=\"location.reload()\">\n"
      "<SCRIPT Language=\"JavaScript\">\n<!--\n"
      "if (ns4up) { doc_width = window.innerWidth; doc_height = window.innerHeight; }\n"
      "else if (ie4up) { doc_width = document.body.clientWidth; doc_height = "
      "document.body.clientHeight; }\n"
      "// -->\n</SCRIPT>\n"
      "<MAP NAME=Gmap>\n";

  // The listing goes in order (the running number, the view's positions);
  // the pages of the objects without a file are made afterwards, all at once.
  std::vector<std::string>& pageNames = out->names;
  std::vector<std::string>& layerTitles = out->layerTitles;
  // The number counts all listed objects across the layers, also those with a linked file, which
  // use no page name. If the second of three objects is linked, the pages are 00000.htm and
  // 00002.htm.
  int n = 0;
  char buf[160];
  for (QZ_MapLayer& entry : lists_[kObjectMaps]) {
    QZ_Gmap* layer = entry.layer.get();
    if (!layer || !layer->IsVisible() || layer->GetObjectCount() == 0) continue;
    menu += "<TABLE CELLSPACING=2 CELLPADDING=2 WIDTH=400>\n";
    menu += "<TR><TD class=caption bgcolor=#00DDFF>" + platform::XmlEscape(layer->GetTitle()) +
            "</TD></TR>\n";
    // The title is stored once per layer and the pages refer to it by index. It is added even if
    // none of the layer's objects turns out to need a page, which leaves an unused title but keeps
    // the indices right.
    layerTitles.push_back(layer->GetTitle());
    for (int i = 0; i < layer->GetObjectCount(); ++i) {
      QZ_GeoObj* o = layer->GetObjectAt(i);
      if (!o) continue;
      const platform::POINT p = o->GetScreenPoint();
      // An object marked as not drawn has no place in the picture, so it gets neither a clickable
      // area nor a menu line, and it does not use up a number.
      if (p.x == kQZ_NotDrawn || p.y == kQZ_NotDrawn) continue;
      o->SetNext(nullptr);
      std::string W;
      // Three targets are possible: a page of the export for an object without a file, the link as
      // stored, or the link relative to the pages' folder.
      if (o->GetLinkKind() <= 0) {
        platform::SPrintC(buf, sizeof buf, "%05d", n);
        W = std::string(buf) + ".htm";
        out->sources.push_back(MapExportSourceOf(*o));
        out->layers.push_back(int(layerTitles.size()) - 1);
        pageNames.push_back(W);
      } else if (!relative) {
        W = MapExportUrl(o->GetLinkPath());
      } else {
        W = MapExportUrl(RelativeLink(D, o->GetLinkPath()));
      }
      int px = int(p.x), py = int(p.y);
      // The callback changes the point in place, and without one the screen point is used as it
      // is. It runs once, before both uses, so that the clickable circle and the marker's target
      // agree.
      if (pixelOf) pixelOf(&px, &py);
      platform::SPrintC(buf, sizeof buf, "%d,%d,10", px, py);
      map += "<AREA SHAPE=CIRCLE COORDS=" + std::string(buf) + " HREF=\"" + W + "\" target=Lobj>\n";
      // The text includes the closing ">" of the anchor tag, so the label follows it directly in
      // the menu line below. The buffer can be reused here because its earlier contents were
      // already copied into strings.
      platform::SPrintC(buf, sizeof buf, "\"movePoint(%d, %d)\">", px, py);
      menu += "<TR><TD>*<a href=\"" + W + "\" target=Lobj onclick=" + buf +
              platform::XmlEscape(o->GetFieldsText(0)) + "</a></TD></TR>\n";
      ++n;
    }
    menu += "</TABLE>\n";
  }
  map += "</MAP>\n";
  // The image is shown at the picture's own size, so the browser does not scale it and the
  // circles' pixel coordinates stay on their objects.
  platform::SPrintC(buf, sizeof buf, "WIDTH=%d HEIGHT=%d", picture_ ? picture_->width() : 0,
                    picture_ ? picture_->height() : 0);
  map += "<IMG USEMAP=#Gmap SRC=Gmap.jpg " + std::string(buf) + " ALT=ClickME!>\n";
  map += "</BODY>\n</HTML>\n";

  menu += "<p>" + platform::XmlEscape(note_) + "\n";
  menu += "</BODY>\n</HTML>\n";

  out->lobj =
      "<HTML>\n<HEAD>\n<TITLE>Terrova</TITLE>\n</HEAD>\n<BODY>\n"
      "Click any menu item to see the linked page<P>\n</BODY>\n</HTML>\n";
  return out;
}

bool CTerrovaDoc::WriteListedHtmlPages(HtmlExport& e, platform::JobControl* job,
                                       std::string* error) {
  // Every page of the export lands together, or none does: the objects'
  // pages first (new names straight into the folder, old ones replaced on
  // Commit), then, after one sync for them all, the four pages that refer to
  // them, the frameset last. The set's end (a Stop, a failure) removes the
  // new pages again and replaces nothing.
  platform::AtomicFileSet pages(e.folder);
  // The objects' own pages block by block, each made on all cores; a Stop
  // is seen between blocks.
  const long total = long(e.sources.size());
  constexpr long kBlock = 4096;
  std::vector<std::string> names, bytes;
  // With 10000 pages the blocks hold 4096, 4096 and 1808. The block size limits how many finished
  // pages are held in bytes at once and how long a Stop has to wait. ThrowIfStopped leaves by an
  // exception, and the set is then cleaned up as it goes out of scope.
  for (long at = 0; at < total; at += kBlock) {
    if (job) {
      job->SetProgress(at, total);
      job->SetText(platform::StrFormat("%ld of %ld pages", at, total));
      job->ThrowIfStopped();
    }
    const long n = std::min(kBlock, total - at);
    names.assign(e.names.begin() + at, e.names.begin() + at + n);
    bytes.assign(std::size_t(n), std::string());
#pragma omp parallel for schedule(dynamic, 256)
    // The threads need no lock: bytes already has its full size, iteration k writes only its own
    // string, and the export data is only read. Growing the vector inside the loop would break
    // this.
    for (long k = 0; k < n; ++k)
      bytes[std::size_t(k)] =
          MapExportObjectPage(e.sources[std::size_t(at + k)],
                              e.layerTitles[std::size_t(e.layers[std::size_t(at + k)])]);
    // A failed block just ends the loop. The results of the Add calls below are not tested either;
    // the outcome is taken from Commit.
    if (!pages.AddMany(names, bytes)) break;
  }
  if (job) {
    job->SetProgress(total, total);
    job->SetText(platform::StrFormat("%ld of %ld pages", total, total));
    // The last point at which a Stop is seen. From here on the remaining files are added and
    // committed without another check.
    job->ThrowIfStopped();
  }
  if (!e.picture.empty()) pages.Add("Gmap.jpg", e.picture);
  pages.Add("Gmap.htm", e.map);
  pages.Add("Menu.htm", e.menu);
  pages.Add("Lobj.htm", e.lobj);
  pages.Add(e.frameset, e.frames);
  if (!pages.Commit()) {
    if (error)
      *error = "The HTML pages were not written (" + pages.Error() + "); the folder " + e.folder +
               " holds none of them.";
    return false;
  }
  return true;
}

// Makes the page of a single object at the temporary page path. linkedPage_ changes only after the
// file has been written, so a failure leaves the previous page in place.
bool CTerrovaDoc::WriteObjectPage(const QZ_GeoObj& object, const std::string& layerTitle) {
  const std::string path = TempPagePath();
  if (path.empty() || !MapExportWrite(path, MapExportObjectPage(object, layerTitle))) return false;
  linkedPage_ = path;
  return true;
}

namespace {

// Why a file of the folder could not be written, as far as the folder tells.
std::string MapExportWhy(const std::string& folder) {
  // Called after a write has failed, it looks at the folder's present state from the most basic
  // cause upwards: missing, not writable, less than 1 MiB free. If none applies, the reason stays
  // general.
  std::error_code ec;
  const std::filesystem::path dir =
      folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  if (!std::filesystem::is_directory(dir, ec)) return "the folder " + dir.string() + " is missing";
  if (::access(dir.c_str(), W_OK) != 0) return "the folder " + dir.string() + " is not writable";
  const std::filesystem::space_info space = std::filesystem::space(dir, ec);
  if (!ec && space.available < (1u << 20)) return "the disk is full";
  return "the write failed";
}

}  // namespace

// Builds the name from the borders in hundredths of a degree, cut toward zero. West 135.25, east
// 136.5, south 34 and north 35.5 give "E013525_013650_N03400_03550.lem". Areas that differ by less
// than a hundredth can share a name.
std::string CTerrovaDoc::CoulombGridName(double west, double east, double south, double north) {
  char buf[96];
  platform::SPrintC(buf, sizeof buf, "E%06d_%06d_N%05d_%05d.lem", int(west * 100), int(east * 100),
                    int(south * 100), int(north * 100));
  return buf;
}

// Writes the project's companions first and the project last: the elevation grid, then the copies
// of the object layers, then the XML that names them. A missing grid stops the export with 0,
// while a layer that cannot be copied is left out, reported at the end, and the result is still 1.
int CTerrovaDoc::WriteCoulombTemplate(const std::string& X) {
  CBaseMap* base = baseMap_.get();
  if (!base) {
    Tell("The map has no base map to take the area from.");
    return 0;
  }
  QZ_GeoProj* proj = base->GetGeoProj();
  const double east = base->East(), west = base->West(), north = base->North(),
               south = base->South();
  const std::string F = MapExportFolder(X), name = MapExportFileName(X);
  // Five characters is the shortest name with a stem, "a.xml". The line below cuts the last four,
  // so "japan.xml" leads to "japan_Lake.xml".
  if (name.size() < 5) {
    Tell(X + ": not a name for a project file (it should end with \".xml\").");
    return 0;
  }
  const std::string L = name.substr(0, name.size() - 4) + "_Lake.xml";
  // Compares the files themselves and not their spelling, so links and relative paths are
  // recognised. If a file does not exist the call reports an error and the answer is false, which
  // means a new target never counts as one the map reads.
  auto sameFile = [](const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
  };
  // A file one of the map's layers reads (a terrain grid an earlier export
  // wrote among them) is never replaced by the render.
  auto mapReads = [&](const std::string& file) {
    for (const auto* list :
         {&lists_[kBaseImages], &lists_[kTerrain], &lists_[kObjectMaps], &builtIn_})
      for (const QZ_MapLayer& l : *list) {
        if (!l.layer) continue;
        // Both the path held by the layer and the one in its list entry are tested, since either
        // may name the file.
        for (const std::string& p : {l.layer->GetPath(), l.path})
          if (!p.empty() && sameFile(p, file)) return true;
      }
    return false;
  };
  const std::string grid = CoulombGridName(west, east, south, north);
  std::string G = grid;
  // Tries the plain name, then "_2", "_3" and so on up to "_999", until the map reads no file of
  // that name. The loop can also end because the count runs out, so the last name is tested again
  // below before anything is written.
  for (int k = 2; mapReads(F + G) && k < 1000; ++k)
    G = grid.substr(0, grid.size() - 4) + "_" + std::to_string(k) + ".lem";
  const bool withDem = raster_ && raster_->GetHeights();
  if (withDem && mapReads(F + G)) {
    Tell(X + ": the Coulomb project was not written: every name for its elevation grid in " + F +
         " is a file the map reads.");
    return 0;
  }
  if (withDem && !raster_->WriteLem(F + G, true)) {
    // The project would name a grid that is not there: nothing is handed on.
    Tell(X + ": the Coulomb project was not written: its elevation grid " + F + G +
         " could not be written (" + MapExportWhy(F) + ").");
    return 0;
  }

  std::string text;
  char buf[256];
  auto line = [&text](const std::string& s) { text += s + "\n"; };
  line("<?xml version=\"1.0\" encoding=\"Shift_JIS\" ?>");
  line("<Lunavex_Coulomb ver=\"0.1\">");
  line("  <project no=\"1\">");
  line("   <memo>");
  line(
      "     <title>A template of Lunavex_Coulomb file, modify parameters and faults to match "
      "your problem</title>");
  line("     <author>Ziridoruz</author>");
  line("   </memo>");
  line("   <mapping>");
  line("     <input_unit>deg</input_unit>");
  // The grid lies beside the project and is named without its folder, so the two can be moved
  // together. Without heights the area is given by its borders, with grid lines at a quarter of
  // its width: 0.5 for an area 2 degrees wide.
  if (withDem) {
    platform::SPrintC(buf, sizeof buf, "     <dem>file=\"%s\"</dem>", G.c_str());
  } else {
    platform::SPrintC(buf, sizeof buf,
                      "     <area>utm, lo_w=%.4f, lo_e=%.4f, la_s=%.4f, la_n=%.4f, "
                      "grid_line=%.4f</area>",
                      west, east, south, north, (east - west) / 4);
  }
  line(buf);
  line("     <x-range unit=\"km\">min=0, max=0, ngrid=101</x-range>");
  line("     <y-range unit=\"km\">min=0, max=0, ngrid=101</y-range>");
  line("     <z-range unit=\"km\">min=-50, max=0,  ngrid=31 </z-range>");
  platform::SPrintC(buf, sizeof buf, "     <scale>scale=%d, z-zoom=1.0</scale>",
                    int(base->GetScale()));
  line(buf);
  std::string skipped;
  // Object layers are passed on only if their group is switched on and they are visible
  // themselves, and only from eqt or mif files.
  if (GroupSwitch(kGroupObjectMaps) > 0) {
    for (QZ_MapLayer& entry : lists_[kObjectMaps]) {
      QZ_Gmap* layer = entry.layer.get();
      if (!layer || !layer->IsVisible() || (layer->kind & 8)) continue;
      const std::string& path = layer->GetPath();
      if (path.empty() || !(MapExportEndsWith(path, "eqt") || MapExportEndsWith(path, "mif")))
        continue;
      const std::string copy = MapExportFileName(path);
      // The name goes into the XML without escaping, inside a quoted value, so one with a quote or
      // a markup character is left out and noted for the final message.
      if (copy.empty() || copy.find_first_of("\"<>&") != std::string::npos) {
        skipped += "\n" + path + " (its name cannot stand in the project)";
        continue;
      }
      // The layer's own file in the project folder is the copy already: it
      // is never written over.
      if (!sameFile(path, F + copy)) {
        // The copy is written from the layer as it is in memory, with the base map's projection
        // and the map's polygon passed along. If that fails, the project must not name the file,
        // so the layer is skipped before its line is added.
        if (layer->WriteFile(F + copy, proj, GetPolygon()) <= 0) {
          skipped += "\n" + path + " (its copy could not be written)";
          continue;
        }
      }
      platform::SPrintC(buf, sizeof buf, "     <gmap>file=\"%s\"</gmap>", copy.c_str());
      line(buf);
    }
  }
  line("   </mapping>");
  line("   <regional_stress>");
  line("     <sigma-1>az=115, ad= 0, stress=100, v_grad= 0.0</sigma-1>");
  line("     <sigma-2>az= 25, ad= 0, stress= 30, v_grad= 0.0</sigma-2>");
  line("     <sigma-3>az=  0, ad=90, stress=  0, v-grad=25.0</sigma-3>");
  line("   </regional_stress>");
  line("   <receiver_fault>strike=135, dip=85, rake=0, h=-5, friction=0.4</receiver_fault>");
  // Only the name of this file is put in here; it is escaped because it comes from the name the
  // user chose. The fault after it is a fixed example for the user to edit.
  line("   <fault>file=\"" + platform::XmlEscape(L) + "\"</fault>");
  line("   <fault>");
  line("     <title>A reverse fault</title>");
  line("     <geometry>");
  line("       <up_lft_corner unit=\"km\">xl=0, yl= 10</up_lft_corner>");
  line("       <up_rgt_corner unit=\"km\">xr=0, yr=-10</up_rgt_corner>");
  line("       <elevat-range unit=\"km\"> hb=-15, ht=0</elevat-range>");
  line("       <dip unit=\"deg\">dip=80</dip>");
  line("     </geometry>");
  line("     <slip>rl_strike=1.0m, reverse=0.5m, tensile=0.0m</slip>");
  line("     <type>source</type>");
  line("     <visuable>yes</visuable>");
  line("   </fault>");
  line(" </project>");
  line("</Lunavex_Coulomb>");
  platform::AtomicFile f;
  if (!f.Open(X, "w") || !f.Write(text) || !f.Commit()) {
    Tell(X + ": the Coulomb project could not be written" +
         (f.Error().empty() ? std::string(".") : " (" + f.Error() + ")."));
    return 0;
  }
  // Told only once the project is in place, with all the skipped layers gathered in one message.
  if (!skipped.empty()) Tell("These layers are not in the Coulomb project:" + skipped);
  return 1;
}
