// The map view's "Copy as 8bit DIB", "Text Font..." and "Load AW3D30 DSM
// (30m DEM)", the empty world's placeholder image and the layer tree's
// images: the pieces alone, then in the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Palette.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GmapImg.h"
#include "platform/DC.h"
#include "platform/Dib.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;
using platform::RGB;

// Compares the whole visible text, dots included, and looks at the menu's own actions without
// descending into submenus.
QAction* ViewExtraFindAction(QMenu& menu, const char* text) {
  for (QAction* a : menu.actions())
    if (a->text() == QString::fromUtf8(text)) return a;
  return nullptr;
}

// The index of the nearest palette colour, found here by brute force.
int Nearest(QRgb c, const std::vector<platform::COLORREF>& pal) {
  // An empty palette also gives 0, so callers pass one with entries.
  int best = 0;
  // A negative best distance means nothing has been measured yet, so entry 0 is taken whatever its
  // distance. After that the strict comparison keeps the lower index on a tie, which is the rule
  // the 8-bit copy is held to.
  long bestD = -1;
  for (std::size_t i = 0; i < pal.size(); ++i) {
    const long dr = qRed(c) - platform::GetRValue(pal[i]);
    const long dg = qGreen(c) - platform::GetGValue(pal[i]);
    const long db = qBlue(c) - platform::GetBValue(pal[i]);
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) bestD = d, best = int(i);
  }
  return best;
}

// Reads n bytes as a little-endian number, starting with the highest byte: 08 00 gives 0, then 0
// << 8 | 8 = 8. The cast to an unsigned byte stops a char above 127 from sign-extending over the
// result. Nothing is range-checked, so the caller must know that the string reaches at + n.
std::uint32_t Le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = v << 8 | std::uint8_t(b[at + std::size_t(k)]);
  return v;
}

// A float grid with its header: 20 x 10 cells of 0.01 degree from (x0, y0).
void ViewExtraFltGrid(const std::string& stem, double x0, double y0, float h) {
  // std::to_string writes six decimals, so 139.5 becomes 139.500000. With this cell size the grid
  // spans 0.2 degree east and 0.1 degree north of the corner.
  WriteAll(stem + ".hdr", "ncols 20\nnrows 10\nxllcorner " + std::to_string(x0) + "\nyllcorner " +
                              std::to_string(y0) +
                              "\ncellsize 0.01\nNODATA_value -9999\nbyteorder LSBFIRST\n");
  std::string b(20 * 10 * 4, '\0');
  // Each cell gets the same height. The floats are copied in the machine's own byte order, which
  // agrees with the LSBFIRST of the header on a little-endian host.
  for (std::size_t k = 0; k < b.size(); k += 4) std::memcpy(&b[k], &h, 4);
  WriteAll(stem + ".flt", b);
}

// The view is given a plain function as its font chooser, so the prepared answer, the accept flag
// and the call count live at namespace scope. The count is cumulative: 1 after the accepted
// dialog, 2 after the cancelled one.
platform::Font g_answer;
bool g_accept = true;
int g_asked = 0;
bool AnswerFont(platform::Font& f) {
  ++g_asked;
  // A refused dialog leaves the caller's font untouched, as a real Cancel would.
  if (g_accept) f = g_answer;
  return g_accept;
}

}  // namespace

