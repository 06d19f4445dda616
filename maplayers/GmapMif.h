#pragma once
// The vector line-work layer: active faults, geological boundaries and
// coastlines exchanged as MapInfo Interchange Format text (regions,
// polylines, multi-section polylines, lines and rectangles with their pen
// and brush clauses, and a coordinate-correction clause of ours) or as KML
// (styles and placemarks with coordinates). The geometry is held as symbols
// with pen and fill colours, drawn through the projection, written back as
// MIF polylines or KML placemarks, summarised as a length-weighted
// histogram of line directions; text files of point segments become MIF
// regions.
#include <memory>
#include <string>
#include <vector>

#include "maplayers/Gmap.h"

class QZ_GmapMif : public QZ_Gmap {
public:
  enum { kRowStatistics = 8, kRowOrientation = 9, kRowCount = 10 };
  enum { kMaxStyles = 32, kStyleIdSize = 32 };
  struct Style {
    std::string id;  // at most kStyleIdSize - 1 characters
    platform::COLORREF line = 0, fill = 0;
    int width = 1;
  };

  QZ_GmapMif(const std::string& path, const std::string& shortName = "");
  ~QZ_GmapMif() override;

  // KML when the path ends in "kml" (any case), else MIF; 1, or 0 with the
  // reason in LastError (the layer unchanged) when nothing could be read.
  int ReadFile(int mode = 0) override;
  int ReadKml();
  // Asks for a file ("Save MIF data"; a name ending in ".kml" is written as
  // a KML document); the writer's result, 0 when cancelled.
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // MIF polylines of the runs inside the projection's region (all vertices
  // without a projection); the number written, 0 when it cannot be written
  // (the old file kept). A name ending in ".kml" writes a KML document.
  int WriteFile(const std::string& path, QZ_GeoProj* proj = nullptr,
                const std::vector<QZ_Vector2D>* polygon = nullptr) override;
  // A whole KML document of the placemarks; the number written, -1 when the
  // file cannot be written.
  int WriteKml(const std::string& path, QZ_GeoProj* proj);
  // Appends one KML placemark per run; the number written.
  int ExportKml(int ignored, std::FILE* file) override;
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  int DrawGL(QZ_GeoProj* proj, float scale, float x0, float y0, float z0) override;
  // Command 1: the direction histogram into the table; kQZ_RedrawView.
  int RunOption(QZ_GeoProj* proj, int command, QZ_MultiVarObj* table) override;
  void InitOptions() override;

  // Writes `input` + ".mif" with one region per segment of the text file
  // (a first line skipped, "x y" lines, ">" between segments); the number of
  // regions, 0 on failure with the reason in *why.
  static int ConvertSegmentsToMif(const std::string& input, std::string* why = nullptr);
  // The same regions from an XY file (no title line) into the file of its
  // folder and name with the extension ".mif"; the number of regions, 0
  // with the reason in LastError.
  int ConvertXyToMif(const std::string& input);

  int GetSymbolCount() const { return int(symbols_.size()); }
  const QZ_GeoSym& GetSymbol(int i) const { return *symbols_[std::size_t(i)]; }
  const std::vector<Style>& GetStyles() const { return styles_; }
  // The runs of a symbol inside the region: [first, last] vertex pairs.
  static std::vector<std::pair<int, int>> Runs(const QZ_GeoSym& s, const QZ_GeoProj* proj);
  // The projection of the last drawing, used by SaveAs without one.
  QZ_GeoProj* lastProj = nullptr;

private:
  static int WriteSegmentRegions(const std::string& input, const std::string& target,
                                 bool titleLine, std::string* why);
  int ReadMif();
  bool Passes(const QZ_GeoSym& s) const;
  std::vector<std::unique_ptr<QZ_GeoSym>> symbols_;
  std::vector<Style> styles_;
};
