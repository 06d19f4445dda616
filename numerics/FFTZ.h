// Complex FFT whose direction argument is also a scale: s > 0 gives s times the
// exp(-2 pi i jk/n) transform, s < 0 the exp(+2 pi i jk/n) transform times 1/(n|s|),
// so a forward transform can carry dt and the inverse the frequency step.
// Complex values are pairs of doubles, real part first; lengths are powers of two.
#pragma once

#include <complex>

using QZ_Complex = std::complex<double>;

void QZ_FFTZ(QZ_Complex* data, int n, float s);

// A real series of 2n values held as n complex values; forward packs
// F_0 + i F_n into value 0 and F_k into value k (k = 1 .. n-1).
void QZ_FFTZ_Real(QZ_Complex* data, int n, float s);
void QZ_FFTZ_RealN(QZ_Complex* data, int realCount, float s);

// Replaces P by the centred cross-correlation (in time) of the two packed spectra.
void QZ_FFTZ_CorrelateSpectra(const QZ_Complex* Q, QZ_Complex* P, int n);

// Causal constant-Q attenuation pulse for t*, trimmed to the part that carries
// its area (from 2 % to 98 %); pulse holds n doubles, length receives the count.
void MakeAttenuationPulse(double dt, double tstar, int n, int* length, double* pulse);
