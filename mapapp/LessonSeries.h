#pragma once
// The lessons sheet's two results of a series: its trace (the running sum
// of the deviations from the mean, Yn = sum(Xi - <X>), i = 1..n) and its
// one-sided periodogram (the mean removed, rectangular window, density
// scaling at sampling frequency fs).
#include <vector>

std::vector<double> QZ_SeriesTrace(const double* x, int n);
// Frequencies k fs / n and densities for k = 0 .. n / 2; empty when n < 2 or
// the transform cannot be made.
bool QZ_Periodogram(const double* x, int n, double fs, std::vector<double>* frequency,
                    std::vector<double>* density);
