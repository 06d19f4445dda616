// The object dialog "GeoObj" and the map view's ways to it: its edge cases
// on a small layer, and in the real program the add-object mode ("Add
// object", a click, the dialog accepted or cancelled) and "Edit" of the
// view's context menu on the hovered, selected object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgEditObj.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapView.h"
#include "maplayers/GeoObj.h"
#include "maplayers/Gmap.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::ReadAll;
using map_test::WriteAll;

// A layer of four named sites with one value each.
struct Sites {
  // The folder is declared before the layer, so it is destroyed after it: the layer is gone by the
  // time its file is removed.
  QTemporaryDir dir;
  std::unique_ptr<QZ_Gmap> layer;
  Sites() {
    const std::string path = dir.path().toStdString() + "/sites.txt";
    // Each data row fills the three declared tags in order: a position, one number and a name.
    // "139.25 35.25 4 Yokohama" becomes object 1 with the value 4. The objects are numbered from 0
    // in row order, which the expected numbers in the tests rely on.
    WriteAll(path,
             "[GEO_OBJ_FILE_VER1.0]\nSites\nTAGS=3\n00 P. Pos\n01 N. Mag\n02 S. Name\n"
             "[DATA-SHORT]\nlon lat mag name\n139.5 35.5 3 Tokyo\n139.25 35.25 4 Yokohama\n"
             "140.125 35.625 3.5 Chiba\n139.75 35.875 2.5 Saitama\n");
    layer = std::make_unique<QZ_Gmap>(path);
    layer->ReadFile(0);
  }
};

// The text form as the dialog's edit box shows it.
QString Shown(const std::string& layerText) {
  // The layer's text ends its lines with CR LF, while a QPlainTextEdit gives back plain line
  // feeds, so the two compare equal only after this replacement.
  return QString::fromStdString(layerText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Runs the dialog's modal step through the test seam for one scope.
struct RunDialog {
  explicit RunDialog(std::function<void(CDlgEditObj&)> run) {
    // The handler is a static of the dialog class, so it acts on whichever dialog is run while
    // this object lives, including one the program opens itself.
    CDlgEditObj::runForTests = std::move(run);
  }
  // The handlers capture locals of the test by reference; clearing the static here keeps a later
  // dialog from calling one whose locals are gone.
  ~RunDialog() { CDlgEditObj::runForTests = nullptr; }
};

}  // namespace

TEST(DlgEditObj, ControlsAndTheGivenObject) {
  EnsureQt();
  Sites s;
  ASSERT_EQ(s.layer->GetObjectCount(), 4);
  {
    // This dialog ends with its block, before a second one is opened on the same layer.
    CDlgEditObj dlg(s.layer.get());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("GeoObj"));
    EXPECT_TRUE(dlg.NumberBox()->isEnabled());
    EXPECT_EQ(dlg.CurrentNumber(), 0);
    EXPECT_EQ(dlg.CountBox()->text(), QStringLiteral("4"));
    EXPECT_EQ(dlg.TextEdit()->toPlainText(), Shown(s.layer->CopyObjectText(0)));
    // Filling the edit box on opening does not count as an edit. If it did, closing an untouched
    // dialog would rebuild the object.
    EXPECT_FALSE(dlg.TextChanged());
    for (const char* name : {"AddCopy", "Remove", "Close"})
      EXPECT_NE(dlg.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("AddCopy"))->text(),
              QStringLiteral("&Add (a Copy)"));
  }
  // With an object: its position, and the number cannot be changed.
  CDlgEditObj dlg(s.layer.get(), s.layer->GetObjectAt(2));
  dlg.OnInitDialog();
  EXPECT_FALSE(dlg.NumberBox()->isEnabled());
  EXPECT_EQ(dlg.CurrentNumber(), 2);
  EXPECT_EQ(dlg.NumberBox()->value(), 2);
  // Numbers count from 0, so object 2 is the third row of the file, Chiba.
  EXPECT_NE(dlg.TextEdit()->toPlainText().indexOf(QStringLiteral("Chiba")), -1);
}

