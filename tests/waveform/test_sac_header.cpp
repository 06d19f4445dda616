// The SAC header record and the whole-file primitives, checked against the
// published byte layout (offsets written by hand, not taken from our struct).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "wave_test_util.h"
#include "waveform/SacHeader.h"

using namespace wavetest;

TEST(SacHeader, NewHeaderFillsDefinedAndUndefinedFields) {
  QZ_SacHeader h;
  SacNewHeader(&h, 0.01f, 1000, -5.0f);
  EXPECT_FLOAT_EQ(h.delta, 0.01f);
  // The end time is b + (npts - 1) * delta: -5 + 999 * 0.01 = 4.99.
  EXPECT_NEAR(h.e, 4.99f, 1e-5);
  EXPECT_EQ(h.o, 0.0f);
  EXPECT_EQ(h.b, -5.0f);
  EXPECT_EQ(h.nvhdr, 6);
  EXPECT_EQ(h.npts, 1000);
  EXPECT_EQ(h.iftype, 1);
  EXPECT_EQ(h.iztype, 11);
  EXPECT_EQ(h.leven, 1);
  const float* f = h.Floats();
  // The words skipped are delta, b, e and o, which SacNewHeader sets. A newly set default needs
  // its index added here, or this loop reports it.
  for (int k = 0; k < 70; ++k)
    if (k != 0 && k != 5 && k != 6 && k != 7) {
      EXPECT_EQ(f[k], -12345.0f) << "float word " << k;
    }
  const int32_t* iw = h.Ints();
  // The skipped integer words are nvhdr, npts, iftype, iztype and leven. Word k lies at byte 280 +
  // 4k, so npts, word 9, is at byte 316.
  for (int k = 0; k < 40; ++k)
    if (k != 6 && k != 9 && k != 15 && k != 17 && k != 35) {
      EXPECT_EQ(iw[k], -12345) << "int word " << k;
    }
  // Undefined texts are padded with blanks to the full field and not terminated, so the strings
  // are built with an explicit length.
  EXPECT_EQ(std::string(h.kstnm, 8), "-12345  ");
  EXPECT_EQ(std::string(h.kevnm, 16), "-12345          ");
  EXPECT_EQ(std::string(h.kinst, 8), "-12345  ");
}

TEST(SacHeader, WrittenFileHasThePublishedLayout) {
  TempDir dir;
  QZ_SacHeader h;
  SacNewHeader(&h, 0.025f, 3, 1.5f);
  h.stla = 35.5f;
  h.evdp = 12.0f;
  h.user0 = 4.5f;
  h.dist = 123.0f;
  h.cmpinc = 90.0f;
  h.nzyear = 2021;
  h.nzmsec = 250;
  SacSetText(h.kstnm, 8, "ABC");
  SacSetText(h.kevnm, 16, "EVENT1");
  SacSetText(h.kcmpnm, 8, "BHZ");
  SacSetText(h.knetwk, 8, "XX");
  SacSetText(h.kinst, 8, "STS2");
  const float data[3] = {1.0f, -2.0f, 3.0f};
  ASSERT_EQ(SacWriteFile((dir / "a.sac").c_str(), &h, data, 1.0f), 0);
  auto b = ReadBytes(dir / "a.sac");
  // The header takes 632 bytes, followed by three 4-byte samples with nothing between or after
  // them.
  ASSERT_EQ(b.size(), 632u + 12u);
  EXPECT_FLOAT_EQ(FloatAt(b, 0), 0.025f);    // delta
  EXPECT_FLOAT_EQ(FloatAt(b, 20), 1.5f);     // b
  EXPECT_FLOAT_EQ(FloatAt(b, 124), 35.5f);   // stla
  EXPECT_FLOAT_EQ(FloatAt(b, 152), 12.0f);   // evdp
  EXPECT_FLOAT_EQ(FloatAt(b, 160), 4.5f);    // user0
  EXPECT_FLOAT_EQ(FloatAt(b, 200), 123.0f);  // dist
  EXPECT_FLOAT_EQ(FloatAt(b, 232), 90.0f);   // cmpinc
  EXPECT_EQ(IntAt(b, 280), 2021);            // nzyear
  EXPECT_EQ(IntAt(b, 300), 250);             // nzmsec
  EXPECT_EQ(IntAt(b, 304), 6);               // nvhdr
  EXPECT_EQ(IntAt(b, 316), 3);               // npts
  EXPECT_EQ(IntAt(b, 340), 1);               // iftype
  EXPECT_EQ(IntAt(b, 348), 11);              // iztype
  EXPECT_EQ(IntAt(b, 420), 1);               // leven
  EXPECT_EQ(std::string((char*)&b[440], 8), "ABC     ");
  EXPECT_EQ(std::string((char*)&b[448], 16), "EVENT1          ");
  EXPECT_EQ(std::string((char*)&b[600], 8), "BHZ     ");
  EXPECT_EQ(std::string((char*)&b[608], 8), "XX      ");
  EXPECT_EQ(std::string((char*)&b[624], 8), "STS2    ");
  // The second sample follows the header and one float: 632 + 4 = 636.
  EXPECT_FLOAT_EQ(FloatAt(b, 636), -2.0f);
}

