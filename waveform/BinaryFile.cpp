#include "waveform/BinaryFile.h"

#include "core/TextReader.h"

#include <cstdlib>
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
  return true;
}

void BinaryFile::Close() {
  if (reader_) reader_->Close();
  reader_.reset();
  size_ = -1;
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

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Create(const std::string& path) {
  Abandon();
  path_ = path;
  temp_ = path + ".tmpXXXXXX";
  int fd = mkstemp(temp_.data());
  if (fd < 0) {
    temp_.clear();
    return false;
  }
  f_ = fdopen(fd, "wb");
  if (!f_) {
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  ok_ = true;
  return true;
}

bool AtomicFile::Write(const void* buf, size_t n) {
  if (!f_ || !ok_) return false;
  if (n && std::fwrite(buf, 1, n, f_) != n) ok_ = false;
  return ok_;
}

bool AtomicFile::WriteAt(int64_t offset, const void* buf, size_t n) {
  if (!f_ || !ok_) return false;
  if (fseeko(f_, offset, SEEK_SET) != 0) return ok_ = false;
  return Write(buf, n);
}

bool AtomicFile::Commit() {
  if (!f_) return false;
  bool good = ok_ && std::fflush(f_) == 0;
  // mkstemp makes the file owner-only; give it the usual permissions.
  if (good) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fileno(f_), 0666 & ~mask);
  }
  good = (std::fclose(f_) == 0) && good;
  f_ = nullptr;
  if (good && std::rename(temp_.c_str(), path_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  ::unlink(temp_.c_str());
  temp_.clear();
  return false;
}

void AtomicFile::Abandon() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool FileIsReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace lv_wave
