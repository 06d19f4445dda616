// The real map program on hypoDD's published example 1: opening the phase
// file shows the "Seismic Events" layer and its stations in "Seis Net"; the
// "Num. Pha" filter decides the events drawn; the layer's option rows save
// the phase data, load the published relocations, show their error
// statistics in the sheet and apply them, and the events move on the map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <fstream>
#include <sstream>

#include "core/MultiVar.h"
#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/GmapSeisNet.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/DlgEqPhase.h"
#include "mapapp/ui/GmapFrame.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/ui/MapView.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"

namespace {

// The event ids as the phase file gives them.
void SeisPairIds(QZ_GmapSeisEvt* events, const std::string& phase) {
  std::ifstream in(phase);
  std::string line;
  std::size_t i = 0;
  while (std::getline(in, line) && i < events->seis.size())
    if (!line.empty() && line[0] == '#')
      events->seis[i++].id = std::stoi(line.substr(line.rfind(' ')));
}

std::string SeisProgramRead(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(SeisEvtProgram, PhaseFileOnTheMapWithFiltersRelocationsAndSaving) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  for (const char* n : {"El16.pha", "station.dat", "hypoDD.reloc"})
    map_test::WriteAll(folder + n, SeisProgramRead(data + n));
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + "El16.pha"}, folder,
                                 "Lunavex_MapSeis" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    auto* frame = dynamic_cast<CGmapFrame*>(app.MainFrame()->ActiveChild());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(files.requests.empty()) << "the station file beside it is taken";
    QZ_GmapSeisEvt* events = doc->SeismicEventLayer();
    QZ_GmapSeisNet* net = doc->StationNetworkLayer();
    ASSERT_NE(events, nullptr);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(events->GetSeisNetLayer(), net) << "the two layers are linked";
    EXPECT_EQ(events->quakes.size(), 16u);
    EXPECT_EQ(net->GetStationCount(), 1961);
    CLayerTreeView* tree = frame->LayerTree();
    // The catalogue layer's title: its name and time window.
    EXPECT_EQ(events->GetTitle().rfind("Seismic Events, 1985/", 0), 0u) << events->GetTitle();
    ASSERT_NE(tree->FindItem(events->GetTitle()), nullptr);
    ASSERT_NE(tree->FindItem("Seis Net"), nullptr);

    CTerrovaView* view = frame->MapView();
    view->resize(700, 600);
    view->ZoomFit();
    QApplication::processEvents();
    const QImage all = view->Picture(700, 600);
    EXPECT_EQ(events->ShownCount(), 16);

