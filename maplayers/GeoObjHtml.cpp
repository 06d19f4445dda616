// The HTML page of a map object: built from its description or filled from
// the template it names, with its linked files or, with attached items, a
// set of three pages (the page, a frameset and an information page with a
// picture loader). Texts from map files are escaped and every attribute the
// writer makes is quoted, so that a description holding quotes or markup
// stays text; links completed here open local documents, and only http and
// https addresses are taken as web links.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "maplayers/GeoObj.h"
#include "platform/AtomicFile.h"
#include "platform/CLocale.h"
#include "platform/ImageKit.h"
#include "platform/StrFormat.h"

namespace {

constexpr std::size_t kGeoObjHtmlTemplateBytes = 8192;

// Text for anywhere in a page: in element content, in quoted and in
// unquoted attribute values (blanks and "=" as character references too).
std::string GeoObjHtmlText(const std::string& s) {
  std::string out;
  out.reserve(s.size() + 16);
  // Each character is replaced in a single pass, so the "&" of a reference written here is never
  // escaped a second time. Bytes from 0x80 up fall to the default case unchanged, which keeps
  // UTF-8 text whole.
  for (const char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '`': out += "&#96;"; break;
      default: out += c; break;
    }
  }
  return out;
}

// Does the plain text escaping first and then turns blanks, "=" and line ends into numeric
// references, so a piece put into an unquoted attribute of a template can't end the value or start
// another attribute. "a b=c" becomes "a&#32;b&#61;c". The order matters: escaping afterwards would
// break the "&" of the references made here.
std::string GeoObjHtmlPiece(const std::string& s) {
  std::string out;
  for (const char c : GeoObjHtmlText(s)) {
    if (c == ' ' || c == '=' || c == '\n' || c == '\r')
      out += "&#" + std::to_string(int(static_cast<unsigned char>(c))) + ";";
    else
      out += c;
  }
  return out;
}

// The comparison is case-sensitive and looks at the start only. Whatever fails it is handled as a
// local name by the callers: it gets their folder prefix and the scheme check of GeoObjHtmlUrl.
bool GeoObjHtmlIsWeb(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

// A link target: blanks, quotes, markup and bytes outside ASCII are
// percent-encoded, "&" becomes "&amp;"; a local name that would read as an
// address of another scheme ("javascript:") is made a relative path.
std::string GeoObjHtmlUrl(const std::string& s, bool web) {
  std::string u = s;
  if (!web) {
    // A colon before the first slash reads as a scheme. Without a slash, `slash` is npos, the
    // largest value, so a colon anywhere in the name counts. "javascript:x" becomes
    // "./javascript:x", while "a/b:c", a drive path such as "C:\maps" and a "file:" address stay
    // as they are.
    const std::size_t colon = u.find(':'), slash = u.find_first_of("/\\");
    const bool drive = colon == 1 && u.size() > 2 && std::isalpha(static_cast<unsigned char>(u[0]));
    if (colon != std::string::npos && colon < slash && !drive && u.rfind("file:", 0) != 0)
      u = "./" + u;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : u) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // The percent sign is not in this list, so an address that is already encoded is not encoded
    // twice. A backslash is a folder separator in a local name and becomes "/", but in a web
    // address it is an ordinary byte and becomes %5C.
    if (c <= ' ' || c >= 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' ||
        c == '\\') {
      if (c == '\\' && !web) {
        out += '/';
        continue;
      }
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += char(c);
    }
  }
  return out;
}

// A JavaScript string literal's content (no quote, backslash or markup).
std::string GeoObjHtmlJs(const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Each critical byte becomes \x and exactly two hex digits, for example a double quote \x22.
    // As "&" is encoded too, the result holds no character reference, and an HTML attribute around
    // the script passes it on unchanged.
    if (c < ' ' || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' || c == '&' ||
        c == '`' || c == '=') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// Keeps the trailing separator, so callers can join folder and name directly and can cut the
// folder off a pattern by its length: "maps/a*.jpg" gives "maps/". A bare name gives an empty
// string.
std::string GeoObjHtmlFolder(const std::string& path) {
  const std::size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool GeoObjHtmlIsPicture(const std::string& path) {
  // TIFF needs its own item because a name ending in "tiff" does not end in "tif".
  for (const char* e : {"JPG", "TIF", "TIFF", "BMP", "PNG", "GIF"})
    if (EndsWithNoCase(path, e)) return true;
  return false;
}

// At most the template's first 8192 bytes; a web address is read as text
// only. False when it cannot be opened.
bool GeoObjHtmlReadTemplate(const std::string& path, std::string& out) {
  out.clear();
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path, QZ_File::modeRead | QZ_File::typeBinary);
  if (!f) return false;
  char buf[4096];
  while (out.size() < kGeoObjHtmlTemplateBytes) {
    // Asks for no more than what is left up to the limit, so the page never exceeds it. A longer
    // template is cut there, and marks or closing tags behind the cut take no part in the filling.
    const std::size_t want = std::min(sizeof buf, kGeoObjHtmlTemplateBytes - out.size());
    const std::size_t got = f->Read(buf, want);
    if (got == 0) break;
    out.append(buf, got);
  }
  return true;
}

// Inserts `text` before the first `mark`, or at the start without one.
void GeoObjHtmlInsertBefore(std::string& page, const char* mark, const std::string& text) {
  // The search is case-sensitive: a template that writes "</head>" in small letters gets the text
  // at its very start.
  const std::size_t at = page.find(mark);
  page.insert(at == std::string::npos ? 0 : at, text);
}

bool GeoObjHtmlWrite(const std::string& path, const std::string& text) {
  return !path.empty() && platform::WriteFileAtomically(path, text);
}

}  // namespace

