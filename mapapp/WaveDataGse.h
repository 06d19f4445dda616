#pragma once
// GSE2.1 waveform messages read into a waveform set: WID2 lines open a
// trace of their station (STA2 places the station), DAT2 blocks hold the
// samples as INT values or CM6 text (second differences in six-bit
// characters), CHK2 closes a block. Three or more channels of one station
// are cut to a common start and length; traces of another rate are
// resampled to the fastest whole rate of the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "waveform/WaveData.h"

class QZ_WaveDataGSE : public QZ_WaveData {
public:
  QZ_WaveDataGSE();
  ~QZ_WaveDataGSE() override;

  // Reads the GSE2.1 file at path into the set; clear > 0 empties the set
  // first (only once the file is open). 1 when the file was read to its
  // end, 0 when it cannot be opened (the set untouched).
  int ReadFile(const std::string& path, int clear, int64_t first = 0, int64_t last = 0) override;
  // The same on a message held in memory; name is the file name of the
  // set's note and of the messages.
  int ReadGseText(std::string_view text, const std::string& name, int clear);

  // What a block whose CHK2 checksum does not match its samples gives: the
  // trace read with its note marked "CHK2 mismatch" (kMarkBadChecksum, the
  // default: nothing of the file is lost) or left out (kRefuseBadChecksum);
  // either is said in a message box naming the traces. The profile's
  // Settings/GseChecksum (0 refuse, 1 mark) sets it for the programs.
  enum : int { kRefuseBadChecksum = 0, kMarkBadChecksum = 1 };
  int checksumPolicy;
  // The traces of the last read whose checksum did not match ("STA:CHN").
  std::vector<std::string> badChecksums;
};

// Decodes CM6 text into out (replaced): values until the text ends, or
// until maxCount are decoded when maxCount > 0; then `levels` passes of
// running sums undo the differences. False when memory runs out (out
// empty); a value cut short by the end of the text is reported on the log
// and kept as far as it was read.
bool unpackcm6(std::string_view text, std::vector<int32_t>& out, int maxCount, int levels);
