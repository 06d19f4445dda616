// The coupling object against our stand-in simulator library: binding, the
// call sequence and its 1-based arguments, the deck, flux vectors, variables,
// the variants, state files, the project sections, and the stand-in's column
// against the erfc solution of pressure diffusion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "maplayers/Gmap.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "rockphysics/RockFluid.h"
#include "simfixture.h"
#include "simulator/ToughP.h"
#include "simulator/ToughPVariants.h"

using namespace simfix;

namespace {

// The declaration order matters: tp is built with the addresses of rock and running, and members
// are destroyed in reverse order, so the coupling object goes away while both are still alive.
// Tests set running.dt and running.timeUnit after construction, and Advance works with those
// values.
struct SimRun {
  QZ_Running running;
  QZ_RockFluidSet rock;
  std::unique_ptr<QZ_ToughP> tp;
  explicit SimRun(const std::string& lib = "T+PLAIN", const std::string& mode = "") {
    tp = QZ_CreateToughP(lib, mode, &rock, &running);
  }
  // Returns true only if the library is bound and the project read returns 1. The deck folder is
  // set before the read because reading the project writes the deck there and starts the library
  // on it. The library name comes from the variant itself, so SimRun("T+CO2") binds
  // tough_plus_co2.dll.
  bool Open(const Env& env, const std::string& project) {
    const std::string path = env.Path("project.fqt");
    Write(path, project);
    tp->deckFolder = env.dir.path().toStdString();
    if (!tp->BindSimulatorLibrary(tp->LibraryFile())) return false;
    return tp->ReadProjectFile(path.c_str()) == 1;
  }
};

// Keeps the log lines that begin with head, in their logged order. It is a plain prefix test:
// "set_elem_prop" collects the calls for all elements, while "set_elem_prop i=2" narrows them to
// one, which is unambiguous only while there are fewer than ten elements.
std::vector<std::string> SimCallsMatching(const std::vector<std::string>& calls,
                                          const std::string& head) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(head, 0) == 0) out.push_back(c);
  return out;
}

// Three active elements in a row along x, one inactive element beyond them.
std::string SimChainDeck() {
  // The pressures fall 3, 2, 1.5 and 1 MPa, so the two connections between active elements carry
  // different drops (1 and 0.5 MPa) and a mixed-up connection shows in the flux values. The
  // temperatures also differ per element, which tells upstream from downstream in the heat flux.
  // Several tests rely on these numbers.
  return Rocks({{"SAND1", 1e-13}}) +
         Eleme({{"A0001", 1, 0, 0, -1},
                {"A0002", 1, 1, 0, -1},
                {"A0003", 1, 2, 0, -1},
                {"A0004", 1, 3, 0, -1, 1, true}}) +
         Conne({{"A0001", "A0002", 1, 0.5, 0.5, 1},
                {"A0002", "A0003", 1, 0.5, 0.5, 1},
                {"A0003", "A0004", 1, 0.5, 0.5, 1}}) +
         Incon({{"A0001", 3e6, 20}, {"A0002", 2e6, 30}, {"A0003", 1.5e6, 40}, {"A0004", 1e6, 50}});
}

}  // namespace

// The record sizes are pinned because these structs are shared with a separately built library: a
// field added or reordered on one side only would shift the data. Checking the first and last
// entry names together with the count catches an entry added to or dropped from the table.
TEST(SimRecords, LayoutIsTheLibrarys) {
  EXPECT_EQ(sizeof(QZ_TPElement), 48u);
  EXPECT_EQ(sizeof(QZ_TPConnection), 64u);
  EXPECT_EQ(kSimEntryCount, 35);
  EXPECT_STREQ(kSimEntryNames[0], "tough_plus");
  EXPECT_STREQ(kSimEntryNames[34], "tough_plus_enable_source");
}

