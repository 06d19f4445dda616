// The page sets of the current terrain layer's mesh images: one page per
// mesh, named by its number, showing its picture and its neighbours.
#include <QImage>
#include <string>

#include "mapapp/GmapTerrain.h"
#include "mapapp/MapDoc.h"
#include "platform/AtomicFile.h"
#include "platform/StrFormat.h"

// Pads with blanks to four places and never cuts: 539 gives " 539", 5438 gives "5438". File names,
// links and button labels all go through here, so they stay in step.
std::string CTerrovaDoc::MeshNumberText(int number) { return platform::StrFormat("%4d", number); }

// Builds the page as text and writes nothing; WriteMeshPages stores it. The index i picks the
// tile, while names and neighbours come from its mesh number n.
std::string CTerrovaDoc::MeshPage(const QZ_GmapTerrain& terrain, int i, bool imageViewer,
                                  const std::string& source) const {
  const int n = terrain.MeshNumber(i);
  const std::string N = MeshNumberText(n);
  // The names go into attributes: escaped like every text (the blanks of a
  // short number stay, as the files are named).
  const std::string Na = platform::XmlEscape(N);
  // Built from the raw N, not Na, because the whole title is escaped here and Na would be escaped
  // twice.
  const std::string T = platform::XmlEscape(N + ": " + terrain.MeshTitle(i));
  std::string p;
  p += "<HTML>\r\n<HEAD>\r\n";
  p += "<TITLE>Geological map of Japan</TITLE>\r\n</HEAD>\r\n";
  p += "<BODY>\r\n";
  p += "<CENTER>\r\n";
  p += "<H2>" + T + "</H2>\r\n";
  p += "<hr>\r\n";
  if (imageViewer) {
    // Without a picture both sizes are 0 and the applet is 100 x 28; a picture of 800 x 600 gives
    // 900 x 628.
    const int w = picture_ ? picture_->width() : 0, h = picture_ ? picture_->height() : 0;
    p += platform::StrFormat(
        "<APPLET code=ImageViewer.class width=%d height=%d id=ImageViewr "
        "name=ImageViewr>\r\n",
        w + 100, h + 28);
    // The viewer's picture names have no "../", unlike those of the page in the other branch.
    p += "  <PARAM NAME=imagefile VALUE=\"jpg/" + Na + ".jpg\">\r\n";
    p += "  <PARAM NAME=geofile VALUE=\"gif/" + Na + ".gif\">\r\n";
    p += "  <PARAM NAME=legendfile VALUE=legend.txt>\r\n";
    p += "</APPLET>\r\n";
  } else {
    p += "<A HREF=\"" + Na + ".htm\"\r\n";
    p += "onMouseOver=\"if(navigator.appVersion.substring(0,1)>=3)document.images['button'].src='"
         "../jpg/" +
         Na + ".jpg';\"\r\n";
    // Leaving the link brings back the gif the image starts with. The script finds the image by
    // the name 'button', so the IMG below must keep it.
    p += "onMouseOut=\"if(navigator.appVersion.substring(0,1)>=3)document.images['button'].src='"
         "../gif/" +
         Na + ".gif';\">\r\n";
    p += "<IMG NAME=\"button\" SRC=\"../gif/" + Na + ".gif\" BORDER=1></A><BR>\r\n";
    p += "<FORM>\r\n";
    p += "<INPUT TYPE=\"button\" VALUE=\"Geological map\" onClick=\"location='../gif/5439.gif'\">"
         "\r\n";
    p += "<INPUT TYPE=\"button\" VALUE=\"Geological shaded-relief map\" "
         "onClick=\"location='../jpg/5439.jpg'\">\r\n";
    p += "</FORM>\r\n";
    p += "\r\n";
    p += "<FORM>\r\n";
    p += "\r\n";
    // North-west to south-east: the northern row first.
    const int around[3][3] = {
        {n + 99, n + 100, n + 101}, {n - 1, n, n + 1}, {n - 101, n - 100, n - 99}};
    // For n = 5438 the rows are 5537 5538 5539, then 5437 5438 5439, then 5337 5338 5339.
    for (int r = 0; r < 3; ++r) {
      if (r > 0) p += "<BR>\r\n";
      for (int c = 0; c < 3; ++c) {
        const int m = around[r][c];
        const std::string M = platform::XmlEscape(MeshNumberText(m));
        // The middle button is this page itself and has no link. A neighbour is linked only if the
        // terrain has that mesh, so no button leads to a page that this run does not write.
        if (r == 1 && c == 1)
          p += "<INPUT TYPE=\"button\" VALUE='" + M + "'>\r\n";
        else if (terrain.HasMeshNumber(m))
          p += "<INPUT TYPE=\"button\" VALUE='" + M + "' onClick=\"location='" + M + ".htm'\">\r\n";
        else
          p += "<INPUT TYPE=\"button\" VALUE='----'>\r\n";
      }
    }
    p += "</FORM>\r\n";
  }
  p += "<p>by " + platform::XmlEscape(source) + ", 2003\r\n";
  p += "</CENTER>\r\n";
  p += "</BODY>\r\n";
  p += "</HTML>\r\n";
  return p;
}

// Returns the number of pages written and stops at the first failure; pages written before it stay
// on disk.
int CTerrovaDoc::WriteMeshPages(const std::string& folderIn, bool imageViewer,
                                std::string* report) {
  std::string folder = folderIn;
  // An empty folder stays empty, so the names are relative to the working directory; adding '/'
  // would point them at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  QZ_GmapTerrain* terrain = CurrentTerrain();
  const int n = terrain ? terrain->ImageTileCount() : 0;
  // This also catches a null terrain, which the code below dereferences.
  if (n == 0) {
    if (report) *report = "The current terrain layer has no mesh images: no page was written.";
    return 0;
  }
  const std::string source = terrain->GetTitle();
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const std::string path = folder + MeshNumberText(terrain->MeshNumber(i)) + ".htm";
    std::string why;
    // The count is raised only after a success: if the third of nine pages fails, the report says
    // "2 of 9" and 2 is returned.
    if (!platform::WriteFileAtomically(path, MeshPage(*terrain, i, imageViewer, source), &why)) {
      if (report)
        *report = platform::StrFormat(
            "%d of %d mesh pages written to %s; %s could not be written "
            "(%s)",
            written, n, folder.c_str(), path.c_str(), why.c_str());
      return written;
    }
    ++written;
  }
  if (report) *report = platform::StrFormat("%d mesh pages written to %s", written, folder.c_str());
  return written;
}
