/*
 * Writes a video as Motion JPEG in an AVI container. Open reserves the header block with zeros,
 * AddFrame appends each image as a JPEG chunk and notes its place, and Close appends the index,
 * fills in the header with the final counts and commits. pos_ is the append position from which
 * the sizes and offsets are derived. The bytes go through an AtomicFile, so the target is replaced
 * only when Close succeeds.
 */
#include "platform/AviWriter.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/Log.h"

namespace platform {
namespace {

// The header block (RIFF, hdrl with avih and one video strl, the start of
// movi) has a fixed length, so it is written first with placeholders and
// written again with the final counts at Close.
constexpr std::uint32_t kHeaderBytes =
    12 + 8 + 4 + (8 + 56) + 12 + (8 + 56) + (8 + 40) + (8 + 10) + 12;

// Collects bytes in little-endian order, as RIFF wants them: U16(0x0102) gives 02 01.
struct AviBytes {
  std::vector<std::uint8_t> b;
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
  }
  void U16(std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
  }
  void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
};

}  // namespace

AviWriter::AviWriter() = default;
AviWriter::~AviWriter() { Abandon(); }

bool AviWriter::IsOpen() const { return file_ && file_->IsOpen(); }

// The first failure clears ok_ and later calls write nothing. pos_ moves only on success, so it
// matches the bytes appended.
bool AviWriter::Put(const void* data, std::size_t n) {
  if (!ok_ || !file_->Write(data, n)) {
    ok_ = false;
    return false;
  }
  pos_ += std::int64_t(n);
  return true;
}

// Rewrites the block at the start of the file; its length must stay kHeaderBytes, or it would run
// into the first frame. pos_ must stand at the end of the frames when this is called, because the
// movi size is taken from it. A failed write is remembered by the AtomicFile and shows in its
// Commit.
void AviWriter::WriteHeaders(int frames) {
  // frames < 0: placeholders while writing.
  const std::uint32_t usPerFrame = std::uint32_t(1000000 / std::max(1, fps_));
  const std::uint32_t moviBytes = std::uint32_t(pos_ - moviStart_);  // after "movi"
  const std::uint32_t idxBytes = 8 + 16 * std::uint32_t(index_.size());
  AviBytes h;
  h.Tag("RIFF");
  h.U32(kHeaderBytes - 8 + (moviBytes - 4) + idxBytes);
  h.Tag("AVI ");
  h.Tag("LIST");
  h.U32(4 + (8 + 56) + 12 + (8 + 56) + (8 + 40) + (8 + 10));
  h.Tag("hdrl");
  h.Tag("avih");
  h.U32(56);
  h.U32(usPerFrame);
  h.U32(maxFrame_ * std::uint32_t(fps_));  // max bytes per second
  h.U32(0);                                // padding granularity
  h.U32(0x10);                             // has an index
  h.U32(std::uint32_t(std::max(0, frames)));
  h.U32(0);  // initial frames
  h.U32(1);  // streams
  h.U32(maxFrame_);
  h.U32(std::uint32_t(width_));
  h.U32(std::uint32_t(height_));
  for (int i = 0; i < 4; ++i) h.U32(0);
  h.Tag("LIST");
  h.U32(4 + (8 + 56) + (8 + 40) + (8 + 10));
  h.Tag("strl");
  h.Tag("strh");
  h.U32(56);
  h.Tag("vids");
  h.Tag("MJPG");
  h.U32(0);                    // flags
  h.U16(0);                    // priority
  h.U16(0);                    // language
  h.U32(0);                    // initial frames
  h.U32(1);                    // scale
  h.U32(std::uint32_t(fps_));  // rate: frames per second = rate / scale
  h.U32(0);                    // start
  h.U32(std::uint32_t(std::max(0, frames)));
  h.U32(maxFrame_);
  h.U32(0xFFFFFFFFu);  // quality: the codec's default
  h.U32(0);            // sample size
  h.U16(0);
  h.U16(0);
  h.U16(std::uint16_t(width_));
  h.U16(std::uint16_t(height_));
  h.Tag("strf");
  h.U32(40);
  h.U32(40);
  h.U32(std::uint32_t(width_));
  h.U32(std::uint32_t(height_));
  h.U16(1);
  h.U16(24);
  h.Tag("MJPG");
  h.U32(std::uint32_t(width_ * height_ * 3));
  h.U32(0);
  h.U32(0);
  h.U32(0);
  h.U32(0);
  h.Tag("strn");
  h.U32(9);
  const char name[10] = "Video #1";
  h.b.insert(h.b.end(), name, name + 10);  // 9 bytes and the pad byte
  h.Tag("LIST");
  h.U32(4 + moviBytes - 4);
  h.Tag("movi");
  if (file_) file_->WriteAt(0, h.b.data(), h.b.size());
}

