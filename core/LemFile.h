#pragma once
// LEM grid file: a 512-byte little-endian header followed by frames of
// `bands` bands of nx * ny values; a band is ny lines (j = 0 .. ny-1, south to
// north), each of nx values (i = 0 .. nx-1, west to east). Files of version > 2
// may carry an 8-byte time before every frame.
//
// Writers of this system put the time before every frame of a grid variable's
// file; a single-frame file carries frame count 1. Readers tell whether the
// frames carry times from the file length, so files whose count was left at -1
// (an interrupted multi-frame run, or files of earlier versions) read correctly.
#include <cstdint>
#include <string>
#include <vector>

struct QZ_LemHeader {
  std::int16_t magic1 = 20;
  std::int16_t magic2 = 37;
  std::int16_t version = 3;
  std::int16_t valueBytes = 4;
  std::int16_t nx = 0;
  std::int16_t ny = 0;
  std::int16_t step = 0;
  std::int16_t runLength = 0;
  float scale = 1.0f;
  float y0 = 0.0f;
  float x0 = 0.0f;
  float y1 = 0.0f;
  float x1 = 0.0f;
  float vmin = 0.0f;
  float vmax = 0.0f;
  std::int16_t frameCount = 1;
  std::int16_t bands = 1;
  std::int16_t title1Length = 0;
  char title1[64] = {};
  std::int16_t title2Length = 0;
  char title2[64] = {};
  float bounds[4] = {0, 0, 0, 0};

  static constexpr int kSize = 512;
  static constexpr int kShortSize = 20;

  // The 512 bytes of the header (bytes not listed in the format are zero).
  void Encode(unsigned char out[kSize]) const;
  // From the first 512 bytes (or the first 20 for version < 2). False when
  // the magic numbers are not 20 and 37 (the header is then cleared).
  bool Decode(const unsigned char* in, int length);
  // Stores a title cut to 63 characters, with its length.
  void SetTitle1(const std::string& t);
  void SetTitle2(const std::string& t);
  // Bytes of one frame without its time.
  std::int64_t FrameBytes() const;
};

// What a reader needs to find a frame: where the data start, whether every
// frame begins with its time, and how many whole frames the file holds.
struct QZ_LemLayout {
  std::int64_t dataStart = QZ_LemHeader::kSize;
  bool timed = false;
  int frames = 1;
};

// Layout of a file of fileLength bytes with the given (already decoded) header.
// False when the header's sizes are unusable or the file is too short for one
// frame (run-length files are only checked to hold at least the header).
bool QZ_LemLocate(const QZ_LemHeader& h, std::int64_t fileLength, QZ_LemLayout& layout);

// Reads frame `frame` (negative: the last) of a LEM file: header, physical
// values band after band (line by line as stored) and the frame's time (0 when
// the frame carries none). Returns false with a message text in *error when
// the file is not a LEM grid, is truncated or holds sizes beyond the limits.
// Nothing is written to `values` unless the read succeeds.
bool QZ_LemRead(const char* path, int frame, QZ_LemHeader& header, std::vector<double>& values,
                double* time, std::string* error);

// Region of an old short-form file from its name ("w140n40..." and the like):
// x0 and y1 from the name, x1 = x0 + 40, y0 = max(y1 - 50, -90).
bool QZ_LemRegionFromName(const char* path, QZ_LemHeader& h);