TEST(MapViewExtra, EightBitCopyTakesTheNearestPaletteIndex) {
  EnsureQt();
  const std::vector<platform::COLORREF> pal = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0),
                                               RGB(0, 0, 255)};
  // The tie worked out: (128,0,128) is 127² + 128² = 32513 from red and the same from blue, while
  // black is 32768 away, so index 2 wins over 3. Grey 100 is 30000 from black and 44025 from red,
  // so it goes to black.
  struct Case {
    QRgb pixel;
    int index;
  } cases[] = {
      {qRgb(250, 10, 10), 2},   {qRgb(10, 10, 240), 3}, {qRgb(100, 100, 100), 0},
      {qRgb(200, 200, 200), 1}, {qRgb(128, 0, 128), 2},  // red and blue tie: the lower index
      {qRgb(0, 0, 0), 0},
  };
  QImage picture(3, 2, QImage::Format_RGB32);
  // Fills row by row: case 4 lands in column 1 of row 1. The checks below use the same mapping.
  for (int i = 0; i < 6; ++i) picture.setPixel(i % 3, i / 3, cases[i].pixel);
  // Starts non-empty so that the check below proves a successful conversion clears the message.
  std::string why = "x";
  const platform::Dib dib = CTerrovaView::To8BitDib(picture, pal, &why);
  ASSERT_FALSE(dib.IsEmpty());
  EXPECT_EQ(why, "");
  EXPECT_EQ(dib.BitCount(), 8);
  EXPECT_EQ(dib.Width(), 3);
  EXPECT_EQ(dib.Height(), 2);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(dib.Row(i / 3)[i % 3], cases[i].index) << i;
    // Tests the table above against the brute-force search, so a wrong expected index shows up
    // apart from a wrong conversion.
    EXPECT_EQ(cases[i].index, Nearest(cases[i].pixel, pal)) << i;
  }
  // The colour table is the palette (blue, green, red, 0 per entry).
  const std::uint8_t* table = dib.Packed().data() + platform::Dib::kHeaderSize;
  // Entry 2 is red: it starts at byte 8 and holds its red in byte 10. Entry 3 is blue, with its
  // blue in byte 12.
  EXPECT_EQ(table[2 * 4 + 2], 255);
  EXPECT_EQ(table[2 * 4 + 0], 0);
  EXPECT_EQ(table[3 * 4 + 0], 255);
  // As a BMP file: 8 bits a pixel, and it reads back to the palette's colours.
  const std::vector<std::uint8_t> bmp = dib.ToBmpFile();
  const std::string b(bmp.begin(), bmp.end());
  EXPECT_EQ(b.substr(0, 2), "BM");
  // Byte 28 of a BMP file is the bit count: 14 bytes of file header, then offset 14 in the info
  // header.
  EXPECT_EQ(Le(b, 28, 2), 8u);
  const QImage back = dib.ToImage().convertToFormat(QImage::Format_RGB32);
  // The pixel went in as (250,10,10) and comes back as pure red, because the index keeps nothing
  // but the palette's colour.
  EXPECT_EQ(back.pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(back.pixel(2, 1), qRgb(0, 0, 0));

  // Failures and their messages.
  QImage indexed = picture.convertToFormat(QImage::Format_Indexed8);
  QImage rgb16 = picture.convertToFormat(QImage::Format_RGB16);
  // The pixel format has its own message; a null picture and an unusable palette share the other.
  // 257 entries is the first size that an 8-bit index, 0 to 255, can't address.
  struct Fail {
    QImage image;
    std::vector<platform::COLORREF> palette;
    const char* why;
  } fails[] = {
      {indexed, pal, "Not in true color!!"},
      {rgb16, pal, "Not in true color!!"},
      {QImage(), pal, "Con not create a 8bit DIB!!"},
      {picture, {}, "Con not create a 8bit DIB!!"},
      {picture, std::vector<platform::COLORREF>(257, RGB(1, 2, 3)), "Con not create a 8bit DIB!!"},
  };
  for (const Fail& f : fails) {
    std::string w;
    EXPECT_TRUE(CTerrovaView::To8BitDib(f.image, f.palette, &w).IsEmpty()) << f.why;
    EXPECT_EQ(w, f.why);
  }
}

