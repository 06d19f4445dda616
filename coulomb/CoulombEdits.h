#pragma once
// What the Coulomb sheets make of an edited cell, and how an edited model is
// written back into its project file.
#include <string>
#include <string_view>

class QZ_Coulomb;

// The value of an edited cell of the Coulomb sheets: a text starting "0x" or
// "0X" is a hexadecimal integer (a colour), a text whose fifth character is
// '/' a date and time ("yyyy/mm/dd hh:mm:ss") as a Julian day at zone 0,
// anything else up to three numbers after the first '=' (unread ones are 0).
// Returns the kind read: 1 hexadecimal, 2 date, 3 numbers.
struct QZ_CellNumbers {
  double a = 0, b = 0, c = 0;
  int kind = 0;
  int count = 0;  // numbers read (1 for hexadecimal and dates)
};
QZ_CellNumbers QZ_ReadCellNumbers(const char* text);

// The project text with the values the input sheet edits taken from the
// engine: the memo title, the three principal stresses of the regional stress
// (az, ad, stress in MPa) and the receiver fault (strike, dip, rake in
// degrees, h, friction). Only the numbers behind those keys change; every
// other byte of the text, unknown keys and units stay as they were. When the
// project is written to another folder (targetFolder not empty and not the
// source's), relative names of referenced files become the full names of the
// files the project read, so that the saved project still finds them.
// False with the reason in `error` when the text lacks one of the lines.
bool QZ_UpdateProjectText(const std::string& text, const QZ_Coulomb& engine,
                          const std::string& sourceFolder, const std::string& targetFolder,
                          std::string& out, std::string* error);

// Reads the project the engine was read from, updates it as above and writes
// it to `path` through the atomic write (an old file there is kept when the
// write fails); `write`, when given, writes the bytes in its place (a
// document's save that waits for its file). False with the reason in
// `error`; nothing is written then.
using QZ_ProjectWriter = bool (*)(const std::string& path, std::string_view bytes,
                                  std::string* why);
bool QZ_SaveCoulombProject(const QZ_Coulomb& engine, const std::string& path, std::string* error,
                           QZ_ProjectWriter write = nullptr);
