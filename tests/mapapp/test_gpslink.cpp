// The serial link and the live receiver on a pseudo-terminal: the settings
// words reach the port's termios, NMEA bytes played into the other end
// become fixes (split reads, any talker, checksums, the equator), gpsd's
// decoder reads the same positions, and a device that goes away ends the
// link with one message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "map_program_fixture.h"
#include "map_test_util.h"
#include "mapapp/ui/LayerTree.h"
#include "mapapp/ui/MapPanes.h"
#include "mapapp/GmapNavi.h"
#include "mapapp/GpsReceiver.h"
#include "mapapp/SerialLink.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "tests/screenshot.h"

namespace {

// A pseudo-terminal: the test writes into the master, the link opens the
// slave by its device name.
struct GpsPty {
  int master = -1;
  std::string slave;
  GpsPty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    const char* name = ::ptsname(master);
    if (name) slave = name;
  }
  ~GpsPty() { Pull(); }
  void Play(const std::string& bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::tcdrain(master);
    ::usleep(20000);
  }
  void Pull() {
    if (master >= 0) ::close(master);
    master = -1;
  }
};

// A sentence with its checksum and line end.
std::string GpsSentence(const std::string& body) {
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

}  // namespace

// The fields of the two words the program uses, and their termios on a
// pseudo-terminal.
TEST(SerialLink, SettingsWordsReachThePortsTermios) {
  const QZ_CommSettings d = QZ_comm::DecodeSettingsWord(0x2A225117);
  EXPECT_EQ(QZ_CommSettings::BaudOfCode(d.baud), 9600);
  EXPECT_EQ(d.stopBits, 1);
  EXPECT_EQ(d.parity, 1);
  EXPECT_EQ(d.dataBits, 5);  // 8 bits
  EXPECT_EQ(d.dtr, 2);
  EXPECT_EQ(d.rts, 2);
  EXPECT_EQ(d.ctsFlow, 2);
  EXPECT_EQ(d.dsrFlow, 2);
  EXPECT_EQ(d.softwareFlow, 2);
  const QZ_CommSettings g = QZ_comm::DecodeSettingsWord(0x5116);
  EXPECT_EQ(QZ_CommSettings::BaudOfCode(g.baud), 4800);
  EXPECT_EQ(g.stopBits, 1);
  EXPECT_EQ(g.parity, 1);
  EXPECT_EQ(g.dataBits, 5);
  EXPECT_EQ(g.dtr, 0);
  EXPECT_EQ(g.rts, 0);
  EXPECT_EQ(g.softwareFlow, 0);

  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  QZ_comm link;
  ASSERT_EQ(link.Open(pty.slave, 1024, 1024), 0);
  auto tio = [&] {
    termios t{};
    EXPECT_EQ(::tcgetattr(link.Descriptor(), &t), 0);
    return t;
  };
  termios t = tio();
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(0));
  EXPECT_EQ(t.c_cc[VTIME], 10);  // 1000 ms
  // The receiver's word: 4800 baud, the rest as it was.
  ASSERT_EQ(link.SetState(0x5116), 0);
  ASSERT_EQ(link.SetReadTimeouts(500), 0);
  t = tio();
  EXPECT_EQ(::cfgetospeed(&t), B4800);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(t.c_cc[VTIME], 5);
  // Two stop bits and XON/XOFF reach the port; a word of 0 changes nothing.
  ASSERT_EQ(link.SetState(0x10000030), 0);
  t = tio();
  EXPECT_EQ(::cfgetospeed(&t), B4800);
  EXPECT_EQ(t.c_cflag & CSTOPB, tcflag_t(CSTOPB));
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
  ASSERT_EQ(link.SetState(0), 0);
  const termios same = tio();
  EXPECT_EQ(same.c_cflag, t.c_cflag);
  EXPECT_EQ(same.c_iflag, t.c_iflag);
  // A speed termios has not here is refused and leaves the speed.
  EXPECT_EQ(link.SetState(0x8), 2);
  EXPECT_EQ(::cfgetospeed(&same), B4800);
  EXPECT_EQ(link.Close(), 0);
  EXPECT_FALSE(link.IsOpen());

  // A pseudo-terminal keeps 8 data bits and no parity whatever is asked, so
  // those fields are checked on a termios record: even, odd, mark and space
  // parity, 5 to 8 data bits, the error of 4 bits.
  struct Case {
    std::uint32_t word;
    tcflag_t size, parity;
    bool check;
    int result;
  } cases[] = {
      {0x4300, CS7, PARENB, true, 0},
      {0x5200, CS8, PARENB | PARODD, true, 0},
      {0x2400, CS5, PARENB | PARODD | CMSPAR, true, 0},
      {0x3500, CS6, PARENB | CMSPAR, true, 0},
      {0x5100, CS8, 0, false, 0},
      {0x1100, CS8, 0, false, 2},
  };
  for (const Case& c : cases) {
    termios r{};
    r.c_cflag = CS8;
    EXPECT_EQ(QZ_comm::ApplySettings(c.word, r), c.result) << std::hex << c.word;
    EXPECT_EQ(r.c_cflag & CSIZE, c.size) << std::hex << c.word;
    EXPECT_EQ(r.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << std::hex << c.word;
    EXPECT_EQ((r.c_iflag & INPCK) != 0, c.check) << std::hex << c.word;
  }
}

