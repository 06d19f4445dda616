// The spectral synthesis behind the fractal terrain, reachable on its own so
// that its spectrum and field can be checked against the inverse real DFT.
#pragma once

#include <cstdint>

namespace dem_fourier {

// The half spectrum of a rows x cols fractional Brownian field of Hurst
// exponent H: rows x (cols/2 + 1) complex values (interleaved pairs), row k1
// starting at value 2 k1 (cols/2 + 1). Complex Gaussian coefficients of
// amplitude k^(-(H + 1)) drawn from one stream a row, started from `seed`;
// the columns the half spectrum holds in full (0, and cols/2 when cols is
// even) are Hermitian along the rows: entry rows - k1 is the conjugate of
// entry k1 (k1 < rows - k1), the self-conjugate entries are real.
void HalfSpectrum(double* coeffs, int rows, int cols, double H, std::uint32_t seed);

// The field: the half spectrum above transformed back in place, row r's cols
// reals starting at value 2 r (cols/2 + 1) (unscaled sums over the Hermitian
// spectrum with exp(+i...)). False when no transform could be planned.
bool Field(double* coeffs, int rows, int cols, double H, std::uint32_t seed);

}  // namespace dem_fourier
