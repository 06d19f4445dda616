#pragma once
// Small binary file helpers of the waveform formats: positioned reads that
// know the file length (so counts read from a file can be checked before
// anything is allocated) and a writer that replaces its target only when
// every write succeeded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class QZ_TextReader;

namespace lv_wave {

class BinaryFile {
public:
  BinaryFile();
  ~BinaryFile();
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // A local file, or a web address read through the text reader.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return size_ >= 0; }
  int64_t Size() const { return size_; }
  // Reads exactly n bytes at offset; false on a short read.
  bool ReadAt(int64_t offset, void* buf, size_t n);
  // Reads up to n bytes at the current position; returns the bytes read.
  size_t Read(void* buf, size_t n);
  int64_t Tell() const;

private:
  std::unique_ptr<QZ_TextReader> reader_;
  int64_t size_ = -1;
};

bool FileIsReadable(const std::string& path);

}  // namespace lv_wave
