// The map view's 8-bit copy of the shown map, its shared text font and the
// loading of the 30 m elevation tile of the cursor's square degree.
#include <QAction>
#include <QClipboard>
#include <QFont>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "core/Palette.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/Gmap.h"
#include "platform/CLocale.h"
#include "platform/DC.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"

namespace {
// Carries out three extra commands of the map view, offered both in its menu and through the
// frame: an 8-bit copy to the clipboard, the choice of the text font and the loading of an
// elevation tile. The copy samples the layer's palette with PaletteColours, matches the map to it
// in To8BitDib and publishes the result. The font is one value shared by the views; ChooseTextFont
// replaces it and ApplyTextFont hands a scaled copy to the document. The chooser held here, when
// set, takes the place of the font dialog.
CTerrovaView::FontChooser g_fontChooser = nullptr;

// Changes the caller's font only after OK; on Cancel it is left as it was.
bool AskFontInWindow(platform::Font& font) {
  QFont start(font.face.empty() ? QString() : QString::fromStdString(font.face));
  // Qt wants a positive pixel size, while the stored height may be negative or 0.
  start.setPixelSize(std::max(1, std::abs(font.height)));
  // A weight of 0 or less means unset and becomes 400; others are held to Qt's range, so 950
  // becomes 900.
  start.setWeight(QFont::Weight(std::clamp(font.weight <= 0 ? 400 : font.weight, 100, 900)));
  start.setItalic(font.italic);
  start.setUnderline(font.underline);
  start.setStrikeOut(font.strikeOut);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, start, nullptr, QStringLiteral("Text Font"));
  if (!ok) return false;
  platform::Font n;
  n.face = chosen.family().toStdString();
  // QFontInfo gives pixels even when the chosen font was set in points, where QFont's own
  // pixelSize is -1. The minus sign marks character height, not cell height.
  n.height = -std::max(1, QFontInfo(chosen).pixelSize());
  n.weight = int(chosen.weight());
  n.italic = chosen.italic();
  n.underline = chosen.underline();
  n.strikeOut = chosen.strikeOut();
  font = n;
  return true;
}

// Accepts formats with 8 bits for each of red, green and blue; indexed, grey and 16-bit pictures
// are refused.
bool TrueColour(QImage::Format f) {
  switch (f) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return true;
    default: return false;
  }
}
}  // namespace

// ---- Copy as 8bit DIB ----------------------------------------------------

platform::Dib CTerrovaView::To8BitDib(const QImage& picture,
                                      const std::vector<platform::COLORREF>& palette,
                                      std::string* why) {
  auto fail = [why](const char* text) {
    if (why) *why = text;
    return platform::Dib();
  };
  // A pixel holds its entry in one byte, so more than 256 colours could not be addressed.
  if (picture.isNull() || palette.empty() || palette.size() > 256)
    return fail("Con not create a 8bit DIB!!");
  if (!TrueColour(picture.format())) return fail("Not in true color!!");
  // One fixed layout lets the scan lines below be read directly as QRgb values.
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  platform::Dib dib = platform::Dib::Create(rgb.width(), rgb.height(), 8);
  if (dib.IsEmpty() || rgb.isNull()) return fail("Con not create a 8bit DIB!!");
  // Unused entries stay black; the table has as many entries as the palette.
  std::vector<platform::COLORREF> table(palette);
  // The search below runs over the given palette, not this padded table, so no pixel is matched to
  // a filler entry.
  table.resize(256, platform::RGB(0, 0, 0));
  platform::ApplyPaletteToDib(dib, table);
  // Maps hold few colours: each is matched once.
  std::unordered_map<QRgb, std::uint8_t> nearest;
  auto match = [&](QRgb c) {
    if (auto it = nearest.find(c); it != nearest.end()) return it->second;
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    long best = -1;
    std::uint8_t index = 0;
    for (std::size_t i = 0; i < palette.size(); ++i) {
      const long dr = r - int(platform::GetRValue(palette[i]));
      const long dg = g - int(platform::GetGValue(palette[i]));
      const long db = b - int(platform::GetBValue(palette[i]));
      const long d = dr * dr + dg * dg + db * db;
      // Squared distance decides, and the first of equal entries wins. Grey 200 against black and
      // white gives 120000 and 9075, so white is taken.
      if (best < 0 || d < best) best = d, index = std::uint8_t(i);
    }
    nearest.emplace(c, index);
    return index;
  };
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* out = dib.Row(y);
    for (int x = 0; x < rgb.width(); ++x) out[x] = match(in[x]);
  }
  // An earlier message in the caller's string must not survive a success.
  if (why) why->clear();
  return dib;
}

