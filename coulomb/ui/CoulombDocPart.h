#pragma once
// The Coulomb module's part of the module document: its Coulomb model, the
// projects and online samples it opens, its save and its layer commands
// (registered with the document in CoulombDocPart.cpp).
class CFenrikDoc;

// A fresh Coulomb model holding the built-in samples (the old one is
// deleted); 1 when it exists.
int QZ_MakeCoulombModel(CFenrikDoc& doc);
