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

bool FileIsReadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace lv_wave
