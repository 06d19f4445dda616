#pragma once
// The stress inversion's direct symmetric eigen solver on plain arrays,
// apart from the inversion so that the solver's templates compile once, not
// again with every edit of the headers the inversion reads.

// Eigenvalues (ascending) and unit eigenvectors (column k of vectors, i.e.
// vectors[i][k], belongs to values[k]) of the symmetric part
// (tensor + tensor^T) / 2 of a 3 x 3 tensor (row-major: tensor[row][col]).
void StressInversionSymmetricEigen(const double tensor[3][3], double values[3],
                                   double vectors[3][3]);
