#pragma once
// The header of an LM3 volume file, the one definition shared by every
// reader and writer of the format (CT volumes, the terrain-mesh reader, the
// moment-tensor misfit volume).
//
// The file is 28 header bytes (only the first 16 when the version is below 2)
// followed by nx*ny*nz unsigned 16-bit little-endian samples, x fastest, then
// y, then z. Every field is little-endian, with no padding.
#include <cstddef>
#include <cstdint>

struct QZ_Mat3DHeader {
  std::int16_t tag1 = 0;       // always 20
  std::int16_t tag2 = 0;       // always 37
  std::int16_t version = 0;    // 1: 16-byte header; 2 or more: dx, dy, dz follow
  std::int16_t valueSize = 0;  // not interpreted; written back as held
  std::int16_t nx = 0, ny = 0, nz = 0;
  std::int16_t reserved = 0;
  float dx = 0, dy = 0, dz = 0;  // voxel size in micrometres
};

constexpr std::int16_t kLm3Tag1 = 20;
constexpr std::int16_t kLm3Tag2 = 37;
constexpr std::size_t kLm3ShortHeaderBytes = 16;
constexpr std::size_t kLm3HeaderBytes = 28;
// Voxel size of a version-1 file, which has none of its own.
constexpr float kLm3DefaultDx = 300, kLm3DefaultDy = 300, kLm3DefaultDz = 1000;

// Header bytes of a file of this version (16 or 28).
inline std::size_t Lm3HeaderBytes(int version) {
  return version >= 2 ? kLm3HeaderBytes : kLm3ShortHeaderBytes;
}

// The 28 bytes of the header as the file holds them.
void EncodeLm3Header(const QZ_Mat3DHeader& h, unsigned char out[kLm3HeaderBytes]);

// Decodes the first 16 bytes; false when the tags are not 20 and 37. The
// voxel size is set to the version-1 defaults; DecodeLm3Spacing takes the
// three floats of a version-2 file.
bool DecodeLm3Fixed(const unsigned char in[kLm3ShortHeaderBytes], QZ_Mat3DHeader* h);
void DecodeLm3Spacing(const unsigned char in[12], QZ_Mat3DHeader* h);

// Sample count nx*ny*nz, or -1 when a dimension is negative or the byte count
// 2*nx*ny*nz does not fit in 31 bits (the format's sample count is 32-bit).
long long Lm3SampleCount(const QZ_Mat3DHeader& h);