TEST(MapViewExtra, PaletteOfALayerHas256Steps) {
  QZ_GmapImg img("null");
  img.MakeEmpty();
  // The two ends are compared with the layer's own palette: entry 255 must be the colour of value
  // 255 and entry 0 that of value 0.
  const std::vector<platform::COLORREF> c = CTerrovaView::PaletteColours(&img);
  ASSERT_EQ(c.size(), 256u);
  unsigned char rgb[3];
  img.GetPalette()->ValueToRGBBytes(255, rgb, 1.0);
  EXPECT_EQ(c[255], RGB(rgb[0], rgb[1], rgb[2]));
  img.GetPalette()->ValueToRGBBytes(0, rgb, 1.0);
  EXPECT_EQ(c[0], RGB(rgb[0], rgb[1], rgb[2]));
  // No layer gives an empty list, which To8BitDib refuses, so the two can be chained without a
  // check between them.
  EXPECT_TRUE(CTerrovaView::PaletteColours(nullptr).empty());
}

TEST(MapViewExtra, Aw3dTileNames) {
  // A tile is named after its south-west corner, so degrees round down and not toward zero: -33.4
  // gives S034 and -70.2 gives W071. A whole degree stays as it is, -1.0 giving S001, and negative
  // zero counts as north and east. The arguments are longitude first, the name latitude first.
  struct Case {
    double lon, lat;
    const char* name;
  } cases[] = {
      {139.7, 35.6, "N035E139_*DSM.tif"},    {-0.5, -0.5, "S001W001_*DSM.tif"},
      {0.0, 0.0, "N000E000_*DSM.tif"},       {-70.2, -33.4, "S034W071_*DSM.tif"},
      {179.99, 89.99, "N089E179_*DSM.tif"},  {-180.0, -90.0, "S090W180_*DSM.tif"},
      {-0.0, -0.0, "N000E000_*DSM.tif"},     {12.0, -1.0, "S001E012_*DSM.tif"},
      {-99.999, 9.999, "N009W100_*DSM.tif"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CTerrovaView::Aw3dTilePattern(c.lon, c.lat), c.name) << c.lon << " " << c.lat;
  // Values that are not finite have no whole degree; both fall back to 0.
  EXPECT_EQ(CTerrovaView::Aw3dTilePattern(NAN, INFINITY), "N000E000_*DSM.tif");
}

TEST(MapViewExtra, EmptyWorldHasAHiddenPlaceholderThatIsNeverSaved) {
  EnsureQt();
  platform::MessageRecorder rec;
  CTerrovaDoc world;
  // The test creates no file at this path: the name itself makes the document build its world.
  ASSERT_TRUE(world.OnOpenDocument("/w/FRACT00#03.gmp"));
  auto& images = world.Layers(CTerrovaDoc::kBaseImages);
  ASSERT_EQ(images.size(), 1u);
  auto* img = dynamic_cast<QZ_GmapImg*>(images[0].layer.get());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->GetPath(), "null");
  EXPECT_EQ(img->GetTitle(), "Null");
  EXPECT_EQ(img->IsVisible(), 0);
  EXPECT_EQ(img->PictureCount(), 0);
  ASSERT_NE(img->GetPalette(), nullptr);
  EXPECT_EQ(img->GetPalette()->name, "NULL palette");
  EXPECT_EQ(world.LayerCount(), 1);
  // Hidden, it is not chosen as the current base image, and no step draws it.
  EXPECT_EQ(world.CurrentBaseImage(), nullptr);
  // A render step for the placeholder would mean that a hidden layer reaches the drawing.
  for (const QZ_RenderStep& s : world.RenderSteps()) EXPECT_NE(s.kind, QZ_RenderStep::kBaseImage);
  // Drawn on its own (as when shown) it draws nothing.
  auto dc = platform::DC::CreateBitmap(50, 50);
  dc->SetMapMode(platform::MM_HIMETRIC);
  EXPECT_EQ(img->Draw(*dc, 0, 0, world.GetBaseMap()->GetGeoProj(), 1.0f), 0);
  // The whole world: no depth range.
  EXPECT_EQ(world.GetBaseMap()->DepthMin(), 0.0);
  EXPECT_EQ(world.GetBaseMap()->DepthMax(), 0.0);

  // Saved and read again: no "null" entry, nothing to complain about.
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/world.gmp";
  ASSERT_TRUE(world.OnSaveDocument(path));
  const std::string text = ReadAll(path);
  // The search is case-sensitive and would miss the title "Null", so the section heading is looked
  // for as well.
  EXPECT_EQ(text.find("null"), std::string::npos) << text;
  EXPECT_EQ(text.find("[BASE_IMG"), std::string::npos) << text;
  // Drops whatever the first opening reported, so the check below speaks for the second one alone.
  rec.texts.clear();
  CTerrovaDoc again;
  ASSERT_TRUE(again.OnOpenDocument(path));
  // The streamed part is evaluated on failure only, so back() isn't called on an empty list.
  EXPECT_TRUE(rec.texts.empty()) << rec.texts.back();
  ASSERT_NE(again.GetBaseMap(), nullptr);
  EXPECT_EQ(again.GetBaseMap()->West(), -180);
  EXPECT_EQ(again.GetBaseMap()->North(), 90);
  // The placeholder comes with the world made from its name and not with a map read from a file,
  // hence 0 here against 1 above.
  EXPECT_EQ(again.LayerCount(), 0);
  EXPECT_EQ(again.MapTitle(), "Fractal World, Terrova");
}

