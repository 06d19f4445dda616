// The map view's pages: a click on no object in the information mode shows
// the map's properties at the clicked point in the frame's HTML pane, a
// click on an object the object's own page.
#include <QImage>
#include <memory>

#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"

bool CTerrovaView::ShowObjectPage(const QZ_GeoObj* object) {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !doc->WriteObjectPage(object)) return false;
  auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
  platform::WebView* pane = frame ? frame->GetHtmlPane(1) : nullptr;
  if (!pane) return true;
  const bool same = pane->LocationUrl() == doc->LinkedPage();
  pane->Navigate(doc->LinkedPage());
  if (same) pane->reload();
  frame->ShowHtmlPane(1);
  return true;
}

void CTerrovaView::ActOnObject(QZ_GeoObj* object) {
  if (!object) return;
  ShowObjectPage(object);
  // A linked file or page opens once the user agreed.
  if (object->GetLinkKind() > 0) object->Open();
}

bool CTerrovaView::ShowPropertiesAt(int x, int y) {
  CTerrovaDoc* doc = GetDoc();
  double lon = 0, lat = 0;
  if (!doc || !LonLatAt(x, y, &lon, &lat)) return false;
  // The picture as last composed (the click's pick composed it when it was
  // out of date), so the page costs no drawing.
  if (dirty_ || cache_.isNull()) {
    cache_ = Picture(width(), height());
    dirty_ = false;
  }
  doc->SetMapPicture(std::make_shared<const QImage>(cache_));
  if (!doc->WritePropertiesPage(lon, lat, x, y, 0)) {
    Status("The properties page could not be written.", 0);
    return false;
  }
  auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame());
  platform::WebView* pane = frame ? frame->GetHtmlPane(1) : nullptr;
  if (!pane) return true;
  // The same page again is read again.
  const bool same = pane->LocationUrl() == doc->LinkedPage();
  pane->Navigate(doc->LinkedPage());
  if (same) pane->reload();
  frame->ShowHtmlPane(1);
  return true;
}