// Three attempts run against one recorder and one folder setting: a cancelled dialog, a folder
// without the library, and the right folder. Their order matters, since the check for no message
// holds only before the second attempt reports its error, and the third changes the setting.
TEST(SimBinding, MissingLibraryAsksForItsFolderAndTheChoiceBecomesTheSetting) {
  Env env;
  // This folder is never created, so the first lookup must fail and bring up the dialog.
  QZ_SetSimulatorFolder(env.Path("nowhere"));
  platform::FileDialogRecorder dialogs;
  platform::MessageRecorder messages;
  {
    SimRun r;
    dialogs.Cancel();
    EXPECT_EQ(r.tp->BindSimulatorLibrary("tough_plus.dll"), 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The chooser names this platform's files and the setting it keeps.
    const std::string& title = dialogs.requests[0].title;
    // rfind with position 0 compares only the start of the title, so text may follow the question.
    // The wording, spelling included, is matched literally.
    EXPECT_EQ(title.rfind("Error during loadding libtough_plus.so! Which folder holds "
                          "it or tough_plus.so?",
                          0),
              0u)
        << title;
    EXPECT_NE(title.find("(setting Simulator/Folder)"), std::string::npos) << title;
    EXPECT_LT(title.size(), 120u) << "the whole title fits the dialog's title bar";
    EXPECT_EQ(title.find(".exe"), std::string::npos) << title;
    EXPECT_EQ(title.find(".dll"), std::string::npos) << "this platform's names only: " << title;
    EXPECT_TRUE(messages.texts.empty());  // a cancel fails silently
  }
  {
    SimRun r;
    dialogs.Answer(env.Path("empty"));
    std::filesystem::create_directory(env.Path("empty"));
    EXPECT_EQ(r.tp->BindSimulatorLibrary("tough_plus.dll"), 0);
    EXPECT_TRUE(messages.Saw("Error during loadding libtough_plus.so!"));
  }
  {
    SimRun r;
    dialogs.Answer(LV_SIMLIB_DIR);
    EXPECT_EQ(r.tp->BindSimulatorLibrary("tough_plus.dll"), 1);
    // The answered folder is kept as the setting, so a later bind finds the library without
    // asking.
    EXPECT_EQ(QZ_SimulatorFolder(), LV_SIMLIB_DIR);
  }
}

// The first two libraries each lack an entry that their class needs. The third is the complete
// plain library, loaded by the reactive class, which needs more entries than the plain one offers.
TEST(SimBinding, MissingEntryNamesTheLibraryAndBindsNothing) {
  Env env;
  platform::MessageRecorder messages;
  struct Case {
    const char* lib;
    const char* file;
  } cases[] = {{"T+PLAIN", "tough_plus_lacking.dll"},
               {"T+HYDRATE", "tough_plus_hydrate_lacking.dll"},
               {"TR_", "tough_plus.dll"}};  // the reactive entries are missing
  for (const Case& c : cases) {
    SimRun r(c.lib);
    EXPECT_EQ(r.tp->BindSimulatorLibrary(c.file), 0) << c.file;
    EXPECT_FALSE(r.tp->IsBound());
    // The recorder lives across the loop, but each message names its own file, so a message from
    // an earlier case cannot satisfy a later one.
    EXPECT_TRUE(messages.Saw(std::string("Error during GetProcAddress() from ") + c.file + " !"))
        << c.file;
    // A failed bind must give up the program-wide slot as well as leave this object unbound,
    // otherwise the next bind would be refused for the wrong reason.
    EXPECT_FALSE(QZ_SimulatorInUse());
  }
}

// An absolute path and a relative one are refused even though a file name stands at their end.
// Neither refusal takes the single slot, as the plain name then binds on the same object. The
// second object is refused while the first is still alive and bound.
TEST(SimBinding, OnlyPlainNamesAndOneCoupledRunPerProgram) {
  Env env;
  platform::MessageRecorder messages;
  SimRun a;
  EXPECT_EQ(a.tp->BindSimulatorLibrary(std::string(LV_SIMLIB_DIR) + "/libtough_plus.so"), 0);
  EXPECT_EQ(a.tp->BindSimulatorLibrary("../tough_plus.dll"), 0);
  EXPECT_EQ(a.tp->BindSimulatorLibrary("tough_plus.dll"), 1);
  SimRun b;
  EXPECT_EQ(b.tp->BindSimulatorLibrary("tough_plus.dll"), 0);
  EXPECT_TRUE(messages.Saw("one coupled run per program"));
}

// The library text picks the family and the mode picks the hydrate class. KIINH contains both KI
// and INH, so its row shows that it is taken for neither of the shorter modes. An empty mode on a
// hydrate library gives the equilibrium class, and text without a known marker gives the plain
// class.
TEST(SimVariants, ClassFollowsTheMarkerOrder) {
  struct Case {
    const char* lib;
    const char* mode;
    const char* cls;
    const char* file;
  } cases[] = {
      {"T+CO2", "EQ", "QZ_ToughP_CO2", "tough_plus_co2.dll"},
      {"T+CH4", "EQ", "QZ_ToughP_CH4_EQ", "tough_plus_hydrate.dll"},
      {"T+HYDRATE", "KIINH", "QZ_ToughP_CH4_KIinh", "tough_plus_hydrate.dll"},
      {"T+HYDRATE", "INH", "QZ_ToughP_CH4_EQinh", "tough_plus_hydrate.dll"},
      {"T+HYDRATE", "KI", "QZ_ToughP_CH4_KI", "tough_plus_hydrate.dll"},
      {"T+HYDRATE", "", "QZ_ToughP_CH4_EQ", "tough_plus_hydrate.dll"},
      {"T2_ECO2N", "", "QZ_ToughP_ECO2N", "libt2_eco2n.so"},
      {"T2_ECO2M", "", "QZ_ToughP_ECO2M", "libt2_eco2m.so"},
      {"TR_EOS", "", "QZ_ToughR", "toughreact.dll"},
      {"T+CO2 TR_", "", "QZ_ToughP_CO2", "tough_plus_co2.dll"},  // the first marker decides
      {"ANYTHING", "", "QZ_ToughP", "tough_plus.dll"},
  };
  QZ_Running running;
  QZ_RockFluidSet rock;
  for (const Case& c : cases) {
    auto tp = QZ_CreateToughP(c.lib, c.mode, &rock, &running);
    EXPECT_STREQ(QZ_ToughPClassName(*tp), c.cls) << c.lib << " " << c.mode;
    EXPECT_STREQ(tp->LibraryFile(), c.file) << c.lib;
    // The lookup by text alone must name the same file as the object built from that text, so code
    // may ask for the library without creating a coupling object.
    EXPECT_STREQ(QZ_SimKindOf(c.lib).library, c.file) << c.lib;
  }
}

// Pins the start sequence call by call, because the library is driven through separate entries
// whose order and arguments have to match. The library counts elements from 1 while the arrays
// here count from 0, so library element 2 is pressure[1].
TEST(SimStart, CallOrderAndOneBasedArguments) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  const auto calls = env.Calls();
  // Open, start, counts, geometry of every active element, then the names,
  // the primaries and, per element, state and start properties.
  std::vector<std::string> expected = {"init file=deck.txt len=8",
                                       "presimul read=1 n=3 nAll=4 nc=3",
                                       "get_basic_nums",
                                       "get_media_nums",
                                       "get_connect_nums",
                                       "get_num_flux",
                                       "get_source n=0",
                                       "get_elem_geometry i=1",
                                       "get_elem_geometry i=2",
                                       "get_elem_geometry i=3",
                                       "get_nam_primvarex k=1 len=0",
                                       "get_nam_flux k=1 len=0",
                                       "get_nam_flux k=2 len=0",
                                       "get_primvar count=6",
                                       "get_elem_state i=1",
                                       "get_elem_prop i=1 level=-1",
                                       "get_elem_state i=2",
                                       "get_elem_prop i=2 level=-1",
                                       "get_elem_state i=3",
                                       "get_elem_prop i=3 level=-1",
                                       "get_sol_opt"};
  // Only the beginning of the log is compared, so further calls may follow the start. This size
  // check has to stop the test, since the loop below indexes calls without one.
  ASSERT_GE(calls.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(calls[k], expected[k]) << k;
  EXPECT_EQ(r.tp->n, 3);
  EXPECT_EQ(r.tp->nAll, 4);
  // Start reads index 0 of the state lists.
  EXPECT_DOUBLE_EQ(r.tp->pressure[1], 2e6);
  // pressure0 keeps the start values as the reference for later changes. Right after the start it
  // equals pressure.
  EXPECT_DOUBLE_EQ(r.tp->pressure0[1], 2e6);
  EXPECT_DOUBLE_EQ(r.tp->temperature[2], 40);
  EXPECT_DOUBLE_EQ(r.tp->permeability[0], 1e-13);
  EXPECT_DOUBLE_EQ(r.tp->porosity[0], 0.25);
  // The element centres: n filled, the inactive one left at zero.
  ASSERT_EQ(r.tp->nodes.size(), 4u);
  EXPECT_FLOAT_EQ(r.tp->nodes[2].x, 2.0f);
  EXPECT_FLOAT_EQ(r.tp->nodes[3].x, 0.0f);
  // The result layer is made and held by the extra-layer list.
  bool layer = false;
  for (QZ_Gmap* g : r.tp->GetExtraLayers()) layer |= g->path == "meshTouhP";
  EXPECT_TRUE(layer);
}

// Checks how connection fluxes become one vector per element. A connection counts positive at its
// first element and negative at its second, and an element's sum is divided by its number of
// counted connections.
TEST(SimStep, FluxVectorsOfAHandBuiltChain) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  // Clearing the log after the start makes the counts below cover the single step only.
  env.ClearLog();
  // A zero step reads the states without a forward call.
  EXPECT_EQ(r.tp->Step(0), 0.0);
  const auto calls = env.Calls();
  EXPECT_TRUE(SimCallsMatching(calls, "forward").empty());
  // All three connections are queried, including the one to the inactive element. That one is left
  // out only when the fluxes are summed, which is why connectionCount[2] is 1 although two
  // connections touch the element.
  EXPECT_EQ(SimCallsMatching(calls, "get_connection_geometry").size(), 3u);
  EXPECT_EQ(SimCallsMatching(calls, "get_flux c=3").size(), 1u);
  // T = A k / (mu (D1 + D2)) = 1e-10; F = rho T dP, from the first to the second.
  const double Fab = 1000 * 1e-10 * 1e6, Fbc = 1000 * 1e-10 * 0.5e6;
  const int n = r.tp->n;
  // The flux array is laid out by kind, then element, then axis: kind 0 is water, kind 1 is heat,
  // and each element has three components. With n = 3, the x component of the heat flux at element
  // 0 sits at index 9.
  auto fx = [&](int kind, int i) { return r.tp->flux[3 * (std::size_t(kind) * n + i)]; };
  EXPECT_NEAR(fx(0, 0), Fab, 1e-12);              // one connection: undivided
  EXPECT_NEAR(fx(0, 1), (Fbc - Fab) / 2, 1e-12);  // two: the mean
  EXPECT_NEAR(fx(0, 2), -Fbc, 1e-12);             // the inactive neighbour adds nothing
  EXPECT_EQ(r.tp->connectionCount[2], 1);
  // Water leaves A0001 at 20 degC, so the heat flux is 0.1 * 4186 * 20 = 8372 W. The 30 degC of
  // the downstream neighbour must not enter.
  EXPECT_NEAR(fx(1, 0), Fab * 4186 * 20, 1e-9);  // heat: upstream temperature
  EXPECT_EQ(r.tp->flux[3 * 1 + 1], 0.0);         // no y component
  // Each step reads index 1 of the state lists.
  EXPECT_DOUBLE_EQ(r.tp->pressure[0], 3e6);
}