bool AviWriter::Open(const std::string& path, int width, int height, int fps, int quality) {
  Abandon();
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  width_ = width;
  height_ = height;
  fps_ = std::max(1, fps);
  quality_ = std::clamp(quality, 1, 100);
  file_ = std::make_unique<AtomicFile>();
  if (!file_->Open(path, "w+b")) {
    file_.reset();
    return false;
  }
  ok_ = true;
  pos_ = 0;
  index_.clear();
  maxFrame_ = 0;
  std::vector<std::uint8_t> zero(kHeaderBytes, 0);
  if (!Put(zero.data(), zero.size())) return false;
  moviStart_ = pos_ - 4;  // index offsets count from the "movi" tag
  return true;
}

bool AviWriter::AddFrame(const QImage& frame) {
  if (!IsOpen() || !ok_) return false;
  // The header holds one size for the whole video, so a frame of another size is refused; the
  // video can go on.
  if (frame.width() != width_ || frame.height() != height_) return false;
  QByteArray jpeg;
  QBuffer buf(&jpeg);
  buf.open(QIODevice::WriteOnly);
  QImageWriter writer(&buf, "jpg");
  writer.setQuality(quality_);
  if (!writer.write(frame.convertToFormat(QImage::Format_RGB888))) return false;
  const std::uint32_t size = std::uint32_t(jpeg.size());
  AviBytes c;
  c.Tag("00dc");
  c.U32(size);
  // The header has 242 bytes and moviStart_ is 238, so the first frame gets offset 4. If that
  // frame has 1001 bytes, its chunk takes 8 + 1001 + 1 and the next offset is 1014.
  const std::uint32_t offset = std::uint32_t(pos_ - moviStart_);
  if (!Put(c.b.data(), c.b.size()) || !Put(jpeg.constData(), jpeg.size())) return false;
  // RIFF chunks start at even offsets. The pad byte is not counted in the chunk's size, but pos_
  // includes it.
  if (size & 1) {
    const std::uint8_t pad = 0;
    if (!Put(&pad, 1)) return false;
  }
  // Noted only once the chunk is written whole, so the index names no partial frame.
  index_.push_back({offset, size});
  maxFrame_ = std::max(maxFrame_, size);
  return true;
}

bool AviWriter::Close() {
  if (!IsOpen()) return false;
  AviBytes idx;
  idx.Tag("idx1");
  idx.U32(16 * std::uint32_t(index_.size()));
  for (const Entry& e : index_) {
    idx.Tag("00dc");
    idx.U32(0x10);  // key frame
    idx.U32(e.offset);
    idx.U32(e.size);
  }
  const std::int64_t moviEnd = pos_;
  bool ok = ok_ && Put(idx.b.data(), idx.b.size());
  const std::int64_t keep = pos_;
  // The index is already appended, but the movi size must not include it, so pos_ is set back
  // while the header is written.
  pos_ = moviEnd;
  WriteHeaders(Frames());
  pos_ = keep;
  // After an earlier failure Commit is skipped, and the reset below destroys the AtomicFile, which
  // removes the temporary.
  ok = ok && file_->Commit();
  if (!ok) Log(LogLevel::Warning, "AVI: the video could not be written");
  file_.reset();
  ok_ = false;
  return ok;
}

// Also called by Open and the destructor, so it accepts that no file is open.
void AviWriter::Abandon() {
  if (file_) file_->Abandon();
  file_.reset();
  ok_ = false;
  index_.clear();
}

}  // namespace platform