TEST(DlgEditObj, NumberOutsideTheListShowsObjectZero) {
  EnsureQt();
  Sites s;
  CDlgEditObj dlg(s.layer.get());
  dlg.OnInitDialog();
  // With four sites the valid numbers are 0 to 3, so 4 is the first one outside. The order
  // matters: 4 follows 3 and 99 follows 1, so the 0 expected there is a real move and not a number
  // left from the step before.
  struct Case {
    int typed, shown;
  } cases[] = {{2, 2}, {3, 3}, {4, 0}, {1, 1}, {99, 0}, {-1, 0}};
  for (const Case& c : cases) {
    // setValue emits its change signal before it returns, so the dialog has already reacted when
    // the next line reads it.
    dlg.NumberBox()->setValue(c.typed);  // as typed and confirmed
    EXPECT_EQ(dlg.CurrentNumber(), c.shown) << c.typed;
    EXPECT_EQ(dlg.NumberBox()->value(), c.shown) << c.typed;
    EXPECT_EQ(dlg.TextEdit()->toPlainText(), Shown(s.layer->CopyObjectText(c.shown))) << c.typed;
  }
  EXPECT_EQ(s.layer->GetObjectCount(), 4);
}

TEST(DlgEditObj, RemoveNeverTakesObjectZeroOrOne) {
  EnsureQt();
  // The number shown after a removal is the same one if it still exists, otherwise the new last
  // one. Removing 2 moves Saitama from 3 to 2 and the dialog stays on 2; removing 3 leaves 0 to 2,
  // so it steps back to 2. For 0 and 1 the button changes nothing.
  struct Case {
    int current;
    int count;         // after "&Remove"
    int shown;         // after "&Remove"
    const char* gone;  // the site no longer in the layer
  } cases[] = {{0, 4, 0, nullptr}, {1, 4, 1, nullptr}, {2, 3, 2, "Chiba"}, {3, 3, 2, "Saitama"}};
  for (const Case& c : cases) {
    // A new layer for each case, since a removal would shift the numbers the next case starts
    // from.
    Sites s;
    CDlgEditObj dlg(s.layer.get());
    dlg.OnInitDialog();
    dlg.NumberBox()->setValue(c.current);
    dlg.findChild<QPushButton*>(QStringLiteral("Remove"))->click();
    EXPECT_EQ(s.layer->GetObjectCount(), c.count) << c.current;
    EXPECT_EQ(dlg.Count(), c.count) << c.current;
    EXPECT_EQ(dlg.CountBox()->text(), QString::number(c.count)) << c.current;
    EXPECT_EQ(dlg.CurrentNumber(), c.shown) << c.current;
    EXPECT_EQ(dlg.Changed(), c.gone != nullptr) << c.current;
    // The texts of the remaining objects are joined, so one search per name tells whether that
    // site is still in the layer. Where gone is null, the four names must all be found.
    std::string all;
    for (int i = 0; i < s.layer->GetObjectCount(); ++i) all += s.layer->GetObjectAt(i)->GetText();
    for (const char* name : {"Tokyo", "Yokohama", "Chiba", "Saitama"})
      EXPECT_EQ(all.find(name) != std::string::npos, !c.gone || std::string(c.gone) != name)
          << c.current << " " << name;
  }
}

