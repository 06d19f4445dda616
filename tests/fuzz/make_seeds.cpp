// Writes the seed files of the fuzz targets with the project's own writers:
//   make_seeds <corpus folder>
// The files are small and committed; run again after a writer changes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataVar.h"
#include "core/LemFile.h"
#include "core/MultiVar.h"
#include "core/Solver.h"
#include "earth/LayeredEarth.h"
#include "platform/Dib.h"
#include "platform/FileHandOver.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

std::string Seed(const char* reader, const char* name) {
  fs::create_directories(root / reader);
  return (root / reader / name).string();
}

void Bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

QZ_SacHeader Header(int npts, float delta) {
  QZ_SacHeader h;
  SacNewHeader(&h, delta, npts, 0.0f);
  h.nzyear = 2020, h.nzjday = 61, h.nzhour = 11, h.nzmin = 59, h.nzsec = 30, h.nzmsec = 250;
  h.t1 = 12.5f, h.t2 = 20.0f, h.user1 = 3.0f, h.user2 = 25.0f;
  h.stla = 35.0f, h.stlo = 135.0f, h.evla = 34.0f, h.evlo = 136.0f, h.evdp = 10.0f;
  h.idep = 7;
  SacSetText(h.kstnm, 8, "STA1");
  SacSetText(h.knetwk, 8, "XX");
  SacSetText(h.kcmpnm, 8, "BHZ");
  return h;
}

void SacSeeds() {
  std::vector<float> x(200);
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.1f * i);
  for (const char* reader : {"sac", "sac_list"}) {
    QZ_SacHeader h = Header(200, 0.5f);
    SacWriteFile(Seed(reader, "wave.sac").c_str(), &h, x.data(), 1.0f);
    QZ_SacHeader s = Header(16, 0.01f);
    s.nzyear = 1999;
    SacWriteFile(Seed(reader, "short.sac").c_str(), &s, x.data(), 1.0f);
  }
  // A big-endian copy.
  {
    QZ_SacHeader h = Header(8, 1.0f);
    std::string b(reinterpret_cast<const char*>(&h), sizeof h);
    SacSwapHeader(reinterpret_cast<QZ_SacHeader*>(b.data()));
    std::vector<float> y(x.begin(), x.begin() + 8);
    SacSwapSamples(y.data(), y.size());
    b.append(reinterpret_cast<const char*>(y.data()), 32);
    Bytes(Seed("sac", "big.sac"), b);
  }
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(3);
  const float deltas[3] = {0.01f, 0.02f, 0.01f};
  const char* comps[3] = {"BHE", "BHN", "BHZ"};
  for (int i = 0; i < 3; ++i) {
    set.sacHeaders[i] = Header(32, deltas[i]);
    SacSetText(set.sacHeaders[i].kcmpnm, 8, comps[i]);
    set.sacData[i] = static_cast<float*>(std::calloc(32, sizeof(float)));
    for (int k = 0; k < 32; ++k) set.sacData[i][k] = x[k] * (i + 1);
  }
  set.WriteSacsFile(Seed("sacs", "three.sacs"));
  // The same three traces as SEG-2 files of 16-bit, 32-bit and float samples.
  QZ_WaveDataSAC_Ex traces;
  traces.ReadFile(Seed("sacs", "three.sacs"), 1);
  for (int format : {1, 2, 4})
    traces.WriteSeg2File(Seed("seg2", ("three" + std::to_string(format) + ".sg2").c_str()), 0, 32,
                         format);
}

void LemSeeds() {
  std::vector<double> rows[3];
  double* ptr[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) rows[i].push_back(10 * i + j + 0.5);
    ptr[i] = rows[i].data();
  }
  QZ_Var2D var;
  var.Attach("Slip", "m", ptr, nullptr, 3, 2, 0, 0, 0, 1.0, 0, 0);
  var.SaveLem(Seed("lem", "grid4.lem").c_str(), 0, 10, 0, 5, "Time(year)", 2.5, "", 4);
  var.SaveLem(Seed("lem", "grid2.lem").c_str(), 0, 10, 0, 5, "", 0, "", 2);
  // Run-length: 4 x 2 values of width 2 as (value, count) pairs.
  QZ_LemHeader h;
  h.valueBytes = 2;
  h.nx = 4, h.ny = 2;
  h.runLength = 1;
  unsigned char head[QZ_LemHeader::kSize];
  h.Encode(head);
  std::string b(reinterpret_cast<const char*>(head), sizeof head);
  const int16_t pairs[4] = {7, 5, 9, 3};
  b.append(reinterpret_cast<const char*>(pairs), sizeof pairs);
  Bytes(Seed("lem", "runs.lem"), b);
}

void TableSeeds() {
  QZ_MultiVarObj t;
  t.Allocate(3, 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) t.GetColumns()[c][r] = r * 0.5 + c;
  t.columnCount = 3;
  t.dataRowCount = 5;
  const char* names[3] = {"Time", "Ux", "Uy"};
  for (int c = 0; c < 3; ++c) t.GetVariables()[c].Set(5, 0, 3, names[c], "m", c == 0 ? 1 : 2);
  t.header[0] = "Seed table";
  t.SavePSData(Seed("psdata", "table.dat").c_str());
}

