#pragma once
// Sample loops shared by the trace statistics and the SAC loaders, written so
// that a trace loaded in blocks gets exactly the statistics UpdateStatistics
// would give it afterwards.
#include <cstddef>
#include <cstdint>

class QZ_WaveTrace;

namespace lv_wave {

// Running maximum, minimum and sum of samples 2 .. n-3 of a trace (the range
// UpdateStatistics takes), fed in blocks. Sample i is summed into accumulator
// i % 4, and the four are added at the end, whatever the block lengths, so
// the result does not depend on how a trace was cut into blocks.
struct SampleStats {
  double maximum = -1e10;
  double minimum = 1e10;
  double sum[4] = {0, 0, 0, 0};
  int64_t count = 0;  // samples of the trace (n)

  // Samples [first, first + m) of a trace of `count` samples, their byte order
  // reversed in place first when swapBytes is set (one pass for both).
  void Add(float* block, int64_t first, int64_t m, bool swapBytes = false);
  double Total() const { return (sum[0] + sum[1]) + (sum[2] + sum[3]); }
};

// Reverses the byte order of each of n 4-byte words in place.
void SwapWords(float* data, std::size_t n);

// Asks the system to back the whole pages of [data, data + bytes) with memory
// now, in one call, before a read fills them: a fresh array is otherwise
// faulted in one page at a time inside the read. Contents are unchanged;
// where the system cannot, nothing happens and the read faults as before.
void PrefaultForWrite(void* data, std::size_t bytes);

}  // namespace lv_wave