    // The layer's rows in the options pane, its filters after them.
    tree->setCurrentItem(tree->FindItem(events->GetTitle()));
    QApplication::processEvents();
    CMapLayerOptView* options = frame->GetLayerOptionsPane(false);
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->ShownLayer(), events);
    EXPECT_EQ(events->GetOptionRow(20)->label, "Load Reloc..");
    int numPha = -1;
    for (int r = events->GetOptionRowCount(); r < options->rowCount(); ++r)
      if (options->item(r, 0)->text() == "Num. Pha") numPha = r;
    ASSERT_GT(numPha, 0);
    EXPECT_EQ(options->item(numPha, 1)->text().toStdString(), "-1");

    // "Num. Pha" 40 .. -1: only the events with at least 40 picks.
    int atLeast40 = 0;
    for (const QZ_SeisEvtData& d : events->seis) atLeast40 += d.picks.size() >= 40;
    ASSERT_TRUE(options->EnterValue(numPha, 1, "40"));
    ASSERT_TRUE(options->EnterValue(numPha, 2, "-1"));
    EXPECT_EQ(events->header.lower[8], 40);
    QApplication::processEvents();
    const QImage fewer = view->Picture(700, 600);
    EXPECT_EQ(events->ShownCount(), atLeast40);
    EXPECT_LT(atLeast40, 16);
    EXPECT_NE(fewer, all);

    // "Working Sheet..": the hypoDD station and phase files of the shown
    // events, then their ids renumbered.
    EXPECT_EQ(options->PressButton(options->SheetRow(18), 1), 1);
    auto* dialog = dynamic_cast<CDlgEQphase*>(frame->PhaseSheet());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QZ_GridEQphase* sheet = dialog->Sheet();
    sheet->SelectTab(1);
    files.Answer(folder + "station_out.dat");
    files.Answer(folder + "phase_out.pha");
    EXPECT_EQ(sheet->CreateStationAndPhaseFiles(), 1);
    EXPECT_EQ(events->eventsWritten, atLeast40);
    EXPECT_GT(events->stationsWritten, 0);
    EXPECT_NE(SeisProgramRead(folder + "station_out.dat").find("NCCSP "), std::string::npos);
    rec.Answer(platform::IDOK);
    sheet->ChooseFromList(1, 16, 1);
    EXPECT_EQ(sheet->GetCellChoice(1, 16), 1);
    sheet->ClickCell(0, 16);
    EXPECT_TRUE(rec.Saw("Are you sure to renumber event ID?"));
    EXPECT_EQ(events->seis[0].id, 1);
    EXPECT_EQ(events->seis[15].id, 16);

    // Save item 3: the phase data of the shown events.
    events->GetOptionRow(23)->value = 3;
    files.Answer(folder + "shown.pha");
    EXPECT_EQ(options->PressButton(options->SheetRow(23), 0), 1);
    const std::string saved = SeisProgramRead(folder + "shown.pha");
    int blocks = 0;
    for (std::size_t at = saved.find('#'); at != std::string::npos; at = saved.find("\n#", at + 1))
      ++blocks;
    EXPECT_EQ(blocks, atLeast40);

    // "Load Reloc..": the published relocations by id (the ids of the
    // file put back).
    { SeisPairIds(events, folder + "El16.pha"); }
    ASSERT_TRUE(options->EnterValue(numPha, 1, "-1"));
    files.Answer(folder + "hypoDD.reloc");
    EXPECT_EQ(options->PressButton(options->SheetRow(20), 1), 1);
    int relocated = 0;
    for (const QZ_SeisEvtData& d : events->seis) relocated += d.relocated != nullptr;
    EXPECT_EQ(relocated, 16);
    const QImage shifts = view->Picture(700, 600);
    EXPECT_NE(shifts, all) << "shift lines and error crosses";

    // Statistics item 1: the error distributions in the sheet.
    events->GetOptionRow(21)->value = 1;
    EXPECT_EQ(options->PressButton(options->SheetRow(21), 0), 1);
    QZ_MultiVarObj* table = doc->GetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->header[1], "Number of events: 16/16");
    EXPECT_EQ(table->dataRowCount, 20);

    // "Apply relocation..": the events take the relocated hypocentres.
    const double before = events->quakes[0].latitude;
    EXPECT_EQ(options->PressButton(options->SheetRow(22), 1), 1);
    EXPECT_NE(events->quakes[0].latitude, before);
    EXPECT_NEAR(events->quakes[0].latitude, 37.878642, 1e-9);
    const QImage moved = view->Picture(700, 600);
    EXPECT_NE(moved, shifts) << "the events moved and their shifts are gone";
    // The station layer's "Vp/Vs hist." of the picks, shown in the sheet.
    tree->setCurrentItem(tree->FindItem("Seis Net"));
    QApplication::processEvents();
    ASSERT_EQ(options->ShownLayer(), net);
    net->GetOptionRow(12)->value = 3;
    EXPECT_EQ(options->PressButton(options->SheetRow(12), 0), 1);
    EXPECT_EQ(table->header[0].rfind("Phase file: Seismic Events, nData=", 0), 0u)
        << table->header[0];
    EXPECT_EQ(table->columnCount, 2);
    app.CloseAllDocuments();
  }
  platform::Profile::SetFolderForTests({});
}

// A map with the seismic layers, saved and read back: both layers return
// from their sections.
TEST(SeisEvtProgram, MapFileKeepsTheSeismicLayers) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  for (const char* n : {"El16.pha", "station.dat"})
    map_test::WriteAll(folder + n, SeisProgramRead(data + n));
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(folder + "El16.pha"), 1) << doc.LastMessage();
  ASSERT_NE(doc.SeismicEventLayer(), nullptr);
  ASSERT_TRUE(doc.OnSaveDocument(folder + "seis.gmp"));
  const std::string text = SeisProgramRead(folder + "seis.gmp");
  EXPECT_NE(text.find("[EQPHASE_MAP]"), std::string::npos) << text;
  EXPECT_NE(text.find("[SEISNET_MAP]"), std::string::npos) << text;
  CTerrovaDoc back;
  ASSERT_EQ(back.ReadMapFile(folder + "seis.gmp"), 1) << back.LastMessage();
  ASSERT_NE(back.SeismicEventLayer(), nullptr);
  ASSERT_NE(back.StationNetworkLayer(), nullptr);
  EXPECT_EQ(back.SeismicEventLayer()->quakes.size(), 16u);
  EXPECT_EQ(back.StationNetworkLayer()->GetStationCount(), 1961);
  EXPECT_EQ(back.SeismicEventLayer()->GetSeisNetLayer(), back.StationNetworkLayer());
  EXPECT_TRUE(files.requests.empty());
}

