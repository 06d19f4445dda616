/*
 * Converts the LM3 header between its struct and its file bytes with shifts, so the machine's byte
 * order does not matter. Decoding takes two steps: the fixed part fills in default spacing, which
 * the spacing step then overwrites for files that carry their own.
 */
#include "core/Lm3Header.h"

#include <cstring>

namespace {

void PutLe16(unsigned char* p, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<unsigned char>(u & 0xff);
  p[1] = static_cast<unsigned char>(u >> 8);
}

std::int16_t GetLe16(const unsigned char* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

void PutLeFloat(unsigned char* p, float v) {
  std::uint32_t u;
  // Shifts need an integer, so the bits are copied over unchanged; 1.0f is written as 00 00 80 3F.
  std::memcpy(&u, &v, 4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

float GetLeFloat(const unsigned char* p) {
  const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                          (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

}  // namespace

void EncodeLm3Header(const QZ_Mat3DHeader& h, unsigned char out[kLm3HeaderBytes]) {
  const std::int16_t words[8] = {h.tag1, h.tag2, h.version, h.valueSize,
                                 h.nx,   h.ny,   h.nz,      h.reserved};
  for (int i = 0; i < 8; ++i) PutLe16(out + 2 * i, words[i]);
  PutLeFloat(out + 16, h.dx);
  PutLeFloat(out + 20, h.dy);
  PutLeFloat(out + 24, h.dz);
}

bool DecodeLm3Fixed(const unsigned char in[kLm3ShortHeaderBytes], QZ_Mat3DHeader* h) {
  QZ_Mat3DHeader r;
  r.tag1 = GetLe16(in);
  r.tag2 = GetLe16(in + 2);
  // Checked before *h is assigned, so a rejected header leaves the caller's struct as it was.
  if (r.tag1 != kLm3Tag1 || r.tag2 != kLm3Tag2) return false;
  r.version = GetLe16(in + 4);
  r.valueSize = GetLe16(in + 6);
  r.nx = GetLe16(in + 8);
  r.ny = GetLe16(in + 10);
  r.nz = GetLe16(in + 12);
  r.reserved = GetLe16(in + 14);
  r.dx = kLm3DefaultDx;
  r.dy = kLm3DefaultDy;
  r.dz = kLm3DefaultDz;
  *h = r;
  return true;
}

void DecodeLm3Spacing(const unsigned char in[12], QZ_Mat3DHeader* h) {
  h->dx = GetLeFloat(in);
  h->dy = GetLeFloat(in + 4);
  h->dz = GetLeFloat(in + 8);
}

long long Lm3SampleCount(const QZ_Mat3DHeader& h) {
  if (h.nx < 0 || h.ny < 0 || h.nz < 0) return -1;
  // Widened first, as three 16-bit sizes can overflow 32 bits. 1024 x 1024 x 1024 is refused,
  // while 1024 x 1024 x 1023 passes.
  const long long n = static_cast<long long>(h.nx) * h.ny * h.nz;
  if (2 * n > 0x7fffffffLL) return -1;
  return n;
}