TEST(SacHeader, FieldTablePositionsMatchTheLayout) {
  QZ_SacHeader h;
  SacNewHeader(&h, 1, 1, 0);
  const char* base = reinterpret_cast<const char*>(&h);
  int named = 0;
  for (const QZ_SacField& f : SacFieldTable) {
    if (f.kind == 0) continue;
    ++named;
    std::string n = f.name;
    // Positions count from 1 within the block of their kind: floats, integers, then texts in
    // 8-byte slots. For cmpinc at position 59 this gives 4 * 58 = 232, for npts at position 10 it
    // gives 280 + 36 = 316. kevnm is 16 bytes long and so covers two slots.
    size_t off = f.kind == 1   ? 4 * (f.position - 1)
                 : f.kind == 2 ? 280 + 4 * (f.position - 1)
                               : 440 + 8 * (f.position - 1);
    if (n == "stla") {
      EXPECT_EQ(base + off, (const char*)&h.stla);
    }
    if (n == "cmpinc") {
      EXPECT_EQ(base + off, (const char*)&h.cmpinc);
    }
    if (n == "npts") {
      EXPECT_EQ(base + off, (const char*)&h.npts);
    }
    if (n == "leven") {
      EXPECT_EQ(base + off, (const char*)&h.leven);
    }
    if (n == "kcmpnm") {
      EXPECT_EQ(base + off, (const char*)h.kcmpnm);
    }
    if (n == "kevnm") {
      EXPECT_EQ(base + off, (const char*)h.kevnm);
    }
    if (n == "kinst") {
      EXPECT_EQ(base + off, (const char*)h.kinst);
    }
  }
  EXPECT_EQ(named, 64);
  // An entry of kind 0 right after the 64 named fields ends the table, so code walking it can stop
  // there without a count.
  EXPECT_EQ(SacFieldTable[64].kind, 0);
}

TEST(SacHeader, ReadFixesComponentAndOriginOnly) {
  TempDir dir;
  struct Case {
    const char* kcmpnm;
    float o;
    std::string wantCmp;
    // An undefined origin time becomes 0, while defined values stay, negative ones included. A
    // three-letter component gets a zero as its fourth byte; in BHZ1 that byte belongs to the
    // name, so the field keeps its blanks.
    float wantO;
  } cases[] = {{"BHZ", -12345.0f, "BHZ", 0.0f},
               {"BHZ1", -5.0f, "BHZ1", -5.0f},
               {"HHN", 30.0f, "HHN", 30.0f}};
  for (const Case& c : cases) {
    RawSac r = StationFile("XX", "ST", c.kcmpnm, 4, 0.01f);
    r.F(7, c.o);
    WriteRaw(dir / "c.sac", r, {1, 2, 3, 4});
    QZ_SacHeader h;
    float* d = SacReadFile((dir / "c.sac").c_str(), &h);
    ASSERT_NE(d, nullptr);
    // The field may fill all 8 bytes without a terminator, so strnlen bounds the read.
    EXPECT_EQ(std::string(h.kcmpnm, strnlen(h.kcmpnm, 8)).substr(0, c.wantCmp.size() == 3 ? 3 : 8),
              c.wantCmp.size() == 3 ? c.wantCmp : c.wantCmp + "    ");
    if (c.wantCmp.size() == 3) {
      EXPECT_EQ(h.kcmpnm[3], 0);
    }
    EXPECT_EQ(h.o, c.wantO);
    EXPECT_EQ(d[3], 4.0f);
    // SacReadFile hands the sample buffer to the caller, who releases it with free.
    std::free(d);
  }
}