// The order of the variables is part of the contract, since other code addresses them by index.
// Ranges are given in the shown unit and scale converts the stored value: a pressure of 3e6 Pa
// times 1e-6 is 3 MPa, inside 0 to 10. A variable without a unit carries a single blank, not an
// empty string.
TEST(SimVariables, NamesUnitsAndRanges) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  struct Want {
    const char* name;
    const char* unit;
    double lo, hi, scale;
  } want[] = {{"Pres", "MPa", 0, 10, 1e-6},
              {"Temp", "degC", 0, 100, 1},
              {"Perm", " ", 1e-16, 1e-11, 1},
              {"Poro", " ", 0, 0.5, 1},
              {"Rho_W", "kg/m^3", 990, 1010, 1},
              {"X[1]", " ", 0, 1, 1},
              {"X[2]", " ", 0, 1, 1},
              {"dP_exc", " ", 0, 1, 1},
              {"F_Water", "kg/s", 0, 0.1, 1},
              {"F_Heat", "W", 0, 1000, 1}};
  // The ten are four common fields, the density, two primaries, one extra primary field and two
  // fluxes. The count stops the test when wrong, because the loop below asks for each index.
  ASSERT_EQ(r.tp->GetVariableCount(), 10);
  for (int i = 0; i < 10; ++i) {
    const QZ_Var1D* v = r.tp->GetVariable(i);
    // Perm is shown in log mode: the name carries the prefix.
    EXPECT_NE(v->name.find(want[i].name), std::string::npos) << i << " " << v->name;
    EXPECT_EQ(v->unit, want[i].unit) << i;
    EXPECT_DOUBLE_EQ(v->vmin, want[i].lo) << i;
    EXPECT_DOUBLE_EQ(v->vmax, want[i].hi) << i;
    EXPECT_DOUBLE_EQ(v->scale, want[i].scale) << i;
  }
  EXPECT_EQ(r.tp->GetVariable(8)->components, 3);
  EXPECT_EQ(r.tp->FindVariable("f_heat"), r.tp->GetVariable(9));  // equal ignoring case
  EXPECT_EQ(r.tp->FindVariable("Rho"), r.tp->GetVariable(4));     // contained
  EXPECT_EQ(r.tp->FindVariable("nothing"), nullptr);
}