TEST(MapViewExtra, NarrowFractalBoxGetsADepthRange) {
  CTerrovaDoc doc;
  // The fractal layers of mode 2 are not built; mode 0 over a narrow box
  // shows the base map's range as the menu's fractal world would.
  ASSERT_EQ(doc.MakeFractalWorld(102, 107, 25, 30, 0), 1);
  EXPECT_EQ(doc.GetBaseMap()->DepthMin(), 1.0);
  EXPECT_EQ(doc.GetBaseMap()->DepthMax(), 5.0);
  EXPECT_EQ(doc.GetBaseMap()->Levels(), 0);
  EXPECT_EQ(doc.GetBaseMap()->StartLevel(), -1);
}

namespace {
// Runs the real program in a temporary folder. Member order matters: the folder, the window seams
// and the recorders must be there before the app is constructed, and since members are destroyed
// in reverse, they outlast it.
struct ViewExtraProgram {
  QTemporaryDir dir;
  // The flag's value isn't used. Its initializer runs the setup at this point in the construction,
  // after dir and before app; moved into a constructor body it would run after the app was built.
  bool seams = [this] {
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::InstallWindowSeams();
    return true;
  }();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  std::string folder = dir.path().toStdString() + "/maps/";
  CLunavex_MapApp app;
  // The font chooser and the profile folder are static and would carry over into later tests, so
  // both are reset. Documents are closed here while the recorders and the folder still exist.
  ~ViewExtraProgram() {
    CTerrovaView::SetFontChooser(nullptr);
    app.CloseAllDocuments();
    platform::Profile::SetFolderForTests({});
  }
  bool Start(const std::vector<std::string>& open) {
    // The samples are copied so that the grids the tests write land beside the copies and leave
    // the sample folder unchanged.
    QDir().mkpath(QString::fromStdString(folder + "map"));
    WriteAll(folder + "kanto.gmp", ReadAll(std::string(LV_SAMPLES) + "/kanto.gmp"));
    for (const char* f : {"/map/kanto_sites.txt", "/map/kanto_dem.asc"})
      WriteAll(folder + f, ReadAll(std::string(LV_SAMPLES) + f));
    // The process id in the name keeps test runs going on at the same time from sharing one
    // program name.
    return app.InitInstance(open, folder, "Lunavex_MapExtra" + std::to_string(getpid()));
  }
  // Gives null when no child is active or the active one is not a map frame, so tests check it
  // before use.
  CGmapFrame* Frame() const { return dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild()); }
};
}  // namespace

