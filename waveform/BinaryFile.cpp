/*
 * Reads a local file or a web address through a text reader, with an optional second descriptor
 * for reads made by several threads. Open records the length, and ReadAt and Read then share the
 * reader's single position. EnableSharedReads must succeed before ReadShared can return data, and
 * Close drops both ways of reading.
 */
#include "waveform/BinaryFile.h"

#include "core/TextReader.h"
#include "platform/UrlReader.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv_wave {

BinaryFile::BinaryFile() = default;
BinaryFile::~BinaryFile() { Close(); }

bool BinaryFile::Open(const std::string& path) {
  Close();
  reader_ = std::make_unique<QZ_TextReader>();
  QZ_File* f =
      reader_->Open(path, QZ_File::modeRead | QZ_File::typeBinary | QZ_File::shareDenyNone);
  if (!f) {
    reader_.reset();
    return false;
  }
  size_ = (int64_t)f->GetLength();
  f->SeekToBegin();
  path_ = path;
  return true;
}

void BinaryFile::Close() {
  if (reader_) reader_->Close();
  reader_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  size_ = -1;
}

// Sets fd_, so it belongs before the reading threads start. Once it has succeeded, further calls
// return true without opening the file again.
bool BinaryFile::EnableSharedReads() {
  if (fd_ >= 0) return true;
  if (!reader_ || path_.empty() || platform::IsWebAddress(path_)) return false;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The name may point at another file by now: only the same size is taken.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (int64_t)st.st_size != size_) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool BinaryFile::ReadShared(int64_t offset, void* buf, size_t n) const {
  if (fd_ < 0 || offset < 0) return false;
  auto* b = static_cast<char*>(buf);
  while (n > 0) {
    // pread takes its own offset, so threads sharing fd_ do not disturb one another. An
    // interrupted call is repeated, a short one continues where it stopped, and end of file gives
    // false with the buffer perhaps partly filled.
    const ssize_t got = ::pread(fd_, b, n, (off_t)offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    b += got;
    offset += got;
    n -= (size_t)got;
  }
  return true;
}

bool BinaryFile::ReadAt(int64_t offset, void* buf, size_t n) {
  if (!reader_ || offset < 0 || !reader_->GetFile()) return false;
  if (reader_->GetFile()->Seek(offset, QZ_File::begin) != offset) return false;
  return reader_->ReadBlock(buf, n) == n;
}

size_t BinaryFile::Read(void* buf, size_t n) { return reader_ ? reader_->ReadBlock(buf, n) : 0; }

int64_t BinaryFile::Tell() const {
  return reader_ && reader_->GetFile() ? (int64_t)reader_->GetFile()->GetPosition() : -1;
}

bool FileIsReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace lv_wave
