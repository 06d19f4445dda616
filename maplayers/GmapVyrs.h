#pragma once
// The utility layer: a layer without map objects at the head of every
// container's extra layers. Its option rows are a menu of tools: help
// documents, the mesh generator and an empty station layer (run by the
// frame's document), special functions, random numbers and column fits into
// the frame's results table, the space-time ETAS estimation, waveform
// correlation, numerical self-tests and a text-file conversion.
#include <string>

#include "maplayers/Gmap.h"

class QZ_MultiVarObj;

class QZ_GmapVyrs : public QZ_Gmap {
public:
  enum { kRowCount = 20 };
  // `name` is not kept; `second` becomes the layer's path.
  QZ_GmapVyrs(const std::string& name, const std::string& second);
  ~QZ_GmapVyrs() override;

  int OnOptionChanged(int row) override;
  // 4 when the results table was filled, else 0.
  int RunOption(QZ_GeoProj* proj, int commandNumber, QZ_MultiVarObj* table) override;
  int ReadFile(int) override { return 1; }
  int ReadFileWithProjection(const QZ_GeoProj*) override { return 1; }

  // Numerical self-tests: synthetic signals through the transforms, input
  // and output side by side in the table; each returns 1.
  // Spectrum of a synthetic signal, shortened (q < p) or padded (q > p) to
  // resample it by q/p, its amplitude spectrum and its power spectral density.
  int TestFftPsd(QZ_MultiVarObj* table, int q, int p);
  // q and p are not used.
  int TestImslFft(QZ_MultiVarObj* table, int q, int p);
  int TestFftz(QZ_MultiVarObj* table, int q, int p);
  // The linear and spline envelopes of a tapered signal's magnitude.
  int TestEnvelope(QZ_MultiVarObj* table);
  int TestResampling(QZ_MultiVarObj* table);
  int TestNccByFft(QZ_MultiVarObj* table);
  int TestSsa(QZ_MultiVarObj* table, int mode);

private:
  void ResetRows();
  int RunCalculator(QZ_MultiVarObj* table);
  int RunRandom(QZ_MultiVarObj* table);
  int RunFit(QZ_MultiVarObj* table);
  int RunEtas(QZ_MultiVarObj* table);
  int RunTest(QZ_MultiVarObj* table);
  int RunConversion();
  int Item(int row) const { return int(header.rows[row].value); }
};
