// The real map program opened on an event set made from FK Green functions
// of a known double couple at 10 km: the waveform sheet's "gCAP" tab runs
// "7-Run.." "1: (R,T,Z) CAP" over the depths 6, 10 and 14 km on the worker
// thread (the Green functions of 6 and 14 km computed on the way), and the
// user reads the depth table with the best depth and mechanism, the result
// page and the status line; "0: Start for gCAP" writes the SAC folder and the
// CAP input file and starts Halvect; a model folder without Green functions
// gives the reason; row 23 "Do.." makes the working folders of the library's
// sets from Mw 3.0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CGraphView.h"
#include "core/DataVar.h"
#include "core/MultiVar.h"
#include "earth/CAP.h"
#include "earth/FK.h"
#include "earth/PointSource.h"
#include "earth/gmap/GmapEarth.h"
#include "halvect/Halvect.h"
#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "platform/FileDialog.h"
#include "platform/Log.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/BackgroundJob.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SacHeader.h"
#include "waveform/WaveDataSac.h"

namespace fs = std::filesystem;

namespace {

const char* kCapInvFk =
    "<QZ_FK ver=1.10> Input file for Green function maker QZ_FK </QZ_FK>\n"
    "<Velocity model>\n num layers=2 \n  5.00 6.0000 3.4641 2.7000 10000 10000\n"
    " 50.00 6.0000 3.4641 2.7000 10000 10000\n</Velocity model>\n"
    "<GreenFunction>\nnums=   512\ndelt=   0.10\nsigma=  2.00\ntaper=  0.30\n"
    "nump=   50\nsmooth= 1\nfftsave=0\nf1=     0.00\nf2=     0.00\npmin=   0.0\npmax=   1.0\n"
    "delk=   0.30\nkmax=   15\n</GreenFunction>\n";
const char* kCapInvVel =
    "!HALF: a uniform crust\nnumber of layers=2   format=2 (given thickness of each layer)\n"
    "! Htop    Vp[km/s] Vs[km/s] Ro[g/cm^3]   Qp     Qs\n"
    "  5.00    6.0000    3.4641    2.7000 10000  10000\n"
    "  0.00    6.0000    3.4641    2.7000 10000  10000\n";
const float kCapInvDist[3] = {30, 45, 60};
const float kCapInvAz[3] = {20, 140, 260};
constexpr double kCapInvStrike = 30, kCapInvDip = 60, kCapInvRake = 40, kCapInvMw = 4.3;

// A point at distance d (km) and azimuth a (degrees) from (lon0, lat0) on
// the sphere the program measures distances on.
void CapInvDestination(double lon0, double lat0, double d, double a, float& lon, float& lat) {
  const double k = M_PI / 180, delta = d * 1000 / 6367445.0;
  const double p0 = lat0 * k, az = a * k;
  const double p =
      std::asin(std::sin(p0) * std::cos(delta) + std::cos(p0) * std::sin(delta) * std::cos(az));
  const double l = lon0 * k + std::atan2(std::sin(az) * std::sin(delta) * std::cos(p0),
                                         std::cos(delta) - std::sin(p0) * std::sin(p));
  lat = float(p / k), lon = float(l / k);
}

// Green functions of 10 km in model/ and the event set of the double couple
// (velocity records, origin 2 s after the set's start) as one ".sacs" file.
void CapInvWriteSet(const fs::path& model, const std::string& sacs, float mag) {
  fs::create_directories(model);
  std::ofstream(model / "FK_inp_dt0100ms.txt") << kCapInvFk;
  std::ofstream(model / "half.vel") << kCapInvVel;
  if (!fs::exists(model / "GreenFun_dt0100ms" / "grn_hs01000hr00000_x00300_8.sac")) {
    float d[3] = {kCapInvDist[0], kCapInvDist[1], kCapInvDist[2]};
    platform::LogRecorder quiet;
    QZ_FK fk;
    ASSERT_EQ(fk.Run((model / "FK_inp_dt0100ms.txt").string(), 10, 0, d, 3, nullptr), 1);
  }
  double M[3][3];
  BuildMomentTensor(0, 0, kCapInvStrike, kCapInvDip, kCapInvRake, M);
  const double m0 = std::pow(10.0, 1.5 * kCapInvMw + 16.1 - 20);
  int ns = 0;
  double* src = MakeTrapezoidSourceFunction(0.2, 0.6, 0.1, &ns, nullptr);
  QZ_WaveDataSAC_Ex set;
  set.AllocSacSet(9);
  for (int s = 0; s < 3; ++s) {
    double coef[12];
    MomentTensorAzimuthCoefs(kCapInvAz[s], M, coef);
    const double c[6] = {coef[9], coef[6], coef[3], coef[0], coef[8], coef[5]};
    const char* letters[3] = {"85", "b741", "a630"};
    const char* cmp[3] = {"BHT", "BHR", "BHZ"};
    float lon = 0, lat = 0;
    CapInvDestination(139.5, 35.5, kCapInvDist[s], kCapInvAz[s], lon, lat);
    for (int k = 0; k < 3; ++k) {
      std::vector<double> sum;
      QZ_SacHeader g{};
      for (int j = 0; letters[k][j]; ++j) {
        const std::string p =
            (model / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, kCapInvDist[s], 1, 0) + letters[k][j] + ".sac"))
                .string();
        double* v = SacReadFileAsDouble(p.c_str(), &g);
        ASSERT_NE(v, nullptr) << p;
        if (sum.empty()) sum.assign(size_t(g.npts), 0.0);
        const double cj = k == 0 ? c[4 + j] : c[j];
        for (int i = 0; i < g.npts; ++i) sum[size_t(i)] += 1e7 * m0 * cj * v[i];
        std::free(v);
      }
      ConvolveInPlace(src, ns, sum.data(), int(sum.size()));
      const int r = 3 * s + (k == 0 ? 1 : k == 1 ? 0 : 2);  // R, T, Z: rotated already
      QZ_SacHeader& h = set.sacHeaders[size_t(r)];
      SacNewHeader(&h, 0.1f, g.npts, g.b + 2.0f);
      h.o = 2.0f;
      h.a = g.t1 + 2.0f;
      h.nzyear = 2026, h.nzjday = 120, h.nzhour = 4, h.nzmin = 0, h.nzsec = 0, h.nzmsec = 0;
      h.evlo = 139.5f, h.evla = 35.5f, h.evdp = 10;
      h.stlo = lon, h.stla = lat, h.stel = 0;
      h.dist = kCapInvDist[s], h.az = kCapInvAz[s];
      h.user0 = mag;
      SacSetText(h.kuser0, 8, "mag");
      SacSetText(h.knetwk, 8, "XX");
      SacSetText(h.kstnm, 8, ("ST" + std::to_string(s + 1)).c_str());
      SacSetText(h.kcmpnm, 8, cmp[k]);
      set.sacData[size_t(r)] = static_cast<float*>(std::malloc(sizeof(float) * size_t(g.npts)));
      for (int i = 0; i < g.npts; ++i) set.sacData[size_t(r)][i] = float(sum[size_t(i)]);
    }
  }
  delete[] src;
  ASSERT_EQ(set.WriteSacsFile(sacs), 0) << "0 is success";
}

