/*
 * Reads numbers as users type them and turns them into C notation, independently of the process
 * locale. ReadTypedNumber scans one number by hand, settles what a comma or a trailing text means,
 * and only then lets from_chars compute the value. IsOneNumberText builds on it but rules out
 * commas, while ReadTypedListCommas just rewrites decimal commas and leaves the numbers unparsed.
 * DesktopDecimalPoint yields the kind of mark that the list reader takes as its rule.
 */
#include "platform/NumberText.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <system_error>

namespace platform {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// A unit starts with a letter, a percent sign or a non-ASCII character (µ, °).
bool StartsUnit(char c) {
  // Plain char may be signed, so the UTF-8 bytes of µ or ° could compare as negative without this
  // cast.
  const unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%' || u >= 0x80;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

TypedNumber ReadTypedNumber(std::string_view typed, bool unitAllowed) {
  TypedNumber r;
  const std::string_view s = Trim(typed);
  if (s.empty()) {
    r.reason = "a number is required";
    return r;
  }
  auto several = [&] {
    r.several = true;
    r.reason = Quoted(s) + " holds several numbers where one is wanted";
    return r;
  };
  auto refuse = [&](const std::string& why) {
    r.reason = Quoted(s) + " " + why;
    return r;
  };
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  const std::size_t intStart = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  const std::size_t intDigits = i - intStart;
  char mark = 0;
  std::size_t markAt = 0, fracDigits = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
    mark = s[i];
    markAt = i++;
    const std::size_t f = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    fracDigits = i - f;
  }
  // Digits on one side of the mark are enough: ".5" and "5." pass, while "-" and "." are refused
  // here.
  if (intDigits + fracDigits == 0) return refuse("is not a number");
  // A comma with nothing after it separates numbers ("1, 2").
  if (mark == ',' && fracDigits == 0) return several();
  // The exponent is consumed only if a digit follows it. In "5eV" the scan stays at the "e", and
  // "eV" is later taken as a unit.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (k < s.size() && IsDigit(s[k])) {
      while (k < s.size() && IsDigit(s[k])) ++k;
      i = k;
    }
  }
  // "0x1F": a hexadecimal integer (a colour code), nothing after it.
  if (i < s.size() && (s[i] == 'x' || s[i] == 'X') && intDigits == 1 && s[intStart] == '0' &&
      !mark) {
    if (intStart != 0) return refuse("is not a number");  // no sign before a code
    const char* first = s.data() + i + 1;
    const char* last = s.data() + s.size();
    unsigned long long v = 0;
    const auto res = std::from_chars(first, last, v, 16);
    // The whole tail must be hexadecimal digits: "0x1F" gives 31, while "0x", "0x1G" and a value
    // beyond 64 bits are refused.
    if (res.ec != std::errc() || res.ptr != last) return refuse("is not a number");
    r.ok = true;
    r.value = double(v);
    r.text = std::string(s);
    return r;
  }
  const std::string_view number = s.substr(0, i);
  std::string_view rest = Trim(s.substr(i));
  if (!rest.empty()) {
    // What follows the number decides the reason given. "1,2,3" leaves ",3" and "1 -2" leaves
    // "-2", both several numbers; "1.2.3" leaves ".3", which starts no unit and is refused as no
    // number.
    if (rest.find(',') != std::string_view::npos || IsDigit(rest.front()) ||
        ((rest.front() == '+' || rest.front() == '-') && rest.size() > 1 && IsDigit(rest[1])))
      return several();
    if (!StartsUnit(rest.front())) return refuse("is not a number");
    if (!unitAllowed) return refuse("is not a number (this cell takes no unit)");
  }
  if (mark == ',') {
    // "1,500" groups thousands in some hands and is 1.5 in others.
    bool intIsZero = true;
    for (std::size_t k = intStart; k < intStart + intDigits; ++k) intIsZero &= s[k] == '0';
    // Exactly three decimals after a nonzero integer part are the doubtful case: "1,500" is
    // refused with the choices 1500 and 1.500. "0,500" and ",500" go on as 0.5, since nobody
    // groups thousands after a zero.
    if (fracDigits == 3 && !intIsZero) {
      std::string grouped(s.substr(0, markAt));
      grouped += s.substr(markAt + 1, 3);
      std::string decimal(s.substr(0, markAt));
      decimal += '.';
      decimal += s.substr(markAt + 1, 3);
      return refuse("is ambiguous: write " + grouped + " or " + decimal);
    }
  }
  std::string c(number);
  // The number starts at the front of the trimmed text, so markAt is valid in this copy too.
  if (mark == ',') c[markAt] = '.';
  const char* first = c.data();
  const char* last = c.data() + c.size();
  // from_chars accepts a leading minus but no plus. The plus is skipped for parsing only and stays
  // in the kept text.
  if (*first == '+') ++first;
  double v = 0;
  const auto res = std::from_chars(first, last, v);
  if (res.ec == std::errc::result_out_of_range || (res.ec == std::errc() && !std::isfinite(v)))
    return refuse("is out of the range of numbers");
  if (res.ec != std::errc() || res.ptr != last) return refuse("is not a number");
  r.ok = true;
  r.value = v;
  r.text = c;
  r.text += s.substr(number.size());  // the unit as typed
  return r;
}