// Byte order comes from the header itself: a big-endian file named without
// any hint reads correctly, and a little-endian file whose path says
// BIGENDIAN is not swapped.
TEST(SacHeader, ByteOrderIsDetectedFromTheHeader) {
  TempDir dir;
  for (bool big : {false, true}) {
    RawSac r = StationFile("XX", "ST", "BHZ", 3, 0.02f);
    if (big) r.SetBigEndian();
    std::string path = dir / (big ? "plain.sac" : "BIGENDIAN.sac");
    WriteRaw(path, r, {1.5f, -2.5f, 1e6f});
    QZ_SacHeader h;
    float* d = SacReadFile(path.c_str(), &h);
    ASSERT_NE(d, nullptr) << big;
    EXPECT_EQ(h.npts, 3);
    EXPECT_FLOAT_EQ(h.delta, 0.02f);
    EXPECT_EQ(h.nzyear, 2020);
    EXPECT_FLOAT_EQ(d[0], 1.5f);
    EXPECT_FLOAT_EQ(d[1], -2.5f);
    EXPECT_FLOAT_EQ(d[2], 1e6f);
    std::free(d);
    // Reading the header alone must detect the order as well. Read the wrong way round, an nvhdr
    // of 6 would come out as 100663296.
    ASSERT_EQ(SacReadHeader(path.c_str(), &h), 1);
    EXPECT_EQ(h.nvhdr, 6);
  }
}

TEST(SacHeader, ShortOrCorruptFilesAreRefused) {
  TempDir dir;
  RawSac r = StationFile("XX", "ST", "BHZ", 2000, 0.01f);
  WriteRaw(dir / "short.sac", r, std::vector<float>(500, 1.0f));
  QZ_SacHeader h;
  // The header announces 2000 samples, but 500 follow. The reader returns null rather than a
  // partly filled buffer.
  EXPECT_EQ(SacReadFile((dir / "short.sac").c_str(), &h), nullptr);
  // Integer word 9 is npts. A negative count has to be refused before it is used to size a buffer.
  r.I(9, -7);
  WriteRaw(dir / "neg.sac", r, {});
  EXPECT_EQ(SacReadFile((dir / "neg.sac").c_str(), &h), nullptr);
  std::FILE* f = std::fopen((dir / "tiny.sac").c_str(), "wb");
  std::fwrite("abc", 1, 3, f);
  std::fclose(f);
  EXPECT_EQ(SacReadFile((dir / "tiny.sac").c_str(), &h), nullptr);
  // SacReadHeader signals failure with 0, while the readers that return samples use a null
  // pointer.
  EXPECT_EQ(SacReadHeader((dir / "tiny.sac").c_str(), &h), 0);
  EXPECT_EQ(SacReadFileAsDouble((dir / "missing.sac").c_str(), &h), nullptr);
}

TEST(SacHeader, WriteScalesACopyAndReportsFailures) {
  TempDir dir;
  QZ_SacHeader h;
  SacNewHeader(&h, 0.1f, 3, 0.0f);
  float data[3] = {1.0f, 2.0f, -3.0f};
  ASSERT_EQ(SacWriteFile((dir / "s.sac").c_str(), &h, data, 1e7f), 0);
  // The scale applies to what is written; the caller's array keeps its values.
  EXPECT_EQ(data[1], 2.0f);
  QZ_SacHeader back;
  double* d = SacReadFileAsDouble((dir / "s.sac").c_str(), &back);
  ASSERT_NE(d, nullptr);
  // 2e7 and 3e7 are even numbers below 2^25, which a float holds exactly, so the widened doubles
  // can be compared without a wider tolerance.
  EXPECT_DOUBLE_EQ(d[1], 2e7);
  EXPECT_DOUBLE_EQ(d[2], -3e7);
  std::free(d);

  testing::internal::CaptureStderr();
  std::string bad = dir / "no/such/folder/x.sac";
  // The writers return 0 for success and -1 for failure, the reverse sense of SacReadHeader, and
  // name the path on stderr.
  EXPECT_EQ(SacWriteFile(bad.c_str(), &h, data, 1.0f), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error in opening file for writing " + bad), std::string::npos);

  const double dd[3] = {0.5, 1.5, 2.5};
  ASSERT_EQ(SacWriteFileFromDouble((dir / "d.sac").c_str(), &h, dd, 2.0f), 0);
  float* f = SacReadFile((dir / "d.sac").c_str(), &back);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f[2], 5.0f);
  std::free(f);
}

TEST(SacHeader, XyFilesCarryTwiceTheSamples) {
  TempDir dir;
  QZ_SacHeader h;
  SacNewHeader(&h, 1.0f, 4, 0.0f);
  // File type 4 with leven 0 marks XY data. The writer then puts out 2 * npts floats, although the
  // caller passes npts of them: 8 values or 32 bytes for 4 samples.
  h.iftype = 4;
  h.leven = 0;
  float y[4] = {1, 2, 3, 4};
  ASSERT_EQ(SacWriteFile((dir / "xy.sac").c_str(), &h, y, 1.0f), 0);
  auto b = ReadBytes(dir / "xy.sac");
  EXPECT_EQ(b.size(), 632u + 8u * 4u);
  QZ_SacHeader back;
  float* d = SacReadFile((dir / "xy.sac").c_str(), &back);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(back.iftype, 4);
  EXPECT_EQ(back.leven, 0);
  // The caller's values form the first half of the data, so index 3 is still the last of them.
  EXPECT_EQ(d[3], 4.0f);
  std::free(d);
}

