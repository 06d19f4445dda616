#pragma once
// Plot-ready tables of a stochastic declustering: magnitude-frequency curves
// with Gutenberg-Richter fits, mean mainshock-aftershock distance against
// delay, and the fraction of event pairs against distance, each for all
// events, the triggered ("bare") part and the background part. They are
// operations of QZ_MultiVarObj (MagnitudeFrequencyColumns, MeanDistanceColumns,
// PairDistanceColumns), declared with the table in core/MultiVar.h.
//
// Bins come from a QZ_Range: bin k spans range values k and k + 1; the last
// bin's upper edge lies one step past the last value.
#include "core/MultiVar.h"