TEST(SimDeck, WrittenByteExact) {
  Env env;
  SimRun r;
  const std::string project =
      "<FenrikVyr>\n<header lib=T+PLAIN>\n<memo>\n<title>Chain test</title>\n1\n2\n3\n"
      "<toughp_input s=create file=deck.txt>\nROCKS\nab\n\n" +
      Rocks({{"SAND1", 1e-13}}).substr(71) + "</toughp_input>\n</FenrikVyr>\n";
  const std::string path = env.Path("p.fqt");
  Write(path, project);
  r.tp->deckFolder = env.dir.path().toStdString();
  ASSERT_TRUE(r.tp->BindSimulatorLibrary("tough_plus.dll"));
  ASSERT_EQ(r.tp->ReadProjectFile(path.c_str()), 1);
  const std::string deck = Read(env.Path("deck.txt"));
  // Both "ab" and the empty line after it are followed by a line of nine blanks, while "ROCKS" is
  // not. The rock text is cut at the same place here and in the project, so its own lines must
  // come through unchanged.
  const std::string expected =
      "*****Chain test\n\nROCKS\nab\n         \n\n         \n" +
      Rocks({{"SAND1", 1e-13}}).substr(71) + "         \n" +
      "ENDCY----1----*----2----*----3----*----4----*----5----*----6----*----7----*----8\n\n";
  EXPECT_EQ(deck, expected);
}

TEST(SimDeck, RefusedNamesAndUnwrittenDecksStartNothing) {
  Env env;
  platform::MessageRecorder messages;
  // Besides path parts, a leading dot is refused. The 8 in the replace below is the length of
  // "deck.txt".
  for (const char* name : {"../deck.txt", "sub/deck.txt", "/tmp/deck.txt", ".hidden"}) {
    SimRun r;
    std::string p = Project("T+PLAIN", SimChainDeck());
    p.replace(p.find("deck.txt"), 8, name);
    // What counts is that no simulation starts, so the read may return either value as long as n
    // stays 0.
    ASSERT_FALSE(r.Open(env, p) && r.tp->n > 0) << name;
    EXPECT_EQ(r.tp->n, 0) << name;
    EXPECT_TRUE(messages.Saw("plain file name")) << name;
  }
  // A deck folder that cannot take the deck: no start on an unwritten deck.
  env.ClearLog();
  SimRun r;
  const std::string path = env.Path("project.fqt");
  Write(path, Project("T+PLAIN", SimChainDeck()));
  // This folder is never created, so writing the deck must fail. The library is already bound by
  // then, and the empty list of init calls shows that the write is checked before the library
  // starts.
  r.tp->deckFolder = env.Path("missing/folder");
  ASSERT_TRUE(r.tp->BindSimulatorLibrary("tough_plus.dll"));
  r.tp->ReadProjectFile(path.c_str());
  EXPECT_TRUE(messages.Saw("could not be written"));
  EXPECT_TRUE(SimCallsMatching(env.Calls(), "init").empty());
}