// Walks from this object along the search result chain and treats each link path as a folder plus
// a file name pattern. The names are added to what the caller's list already holds, and the
// returned number counts those too.
int QZ_GeoObj::ListLinkedFiles(std::vector<std::string>& names) const {
  for (const QZ_GeoObj* o = this; o; o = o->GetNext()) {
    const std::string& pattern = o->linkPath_;
    std::string folder = GeoObjHtmlFolder(pattern);
    const std::string namePattern = pattern.substr(folder.size());
    std::vector<std::string> found;
    if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // With flags 0, fnmatch lets "*" match a leading dot as well, so hidden files are listed;
        // only the two folder entries are left out by name. The stat call follows symbolic links,
        // so a link to a regular file counts and a subfolder does not.
        if (n == "." || n == ".." || ::fnmatch(namePattern.c_str(), n.c_str(), 0) != 0) continue;
        struct stat st {};
        if (::stat((folder + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        found.push_back(n);
      }
      ::closedir(d);
    }
    // The first object whose pattern matches nothing ends the whole walk; objects chained after it
    // are not looked at. An empty link path matches no name and has the same effect.
    if (found.empty()) break;
    // The order the folder is enumerated in: by name.
    std::sort(found.begin(), found.end());
    // The smallest name goes to the end, and each larger one is inserted before the first name
    // smaller than itself. Starting from an empty list, a, b, c gives [a], then [b, a], then [c,
    // b, a]. This relies on the ascending sort above.
    names.push_back(found[0]);
    for (std::size_t i = 1; i < found.size(); ++i) {
      auto at = std::find_if(names.begin(), names.end(),
                             [&](const std::string& n) { return n < found[i]; });
      names.insert(at, found[i]);
    }
  }
  return int(names.size());
}

namespace {

// The template filled with the object's position, values and description
// pieces; `prefix` completes relative links.
std::string GeoObjHtmlFill(std::string page, const QZ_GeoObj& o, const std::string& prefix) {
  char buf[128];
  if (const std::size_t at = page.find("[@@00]"); at != std::string::npos) {
    platform::SPrintC(buf, sizeof buf, "%8.4f, %8.4f", o.position.x, o.position.y);
    page.replace(at, 6, buf);
  }
  const int nv = o.GetValueCount();
  for (int k = 1; k <= nv; ++k) {
    const double v = o.values[std::size_t(k - 1)];
    char mark[16];
    platform::SPrintC(mark, sizeof mark, "[@@%02d]", k);
    // Whole numbers are written without decimals, others with four: 12 gives "12" and 3.14159
    // gives "3.1416", padded with blanks on the right. An infinite value or a NaN shows as "-".
    if (std::isfinite(v) && v == std::floor(v))
      platform::SPrintC(buf, sizeof buf, "%-8.0f", v);
    else
      platform::SPrintC(buf, sizeof buf, "%-12.4f", v);
    const std::string text = std::isfinite(v) ? std::string(buf) : std::string("-");
    for (std::size_t at = page.find(mark, 1); at != std::string::npos;
         at = page.find(mark, at + text.size())) {
      page.replace(at, 6, text);
    }
  }
  // The description's pieces between tabs take the next numbers.
  const std::string& d = o.GetText();
  std::vector<std::string> pieces;
  // Empty pieces are kept, so "a<tab><tab>b" gives three and the later fields hold their numbers.
  // An empty description still gives one empty piece, which clears its mark from the page.
  for (std::size_t from = 0;;) {
    const std::size_t tab = d.find('\t', from);
    pieces.push_back(d.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) break;
    from = tab + 1;
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    char mark[16];
    // The mark is searched without its closing character because that character chooses the form.
    // "[@@03]" takes the piece as escaped text; followed by another character, the same mark takes
    // it as a link target, and that character is removed with it.
    platform::SPrintC(mark, sizeof mark, "[@@%02d", int(nv + 1 + int(i)));
    const std::string& piece = pieces[i];
    for (std::size_t at = page.find(mark); at != std::string::npos;) {
      std::string text;
      std::size_t cut = 5;
      if (at + 5 < page.size() && page[at + 5] == ']') {
        text = GeoObjHtmlPiece(piece);
        cut = 6;
      } else {
        cut = at + 5 < page.size() ? 6 : 5;
        const bool web = GeoObjHtmlIsWeb(piece);
        // The prefix is joined before encoding, so a folder name with blanks is encoded as well. A
        // web address stands alone: in an export, "a b.jpg" becomes "../a%20b.jpg", but an https
        // address gets no prefix.
        text = GeoObjHtmlUrl(web ? piece : prefix + piece, web);
      }
      page.replace(at, cut, text);
      at = page.find(mark, at + text.size());
    }
  }
  return page;
}

const char* const kGeoObjHtmlDocType =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";

}  // namespace

int QZ_GeoObj::WriteHtmlPage(const std::string& path, int exportFlag) const {
  if (!attributes_.empty()) return WriteHtmlPageSet(path, exportFlag);
  std::string page;
  if (opener_.empty()) {
    page = kGeoObjHtmlDocType;
    page += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n";
    page += "<HTML>\n<HEAD>\n<TITLE>Terrova</TITLE>\n</HEAD>\n<BODY>\n";
    if (!text_.empty() && text_[0] == '@' && linkPath_.find('*') == std::string::npos) {
      page += "Following file is linked with clicked object<P>\n<A HREF=\"" +
              GeoObjHtmlUrl(linkPath_, false) + "\">" + GeoObjHtmlText(linkPath_) + "</A>\n<P>\n";
    } else if (!text_.empty() && text_[0] == '@') {
      std::vector<std::string> names;
      // A pattern without a match gives up before anything is written, so an existing page at
      // `path` stays as it was.
      if (ListLinkedFiles(names) == 0) return 0;
      const std::string prefix = exportFlag ? "../" : GeoObjHtmlFolder(linkPath_);
      page += "Following files are linked with clicked object<P>\n";
      for (const std::string& n : names)
        page += "<A HREF=\"" + GeoObjHtmlUrl(prefix + n, false) + "\">" +
                GeoObjHtmlText(prefix + n) + "</A>\n<P>\n";
    } else {
      page += GeoObjHtmlText(text_);
    }
    page += "\n</BODY>\n</HTML>\n";
  } else {
    // The opener may also be a program. Only one with ".htm" somewhere in it, in small letters, is
    // read as a template; ".html" passes too.
    if (opener_.find(".htm") == std::string::npos) return 0;
    std::string text;
    if (!GeoObjHtmlReadTemplate(opener_, text)) return 0;
    page = GeoObjHtmlFill(text, *this, exportFlag ? "../" : GeoObjHtmlFolder(opener_));
  }
  return GeoObjHtmlWrite(path, page) ? 1 : 0;
}

int QZ_GeoObj::WriteHtmlPageSet(const std::string& path, int exportFlag) const {
  // Unlike a page without attached items, the set has no form built from the description: without
  // a template nothing is written.
  if (opener_.empty() || opener_.find(".htm") == std::string::npos) return 0;
  std::string text;
  if (!GeoObjHtmlReadTemplate(opener_, text)) return 0;
  const std::string prefix = exportFlag ? "../" : GeoObjHtmlFolder(opener_);
  std::string page = GeoObjHtmlFill(text, *this, prefix);
  // Derives the sister names by swapping the last "00.htm" of the path: "out/gmap00.htm" gives
  // "out/gmap01.htm" and "out/gmap02.htm". The path has to contain that part for the three names
  // to differ.
  auto numbered = [&](const char* to) {
    std::string p = path;
    const std::size_t at = p.rfind("00.htm");
    if (at != std::string::npos) p.replace(at, 6, to);
    return p;
  };
  const std::string frameset = numbered("01.htm"), info = numbered("02.htm");

  // The information page: the picture loader, which writes the chosen
  // picture's name as text only.
  std::string infoPage = page;
  // `infoPage` was copied before the link row goes into `page`, so only the first page links to
  // the frameset. The script escapes the file name again at run time, because document.write
  // parses the string as markup after the JavaScript escapes have been resolved.
  GeoObjHtmlInsertBefore(infoPage, "</HEAD>",
                         "<script language=\"JavaScript1.2\">\n"
                         "<!--\n"
                         "var pict = parent.picture.document;\n"
                         "var ldFile=\"\"; \n"
                         "function esc(s){\n"
                         "  return String(s).replace(/[&<>\"'`=]/g, function(c){ return \"&#\" + "
                         "c.charCodeAt(0) + \";\"; });\n"
                         "}\n"
                         "function loadImg(file){\n"
                         "  pict.open();\n"
                         "  pict.write(\"<HTML><HEAD><TITLE>\"+esc(file)+\"</TITLE></HEAD>\");\n"
                         "  pict.write(\"<IMG SRC=\\\"\" + esc(file) +\"\\\" width=100% "
                         "alt=\\\"\"+ esc(file) + \"\\\">\");\n"
                         "  pict.write(\"<br>\"+esc(file));\n"
                         "  pict.write(\"</BODY>\");\n"
                         "  pict.write(\"</HTML>\");\n"
                         "  ldFile=file;\n"
                         "}\n"
                         "// End -->\n"
                         "</script>\n");

  GeoObjHtmlInsertBefore(page, "</TABLE>",
                         " <TR>\n  <TD WIDTH=10% ALIGN=CENTER BGCOLOR=#ccffff>Link</TD>\n"
                         "  <TD WIDTH=90%><a href=\"" +
                             GeoObjHtmlUrl(frameset, false) +
                             "\" target=\"new\">show full information in a new window</a>"
                             "  </TD>\n </TR>\n");
  // The pages are written in the order page, information page, frameset, and the first failure
  // stops the rest. The frameset therefore appears only after the information page it shows has
  // been written.
  if (!GeoObjHtmlWrite(path, page)) return 0;

  // The offset is taken after the script went in, as that insertion moves the table. It then stays
  // fixed while rows are inserted, so each new row pushes the earlier ones down and the last item
  // ends on top.
  const std::size_t tableAt = infoPage.find("</TABLE>");
  const std::size_t rowsAt = tableAt == std::string::npos ? 0 : tableAt;
  for (const QZ_GeoObjItem& item : Items()) {
    std::string cell;
    if (GeoObjHtmlIsPicture(item.file)) {
      const bool web = GeoObjHtmlIsWeb(item.file);
      // The browser turns &quot; back into a quote before it runs the handler. The name between
      // the quotes holds none itself: a"b.png arrives as a\x22b.png and can't end the string.
      cell = "<button type=\"button\" onMouseDown=\"loadImg(&quot;" +
             GeoObjHtmlJs(web ? item.file : prefix + item.file) + "&quot;)\">show</button>";
    } else {
      const bool web = GeoObjHtmlIsWeb(item.file);
      cell = "<A href=\"" + GeoObjHtmlUrl(web ? item.file : prefix + item.file, web) +
             "\" target=\"picture\">Go..</A>";
    }
    infoPage.insert(rowsAt, " <TR>\n  <TD WIDTH=10% ALIGN=CENTER BGCOLOR=#ccffff>" + cell +
                                "</TD>\n  <TD WIDTH=90%>" + GeoObjHtmlText(item.description) +
                                "  </TD>\n </TR>\n");
  }
  if (!GeoObjHtmlWrite(info, infoPage)) return 0;

  // The frameset refers to its information page by the fixed name gmap02.htm, so the set fits
  // together only when the path's file name is gmap00.htm.
  const std::string framesetPage =
      "<HTML>\n<HEAD>\n<TITLE>gmap01</TITLE>\n</HEAD>\n"
      "<FRAMESET COLS=\"400,*\" border=\"1\">\n"
      "<FRAME NAME=\"info\" SRC=\"gmap02.htm\" SCROLLING=AUTO>\n"
      "<FRAME NAME=\"picture\">\n</FRAMESET>\n</HTML>\n";
  return GeoObjHtmlWrite(frameset, framesetPage) ? 1 : 0;
}

void DrawImageFile(platform::DC& dc, const std::string& path, int left, int top, int right,
                   int bottom) {
  platform::ImageDesc image;
  // A file that loads without an error but holds no pixels is left out like an unreadable one, and
  // the rectangle keeps what was there.
  if (platform::LoadImageByExtension(path, image) != platform::kImgOk || image.IsEmpty()) return;
  image.SelectAll();
  const platform::RECT dest{left, top, right, bottom};
  platform::PaintImage(dc, dest, image);
}
