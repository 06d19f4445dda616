/*
 * Finds serial devices, opens one as a raw byte stream and keeps its descriptor in fd_, where -1
 * means closed. DecodeSettingsWord splits a settings word into small codes, ApplySettings turns
 * these into termios flags without touching a port, and SetState reads the port's state, has it
 * edited and writes it back. Open runs these steps in order, after which BytesWaiting and Read
 * take the data. While the link is closed the setters return 2 and the two reading calls -1.
 */
#include "mapapp/SerialLink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/Log.h"
#include "platform/Profile.h"

namespace {

// B0 marks a speed this table lacks. The caller must test for it, because termios takes B0 as an
// order to hang up.
speed_t SerialSpeedOf(int baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

}  // namespace

int QZ_CommSettings::BaudOfCode(int code) {
  static const int kBaud[16] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
  return code >= 0 && code < 16 ? kBaud[code] : 0;
}

// The default word 0x2A225117 gives baud 7 (9600), stopBits 1, parity 1, dataBits 5 (8 bits), dtr
// 2, rts 2 and 2 for all three flow codes. When both bits of a flow pair are set, the later test
// wins and the code is 2, off.
QZ_CommSettings QZ_comm::DecodeSettingsWord(std::uint32_t w) {
  QZ_CommSettings s;
  s.baud = int(w & 0xF);
  s.stopBits = int((w >> 4) & 0x3);
  s.parity = int((w >> 8) & 0x7);
  s.dataBits = int((w >> 12) & 0x7);
  s.dtr = int((w >> 16) & 0x3);
  s.rts = int((w >> 20) & 0x7);
  if (w & (1u << 24)) s.ctsFlow = 1;
  if (w & (1u << 25)) s.ctsFlow = 2;
  if (w & (1u << 26)) s.dsrFlow = 1;
  if (w & (1u << 27)) s.dsrFlow = 2;
  s.softwareFlow = int((w >> 28) & 0x3);
  return s;
}

QZ_comm::~QZ_comm() { Close(); }

std::vector<std::string> QZ_comm::UsbPortDevices() {
  std::vector<std::string> out;
  const std::string chosen = platform::Profile::GetString("Gps", "Device", "");
  // The configured device is listed whether or not it exists; the loop at the end skips it so that
  // it does not appear twice.
  if (!chosen.empty()) out.push_back(chosen);
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0)
      found.push_back(e.path().string());
  }
  // Directory order is not fixed, so the names are sorted as plain text: ttyACM before ttyUSB, and
  // ttyUSB10 before ttyUSB2.
  std::sort(found.begin(), found.end());
  for (const std::string& f : found)
    if (f != chosen) out.push_back(f);
  return out;
}

int QZ_comm::ListUsbPorts(std::string& text, int& count) {
  count = 0;
  text.clear();
  for (const std::string& d : UsbPortDevices()) {
    // Choice n is index n - 2 of UsbPortDevices. DeviceOfChoiceLine searches for the same middle
    // text, so the two must change together.
    text += std::to_string(count + 2) + ": USB serial " + d + "\n";
    ++count;
  }
  return count;
}

std::string QZ_comm::DeviceOfChoiceLine(const std::string& line) {
  const std::string key = ": USB serial ";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  std::string device = line.substr(at + key.size());
  while (!device.empty() && (device.back() == '\n' || device.back() == '\r')) device.pop_back();
  return device;
}

int QZ_comm::Open(int port, int inputQueue, int outputQueue) {
  // The list is built afresh, so an index holds only while the setting and the attached devices
  // stay as they were when it was chosen.
  const std::vector<std::string> devices = UsbPortDevices();
  if (port < 0 || port >= int(devices.size())) return 3;
  return Open(devices[std::size_t(port)], inputQueue, outputQueue);
}

int QZ_comm::Open(const std::string& device, int inputQueue, int outputQueue) {
  (void)outputQueue;
  Close();
  if (device.empty()) return 3;
  // O_NOCTTY keeps the port from becoming the controlling terminal, O_NONBLOCK keeps the open from
  // waiting for a carrier, and O_CLOEXEC keeps the descriptor out of programs started later.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    platform::Log(platform::LogLevel::Warning, "serial %s cannot be opened: %s", device.c_str(),
                  std::strerror(errno));
    return 3;
  }
  // This link alone reads the device: a second reader would split the
  // stream between the two. A device another program holds so is refused
  // by the open above (EBUSY); a device that is no terminal (a file that
  // stands in for a receiver) has nothing to hold.
  if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)
    platform::Log(platform::LogLevel::Warning, "serial %s cannot be held exclusively: %s",
                  device.c_str(), std::strerror(errno));
  fd_ = fd;
  name_ = device;
  inputQueue_ = std::clamp(inputQueue, 16, 1 << 16);
  // Raw bytes: no echo, no line editing, no translation.
  termios tio{};
  // A device that is no terminal fails here and stays open unchanged. CLOCAL ignores the modem
  // status lines and CREAD enables the receiver.
  if (::tcgetattr(fd_, &tio) == 0) {
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd_, TCSANOW, &tio);
  }
  // Comes after the raw mode because SetState starts from the port's present flags and changes
  // only what the word names.
  SetState(kDefaultSettings);
  SetReadTimeouts(1000);
  SetWriteTimeouts(1000);
  return 0;
}

