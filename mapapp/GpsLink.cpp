/*
 * Finds USB serial devices, opens one as a raw 4800 baud line and turns what arrives into a
 * position fix. Listing and opening use the same device list, built anew on each call, so a port
 * number holds only while the set of devices stays the same. Open must succeed before ReadFix can
 * give a fix, and ReadFix leaves it to ParseGga to decide what counts as one.
 */
#include "mapapp/GpsLink.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Profile.h"

namespace {

std::vector<std::string> GpsLinkDevices() {
  std::vector<std::string> out;
  const std::string chosen = platform::Profile::GetString("Gps", "Device", "");
  // The configured device takes port 0 and moves the scanned ones up by one.
  if (!chosen.empty()) out.push_back(chosen);
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
      found.push_back(e.path().string());
  }
  // The directory has no fixed order. Names sort as text, so ttyUSB10 comes before ttyUSB2.
  std::sort(found.begin(), found.end());
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

}  // namespace

QZ_GpsLink::~QZ_GpsLink() { Close(); }

std::string QZ_GpsLink::DevicePath(int port) {
  const std::vector<std::string> devices = GpsLinkDevices();
  if (port < 0 || port >= int(devices.size())) return {};
  return devices[std::size_t(port)];
}

int QZ_GpsLink::ListUsbSerialPorts(std::string& text) {
  text.clear();
  const std::vector<std::string> devices = GpsLinkDevices();
  int n = 0;
  for (const std::string& d : devices) {
    if (n >= 8) break;  // the choice list reads one digit
    char line[512];
    // Choice n + 2 stands for port n: the line starting with "2:" belongs to Open(0).
    std::snprintf(line, sizeof line, "%1d: USB serial %s (COM%d)\n", n + 2, d.c_str(), n);
    text += line;
    ++n;
  }
  return n;
}

int QZ_GpsLink::Open(int port) {
  Close();
  const std::string device = DevicePath(port);
  if (device.empty()) return 3;
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 3;
  termios tio{};
  // A plain file has no terminal settings: tcgetattr fails, the set-up is skipped and the port
  // still counts as open.
  if (::tcgetattr(fd, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B4800);
    ::cfsetospeed(&tio, B4800);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 5;  // 500 ms
    ::tcsetattr(fd, TCSANOW, &tio);
  }
  fd_ = fd;
  return 0;
}

void QZ_GpsLink::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool QZ_GpsLink::ParseGga(const char* text, QZ_GpsFix& fix) {
  if (!text || std::strncmp(text, "$GPGGA", 6) != 0) return false;
  double time = 0, lat = 0, lon = 0, hdop = 0, alt = 0;
  char ns = 0, ew = 0;
  int quality = 0, satellites = 0;
  const int n = std::sscanf(text, "$GPGGA,%lf,%lf,%1c,%lf,%1c,%d,%d,%lf,%lf", &time, &lat, &ns,
                            &lon, &ew, &quality, &satellites, &hdop, &alt);
  // sscanf stops at the first empty field, so a sentence without a position gives n = 1 and ends
  // here.
  if (n < 6 || quality == 0) return false;
  if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
  // Degrees and minutes share one number: 4807.038 is 48 degrees and 7.038 minutes, giving 48 +
  // 7.038 / 60 = 48.1173.
  const double latDeg = std::trunc(lat / 100), lonDeg = std::trunc(lon / 100);
  if (latDeg == 0) return false;
  fix.time = time;
  fix.latitude = latDeg + (lat - latDeg * 100) / 60;
  fix.longitude = lonDeg + (lon - lonDeg * 100) / 60;
  if (ns == 'S') fix.latitude = -fix.latitude;
  if (ew == 'W') fix.longitude = -fix.longitude;
  // A garbled line off the serial port can still scan: a position off the
  // globe or minutes of 60 and more is no fix.
  if (std::fabs(fix.latitude) > 90 || std::fabs(fix.longitude) > 180 ||
      std::fabs(lat - latDeg * 100) >= 60 || std::fabs(lon - lonDeg * 100) >= 60)
    return false;
  fix.hdop = n >= 8 ? hdop : 0;
  fix.altitude = n >= 9 && std::isfinite(alt) ? alt : 0;
  return true;
}

int QZ_GpsLink::ReadFix(QZ_GpsFix& fix) {
  if (fd_ < 0) return 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    int waiting = 0;
    if (::ioctl(fd_, FIONREAD, &waiting) != 0) waiting = 1000;
    if (waiting <= 0) continue;
    char buf[1001];
    const ssize_t got = ::read(fd_, buf, 1000);
    // This also drops a failed read, which returns -1.
    if (got <= 9) continue;
    buf[got] = 0;
    if (ParseGga(buf, fix)) return 1;
  }
  return 0;
}
