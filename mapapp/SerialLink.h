#pragma once
// A serial port link (in practice a USB serial adapter) on POSIX termios:
// listing the ports, opening, the settings word, time-outs, reading and
// closing. Result codes: 0 done, 2 a system call failed, 3 the port could
// not be opened.
//
// Ports are the USB serial devices (/dev/ttyUSB*, /dev/ttyACM*, in name
// order), after the device the setting "Gps/Device" names (a stand-in device
// or a pseudo-terminal), which then comes first.
#include <cstdint>
#include <string>
#include <vector>

struct termios;

// The fields of a settings word; 0 in a field leaves that setting as it is.
struct QZ_CommSettings {
  int baud = 0;          // bits 0-3: 1 110 ... 6 4800, 7 9600 ... 13 115200, 14 128000, 15 256000
  int stopBits = 0;      // bits 4-5: 1 one, 2 one and a half, 3 two
  int parity = 0;        // bits 8-10: 1 none, 2 odd, 3 even, 4 mark, 5 space
  int dataBits = 0;      // bits 12-14: 1 4, 2 5, 3 6, 4 7, 5 8
  int dtr = 0;           // bits 16-17: 1 disable, 2 enable, 3 handshake
  int rts = 0;           // bits 20-22: 1 disable, 2 enable, 3 handshake, 4 toggle
  int ctsFlow = 0;       // bits 24/25: 1 on, 2 off
  int dsrFlow = 0;       // bits 26/27: 1 on, 2 off
  int softwareFlow = 0;  // bits 28-29: 1 XON/XOFF on, 2 off
  // The speed in bits per second of a baud code (0 for 0 or a code out of
  // the list).
  static int BaudOfCode(int code);
};

class QZ_comm {
public:
  QZ_comm() = default;
  virtual ~QZ_comm();
  QZ_comm(const QZ_comm&) = delete;
  QZ_comm& operator=(const QZ_comm&) = delete;

  static constexpr std::uint32_t kDefaultSettings = 0x2A225117;  // 9600 8N1, DTR and RTS on

  static QZ_CommSettings DecodeSettingsWord(std::uint32_t word);
  // The usable ports as choice lines "%d: USB serial <device>\n" numbered
  // from 2 (the navigation layer's own lines come first); the count, also
  // in `count`.
  static int ListUsbPorts(std::string& text, int& count);
  static std::vector<std::string> UsbPortDevices();
  // The device of a listed choice line ("<n>: USB serial <device>"); empty
  // when the line names none.
  static std::string DeviceOfChoiceLine(const std::string& line);

  // Opens port n of UsbPortDevices, or a device path, held exclusively (TIOCEXCL: a second
  // open of the device is refused while the link holds it); then the default
  // settings and 1000 ms time-outs (their results ignored). The queue sizes
  // bound what one read takes.
  int Open(int port, int inputQueue, int outputQueue);
  int Open(const std::string& device, int inputQueue, int outputQueue);
  // Applies the settings word to the port's termios (and the DTR/RTS lines,
  // whose calls may fail on a pseudo-terminal and are let pass): 0, or 2
  // when the state cannot be read or written or a code has no termios form
  // on this system (a speed of 14400, 56000, 128000 or 256000, 4 data bits).
  int SetState(std::uint32_t word);
  // The word's line settings into a termios record (what SetState writes):
  // 0, or 2 when a code has no termios form here (the setting left).
  static int ApplySettings(std::uint32_t word, termios& tio, const std::string& device = {});
  int SetReadTimeouts(int milliseconds);
  int SetWriteTimeouts(int milliseconds);
  int Close();
  // Bytes waiting in the input queue; -1 when the device has gone (hung up
  // or in error: an adapter pulled out).
  int BytesWaiting();
  // Up to `maximum` bytes; 0 after a time-out; -1 when the device has gone.
  int Read(char* buffer, int maximum);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& DeviceName() const { return name_; }
  int Descriptor() const { return fd_; }

private:
  int fd_ = -1;
  std::string name_;
  int inputQueue_ = 1024;
  int writeTimeout_ = 1000;
};