int QZ_comm::ApplySettings(std::uint32_t word, termios& tio, const std::string& name) {
  const QZ_CommSettings s = DecodeSettingsWord(word);
  int result = 0;
  if (s.baud) {
    const speed_t speed = SerialSpeedOf(QZ_CommSettings::BaudOfCode(s.baud));
    if (speed == B0) {
      platform::Log(platform::LogLevel::Warning, "serial %s: %d baud is not available here",
                    name.c_str(), QZ_CommSettings::BaudOfCode(s.baud));
      // The old speed stays in the record and the remaining fields are still applied.
      result = 2;
    } else {
      ::cfsetispeed(&tio, speed);
      ::cfsetospeed(&tio, speed);
    }
  }
  // One and a half stop bits exist only with 5 data bits, where the two-stop
  // flag gives them.
  if (s.stopBits == 1) tio.c_cflag &= ~tcflag_t(CSTOPB);
  if (s.stopBits == 2 || s.stopBits == 3) tio.c_cflag |= CSTOPB;
  if (s.parity >= 1 && s.parity <= 5) {
    // All three bits are cleared first so that no earlier parity shows through. Odd then sets
    // PARENB and PARODD, even PARENB alone, mark all three, and space PARENB with CMSPAR.
    tio.c_cflag &= ~tcflag_t(PARENB | PARODD | CMSPAR);
    tio.c_iflag &= ~tcflag_t(INPCK | IGNPAR | PARMRK);
    if (s.parity >= 2) {
      tio.c_cflag |= PARENB;
      if (s.parity == 2 || s.parity == 4) tio.c_cflag |= PARODD;
      if (s.parity >= 4) tio.c_cflag |= CMSPAR;
      // Parity checked; a byte in error reads as a NUL (termios has no
      // replacement character of choice).
      tio.c_iflag |= INPCK;
    }
  }
  if (s.dataBits >= 2 && s.dataBits <= 5) {
    static const tcflag_t kSize[6] = {0, 0, CS5, CS6, CS7, CS8};
    // CSIZE is a field of several bits, so the old size must go before the new one is or-ed in.
    tio.c_cflag = (tio.c_cflag & ~tcflag_t(CSIZE)) | kSize[s.dataBits];
  } else if (s.dataBits == 1) {
    platform::Log(platform::LogLevel::Warning, "serial %s: 4 data bits are not available here",
                  name.c_str());
    result = 2;
  }
  // One termios flag covers both RTS and CTS handshaking. Either field can switch it on, and an
  // "off" in one clears it only when the other does not ask for it.
  if (s.rts == 3 || s.ctsFlow == 1) tio.c_cflag |= CRTSCTS;
  if ((s.rts == 1 || s.rts == 2 || s.rts == 4) && s.ctsFlow != 1) tio.c_cflag &= ~tcflag_t(CRTSCTS);
  if (s.ctsFlow == 2 && s.rts != 3) tio.c_cflag &= ~tcflag_t(CRTSCTS);
  if (s.softwareFlow == 1) {
    tio.c_iflag &= ~tcflag_t(IXANY);
    tio.c_iflag |= IXON | IXOFF;
  } else if (s.softwareFlow == 2) {
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
  }
  return result;
}

int QZ_comm::SetState(std::uint32_t word) {
  if (fd_ < 0) return 2;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return 2;
  const int result = ApplySettings(word, tio, name_);
  const QZ_CommSettings s = DecodeSettingsWord(word);
  // Written even when result is 2, so the settings that do have a termios form take effect.
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return 2;
  // The modem lines: a pseudo-terminal has none, and the calls failing there
  // is no failure of the link.
  auto line = [&](int code, int bit) {
    if (code == 1) ::ioctl(fd_, TIOCMBIC, &bit);
    if (code == 2) ::ioctl(fd_, TIOCMBIS, &bit);
  };
  line(s.dtr, TIOCM_DTR);
  // With handshake (3) the driver moves RTS itself, so the line is left alone; toggle (4) is
  // passed as 0 and changes nothing either.
  if (s.rts != 3) line(s.rts == 4 ? 0 : s.rts, TIOCM_RTS);
  return result;
}

int QZ_comm::SetReadTimeouts(int ms) {
  if (fd_ < 0) return 2;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return 2;
  tio.c_cc[VMIN] = 0;
  // VTIME counts tenths of a second in one byte, so the time is rounded up and capped: 250 ms
  // gives 3, 1000 ms gives 10, and 255 (25.5 s) is the most.
  tio.c_cc[VTIME] = cc_t(std::clamp((ms + 99) / 100, 0, 255));
  return ::tcsetattr(fd_, TCSANOW, &tio) == 0 ? 0 : 2;
}

int QZ_comm::SetWriteTimeouts(int ms) {
  if (fd_ < 0) return 2;
  writeTimeout_ = std::max(0, ms);
  return 0;
}

int QZ_comm::Close() {
  if (fd_ < 0) return 0;
  ::ioctl(fd_, TIOCNXCL);
  // On Linux the descriptor is already released when close reports EINTR, so that case counts as
  // closed.
  if (::close(fd_) != 0 && errno != EINTR) return 2;
  fd_ = -1;
  return 0;
}

int QZ_comm::BytesWaiting() {
  if (fd_ < 0) return -1;
  // A zero time-out makes poll only report the state. Bytes still queued after a hang-up are
  // counted first, so a caller can drain them before it sees -1.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return errno == EINTR ? 0 : -1;
  int waiting = 0;
  if (::ioctl(fd_, FIONREAD, &waiting) != 0) return -1;
  // A hung-up device with nothing left to read has gone.
  if (waiting <= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return -1;
  return std::max(0, waiting);
}

int QZ_comm::Read(char* buffer, int maximum) {
  if (fd_ < 0 || maximum <= 0) return fd_ < 0 ? -1 : 0;
  const ssize_t got = ::read(fd_, buffer, std::size_t(std::min(maximum, inputQueue_)));
  if (got >= 0) return int(got);
  // Nothing has arrived yet or a signal came in between; the link still stands, so this is 0 and
  // not -1.
  if (errno == EAGAIN || errno == EINTR) return 0;
  return -1;
}