double CapInvTensorMatch(double s1, double d1, double r1, double s2, double d2, double r2) {
  double A[3][3], B[3][3];
  BuildMomentTensor(0, 0, s1, d1, r1, A);
  BuildMomentTensor(0, 0, s2, d2, r2, B);
  double ab = 0, aa = 0, bb = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k)
      ab += A[j][k] * B[j][k], aa += A[j][k] * A[j][k], bb += B[j][k] * B[j][k];
  return ab / std::sqrt(aa * bb);
}

}  // namespace

TEST(SeisWaveCapProgram, CapInversionRowsOnTheLoadedSet) {
  map_test::EnsureQt();
  QTemporaryDir dir;
  platform::Profile::SetFolderForTests(dir.path().toStdString());
  platform::InstallWindowSeams();
  platform::MessageRecorder rec;
  const fs::path root = dir.path().toStdString();
  const fs::path model = root / "half";
  const fs::path library = root / "library";
  fs::create_directories(library);
  const std::string sacs = (library / "2026_04_30_04_00_00000.sacs").string();
  ASSERT_NO_FATAL_FAILURE(CapInvWriteSet(model, sacs, 4.3f));
  // Two more library sets: one below the magnitude limit, one without "mag".
  fs::copy_file(sacs, library / "small.sacs");
  {
    QZ_WaveDataSAC_Ex s;
    ASSERT_EQ(s.ReadSacsFile((library / "small.sacs").string()), 9);
    for (auto& h : s.sacHeaders) h.user0 = 2.5f;
    ASSERT_EQ(s.WriteSacsFile((library / "small.sacs").string()), 0);
    for (auto& h : s.sacHeaders) SacSetText(h.kuser0, 8, "-");
    ASSERT_EQ(s.WriteSacsFile((library / "nolabel.sacs").string()), 0);
  }
  // LV_CAP_SAMPLE_DIR keeps the event set and the model folder for a look
  // at the rows by hand.
  if (const char* keep = std::getenv("LV_CAP_SAMPLE_DIR")) {
    fs::create_directories(keep);
    fs::copy(model, fs::path(keep) / "half",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::copy_file(sacs, fs::path(keep) / fs::path(sacs).filename(),
                  fs::copy_options::overwrite_existing);
  }
  const std::string vel = (model / "half.vel").string();
  const fs::path work = root / "work";
  fs::create_directories(work);
  {
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({sacs}, root.string() + "/",
                                 "Lunavex_MapCapInv" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    // A script stands in for Halvect: it notes its arguments and folder.
    const fs::path fake = root / "Halvect";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s|%d|' \"$1\" \"$#\" > halvect_args.txt\npwd >> "
                           "halvect_args.txt\n";
    fs::permissions(fake, fs::perms::owner_all);
    platform::Profile::SetString("Settings", "HalvectPath", fake.string());
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), 9);
    QZ_GmapEarth* earth = doc->EarthModelLayer();
    ASSERT_NE(earth, nullptr);
    CGridSeis* sheet = frame->GetSheet();
    sheet->SelectTab(CGridSeis::kCapTab);
    ASSERT_EQ(sheet->GetSheetNumber(), CGridSeis::kCapTab);
    EXPECT_EQ(sheet->QuickGetText(0, 23), "Do..");
    // The settings the records were made with, typed as a user types them.
    const struct {
      int col, row;
      const char* text;
    } cells[] = {{1, 2, "dt=0.1"},       {1, 3, "0.05, 0.40"},    {1, 5, "rise=0.2"},
                 {2, 5, "dura=0.6"},     {1, 7, "6.0"},           {1, 8, "10, 20"},
                 {2, 8, "1, 2"},         {2, 10, "4.0,5.0,0.1"},  {2, 11, "0, 0, 0"},
                 {2, 12, "0, 0, 0"},     {2, 13, "0, 360, 10"},   {2, 14, "10, 90, 10"},
                 {2, 15, "-90, 90, 10"}, {2, 16, "Hs=6, 14, +=4"}};
    for (const auto& c : cells)
      ASSERT_TRUE(sheet->EditCellAsUser(c.col, c.row, c.text)) << c.row << ": " << c.text;

    // Typed texts that are no grid or depth list are refused, nothing asked.
    sheet->ChooseFromList(1, 22, 1);
    const struct {
      int row;
      const char *bad, *good, *said;
    } refusals[] = {
        {14, "10, 90", "10, 90, 10", "Row 14 takes the grid as \"start, end, step\""},
        {10, "five", "4.0,5.0,0.1", "Row 10 takes the grid"},
        {16, "Hs=deep", "Hs=6, 14, +=4", "Row 16 gives the depths"},
        {16, "Hs=1, 60, +=1", "Hs=6, 14, +=4", "of at most 50 depths"},
        {23, "Mw>=abc", "Mw>=3.0", "Row 23 takes the smallest magnitude"},
    };
    for (const auto& r : refusals) {
      ASSERT_TRUE(sheet->EditCellAsUser(r.row == 23 ? 1 : 2, r.row, r.bad));
      platform::FileDialogRecorder files;
      sheet->ClickCell(0, r.row == 23 ? 23 : 22);
      EXPECT_TRUE(files.requests.empty()) << r.bad;
      EXPECT_TRUE(rec.Saw(r.said)) << (rec.texts.empty() ? "" : rec.texts.back());
      ASSERT_TRUE(sheet->EditCellAsUser(r.row == 23 ? 1 : 2, r.row, r.good));
    }
    EXPECT_FALSE(platform::BackgroundJob::Running());
    rec.texts.clear();

    // "1: (R,T,Z) CAP" over three depths.
    EXPECT_EQ(sheet->QuickGetText(1, 22).rfind("1: (R,T,Z) CAP", 0), 0u);
    {
      platform::FileDialogRecorder files;
      files.Answer(vel);
      files.Answer(work.string());
      sheet->ClickCell(0, 22);
      ASSERT_EQ(files.requests.size(), 2u);
      EXPECT_EQ(files.requests[0].title, "Load from velocity model file");
      EXPECT_EQ(files.requests[1].title, "Specify working folder");
    }
    ASSERT_TRUE(platform::BackgroundJob::Wait(120000));  // runs off the window's thread
    EXPECT_NEAR(set->GetTraceDelta(0), 0.1, 1e-6);
    EXPECT_FLOAT_EQ(earth->GetCapInversion()->params.dt, 0.1f);
    EXPECT_EQ(rec.texts.size(), 0u) << (rec.texts.empty() ? "" : rec.texts.back());
    QZ_MultiVarObj* table = doc->GetTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->dataRowCount, 3);
    ASSERT_EQ(table->columnCount, 9);
    QZ_Var1D* var = table->GetVariables();
    EXPECT_EQ(var[0].name, "Hs");
    EXPECT_EQ(var[7].name, "Misfit");
    double** c = table->GetColumns();
    EXPECT_DOUBLE_EQ(c[0][0], 6);
    EXPECT_DOUBLE_EQ(c[0][2], 14);
    EXPECT_LT(c[7][1], c[7][0]) << "least misfit at the true depth";
    EXPECT_LT(c[7][1], c[7][2]);
    EXPECT_NEAR(c[4][1], kCapInvMw, 0.05);
    EXPECT_GT(CapInvTensorMatch(kCapInvStrike, kCapInvDip, kCapInvRake, c[1][1], c[2][1], c[3][1]),
              0.98)
        << c[1][1] << "/" << c[2][1] << "/" << c[3][1];
    EXPECT_EQ(table->header[1].rfind("Best: Hs=10.0 km, FM ", 0), 0u) << table->header[1];
    EXPECT_EQ(sheet->LastMessage().rfind("CAP: 3 depths, best Hs=10.0 km FM ", 0), 0u)
        << sheet->LastMessage();
    // The best mechanism became the source record; the result files are the
    // run's own names in the working folder.
    QZ_SourcePar& src = *earth->GetCapInversion()->source;
    EXPECT_NEAR(src.strike, c[1][1], 0.5) << "the result page rounds it";
    EXPECT_TRUE(fs::exists(work / "CAP_out_half1000.txt"));
    EXPECT_TRUE(fs::exists(work / "CAP_log_half0060.txt"));
    EXPECT_TRUE(fs::exists(work / "half100" / "ST1_Z_syn.sac"));
    EXPECT_TRUE(fs::exists(model / "GreenFun_dt0100ms" / "grn_hs01400hr00000_x00600_8.sac"));
    EXPECT_EQ(earth->header.rows[12].kind, model.string() + "/");
    // The result page in "X-Ys graph".
    CGraphView* graph = frame->GetGraphPane(0);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->PlotMode(), CGraphView::kCallback);
    graph->resize(900, 500);
    const QImage page = graph->RenderImage();
    int coloured = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor q = page.pixelColor(x, y);
        coloured += std::abs(q.red() - q.blue()) > 60;
      }
    EXPECT_GT(coloured, 1000) << "the radiation of the best mechanism";

    // A model folder without Green functions or an FK file: the reason.
    const fs::path bare = root / "bare";
    fs::create_directories(bare);
    std::ofstream(bare / "bare.vel") << kCapInvVel;
    {
      platform::FileDialogRecorder files;
      files.Answer((bare / "bare.vel").string());
      files.Answer(work.string());
      sheet->ClickCell(0, 22);
    }
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_TRUE(rec.Saw("Green function computation failed"))
        << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_TRUE(rec.Saw("Hs=6.0 km")) << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_EQ(table->dataRowCount, 3) << "the table of the last complete run stays";
    // A cancelled velocity-model dialog stops the run.
    {
      platform::FileDialogRecorder files;
      files.Cancel();
      sheet->ClickCell(0, 22);
      EXPECT_EQ(files.requests.size(), 1u);
    }
    EXPECT_FALSE(platform::BackgroundJob::Running());

    // "0: Start for gCAP": SAC folder, CAP input file at 5 km, Halvect.
    sheet->ChooseFromList(1, 22, 0);
    {
      platform::FileDialogRecorder files;
      files.Answer(vel);
      files.Answer(work.string());
      sheet->ClickCell(0, 22);
    }
    EXPECT_TRUE(fs::exists(work / "CAP100_DC" / "CAP_inp_0050.txt"));
    int sacFiles = 0;
    for (const auto& e : fs::directory_iterator(work / "SAC_RTZ100"))
      sacFiles += e.is_regular_file();
    EXPECT_EQ(sacFiles, 9);
    const std::string input = map_test::ReadAll((work / "CAP100_DC" / "CAP_inp_0050.txt").string());
    EXPECT_NE(input.find("path_grn=\"" + model.string() + "/GreenFun_dt0100ms/\""),
              std::string::npos)
        << input;
    EXPECT_NE(input.find("TAP= 0.10 0.60 0.20"), std::string::npos) << input;
    // The grid ranges are the sheet's rows 10 to 15 as typed above (Mw, ISO,
    // CLVD, strike, dip, rake), not ranges of the file writer's own.
    for (const char* grid : {"m0=  4 5 0.1 ", "iso=  0 0 0 ", "clvd= 0 0 0 ", "strike=  0 360 10 ",
                             "dip=     10 90 10 ", "rake=    -90 90 10 "})
      EXPECT_NE(input.find(grid), std::string::npos) << grid << "\n" << input;
    EXPECT_EQ(sheet->LastMessage().rfind("Halvect started on ", 0), 0u) << sheet->LastMessage();
    // One argument, no shell: the input file and the nine depths with the
    // '?' that makes Halvect wait; its working folder is the CAP folder.
    const fs::path args = work / "CAP100_DC" / "halvect_args.txt";
    for (int i = 0; i < 100 && !fs::exists(args); ++i) usleep(20000);
    usleep(50000);
    EXPECT_EQ(map_test::ReadAll(args.string()), "CAP_inp_0050.txt;Hs=1,2,3,4,5,6,7,8,9?|1|" +
                                                    fs::canonical(work / "CAP100_DC").string() +
                                                    "\n");
    // Halvect reads the argument back as the input file and the nine depths.
    {
      const std::string recorded = map_test::ReadAll(args.string());
      const HalvectParams back = ParseHalvectText(recorded.substr(0, recorded.find('|')));
      EXPECT_EQ(back.inputPath, "CAP_inp_0050.txt");
      std::vector<float> depths;
      std::string why;
      ASSERT_EQ(ReadDepthList(back.depthText, depths, &why), 9) << back.depthText << " " << why;
      EXPECT_EQ(back.depthText, "1,2,3,4,5,6,7,8,9") << "the depth box shows no \"?\"";
      EXPECT_TRUE(back.askDepths);
      for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(depths[k], float(k + 1));
    }

    // "6-Syn.." 2 "Syn(Az)": synthetics of the row's mechanism at R = 30 km
    // for every azimuth of row 19, from the Green set of 10 km and 30 km.
    {
      QZ_WaveDataSAC_Ex g;
      g.AllocSacSet(9);
      for (int r = 0; r < 9; ++r) {
        const std::string p =
            (model / "GreenFun_dt0100ms" /
             (QZ_FK::GreenFileName(10, 0, 30, 1, 0) + char('0' + (r == 2 ? 0 : r)) + ".sac"))
                .string();
        QZ_SacHeader h{};
        double* v = SacReadFileAsDouble(p.c_str(), &h);
        ASSERT_NE(v, nullptr) << p;
        g.sacHeaders[size_t(r)] = h;
        g.sacData[size_t(r)] = static_cast<float*>(std::malloc(sizeof(float) * size_t(h.npts)));
        for (int i = 0; i < h.npts; ++i) g.sacData[size_t(r)][i] = r == 2 ? 0.0f : float(v[i]);
        std::free(v);
      }
      ASSERT_EQ(g.WriteSacsFile((model / "GreenFun_dt0100ms" /
                                 (QZ_FK::GreenFileName(10, 0, 30, 0, 1) + ".sacs"))
                                    .string()),
                0);
    }
    ASSERT_TRUE(sheet->EditCellAsUser(1, 16, "10.0"));
    ASSERT_TRUE(sheet->EditCellAsUser(1, 18, "R=30"));
    ASSERT_TRUE(sheet->EditCellAsUser(2, 19, "Az=0, 90, +=15"));
    const fs::path synthetics = root / "syn";
    fs::create_directories(synthetics);
    sheet->ChooseFromList(1, 20, 2);
    {
      platform::FileDialogRecorder files;
      files.Answer(vel);
      files.Answer(synthetics.string());
      sheet->ClickCell(0, 20);
      ASSERT_EQ(files.requests.size(), 2u);
      EXPECT_EQ(files.requests[1].title, "Select folder for synthetic seismogram files.");
    }
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_EQ(table->dataRowCount, 3) << "the stations' travel times";
    EXPECT_EQ(sheet->LastMessage().rfind("Synthetics: 7 sets written into", 0), 0u)
        << sheet->LastMessage() << (rec.texts.empty() ? "" : rec.texts.back());
    int synFiles = 0;
    for (const auto& e : fs::directory_iterator(synthetics)) synFiles += e.is_regular_file();
    EXPECT_EQ(synFiles, 21);
    EXPECT_TRUE(fs::exists(synthetics / "syn_Az045_hs01000hr00000_x00300_Z.sac") ||
                fs::exists(synthetics / "syn_Az045_hs01000hr00000_x00300_i_Z.sac"));

    // Stop during a long depth scan: the depths done stay, the run says so.
    sheet->ChooseFromList(1, 22, 1);
    ASSERT_TRUE(sheet->EditCellAsUser(2, 16, "Hs=2, 40, +=2"));
    {
      platform::FileDialogRecorder files;
      files.Answer(vel);
      files.Answer(work.string());
      sheet->ClickCell(0, 22);
    }
    EXPECT_TRUE(platform::BackgroundJob::Running());
    platform::BackgroundJob::Stop();
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_NE(sheet->LastMessage().find("stopped"), std::string::npos) << sheet->LastMessage();
    ASSERT_TRUE(sheet->EditCellAsUser(2, 16, "Hs=6, 14, +=4"));

    // Row 23 "Do..": the library's sets from Mw 3.0 into working folders.
    doc->GetSeisEvtLayer()->templ.folder = library.string() + "/";
    const fs::path folders = root / "capwork";
    fs::create_directories(folders);
    {
      platform::FileDialogRecorder files;
      files.Answer(vel);
      files.Answer(folders.string());
      sheet->ClickCell(0, 23);
    }
    ASSERT_TRUE(platform::BackgroundJob::Wait(60000));
    EXPECT_EQ(sheet->LastMessage().rfind("CAP working folders of 1 event sets (Mw>=3.0)", 0), 0u)
        << sheet->LastMessage() << (rec.texts.empty() ? "" : rec.texts.back());
    EXPECT_NE(sheet->LastMessage().find("nolabel.sacs: no \"mag\" label"), std::string::npos);
    const fs::path event = folders / "2026_04_30_04_00_00000_M4.3";
    EXPECT_TRUE(fs::exists(event / "CAP160_DC" / "CAP_inp_0050.txt"));
    EXPECT_TRUE(fs::is_directory(event / "SAC_RTZ160"));
    EXPECT_FALSE(fs::exists(folders / "small_M2.5"));
  }
  platform::Profile::SetFolderForTests({});
}