// One project exercises three paths: a primary variable set by rock, permeability computed from
// the stress state, and boundary faces. The depths -10, -20 and -30 differ so that the stress
// formula gives each shale element its own value.
TEST(SimSections, InitialBoundaryAndFracturePermeability) {
  Env env;
  SimRun r;
  // Two rocks; the rock key stands after other text (not in column 1).
  const std::string deck =
      Rocks({{"SAND1", 1e-13}, {"SHALE", 1e-16}}) +
      Eleme({{"A0001", 1, 0, 0, -10, 1}, {"A0002", 1, 1, 0, -20, 2}, {"A0003", 1, 2, 0, -30, 2}}) +
      Conne({{"A0001", "A0002", 1, 0.5, 0.5, 1}, {"A0002", "A0003", 1, 0.5, 0.5, 1}}) +
      Incon({{"A0001", 1e6, 20}, {"A0002", 1e6, 20}, {"A0003", 1e6, 20}});
  // Keys and modes come in mixed case on purpose, and "x-" with "FREE" must still match. The face
  // key Q names no face and must change nothing.
  const std::string after =
      "<initial_value>\n<variable name=X[2]>\n  ROCK=\"SHALE\" 55\n</variable>\n"
      "<variable name=Perm>\n ROCK=\"SHALE\" FRACTURE_PERMEABILITY: K0=2e-14\n</variable>\n"
      "</initial_value>\n<boundary_conditions>\n<face key=Z+ mode=fixed>\n"
      "<face key=x- mode=FREE>\n<face key=Q mode=free>\n</boundary>\n";
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", deck, after)));
  QZ_ToughP& t = *r.tp;
  // Temperature (X[2] of the plain stand-in) set on the shale elements only
  // (C11: the value text follows the quoted name), pushed, and read back.
  EXPECT_DOUBLE_EQ(t.temperature[0], 20);
  EXPECT_DOUBLE_EQ(t.temperature[1], 55);
  EXPECT_DOUBLE_EQ(t.temperature[2], 55);
  const auto calls = env.Calls();
  // Both variable blocks name SHALE, and each looks up its rock index separately, hence two calls.
  EXPECT_EQ(SimCallsMatching(calls, "get_media_ind name=SHALE len=5 index=2").size(), 2u);
  EXPECT_EQ(SimCallsMatching(calls, "set_fracture_opt enable=1 K0=2e-14 Kasp=2e+08").size(), 1u);
  // Fracture permeability on the shale elements, the other keys at their defaults:
  // s = Pn_h0 - (z - h0) dPn_h - p.
  const FractureOptions& f = t.fracture;
  EXPECT_DOUBLE_EQ(f.Pn_h0, 1e6);
  EXPECT_DOUBLE_EQ(f.dPn_h, 2e4);
  EXPECT_DOUBLE_EQ(f.P0, 1e5);
  for (int i : {1, 2}) {
    const double z = -10.0 * (i + 1);
    // At z = -20 the term is 1e6 + 4e5 - 1e6 = 4e5, which gives k of about 1.59e-14. At z = -30 it
    // is 6e5, which gives about 1.46e-14. Both are above P0 = 1e5, so k stays below K0. The
    // reference depth h0 is zero here, and negative values are cut to zero.
    double s = std::max(0.0, 1e6 - z * 2e4 - 1e6);
    const double k =
        2e-14 * std::pow((1 - std::pow(s / 2e8, 0.25)) / (1 - std::pow(1e5 / 2e8, 0.25)), 3);
    const int before =
        int(SimCallsMatching(calls, "set_elem_prop i=" + std::to_string(i + 1)).size());
    EXPECT_EQ(before, 1) << i;
    EXPECT_NEAR(t.permeability[std::size_t(i)], k, 1e-20) << i;
  }
  EXPECT_DOUBLE_EQ(t.permeability[0], 1e-13);
  // "X-" free: the first column becomes fixed-state; Z+ counts without change.
  EXPECT_EQ(SimCallsMatching(calls, "set_elem_volume i=1 v=1.1234e+50").size(), 1u);
  // This prefix matches every volume call, so a total of one proves that neither Z+ nor Q touched
  // a volume.
  EXPECT_EQ(SimCallsMatching(calls, "set_elem_volume").size(), 1u);
  // Changes counted: primaries and properties pushed, then a zero step read.
  EXPECT_EQ(SimCallsMatching(calls, "set_primvar").size(), 1u);
  // One changed block pushes the properties of all three active elements, once each, including the
  // sand element, whose value stays the same.
  EXPECT_EQ(SimCallsMatching(calls, "set_elem_prop").size(), 3u);
  EXPECT_TRUE(SimCallsMatching(calls, "forward").empty());
  EXPECT_GE(SimCallsMatching(calls, "get_connection_geometry").size(), 2u);
}

// The end index of a monitor list is exclusive: 0 to 3 by 1 gives three observation points, and 0
// to 3 by 2 gives the profile {0, 2}. A range for an unknown variable is passed over without
// stopping the rest of the section.
TEST(SimSections, VisualSectionSetsRangesMonitorsAndSelectors) {
  Env env;
  SimRun r;
  const std::string after =
      "<visual>\n<range var=Temp min=10 max=60 mon=true>\n<range var=nothing min=1>\n"
      "<mon_hist ns=0 ne=3 nstp=1 _max=5>\n<mon_prof ns=0 ne=3 nstp=2>\n"
      "<color hue1=200 hue2=10 pal=3>\n<select base=Temp over=Mesh side1=Pres hist2=none>\n"
      "</visual>\n";
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck(), after)));
  QZ_ToughP& t = *r.tp;
  EXPECT_DOUBLE_EQ(t.GetVariable(1)->vmin, 10);
  EXPECT_DOUBLE_EQ(t.GetVariable(1)->vmax, 60);
  EXPECT_EQ(t.monitor[1], 1);
  EXPECT_EQ(t.monitor[0], 0);
  EXPECT_EQ(t.nObs, 3);
  EXPECT_FLOAT_EQ(t.obs[2].distance, 2.0f);
  EXPECT_FLOAT_EQ(t.profileDist[1], 5.0f);
  EXPECT_EQ(t.profile, (std::vector<int>{0, 2}));
  EXPECT_EQ(t.GetView()->valuePaletteType, 3);
  // The selectors hold variable indexes, with negative values for the special choices: -2 stands
  // for the mesh and -1 for none.
  EXPECT_EQ(t.display.base, 1);
  EXPECT_EQ(t.display.over, -2);
  EXPECT_EQ(t.display.side1, 0);
  EXPECT_EQ(t.display.hist2, -1);
  EXPECT_EQ(t.StateValue(), 1);
}