TEST(DlgEditObj, AddACopyAppendsTheShownObject) {
  EnsureQt();
  Sites s;
  CDlgEditObj dlg(s.layer.get());
  dlg.OnInitDialog();
  dlg.NumberBox()->setValue(1);
  // Taken before the button is pressed, so the comparison below is with the object as it was when
  // it was copied.
  const std::string yokohama = s.layer->CopyObjectText(1);
  dlg.findChild<QPushButton*>(QStringLiteral("AddCopy"))->click();
  ASSERT_EQ(s.layer->GetObjectCount(), 5);
  EXPECT_EQ(dlg.Count(), 5);
  EXPECT_EQ(dlg.CurrentNumber(), 4);
  // Different addresses show that the new entry is an object of its own and not a second reference
  // to object 1.
  EXPECT_NE(s.layer->GetObjectAt(4), s.layer->GetObjectAt(1));
  EXPECT_EQ(s.layer->CopyObjectText(4), yokohama);
  EXPECT_EQ(dlg.TextEdit()->toPlainText(), Shown(yokohama));
  EXPECT_TRUE(dlg.Changed());

  // An edited text is saved on its object before the copy is made.
  dlg.NumberBox()->setValue(0);
  // The three lines stand for the three tags of the layer: position, number and name. The text is
  // typed on object 0 and not saved by hand, so the button itself has to store it.
  dlg.TextEdit()->setPlainText(
      QStringLiteral("[00]\t141.000000 36.500000\n[01]\t5.000000\n[02]\tOmiya\n\n"));
  dlg.findChild<QPushButton*>(QStringLiteral("AddCopy"))->click();
  ASSERT_EQ(s.layer->GetObjectCount(), 6);
  // Object 0 itself took the edit, so the copy at number 5 must carry the new text too and not the
  // old Tokyo.
  EXPECT_EQ(s.layer->GetObjectAt(0)->GetText(), "Omiya\t");
  EXPECT_EQ(s.layer->CopyObjectText(5), s.layer->CopyObjectText(0));
}

TEST(DlgEditObj, EditedTextRebuildsTheObjectOnClose) {
  EnsureQt();
  Sites s;
  CDlgEditObj dlg(s.layer.get(), s.layer->GetObjectAt(1));
  dlg.OnInitDialog();
  // The edit replaces exact pieces of the shown text, including the six decimals of the position.
  // QString::replace does nothing when a piece is not found, and the checks on the object below
  // would then fail.
  QString text = dlg.TextEdit()->toPlainText();
  text.replace(QStringLiteral("Yokohama"), QStringLiteral("Kawasaki"));
  text.replace(QStringLiteral("139.250000 35.250000"), QStringLiteral("139.700000 35.530000"));
  dlg.TextEdit()->setPlainText(text);
  EXPECT_TRUE(dlg.TextChanged());
  dlg.findChild<QPushButton*>(QStringLiteral("Close"))->click();
  EXPECT_TRUE(dlg.Closed());
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The object is fetched after the close, because the edit rebuilds it and a pointer taken
  // earlier need not be the one in the layer now.
  const QZ_GeoObj* o = s.layer->GetObjectAt(1);
  EXPECT_EQ(o->GetText(), "Kawasaki\t");
  EXPECT_NEAR(o->position.x, 139.7, 1e-5);
  EXPECT_NEAR(o->position.y, 35.53, 1e-5);
  // The number's line was left as it was, so its value must come through the rebuild unchanged.
  EXPECT_FLOAT_EQ(o->values.at(0), 4.0f);
  EXPECT_TRUE(dlg.Changed());

  // Closed without an edit: nothing is rebuilt.
  CDlgEditObj again(s.layer.get());
  again.OnInitDialog();
  const std::string before = s.layer->CopyObjectText(0);
  again.accept();
  EXPECT_TRUE(again.Closed());
  EXPECT_FALSE(again.Changed());
  EXPECT_EQ(s.layer->CopyObjectText(0), before);
}

