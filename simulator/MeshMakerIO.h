#pragma once
// Shared pieces of the mesh maker's sources: refusals, the record writers of
// the card files and the atomic write of a finished text.
#include <initializer_list>
#include <string>
#include <string_view>

namespace meshmaker_io {

// Sets QZ_TPmesh::LastError() and logs; returns 0 for `return Fail(...)`.
int Fail(const std::string& why);
// The folder part of a path, with its separator ("" for a bare name).
std::string Folder(const std::string& path);
std::string FileNamePart(const std::string& path);
// Writes the bytes atomically; false (LastError set) when it cannot.
bool WriteText(const std::string& path, const std::string& bytes);
// Writes the pieces one after another, atomically as one file.
bool WritePieces(const std::string& path, std::initializer_list<std::string_view> pieces);
// Reads a whole file; false when it cannot be opened.
bool ReadText(const std::string& path, std::string& bytes);

// ELEME record: name, rock, VOLX, AHTX, PMX 1.0, X, Y, Z; then `tail`
// (" " for a plain record, " I" for an inactive one) and a newline.
void AppendElement(std::string& out, const char* name, const char* rock, double vol, double ahtx,
                   double x, double y, double z, const char* tail = " ");
// CONNE record with direction index 1 in column 30.
void AppendConnection(std::string& out, const char* a, const char* b, double d1, double d2,
                      double area, double betax);
// The number field of MeshAppendE written at p (at most 40 characters); the end.
char* PutNumber(char* p, double v, int width, int precision, bool plus);
// The 5-character, blank-padded form of a name.
std::string Pad5(const std::string& name);

// Splits a text into lines without their line ends (the last one also when
// it has none).
template <class Fn>
void ForEachLine(const std::string& text, Fn fn) {
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t q = text.find('\n', p);
    if (q == std::string::npos) q = text.size();
    std::size_t e = q;
    if (e > p && text[e - 1] == '\r') --e;
    if (!fn(text.substr(p, e - p))) return;
    p = q + 1;
  }
}

}  // namespace meshmaker_io
