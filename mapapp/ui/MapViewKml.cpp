// The map view's KML document (with the map picture as its JPEG overlay)
// and its point text.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <string>

#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapView.h"
#include "platform/AtomicFile.h"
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
}  // namespace

bool CTerrovaView::ExportKml(const std::string& chosen) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return false;
  std::string path = chosen;
  if (path.empty())
    path = platform::FileDialog::AskSave("Specify a plugin file of Google Earth",
                                         "KML file(*.kml)|*.kml||", "", "kml");
  if (path.empty()) return false;
  // The overlay first: the map picture as the view shows it, cut to the
  // map while the margins are on; none without a picture.
  const std::string jpeg = MapViewKmlJpegPath(path);
  const QImage picture = MapBitmap();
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
