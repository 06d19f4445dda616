#pragma once
// The receiver link of the navigation layer: a serial port (in practice a
// USB serial adapter) read at 4800 baud for NMEA 0183 "$GPGGA" sentences.
// Ports are the USB serial devices of the system (/dev/ttyUSB*, /dev/ttyACM*
// in name order), listed as "<n>: <device> (COM<k>)" where k is the port's
// place in that list; a stand-in device or a file can be named by the
// setting "Gps/Device" (a path), which then is port 0.
#include <string>

struct QZ_GpsFix {
  double time = 0;  // hhmmss.ss as a number
  double latitude = 0, longitude = 0, altitude = 0, hdop = 0;
};

class QZ_GpsLink {
public:
  QZ_GpsLink() = default;
  ~QZ_GpsLink();
  QZ_GpsLink(const QZ_GpsLink&) = delete;
  QZ_GpsLink& operator=(const QZ_GpsLink&) = delete;

  // Opens port n at 4800 baud (raw, 8 data bits, no parity); 0 when it
  // opened, 3 when it could not be opened.
  int Open(int port);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Up to 10 attempts without delay, each reading what waits on the port
  // (at most 1000 bytes); 1 with a fix from a read that begins "$GPGGA".
  int ReadFix(QZ_GpsFix& fix);
  // One "$GPGGA" sentence as a fix: false without a fix (quality 0, or a
  // latitude of 0 whole degrees).
  static bool ParseGga(const char* text, QZ_GpsFix& fix);
  // The ports: one line "%1d: %s (COM%d)\n" per device, numbered from 2;
  // the count.
  static int ListUsbSerialPorts(std::string& text);
  // The device path of port n, empty when there is none.
  static std::string DevicePath(int port);

  std::string logPath;  // the last receiver log read

private:
  int fd_ = -1;
};