TEST(DlgEditObj, TextThatDoesNotReadKeepsTheDialogOpen) {
  EnsureQt();
  // Each text breaks another part of the form: no tab at all, a position that is not a number, the
  // lines for tags 01 and 02 left out, and a value that is not a number.
  const char* const bad[] = {
      "Tokyo without any tab",
      "[00]\tfar east\n[01]\t3\n[02]\tTokyo\n",
      "[00]\t139.5\n",
      "[00]\t139.5 35.5\n[01]\tstrong\n[02]\tTokyo\n",
  };
  for (const char* text : bad) {
    // Layer and message recorder are new for each text, so the message counts below start from
    // zero.
    Sites s;
    platform::MessageRecorder rec;
    CDlgEditObj dlg(s.layer.get());
    dlg.OnInitDialog();
    const std::string before = s.layer->CopyObjectText(0);
    // The address is kept to show that a failed save leaves the very same object in place, not an
    // equal one built again.
    const QZ_GeoObj* object = s.layer->GetObjectAt(0);
    dlg.TextEdit()->setPlainText(QString::fromLatin1(text));
    dlg.accept();
    EXPECT_FALSE(dlg.Closed()) << text;
    ASSERT_EQ(rec.texts.size(), 1u) << text;
    EXPECT_NE(rec.texts[0].find("Object 0 is not changed"), std::string::npos) << rec.texts[0];
    EXPECT_EQ(dlg.TextEdit()->toPlainText(), QString::fromLatin1(text)) << "nothing typed is lost";
    EXPECT_TRUE(dlg.TextChanged());
    EXPECT_EQ(s.layer->GetObjectAt(0), object);
    EXPECT_EQ(s.layer->CopyObjectText(0), before) << text;
    EXPECT_FALSE(dlg.Changed());
    // Going to another object saves first: it fails, the dialog stays on
    // object 0 with the typed text.
    dlg.NumberBox()->setValue(2);
    EXPECT_EQ(dlg.CurrentNumber(), 0) << text;
    EXPECT_EQ(dlg.NumberBox()->value(), 0) << text;
    EXPECT_EQ(dlg.TextEdit()->toPlainText(), QString::fromLatin1(text)) << text;
    // One message per failed save: the first from accept, the second from the change of number.
    // Putting the box back to 0 must not start another save, which would add a third.
    EXPECT_EQ(rec.texts.size(), 2u) << text;
  }
}