TEST(MapProgram, ViewExtraCommands) {
  EnsureQt();
  ViewExtraProgram p;
  ASSERT_TRUE(p.Start({p.folder + "kanto.gmp"}));
  CGmapFrame* frame = p.Frame();
  ASSERT_NE(frame, nullptr);
  auto* doc = dynamic_cast<CTerrovaDoc*>(frame->GetDoc());
  ASSERT_NE(doc, nullptr);
  CTerrovaView* view = frame->MapView();
  // The size is set before the fit, which depends on it.
  view->resize(600, 500);
  view->ZoomFit();
  QApplication::processEvents();
  CMapMainFrame* main = p.app.MainFrame();

  // The sample has no base image and spans two degrees: both greyed.
  {
    QMenu menu;
    view->FillContextMenu(menu);
    for (const char* t : {"Copy as 8bit DIB", "Text Font...", "Load AW3D30 DSM (30m DEM)"})
      ASSERT_NE(ViewExtraFindAction(menu, t), nullptr) << t;
    EXPECT_FALSE(ViewExtraFindAction(menu, "Copy as 8bit DIB")->isEnabled());
    EXPECT_TRUE(ViewExtraFindAction(menu, "Text Font...")->isEnabled());
    EXPECT_FALSE(ViewExtraFindAction(menu, "Load AW3D30 DSM (30m DEM)")->isEnabled());
  }
  // The main frame must give the same answers as the context menu.
  EXPECT_FALSE(main->QueryCommand(ID_MAP_COPY_DIB8).enabled);
  EXPECT_FALSE(main->QueryCommand(ID_MAP_LOAD_AW3D30).enabled);
  EXPECT_TRUE(main->QueryCommand(ID_MAP_TEXT_FONT).enabled);

  // Text Font...: the chosen font writes the sites' labels; a cancelled
  // dialog changes nothing.
  const QImage before = view->Picture(600, 500);
  ASSERT_NE(doc->TextFont(), nullptr);
  // The view keeps the font height in pixels, the document in map units. At 30 units a pixel, -12
  // becomes -360 and the chosen -40 becomes -1200.
  EXPECT_EQ(doc->TextFont()->height, int(std::lround(-12 * view->UnitsPerPixelY())));
  CTerrovaView::SetFontChooser(&AnswerFont);
  g_answer = platform::Font{};
  g_answer.height = -40;
  g_answer.weight = 700;
  g_accept = true;
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_TEXT_FONT));
  EXPECT_EQ(g_asked, 1);
  EXPECT_EQ(CTerrovaView::TextFont().height, -40);
  const QImage bigger = view->Picture(600, 500);
  EXPECT_EQ(doc->TextFont()->height, int(std::lround(-40 * view->UnitsPerPixelY())));
  EXPECT_EQ(doc->TextFont()->weight, 700);
  EXPECT_NE(bigger, before) << "the labels are written larger";
  g_accept = false;
  // A cancelled dialog still counts as a handled command, so the result is true and the font has
  // to be checked separately.
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_TEXT_FONT));
  EXPECT_EQ(g_asked, 2);
  EXPECT_EQ(CTerrovaView::TextFont().height, -40);
  EXPECT_EQ(view->Picture(600, 500), bigger);

  // A grid coloured by its values becomes the current base image: the
  // 8-bit copy is enabled and puts the map by that palette on the clipboard.
  WriteAll(p.folder + "map/heat.asc",
           "ncols 4\nnrows 4\nxllcorner 139.2\nyllcorner 35.2\ncellsize 0.4\nNODATA_value "
           "-9999\n0 10 20 30\n40 50 60 70\n80 90 100 110\n120 130 140 150\n");
  // The grid covers 139.2 to 140.8 east and 35.2 to 36.8 north with sixteen different values, so
  // several palette colours appear in the picture.
  ASSERT_EQ(frame->AddFiles({p.folder + "map/heat.asc"}), 1) << doc->LastMessage();
  view->Picture(600, 500);
  ASSERT_NE(doc->CurrentBaseImage(), nullptr);
  EXPECT_TRUE(main->QueryCommand(ID_MAP_COPY_DIB8).enabled);
  const std::vector<platform::COLORREF> pal = CTerrovaView::PaletteColours(doc->CurrentBaseImage());
  ASSERT_EQ(pal.size(), 256u);
  const QImage shown = view->MapBitmap();
  // Emptied first, so that what is found afterwards must come from the command.
  QGuiApplication::clipboard()->clear();
  p.rec.texts.clear();
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_COPY_DIB8));
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.back();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  const QByteArray bytes = mime->data(QStringLiteral("image/bmp"));
  const std::string b(bytes.constData(), std::size_t(bytes.size()));
  // 54 bytes of headers and 256 colours of 4 bytes each; anything beyond that is pixels.
  ASSERT_GT(b.size(), 54u + 1024u);
  EXPECT_EQ(Le(b, 28, 2), 8u);
  EXPECT_EQ(int(Le(b, 18, 4)), shown.width());
  platform::Dib dib;
  ASSERT_TRUE(platform::Dib::FromBmpFile(std::vector<std::uint8_t>(b.begin(), b.end()), dib));
  for (QPoint at : {QPoint(5, 5), QPoint(shown.width() / 2, shown.height() / 2),
                    QPoint(shown.width() / 3, shown.height() * 2 / 3)})
    EXPECT_EQ(dib.Row(at.y())[at.x()], Nearest(shown.pixel(at), pal)) << at.x() << "," << at.y();

  // Narrowed to less than a degree both ways: the tile of the cursor's
  // square degree is asked for and added as a terrain layer.
  doc->GetBaseMap()->SetViewRect(139.3, 139.9, 35.3, 35.9, true);
  view->ZoomFit();
  view->Picture(600, 500);
  EXPECT_TRUE(main->QueryCommand(ID_MAP_LOAD_AW3D30).enabled);
  double lon = 0, lat = 0;
  ASSERT_TRUE(view->LonLatAt(300, 250, &lon, &lat));
  QMouseEvent move(QEvent::MouseMove, QPointF(300, 250),
                   QPointF(view->mapToGlobal(QPoint(300, 250))), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // sendEvent delivers at once, so the cursor position is stored before the next line reads it.
  // The command takes its tile from that position.
  QApplication::sendEvent(view, &move);
  EXPECT_DOUBLE_EQ(view->CursorLonLat(0), lon);
  EXPECT_DOUBLE_EQ(view->CursorLonLat(1), lat);
  ViewExtraFltGrid(p.folder + "map/N035E139_AVE_DSM", 139.5, 35.5, 250);
  // Queued before the command, because the dialog asks while the command runs. The answer is a
  // .flt although the dialog suggests a .tif pattern: the file chosen is what gets loaded.
  p.files.Answer(p.folder + "map/N035E139_AVE_DSM.flt");
  const std::size_t terrains = doc->Layers(CTerrovaDoc::kTerrain).size();
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_LOAD_AW3D30));
  ASSERT_EQ(p.files.requests.size(), 1u);
  EXPECT_EQ(p.files.requests[0].title, "Load AW3D30 DSM data (30m DEM)");
  const std::string& initial = p.files.requests[0].initialPath;
  // 17 is the length of the pattern, so the folder in front of it is left open.
  EXPECT_EQ(initial.substr(initial.size() - 17), "N035E139_*DSM.tif") << initial;
  EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), terrains + 1) << doc->LastMessage();
  EXPECT_NE(frame->LayerTree()->FindItem("N035E139_AVE_DSM.flt"), nullptr)
      << "the tree lists the tile";
  // A cancelled dialog adds nothing.
  p.files.Cancel();
  EXPECT_TRUE(main->ExecuteCommand(ID_MAP_LOAD_AW3D30));
  EXPECT_EQ(doc->Layers(CTerrovaDoc::kTerrain).size(), terrains + 1);
  // A degree or more across: greyed again.
  doc->GetBaseMap()->SetViewRect(139.0, 140.0, 35.3, 35.9, false);
  EXPECT_FALSE(main->QueryCommand(ID_MAP_LOAD_AW3D30).enabled);
  doc->GetBaseMap()->SetViewRect(139.3, 139.9, 35.0, 36.0, false);
  EXPECT_FALSE(main->QueryCommand(ID_MAP_LOAD_AW3D30).enabled);
}

