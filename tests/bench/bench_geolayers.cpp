// Geological layers: reading a MIF of one million vertices beside a bare
// line split and number parse of the same file (the machine's limit for the
// text), a translucent 8000 x 8000 picture beside QPainter, and the BIC scan of a fault zone's
// width and centre over rivers of 500 to 10 000 points; a line graph (DLG)
// of 100 000 nodes whose areas (each with an island) are filled with the
// legend's pattern tiles beside the same areas with solid brushes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/MultiVar.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapImg.h"
#include "maplayers/GmapMif.h"
#include "maplayers/ImgObj.h"
#include "platform/DC.h"
#include "maplayers/GmapRiverSys.h"
#include "mapapp/GmapImgDlg.h"
#include "platform/MessageRecorder.h"

namespace {

// Each benchmark builds its own input, runs a layer class on it and publishes the results as
// counters, in most cases with the time of a plain peer from the same run. Text inputs are written
// to a temporary folder and handed over by path. The MIF file and the large picture live in
// function statics, so they are made once, on first use. Set-up stays outside the measured loops,
// and one-off costs such as a first drawing are reported or spent separately. The application
// object has to exist before the benchmarks run, and the temporary files are removed at the end.
constexpr int kGeoLines = 1000, kGeoPerLine = 1000;  // 1 M vertices

// An unset or empty TMPDIR falls back to /tmp, so the result is a full path in either case.
std::string GeoTemp(const std::string& name) {
  const char* t = std::getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/" + name;
}

// The static is initialised by the lambda on the first call, which writes the file; later calls
// only return the path.
const std::string& GeoMifFile() {
  static const std::string path = [] {
    const std::string p = GeoTemp("bench_geolayers.mif");
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fprintf(f,
                 "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                 "CoordSys Earth Projection 1, 0\nColumns 1\n  Name Char(20)\nData\n");
    // Each line lies 0.001 degree north of the last, and its zigzag rises at most 0.0006 (i % 7 =
    // 6), so neighbouring lines do not touch.
    for (int l = 0; l < kGeoLines; ++l) {
      // The count must equal the number of vertex rows written after it.
      std::fprintf(f, "Pline %d\n", kGeoPerLine);
      for (int i = 0; i < kGeoPerLine; ++i)
        std::fprintf(f, "%.6f %.6f\n", 139.0 + 0.001 * i, 35.0 + 0.001 * l + 0.0001 * (i % 7));
      std::fprintf(f, "    Pen (1,2,255)\n");
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

double GeoSeconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The peer: the whole file read, split at line ends, two numbers parsed
// from every line that starts with a digit.
double GeoBareParse(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  double sum = 0;
  const char* p = text.c_str();
  while (*p) {
    const char* e = std::strchr(p, '\n');
    // A last line without a line end stops at the terminating zero.
    if (!e) e = p + std::strlen(p);
    // Header rows, "Pline" rows and the indented Pen rows do not start with a digit, so just the
    // vertex rows reach strtod.
    if (*p >= '0' && *p <= '9') {
      char* q;
      const double x = std::strtod(p, &q);
      // Parsing resumes where the first number stopped; strtod skips the blank between the two.
      const double y = std::strtod(q, nullptr);
      sum += x + y;
    }
    // At the end of the text p stays on the terminating zero, which ends the loop.
    p = *e ? e + 1 : e;
  }
  return sum;
}

// Both sides are timed in turn within each pass, so a change in machine load touches both. The
// layer is constructed inside its timed part, but it is destroyed at the end of the pass, after
// both sums are taken.
void BM_MifReadVsBareParse(benchmark::State& state) {
  const std::string& path = GeoMifFile();
  double mif = 0, bare = 0;
  int symbols = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    QZ_GmapMif layer(path);
    layer.ReadFile(0);
    symbols = layer.GetSymbolCount();
    mif += GeoSeconds(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(GeoBareParse(path));
    bare += GeoSeconds(t0);
  }
  state.counters["mif_ms"] = 1000 * mif / double(state.iterations());
  state.counters["bare_ms"] = 1000 * bare / double(state.iterations());
  state.counters["ratio"] = mif / bare;
  state.counters["lines"] = symbols;
}
BENCHMARK(BM_MifReadVsBareParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// A channel offset by 120 m across a 200 m zone, state.range(0) points over
// 10 km (the grid of widths and centres grows with the point density).
void BM_RiverBicWidthAndCentre(benchmark::State& state) {
  const int points = int(state.range(0));
  const std::string path = GeoTemp("bench_geolayers_river.txt");
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f,
                 "# river\n<fault width=400 shift=0 p0_lo=139.5 p0_la=35.5 pd_lo=139.5 "
                 "pd_la=35.45>\nX_COORD Y_COORD Z\n");
    for (int i = 0; i < points; ++i) {
      // D runs from -5000 up to just short of 5000: 500 points are 20 m apart and end at 4980.
      const double D = -5000 + i * 10000.0 / points;
      // A gentle 30 m cosine bend plus a linear ramp: the ramp gives 0 up to D = -100, 60 at D = 0
      // and 120 from D = 100 on.
      const double R =
          30 * std::cos(2 * M_PI * D / 20000) + 120 * std::clamp((D + 100) / 200, 0.0, 1.0);
      // Metres become degrees at 100 000 per degree, and latitude falls as D grows: D = 5000 lands
      // on 35.45, the pd_la of the header. Z drops from 1500 to about 500 on the way.
      std::fprintf(f, "%.8f %.8f %.2f\n", 139.5 + R / 100000, 35.5 - D / 100000, 1000 - D / 10);
    }
    std::fclose(f);
  }
  QZ_GeoProj proj(139.5, 35.5);
  proj.SetRegion(139, 140, 35, 36, 0, 0);
  QZ_GmapRiverSys layer(path);
  // Reading comes before the loop, so the loop measures the scan alone.
  layer.ReadFile(0);
  layer.header.rows[QZ_GmapRiverSys::kRowBic].value = 3;  // BIC(W, D0)
  int rows = 0;
  for (auto _ : state) {
    // A fresh table for each pass, so the row count belongs to that pass.
    QZ_MultiVarObj t;
    layer.RunOption(&proj, 12, &t);
    rows = t.dataRowCount;
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_RiverBicWidthAndCentre)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// An 8000 x 8000 picture at opacity 0.5 drawn into a 2000 x 2000 map, beside
// QPainter drawing the same picture at the same opacity and size.
const QImage& GeoBigPicture() {
  // Four bytes per pixel make this 256 MB, held until the program ends; both picture benchmarks
  // share it.
  static const QImage picture = [] {
    QImage p(8000, 8000, QImage::Format_RGB32);
    for (int y = 0; y < 8000; ++y) {
      auto* line = reinterpret_cast<QRgb*>(p.scanLine(y));
      // The three different moduli keep the channels within a byte (at most 250, 240 and 238) and
      // out of step with each other.
      for (int x = 0; x < 8000; ++x) line[x] = qRgb(x % 251, y % 241, (x + y) % 239);
    }
    return p;
  }();
  return picture;
}

// The order matters: first drawing, drawing after an opacity change, then the repeated drawings,
// and last the peer. The first two are single measurements that would be lost in the mean of the
// loop.
void BM_TranslucentPicture(benchmark::State& state) {
  QZ_GmapImg layer("");
  QZ_ImgObjBmp* o = layer.AddImage("big.tif", 8000, 8000, 139, 36, 141, 34);
  o->SetPicture(0, GeoBigPicture());
  // The option is written straight into its row, so OnOptionChanged must follow to tell the layer;
  // the same pair comes with each later change.
  layer.header.rows[QZ_GmapImg::kRowOpacity].value = 0.5;
  layer.OnOptionChanged(QZ_GmapImg::kRowOpacity);
  QZ_GeoProj proj(140, 35);
  proj.SetRegion(139, 141, 34, 36, 0, 0);
  QImage image(2000, 2000, QImage::Format_RGB32);
  const float scale = 2000.0f / 230000.0f;
  // The first drawing blends the picture once (kept for the next ones).
  const auto t0 = std::chrono::steady_clock::now();
  {
    // The inner block destroys the DC before the clock is read, so finishing the drawing is part
    // of the time.
    platform::DC dc(&image);
    layer.Draw(dc, 1000, 1000, &proj, scale);
    dc.Close();
  }
  state.counters["first_ms"] = 1000 * GeoSeconds(t0);
  // A new opacity blends the shown part again.
  layer.header.rows[QZ_GmapImg::kRowOpacity].value = 0.6;
  layer.OnOptionChanged(QZ_GmapImg::kRowOpacity);
  const auto t1 = std::chrono::steady_clock::now();
  {
    platform::DC dc(&image);
    layer.Draw(dc, 1000, 1000, &proj, scale);
    dc.Close();
  }
  state.counters["reblend_ms"] = 1000 * GeoSeconds(t1);
  // Back to the opacity the peer paints with; otherwise the ratio would compare two different
  // blends.
  layer.header.rows[QZ_GmapImg::kRowOpacity].value = 0.5;
  layer.OnOptionChanged(QZ_GmapImg::kRowOpacity);
  int drawn = 0;
  double ours = 0;
  for (auto _ : state) {
    const auto t = std::chrono::steady_clock::now();
    image.fill(Qt::white);
    platform::DC dc(&image);
    drawn = layer.Draw(dc, 1000, 1000, &proj, scale);
    dc.Close();
    ours += GeoSeconds(t);
  }
  // The peer in the same run: QPainter drawing the picture at opacity 0.5.
  const int rounds = int(state.iterations());
  double peer = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto t = std::chrono::steady_clock::now();
    // Clearing the image is timed here because it is timed in the layer's loop as well.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setOpacity(0.5);
    // Without smoothing, QPainter picks single source pixels, here one in four in each direction
    // (8000 to 2000).
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, 2000, 2000), GeoBigPicture());
    p.end();
    peer += GeoSeconds(t);
  }
  state.counters["drawn"] = drawn;
  state.counters["peer_ms"] = 1000 * peer / rounds;
  state.counters["ratio"] = ours / peer;
  // One drawing is set against the mean of the peer's rounds, both in milliseconds.
  state.counters["first_ratio"] = state.counters["first_ms"] / (1000 * peer / rounds);
  state.counters["reblend_ratio"] = state.counters["reblend_ms"] / (1000 * peer / rounds);
}
BENCHMARK(BM_TranslucentPicture)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QPainterDrawImagePeer(benchmark::State& state) {
  // Fetched before the loop, so building the picture is not measured when this benchmark runs
  // alone.
  const QImage& picture = GeoBigPicture();
  QImage image(2000, 2000, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setOpacity(0.5);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(0, 0, 2000, 2000), picture);
  }
}
BENCHMARK(BM_QPainterDrawImagePeer)->Unit(benchmark::kMillisecond)->Iterations(10);

// 40 x 25 cells, each an area with a 50-point outline and an island of 50
// points (100 000 nodes), in the file units 0..5000 of a geographic sheet
// over 139..139.5 E, 35..35.5 N; the legend with or without patterns.
std::string GeoDlgFile(bool patterns) {
  // Separate names let both variants exist side by side, each with its own legend; the geometry is
  // the same.
  const std::string dlg = GeoTemp(patterns ? "bench_geodlg_p.dlg" : "bench_geodlg_s.dlg");
  const int cols = 40, rows = 25, cells = cols * rows, per = 50;
  std::string t;
  // Forces each record to exactly 80 characters: short ones are padded with blanks, longer ones
  // would be cut.
  auto line80 = [&t](std::string l) {
    l.resize(80, ' ');
    t += l + "\n";
  };
  line80("USGS-NMD  DLG DATA - OPTIONAL FORMAT - LUNAVEX BENCH");
  line80("BENCH CELLS, GEOGRAPHIC                           1999    1:100000");
  line80("MADE BY THE BENCHMARK");
  line80("     3     0     0     4 0.100000000000D+01     4     0     4     1");
  line80(" 0.637813700000000D+07 0.000000000000000D+00 0.000000000000000D+00");
  line80(" 0.000000000000000D+00 0.139250000000000D+09 0.352500000000000D+08");
  for (int i = 0; i < 4; ++i)
    line80(" 0.000000000000000D+00 0.000000000000000D+00 0.000000000000000D+00");
  // The four corners tie file units to degrees: 5000 units span 0.5 degree, so one unit is 0.0001
  // degree.
  line80("SW       35.000000      139.000000            0.00            0.00");
  line80("NW       35.500000      139.000000            0.00         5000.00");
  line80("NE       35.500000      139.500000         5000.00         5000.00");
  line80("SE       35.000000      139.500000         5000.00            0.00");
  char b[160];
  // The counts must match the records below: 2001 areas (area 1 plus two per cell) and 2000 lines
  // (two per cell).
  std::snprintf(b, sizeof b, "HYDROGRAPHY         0010     0     0 010%6d%6d 010%6d%6d",
                2 * cells + 1, 2 * cells + 1, 2 * cells, 2 * cells);
  line80(b);
  line80("A    1        0.00        0.00     0     1     0     0     0     0");
  line80("    -1");
  for (int c = 0; c < cells; ++c) {
    std::snprintf(b, sizeof b, "A%5d        0.00        0.00     0     3     0     1     0     1",
                  2 + 2 * c);
    line80(b);
    // The cell's boundary is its outline, a 0 as separator, then the island ring with a minus sign
    // because it is followed backwards: 1, 0, -2 for cell 0.
    std::snprintf(b, sizeof b, "%6d     0%6d", 1 + 2 * c, -(2 + 2 * c));
    line80(b);
    // The 10 here and the 20 of the island are the numbers of the two legend rows written below.
    line80("    10    50");
    std::snprintf(b, sizeof b, "A%5d        0.00        0.00     0     1     0     1     0     0",
                  3 + 2 * c);
    line80(b);
    std::snprintf(b, sizeof b, "%6d", 2 + 2 * c);
    line80(b);
    line80("    20    50");
  }
  const double w = 5000.0 / cols, h = 5000.0 / rows;
  for (int c = 0; c < cells; ++c) {
    // Cells are 125 by 200 units and fill row by row: c = 41 is column 1, row 1, with its corner
    // at (125, 200).
    const double x0 = (c % cols) * w, y0 = (c / cols) * h;
    for (int ring = 0; ring < 2; ++ring) {
      // The island keeps the middle 40 percent in each direction: in cell 0 it runs from 37.5 to
      // 87.5 and from 60 to 140.
      const double inset = ring == 0 ? 0.0 : 0.3;
      const double ax = x0 + inset * w, ay = y0 + inset * h;
      const double bw = w * (1 - 2 * inset), bh = h * (1 - 2 * inset);
      // Rings run anticlockwise, so the left area is the inside. To the right lies area 1 for an
      // outline and the enclosing cell for an island.
      std::snprintf(b, sizeof b, "L%5d     0     0%6d%6d                 %d     0     0",
                    1 + 2 * c + ring, 2 + 2 * c + ring, ring == 0 ? 1 : 2 + 2 * c, per);
      line80(b);
      std::string row;
      for (int k = 0; k < per; ++k) {
        // Around the rectangle, the last point on the first.
        const double u = 4.0 * k / (per - 1);
        double x, y;
        // The whole part of u picks the side and the rest the place along it. The last point has u
        // = 4, which takes the final branch and lands on the start, closing the ring.
        if (u < 1)
          x = ax + u * bw, y = ay;
        else if (u < 2)
          x = ax + bw, y = ay + (u - 1) * bh;
        else if (u < 3)
          x = ax + bw - (u - 2) * bw, y = ay + bh;
        else
          x = ax, y = ay + bh - (u - 3) * bh;
        char xy[40];
        std::snprintf(xy, sizeof xy, "%12.2f%12.2f", x, y);
        row += xy;
        // Three points of 24 characters fit one record; 50 points give 16 full records and a last
        // one with two.
        if (k % 3 == 2 || k == per - 1) {
          line80(row);
          row.clear();
        }
      }
    }
  }
  std::FILE* f = std::fopen(dlg.c_str(), "w");
  std::fwrite(t.data(), 1, t.size(), f);
  std::fclose(f);
  // A binary copy left by an earlier run is deleted, so the new text is what gets read.
  std::remove((dlg.substr(0, dlg.size() - 3) + "dlb").c_str());
  // The PATERN row is the sole difference between the two legends.
  std::string pal = patterns ? "Bench legend\nPATERN=bench_geodlg.ptn\n" : "Bench legend\n";
  pal +=
      "No\tR\tG\tB\tUnit\tNote\n0010\t000\t000\t255\tCell\tcell\n"
      "0020\t000\t160\t000\tIsland\tisland\n";
  f = std::fopen((dlg.substr(0, dlg.size() - 3) + "pal").c_str(), "w");
  std::fwrite(pal.data(), 1, pal.size(), f);
  std::fclose(f);
  std::string ptn = "Pattern file\n2 8\n";
  for (int e = 0; e < 2; ++e) {
    ptn += std::to_string(e) + "\n 01234567\n";
    for (int y = 0; y < 8; ++y) {
      ptn += char('0' + y);
      // Marks one diagonal of the tile, one cell in each row; the second pattern is shifted by
      // four, so its row 0 has the mark at x = 4 instead of 0.
      for (int x = 0; x < 8; ++x) ptn += (x + y + 4 * e) % 8 == 0 ? '1' : '-';
      ptn += '\n';
    }
  }
  f = std::fopen(GeoTemp("bench_geodlg.ptn").c_str(), "w");
  std::fwrite(ptn.data(), 1, ptn.size(), f);
  std::fclose(f);
  return dlg;
}

// Returns the mean seconds per drawing, so rounds must be at least 1. Clearing the image is left
// out of the time.
double GeoDlgDraw(QZ_GmapImg_DLG& layer, QImage& image, int rounds) {
  QZ_GeoProj p(139.25, 35.25);
  // The region reaches 0.01 degree beyond the sheet on each side, so the outer cells are wholly
  // inside it.
  p.SetRegion(138.99, 139.51, 34.99, 35.51, 0, 0);
  double total = 0;
  for (int i = 0; i < rounds; ++i) {
    image.fill(Qt::white);
    const auto t = std::chrono::steady_clock::now();
    platform::DC dc(&image);
    layer.Draw(dc, 300, 995, &p, float(990.0 / 50000));
    dc.Close();
    total += GeoSeconds(t);
  }
  return total / rounds;
}

void BM_DlgPatternedAreas(benchmark::State& state) {
  platform::MessageRecorder quiet;
  QZ_GmapImg_DLG patterned(GeoDlgFile(true)), solid(GeoDlgFile(false));
  patterned.LoadLayerPalette();
  solid.LoadLayerPalette();
  QImage image(1600, 1000, QImage::Format_RGB32);
  // The first drawings read the files (and write their binary copies).
  GeoDlgDraw(patterned, image, 1);
  // Spent before any timing counts, so neither side's figure includes reading its file.
  GeoDlgDraw(solid, image, 1);
  double ours = 0;
  for (auto _ : state) ours += GeoDlgDraw(patterned, image, 1);
  ours /= double(state.iterations());
  // What the areas cover: blue cells (with ink), green islands.
  int cells = 0, islands = 0;
  // The pixels must be counted before the solid layer is drawn, since it reuses this image.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // White paper fails both tests on its red of 255; the legend's blue (0, 0, 255) meets the
      // first and its green (0, 160, 0) the second.
      if (qBlue(c) > 200 && qRed(c) < 50) ++cells;
      if (qGreen(c) > 140 && qRed(c) < 50 && qBlue(c) < 50) ++islands;
    }
  state.counters["cell_px"] = cells;
  state.counters["island_px"] = islands;
  const double peer = GeoDlgDraw(solid, image, 10);
  state.counters["patterned_ms"] = 1000 * ours;
  state.counters["solid_ms"] = 1000 * peer;
  state.counters["ratio"] = ours / peer;
  for (const char* n : {"bench_geodlg_p", "bench_geodlg_s"})
    for (const char* e : {".dlg", ".dlb", ".pal"}) std::remove(GeoTemp(std::string(n) + e).c_str());
  std::remove(GeoTemp("bench_geodlg.ptn").c_str());
}
BENCHMARK(BM_DlgPatternedAreas)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The DLG benchmark deletes its own files. If a filter skipped a benchmark, its file may not
  // exist and the failed removal is ignored.
  std::remove(GeoTemp("bench_geolayers.mif").c_str());
  std::remove(GeoTemp("bench_geolayers_river.txt").c_str());
  return 0;
}
