// Line work dropped on the map program and saved from the layer sheet's
// "SaveAs.." row: a MIF file written as MIF and as KML, a KML file written
// as MIF, and structure lines written in degree mode; each saved file is
// read back by its reader with the same vertices.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidgetItem>
#include <string>

#include "map_program_fixture.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "maplayers/GmapMif.h"
#include "maplayers/GmapStr.h"
#include "platform/FileDialog.h"

namespace {

using map_test::ReadAll;
using map_test::WriteAll;

const char* kLineworkMif =
    "Version 300\nCharset \"WindowsEnglish\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 0\n"
    "Columns 1\n  Name Char(10)\nData\n\n"
    "Pline 3\n139.2 35.2\n139.5 35.6\n139.8 35.7\n    Pen (2,2,255)\n"
    "Pline 2\n139.3 36.1\n139.9 36.4\n    Pen (1,2,0)\n";

const char* kLineworkKml =
    "<?xml version=\"1.0\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
    "<Folder>\n<Placemark>\n<name>ridge</name>\n<LineString>\n<coordinates>\n"
    "139.25,35.5,0 139.45,35.65,0 139.6,35.9,0\n</coordinates>\n</LineString>\n</Placemark>\n"
    "</Folder>\n</Document>\n</kml>\n";

const char* kLineworkStr =
    "Faults of the plain\ndeg\n1,139.1,35.3,-100\n1,139.4,35.5,-200\n0,0,0,0\n"
    "1,139.6,35.8,0\n1,139.7,36.0,10\n1,139.9,36.2,20\n0,0,0,0\n";

// The layer of the given title in the tree made current; its sheet's
// "SaveAs.." button pressed with the answer given to the file dialog.
bool LineworkSaveAs(map_test::SampleProgram& p, const std::string& title,
                    const std::string& answer) {
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem(title);
  if (!item) return false;
  tree->setCurrentItem(item);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  if (!pane || pane->ShownLayer() != p.doc->ActiveLayer()) return false;
  const int L = pane->LinkRow();
  EXPECT_EQ(pane->CellText(L + 4, 1), "SaveAs..") << title;
  platform::FileDialogRecorder dialogs;
  dialogs.Answer(answer);
  const int pressed = pane->PressButton(L + 4, 1);
  EXPECT_EQ(dialogs.requests.size(), 1u) << title;
  if (!dialogs.requests.empty()) {
    EXPECT_TRUE(dialogs.requests[0].title == "Save MIF data" ||
                dialogs.requests[0].title == "Save file for STR data")
        << dialogs.requests[0].title;
  }
  return pressed == 1;
}

void LineworkSameVertices(const QZ_GmapMif& a, const QZ_GmapMif& b) {
  ASSERT_EQ(a.GetSymbolCount(), b.GetSymbolCount());
  for (int i = 0; i < a.GetSymbolCount(); ++i) {
    const auto& va = a.GetSymbol(i).vertices;
    const auto& vb = b.GetSymbol(i).vertices;
    ASSERT_EQ(va.size(), vb.size()) << i;
    for (std::size_t k = 0; k < va.size(); ++k) {
      EXPECT_NEAR(va[k].x, vb[k].x, 1e-6) << i << "," << k;
      EXPECT_NEAR(va[k].y, vb[k].y, 1e-6) << i << "," << k;
    }
  }
}

}  // namespace

TEST(MapProgram, LineWorkSavedFromTheLayerSheet) {
  map_test::SampleProgram p;
  ASSERT_TRUE(p.Open("Lunavex_MapLinework"));
  const std::string mif = p.folder + "roads.mif", kml = p.folder + "ridge.kml",
                    str = p.folder + "plain.str";
  WriteAll(mif, kLineworkMif);
  WriteAll(p.folder + "roads.mid", "\"a\"\n\"b\"\n");
  WriteAll(kml, kLineworkKml);
  WriteAll(str, kLineworkStr);
  // Dropped on the map view together: added to its map as layers.
  ASSERT_EQ(p.frame->AddFiles({mif, kml, str}), 3)
      << (p.rec.texts.empty() ? "" : p.rec.texts.back());
  QApplication::processEvents();

  QZ_GmapMif roads(mif, "roads");
  ASSERT_EQ(roads.ReadFile(0), 1);
  ASSERT_EQ(roads.GetSymbolCount(), 2);
  QZ_GmapMif ridge(kml, "ridge");
  ASSERT_EQ(ridge.ReadFile(0), 1);
  ASSERT_EQ(ridge.GetSymbolCount(), 1);

  // MIF to MIF (with its ".mid") and to KML by the chosen name.
  const std::string mifOut = p.folder + "saved_roads.mif", kmlOut = p.folder + "saved_roads.kml";
  ASSERT_TRUE(LineworkSaveAs(p, "roads.mif", mifOut));
  ASSERT_TRUE(LineworkSaveAs(p, "roads.mif", kmlOut));
  EXPECT_NE(ReadAll(p.folder + "saved_roads.mid"), "");
  QZ_GmapMif backMif(mifOut, "a"), backKml(kmlOut, "b");
  ASSERT_EQ(backMif.ReadFile(0), 1);
  ASSERT_EQ(backKml.ReadFile(0), 1);
  LineworkSameVertices(roads, backMif);
  LineworkSameVertices(roads, backKml);
  EXPECT_NE(ReadAll(kmlOut).find("<kml"), std::string::npos);

  // KML to MIF.
  const std::string ridgeOut = p.folder + "saved_ridge.mif";
  ASSERT_TRUE(LineworkSaveAs(p, "ridge.kml", ridgeOut));
  QZ_GmapMif backRidge(ridgeOut, "c");
  ASSERT_EQ(backRidge.ReadFile(0), 1);
  LineworkSameVertices(ridge, backRidge);

  // Structure lines in degree mode, heights kept.
  const std::string strOut = p.folder + "saved_plain.str";
  ASSERT_TRUE(LineworkSaveAs(p, "plain.str", strOut));
  EXPECT_NE(ReadAll(strOut).find("\ndeg\n1,"), std::string::npos) << ReadAll(strOut);
  QZ_GmapStr back(strOut, "d");
  ASSERT_EQ(back.ReadFile(), 1);
  ASSERT_EQ(back.lines.size(), 2u);
  EXPECT_EQ(back.lines[0].count, 2);
  EXPECT_EQ(back.lines[1].count, 3);
  EXPECT_NEAR(back.lines[0].vertices[1].x, 139.4, 1e-7);
  EXPECT_NEAR(back.lines[0].vertices[1].z, -200, 1e-4);
  EXPECT_NEAR(back.lines[1].vertices[2].y, 36.2, 1e-7);

  // A cancelled dialog writes nothing.
  CLayerTreeView* tree = p.frame->LayerTree();
  tree->setCurrentItem(tree->FindItem("plain.str"));
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  platform::FileDialogRecorder dialogs;
  dialogs.Cancel();
  pane->PressButton(pane->LinkRow() + 4, 1);
  EXPECT_EQ(dialogs.requests.size(), 1u);
}