// Sentences as a receiver sends them: the textbook fix, other talkers, the
// equator, split reads, wrong checksums, over-long lines, no fix.
TEST(GpsReceiverLink, PlayedSentencesBecomeFixes) {
  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  QZ_GpsReceiver gps;
  ASSERT_EQ(gps.Open(pty.slave), 0);
  GpsFix fix;
  EXPECT_EQ(gps.ReadFix(fix), 0) << "nothing played yet";

  // The textbook sentence with its published checksum.
  pty.Play("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
  ASSERT_EQ(gps.ReadFix(fix), 1);
  EXPECT_NEAR(fix.latitude, 48.1173, 1e-9);
  EXPECT_NEAR(fix.longitude, 11.516666667, 1e-9);
  EXPECT_DOUBLE_EQ(fix.altitude, 545.4);
  EXPECT_DOUBLE_EQ(fix.hdop, 0.9);
  EXPECT_DOUBLE_EQ(fix.time, 123519);

  struct Case {
    std::string bytes;
    int fix;
    double lat, lon;
  } cases[] = {
      {GpsSentence("GNGGA,123520,4807.038,N,01131.000,E,1,12,0.7,545.4,M,46.9,M,,"), 1, 48.1173,
       11.516666667},
      {GpsSentence("GLGGA,123521,0007.038,S,00031.000,W,2,07,1.1,12.0,M,,M,,"), 1, -0.1173,
       -0.516666667},
      // A wrong checksum, and a fix of quality 0.
      {"$GPGGA,123522,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,*00\r\n", 0, 0, 0},
      {GpsSentence("GPGGA,123523,3530.000,N,13945.000,E,0,00,,,M,,M,,"), 0, 0, 0},
      // Another sentence first, then the fix in the same read.
      {GpsSentence("GPRMC,123524,A,3530.000,N,13945.000,E,0.0,0.0,281226,,,A") +
           GpsSentence("GPGGA,123524,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,"),
       1, 35.5, 139.75},
      // Bytes before the first "$" (a read starting mid-sentence).
      {"0.9,545.4,M,,*11\r\n" + GpsSentence("GPGGA,123525,3530.000,S,13945.000,W,1,08,1,5,M,,M,,"),
       1, -35.5, -139.75},
  };
  for (const Case& c : cases) {
    pty.Play(c.bytes);
    GpsFix f;
    ASSERT_EQ(gps.ReadFix(f), c.fix) << c.bytes;
    if (c.fix) {
      EXPECT_NEAR(f.latitude, c.lat, 1e-9) << c.bytes;
      EXPECT_NEAR(f.longitude, c.lon, 1e-9) << c.bytes;
    }
  }
  EXPECT_EQ(gps.droppedSentences, 1);

  // One sentence over two reads gives one fix.
  const std::string split = GpsSentence("GNGGA,123530,4807.038,N,01131.000,E,1,08,0.9,1,M,,M,,");
  pty.Play(split.substr(0, 30));
  EXPECT_EQ(gps.ReadFix(fix), 0);
  pty.Play(split.substr(30));
  const int before = gps.fixCount;
  ASSERT_EQ(gps.ReadFix(fix), 1);
  EXPECT_EQ(gps.fixCount, before + 1);
  EXPECT_DOUBLE_EQ(fix.time, 123530);
  // A line longer than a sentence may be is dropped, and the next one read.
  pty.Play("$GPGGA," + std::string(120, '1') + "\r\n" +
           GpsSentence("GPGGA,123531,4807.038,N,01131.000,E,1,08,0.9,1,M,,M,,"));
  ASSERT_EQ(gps.ReadFix(fix), 1);
  EXPECT_DOUBLE_EQ(fix.time, 123531);
  EXPECT_EQ(gps.droppedSentences, 2);

  // The device goes away: the link closes once.
  pty.Pull();
  EXPECT_EQ(gps.ReadFix(fix), 0);
  EXPECT_TRUE(gps.linkLost);
  EXPECT_FALSE(gps.IsOpen());
}

// gpsd's own decoder on the same stream reports the same positions.
TEST(GpsReceiverLink, GpsdDecoderAgrees) {
  QTemporaryDir dir;
  std::string stream;
  std::vector<std::pair<double, double>> expected;
  const char* const bodies[] = {
      "GPGGA,000001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
      "GNGGA,000002,0000.500,N,17959.900,W,1,08,0.9,10.0,M,0.0,M,,",
      "GPGGA,000003,3330.250,S,07030.125,W,2,05,1.0,10.0,M,0.0,M,,",
      "GPGGA,000004,6959.999,N,02500.001,E,1,09,0.8,20.0,M,0.0,M,,",
      "GPGGA,000005,3530.000,N,13945.000,E,1,09,0.8,20.0,M,0.0,M,,",
  };
  QZ_GpsReceiver ours;
  for (const char* b : bodies) {
    const std::string s = GpsSentence(b);
    stream += s;
    GpsFix f;
    ASSERT_EQ(ours.TakeBytes(s.data(), int(s.size()), f), 1) << s;
    expected.emplace_back(f.latitude, f.longitude);
  }
  const std::string in = dir.path().toStdString() + "/nmea.txt";
  const std::string out = dir.path().toStdString() + "/tpv.json";
  map_test::WriteAll(in, stream);
  QProcess decoder;
  decoder.setStandardInputFile(QString::fromStdString(in));
  decoder.setStandardOutputFile(QString::fromStdString(out));
  decoder.start("gpsdecode", {"-d", "-j"});
  ASSERT_TRUE(decoder.waitForStarted(10000)) << "gpsdecode (gpsd-clients) is needed";
  ASSERT_TRUE(decoder.waitForFinished(30000));
  ASSERT_EQ(decoder.exitCode(), 0);
  std::istringstream json(map_test::ReadAll(out));
  std::string line;
  std::vector<std::pair<double, double>> theirs;
  while (std::getline(json, line)) {
    const std::size_t la = line.find("\"lat\":"), lo = line.find("\"lon\":");
    if (line.find("\"TPV\"") == std::string::npos || la == std::string::npos ||
        lo == std::string::npos)
      continue;
    theirs.emplace_back(std::atof(line.c_str() + la + 6), std::atof(line.c_str() + lo + 6));
  }
  // gpsd reports a cycle once the next one has begun (the first and last
  // fixes of a stream may go unreported): every position it reports is one
  // of ours, in our order, and most of ours are reported.
  ASSERT_GE(theirs.size(), expected.size() - 2);
  std::size_t next = 0;
  for (const auto& t : theirs) {
    while (next < expected.size() && (std::fabs(t.first - expected[next].first) > 1e-8 ||
                                      std::fabs(t.second - expected[next].second) > 1e-8))
      ++next;
    ASSERT_LT(next, expected.size()) << "gpsd reported " << t.first << ", " << t.second;
    ++next;
  }
}

// The map program: the navigation layer lists the pseudo-terminal as a
// port, "Start.." opens it, the played fixes join the track and the
// position row, and pulling the device ends the link with one message.
TEST(GpsLiveProgram, NavigationLayerFollowsTheReceiverUntilItIsPulled) {
  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapGpsLive"));
  platform::Profile::SetString("Gps", "Device", pty.slave);
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem("GPS");
  ASSERT_NE(item, nullptr);
  tree->setCurrentItem(item);
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  auto* navi = dynamic_cast<QZ_GmapNavi*>(pane->ShownLayer());
  ASSERT_NE(navi, nullptr);
  auto press = [&](int choice) {
    const int row = pane->SheetRow(QZ_GmapNavi::kRowReceiver);
    ASSERT_EQ(pane->ChooseNumber(row, choice), 1);
    QPushButton* b = pane->Button(row, 0);
    ASSERT_NE(b, nullptr);
    b->click();
    QApplication::processEvents();
  };
  press(1);  // "Refresh Ports"
  EXPECT_NE(navi->GetOptionRow(QZ_GmapNavi::kRowReceiver)->kind.find("2: USB serial " + pty.slave),
            std::string::npos);
  press(2);  // the pseudo-terminal
  ASSERT_TRUE(navi->Receiver().IsOpen());
  EXPECT_EQ(navi->GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, "Stop..");

  auto waitFor = [&](const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
    return done();
  };
  const int before = navi->GetObjectCount() ? navi->GetObjectAt(0)->GetVertexCount() : 0;
  pty.Play(GpsSentence("GNGGA,101530.00,3515.000,N,13915.000,E,1,08,0.9,42.0,M,,M,,"));
  ASSERT_TRUE(waitFor([&] { return navi->Receiver().fixCount >= 1; }, 5000));
  pty.Play(GpsSentence("GNGGA,101531.00,0000.600,S,13916.200,E,1,08,0.9,43.0,M,,M,,"));
  ASSERT_TRUE(waitFor([&] { return navi->Receiver().fixCount >= 2; }, 5000));
  ASSERT_GE(navi->GetObjectCount(), 1);
  EXPECT_EQ(navi->GetObjectAt(0)->GetVertexCount(), before + 2);
  EXPECT_NEAR(navi->GetOptionValue(QZ_GmapNavi::kRowPosition), -0.01, 1e-9);
  EXPECT_NEAR(navi->GetObjectAt(0)->vertices.back().x, 139.27, 1e-9);
  EXPECT_TRUE(lv_test::Screenshot("map-gps-live", p.frame));

  const std::size_t said = p.rec.texts.size();
  pty.Pull();
  ASSERT_TRUE(waitFor([&] { return p.rec.texts.size() > said; }, 5000));
  EXPECT_NE(p.rec.texts.back().find("is gone: the link is closed"), std::string::npos)
      << p.rec.texts.back();
  EXPECT_FALSE(navi->Receiver().IsOpen());
  EXPECT_EQ(navi->GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, "Start..");
  // One message: the steps stopped with the link.
  waitFor([] { return false; }, 700);
  EXPECT_EQ(p.rec.texts.size(), said + 1);
  platform::Profile::SetString("Gps", "Device", "");
}
