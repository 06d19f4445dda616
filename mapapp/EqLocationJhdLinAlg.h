#pragma once
// The joint location's station-correction system on plain arrays: each
// event's projected contribution to the normal equations and the correction
// step from their generalised inverse. Kept apart from the joint run so that
// the products' templates compile once, not again with every edit of the
// headers the run reads.

// Adds one event to the system: with U the rows x rows left singular vectors
// of its weighted derivative rows (u, row-major; rows >= 4), P = I - U4 U4^T
// projects off the span of its four hypocentre columns U4, S = diag(s), and
// r its weighted residuals. S P S is added to normal (row-major, C x C) at
// rows and columns ci[i], ci[j], and S P r to rhs (C values) at ci[i].
void EqLocationJhdAddEvent(const double* u, const double* s, const double* r, const int* ci,
                           int rows, double* normal, double* rhs, int C);

// The correction step dc = G rhs, G the generalised inverse (row-major,
// C x C); dc gets C values.
void EqLocationJhdStep(const double* inverse, const double* rhs, int C, double* dc);
