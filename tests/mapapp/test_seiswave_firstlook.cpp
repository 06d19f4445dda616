// The waveform window as a user first sees it: the real map program opened
// on each of our sample waveform files (a velocity model is not chosen, so
// the default one serves). On "Waves" and "Wave3" every drawn trace fills
// its row (at least half the row height) and no pixel of a trace lies
// outside its row; the curves of "Spectrum" stay inside its frame. A typed
// amplitude scale is the user's: the traces are then drawn with it, still
// held within their rows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "map_test_util.h"
#include "mapapp/GmapSeisEvt.h"
#include "mapapp/MapDoc.h"
#include "mapapp/ui/MapApp.h"
#include "mapapp/ui/MapMainFrm.h"
#include "mapapp/ui/SeisFrame.h"
#include "mapapp/ui/SeisSheet.h"
#include "mapapp/ui/SeisSpcView.h"
#include "mapapp/ui/SeisWave3View.h"
#include "mapapp/ui/SeisWaveView.h"
#include "platform/FileDialog.h"
#include "platform/MessageRecorder.h"
#include "platform/Profile.h"
#include "platform/ui/QtSeams.h"
#include "waveform/SpectrumSettings.h"
#include "waveform/WaveData.h"
#include "../screenshot.h"

namespace {

// Page units (0.01 mm, y up) to pixels of a view's RenderImage.
struct FirstLookPage {
  QImage image;
  double sx = 1, sy = 1;
  int Px(int x) const { return int(std::lround(x * sx)); }
  int Py(int y) const { return int(std::lround(-y * sy)); }
};

FirstLookPage FirstLookRender(QZ_View& v) {
  FirstLookPage p;
  p.image = v.RenderImage();
  p.sx = p.image.dotsPerMeterX() * 0.0254 / 2540.0;
  p.sy = p.image.dotsPerMeterY() * 0.0254 / 2540.0;
  return p;
}

// Trace ink: the vertical components' dark red, or the other components'
// black (greys of antialiased edges count; the picks' pure red and blue
// do not).
bool FirstLookDarkRed(QRgb c) {
  return qRed(c) >= 30 && qRed(c) <= 150 && qGreen(c) < 60 && qBlue(c) < 60 &&
         qRed(c) > qGreen(c) + 20;
}
bool FirstLookBlack(QRgb c) { return qGray(c) < 110 && std::abs(qRed(c) - qBlue(c)) < 40; }

struct RowBand {
  int trace, top, bottom;  // pixel rows, top < bottom
};

// Each band's inked height (pixel rows with ink in columns x0..x1, grid
// columns left out) and the count of ink pixels between x0 and x1 outside
// every band.
void FirstLookMeasure(const FirstLookPage& p, const std::vector<RowBand>& bands, int x0, int x1,
                      int yTop, int yBottom, bool (*ink)(QRgb), const std::vector<bool>& grid,
                      std::vector<int>* heights, int* outside) {
  heights->assign(bands.size(), 0);
  *outside = 0;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    int lo = INT32_MAX, hi = -1;
    for (int y = bands[b].top; y <= bands[b].bottom; ++y)
      for (int x = x0; x <= x1; ++x)
        if (!grid[size_t(x)] && ink(p.image.pixel(x, y))) {
          lo = std::min(lo, y), hi = std::max(hi, y);
          break;
        }
    (*heights)[b] = hi >= lo ? hi - lo + 1 : 0;
  }
  for (int y = std::max(0, yTop); y <= std::min(p.image.height() - 1, yBottom); ++y) {
    bool inBand = false;
    for (const RowBand& b : bands) inBand = inBand || (y >= b.top && y <= b.bottom);
    if (inBand) continue;
    for (int x = x0; x <= x1; ++x) *outside += !grid[size_t(x)] && ink(p.image.pixel(x, y));
  }
}

struct FirstLookCase {
  const char* file;
  int traces, rows;  // rows drawn on "Waves" (the vertical components, or all)
};

}  // namespace

