#pragma once
// The singular spectrum analysis' eigen decomposition on plain arrays, apart
// from the tables it fills so that the solver's templates compile once, not
// again with every edit of the headers the tables read.

// Embeds series (L + K - 1 values) in the L x K trajectory matrix X
// (X(i, j) = series[i + j]) and decomposes the lag covariance X X^T.
// eigenvalues gets L values, decreasing; eigenvectors gets L x L values,
// column-major: eigenvector k (the one of eigenvalues[k]) has element m at
// m + k L. Both are left untouched, and false returned, when the solver
// does not converge.
bool SSALagCovarianceEigen(const float* series, int L, int K, float* eigenvalues,
                           float* eigenvectors);
