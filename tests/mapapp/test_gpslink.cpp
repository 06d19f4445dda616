// The serial link and the live receiver on a pseudo-terminal: the settings
// words reach the port's termios, NMEA bytes played into the other end
// become fixes (split reads, any talker, checksums, the equator), gpsd's
// decoder reads the same positions, and a device that goes away ends the
// link with one message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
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
#include "platform/ui/Application.h"
#include "platform/ui/MainFrame.h"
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

// The link opens with the settings word it is given (4800 8N1 when none),
// and holds the device for itself alone. (A pseudo-terminal keeps 8 bits
// without parity whatever is asked: the bits and parity of a word are the
// termios test's above.)
TEST(GpsReceiverLink, SettingsWordSpeedsAndExclusiveOpen) {
  struct Case {
    std::uint32_t word;
    speed_t speed;
  } cases[] = {
      {0, B4800},         // the default
      {0x5116, B4800},    // 4800 8N1
      {0x5117, B9600},    // 9600 8N1
      {0x5119, B19200},   // 19200 8N1
      {0x511D, B115200},  // 115200 8N1
      {0x4316, B4800},    // 4800 7E1
      {0x5113, B600},     // 600 8N1
  };
  for (const Case& c : cases) {
    GpsPty pty;
    ASSERT_FALSE(pty.slave.empty());
    QZ_GpsReceiver gps;
    ASSERT_EQ(gps.Open(pty.slave, c.word), 0) << std::hex << c.word;
    termios tio{};
    ASSERT_EQ(::tcgetattr(gps.link.Descriptor(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), c.speed) << std::hex << c.word;
    EXPECT_EQ(::cfgetospeed(&tio), c.speed) << std::hex << c.word;
    int exclusive = 0;
    ASSERT_EQ(::ioctl(gps.link.Descriptor(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "a second reader would split the stream";
    gps.Close();
  }
}

// Every fix of a read becomes a fix, in the order sent: a burst of ten in
// one read, sentences without a checksum (taken unchecked and counted, or
// refused), and the day counted on over midnight.
TEST(GpsReceiverLink, EveryFixOfAReadInOrderUncheckedAndMidnight) {
  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  QZ_GpsReceiver gps;
  ASSERT_EQ(gps.Open(pty.slave), 0);
  std::string burst;
  for (int k = 0; k < 10; ++k) {
    char body[96];
    std::snprintf(body, sizeof body, "GPGGA,1200%02d,35%02d.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,",
                  k, 10 + k);
    burst += GpsSentence(body);
  }
  ASSERT_LT(burst.size(), std::size_t(QZ_GpsReceiver::kLineLength));
  pty.Play(burst);
  std::vector<GpsFix> fixes;
  ASSERT_EQ(gps.ReadFixes(fixes), 10);
  ASSERT_EQ(fixes.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_DOUBLE_EQ(fixes[std::size_t(k)].time, 120000 + k) << k;
    EXPECT_NEAR(fixes[std::size_t(k)].latitude, 35 + (10 + k) / 60.0, 1e-9) << k;
    EXPECT_DOUBLE_EQ(fixes[std::size_t(k)].seconds, 12 * 3600 + k) << k;
    EXPECT_FALSE(fixes[std::size_t(k)].unchecked);
  }
  EXPECT_EQ(gps.fixCount, 10) << "fixes counted, not reads";

  // Without "*hh": taken and marked unchecked, or refused, as set.
  const std::string bare = "$GPGGA,120100,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,\r\n";
  struct Case {
    bool refuse;
    int fixes;
  } cases[] = {{false, 1}, {true, 0}};
  for (const Case& c : cases) {
    gps.refuseUnchecked = c.refuse;
    const int before = gps.uncheckedSentences, count = gps.fixCount;
    pty.Play(bare);
    fixes.clear();
    EXPECT_EQ(gps.ReadFixes(fixes), c.fixes) << c.refuse;
    EXPECT_EQ(gps.uncheckedSentences, before + 1);
    EXPECT_EQ(gps.fixCount, count + c.fixes);
    if (c.fixes) EXPECT_TRUE(fixes[0].unchecked);
  }
  gps.refuseUnchecked = false;

  // Midnight: the times of day start again, the fix seconds go on.
  const char* const times[] = {"235950", "235959.50", "000009", "000019"};
  const double seconds[] = {86390, 86399.5, 86409, 86419};
  std::string night;
  for (const char* t : times)
    night += GpsSentence(std::string("GNGGA,") + t + ",3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,");
  pty.Play(night);
  fixes.clear();
  ASSERT_EQ(gps.ReadFixes(fixes), 4);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(fixes[std::size_t(k)].seconds, seconds[k]) << k;
}

// The layer's step puts every fix of a burst into the track, in order, and
// redraws every 30 s of fix time across midnight.
TEST(GpsReceiverLink, LayerStepKeepsABurstAndRedrawsOverMidnight) {
  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  platform::MessageRecorder rec;
  QZ_GmapNavi layer("_new_");
  ASSERT_EQ(layer.Receiver().Open(pty.slave), 0);
  std::string burst;
  for (int k = 0; k < 10; ++k)
    burst += GpsSentence("GPGGA,2359" + std::to_string(40 + k) + ",3530.000,N,139" +
                         std::to_string(10 + k) + ".000,E,1,08,0.9,5.0,M,,M,,");
  pty.Play(burst);
  EXPECT_EQ(layer.Step(0, 0, 0), 3) << "the first fixes redraw";
  ASSERT_EQ(layer.GetObjectCount(), 1);
  const std::vector<QZ_XYZ>& v = layer.GetObjectAt(0)->vertices;
  ASSERT_EQ(v.size(), 10u);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(v[std::size_t(k)].x, 139 + (10 + k) / 60.0, 1e-9) << k;
  EXPECT_NE(layer.stepStatus.find(": 10 fixes"), std::string::npos) << layer.stepStatus;
  // 11 s after the last redraw, then 32 s: past midnight.
  pty.Play(GpsSentence("GPGGA,000000,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,"));
  EXPECT_EQ(layer.Step(0, 0, 0), 1);
  pty.Play(GpsSentence("GPGGA,000021,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,"));
  EXPECT_EQ(layer.Step(0, 0, 0), 3) << "midnight does not stop the redraws";
  EXPECT_EQ(layer.GetObjectAt(0)->vertices.size(), 12u);
  // A sentence without a checksum is said in the status.
  pty.Play("$GPGGA,000022,3530.000,N,13945.000,E,1,08,0.9,5.0,M,,M,,\r\n");
  EXPECT_EQ(layer.Step(0, 0, 0), 1);
  EXPECT_NE(layer.stepStatus.find("1 without checksum (taken unchecked)"), std::string::npos)
      << layer.stepStatus;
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

// The map program records on while another layer (the relief grid) is the
// active one: a burst of ten fixes in one write joins the track whole and in
// order, the row still says "Stop..", and the status bar counts the fixes.
TEST(GpsLiveProgram, RecordingGoesOnWithAnotherLayerActiveAndKeepsEveryFix) {
  GpsPty pty;
  ASSERT_FALSE(pty.slave.empty());
  map_test::SampleProgram p(true);
  ASSERT_TRUE(p.Open("MapGpsLayers"));
  CLayerTreeView* tree = p.frame->LayerTree();
  QTreeWidgetItem* item = tree->FindItem("GPS");
  ASSERT_NE(item, nullptr);
  tree->setCurrentItem(item);
  QApplication::processEvents();
  CMapLayerOptView* pane = p.frame->GetLayerOptionsPane(false);
  auto* navi = dynamic_cast<QZ_GmapNavi*>(pane->ShownLayer());
  ASSERT_NE(navi, nullptr);
  // The place starts inside the map, not at the layer's built-in place.
  const double lat0 = navi->GetOptionValue(QZ_GmapNavi::kRowPosition);
  EXPECT_GT(lat0, 34.9);
  EXPECT_LT(lat0, 37.1);
  // The port is typed into the layer's own row.
  navi->GetOptionRow(QZ_GmapNavi::kRowPort)->kind = "port=" + pty.slave;
  auto press = [&](int choice) {
    const int row = pane->SheetRow(QZ_GmapNavi::kRowReceiver);
    ASSERT_EQ(pane->ChooseNumber(row, choice), 1);
    QPushButton* b = pane->Button(row, 0);
    ASSERT_NE(b, nullptr);
    b->click();
    QApplication::processEvents();
  };
  press(1);  // "Refresh Ports": the typed port first
  EXPECT_NE(navi->GetOptionRow(QZ_GmapNavi::kRowReceiver)->kind.find("2: USB serial " + pty.slave),
            std::string::npos);
  press(2);
  ASSERT_TRUE(navi->Receiver().IsOpen());
  auto waitFor = [&](const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(10);
    }
    return done();
  };
  pty.Play(GpsSentence("GNGGA,101530.00,3515.000,N,13915.000,E,1,08,0.9,42.0,M,,M,,"));
  ASSERT_TRUE(waitFor([&] { return navi->Receiver().fixCount >= 1; }, 5000));
  // Another layer becomes the active one: a grid.
  QTreeWidgetItem* relief = tree->FindItem("Kanto relief");
  ASSERT_NE(relief, nullptr);
  tree->setCurrentItem(relief);
  QApplication::processEvents();
  ASSERT_NE(p.doc->ActiveLayer(), navi);
  std::string burst;
  for (int k = 0; k < 10; ++k)
    burst += GpsSentence("GNGGA,1016" + std::to_string(10 + k) + ".00,3516.000,N,139" +
                         std::to_string(20 + k) + ".000,E,1,08,0.9,42.0,M,,M,,");
  pty.Play(burst);
  ASSERT_TRUE(waitFor([&] { return navi->Receiver().fixCount >= 11; }, 5000))
      << navi->Receiver().fixCount;
  waitFor([] { return false; }, 500);
  EXPECT_EQ(navi->Receiver().fixCount, 11) << "one fix a sentence";
  const std::vector<QZ_XYZ>& v = navi->GetObjectAt(navi->GetObjectCount() - 1)->vertices;
  ASSERT_GE(v.size(), 11u);
  for (int k = 0; k < 10; ++k)
    EXPECT_NEAR(v[v.size() - 10 + std::size_t(k)].x, 139 + (20 + k) / 60.0, 1e-9) << k;
  EXPECT_TRUE(navi->Receiver().IsOpen());
  EXPECT_EQ(navi->GetOptionRow(QZ_GmapNavi::kRowReceiver)->label, "Stop..");
  platform::Application* app = platform::Application::Instance();
  ASSERT_NE(app, nullptr);
  waitFor([&] { return app->GetMainFrame()->StatusText(0).find("11 fixes") != std::string::npos; },
          2000);
  EXPECT_NE(app->GetMainFrame()->StatusText(0).find("GPS " + pty.slave + ": 11 fixes"),
            std::string::npos)
      << app->GetMainFrame()->StatusText(0);
  EXPECT_TRUE(lv_test::Screenshot("map-gps-other-layer", p.frame));
  EXPECT_EQ(platform::Profile::GetString("Gps", "Device", ""), pty.slave) << "remembered";
  navi->Receiver().Close();
  platform::Profile::SetString("Gps", "Device", "");
}