TEST(SimStep, FailedKeyedStepLeavesArraysAndCountsForEveryVariant) {
  // ECO2N and ECO2M report a failed step as one (C8); CO2 counts a zero step
  // as success, the plain class does not.
  struct Case {
    const char* lib;
    const char* file;
  } cases[] = {{"T+PLAIN", "tough_plus.dll"},           {"T+CO2", "tough_plus_co2.dll"},
               {"T2_ECO2N", "libt2_eco2n.so"},          {"T2_ECO2M", "libt2_eco2m.so"},
               {"T+HYDRATE", "tough_plus_hydrate.dll"}, {"TR_", "toughreact.dll"}};
  for (const Case& c : cases) {
    Env env;
    setenv("SIMLIB_FAIL_STEP", "2", 1);
    SimRun r(c.lib);
    ASSERT_TRUE(r.Open(env, Project(c.lib, SimChainDeck()))) << c.lib;
    r.running.dt = 10;
    r.running.timeUnit = 4;
    // Advance returns 0 for success and 1 for failure.
    EXPECT_EQ(r.tp->Advance(), 0) << c.lib;
    // Copies are taken before the failing step. A reference to the live array would compare it
    // with itself and prove nothing.
    const std::vector<double> p = r.tp->pressure;
    const std::size_t shots = r.tp->snapshots.size();
    const float t = r.running.currentTime;
    EXPECT_EQ(r.tp->Advance(), 1) << c.lib;  // the keyed failure
    EXPECT_EQ(r.tp->pressure, p) << c.lib;
    EXPECT_EQ(r.tp->snapshots.size(), shots) << c.lib;
    EXPECT_EQ(r.running.currentTime, t) << c.lib;
    // The step counter also counts the failed step, while the time and the snapshots do not move:
    // two steps, but only 10 time units.
    EXPECT_EQ(r.running.stepCount, 2) << c.lib;
    EXPECT_FLOAT_EQ(t, 10.0f) << c.lib;
  }
}

// Pressure goes to the first block in every class, while the place of the temperature depends on
// how many primaries the class has. An inhibitor in equilibrium moves it from block 3 to block 5,
// but in the kinetic classes it stays at 4.
TEST(SimVariants, PrimaryVariablePushesByClass) {
  struct Case {
    const char* lib;
    const char* mode;
    int pressureBlock, temperatureBlock;
  } cases[] = {{"T+CO2", "", 1, 4},       {"T2_ECO2M", "", 1, 4},     {"T+HYDRATE", "EQ", 1, 3},
               {"T+HYDRATE", "KI", 1, 4}, {"T+HYDRATE", "INH", 1, 5}, {"T+HYDRATE", "KIINH", 1, 4}};
  for (const Case& c : cases) {
    Env env;
    SimRun r(c.lib, c.mode);
    ASSERT_TRUE(r.Open(env, Project(c.lib, SimChainDeck(), "", c.mode))) << c.lib;
    env.ClearLog();
    // 7e6 and 77 do not occur in the deck, so finding them in the logged call proves that the
    // changed arrays were sent and shows in which block each one landed.
    r.tp->pressure[0] = 7e6;
    r.tp->temperature[0] = 77;
    r.tp->PushPrimaryVariables();
    const auto calls = SimCallsMatching(env.Calls(), "set_primvar");
    ASSERT_EQ(calls.size(), 1u) << c.lib;
    EXPECT_NE(calls[0].find("X" + std::to_string(c.pressureBlock) + "=7e+06"), std::string::npos)
        << c.lib << " " << c.mode << ": " << calls[0];
    EXPECT_NE(calls[0].find("X" + std::to_string(c.temperatureBlock) + "=77"), std::string::npos)
        << c.lib << " " << c.mode << ": " << calls[0];
  }
}

