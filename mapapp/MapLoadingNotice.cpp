// The notice the map program shows while a map file is read.
#include <utility>

#include "core/Tokens.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "platform/UrlReader.h"

namespace {
CTerrovaDoc::InfoWindowHooks g_infoWindow;
}  // namespace

void CTerrovaDoc::SetInfoWindow(InfoWindowHooks hooks) { g_infoWindow = std::move(hooks); }

const CTerrovaDoc::InfoWindowHooks& CTerrovaDoc::InfoWindow() { return g_infoWindow; }

void CTerrovaDoc::ShowLoadingNotice(const std::string& path) {
  if (!g_infoWindow.show || !EndsWithNoCase(path, "GMP")) return;
  const std::size_t dot = path.rfind('.');
  const std::string noExt = dot == std::string::npos ? path : path.substr(0, dot);
  // A map from the web has no picture file.
  const std::string picture = platform::IsWebAddress(path) ? std::string() : noExt + ".bmp";
  g_infoWindow.show(noExt + ": Loading...\r\n\r\nWait!!", picture);
}

void CTerrovaDoc::CloseLoadingNotice(const std::string& path) {
  if (g_infoWindow.close && EndsWithNoCase(path, "GMP")) g_infoWindow.close();
}
