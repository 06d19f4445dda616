// Geo objects, the layer base, the geo-object text map, drawing, picking,
// clipboard text, KML and point exports, and symbol plug-ins.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../comma_locale.h"
#include "maplayers/GeoProj.h"
#include "maplayers/Gmap.h"
#include "platform/DC.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/Shell.h"

using namespace platform;

namespace {

// Qt keeps references to argc and argv for as long as the application object lives, so all three
// are static. The object is created only when no other test has made one, because Qt allows a
// single instance, and it is left alive until the process ends.
void StartGuiForLayers() {
  static int argc = 1;
  static char name[] = "test_maplayers";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// Scratch folder for one test. QTemporaryDir removes the folder with its contents when the MapDir
// goes out of scope, so a layer that reads or writes files here has to be done with them before
// then.
class MapDir {
public:
  MapDir() { EXPECT_TRUE(dir_.isValid()); }
  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  std::string Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps "\n" and "\r\n" as given on every platform. The stream is a temporary, so
    // it is flushed and closed at the end of this statement and the caller can open the returned
    // path at once.
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

private:
  QTemporaryDir dir_;
};

// Makes a layer for the path and reads it. A failed read is reported with the layer's own error
// text but does not stop the test, as EXPECT is not fatal; callers therefore ASSERT the object
// count before they index into the objects.
std::unique_ptr<QZ_Gmap> Load(const std::string& path) {
  auto g = std::make_unique<QZ_Gmap>(path);
  EXPECT_EQ(g->ReadFile(0), 1) << path << ": " << g->LastError();
  return g;
}

// Two records of three tagged lines each, parted by a blank line. The position is written
// longitude first, so the first object sits at 135.5 E, 35.25 N with the value 3.2. The refusal
// test relies on this giving exactly 2 objects and 1 variable.
const char kDataLarge[] =
    "[GEO_OBJ_FILE_VER1.0]\n"
    "Stations\n"
    "TAGS=3\n"
    "00 P. Coord\n"
    "01 Ns Mag magnitude of the event\n"
    "02 S. Name\n"
    "[DATA-LARGE]\n"
    "[00]\t135.5 35.25\n"
    "[01]\t3.2\n"
    "[02]\tname\n"
    "\n"
    "[00]\t136 36\n"
    "[01]\t4\n"
    "[02]\tother one\n";

}  // namespace

// ---------------------------------------------------------------------------
// Geo objects.

TEST(GeoObj, FieldsScreenPointValuesAndClone) {
  // The argument selects the form of the text: 0 joins all fields with "; ", -1 returns the raw
  // tabbed text, and 5, binary 101, gives the first and third fields with a blank after each.
  QZ_GeoObj o("a\tb\tc");
  EXPECT_EQ(o.GetFieldsText(0), "a; b; c");
  EXPECT_EQ(o.GetFieldsText(5), "a c ");
  EXPECT_EQ(o.GetFieldsText(-1), "a\tb\tc");
  QZ_GeoObj two("a\tb");
  // GetField counts from 1, and a number past the end gives the last field: field 3 of "a\tb" is
  // "b".
  EXPECT_EQ(two.GetField(1), "a");
  EXPECT_EQ(two.GetField(2), "b");
  EXPECT_EQ(two.GetField(3), "b");
  // An object that has not been drawn has its screen point far off any picture. Clone goes back to
  // this value instead of copying the point, as the last check of this test shows with a point of
  // (5, 6).
  EXPECT_EQ(o.GetScreenPoint(), (POINT{-30000, -30000}));
  const float v[2] = {1, 2};
  o.SetValues(v, 0);
  EXPECT_EQ(o.GetValueCount(), 0);
  EXPECT_EQ(o.GetValues(), nullptr);

  QZ_GeoObjBlock b;
  b.text = "pic";
  b.x = 135;
  b.y = 35;
  QZ_GeoObj_Pic pic("/maps/photo.jpg", b);
  pic.SetValues(v, 2);
  pic.AddAttribute("  site ", " http://x.org ");
  pic.SetScreenPoint(5, 6);
  std::unique_ptr<QZ_GeoObj> c(pic.Clone());
  // Clone is called through the base type, so the cast proves that the copy is still a picture
  // object and was not cut down to a plain QZ_GeoObj.
  ASSERT_NE(dynamic_cast<QZ_GeoObj_Pic*>(c.get()), nullptr);
  EXPECT_EQ(c->GetLinkKind(), QZ_GeoObj::kPicture);
  EXPECT_EQ(c->GetLinkPath(), "/maps/photo.jpg");
  EXPECT_EQ(c->values, pic.values);
  ASSERT_EQ(c->GetAttributes().size(), 1u);
  EXPECT_EQ(c->GetAttributes()[0].name, "site");
  EXPECT_EQ(c->GetAttributes()[0].target, "http://x.org");
  EXPECT_EQ(c->GetScreenPoint(), (POINT{-30000, -30000}));
}

TEST(GeoObj, OpenNeverStartsProgramsAndAsksFirst) {
  MapDir dir;
  const std::string doc = dir.Write("photo.jpg", "x");
  std::vector<std::string> opened;
  // The hook takes the place of the real opening of a document and records the path. It holds a
  // reference to the local vector, so it has to be taken out again before this test returns; only
  // non-fatal checks stand in between, so the last line is reached.
  Shell::SetOpenHookForTests([&](const std::string& p) {
    opened.push_back(p);
    return true;
  });
  struct Case {
    int kind;
    const char* opener;
    int answer;
    size_t opens;
  } cases[] = {
      {QZ_GeoObj::kPicture, "", IDYES, 1},
      {QZ_GeoObj::kPicture, "", IDNO, 0},
      {QZ_GeoObj::kOtherFile, "C:\\tools\\VIEWER.EXE", IDYES, 1},  // the document, not the program
      {QZ_GeoObj::kPlain, "", IDYES, 0},
  };
  for (const Case& c : cases) {
    opened.clear();
    MessageRecorder rec;
    // The answer is set before Open is called, so the question is answered without a user. Open
    // returns 1 in every case, even after IDNO or for a plain object with nothing to open; only
    // the recorded paths tell the cases apart.
    rec.Answer(c.answer);
    QZ_GeoObjBlock b;
    std::unique_ptr<QZ_GeoObj> o;
    if (c.kind == QZ_GeoObj::kPlain)
      o = std::make_unique<QZ_GeoObj>("plain");
    else if (c.kind == QZ_GeoObj::kPicture)
      o = std::make_unique<QZ_GeoObj_Pic>(doc, b);
    else
      o = std::make_unique<QZ_GeoObj_Lnk>(doc, b);
    o->SetOpener(c.opener);
    EXPECT_EQ(o->Open(0), 1);
    EXPECT_EQ(opened.size(), c.opens) << c.kind << " " << c.opener;
    if (!opened.empty()) {
      EXPECT_EQ(opened[0], doc);
    }
  }
  Shell::SetOpenHookForTests(nullptr);
}

// ---------------------------------------------------------------------------
// The layer base.

TEST(Gmap, ConstructionDefaultsAndBaseAnswers) {
  // The title of a layer that has not been read comes from its path: the file name, cut to its
  // last 12 characters. "abcdefghijklmnop.txt" has 20 and becomes "ijklmnop.txt", while
  // "stations.txt" has just 12 and stays whole. An empty path gives "null".
  struct Case {
    const char* path;
    const char* shortName;
  } cases[] = {{"", "null"},
               {"/data/maps/stations.txt", "stations.txt"},
               {"a.txt", "a.txt"},
               {"/x/abcdefghijklmnop.txt", "ijklmnop.txt"}};
  for (const Case& c : cases) EXPECT_EQ(QZ_Gmap(c.path).GetTitle(), c.shortName);
  QZ_Gmap g("/x/abcdefghijklmnop.txt");
  EXPECT_EQ(g.GetOptionRowCount(), 8);
  EXPECT_EQ(g.GetOptionValue(2), 2.0f);
  EXPECT_EQ(g.GetOptionRow(0)->value2, -2e50);
  EXPECT_EQ(g.GetOptionRow(7)->label, "Size");
  EXPECT_EQ(g.GetTimeZone(), 9.0f);
  EXPECT_EQ(g.IsVisible(), 1);
  EXPECT_EQ(g.header.east, 180.0f);
  EXPECT_EQ(g.header.west, -180.0f);
  EXPECT_EQ(g.SelectionSummary(), "Off");
  EXPECT_EQ(g.SpareFlag(), 1);
  EXPECT_EQ(g.DrawGL(nullptr, 1, 0, 0, 0), 0);
  EXPECT_EQ(g.GetPalette(), nullptr);
  // A reset puts the values back to 0 but keeps the labels of the rows.
  g.ResetOptionRows();
  EXPECT_EQ(g.GetOptionRow(7)->label, "Size");
  EXPECT_EQ(g.GetOptionValue(7), 0.0f);
  g.DeleteAllObjects();
  EXPECT_EQ(g.GetObjectCount(), 0);
}

// ---------------------------------------------------------------------------
// Reading the text map.

TEST(TextMap, ReadsEverySectionKind) {
  MapDir dir;
  // Data for the "csv" case below. The heading row and the row with too few columns give no
  // object. The full row gives a segment from 135, 35 to 136, 36; its next columns, 5 and 6, are
  // the first two values, and the 6 is also the z of the second vertex.
  dir.Write("seg.csv",
            "i,a,b,c,d,e,f,g,h,i,j,k,l,m,name\n"
            "1,135,35,136,36,5,6,7,8,9,10,11,12,13,fault1\n"
            "short,line\n");
  // Each case reaches the same kind of object by another section. [LALO] has latitude first, in
  // degrees, minutes and seconds: 35 30 0 is 35.5 and 135 15 0 is 135.25. [DATA] has longitude
  // first. In "short" the ";" parts numbers as a blank does, the heading is skipped although it
  // holds numbers, and the line "1", too short for a record, ends the data, so 2 objects remain
  // and "dropped" is not read.
  struct Case {
    const char* name;
    std::string text;
    int count;
    double lon, lat, value;
    const char* fieldsText;
  } cases[] = {
      {"large", kDataLarge, 2, 135.5, 35.25, 3.2, "name"},
      {"lalo",
       "[GEO_OBJ_FILE_VER1.0]\nL\nTAGS=2\n00 PO Pos\n01 N. V\n[LALO]\n"
       "[00]\t35 30 0 135 15 0\n[01]\t7\n",
       1, 135.25, 35.5, 7, ""},
      {"data-dms",
       "# a comment first\n! and another\n\n[GEO_OBJ_FILE_VER1.0]\nD\nTAGS=3\n00 P. Pos\n"
       "01 N. V\n02 S. Name\n[DATA]\nlon lat v name\n135 30 0 35 15 0 2.5 Tokyo  tower \n",
       1, 135.5, 35.25, 2.5, "Tokyo  tower"},
      // A column heading longer than a header line is read whole, not as data.
      {"long-heading",
       "[GEO_OBJ_FILE_VER1.0]\nH\nTAGS=3\n00 P. Pos\n01 N. V\n02 S. Name\n[DATA]\nlon lat v " +
           std::string(600, 'x') + "\n135 30 0 35 15 0 2.5 Tokyo  tower \n",
       1, 135.5, 35.25, 2.5, "Tokyo  tower"},
      {"short",
       "PS_MAP\nS\nTAGS=3\n00 P. Pos\n01 N. V\n02 S. Name\n[DATA-SHORT]\nheading 1 2 3\n"
       "135.5 35.5;1.5 first\n136 36 2 second\n1\n137 37 3 dropped\n",
       2, 135.5, 35.5, 1.5, "first"},
      {"csv",
       "[GEO_OBJ_FILE_VER1.0]\nC\nTAGS=3\n00 P. Pos\n01 N. A\n02 N. B\n[SYMBOL]\nSIZE=1\n"
       "0 0 100 10\nPOLYLINE= 0 CLOSE=1\n[DATA-CSV]\nseg.csv\n",
       1, 135, 35, 5, "fault1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = Load(dir.Write(std::string(c.name) + ".txt", c.text));
    ASSERT_EQ(g->GetObjectCount(), c.count);
    QZ_GeoObj* o = g->GetObjectAt(0);
    EXPECT_NEAR(o->position.x, c.lon, 1e-9);
    EXPECT_NEAR(o->position.y, c.lat, 1e-9);
    ASSERT_GE(o->GetValueCount(), 1);
    EXPECT_FLOAT_EQ(o->values[0], float(c.value));
    // The fields text holds only the text fields, since positions and numbers have gone into
    // position and values. Blanks inside a name are kept and those at its end are cut: "Tokyo
    // tower " gives "Tokyo  tower".
    EXPECT_EQ(o->GetFieldsText(0), c.fieldsText);
  }
  // Reads the map that the loop above wrote, so it has to come after the loop. It checks what the
  // table has no columns for: the vertices, and the closure that comes from CLOSE=1 in the symbol
  // section.
  auto csv = Load(dir.Path("csv.txt"));
  const QZ_GeoObj* seg = csv->GetObjectAt(0);
  ASSERT_EQ(seg->GetVertexCount(), 2);
  EXPECT_EQ(seg->vertices[1].x, 136);
  EXPECT_EQ(seg->vertices[1].z, 6);
  EXPECT_EQ(seg->GetClosure(), 1);
  EXPECT_FLOAT_EQ(seg->values[1], 6);
}

TEST(TextMap, HeaderTypesParametersRangeFilesAndLinks) {
  MapDir dir;
  // The second letter of a field type gives the field its role: D makes Mag the colour variable, S
  // makes Size the size variable, F marks the file name and L the links. Variables are numbered
  // apart from fields, so field 01 is variable 0 and field 02 is variable 1.
  const std::string map =
      "[GEO_OBJ_FILE_VER1.0]\nLayer one  \nRANGE= 130 30 131 31\nTAGS=5\n00 P. Pos\n"
      "01 ND Mag\n02 NS Size\n03 SF File\n04 SL Links\n"
      "TITLE= 1\nPARAMETER= 2\ntitle=Depth mask=0:off/1:on note=choose value=1\nGain=2.5\n"
      "[DATA-SHORT]\nheading\n"
      "135 35 1 2 photo.jpg my photo\n"
      "[LL]\thttp://example.org/a@@Site A\n"
      "[LL]\tnotes@docs/n.txt\n"
      "\n"
      "136 36 3 4 page.htm\n"
      "137 37 5 6 x\n";
  auto g = Load(dir.Write("m.txt", map));
  const QZ_GmapHeader& h = g->header;
  EXPECT_EQ(g->GetTitle(), "Layer one");
  EXPECT_EQ(h.fieldCount, 4);  // the link field is not counted
  EXPECT_EQ(h.varCount, 2);
  EXPECT_EQ(h.colourVar, 0);
  EXPECT_EQ(h.sizeVar, 1);
  EXPECT_EQ(h.posField, 0);
  EXPECT_EQ(g->GetOptionValue(1), 1.0f);
  EXPECT_EQ(g->GetOptionRowCount(), 3);
  EXPECT_EQ(g->GetOptionRow(1)->label, "Depth");
  // The slashes between the choices of a mask become line breaks when it is stored.
  EXPECT_EQ(g->GetOptionRow(1)->kind, "0:off\n1:on");
  EXPECT_EQ(g->GetOptionRow(1)->hint, "choose");
  EXPECT_EQ(g->GetOptionValue(1), 1.0f);
  EXPECT_EQ(g->GetOptionRow(2)->label, "Gain");
  EXPECT_DOUBLE_EQ(g->GetOptionRow(2)->value, 2.5);
  EXPECT_EQ(g->GetOptionValue(4), 6.0f);  // colours from the classes
  // The range line only widens: the box is the union with the objects.
  EXPECT_EQ(h.west, 130.0f);
  // RANGE= ends at 131 E and 31 N, but the third object lies at 137, 37, so east and north move
  // out to it. West and south stay at 130 and 30 from the range line, as no object lies beyond
  // them.
  EXPECT_EQ(h.east, 137.0f);
  EXPECT_EQ(h.south, 30.0f);
  EXPECT_EQ(h.north, 37.0f);
  // Show ranges follow the values.
  EXPECT_EQ(g->GetVariableMin(0), 1.0);
  EXPECT_EQ(g->GetVariableMax(0), 5.0);
  ASSERT_EQ(g->GetObjectCount(), 3);
  const QZ_GeoObj* pic = g->GetObjectAt(0);
  EXPECT_NE(dynamic_cast<const QZ_GeoObj_Pic*>(pic), nullptr);
  // A file name in a record is taken relative to the folder of the map file, not to the working
  // directory.
  EXPECT_EQ(pic->GetLinkPath(), dir.Path("photo.jpg"));
  ASSERT_EQ(pic->GetAttributes().size(), 2u);
  // [LL] lines belong to the record before them, up to the blank line. "@@" splits name from
  // target, and a line without it splits at the single "@": "notes@docs/n.txt" gives "notes" and
  // "docs/n.txt".
  EXPECT_EQ(pic->GetAttributes()[0].name, "http://example.org/a");
  EXPECT_EQ(pic->GetAttributes()[0].target, "Site A");
  EXPECT_EQ(pic->GetAttributes()[1].name, "notes");
  EXPECT_EQ(pic->GetAttributes()[1].target, "docs/n.txt");
  EXPECT_EQ(g->GetObjectAt(1)->GetLinkKind(), QZ_GeoObj::kWebPage);
  EXPECT_EQ(g->GetObjectAt(2)->GetLinkKind(), QZ_GeoObj::kPlain);  // a one-letter name

  // With a form program every file becomes a link opened by the form.
  std::string withForm = map;
  // A replace of length 0 is an insertion, so the [FORM] section goes in just ahead of
  // [DATA-SHORT] and the rest of the map is unchanged.
  withForm.replace(withForm.find("[DATA-SHORT]"), 0, "[FORM]\nbin\\viewer.exe\n");
  auto f = Load(dir.Write("form.txt", withForm));
  EXPECT_EQ(f->GetObjectAt(0)->GetLinkKind(), QZ_GeoObj::kOtherFile);
  // The program path is also resolved against the map's folder, with its backslash turned into a
  // slash.
  EXPECT_EQ(f->GetObjectAt(0)->GetOpener(), dir.Path("bin/viewer.exe"));
}

// One layer is read from a good file and then pointed at one broken file after another. Each read
// has to fail with a reason and leave the objects, title and variables of the good file in place,
// so a reader that emptied the layer before it had accepted the whole new file would fail here.
TEST(TextMap, RefusalsLeaveTheLayerAsItWas) {
  MapDir dir;
  auto g = Load(dir.Write("good.txt", kDataLarge));
  const std::string good = g->GetTitle();
  struct Case {
    const char* name;
    const char* text;
    const char* why;
  } cases[] = {
      {"notmap", "hello\nworld\n", "not a geo-object map"},
      {"tags", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=99\n", "TAGS="},
      {"cut", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=3\n00 P. Pos\n", "field line"},
      {"csv", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=1\n00 P. Pos\n[DATA-CSV]\nmissing.csv\n",
       "missing.csv"},
      {"size", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=1\n00 N. V\n[SYMBOL]\nSIZE=40\n", "SIZE="},
      {"params", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=1\n00 N. V\nPARAMETER= 45\n", "PARAMETER="},
      {"shape", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=1\n00 N. V\n[SYMBOL]\nPOLYLINE= 19\n", "18 points"},
      // Multi-line records without a field line read nothing a pass (the
      // reader once added empty objects for ever).
      {"tags0lalo", "GEO_OBJ_FILE\nN\nTAGS=0\nLALO\n", "TAGS="},
      {"tags0large", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=0\n[DATA-LARGE]\n[00]\t1\n", "TAGS="},
      {"linksonly", "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=1\n00 .L Links\n[LALO]\nnext\n", "TAGS="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g->SetPath(dir.Write(std::string(c.name) + ".txt", c.text));
    EXPECT_EQ(g->ReadFile(0), 0);
    // Only a part of the message is compared, enough to show that the read stopped for the
    // intended reason and not at an earlier error. In "linksonly" the reason is TAGS= although one
    // field is declared, because a link field is not counted.
    EXPECT_NE(g->LastError().find(c.why), std::string::npos) << g->LastError();
    EXPECT_EQ(g->GetObjectCount(), 2);
    EXPECT_EQ(g->GetTitle(), good);
    EXPECT_EQ(g->GetVariableCount(), 1);
  }
  // One-line records need no field line.
  g->SetPath(dir.Write("tags0short.txt",
                       "[GEO_OBJ_FILE_VER1.0]\nX\nTAGS=0\n[DATA-SHORT]\nlon lat\n135 35 a\n"
                       "136 36 b\n137 37 c\n"));
  ASSERT_EQ(g->ReadFile(0), 1) << g->LastError();
  // A read that succeeds replaces the contents and does not add to them: 3 objects, not the 2 old
  // ones plus 3.
  EXPECT_EQ(g->GetObjectCount(), 3);
}

TEST(TextMap, WritesBackEverythingItRead) {
  MapDir dir;
  // Holds one of each thing the writer has to carry over: size and colour classes, a symbol shape,
  // parameters with mask and note, a line with vertices and links, and a record with an empty
  // field and no vertices. In "[LINE] 3 0 1" the 3 is the number of vertex lines that follow and
  // the last number is the closure.
  const std::string map =
      "[GEO_OBJ_FILE_VER1.0] LINEMAP\nLines\nTAGS=5\n00 P. Pos\n01 Nc Depth depth in km\n"
      "02 S. Name\n03 S. Note\n04 SL Links\n"
      "[SYMBOL]\nSIZE=2\n0 0 3 10\n1 3 6 20\n"
      "COLOR=1\n 2  10  19 10  0   0   0    64    64  255\n"
      "POLYLINE=  4\n0 -100\n-125 100\n125 100\n0 -100\n"
      "TITLE= 2\nPARAMETER= 2\ntitle=Mode mask=\"0:off/1:on\" note=\"pick a mode\" value=1\n"
      "Gain=2.123456789\n"
      "[DATA-LARGE]\n"
      "[00]\t135.123456789 35.987654321\n[01]\t4.1234567\n[02]\tfirst\n[03]\tnote one\n"
      "[LINE] 3 0 1\n135 35\n135.5 35.5\n136 35\n"
      "[LL]\thttp://example.org@@Example\n"
      "\n"
      "[00]\t136 36\n[01]\t5\n[02]\tsecond\n[03]\t\n[LINE] 0 0 0\n\n";
  auto g = Load(dir.Write("in.txt", map));
  ASSERT_EQ(g->GetObjectCount(), 2);
  ASSERT_EQ(g->GetObjectAt(0)->GetVertexCount(), 3);
  EXPECT_EQ(g->GetObjectAt(0)->GetClosure(), 1);
  ASSERT_EQ(g->WriteFile(dir.Path("out.txt")), 1);
  auto back = Load(dir.Path("out.txt"));
  const QZ_GmapHeader &a = g->header, &b = back->header;
  EXPECT_EQ(back->GetTitle(), "Lines");
  EXPECT_EQ(b.fieldCount, a.fieldCount);
  EXPECT_EQ(b.varCount, a.varCount);
  EXPECT_EQ(b.colourVar, a.colourVar);
  EXPECT_EQ(b.fields[1].notes, "depth in km");
  EXPECT_EQ(b.linkLines, 1);
  EXPECT_EQ(b.sizeCount, 2);
  EXPECT_EQ(b.sizeSize[1], 20.0f);
  EXPECT_EQ(b.colourCount, 1);
  EXPECT_EQ(b.lineColour, a.lineColour);
  EXPECT_EQ(b.fillColour, a.fillColour);
  // Colours are packed with red in the low byte: 64, 64, 255 from the COLOR line become 64 + 16384
  // + 16711680 = 16728128.
  EXPECT_EQ(b.fillColour[0], 64 + 256 * 64 + 65536 * 255);
  EXPECT_EQ(b.penFactor, a.penFactor);
  EXPECT_EQ(b.shapeCount, 4);
  EXPECT_EQ(b.shape[1][0], -125);
  // TITLE= and the first parameter line both set row 1; the last one wins.
  EXPECT_EQ(back->GetOptionValue(1), g->GetOptionValue(1));
  EXPECT_EQ(back->GetOptionRow(1)->label, "Mode");
  EXPECT_EQ(back->GetOptionRowCount(), 3);
  EXPECT_EQ(back->GetOptionRow(1)->kind, "0:off\n1:on");
  EXPECT_EQ(back->GetOptionRow(1)->hint, "pick a mode");
  EXPECT_EQ(back->GetOptionRow(2)->value, 2.123456789);  // not rounded to 2
  for (int i = 0; i < 2; ++i) {
    const QZ_GeoObj &p = *g->GetObjectAt(i), &q = *back->GetObjectAt(i);
    // The comparison is exact on purpose. A writer using the default six significant digits would
    // turn 135.123456789 into 135.123 and fail here.
    EXPECT_EQ(q.position.x, p.position.x);
    EXPECT_EQ(q.position.y, p.position.y);
    EXPECT_EQ(q.values, p.values);
    EXPECT_EQ(q.GetText(), p.GetText());
    EXPECT_EQ(q.GetClosure(), p.GetClosure());
    ASSERT_EQ(q.GetVertexCount(), p.GetVertexCount());
    for (int k = 0; k < p.GetVertexCount(); ++k) EXPECT_EQ(q.vertices[k].y, p.vertices[k].y);
    ASSERT_EQ(q.GetAttributes().size(), p.GetAttributes().size());
    for (size_t k = 0; k < p.GetAttributes().size(); ++k) {
      EXPECT_EQ(q.GetAttributes()[k].name, p.GetAttributes()[k].name);
      EXPECT_EQ(q.GetAttributes()[k].target, p.GetAttributes()[k].target);
    }
  }
  // A file that cannot be written leaves the old one.
  EXPECT_EQ(g->WriteFile(dir.Path("no/such/folder/out.txt")), 0);
}

// ---------------------------------------------------------------------------
// Drawing and picking on a picture.

namespace {

// A white 400 x 400 picture to draw on. The application is started here because Qt needs one
// before text can be painted, and the layers draw labels.
struct Canvas {
  QImage image{400, 400, QImage::Format_RGB32};
  Canvas() {
    StartGuiForLayers();
    image.fill(Qt::white);
  }
  // Grey below 100 counts as ink, which takes in black lines and text but not the white ground.
  // The point has to lie inside the picture, as QImage::pixel has no valid answer outside it.
  bool Black(int x, int y) const { return qGray(image.pixel(x, y)) < 100; }
};

// A layer of objects at the given positions with one variable.
std::unique_ptr<QZ_Gmap> PointLayer(std::initializer_list<std::pair<double, double>> pts,
                                    const char* text = "site") {
  // Builds by hand the header that a read would have filled in: field 0 is the position and field
  // 1 the number behind variable 0, which is what varIndex[0] = 1 says. The show range is set very
  // wide so that no value is filtered out until a test narrows it.
  auto g = std::make_unique<QZ_Gmap>("points.txt");
  g->header.fieldCount = 3;
  g->header.varCount = 1;
  g->header.posField = 0;
  g->header.varIndex[0] = 1;
  g->header.fields[1].type[0] = 'N';
  g->header.lower[0] = -1e10;
  g->header.upper[0] = 1e10;
  for (auto [lon, lat] : pts) {
    auto* o = new QZ_GeoObj(text);
    o->position = QZ_XYZ(lon, lat, 0);
    const float v = 1;
    o->SetValues(&v, 1);
    g->AddObject(o);
  }
  return g;
}

}  // namespace

TEST(GmapDraw, DrawsPicksAndPlacesLabels) {
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  // Map units are 1e5 per degree; scale 1e-3 puts 2 degrees on 200 pixels.
  const float scale = 1e-3f;
  double off[2];
  proj.ToMapXYOffset(135, 35, off);
  // The point is 1 degree from the map corner on each axis: 1e5 map units times 1e-3 is 100
  // pixels, so it falls at about (200, 200). The screen point is later compared exactly, so Draw
  // has to cut the fraction off in the same way as int() does here.
  const int sx = int(100 + scale * off[0]), sy = int(300 + scale * off[1]);
  {
    Canvas c;
    DC dc(&c.image);
    auto g = PointLayer({{135, 35}});
    g->GetOptionRow(3)->value = 0;  // transparent labels
    EXPECT_EQ(g->Draw(dc, 100, 300, &proj, scale), 1);
    EXPECT_EQ(g->GetObjectAt(0)->GetScreenPoint(), (POINT{sx, sy}));
    // Draw leaves the address of the projection in the layer, not a copy, so the projection has to
    // outlive any later use of it through the layer.
    EXPECT_EQ(g->proj, &proj);
    // The drawing is closed before pixels are read, so that everything painted has reached the
    // image.
    dc.Close();
    // An ellipse of radius 10 (size factor 1): outline at 10, inside white.
    EXPECT_TRUE(c.Black(sx + 10, sy) || c.Black(sx + 9, sy));
    EXPECT_FALSE(c.Black(sx + 5, sy));
    EXPECT_FALSE(c.Black(sx + 13, sy));
    // 250 device units away is found, 251 is not.
    EXPECT_EQ(g->FindObjectsNear(sx + 250, sy), g->GetObjectAt(0));
    EXPECT_EQ(g->FindObjectsNear(sx + 251, sy), nullptr);
  }
  {
    Canvas c;
    DC dc(&c.image);
    // A label of blanks counts as empty. The object is then left out altogether: Draw counts 0 and
    // picking finds nothing even at the exact spot.
    auto g = PointLayer({{135, 35}}, "   ");  // an empty label is not drawn
    EXPECT_EQ(g->Draw(dc, 100, 300, &proj, scale), 0);
    EXPECT_EQ(g->FindObjectsNear(sx, sy), nullptr);
    // Outside the map, outside the show range: skipped too.
    auto h = PointLayer({{140, 35}, {135, 35}});
    // Each object is dropped for its own reason: the first lies at 140 E, outside the region 134
    // to 136, and the second has the value 1, above the new upper limit of 0.5.
    h->header.upper[0] = 0.5;
    EXPECT_EQ(h->Draw(dc, 100, 300, &proj, scale), 0);
  }
  {
    // A record without a position (latitude 99) sits at the origin; an
    // object at (0, 0) gets its label even with the title flag 0.
    QZ_GeoProj world(0, 0);
    world.SetRegion(-10, 10, -10, 10, 0, 0);
    Canvas c;
    DC dc(&c.image);
    auto g = PointLayer({{0, 99}, {0, 0}}, "LABEL");
    // The origin is (50, 300). The object without a position lands exactly there and still counts
    // as drawn. The other is 10 degrees from the corner, 1e6 units or 100 pixels at this scale, so
    // it has room for a label on both sides.
    EXPECT_EQ(g->Draw(dc, 50, 300, &world, 1e-4f), 2);
    EXPECT_EQ(g->GetObjectAt(0)->GetScreenPoint(), (POINT{50, 300}));
    dc.Close();
    const POINT p = g->GetObjectAt(1)->GetScreenPoint();
    int inkRight = 0, inkLeft = 0;
    // Looks for label ink in the 30 rows above the point. Columns within 12 pixels of it are left
    // out because the symbol itself, of radius 10, puts ink there.
    for (int y = std::max(0, p.y - 30); y < p.y; ++y)
      for (int x = 0; x < 400; ++x) {
        if (!c.Black(x, y)) continue;
        if (x > p.x + 12) ++inkRight;
        if (x < p.x - 12) ++inkLeft;
      }
    EXPECT_GT(inkRight, 10);  // title position 2: right of the point
    EXPECT_EQ(inkLeft, 0);
  }
  // Search by text chains the matching objects.
  auto g = PointLayer({{135, 35}, {135.1, 35}, {135.2, 35}});
  // The middle object no longer matches, so the chain has to lead from object 0 straight to object
  // 2 and end there. Matches are linked through GetNext.
  g->GetObjectAt(1)->SetText("other");
  QZ_GeoObj* head = g->FindObjectsByLabel("site");
  ASSERT_EQ(head, g->GetObjectAt(0));
  EXPECT_EQ(head->GetNext(), g->GetObjectAt(2));
  EXPECT_EQ(head->GetNext()->GetNext(), nullptr);
}

TEST(GmapDraw, SymbolTablesChooseSizeAndShape) {
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  struct Case {
    float value;
    int shapeCount;
    int size;  // expected symbol size s, 0: not drawn
  } cases[] = {
      {4, 0, 20},  // class 3..6, size 20 -> radius 2 per unit of the size factor
      {2, 0, 10},  // class 0..3, size 10 -> radius 1 per unit
      {4, 1, 20},  // the shape point (100, 0): a line through the point, length 2 s
      {7, 0, 0},   // above the last class: not drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.shapeCount);
    Canvas canvas;
    DC dc(&canvas.image);
    auto g = PointLayer({{135, 35}});
    QZ_GmapHeader& h = g->header;
    // Two classes, 0 to 3 with size 10 and 3 to 6 with size 20. With the size factor 10 set below,
    // these give 10 and 20 pixels from the centre to the edge. The value 7 fits neither class, so
    // that object is not drawn.
    h.sizeCount = 2;
    h.sizeLower[0] = 0, h.sizeUpper[0] = 3, h.sizeSize[0] = 10;
    h.sizeLower[1] = 3, h.sizeUpper[1] = 6, h.sizeSize[1] = 20;
    h.shapeCount = c.shapeCount;
    h.shape[0][0] = 100;
    h.shape[0][1] = 0;
    g->GetOptionRow(4)->value = 0;   // no fill
    g->GetOptionRow(7)->value = 10;  // size factor
    g->GetObjectAt(0)->values[0] = c.value;
    const int n = g->Draw(dc, 100, 300, &proj, 1e-3f);
    dc.Close();
    if (c.size == 0) {
      EXPECT_EQ(n, 0);
      continue;
    }
    ASSERT_EQ(n, 1);
    const POINT p = g->GetObjectAt(0)->GetScreenPoint();
    // The start values are out of reach on the wrong side, so a symbol that left no ink fails the
    // limits below. The scan runs to 30 pixels, past the largest expected 20, so a symbol drawn
    // too large is noticed as well.
    int right = -99, left = 99;
    for (int dx = -30; dx <= 30; ++dx) {
      if (!canvas.Black(p.x + dx, p.y)) continue;
      right = std::max(right, dx);
      left = std::min(left, dx);
    }
    // Within the pixel the exclusive right and bottom edges of the device take.
    EXPECT_GE(right, c.size - 2);
    EXPECT_LE(right, c.size);
    EXPECT_LE(left, -c.size + 2);
    EXPECT_GE(left, -c.size);
    // A line passes through the point; a hollow circle leaves it white.
    EXPECT_EQ(canvas.Black(p.x, p.y), c.shapeCount == 1);
  }
}

TEST(GmapDraw, BandedDrawingMatchesTheSerialPicture) {
  // Large layers on a picture are drawn in bands by several threads; both
  // pictures must be the same.
  auto g = PointLayer({});
  QZ_GmapHeader& h = g->header;
  h.sizeCount = 2;
  h.sizeUpper[0] = 5, h.sizeSize[0] = 30;
  h.sizeLower[1] = 5, h.sizeUpper[1] = 10, h.sizeSize[1] = 60;
  h.colourCount = 2;
  h.colourUpper[0] = 5, h.colourLower[1] = 5, h.colourUpper[1] = 10;
  h.lineColour = {0, 0x00FF00};
  // With red in the low byte, the first class is filled red and the second blue.
  h.fillColour = {0x0000FF, 0xFF0000};
  h.penFactor = {1, 3};
  g->GetOptionRow(4)->value = 6;
  g->GetOptionRow(5)->value = 6;
  // Many thousands of symbols on a 400 x 400 picture overlap heavily, so the result depends on the
  // order of drawing. The bands therefore have to keep the order of the objects, not just their
  // places.
  for (int i = 0; i < 24000; ++i) {
    auto* o = new QZ_GeoObj("eq");
    // Multiplying and taking the remainder by a prime scatters the points over the region, the
    // same way on every run. The LL is needed: 23999 * 104729 is about 2.5e9, more than a 32-bit
    // int can hold.
    o->position = QZ_XYZ(134 + 2.0 * ((i * 7919LL) % 10007) / 10007.0,
                         34 + 2.0 * ((i * 104729LL) % 10009) / 10009.0, 0);
    const float v = float(i % 10);
    o->SetValues(&v, 1);
    g->AddObject(o);
  }
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  Canvas banded, serial;
  {
    DC dc(&banded.image);
    // Each object counts once, even when its symbol reaches into more than one band, so both ways
    // of drawing return 24000.
    EXPECT_EQ(g->Draw(dc, 0, 400, &proj, 2e-3f), 24000);
    dc.Close();
  }
  const POINT first = g->GetObjectAt(0)->GetScreenPoint();
  {
    DC dc(&serial.image);
    // The switch is static and acts on every layer, so it is turned back on right after the draw.
    // The check in between is not fatal and cannot skip that step.
    QZ_Gmap::allowBandedDrawing = false;
    EXPECT_EQ(g->Draw(dc, 0, 400, &proj, 2e-3f), 24000);
    QZ_Gmap::allowBandedDrawing = true;
    dc.Close();
  }
  EXPECT_EQ(g->GetObjectAt(0)->GetScreenPoint(), first);
  int differ = 0, firstRow = -1;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      if (banded.image.pixel(x, y) != serial.image.pixel(x, y)) {
        // The first differing row is kept for the message, since a difference that begins at the
        // edge of a band points to the seam between two threads.
        if (firstRow < 0) firstRow = y;
        ++differ;
      }
  EXPECT_EQ(differ, 0) << "first row " << firstRow;
}

TEST(GmapDraw, DrawnLayerOnAPictureFromAMapFile) {
  // The user's path: a map file is read, drawn into a picture and picked.
  MapDir dir;
  const std::string map =
      "[GEO_OBJ_FILE_VER1.0]\nQuakes\nTAGS=3\n00 P. Pos\n01 Ns Mag\n02 S. Name\n"
      "[SYMBOL]\nSIZE=1\n0 0 10 40\nCOLOR=1\n0 0 10 1 0 0 0 255 0 0\nPOLYLINE= 0\n"
      "[DATA-SHORT]\nlon lat mag name\n135 35 3 A\n135.5 35.5 4 B\n";
  auto g = Load(dir.Write("q.txt", map));
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  Canvas c;
  DC dc(&c.image);
  ASSERT_EQ(g->Draw(dc, 0, 400, &proj, 2e-3f), 2);
  dc.Close();
  const POINT a = g->GetObjectAt(0)->GetScreenPoint();
  const QRgb fill = c.image.pixel(a.x, a.y);
  EXPECT_EQ(qRed(fill), 255);  // the colour class fills red
  EXPECT_EQ(qGreen(fill), 0);
  // The objects are half a degree apart on each axis, 100 pixels at this scale, so both are within
  // the picking distance of 250. The nearer one has to come first in the result.
  EXPECT_EQ(g->FindObjectsNear(a.x + 3, a.y), g->GetObjectAt(0));
}

// ---------------------------------------------------------------------------
// Clipboard, KML and point list.

TEST(GmapExport, CopyPasteKmlAndPoints) {
  MapDir dir;
  auto g = Load(dir.Write("s.txt",
                          "[GEO_OBJ_FILE_VER1.0]\nSt & co\nTAGS=4\n00 P. Pos\n01 N. A\n"
                          "02 N. B\n03 S. Name\n[DATA-SHORT]\nh\n"
                          "135.5 35.25 1.5 2.5 alpha\n136 36 3 4 beta\n"));
  const std::string clip = g->CopyObjectText(0);
  // Clipboard text has one tagged line per field, ended by "\r\n" with a blank line last, and
  // numbers with six decimals. PasteObject reads the same form back.
  EXPECT_EQ(clip,
            "[00]\t135.500000 35.250000\r\n[01]\t1.500000\r\n[02]\t2.500000\r\n"
            "[03]\talpha\r\n\r\n");
  // Pasting overwrites the object at the given index and adds none, so beta becomes a second alpha
  // at the same position.
  EXPECT_EQ(g->PasteObject(clip, 1), 1);
  const QZ_GeoObj* o = g->GetObjectAt(1);
  EXPECT_EQ(o->position.x, 135.5);
  EXPECT_EQ(o->position.y, 35.25);
  EXPECT_EQ(o->values, g->GetObjectAt(0)->values);
  EXPECT_EQ(o->GetText(), "alpha\t");
  // A text without the position, with a value that is no number, or for
  // no object: refused, and the object stays.
  for (const std::string& bad : {std::string("alpha"), std::string("[00]\tnorth south\r\n"),
                                 std::string("[00]\t1 2\r\n[01]\tmuch\r\n")})
    EXPECT_EQ(g->PasteObject(bad, 1), 0) << bad;
  // The layer has two objects, so index 2 is just past the end.
  EXPECT_EQ(g->PasteObject(clip, 2), 0);
  EXPECT_EQ(g->PasteObject(clip, -1), 0);
  // Copying object 1 again shows two things: the refused texts changed nothing, and the tab left
  // after the pasted "alpha" does not get into the clipboard text.
  EXPECT_EQ(g->CopyObjectText(1), clip);

  // KML: one placemark per object, a document any KML 2.2 reader takes.
  g->GetObjectAt(1)->vertices = {QZ_XYZ(1, 2, 3), QZ_XYZ(4, 5, 6)};
  // Object 0 has no vertices and gives its position as one coordinate; object 1 gives its two
  // vertices. That makes the 3 coordinates counted below.
  ASSERT_EQ(g->WriteKmlFile(dir.Path("s.kml")), 2);
  QFile f(QString::fromStdString(dir.Path("s.kml")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  int placemarks = 0, coords = 0;
  QStringList path;
  // atEnd is also true after a parse error, so a malformed document ends the loop quietly.
  // hasError is checked afterwards to tell the two endings apart.
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      path << xml.name().toString();
      if (path.size() == 1) {
        EXPECT_EQ(xml.name(), u"kml");
        EXPECT_EQ(xml.namespaceUri(), u"http://www.opengis.net/kml/2.2");
      }
      if (xml.name() == u"Placemark") {
        EXPECT_EQ(path.join('/'), "kml/Document/Placemark");
        ++placemarks;
      }
      if (xml.name() == u"styleUrl") {
        EXPECT_EQ(xml.readElementText(), "#s_white");
        // readElementText reads past the end tag, so the loop never meets the end of this element
        // and its name has to be taken off the path here. Without that, the paths of all later
        // elements would be wrong.
        path.removeLast();
      }
      if (xml.name() == u"coordinates") {
        const QStringList tuples = xml.readElementText().simplified().split(' ');
        path.removeLast();
        for (const QString& t : tuples) {
          const QStringList parts = t.split(',');
          ASSERT_EQ(parts.size(), 3) << t.toStdString();
          for (const QString& p : parts) {
            bool ok = false;
            p.toDouble(&ok);
            EXPECT_TRUE(ok);
          }
          ++coords;
        }
      }
    } else if (xml.isEndElement()) {
      path.removeLast();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(placemarks, 2);
  EXPECT_EQ(coords, 3);
  // The "&" in the layer title has to be escaped, or the document would not be well-formed XML.
  EXPECT_NE(dir.Read("s.kml").find("<name>St &amp; co,1</name>"), std::string::npos);

  // The point list holds only objects inside the region.
  QZ_GeoProj proj(135, 35);
  proj.SetRegion(135, 135.9, 35, 35.9, 0, 0);
  // Both objects now stand at 135.5, 35.25, inside the region. The vertices of object 1 lie far
  // outside it, so the position alone decides. After the move to 136, 36 only object 0 is left,
  // and the second write replaces the file.
  ASSERT_EQ(g->WritePointsFile(dir.Path("p.txt"), &proj), 2);
  g->GetObjectAt(1)->SetPosition(136, 36);
  ASSERT_EQ(g->WritePointsFile(dir.Path("p.txt"), &proj), 1);
  EXPECT_EQ(dir.Read("p.txt"), "0 135.5000 35.2500 0.0000\n");

  // A layer drawn by a plug-in writes no placemarks.
  g->header.pluginPath = "/x/symb.dll";
  EXPECT_EQ(g->WriteKmlFile(dir.Path("none.kml")), 0);
}

// ---------------------------------------------------------------------------
// Symbol plug-ins.

TEST(GmapPlugin, LoadsOnlyFromTrustedFoldersAndDraws) {
  MapDir dir;
  // Sends the settings to a folder of this test, so that the plug-in folders set below do not
  // touch those of the user. The last line of the test undoes it.
  Profile::SetFolderForTests(dir.Path("profile"));
  dir.Write("img_lon135.5_lat35.5.dat", "x");
  dir.Write("img_lon135.2_lat35.1.dat", "x");
  dir.Write("other.dat", "x");
  const std::string map =
      "[GEO_OBJ_FILE_VER1.0]\nFiles\nTAGS=2\n00 P. Pos\n01 N. V\n[SYMBOL] DLL\n"
      "plugins\\qz_testsymb.dll\nTITLE= 0\n[DATA-FILES]\n*.dat\n";
  const std::string path = dir.Write("files.txt", map);
  {
    // Not in a trusted folder: refused with the message, nothing read.
    Profile::SetString("Settings", "SymbolPluginFolder", dir.Path("elsewhere"));
    // Catches the message box so that the test can check its text without anyone to close it.
    MessageRecorder rec;
    QZ_Gmap g(path);
    EXPECT_EQ(g.ReadFile(0), 0);
    EXPECT_TRUE(rec.Saw("Can not load plugin Library!"));
  }
  Profile::SetString("Settings", "SymbolPluginFolder", LV_TEST_PLUGIN_DIR);
  QZ_Gmap g(path);
  ASSERT_EQ(g.ReadFile(0), 1) << g.LastError();
  ASSERT_EQ(g.GetObjectCount(), 2);  // LoadInfo refused other.dat
  // The file for 135.5 was written first, yet the one for 135.2 is object 0, so the order does not
  // follow the order of creation. The position matches the numbers in the file name, as the
  // content is just "x".
  EXPECT_EQ(g.GetObjectAt(0)->position.x, 135.2);
  EXPECT_FLOAT_EQ(g.GetObjectAt(0)->values[0], 2.5f);
  EXPECT_EQ(g.GetObjectAt(0)->GetLinkKind(), QZ_GeoObj::kOtherFile);

  QZ_GeoProj proj(135, 35);
  proj.SetRegion(134, 136, 34, 36, 0, 0);
  Canvas c;
  DC dc(&c.image);
  EXPECT_EQ(g.Draw(dc, 0, 400, &proj, 2e-3f), 2);
  dc.Close();
  const POINT p = g.GetObjectAt(1)->GetScreenPoint();
  EXPECT_EQ(qRed(c.image.pixel(p.x + 20, p.y)), 255);  // the plug-in's red square
  // Red alone would prove nothing, as white paper also has red 255; blue 0 rules the paper out.
  EXPECT_EQ(qBlue(c.image.pixel(p.x + 20, p.y)), 0);
  Profile::SetFolderForTests({});
}

TEST(TextMap, NumbersIgnoreTheUsersLocale) {
  MapDir dir;
  // The locale has to be in force before the layer is read. With a decimal comma, the C library's
  // own conversions stop at the point and read "135.5" as 135, and they print it as "135,5";
  // reading, writing, copying and the projection text are each checked for this.
  LV_REQUIRE_COMMA_LOCALE(comma);
  auto g = Load(dir.Write("l.txt", kDataLarge));
  ASSERT_EQ(g->GetObjectCount(), 2);
  EXPECT_EQ(g->GetObjectAt(0)->position.x, 135.5);
  EXPECT_FLOAT_EQ(g->GetObjectAt(0)->values[0], 3.2f);
  ASSERT_EQ(g->WriteFile(dir.Path("out.txt")), 1);
  EXPECT_NE(dir.Read("out.txt").find("135.5 35.25"), std::string::npos);
  EXPECT_EQ(g->CopyObjectText(0).substr(0, 23), "[00]\t135.500000 35.2500");
  std::unique_ptr<QZ_GeoProj> p(QZ_GeoProj::CreateFromText("proj=lambert pC_lo=135.5 pC_la=35.25"));
  EXPECT_EQ(p->CentreLon(), 135.5);
  EXPECT_EQ(p->CentreLat(), 35.25);
}
