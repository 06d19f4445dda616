#pragma once
// Colour conversion of the map's exported pictures.
#include <string>
#include <vector>

#include "platform/Dib.h"

// The true-colour picture as an 8-bit one with the palette's colours as its
// colour table (at most 256), each pixel the nearest entry to its colour.
// Empty for an empty picture or palette; a picture that has a colour table
// already gives "Not in true color!!" in error and an empty result.
platform::Dib ConvertDibToPalette(const platform::Dib& picture,
                                  const std::vector<platform::COLORREF>& palette,
                                  std::string* error = nullptr);