// A bulletin named with its layout key opens as the "Seismic Events" layer
// (not as a text map), with the station file beside it in "Seis Net".
TEST(SeisEvtProgram, BulletinByItsLayoutKeyOpensAsTheEventLayer) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::MessageRecorder rec;
  platform::FileDialogRecorder files;
  const std::string folder = dir.path().toStdString() + "/";
  auto at = [](std::string& s, std::size_t col, const std::string& text) {
    if (s.size() < col + text.size()) s.resize(col + text.size(), ' ');
    s.replace(col, text.size(), text);
  };
  std::string ev, p1, p2;
  at(ev, 3, "2010/05/01 12:30:15.50");
  at(ev, 25, " 30.1234"), at(ev, 33, "104.5678 "), at(ev, 42, " 10."), at(ev, 46, "  3.5");
  at(p1, 0, "SC"), at(p1, 3, "ABC"), at(p1, 15, "U"), at(p1, 17, "P"), at(p1, 32, "12:30:20.00");
  at(p2, 3, "DEF"), at(p2, 15, "D"), at(p2, 17, "S"), at(p2, 32, "12:30:24.00");
  map_test::WriteAll(folder + "2010_CEDC_S_.txt", ev + "\n" + p1 + "\n" + p2 + "\n");
  map_test::WriteAll(folder + "Gmap_Station.dat",
                     "SCABC 30.10 104.50 500\nSCDEF 30.20 104.60 400\n");
  CTerrovaDoc doc;
  ASSERT_EQ(doc.ReadMapFile(folder + "2010_CEDC_S_.txt"), 1) << doc.LastMessage();
  QZ_GmapSeisEvt* events = doc.SeismicEventLayer();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->GetTitle().rfind("Seismic Events", 0), 0u) << events->GetTitle();
  ASSERT_EQ(events->quakes.size(), 1u);
  EXPECT_NEAR(events->quakes[0].latitude, 30.1234, 1e-5);
  ASSERT_EQ(events->seis[0].picks.size(), 2u);
  EXPECT_STREQ(events->seis[0].picks[1].station, "SCDEF");
  EXPECT_EQ(events->seis[0].picks[1].polarity, -1);
  ASSERT_NE(doc.StationNetworkLayer(), nullptr);
  EXPECT_EQ(doc.StationNetworkLayer()->GetStationCount(), 2);
  EXPECT_TRUE(files.requests.empty());
}

// A phase file and its hypoDD station file dropped together on a map: the
// events in "Seismic Events", the stations in "Seis Net", in either order.
TEST(SeisEvtProgram, PhaseFileDroppedWithItsStationFile) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string data = std::string(LV_TEST_DATA) + "/hypodd/";
  map_test::WriteAll(folder + "El16.pha", SeisProgramRead(data + "El16.pha"));
  map_test::WriteAll(folder + "hypodd_stations.dat", SeisProgramRead(data + "station.dat"));
  for (const bool stationsFirst : {true, false}) {
    map_test::EmptyProgram p(folder, "Lunavex_MapSeisDrop");
    ASSERT_TRUE(p.ok);
    platform::FileDialogRecorder files;
    p.app.OpenEmptyWorld();
    auto* frame = dynamic_cast<CGmapFrame*>(p.app.MainFrame()->ActiveChild());
    ASSERT_NE(frame, nullptr);
    QList<QUrl> urls = {QUrl::fromLocalFile(QString::fromStdString(folder + "hypodd_stations.dat")),
                        QUrl::fromLocalFile(QString::fromStdString(folder + "El16.pha"))};
    if (!stationsFirst) std::swap(urls[0], urls[1]);
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->MapView(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame->MapView(), &drop);
    CTerrovaDoc* doc = p.Active();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->SeismicEventLayer(), nullptr) << p.Last();
    EXPECT_EQ(doc->SeismicEventLayer()->quakes.size(), 16u);
    ASSERT_NE(doc->StationNetworkLayer(), nullptr);
    EXPECT_EQ(doc->StationNetworkLayer()->GetStationCount(), 1961) << p.Last();
    EXPECT_EQ(doc->SeismicEventLayer()->GetSeisNetLayer(), doc->StationNetworkLayer());
    // Given first, the stations spare the station dialog.
    if (stationsFirst) EXPECT_TRUE(files.requests.empty());
  }
}