TEST(SimVariants, HydrateAndReactiveOutputs) {
  {
    // Each half has its own scope so that the first coupling object is destroyed, and the single
    // slot freed, before the second one binds.
    Env env;
    SimRun r("T+HYDRATE", "EQ");
    ASSERT_TRUE(r.Open(env, Project("T+HYDRATE", SimChainDeck())));
    QZ_ToughP& t = *r.tp;
    EXPECT_EQ(t.GetVariable(5)->name, "PeHydr");
    EXPECT_EQ(t.GetVariable(6)->name, "X[1]");
    EXPECT_EQ(t.GetVariableCount(), 6 + 5 + 1);
    ASSERT_EQ(t.nExtra, 5);
    EXPECT_EQ(t.extraDesc[0].name, "CH4 Release Rate");
    EXPECT_EQ(t.extraDesc[4].unit, "kg");
    t.MonitorAllElements();
    r.running.dt = 1;
    r.running.timeUnit = 4;
    ASSERT_EQ(t.Advance(), 0);
    // The stand-in's record k is 0.1 (k + 1)(1 + time).
    const double f = 1 + 1.0;
    EXPECT_NEAR(t.extraValues[0], 0.1 * f, 1e-12);
    EXPECT_NEAR(t.extraValues[1], (0.6 + 0.4) * f, 1e-12);
    EXPECT_NEAR(t.extraValues[2], 0.5 * f, 1e-12);
    EXPECT_NEAR(t.extraValues[3], 1.1 * f, 1e-12);
    EXPECT_NEAR(t.extraValues[4], 0.3 * f, 1e-12);
    // The cast holds because this library and mode create a hydrate class. At 20 degC the value is
    // 2.5e6 + 2e5 = 2.7e6 Pa.
    EXPECT_NEAR(static_cast<QZ_ToughP_CH4&>(t).hydratePressure[0], 2.5e6 + 1e4 * 20, 1e-6);
  }
  {
    Env env;
    SimRun r("TR_");
    ASSERT_TRUE(r.Open(env, Project("TR_", SimChainDeck())));
    QZ_ToughP& t = *r.tp;
    std::vector<std::string> names;
    for (int i = 0; i < t.GetVariableCount(); ++i) names.push_back(t.GetVariable(i)->name);
    // The reactive class puts PH after the density and before the primaries, which moves X[1] from
    // index 5 to 6. Its species and minerals come last.
    const std::vector<std::string> want = {"Pres", "Temp",  "log, Perm", "Poro",   "Rho_W",
                                           "PH",   "X[1]",  "X[2]",      "dP_exc", "h+",
                                           "ca+2", "hco3-", "calcite"};
    EXPECT_EQ(names, want);
    EXPECT_DOUBLE_EQ(t.GetVariable(5)->vmin, 6);
    EXPECT_DOUBLE_EQ(t.GetVariable(12)->vmax, 0.5);
  }
}

TEST(SimStateFiles, SizeIsCheckedAndClassesShareByElementCount) {
  Env env;
  SimRun a("T+HYDRATE", "EQ");
  ASSERT_TRUE(a.Open(env, Project("T+HYDRATE", SimChainDeck())));
  a.tp->pressure = {1, 2, 3};
  a.tp->temperature = {4, 5, 6};
  const std::string path = env.Path("state.bin");
  ASSERT_EQ(a.tp->SaveState(path.c_str(), 12.5), 1);
  // The file is one 8-byte time followed by a pressure and a temperature of 8 bytes each per
  // element: 8 + 16 * 3 = 56 bytes. Nothing in it names the class, so a file from one class loads
  // into another with the same element count.
  EXPECT_EQ(std::filesystem::file_size(path), 8u + 16u * 3u);
  a.tp.reset();  // one coupled run per program
  SimRun b("T+HYDRATE", "KIINH");
  ASSERT_TRUE(b.Open(env, Project("T+HYDRATE", SimChainDeck(), "", "KIINH")));
  double t = 0;
  ASSERT_EQ(b.tp->LoadState(path.c_str(), &t), 1);
  EXPECT_EQ(t, 12.5);
  EXPECT_EQ(b.tp->pressure, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(b.tp->GetVariable(1)->values[2], 6);
  // A file of another size is refused and changes nothing (C9).
  for (std::size_t cut :
       {std::size_t(8 + 16 * 3 - 1), std::size_t(8 + 16 * 3 + 8), std::size_t(0)}) {
    std::string bytes = Read(path);
    bytes.resize(cut, '\0');
    Write(env.Path("bad.bin"), bytes);
    // The array is set to values found in no file, so a partial read before the refusal would
    // show.
    b.tp->pressure = {9, 9, 9};
    EXPECT_EQ(b.tp->LoadState(env.Path("bad.bin").c_str(), &t), 0) << cut;
    EXPECT_EQ(b.tp->pressure, (std::vector<double>{9, 9, 9}));
  }
  EXPECT_EQ(b.tp->LoadState(env.Path("none.bin").c_str(), &t), 0);
  // The plain class saves nothing and says so by returning 1.
  b.tp.reset();
  SimRun c;
  EXPECT_EQ(c.tp->SaveState(env.Path("plain.bin").c_str(), 0), 1);
  EXPECT_FALSE(std::filesystem::exists(env.Path("plain.bin")));
}

TEST(SimTables, ProfileAndStatesAlongTheProfile) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  QZ_ToughP& t = *r.tp;
  t.SetProfileElements(0, 3, 1);
  QZ_MultiVarObj table;
  ASSERT_TRUE(table.Allocate(20, 10));
  // One column for the distance and one for each variable.
  EXPECT_EQ(t.TabulateProfile(&table), t.GetVariableCount() + 1);
  EXPECT_EQ(table.dataRowCount, 3);
  EXPECT_DOUBLE_EQ(table.Column(0)[2], 2.0);
  EXPECT_DOUBLE_EQ(table.Column(1)[1], 2.0);  // MPa
  EXPECT_EQ(table.header[2], "tough_plus.dll");
  EXPECT_EQ(t.TabulateProfileStates(&table), 2 * 1 + 5);
  // Each quantity takes three neighbouring columns, so pressure fills 1 to 3 and temperature
  // starts at 4. The total of 2 * 1 + 5 is 7.
  EXPECT_EQ(table.vars[1].name, "Pres[-1]");
  EXPECT_EQ(table.vars[4].name, "Temp[-1]");
  EXPECT_DOUBLE_EQ(table.Column(2)[0], 3.0);  // A[1] in MPa
  EXPECT_EQ(t.PlotRelativePermeability(&table), 4);
  EXPECT_EQ(table.dataRowCount, std::min(99, table.GetRowCapacity()));  // at most the rows held
  EXPECT_NE(table.header[0].find("(T= 45degC) for domain-1"), std::string::npos);
}

