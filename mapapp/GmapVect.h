#pragma once
// Vector layer of the map program: points that carry a direction (azimuth)
// and an amplitude, such as principal-axis or motion directions at stations.
// The amplitude and the direction components are the points of a
// triangle-mesh layer, so the base class draws their field; this layer adds
// a short line in each point's direction (its length does not depend on the
// amplitude, which selects the points by the cut-off) and a data sheet.
//
// File (text, a path or a web address): a title line; any lines up to the
// first one holding "<meta>", which names the variable ("V2=", default
// "Amp") and its unit ("V2_U="); then data lines "lon lat azimuth amplitude
// ..." (degrees, azimuth clockwise from north) up to the end or "[END]".
#include <string>
#include <vector>

#include "maplayers/GmapTriMesh.h"

class QZ_GmapVect : public QZ_GmapTriMesh {
public:
  // Rows the layer adds after the triangle-mesh rows.
  enum { kRowData = 11, kRowLine = 13, kRowWidth = 14, kRowScale = 15, kRowCut = 16, kRowDo = 18 };

  QZ_GmapVect(const std::string& path, const std::string& name);
  ~QZ_GmapVect() override;

  // Runs the triangle-mesh commands; command 7 with "Data sheet" chosen
  // fills the table with the points instead (its column count).
  int RunOption(QZ_GeoProj* proj, int code, QZ_MultiVarObj* table) override;
  // "Save MIF data": asks for the file and writes the points with their
  // azimuths and values as MIF/MID (both files whole or neither); a file that
  // cannot be written is said. Returns 0.
  int SaveAs(QZ_GeoProj* proj, const std::vector<QZ_Vector2D>* polygon) override;
  // The MIF/MID pair beside `file` (its extension replaced): the points
  // written, 0 when a file cannot be written (the reason in `why`).
  int WriteMif(const std::string& file, std::string* why = nullptr);
  // A MIF column name of a variable name (letters, digits, underscores).
  static std::string MifColumnName(const std::string& name, int k);
  // 1 when read; 0 (reason in LastError, no points) when the file cannot be
  // opened, is empty or has no "<meta>" line. Lines with fewer than four
  // numbers, or with a position or value that is no finite number, are
  // skipped.
  int ReadFile(int mode = 0) override;
  void InitOptions() override;
  // Row 11 is this layer's "Data" choice, not the triangle-mesh overlay.
  int OnOptionChanged(int row) override;
  // The field, then a line per point of the region whose amplitude reaches
  // the cut-off; the number of points drawn (1 when row 11 is 0).
  int Draw(platform::DC& dc, int ox, int oy, QZ_GeoProj* proj, float scale) override;
  // The data sheet: index, azimuth and the five values of every point of the
  // region whose amplitude reaches the cut-off; the column count.
  int MakeProfile(QZ_GeoProj* proj, QZ_MultiVarObj* table) override;

  // The pen colour of a "Line" colour code (row 1).
  static unsigned LineColour(int code);
};