std::vector<platform::COLORREF> CTerrovaView::PaletteColours(QZ_Gmap* layer) {
  std::vector<platform::COLORREF> colours;
  QZ_Pal1C* pal = layer ? layer->GetPalette() : nullptr;
  if (!pal) return colours;
  const double lo = pal->vmin, hi = pal->vmax;
  // Samples the value range at 256 even steps with both ends included: for 0 to 5100 the step is
  // 20, and entry 255 falls on 5100. A layer without a palette gives an empty list, which
  // To8BitDib refuses.
  for (int i = 0; i < 256; ++i) {
    unsigned char c[3];
    pal->ValueToRGBBytes(lo + (hi - lo) * i / 255.0, c, 1.0);
    colours.push_back(platform::RGB(c[0], c[1], c[2]));
  }
  return colours;
}

bool CTerrovaView::CanCopyAs8BitDib() const {
  CTerrovaDoc* doc = GetDoc();
  return doc && doc->GetBaseMap() && doc->CurrentBaseImage() &&
         doc->CurrentBaseImage()->GetPalette();
}

bool CTerrovaView::CopyAs8BitDib() {
  // This check also covers the document and layer pointers used below without a further test.
  if (!CanCopyAs8BitDib()) return false;
  platform::WaitCursor wait;
  std::string why;
  const platform::Dib dib =
      To8BitDib(MapBitmap(), PaletteColours(GetDoc()->CurrentBaseImage()), &why);
  if (dib.IsEmpty()) {
    platform::MessageBox::Show(why);
    return false;
  }
  QClipboard* clip = QGuiApplication::clipboard();
  if (!clip) return false;
  // The clipboard takes ownership in setMimeData, so this is not deleted here. It is created after
  // the last early return.
  auto* mime = new QMimeData;
  mime->setImageData(dib.ToImage());
  const std::vector<std::uint8_t> bmp = dib.ToBmpFile();
  // Offers the BMP file bytes beside the image, for programs that ask for that type. QByteArray
  // copies them, so the vector may go.
  mime->setData(QStringLiteral("image/bmp"),
                QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size())));
  clip->setMimeData(mime);
  return true;
}

// ---- Text Font... ----------------------------------------------------------

platform::Font& CTerrovaView::TextFont() {
  // Created at the first call and kept for the whole run. Callers get a reference, so an
  // assignment through it reaches every view.
  static platform::Font font{-12, 0, 0, 0, 400, false, false, false, {}};
  return font;
}

void CTerrovaView::SetFontChooser(FontChooser chooser) { g_fontChooser = chooser; }

void CTerrovaView::ApplyTextFont() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc) return;
  // The font's pixels in the page units the layers draw in.
  platform::Font f = TextFont();
  // Scales a copy: writing back to the shared font would multiply the size again at each call.
  // With 25 units per pixel, -12 becomes -300; a width of 0 stays 0.
  f.height = int(std::lround(f.height * UnitsPerPixelY()));
  f.width = int(std::lround(f.width * UnitsPerPixelX()));
  doc->SetTextFont(f);
}

bool CTerrovaView::ChooseTextFont() {
  // The chooser works on a copy, so a cancelled choice leaves the shared font alone.
  platform::Font f = TextFont();
  if (!(g_fontChooser ? g_fontChooser(f) : AskFontInWindow(f))) return false;
  TextFont() = f;
  // Every map is drawn again with it (each view's layer pictures too).
  pictures_.Clear();
  dirty_ = true;
  if (CTerrovaDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, 0);
  update();
  return true;
}

// ---- Load AW3D30 DSM (30m DEM) -------------------------------------------

std::string CTerrovaView::Aw3dTilePattern(double lon, double lat) {
  // Converting NaN or an infinity to int is undefined, so such positions count as 0.
  if (!std::isfinite(lon)) lon = 0;
  if (!std::isfinite(lat)) lat = 0;
  // Floor, not truncation, names the square by its south-west corner: latitude -0.5 gives S001,
  // where truncation would give 0. The clamp keeps the number within three digits.
  const int la = int(std::floor(std::clamp(lat, -999.0, 999.0)));
  const int lo = int(std::floor(std::clamp(lon, -999.0, 999.0)));
  char name[64];
  platform::SPrintC(name, sizeof name, "%c%03d%c%03d_*DSM.tif", la < 0 ? 'S' : 'N', std::abs(la),
                    lo < 0 ? 'W' : 'E', std::abs(lo));
  return name;
}