TEST(MapProgram, EmptyWorldPlaceholderInTheTree) {
  EnsureQt();
  ViewExtraProgram p;
  ASSERT_TRUE(p.Start({}));
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_EMPTY_WORLD));
  CGmapFrame* frame = p.Frame();
  ASSERT_NE(frame, nullptr);
  auto* doc = dynamic_cast<CTerrovaDoc*>(frame->GetDoc());
  ASSERT_NE(doc, nullptr);
  CLayerTreeView* tree = frame->LayerTree();
  QTreeWidgetItem* null = tree->FindItem("Null");
  ASSERT_NE(null, nullptr);
  ASSERT_NE(null->parent(), nullptr);
  EXPECT_EQ(null->parent()->text(0), "Base Image");
  EXPECT_EQ(null->checkState(0), Qt::Unchecked);
  // The tree's images: groups by kind, items alike.
  EXPECT_EQ(null->icon(0).pixmap(16, 16).toImage(),
            CLayerTreeView::TreeImage(4).pixmap(16, 16).toImage());
  EXPECT_EQ(null->parent()->icon(0).pixmap(16, 16).toImage(),
            CLayerTreeView::TreeImage(1).pixmap(16, 16).toImage());
  EXPECT_EQ(tree->GroupItem("Terrain")->icon(0).pixmap(16, 16).toImage(),
            CLayerTreeView::TreeImage(2).pixmap(16, 16).toImage());
  EXPECT_NE(CLayerTreeView::TreeImage(0).pixmap(16, 16).toImage(),
            CLayerTreeView::TreeImage(3).pixmap(16, 16).toImage());
  // Index 5 lies past the last picture and gives a null icon.
  EXPECT_TRUE(CLayerTreeView::TreeImage(5).isNull());

  // Shown or hidden, the placeholder leaves the picture as it is.
  CTerrovaView* view = frame->MapView();
  view->resize(500, 400);
  view->ZoomFit();
  const QImage hidden = view->Picture(500, 400);
  tree->SetShown(null, true);
  EXPECT_EQ(doc->Layers(CTerrovaDoc::kBaseImages)[0].layer->IsVisible(), 1);
  EXPECT_EQ(view->Picture(500, 400), hidden);
  // Shown, it is the current base image, whose NULL palette the 8-bit copy takes.
  EXPECT_TRUE(p.app.MainFrame()->QueryCommand(ID_MAP_COPY_DIB8).enabled);

  // A rebuild by hint 0x1000 alone lists the layers again.
  doc->Layers(CTerrovaDoc::kBaseImages)[0].layer->SetTitle("Placeholder");
  doc->UpdateAllViews(nullptr, CLayerTreeView::kHintBuildTree);
  EXPECT_NE(tree->FindItem("Placeholder"), nullptr);

  // Saved from the program and opened again: the map opens without a word.
  const std::string path = p.dir.path().toStdString() + "/world.gmp";
  // This time the placeholder is shown and renamed when saved, unlike the hidden one in the
  // document test.
  ASSERT_TRUE(doc->OnSaveDocument(path));
  p.rec.texts.clear();
  ASSERT_TRUE(p.app.OpenDocumentFile(path) != nullptr);
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.back();
}
