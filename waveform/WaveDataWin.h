#pragma once
// WIN and WIN32 files (the one-second-block formats of Japanese seismic
// networks) as waveform sets, with their text channel tables and the
// event-information file beside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "waveform/WaveData.h"

// One channel of a channel table.
struct QZ_WinChannel {
  int32_t number = 0;  // 16-bit WIN channel number
  int32_t recordingFlag = 0;
  int32_t delay = 0;
  char station[10] = {};
  char component[10] = {};  // "EHZ", "EHN" or "EHE"
  int32_t monitorReduction = 0;
  int32_t adBits = 0;
  float sensitivity = 0;
  char unit[8] = {};
  float naturalPeriod = 0;
  float damping = 0;
  float gainDb = 0;
  float adStep = 0;
  float latitude = 0, longitude = 0, height = 0;
  float pCorrection = 0, sCorrection = 0;
  char comment[32] = {};
  int32_t present = 0;
};

// Reads n differences of size code (0: half bytes, high half first; 1..4:
// bytes) from p, which holds avail bytes, into out. Returns the bytes taken,
// or -1 when they do not fit or the code is above 4.
int DecodeWinDifferences(const uint8_t* p, size_t avail, int32_t* out, int n, int code);

// Reads a text channel table; returns the channels (none when the file
// cannot be read).
std::vector<QZ_WinChannel> ReadWinChannelTable(const std::string& path);

// Fills the set's event record from an event-information text; false when
// the file cannot be read.
bool ReadWinEventInfo(const std::string& path, QZ_WaveEvent& event);

class QZ_WaveDataWin : public QZ_WaveData {
public:
  QZ_WaveDataWin() {
    dataKind = 2;
    winFlag = 1;
  }
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  // The file n minutes away in the recorder's folder layout (months and
  // years carried); 1, or -1 when it cannot be read (the set as it was).
  int LoadEvent(int step, int mode) override;
  // Appends the following minute to every trace (k minutes on for a merged
  // set of k); 1, or 0 when it cannot be read (the set as it was).
  int LoadNextFile() override;
  // Merges the minute given as ten digits YYMMDDhhmm from every station
  // folder below root (each with its own channel table) and appends the
  // following minutes up to `minutes`; the path becomes
  // root + "..." + first minute + "_" + minutes. 1, or 0 when no folder holds
  // that minute (the set as it was).
  int GetDataFilePath(std::string& root, const std::string& firstMinute, int minutes) override;

  // The relative path of a minute's file in a recorder's folder layout.
  static std::string MinuteRelativePath(int year, int month, int day, int hour, int minute);
  // Ten digits YYMMDDhhmm moved by `minutes`, months and years carried;
  // empty when the text is not ten digits.
  static std::string ShiftMinute(const std::string& tenDigits, int minutes);

  // Reads a WIN file; selection (may be empty) limits the channels read.
  int ReadWinFile(const std::string& path, int clear, const std::vector<int>& selection);
  int LoadChannelTable(const std::string& path);
  // A field recorder's 493-byte configuration file: its switched-on
  // channels, sampling rate and 60 seconds a file; 0 with a message when the
  // file cannot be read or is not one.
  int ReadRecorderConfig(const std::string& path);

  std::vector<QZ_WinChannel> channels;
  int secondsPerFile = 0;
  int samplingRate = 0;  // 0: not known yet

protected:
  // Finds the channel table of a data file; false with a message when none.
  // fromConfig tells whether a recorder configuration gave the rate.
  bool FindChannelTable(const std::string& path, bool& fromConfig);
  // Stations and traces of the present channels; returns the traces made.
  std::vector<QZ_WaveTrace*> MakeTraces(const std::vector<int>& selection, int n,
                                        bool groupsOfThree);
  void FinishEvent(const std::string& path);
  // Takes over the traces, stations, header and event of another set.
  void TakeOver(QZ_WaveDataWin& other);
  // Root, first minute and minute count of a merged set's path; false for a
  // single file's path.
  bool SplitMergedPath(std::string& root, std::string& first, int& minutes) const;
};

class QZ_WaveDataW32 : public QZ_WaveDataWin {
public:
  QZ_WaveDataW32() = default;
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  // The file n minutes away, named by the date and time that begin its
  // name; 1, or 0 when it cannot be read (the set as it was).
  int LoadEvent(int step, int mode) override;
  // Appends the next minute's file to every trace; 1, or 0 when it cannot
  // be read.
  int LoadNextFile() override;

  int ReadW32File(const std::string& path, int clear, const std::vector<int>& selection);
  int PrepareChannels(const std::string& path);

  // The name of the file minutes away from the one named (its first twelve
  // characters are year, month, day, hour and minute); empty when the name
  // does not begin so.
  static std::string ShiftedName(const std::string& path, int minutes);
};
