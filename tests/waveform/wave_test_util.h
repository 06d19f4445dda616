#pragma once
// Fixtures of the waveform tests: a scratch folder per test and SAC files
// assembled byte by byte from the published header layout.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "waveform/SacHeader.h"

namespace wavetest {

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/wavetestXXXXXX";
    char* p = mkdtemp(tmpl);
    path_ = p ? std::string(p) + "/" : std::string("/tmp/");
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

private:
  std::string path_;
};

// A header image built word by word: float word k, integer word k, text at byte offset.
struct RawSac {
  unsigned char bytes[632];
  bool big = false;
  RawSac() {
    QZ_SacHeader h;
    SacNewHeader(&h, 0.01f, 0, 0.0f);
    std::memcpy(bytes, &h, 632);
  }
  void put32(int offset, const void* v) {
    unsigned char b[4];
    std::memcpy(b, v, 4);
    if (big) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    std::memcpy(bytes + offset, b, 4);
  }
  void F(int word, float v) { put32(4 * word, &v); }
  void I(int word, int32_t v) { put32(280 + 4 * word, &v); }
  void K(int offset, const char* text, int width = 8) {
    std::memset(bytes + offset, ' ', width);
    std::memcpy(bytes + offset, text, std::min<size_t>(std::strlen(text), width));
  }
  // Rewrites every number word in this byte order (the constructor's template is host order).
  void SetBigEndian() {
    if (big) return;
    for (int w = 0; w < 110; ++w) {
      unsigned char* p = bytes + 4 * w;
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
    big = true;
  }
};

inline void WriteRaw(const std::string& path, const RawSac& h, const std::vector<float>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(h.bytes, 1, 632, f);
  for (float v : samples) {
    unsigned char b[4];
    std::memcpy(b, &v, 4);
    if (h.big) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    std::fwrite(b, 1, 4, f);
  }
  std::fclose(f);
}

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::vector<unsigned char> v;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return v;
  int c;
  while ((c = std::fgetc(f)) != EOF) v.push_back((unsigned char)c);
  std::fclose(f);
  return v;
}

inline float FloatAt(const std::vector<unsigned char>& b, size_t off) {
  float v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
inline int32_t IntAt(const std::vector<unsigned char>& b, size_t off) {
  int32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

// A standard reference-time header: 2020 day 45 (14 February) 10:20:30.500.
inline RawSac StationFile(const char* net, const char* sta, const char* cmp, int npts,
                          float delta) {
  RawSac r;
  r.F(0, delta);
  r.F(5, 0.0f);  // b
  r.I(0, 2020);  // nzyear
  r.I(1, 45);    // nzjday
  r.I(2, 10);
  r.I(3, 20);
  r.I(4, 30);
  r.I(5, 500);
  r.I(9, npts);
  r.F(31, 35.0f);   // stla
  r.F(32, 139.0f);  // stlo
  r.F(33, 50.0f);   // stel
  r.F(35, 34.0f);   // evla
  r.F(36, 139.0f);  // evlo
  r.F(38, 10.0f);   // evdp
  r.K(440, sta);
  r.K(600, cmp);
  r.K(608, net);
  return r;
}

}  // namespace wavetest
