#pragma once
// A video file of JPEG frames (Motion JPEG in an AVI container, with an
// index), which common players read. The file is written beside its target
// and appears under its name only when Close succeeds.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace platform {

class AtomicFile;

class AviWriter {
public:
  AviWriter();
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Frames of width x height at fps frames per second; JPEG quality 1..100.
  bool Open(const std::string& path, int width, int height, int fps = 30, int quality = 90);
  bool IsOpen() const;
  // False for a frame of another size (it is skipped) or a failed write.
  bool AddFrame(const QImage& frame);
  int Frames() const { return int(index_.size()); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Writes the index and the final counts and puts the file in place.
  bool Close();
  // Drops the file being written.
  void Abandon();

private:
  struct Entry {
    std::uint32_t offset, size;
  };
  std::unique_ptr<AtomicFile> file_;
  std::int64_t pos_ = 0;
  std::int64_t moviStart_ = 0;
  std::vector<Entry> index_;
  std::uint32_t maxFrame_ = 0;
  int width_ = 0, height_ = 0, fps_ = 30, quality_ = 90;
  bool ok_ = false;
  bool Put(const void* data, std::size_t n);
  void WriteHeaders(int frames);
};

}  // namespace platform