// Geocentric colatitude on a meridian and exact values on the equator.
TEST(SacHeader, DistanceAndAzimuth) {
  float arc, dist, az, baz;
  // Station (point 1) due north of the event (point 2) on one meridian.
  SacDistAz(45.0f, 10.0f, 0.0f, 10.0f, &arc, &dist, &az, &baz);
  // Geographic latitude is turned into geocentric latitude before the arc is measured, which makes
  // 45 degrees slightly smaller. On the equator both agree, so the cases below need no such step.
  double geocentric45 = std::atan(0.99330524 * std::tan(45.0 * M_PI / 180)) * 180 / M_PI;
  EXPECT_NEAR(arc, geocentric45, 1e-4);  // 44.8076 degrees
  EXPECT_NEAR(dist, geocentric45 * M_PI / 180 * 6371.0, 0.05);
  EXPECT_NEAR(az, 0.0, 1e-3);     // at the event, toward the station
  EXPECT_NEAR(baz, 180.0, 1e-3);  // at the station, toward the event
  // A long path along the equator: 120 degrees, 13343.4 km on the 6371 km sphere.
  SacDistAz(0.0f, 120.0f, 0.0f, 0.0f, &arc, &dist, &az, &baz);
  EXPECT_NEAR(arc, 120.0, 1e-3);
  EXPECT_NEAR(dist, 13343.4, 0.5);
  EXPECT_NEAR(az, 90.0, 1e-3);
  EXPECT_NEAR(baz, 270.0, 1e-3);
  // West across the date line: event at 170E, station at 170W (20 degrees east).
  SacDistAz(0.0f, -170.0f, 0.0f, 170.0f, &arc, &dist, &az, &baz);
  EXPECT_NEAR(arc, 20.0, 1e-3);
  EXPECT_NEAR(az, 90.0, 1e-3);
  SacDistAz(20.0f, 30.0f, 20.0f, 30.0f, &arc, &dist, &az, &baz);
  // Coinciding points must give exactly 0, not a rounding remnant or NaN. The azimuths have no
  // meaning there and are not checked.
  EXPECT_EQ(arc, 0.0f);
  EXPECT_EQ(dist, 0.0f);
}

TEST(SacHeader, PreparationFillsUndefinedGeometryOnly) {
  RawSac r = StationFile("XX  ", "ST ,", "BHZ", 0, 0.01f);
  QZ_SacHeader h;
  // The raw record is copied over the struct byte for byte, so the struct must match the 632-byte
  // layout without padding.
  std::memcpy(&h, r.bytes, 632);
  h.dist = -12345.0f;
  h.az = -12345.0f;
  h.stdp = -3.0f;
  h.idep = -12345;
  h.nzyear = 99;
  // The header is changed in place, while unit, factor and calendar date come back in the result.
  // Trailing blanks and commas are cut from the codes, so "ST ," becomes "ST", and a negative stdp
  // becomes 0.
  QZ_SacPrepared p = PrepareSacHeader(&h, false);
  EXPECT_NEAR(h.dist, 111.2, 0.5);  // one degree of (geocentric) latitude
  EXPECT_NEAR(h.az, 0.0, 1e-3);
  EXPECT_EQ(h.baz, -12345.0f);
  EXPECT_EQ(h.stdp, 0.0f);
  EXPECT_EQ(h.idep, 7);
  EXPECT_EQ(p.unit, "mm/s");
  EXPECT_DOUBLE_EQ(p.amplitudeFactor, 1e-6);
  EXPECT_STREQ(h.knetwk, "XX");
  EXPECT_STREQ(h.kstnm, "ST");
  // A two-digit year is taken as 19xx in the result: 99 gives 1999.
  EXPECT_EQ(p.year, 1999);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 14);
  EXPECT_DOUBLE_EQ(p.second, 30.5);

  // A B or S component name turns idep 5 into velocity; another keeps it.
  std::memcpy(&h, r.bytes, 632);
  SacSetText(h.kcmpnm, 8, "UD");
  h.dist = 100.0f;
  h.idep = 5;
  p = PrepareSacHeader(&h, false);
  EXPECT_EQ(h.dist, 100.0f);
  EXPECT_EQ(p.unit, "dyne*cm");
  EXPECT_DOUBLE_EQ(p.amplitudeFactor, 1.0);
  EXPECT_STREQ(SacUnitText(50), "V");
  EXPECT_STREQ(SacUnitText(50, true), "uV");
  // A code without a known unit gives "?", not a null pointer, so the result can be used as text.
  EXPECT_STREQ(SacUnitText(99), "?");
}
