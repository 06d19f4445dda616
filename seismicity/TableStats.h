#pragma once
// Result-table operations that need the FFT or the singular-spectrum
// decomposition, so they live beside them and not in the core library.
class QZ_MultiVarObj;

// Appends the cross-correlation of columns i and j as a new column; returns
// the column count (unchanged when the table is full or the columns absent).
int QZ_CrossCorrelateColumns(QZ_MultiVarObj& table, int i, int j);
// Replaces the table by the singular-spectrum components of column `series`
// against column xColumn; returns the table.
QZ_MultiVarObj* QZ_SsaComponentColumns(QZ_MultiVarObj& table, int xColumn, int series,
                                       int components);