namespace {

// The sample map in a scratch folder, opened by the program.
struct EditObjProgram : map_test::SampleProgram {
  bool Open() { return map_test::SampleProgram::Open("Lunavex_MapEditObj"); }
  // Runs before the base class takes the program down, so no test handler is left set while that
  // happens.
  ~EditObjProgram() { CDlgEditObj::runForTests = nullptr; }
  // Sends a left press and release straight to the view. sendEvent returns only when the event is
  // handled, so a dialog run by the click has finished when this method returns.
  void Click(QPoint a) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(a), QPointF(view->mapToGlobal(a)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    // The buttons argument is the state after the event: the left button is held for the press,
    // and none is held for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(a), QPointF(view->mapToGlobal(a)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  }
  // Finds an entry by the command id stored in its data, whatever its text. Separators are
  // skipped, and the result is null when no entry has the id.
  QAction* MenuAction(QMenu& menu, int id) {
    for (QAction* a : menu.actions())
      if (a->data().toInt() == id && !a->isSeparator()) return a;
    return nullptr;
  }
};

}  // namespace

TEST(MapProgram, AddObjectModeAddsACopyAtTheClick) {
  EnsureQt();
  EditObjProgram p;
  ASSERT_TRUE(p.Open());
  platform::MainFrame* main = p.app.MainFrame();
  CLayerTreeView* tree = p.frame->LayerTree();
  QZ_Gmap* sites = p.doc->Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
  // The number of objects at the start is also the number the first added copy will get, as
  // numbers count from 0.
  const int count = sites->GetObjectCount();
  ASSERT_GT(count, 0);

  // Without an active layer the command is greyed and does nothing.
  tree->setCurrentItem(tree->GroupItem("Terrain"));
  ASSERT_EQ(p.doc->ActiveLayer(), nullptr);
  EXPECT_FALSE(main->QueryCommand(ID_MAP_ADD_OBJECT).enabled);
  EXPECT_FALSE(main->ExecuteCommand(ID_MAP_ADD_OBJECT));
  // Called directly, past the greyed command: the view refuses by itself and returns -1 instead of
  // a number.
  EXPECT_EQ(p.view->AddObjectAt(300, 250), -1) << "no active layer: nothing added";

  // The sites selected in the tree: the Map menu's "Add object" toggles mode 2.
  ASSERT_TRUE(tree->SelectFirstHitLayer(sites));
  ASSERT_EQ(p.doc->ActiveLayer(), sites);
  EXPECT_EQ(main->Action(ID_MAP_ADD_OBJECT)->text(), QStringLiteral("Add object"));
  platform::CmdUI ui = main->QueryCommand(ID_MAP_ADD_OBJECT);
  EXPECT_TRUE(ui.enabled);
  EXPECT_EQ(ui.check, 0);
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_ADD_OBJECT));
  EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeAddObject);
  EXPECT_EQ(main->QueryCommand(ID_MAP_ADD_OBJECT).check, 1);
  EXPECT_TRUE(main->Action(ID_MAP_ADD_OBJECT)->isChecked());
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_ADD_OBJECT));
  EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);

  // The context menu carries it too.
  {
    QMenu menu;
    p.view->FillContextMenu(menu);
    QAction* a = p.MenuAction(menu, ID_MAP_ADD_OBJECT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QStringLiteral("Add object"));
    EXPECT_TRUE(a->isEnabled());
    // The mode is left on here on purpose; the click below needs it.
    a->trigger();
    EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeAddObject);
  }

  // A click: the copy of the last site at the clicked point, the dialog on
  // it (its number fixed), accepted.
  const QPoint at(320, 260);
  // The expected position is worked out before the click, from the view as it is when clicked.
  double lon = 0, lat = 0;
  ASSERT_TRUE(p.view->LonLatAt(at.x(), at.y(), &lon, &lat));
  const std::string lastText = sites->GetObjectAt(count - 1)->GetText();
  // Cleared so that the modified flag checked below can only come from this addition.
  p.doc->SetModifiedFlag(false);
  int runs = 0;
  {
    RunDialog run([&](CDlgEditObj& dlg) {
      ++runs;
      // The mode has already gone back when the dialog runs, so one "Add object" gives one object
      // and the next click is an ordinary one.
      EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);
      EXPECT_FALSE(dlg.NumberBox()->isEnabled());
      EXPECT_EQ(dlg.CurrentNumber(), count);
      // The copy is in the layer before the dialog is accepted, which is why cancelling has to
      // take it out again.
      EXPECT_EQ(dlg.Count(), count + 1);
      EXPECT_TRUE(dlg.TextEdit()->toPlainText().startsWith(QStringLiteral("[00]\t")));
      dlg.accept();
    });
    p.Click(at);
  }
  // The checks inside the handler count for nothing if the dialog never runs, so the number of
  // runs is checked as well.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);
  ASSERT_EQ(sites->GetObjectCount(), count + 1);
  const QZ_GeoObj* added = sites->GetObjectAt(count);
  EXPECT_NEAR(added->position.x, lon, 1e-4);
  EXPECT_NEAR(added->position.y, lat, 1e-4);
  EXPECT_EQ(added->GetText(), lastText);
  EXPECT_NE(added, sites->GetObjectAt(count - 1));
  EXPECT_TRUE(p.doc->IsModified());

  // Cancelled: the copy goes again.
  ASSERT_TRUE(main->ExecuteCommand(ID_MAP_ADD_OBJECT));
  {
    RunDialog run([&](CDlgEditObj& dlg) {
      ++runs;
      // The original sites, the copy accepted before and the new one on trial.
      EXPECT_EQ(dlg.Count(), count + 2);
      dlg.reject();
    });
    p.Click(QPoint(250, 200));
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(p.view->MouseMode(), CTerrovaView::kModeInfo);
  EXPECT_EQ(sites->GetObjectCount(), count + 1);
  // The same address as before: cancelling removed the trial copy and not the one accepted
  // earlier.
  EXPECT_EQ(sites->GetObjectAt(count), added);

  // A layer without objects gets nothing: the command is greyed.
  sites->DeleteAllObjects();
  EXPECT_FALSE(main->QueryCommand(ID_MAP_ADD_OBJECT).enabled);
  // The layer is still the active one, but there is no last object to copy.
  EXPECT_EQ(p.view->AddObjectAt(at.x(), at.y()), -1);
  EXPECT_EQ(sites->GetObjectCount(), 0);
  // The objects were deleted on the layer directly, so the views are told of it here.
  p.doc->UpdateAllViews(nullptr, kMapHintLayers);
}