void ModelSeeds() {
  QZ_Earth_LayEHS m(3e10, 3e10);
  m.SetModelFourLayer();
  m.WriteModelFile(Seed("layered", "four.vel"));
  m.SetModelIasp91();
  m.WriteModelFile(Seed("layered", "iasp91.vel"));
}

// Little-endian records of the Green-table programs, with or without
// length markers.
struct Records {
  bool markers;
  std::string bytes, rec;
  void I(int32_t v) { rec.append(reinterpret_cast<const char*>(&v), 4); }
  void F(float v) { rec.append(reinterpret_cast<const char*>(&v), 4); }
  void D(double v) { rec.append(reinterpret_cast<const char*>(&v), 8); }
  void End() {
    const int32_t n = static_cast<int32_t>(rec.size());
    if (markers) bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes += rec;
    if (markers) bytes.append(reinterpret_cast<const char*>(&n), 4);
    rec.clear();
  }
};

void GreenSeeds() {
  for (bool markers : {false, true}) {
    Records w{markers, {}, {}};
    const int nr = 4, ns = 2, no = 1;
    w.I(1), w.I(nr), w.D(0), w.D(30), w.I(ns), w.D(4), w.D(12), w.I(no), w.D(0), w.D(0);
    w.End();
    w.D(100), w.D(6), w.D(3.5), w.D(2.7);
    w.End();
    w.D(0), w.D(3e10), w.D(3e10), w.D(2700);
    w.End();
    for (int g = 0; g < 27; ++g)
      for (int s = 0; s < ns; ++s) {
        for (int i = 0; i < nr; ++i) w.D(1e-3 * (g + 1) / (i + 1));
        w.End();
      }
    Bytes(Seed("greentables", markers ? "marked.all" : "plain.all"), w.bytes);
  }
  for (bool markers : {false, true}) {
    Records w{markers, {}, {}};
    const int nr = 4, ns = 2, no = 1, nt = 3;
    w.I(1), w.I(nr), w.D(0), w.D(30), w.D(1.0), w.I(ns), w.D(4), w.D(12), w.I(no), w.D(0), w.D(0),
        w.I(nt), w.D(3.15e7);
    w.End();
    w.D(100), w.D(6), w.D(3.5), w.D(2.7), w.D(0), w.D(1e19), w.D(1);
    w.End();
    for (int o = 0; o < no; ++o) {
      w.D(0), w.D(3e10), w.D(3e10), w.D(2700), w.D(0), w.D(0), w.D(0);
      w.End();
      for (int s = 0; s < ns; ++s) {
        w.I(s);
        w.D(4 + 8 * s), w.D(3e10), w.D(3e10), w.D(2700), w.D(0), w.D(0), w.D(0);
        w.End();
        for (int k = 0; k < 34; ++k) {
          for (int i = 0; i < nr; ++i) w.D(1e-3 * (k + 1) / (i + 1));
          w.End();
          for (int i = 0; i < nr; ++i) w.I(-3);
          w.End();
          for (int t = 1; t < nt; ++t) {
            for (int i = 0; i < nr; ++i) w.I(5 * t);
            w.End();
          }
        }
      }
    }
    Bytes(Seed("visco", markers ? "marked.vis" : "plain.vis"), w.bytes);
  }
}

void SolverSeeds() {
  QZ_Running run;
  QZ_Solution s(&run);
  s.AllocateOutputs(2, 3, 1);
  for (int k = 0; k < 3; ++k) {
    QZ_SolutionSnapshot* p = s.NewSnapshot();
    p->time = k;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 3; ++j) p->values[i][j] = 10.0f * k + j;
    p->extra[0] = 0.5f * k;
  }
  s.SaveSnapshots(Seed("solver_history", "three.his").c_str(), 1, 0);
}

void PlatformSeeds() {
  for (int bits : {8, 24, 32}) {
    platform::Dib d = platform::Dib::Create(5, 3, bits);
    d.SetPixel(1, 1, 0x00336699);
    const std::vector<uint8_t> file = d.ToBmpFile();
    Bytes(Seed("bmp", ("image" + std::to_string(bits) + ".bmp").c_str()),
          std::string(file.begin(), file.end()));
    Bytes(Seed("bmp", ("packed" + std::to_string(bits) + ".dib").c_str()),
          std::string(d.Packed().begin(), d.Packed().end()));
  }
  Bytes(Seed("handover", "path.bin"),
        platform::EncodeHandOver(platform::kHandOverPathTag, "/home/user/mesh.xml"));
  Bytes(Seed("handover", "empty.bin"), platform::EncodeHandOver(7, ""));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  root = argv[1];
  SacSeeds();
  LemSeeds();
  TableSeeds();
  ModelSeeds();
  GreenSeeds();
  SolverSeeds();
  PlatformSeeds();
  return 0;
}
