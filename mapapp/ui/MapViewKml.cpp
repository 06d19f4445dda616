// The map view's KML document (with the map picture as its JPEG overlay)
// and its point text.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>

#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapView.h"
#include "platform/AtomicFile.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace {
std::string MapViewKmlFileName(const std::string& path) {
  const std::size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string MapViewKmlJpegPath(const std::string& path) {
  return path.size() >= 3 ? path.substr(0, path.size() - 3) + "jpg" : path + ".jpg";
}

// The map alone with its graticule (no margins, legends or title) at
// dpiX x dpiY, coarser when its longer side would pass 8192 pixels.
QImage MapViewKmlOverlay(CTerrovaDoc* doc, int dpiX, int dpiY) {
  CBaseMap* bm = doc->GetBaseMap();
  if (!bm) return {};
  int mw = 0, mh = 0;
  bm->PixelSize(&mw, &mh);
  double dx = std::max(1, dpiX), dy = std::max(1, dpiY);
  const double px = mw * dx / 2540.0, py = mh * dy / 2540.0;
  if (!(px >= 1 && py >= 1)) return {};
  const double shrink = std::max(1.0, std::max(px, py) / 8192.0);
  dx /= shrink, dy /= shrink;
  QImage image(std::max(1, int(std::lround(px / shrink))),
               std::max(1, int(std::lround(py / shrink))), QImage::Format_RGB32);
  if (image.isNull()) return {};
  image.fill(Qt::white);
  image.setDotsPerMeterX(int(std::lround(dx / 0.0254)));
  image.setDotsPerMeterY(int(std::lround(dy / 0.0254)));
  platform::DC dc(&image);
  dc.SetMapMode(platform::MM_HIMETRIC);
  // At x 0.01 mm the graticule is drawn over the map as on the screen; the
  // legends and the title block fall outside the picture.
  doc->RenderMap(dc, 1, 0, mw, mh);
  dc.Close();
  return image;
}
}  // namespace

bool CTerrovaView::ExportKml(const std::string& chosen) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return false;
  std::string path = chosen;
  if (path.empty())
    path = platform::FileDialog::AskSave("Specify a plugin file of Google Earth",
                                         "KML file(*.kml)|*.kml||", "", "kml");
  if (path.empty()) return false;
  // The overlay first: the whole map (the globe lays it over the map's
  // box, whatever part of it the view shows), drawn at the screen's
  // resolution; none without a base map.
  const std::string jpeg = MapViewKmlJpegPath(path);
  ApplyTextFont();
  const QImage picture = MapViewKmlOverlay(doc, logicalDpiX(), logicalDpiY());
  if (!picture.isNull()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    platform::AtomicFile out(jpeg, "wb");
    if (!picture.save(&buffer, "JPEG", 75) || !out.IsOpen() ||
        !out.Write(bytes.constData(), std::size_t(bytes.size())) || !out.Commit())
      platform::Log(platform::LogLevel::Warning, "The overlay picture could not be written: %s",
                    jpeg.c_str());
  }
  if (!doc->WriteKmlFile(path, MapViewKmlFileName(jpeg))) return false;
  std::string error;
  if (!platform::Shell::Open(path, &error))
    platform::Log(platform::LogLevel::Info, "The KML document was not opened: %s", error.c_str());
  return true;
}

bool CTerrovaView::ExportPointText(const std::string& chosen) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return false;
  std::string path = chosen;
  if (path.empty())
    path = platform::FileDialog::AskSave("Specify a text file for Ps data",
                                         "Text file(*.txt)|*.txt||", "", "txt");
  if (path.empty()) return false;
  if (doc->WritePointText(path) < 0) return false;
  // The text opens in the desktop's editor, as the KML document does in its
  // viewer.
  std::string error;
  if (!platform::Shell::Open(path, &error))
    platform::Log(platform::LogLevel::Info, "The point text was not opened: %s", error.c_str());
  return true;
}
