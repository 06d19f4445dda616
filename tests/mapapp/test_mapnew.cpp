// The dialog "New" and the maps of the pseudo name "URL#": the dialog's
// choices and checks, the map document's outcomes of each choice, and in
// the real program the File menu's "Empty map or online data base... ".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/BaseMap.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgNew.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/ui/QtSeams.h"

namespace {

using map_test::EnsureQt;
using map_test::WriteAll;

// Runs the dialog's test seam for one scope.
struct MapnewDialogScript {
  explicit MapnewDialogScript(std::function<void(CDlgNew&)> run) {
    // The hook is a single static slot shared by all CDlgNew objects, so a script set while
    // another is in scope replaces it.
    CDlgNew::runForTests = std::move(run);
  }
  // Clearing the slot matters because scripts capture locals of their test by reference; a script
  // left behind would run later on variables that are gone. The slot goes back to null, not to an
  // earlier script.
  ~MapnewDialogScript() { CDlgNew::runForTests = nullptr; }
};

// Runs a dialog (without a picture unless told) through the seam: the
// script sees it initialised; the answer of DoModal.
int MapnewRunDialog(CDlgNew& dlg, const std::function<void(CDlgNew&)>& script) {
  // The script object must live until DoModal has returned, since the dialog calls the hook from
  // inside that call.
  MapnewDialogScript s(script);
  return dlg.DoModal();
}

TEST(MapDlgNew, InitialValuesAndList) {
  EnsureQt();
  CDlgNew dlg(false);
  EXPECT_EQ(dlg.windowTitle(), "New");
  EXPECT_FLOAT_EQ(dlg.m_east, 120);
  EXPECT_FLOAT_EQ(dlg.m_north, 50);
  EXPECT_FLOAT_EQ(dlg.m_south, 30);
  EXPECT_FLOAT_EQ(dlg.m_west, 100);
  EXPECT_EQ(dlg.m_choice, 0);
  EXPECT_TRUE(dlg.m_text.empty());
  // A stale name is planted before the run so that the empty name seen inside the script proves
  // the initialisation cleared it, not just that a fresh dialog starts empty.
  dlg.m_fileName = "left over";
  const int answer = MapnewRunDialog(dlg, [](CDlgNew& d) {
    // The members in the edits, the radio of the choice checked, the
    // sorted list with its first line selected, the file name emptied.
    EXPECT_EQ(d.EastEdit()->text(), "120");
    EXPECT_EQ(d.NorthEdit()->text(), "50");
    EXPECT_EQ(d.SouthEdit()->text(), "30");
    EXPECT_EQ(d.WestEdit()->text(), "100");
    EXPECT_TRUE(d.ChoiceButton(0)->isChecked());
    EXPECT_EQ(d.ChoiceButton(0)->text(), "Empty Map");
    EXPECT_EQ(d.ChoiceButton(1)->text(), "Fractal World");
    EXPECT_EQ(d.ChoiceButton(2)->text(), "Online Databases (TEST RUN)\nINTERNET ACCESS required!!");
    QComboBox* list = d.OnlineList();
    // A fatal assertion leaves only the lambda, not the test. The accept() at its end is then
    // skipped, so the answer checked after the run is not IDOK either.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "-- Select online data base --");
    EXPECT_EQ(list->itemText(1), "Our Asia");
    EXPECT_EQ(list->itemText(2), "Our Japan");
    EXPECT_EQ(list->itemText(3), "Our World");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(d.m_fileName.empty());
    // Cancel only when the map shows a picture.
    EXPECT_TRUE(d.CancelButton()->isHidden());
    EXPECT_FALSE(d.OkButton()->isHidden());
    d.accept();
  });
  EXPECT_EQ(answer, platform::IDOK);
  EXPECT_EQ(dlg.m_choice, 0);

  // The constructor's flag says whether the map already shows a picture. With true there is
  // something to go back to, so Cancel is offered and the script can leave by reject().
  CDlgNew shown(true);
  MapnewRunDialog(shown, [](CDlgNew& d) {
    EXPECT_FALSE(d.CancelButton()->isHidden());
    d.reject();
  });
  EXPECT_EQ(shown.result(), QDialog::Rejected);
}

TEST(MapDlgNew, ChoicesAndTheOnlineList) {
  EnsureQt();
  struct Case {
    const char* what;
    std::function<void(CDlgNew&)> act;
    int answer, choice;
    const char* file;
  } cases[] = {
      {"fractal world", [](CDlgNew& d) { d.ChoiceButton(1)->click(); }, platform::IDOK, 1, ""},
      {"list item 1", [](CDlgNew& d) { d.OnSelectOnline(1); }, platform::IDOK, 2, "Gmap_Asia.gmp"},
      {"list item 2", [](CDlgNew& d) { d.OnSelectOnline(2); }, platform::IDOK, 2, "Gmap_Jpn.gmp"},
      {"list item 3", [](CDlgNew& d) { d.OnSelectOnline(3); }, platform::IDOK, 2, "Gmap_G.gmp"},
      // The list's first line takes the entry back and chooses the empty map.
      {"item 2, then item 0",
       [](CDlgNew& d) {
         d.OnSelectOnline(2);
         d.OnSelectOnline(0);
       },
       platform::IDOK, 0, ""},
      // The radio buttons decide on OK: an entry chosen, then "Fractal World".
      {"item 3, then fractal",
       [](CDlgNew& d) {
         // Clicking another radio does not clear the name: the dialog ends with choice 1 and still
         // holds Gmap_G.gmp. Code that uses the answer must therefore look at m_choice before
         // m_fileName.
         d.OnSelectOnline(3);
         d.ChoiceButton(1)->click();
       },
       platform::IDOK, 1, "Gmap_G.gmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgNew dlg(false);
    const int answer = MapnewRunDialog(dlg, [&](CDlgNew& d) {
      // The action runs before the radio checks and before accept(), so these checks see what the
      // selection itself did to the buttons, not what OK did.
      c.act(d);
      // The radio of the choice follows the list.
      if (c.choice == 2) EXPECT_TRUE(d.ChoiceButton(2)->isChecked());
      if (c.choice == 0) EXPECT_TRUE(d.ChoiceButton(0)->isChecked());
      if (c.choice == 0) EXPECT_EQ(d.OnlineList()->currentIndex(), 0);
      d.accept();
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(dlg.m_choice, c.choice);
    EXPECT_EQ(dlg.m_fileName, c.file);
  }
}

TEST(MapDlgNew, ValuesOutsideTheirRangesRefuseOk) {
  EnsureQt();
  // The recorder collects the message texts, so a refusal can be checked by its words. It serves
  // every case in the loop and is emptied before each one.
  platform::MessageRecorder rec;
  struct Case {
    // The cases pin the ranges as inclusive: 180 east and -90 south are accepted, while 180.5 and
    // 90.01 are refused. Text that is no number gets a message of its own, without a range.
    const char* edit;  // "east", "north", "south", "west"
    const char* text;
    const char* message;  // empty: accepted
  } cases[] = {
      {"east", "180.5", "Please enter a number between -180 and 180."},
      {"east", "-181", "Please enter a number between -180 and 180."},
      {"east", "abc", "Please enter a number."},
      {"north", "90.01", "Please enter a number between -90 and 90."},
      {"south", "-91", "Please enter a number between -90 and 90."},
      {"west", "-200", "Please enter a number between -180 and 180."},
      {"east", "180", ""},
      {"south", "-90", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " " + c.text);
    rec.texts.clear();
    CDlgNew dlg(false);
    bool stayedOpen = false;
    const int answer = MapnewRunDialog(dlg, [&](CDlgNew& d) {
      // Any name other than the first three falls through to the west edit, so a new case must
      // spell its edit exactly.
      QLineEdit* e = std::string(c.edit) == "east"    ? d.EastEdit()
                     : std::string(c.edit) == "north" ? d.NorthEdit()
                     : std::string(c.edit) == "south" ? d.SouthEdit()
                                                      : d.WestEdit();
      e->setText(QString::fromLatin1(c.text));
      // The note is typed in every case; after an accepted OK it must have reached m_text, which
      // shows that the edits were copied to the members.
      d.TextEdit()->setText(QStringLiteral("a note"));
      d.accept();
      // This is read right after accept(), while the script still runs. A refused OK leaves the
      // dialog open, and when the script then ends without closing it, DoModal answers IDCANCEL.
      stayedOpen = !d.Closed();
    });
    if (*c.message) {
      EXPECT_TRUE(stayedOpen);
      EXPECT_EQ(answer, platform::IDCANCEL);
      ASSERT_EQ(rec.texts.size(), 1u);
      EXPECT_EQ(rec.texts.back(), c.message);
      // The members keep their values.
      EXPECT_FLOAT_EQ(dlg.m_east, 120);
      EXPECT_FLOAT_EQ(dlg.m_west, 100);
    } else {
      EXPECT_EQ(answer, platform::IDOK);
      EXPECT_TRUE(rec.texts.empty());
      EXPECT_EQ(dlg.m_text, "a note");
    }
  }
  // "Online Databases" without an entry of the list names no map file.
  rec.texts.clear();
  // A fresh dialog is needed here because no list entry may have been chosen before; clicking the
  // radio alone sets choice 2 but gives no file name.
  CDlgNew dlg(false);
  EXPECT_EQ(MapnewRunDialog(dlg,
                      [](CDlgNew& d) {
                        d.ChoiceButton(2)->click();
                        d.accept();
                      }),
            platform::IDCANCEL);
  ASSERT_EQ(rec.texts.size(), 1u);
  EXPECT_EQ(rec.texts.back(), "Please select an online data base from the list.");
}

// The map document's outcomes of the dialog's answers.
struct AskerScope {
  // The document asks through this function pointer, held by the class and not by one document.
  // With CDlgNew::Ask in it, NewMapDialog and the "URL#" names reach the dialog, and through it
  // the script in force.
  AskerScope() { CTerrovaDoc::SetNewMapAsker(&CDlgNew::Ask); }
  ~AskerScope() { CTerrovaDoc::SetNewMapAsker(nullptr); }
};

TEST(MapNewMapDialog, Outcomes) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  // The program folder is shared by all documents, so the earlier value is kept and put back at
  // the end; the temporary folder is deleted when the test returns.
  const std::string saved = CTerrovaDoc::ProgramFolder();
  CTerrovaDoc::SetProgramFolder(folder);
  // The Japan entry's map file in the program folder, with one layer.
  WriteAll(folder + "sites.txt",
           "[GEO_OBJ_FILE_VER1.0]\nSites\nTAGS=3\n00 P. Pos\n01 N. Mag\n02 S. Name\n"
           "[DATA-SHORT]\nlon lat mag name\n139.5 35.5 3 Tokyo\n135.5 34.75 4 Osaka\n");
  // Only the Japan file is written. List entry 2 therefore finds its map, while entry 1 asks for
  // Gmap_Asia.gmp in the same folder and gives the missing-file message.
  WriteAll(folder + "Gmap_Jpn.gmp",
           "GMAP_FILE\nJapan online\nOur Japan\n[OBJ_MAP]\nsites.txt\nJapan sites\n");
  AskerScope asker;
  platform::MessageRecorder rec;
  struct Case {
    const char* what;
    std::function<void(CDlgNew&)> act;
    // NewMapDialog answers 1 when a map was made and 0 otherwise. A dialog left open counts like
    // Cancel: no map and no message.
    int made;
    const char* title;    // the map's title when made
    const char* message;  // the last message, empty: none
  } cases[] = {
      {"cancel", [](CDlgNew& d) { d.reject(); }, 0, "", ""},
      {"left open", [](CDlgNew&) {}, 0, "", ""},
      {"empty map",
       [](CDlgNew& d) {
         // The fractions 100.5 and 45.25 are exact in binary, so they compare equal below even if
         // they pass through a float on the way.
         d.WestEdit()->setText("100.5");
         d.EastEdit()->setText("120");
         d.SouthEdit()->setText("20");
         d.NorthEdit()->setText("45.25");
         d.accept();
       },
       1, "Empty Map: you can <ADD> .gm0 files!", ""},
      {"online, present",
       [](CDlgNew& d) {
         d.OnSelectOnline(2);
         d.accept();
       },
       1, "Japan online", ""},
      {"online, missing",
       [](CDlgNew& d) {
         d.OnSelectOnline(1);
         d.accept();
       },
       0, "", "The map file of the online data base is missing: "},
      {"fractal world",
       [](CDlgNew& d) {
         d.ChoiceButton(1)->click();
         d.accept();
       },
       1, "Fractal World, Terrova", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec.texts.clear();
    // It starts false, so the case also fails if the document never opened the dialog.
    bool sawWorld = false;
    MapnewDialogScript script([&](CDlgNew& d) {
      // The document asks over the whole world, without a picture.
      sawWorld = d.WestEdit()->text() == "-180" && d.EastEdit()->text() == "180" &&
                 d.SouthEdit()->text() == "-90" && d.NorthEdit()->text() == "90" &&
                 d.CancelButton()->isHidden();
      // The action comes after the edits were read, since the empty map case overwrites all four
      // of them.
      c.act(d);
    });
    CTerrovaDoc doc;
    EXPECT_EQ(doc.NewMapDialog(), c.made);
    EXPECT_TRUE(sawWorld);
    if (*c.message) {
      ASSERT_FALSE(rec.texts.empty());
      // A match at position 0 makes this a prefix test. The missing-file message goes on with the
      // full path, which depends on the temporary folder and is checked separately below.
      EXPECT_EQ(rec.texts.back().rfind(c.message, 0), 0u) << rec.texts.back();
    } else {
      EXPECT_TRUE(rec.texts.empty()) << rec.texts.back();
    }
    if (c.made) EXPECT_EQ(doc.MapTitle(), c.title);
    if (std::string(c.what) == "empty map") {
      const CBaseMap* bm = doc.GetBaseMap();
      ASSERT_NE(bm, nullptr);
      EXPECT_DOUBLE_EQ(bm->West(), 100.5);
      EXPECT_DOUBLE_EQ(bm->East(), 120);
      EXPECT_DOUBLE_EQ(bm->South(), 20);
      EXPECT_DOUBLE_EQ(bm->North(), 45.25);
      // The script enters only the four edges; the depth range of -100000 to 0 is what the new map
      // gets without being asked.
      EXPECT_DOUBLE_EQ(bm->DepthMin(), -100000);
      EXPECT_DOUBLE_EQ(bm->DepthMax(), 0);
      EXPECT_EQ(bm->IsVisible(), 1);
      EXPECT_EQ(doc.LayerCount(), 0);
    }
    if (std::string(c.what) == "online, present") {
      ASSERT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps).size(), 1u);
      EXPECT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps)[0].title, "Japan sites");
      // Two objects, one for each data row of sites.txt, show that the layer's relative path was
      // found from the map's folder.
      EXPECT_EQ(doc.Layers(CTerrovaDoc::kObjectMaps)[0].layer->GetObjectCount(), 2);
    }
    if (std::string(c.what) == "online, missing") {
      EXPECT_EQ(rec.texts.back(),
                "The map file of the online data base is missing: " + folder + "Gmap_Asia.gmp");
    }
  }
  // Through the open routing: "URL#" asks; Cancel opens nothing.
  {
    MapnewDialogScript script([](CDlgNew& d) { d.reject(); });
    CTerrovaDoc doc;
    // No file of this name exists in the folder, so the name alone leads to the dialog.
    EXPECT_FALSE(doc.OnOpenDocument(folder + "URL#04.gmp"));
  }
  // The empty map keeps no path, and saving it writes its box.
  {
    MapnewDialogScript script([](CDlgNew& d) {
      d.WestEdit()->setText("130");
      d.EastEdit()->setText("146");
      d.SouthEdit()->setText("30");
      d.NorthEdit()->setText("46");
      d.accept();
    });
    CTerrovaDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(folder + "URL#05.gmp"));
    // Setting the path follows the opening. For a pseudo name the path stays empty while the title
    // takes the file name.
    doc.SetPathName(folder + "URL#05.gmp", false);
    EXPECT_EQ(doc.GetPathName(), "");
    EXPECT_EQ(doc.GetTitle(), "URL#05.gmp");
    // The map is saved under a real name and read back by a second document, so the values below
    // can only come from the file.
    ASSERT_TRUE(doc.OnSaveDocument(folder + "empty.gmp"));
    CTerrovaDoc back;
    ASSERT_TRUE(back.OnOpenDocument(folder + "empty.gmp"));
    EXPECT_EQ(back.MapTitle(), "Empty Map: you can <ADD> .gm0 files!");
    EXPECT_DOUBLE_EQ(back.GetBaseMap()->West(), 130);
    EXPECT_DOUBLE_EQ(back.GetBaseMap()->North(), 46);
  }
  CTerrovaDoc::SetProgramFolder(saved);
}