TEST(MapProgram, EditOpensTheDialogOnTheHoveredSelectedObject) {
  EnsureQt();
  EditObjProgram p;
  ASSERT_TRUE(p.Open());
  QZ_Gmap* sites = p.doc->Layers(CTerrovaDoc::kObjectMaps).at(0).layer.get();
  p.view->Picture(600, 500);
  QZ_GeoObj* tokyo = sites->GetObjectAt(0);
  const platform::POINT d = p.view->DevicePoint(tokyo->GetScreenPoint());
  // The second point lies far enough from the object that nothing is hovered there, which is
  // checked below before it is relied on.
  const QPoint at(d.x, d.y), away(d.x + 150, d.y + 120);
  // Fills a new menu on every call, because the entry is enabled or greyed for the hover and
  // selection of that moment. A missing entry fails the test and counts as greyed.
  auto editEnabled = [&] {
    QMenu menu;
    p.view->FillContextMenu(menu);
    QAction* a = p.MenuAction(menu, ID_MAP_EDIT_OBJECT);
    EXPECT_NE(a, nullptr);
    if (a) {
      EXPECT_EQ(a->text(), QStringLiteral("Edit"));
    }
    return a && a->isEnabled();
  };

  // Hovered but not selected, selected but hovered elsewhere: greyed.
  p.view->Select(nullptr);
  p.view->NoteHovered(at.x(), at.y());
  ASSERT_EQ(p.view->Hovered(), tokyo);
  EXPECT_FALSE(editEnabled());
  p.Click(at);
  ASSERT_EQ(p.view->Selected(), tokyo);
  // Moving the hover away leaves the selection alone, so this is the opposite half of the
  // condition tested above.
  p.view->NoteHovered(away.x(), away.y());
  EXPECT_EQ(p.view->Hovered(), nullptr);
  EXPECT_FALSE(editEnabled());

  // Hovered and selected: "Edit" opens the dialog on it in the picked layer.
  p.view->NoteHovered(at.x(), at.y());
  EXPECT_EQ(p.doc->PickedLayer(), sites);
  ASSERT_TRUE(editEnabled());
  p.doc->SetModifiedFlag(false);
  int runs = 0;
  {
    RunDialog run([&](CDlgEditObj& dlg) {
      ++runs;
      EXPECT_EQ(dlg.CurrentNumber(), 0);
      EXPECT_FALSE(dlg.NumberBox()->isEnabled());
      QString text = dlg.TextEdit()->toPlainText();
      text.replace(QStringLiteral("Tokyo"), QStringLiteral("Edo"));
      dlg.TextEdit()->setPlainText(text);
      dlg.accept();
    });
    QMenu menu;
    p.view->FillContextMenu(menu);
    // The dialog runs inside trigger, so the handler and the menu are both still alive when it is
    // accepted.
    p.MenuAction(menu, ID_MAP_EDIT_OBJECT)->trigger();
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(sites->GetObjectAt(0)->GetText(), "Edo\t");
  EXPECT_TRUE(p.doc->IsModified());
  // The layers were updated: the selection is gone, so "Edit" is greyed.
  EXPECT_EQ(p.view->Selected(), nullptr);
  EXPECT_FALSE(editEnabled());
}
