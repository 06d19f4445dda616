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

  // Readies positioned reads that several threads may make at once (ReadShared):
  // true for a local regular file still of the opened size, false otherwise
  // (a web address), when only ReadAt and Read, one at a time, can be used.
  bool EnableSharedReads();
  // Exactly n bytes at offset without moving the position, safe to call from
  // several threads; false on a short read or without EnableSharedReads.
  bool ReadShared(int64_t offset, void* buf, size_t n) const;

private:
  std::unique_ptr<QZ_TextReader> reader_;
  std::string path_;
  int64_t size_ = -1;
  int fd_ = -1;  // the descriptor of the shared reads
};

bool FileIsReadable(const std::string& path);

}  // namespace lv_wave