// The program started on an empty folder (no map opens).
struct MapnewProgram : map_test::EmptyProgram {
  explicit MapnewProgram(const std::string& folder) : EmptyProgram(folder, "Lunavex_MapNew") {}
};

TEST(MapProgram, EmptyMapOrOnlineDataBase) {
  EnsureQt();
  QTemporaryDir dir;
  const std::string f = dir.path().toStdString() + "/";
  // The program is declared after the temporary folder and so is destroyed before it; the folder
  // still exists while the program closes.
  MapnewProgram p(f);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.app.Documents().size(), 0u);
  // The File menu holds the command.
  bool listed = false;
  // The command is searched by its id one level below the top menus; it counts only if its text
  // and the menu holding it match too.
  for (const platform::MenuItem& top : CMapMainFrame::MainMenu())
    for (const platform::MenuItem& item : top.items)
      if (item.id == CMapMainFrame::ID_FILE_NEW_MAP_CHOICE)
        listed = item.text == "Empty map or online data base... " && top.text == "&File";
  EXPECT_TRUE(listed);

  int asked = 0;
  MapnewDialogScript script([&](CDlgNew& d) {
    ++asked;
    d.WestEdit()->setText("100");
    d.EastEdit()->setText("120");
    d.SouthEdit()->setText("30");
    // The second run answers 40 instead of 50, so the north edge tells the two maps apart: 40 in
    // the active document proves it came from the second dialog.
    d.NorthEdit()->setText(asked == 1 ? "50" : "40");
    d.accept();
  });
  // The command runs twice to show that each use makes a further document under the next number,
  // URL#01 and then URL#02.
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_NEW_MAP_CHOICE));
  ASSERT_TRUE(p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_NEW_MAP_CHOICE));
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(p.app.Documents().size(), 2u);
  EXPECT_EQ(p.app.Documents()[0]->GetTitle(), "URL#01.gmp");
  EXPECT_EQ(p.app.Documents()[1]->GetTitle(), "URL#02.gmp");
  EXPECT_EQ(p.app.Documents()[0]->GetPathName(), "");
  CTerrovaDoc* made = p.Active();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetTitle(), "URL#02.gmp");
  EXPECT_EQ(made->MapTitle(), "Empty Map: you can <ADD> .gm0 files!");
  EXPECT_DOUBLE_EQ(made->GetBaseMap()->West(), 100);
  EXPECT_DOUBLE_EQ(made->GetBaseMap()->East(), 120);
  EXPECT_DOUBLE_EQ(made->GetBaseMap()->South(), 30);
  EXPECT_DOUBLE_EQ(made->GetBaseMap()->North(), 40);
  EXPECT_TRUE(p.rec.texts.empty()) << p.rec.texts.back();

  // Cancel makes no map; the next name is new all the same.
  {
    // This script takes the place of the counting one. When its scope ends the hook is empty, so
    // the earlier script does not come back into force.
    MapnewDialogScript cancel([](CDlgNew& d) { d.reject(); });
    p.app.MainFrame()->ExecuteCommand(CMapMainFrame::ID_FILE_NEW_MAP_CHOICE);
  }
  EXPECT_EQ(p.app.Documents().size(), 2u);
}

}  // namespace