bool CTerrovaView::CanLoadAw3dTile() const {
  CTerrovaDoc* doc = GetDoc();
  const CBaseMap* bm = doc ? doc->GetBaseMap() : nullptr;
  // Both spans must be below one degree; exactly 1.0 is already too wide.
  return bm && bm->ViewEast() - bm->ViewWest() < 1.0 && bm->ViewNorth() - bm->ViewSouth() < 1.0;
}

bool CTerrovaView::LoadAw3dTile() {
  CTerrovaDoc* doc = GetDoc();
  if (!doc || !CanLoadAw3dTile()) return false;
  // The cursor holds longitude, then latitude. At 139.7, 35.6 the pattern is N035E139_*DSM.tif.
  const std::string pattern = Aw3dTilePattern(cursor_[0], cursor_[1]);
  platform::FileDialogRequest req;
  req.kind = platform::FileDialogRequest::Open;
  req.title = "Load AW3D30 DSM data (30m DEM)";
  req.filter = "AW3D30 DSM (" + pattern + ")|" + pattern + "|All files (*.*)|*.*||";
  const std::string folder = platform::FileDialog::LastFolder();
  // Joins folder and pattern without doubling the slash; with no last folder the pattern stands
  // alone.
  req.initialPath =
      folder.empty() || folder.back() == '/' ? folder + pattern : folder + "/" + pattern;
  const platform::FileDialogResult r = platform::FileDialog::Ask(req);
  if (!r.ok || r.path().empty()) return false;
  // A file that cannot be added leaves before the document is marked modified or the views are
  // told.
  if (!doc->AddFile(r.path(), 0)) return false;
  doc->SetModifiedFlag(true);
  if (auto* frame = dynamic_cast<CGmapFrame*>(GetParentFrame())) frame->GetTreePane(true);
  doc->UpdateAllViews(nullptr, kMapHintAddedFile);
  return true;
}

// ---- menu and commands -------------------------------------------------------

void CTerrovaView::FillExtraMenu(QMenu& menu) {
  struct Item {
    int id;
    const char* text;
    bool enabled;
  };
  // The enabled states are taken while the menu is being filled and do not follow later changes of
  // the view.
  const Item items[] = {
      {ID_MAP_COPY_DIB8, "Copy as 8bit DIB", CanCopyAs8BitDib()},
      {ID_MAP_TEXT_FONT, "Text Font...", true},
      {ID_MAP_LOAD_AW3D30, "Load AW3D30 DSM (30m DEM)", CanLoadAw3dTile()},
  };
  for (const Item& it : items) {
    QAction* a = menu.addAction(QString::fromUtf8(it.text));
    a->setData(it.id);
    a->setEnabled(it.enabled);
    // The handler runs after this loop, when the local items may be gone, so it captures the
    // number and not the item.
    const int id = it.id;
    connect(a, &QAction::triggered, this, [this, id] {
      if (id == ID_MAP_COPY_DIB8)
        CopyAs8BitDib();
      else if (id == ID_MAP_TEXT_FONT)
        ChooseTextFont();
      else
        LoadAw3dTile();
    });
  }
}

// The view is looked up at each call instead of being captured, so the commands do nothing and
// show as disabled while there is none.
void CGmapFrame::AddViewExtraCommands() {
  OnCommand(ID_MAP_COPY_DIB8, [this] {
    if (CTerrovaView* v = MapView()) v->CopyAs8BitDib();
  });
  OnUpdateCommand(ID_MAP_COPY_DIB8, [this](platform::CmdUI& ui) {
    ui.Enable(MapView() && MapView()->CanCopyAs8BitDib());
  });
  OnCommand(ID_MAP_TEXT_FONT, [this] {
    if (CTerrovaView* v = MapView()) v->ChooseTextFont();
  });
  OnUpdateCommand(ID_MAP_TEXT_FONT,
                  [this](platform::CmdUI& ui) { ui.Enable(MapView() != nullptr); });
  OnCommand(ID_MAP_LOAD_AW3D30, [this] {
    if (CTerrovaView* v = MapView()) v->LoadAw3dTile();
  });
  OnUpdateCommand(ID_MAP_LOAD_AW3D30, [this](platform::CmdUI& ui) {
    ui.Enable(MapView() && MapView()->CanLoadAw3dTile());
  });
}