bool IsOneNumberText(std::string_view text, bool unitAllowed) {
  const std::string_view s = Trim(text);
  // ReadTypedNumber would accept "0,7", which is not C notation, so a comma is ruled out
  // beforehand.
  if (s.find(',') != std::string_view::npos) return false;
  return ReadTypedNumber(s, unitAllowed).ok;
}

TypedList ReadTypedListCommas(std::string_view typed, char decimalPoint) {
  TypedList r;
  r.text = std::string(typed);
  std::string& t = r.text;
  const std::size_t n = t.size();
  // Tight means a comma with a digit directly on both sides: the one in "7,1" is, those in "5, 2"
  // and "F,S" are not.
  auto tight = [&](std::size_t i) {
    return t[i] == ',' && i > 0 && i + 1 < n && IsDigit(t[i - 1]) && IsDigit(t[i + 1]);
  };
  bool anyTight = false;
  for (std::size_t i = 0; i < n; ++i)
    if (tight(i)) anyTight = true;
  const std::string how =
      "write decimals with a point and separate the numbers by a comma and a space, as "
      "\"5.2, 8\"";
  if (!anyTight) {
    r.ok = true;
    return r;
  }
  // A decimal point on the desktop: every comma separates, as the cells'
  // own texts ("F,S.step=7,1") and the stored files write them.
  if (decimalPoint != ',') {
    r.ok = true;
    return r;
  }
  // A decimal comma: the number around it may hold no other mark.
  for (std::size_t i = 0; i < n; ++i) {
    if (!tight(i)) continue;
    // a and b grow to the ends of the digit runs around the comma. In "5,2,8" the run after the
    // first comma ends at another tight comma, so the text is refused; in "5,2, 8" that comma
    // precedes a space, and the result is "5.2, 8".
    std::size_t a = i;
    while (a > 0 && IsDigit(t[a - 1])) --a;
    std::size_t b = i + 1;
    while (b < n && IsDigit(t[b])) ++b;
    const bool markBefore =
        a > 0 && (t[a - 1] == '.' || (t[a - 1] == ',' && a >= 2 && IsDigit(t[a - 2])));
    const bool markAfter =
        b < n && (t[b] == '.' || (t[b] == ',' && b + 1 < n && IsDigit(t[b + 1])));
    if (markBefore || markAfter) {
      // Commas further left may already have become points, so the typed text is put back before
      // refusing.
      r.text = std::string(typed);
      r.reason = Quoted(typed) + " is unclear (which comma is the decimal one?): " + how;
      return r;
    }
    t[i] = '.';
  }
  r.ok = true;
  return r;
}

char DesktopDecimalPoint() {
  // A separate locale object is built from the environment, which leaves the process's own locale
  // untouched.
  const locale_t own = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!own) return '.';
  const char* mark = ::nl_langinfo_l(RADIXCHAR, own);
  // The mark belongs to the locale object, so its character must be copied before the object is
  // freed.
  const char c = mark && mark[0] ? mark[0] : '.';
  ::freelocale(own);
  return c;
}

}  // namespace platform