// The stand-in's 1-D column: a fixed-state element at x = 0 holds P1, the
// rest start at P0; P(x, t) = P0 + (P1 - P0) erfc(x / (2 sqrt(D t))) with
// D = k / (mu phi c).
TEST(SimStandIn, ColumnFollowsTheErfcSolutionOfPressureDiffusion) {
  Env env;
  // The run takes 90 / 0.05 = 1800 steps on 240 elements, and logging each call would make the log
  // huge and the test slow.
  unsetenv("SIMLIB_LOG");
  const int N = 240;
  const double dx = 0.5, k = 1e-13, mu = 1e-3, phi = 0.25, c = 1e-9, P0 = 1e6, P1 = 2e6;
  // D is 0.4 m^2/s, so at 90 s the front scale 2 sqrt(D t) is 12 m. The column is about 120 m
  // long, so its closed far end does not disturb the comparison with a solution for an endless
  // column.
  const double D = k / (mu * phi * c);
  std::vector<Element> els;
  std::vector<Connection> cons;
  std::vector<std::tuple<std::string, double, double>> inc;
  for (int i = 0; i < N; ++i) {
    // The huge volume holds the first element at P1: whatever flows out hardly changes its
    // pressure. The others have volume dx, since the connection area is 1.
    els.push_back({ElementName(i), i == 0 ? 1e50 : dx, i * dx, 0, 0});
    inc.emplace_back(ElementName(i), i == 0 ? P1 : P0, 20.0);
    if (i > 0) cons.push_back({ElementName(i - 1), ElementName(i), 1, dx / 2, dx / 2, 1.0});
  }
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", Rocks({{"SAND1", k}}, phi, c) + Eleme(els) +
                                                 Conne(cons) + Incon(inc))));
  r.running.timeUnit = 4;
  r.running.dt = 0.05;
  double worst = 0;
  int step = 0;
  for (double tEnd : {10.0, 40.0, 90.0}) {
    while (r.running.currentTime < tEnd - 1e-6) {
      ASSERT_EQ(r.tp->Advance(), 0) << step;
      ++step;
    }
    const double t = r.tp->simulatedTime;
    // Starts at 1 because element 0 is the held boundary. The error is relative to the pressure
    // jump, so the limit of 0.01 allows 1e4 Pa, and worst keeps the largest value over all three
    // times.
    for (int i = 1; i < N; ++i) {
      const double x = i * dx;
      const double exact = P0 + (P1 - P0) * std::erfc(x / (2 * std::sqrt(D * t)));
      worst = std::max(worst, std::fabs(r.tp->pressure[std::size_t(i)] - exact) / (P1 - P0));
    }
  }
  EXPECT_LT(worst, 0.01);
  EXPECT_NEAR(r.tp->simulatedTime, 90, 1e-6);
}

// The geometry push sends each element's own record back (read just before).
TEST(SimPush, GeometryGoesBackAsTheLibraryHoldsIt) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  env.ClearLog();
  r.tp->PushElementGeometry();
  const auto calls = SimCallsMatching(env.Calls(), "set_elem_geometry");
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(calls[std::size_t(i)], "set_elem_geometry i=" + std::to_string(i + 1) + " same=1");
  // Properties: porosity and the permeability in all three directions.
  env.ClearLog();
  r.tp->permeability[1] = 5e-14;
  // The push sends every element. Only the line for library element 2, which is index 1 here,
  // carries the changed permeability.
  r.tp->PushElementProperties();
  EXPECT_EQ(SimCallsMatching(env.Calls(), "set_elem_prop i=2 poro=0.25 kx=5e-14").size(), 1u);
}

// Counts the library reports are checked before anything is allocated.
TEST(SimStart, ImpossibleCountsAllocateNothing) {
  Env env;
  platform::MessageRecorder messages;
  setenv("SIMLIB_BAD_COUNTS", "1", 1);
  SimRun r;
  r.Open(env, Project("T+PLAIN", SimChainDeck()));
  // Cleared before the checks so that later tests in the same process do not inherit the bad
  // counts.
  unsetenv("SIMLIB_BAD_COUNTS");
  EXPECT_TRUE(messages.Saw("impossible counts"));
  EXPECT_EQ(r.tp->n, 0);
  EXPECT_TRUE(r.tp->pressure.empty());
  EXPECT_TRUE(r.tp->nodes.empty());
}

// A reload starts the library again on the rewritten deck and replaces the
// result layer.
TEST(SimStart, ReloadKeepsOneResultLayer) {
  Env env;
  SimRun r;
  ASSERT_TRUE(r.Open(env, Project("T+PLAIN", SimChainDeck())));
  r.tp->CloseSimulation();
  ASSERT_EQ(r.tp->ReloadProjectFile(), 1);
  EXPECT_EQ(r.tp->n, 3);
  int layers = 0;
  // Counts the layers instead of only noting that one exists, so a leftover layer from the first
  // start would be seen.
  for (QZ_Gmap* g : r.tp->GetExtraLayers()) layers += g->path == "meshTouhP";
  EXPECT_EQ(layers, 1);
  // One init belongs to the first open and one to the reload. The single close is the explicit one
  // above, so the reload must not close a second time.
  EXPECT_EQ(SimCallsMatching(env.Calls(), "init").size(), 2u);
  EXPECT_EQ(SimCallsMatching(env.Calls(), "close").size(), 1u);
}
