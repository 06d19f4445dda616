#pragma once
// Characters cut off the ends of a text: one helper for every reader that
// trims its fields, names and lines.
#include <string>
#include <string_view>

// What the C locale counts as white space (isspace): space, tab, line feed,
// vertical tab, form feed, carriage return.
inline constexpr std::string_view kTrimSpace = " \t\n\v\f\r";

// s without the characters of `set` at both ends.
inline std::string TrimOf(std::string_view s, std::string_view set = kTrimSpace) {
  const std::size_t a = s.find_first_not_of(set);
  if (a == std::string_view::npos) return {};
  return std::string(s.substr(a, s.find_last_not_of(set) - a + 1));
}

// s without the characters of `set` at its start.
inline std::string TrimLeftOf(std::string_view s, std::string_view set = kTrimSpace) {
  const std::size_t a = s.find_first_not_of(set);
  return a == std::string_view::npos ? std::string() : std::string(s.substr(a));
}

// s without the characters of `set` at its end.
inline std::string TrimRightOf(std::string_view s, std::string_view set = kTrimSpace) {
  const std::size_t b = s.find_last_not_of(set);
  return b == std::string_view::npos ? std::string() : std::string(s.substr(0, b + 1));
}
