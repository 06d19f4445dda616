#pragma once
// The GPS strain estimates' dense solves on plain arrays, apart from the
// strain layers so that the solvers' templates compile once, not again with
// every edit of the headers the layers read. Unknowns ux, uy, exx, exy,
// eyy, w.

// The triangle's six equations A x = b by fully pivoted LU; A is 6 x 6,
// row-major (A[r * 6 + c]). False, x untouched, when A is singular (three
// stations on one line).
bool GmapGPSStrainSolveTriangle(const double* A, const double* b, double* x);

// Least squares A x = b by column-pivoted Householder QR; A has rows rows of
// six, row-major (A[r * 6 + c]); x gets the six unknowns.
void GmapGPSStrainSolveNode(const double* A, const double* b, int rows, double* x);