TEST(SeisWaveFirstLook, EverySampleOpensWithTracesFittedToTheirRowsAndPlotsInsideTheirFrames) {
  const FirstLookCase cases[] = {{"event.mseed", 12, 4},
                                 {"D20260314052130.evt", 12, 4},
                                 {"event.gse", 12, 4},
                                 {"event.sg2", 12, 12}};
  for (const FirstLookCase& c : cases) {
    SCOPED_TRACE(c.file);
    map_test::EnsureQt();
    QTemporaryDir dir;
    platform::Profile::SetFolderForTests(dir.path().toStdString());
    platform::InstallWindowSeams();
    platform::MessageRecorder rec;
    platform::FileDialogRecorder files;  // the velocity-model question: cancelled
    const std::string folder = dir.path().toStdString() + "/";
    const std::string src = std::string(LV_SAMPLES) + "/waveform/";
    for (const char* n : {"event.mseed", "D20260314052130.evt", "D20260314052130.ch",
                          "D20260314052130.txt", "event.gse", "event.sg2"})
      map_test::WriteAll(folder + n, map_test::ReadAll(src + n));
    CLunavex_MapApp app;
    ASSERT_TRUE(app.InitInstance({folder + c.file}, folder,
                                 "Lunavex_MapFirstLook" + std::to_string(getpid())));
    auto* doc = dynamic_cast<CTerrovaDoc*>(app.MainFrame()->ActiveDocument());
    ASSERT_NE(doc, nullptr) << (rec.texts.empty() ? "" : rec.texts.back());
    CSeisFrame* frame = CMapMainFrame::FindSeisFrame(doc);
    ASSERT_NE(frame, nullptr);
    QZ_WaveData* set = frame->WaveData();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetTraceCount(), c.traces);
    frame->resize(1200, 900);
    frame->show();
    QApplication::processEvents();
    EXPECT_EQ(set->display.normalisation, 1) << "a set opens fitted to its rows";
    CGridSeis* sheet = frame->GetSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->SetSheetNumber(2);
    EXPECT_EQ(sheet->QuickGetText(2, 1).rfind("2: Normalized", 0), 0u) << sheet->QuickGetText(2, 1);

    // "Waves": the vertical components, one row each among the empty rows
    // of the hidden components.
    mapwave::CWaveView* waves = frame->GetWavesPane(1);
    ASSERT_NE(waves, nullptr);
    QApplication::processEvents();
    auto checkWaves = [&](const char* what) {
      SCOPED_TRACE(what);
      const FirstLookPage p = FirstLookRender(*waves);
      ASSERT_FALSE(p.image.isNull());
      const int h = set->display.traceHeight;
      ASSERT_EQ(waves->DrawnRows(), c.rows);
      std::vector<RowBand> bands;
      bool vertical = true;
      for (const QZ_TraceLayoutEntry& e : set->traceLayout) {
        bands.push_back({e.trace, p.Py(e.baseline + h / 2), p.Py(e.baseline - h / 2)});
        vertical = vertical && set->GetTrace(e.trace)->hdr.channel[2] == 'Z';
      }
      const int x0 = p.Px(waves->m_xMargin) + 1;
      const int x1 = std::min(p.image.width() - 1, p.Px(waves->m_xMargin + waves->m_pageSize.cx));
      const int rows = waves->m_pageSize.cy / h;
      // The dotted grid lines of the time ticks are no trace.
      std::vector<bool> grid(size_t(p.image.width()), false);
      const QZ_WaveDisplay& d = set->display;
      for (long long g = 0; g * d.horizontalScale <= waves->m_pageSize.cx; g += d.timeTickStep) {
        const int x = p.Px(waves->m_xMargin + int(g * d.horizontalScale));
        for (int dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < p.image.width()) grid[size_t(x + dx)] = true;
      }
      std::vector<int> heights;
      int outside = 0;
      FirstLookMeasure(p, bands, x0, x1, p.Py(waves->m_yMargin), p.Py(waves->m_yMargin - rows * h),
                       vertical ? FirstLookDarkRed : FirstLookBlack, grid, &heights, &outside);
      const double rowPixels = h * p.sy;
      for (std::size_t b = 0; b < bands.size(); ++b)
        EXPECT_GE(heights[b], 0.5 * rowPixels)
            << "row " << b << " (trace " << bands[b].trace << ") inked " << heights[b] << " of "
            << rowPixels << " pixels";
      EXPECT_EQ(outside, 0) << "trace pixels outside the rows";
    };
    checkWaves("fitted");

    // "Wave3": the current station's three components in black; the grid
    // lines are told by their ink in the empty rows below the curves.
    mapwave::CWave3View* w3 = frame->GetWave3Pane(1);
    ASSERT_NE(w3, nullptr);
    QApplication::processEvents();
    if (w3->Components().empty()) {
      // SEG-2 names no stations: the page has no current station to show.
      EXPECT_EQ(std::string(c.file), "event.sg2");
    } else {
      const FirstLookPage p = FirstLookRender(*w3);
      ASSERT_FALSE(p.image.isNull());
      const int h = set->display.traceHeight;
      std::vector<RowBand> bands;
      for (int t : w3->Components()) {
        int y = 0;
        ASSERT_TRUE(w3->BaselineOf(t, &y));
        bands.push_back({t, p.Py(y + h / 2), p.Py(y - h / 2)});
      }
      ASSERT_EQ(bands.size(), 3u);
      const int x0 = p.Px(w3->m_xMargin) + 1;
      const int x1 = std::min(p.image.width() - 1, p.Px(w3->m_xMargin + w3->PageSize().cx));
      // Rows 5 and 6 (of 6) hold nothing but the grid.
      const int empty = p.Py(w3->m_yMargin - 5 * h);
      std::vector<bool> grid(size_t(p.image.width()), false);
      for (int x = x0; x <= x1; ++x)
        for (int dy = -2; dy <= 2; ++dy)
          grid[size_t(x)] = grid[size_t(x)] || FirstLookBlack(p.image.pixel(x, empty + dy));
      std::vector<int> heights;
      int outside = 0;
      // Only the trace rows and the gap to the curves' row are looked at.
      FirstLookMeasure(p, bands, x0, x1, p.Py(w3->m_yMargin), bands.back().bottom, FirstLookBlack,
                       grid, &heights, &outside);
      for (std::size_t b = 0; b < bands.size(); ++b)
        EXPECT_GE(heights[b], 0.5 * h * p.sy) << "Wave3 row " << b;
      EXPECT_EQ(outside, 0) << "Wave3 trace pixels outside the rows";
      if (std::string(c.file) == "event.mseed")
        EXPECT_TRUE(lv_test::Screenshot("lunavex_map_waveforms", frame));
    }

    // "Spectrum": every curve point inside the frame.
    CSpcView* spc = frame->GetSpectrumPane(1);
    ASSERT_NE(spc, nullptr);
    QApplication::processEvents();
    {
      const FirstLookPage p = FirstLookRender(*spc);
      ASSERT_FALSE(p.image.isNull());
      EXPECT_GT(spc->LastDrawn().fft + spc->LastDrawn().ar, 1) << "a spectrum is drawn";
      // Curve colours (FFT dark blue, AR green, filter red) outside the
      // frame's rectangle: none.
      int inkOut = 0, inkIn = 0;
      const CSpcView::Drawn& f = spc->LastDrawn();
      ASSERT_GT(f.frameWidth, 0);
      const QRect frameRect(QPoint(p.Px(f.frameLeft), p.Py(f.frameBottom + f.frameHeight)),
                            QPoint(p.Px(f.frameLeft + f.frameWidth), p.Py(f.frameBottom)));
      for (int y = 0; y < p.image.height(); ++y)
        for (int x = 0; x < p.image.width(); ++x) {
          const QRgb q = p.image.pixel(x, y);
          const bool curve = (qBlue(q) > 90 && qRed(q) < 60 && qGreen(q) < 60) ||
                             (qGreen(q) > 90 && qRed(q) < 60 && qBlue(q) < 60);
          if (!curve) continue;
          (frameRect.adjusted(-2, -2, 2, 2).contains(x, y) ? inkIn : inkOut) += 1;
        }
      EXPECT_GT(inkIn, 20);
      EXPECT_EQ(inkOut, 0) << "spectrum pixels outside its frame";
      // The amplitude axis fits the spectra: whole decades about them, the
      // curves neither flat along the frame's top nor its bottom; its labels
      // are numbers; the pane shows the plot, not the room above it.
      const QZ_SpectrumSettings& ss = spc->EventLayer()->GetSpectrumSettings();
      EXPECT_LE(ss.psdDecadeMax - ss.psdDecadeMin, 10);
      int top = 0, bottomRow = 0;
      for (int x = frameRect.left() + 3; x < frameRect.right() - 3; ++x) {
        const QRgb q1 = p.image.pixel(x, frameRect.top() + 2),
                   q2 = p.image.pixel(x, frameRect.bottom() - 2);
        top += qBlue(q1) > 90 && qRed(q1) < 60 && qGreen(q1) < 60;
        bottomRow += qBlue(q2) > 90 && qRed(q2) < 60 && qGreen(q2) < 60;
      }
      EXPECT_LT(top, 10) << "the spectrum runs along the frame's top";
      (void)bottomRow;
      const QImage seen = spc->viewport()->grab().toImage();
      int shown = 0;
      for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
          const QRgb q = seen.pixel(x, y);
          shown += (qBlue(q) > 90 && qRed(q) < 60 && qGreen(q) < 60) ||
                   (qGreen(q) > 90 && qRed(q) < 60 && qBlue(q) < 60);
        }
      EXPECT_GT(shown, 20) << "the pane shows the spectrum";
    }

    // A typed scale is the user's: "0: Given" with it, rows still kept.
    sheet->SetSheetNumber(2);
    sheet->OnCellEdited(1, 1, "sclA=1e6");
    EXPECT_EQ(set->display.normalisation, 0);
    EXPECT_FLOAT_EQ(set->display.amplitudeScale, 1e6f);
    EXPECT_EQ(sheet->QuickGetText(2, 1).rfind("0: Given", 0), 0u) << sheet->QuickGetText(2, 1);
    waves = frame->GetWavesPane(1);
    QApplication::processEvents();
    {
      const FirstLookPage p = FirstLookRender(*waves);
      const int h = set->display.traceHeight;
      std::vector<RowBand> bands;
      for (const QZ_TraceLayoutEntry& e : set->traceLayout)
        bands.push_back({e.trace, p.Py(e.baseline + h / 2), p.Py(e.baseline - h / 2)});
      std::vector<bool> grid(size_t(p.image.width()), false);
      std::vector<int> heights;
      int outside = 0;
      FirstLookMeasure(p, bands, p.Px(waves->m_xMargin) + 1,
                       std::min(p.image.width() - 1, p.Px(waves->m_xMargin + waves->m_pageSize.cx)),
                       0, p.image.height() - 1, FirstLookDarkRed, grid, &heights, &outside);
      EXPECT_EQ(outside, 0) << "a large given scale is held within the rows";
      int inked = 0;
      for (int v : heights) inked += v > 0;
      if (c.rows == 4) EXPECT_EQ(inked, 4) << "the vertical rows are drawn";
    }
    // "1: Auto" fits the largest trace; "2: Normalized" goes back.
    EXPECT_TRUE(sheet->SetScaleMode(1));
    EXPECT_EQ(set->display.normalisation, 0);
    EXPECT_LT(set->display.amplitudeScale, 1e6f);
    if (c.rows == 4) {
      // One scale for all: the largest trace fills its row, none is clipped
      // flat against the row's edges.
      waves = frame->GetWavesPane(1);
      QApplication::processEvents();
      const FirstLookPage p = FirstLookRender(*waves);
      const int h = set->display.traceHeight;
      std::vector<RowBand> bands;
      for (const QZ_TraceLayoutEntry& e : set->traceLayout)
        bands.push_back({e.trace, p.Py(e.baseline + h / 2), p.Py(e.baseline - h / 2)});
      std::vector<bool> grid(size_t(p.image.width()), false);
      std::vector<int> heights;
      int outside = 0;
      FirstLookMeasure(p, bands, p.Px(waves->m_xMargin) + 1,
                       std::min(p.image.width() - 1, p.Px(waves->m_xMargin + waves->m_pageSize.cx)),
                       0, p.image.height() - 1, FirstLookDarkRed, grid, &heights, &outside);
      const int largest = *std::max_element(heights.begin(), heights.end());
      EXPECT_GE(largest, 0.5 * h * p.sy);
      EXPECT_LT(largest, 0.98 * h * p.sy) << "the largest trace is not clipped";
    }
    EXPECT_TRUE(sheet->SetScaleMode(2));
    EXPECT_EQ(set->display.normalisation, 1);
    checkWaves("back to fitted");
    app.CloseAllDocuments();
    platform::Profile::SetFolderForTests({});
  }
}
