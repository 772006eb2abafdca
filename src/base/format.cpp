/*
 * Formats text from printf-like patterns and typed arguments. FormatArgs walks the pattern, reads
 * flags, width and precision into a Spec and passes it with the next argument to FormatOne. That
 * picks a conversion by verb and argument kind, adds a sign where one is asked for and pads the
 * result. A bad pattern or argument does not fail the call: a marker starting with "%!" appears in
 * the output instead.
 */
#include "base/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/utf8.h"

namespace base {
namespace {

// Shortest forms switch to an exponent from 1e+06 on, as %g does.
constexpr int kShortestExpLimit = 6;

// A width or precision of -1 means that none was given, which differs from 0: "%.0f" asks for no
// decimals, "%f" for six.
struct Spec {
  bool minus = false, plus = false, zero = false, space = false;
  int width = -1;
  int prec = -1;
};

std::string NonFinite(double v, bool plus) {
  if (std::isnan(v)) return "NaN";
  if (v > 0) return "+Inf";
  (void)plus;
  return "-Inf";
}

// Shortest round-trip digits of |v| and the decimal exponent of the first digit.
void ShortestDigits(double v, bool as_float32, std::string* digits, int* exp10) {
  char buf[64];
  // A float32 has to be narrowed again before printing: 0.1f widened to double would otherwise
  // show as 0.10000000149011612 instead of 0.1.
  std::to_chars_result r = as_float32
                               ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(std::fabs(v)),
                                               std::chars_format::scientific)
                               : std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = t.find('e');
  digits->clear();
  for (size_t k = 0; k < e; k++) {
    // Dropping the point leaves only digits: 1500 prints as "1.5e+03" and becomes "15" with
    // exponent 3.
    if (t[k] != '.') digits->push_back(t[k]);
  }
  int x = 0;
  // from_chars does not accept a leading plus, so it is skipped; a minus is read as part of the
  // number.
  std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), x);
  *exp10 = x;
}

std::string ExpSuffix(int x) {
  std::string s = x < 0 ? "e-" : "e+";
  int a = x < 0 ? -x : x;
  // The exponent has at least two digits: 6 gives "e+06" and 100 gives "e+100".
  if (a < 10) s.push_back('0');
  s += std::to_string(a);
  return s;
}

// %v / %g with shortest precision: exponent form when exp < -4 || exp >= limit.
std::string ShortestForm(double v, bool as_float32, int limit) {
  if (!std::isfinite(v)) return NonFinite(v, false);
  std::string out;
  if (std::signbit(v)) out.push_back('-');
  // Zero has no first significant digit to place, so it leaves early; negative zero keeps its sign
  // and reads "-0".
  if (v == 0) return out + "0";
  std::string d;
  int x = 0;
  ShortestDigits(v, as_float32, &d, &x);
  // 1234567 has exponent 6 and reads "1.234567e+06", while 100000 has exponent 5 and is written
  // out.
  if (x < -4 || x >= limit) {
    out.push_back(d[0]);
    if (d.size() > 1) {
      out.push_back('.');
      out.append(d, 1, std::string::npos);
    }
    out += ExpSuffix(x);
    return out;
  }
  if (x < 0) {
    out += "0.";
    // For 0.00012 the digits are "12" and the exponent is -4, so three zeros follow the point.
    out.append(static_cast<size_t>(-x - 1), '0');
    out += d;
    return out;
  }
  size_t intLen = static_cast<size_t>(x) + 1;
  if (d.size() <= intLen) {
    out += d;
    // 1500 has digits "15" and needs four places, so two zeros are added. In the other branch 12.5
    // has digits "125" and the point goes after the second.
    out.append(intLen - d.size(), '0');
  } else {
    out.append(d, 0, intLen);
    out.push_back('.');
    out.append(d, intLen, std::string::npos);
  }
  return out;
}

std::string Fixed(double v, int prec, char fmt) {
  if (!std::isfinite(v)) return NonFinite(v, false);
  char buf[512];
  std::chars_format cf = fmt == 'e' ? std::chars_format::scientific : std::chars_format::fixed;
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v, cf, prec);
  // The buffer bounds the length: 1e300 with 300 decimals would need 602 characters and gives the
  // marker instead.
  if (r.ec != std::errc()) return "%!(BADFLOAT)";
  return std::string(buf, r.ptr);
}

// Width counts characters, not bytes, so accented text lines up. Left alignment wins over zero
// fill, and text that is already wide enough is never cut.
void Pad(std::string* out, const std::string& body, const Spec& sp, bool numeric) {
  size_t w = sp.width < 0 ? 0 : static_cast<size_t>(sp.width);
  size_t len = RuneCount(body);
  if (len >= w) {
    out->append(body);
    return;
  }
  size_t fill = w - len;
  if (sp.minus) {
    out->append(body);
    out->append(fill, ' ');
  } else if (sp.zero && numeric) {
    // Zeros go between the sign and the digits: -5 in width 4 becomes "-005".
    size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    out->append(body, 0, signLen);
    out->append(fill, '0');
    out->append(body, signLen, std::string::npos);
  } else {
    out->append(fill, ' ');
    out->append(body);
  }
}

// Must run before Pad, so that the sign counts toward the width and zeros land behind it. A plus
// wins over a blank when both flags are given.
std::string WithSign(std::string s, const Spec& sp) {
  if (!s.empty() && s[0] != '-') {
    if (sp.plus) return "+" + s;
    if (sp.space) return " " + s;
  }
  return s;
}

std::string Hex(uint64_t u, bool upper) {
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, u, 16);
  std::string s(buf, r.ptr);
  if (upper) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

std::string IntText(const FormatArg& a) {
  // The kind tells which field holds the value; reading an unsigned one as signed would show
  // values above INT64_MAX as negative.
  return a.kind == FormatArg::Kind::Int ? std::to_string(a.i) : std::to_string(a.u);
}

bool IsFloat(const FormatArg& a) {
  return a.kind == FormatArg::Kind::Float32 || a.kind == FormatArg::Kind::Float64;
}
bool IsInt(const FormatArg& a) { return a.kind == FormatArg::Kind::Int || a.kind == FormatArg::Kind::Uint; }

std::string Bad(char verb, const char* what) { return std::string("%!") + verb + "(" + what + ")"; }

// A verb that accepts the argument's kind returns from inside its case. A break therefore means a
// mismatch and leads to the BADTYPE marker at the end, such as "%!d(BADTYPE)" for a string given
// to %d.
void FormatOne(std::string* out, char verb, const Spec& sp, const FormatArg& a) {
  using K = FormatArg::Kind;
  switch (verb) {
    case 'v':
      if (a.kind == K::Bool) return Pad(out, a.b ? "true" : "false", sp, false);
      if (IsInt(a)) return Pad(out, WithSign(IntText(a), sp), sp, true);
      if (IsFloat(a)) {
        // A precision turns %v into fixed decimals; without one the shortest form that reads back
        // to the same value is used.
        std::string s = sp.prec >= 0 ? Fixed(a.f, sp.prec, 'f') : ShortestForm(a.f, a.kind == K::Float32, kShortestExpLimit);
        return Pad(out, WithSign(s, sp), sp, true);
      }
      return Pad(out, std::string(a.s), sp, false);
    case 'd':
      if (IsInt(a)) return Pad(out, WithSign(IntText(a), sp), sp, true);
      break;
    case 's':
      if (a.kind == K::Str || a.kind == K::Err) {
        std::string_view s = a.s;
        if (sp.prec >= 0 && static_cast<size_t>(sp.prec) < s.size()) s = s.substr(0, static_cast<size_t>(sp.prec));
        return Pad(out, std::string(s), sp, false);
      }
      break;
    case 'w':
      if (a.kind == K::Err) return Pad(out, std::string(a.s), sp, false);
      break;
    case 'q':
      if (a.kind == K::Str || a.kind == K::Err) return Pad(out, Quote(a.s), sp, false);
      break;
    case 't':
      if (a.kind == K::Bool) return Pad(out, a.b ? "true" : "false", sp, false);
      break;
    case 'c':
      if (IsInt(a)) {
        std::string s;
        EncodeRune(&s, static_cast<char32_t>(a.kind == K::Int ? static_cast<uint64_t>(a.i) : a.u));
        return Pad(out, s, sp, false);
      }
      break;
    case 'x':
    case 'X':
      if (IsInt(a)) {
        bool neg = a.kind == K::Int && a.i < 0;
        // Negated as unsigned, because the magnitude of INT64_MIN does not fit int64_t. The sign
        // is written apart, so -255 gives "-ff" and not a two's complement pattern.
        uint64_t mag = a.kind == K::Int ? (neg ? 0 - static_cast<uint64_t>(a.i) : static_cast<uint64_t>(a.i)) : a.u;
        // Appended, not prepended: GCC's -O3 sees a possible overlap in the insert at the front.
        std::string s = neg ? "-" : "";
        s += Hex(mag, verb == 'X');
        return Pad(out, WithSign(s, sp), sp, true);
      }
      break;
    case 'f':
    case 'F':
    case 'e':
      if (IsFloat(a)) {
        std::string s = Fixed(a.f, sp.prec < 0 ? 6 : sp.prec, verb == 'e' ? 'e' : 'f');
        return Pad(out, WithSign(s, sp), sp, true);
      }
      break;
    case 'g':
      if (IsFloat(a)) {
        std::string s;
        if (sp.prec < 0) {
          s = ShortestForm(a.f, a.kind == K::Float32, kShortestExpLimit);
        } else {
          // FormatArgs caps the precision at 300, so the text fits this buffer. 1500 with "%.2g"
          // gives "1.5e+03".
          char buf[512];
          std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, a.f, std::chars_format::general,
                                                 sp.prec == 0 ? 1 : sp.prec);
          s.assign(buf, r.ptr);
        }
        return Pad(out, WithSign(s, sp), sp, true);
      }
      break;
    default:
      out->append(Bad(verb, "NOVERB"));
      return;
  }
  out->append(Bad(verb, "BADTYPE"));
}

}  // namespace

std::string FormatFloat(double v) { return ShortestForm(v, false, kShortestExpLimit); }

std::string FormatFixed(double v, int decimals) { return Fixed(v, decimals < 0 ? 0 : decimals, 'f'); }

std::string Quote(std::string_view s) {
  std::string out = "\"";
  size_t k = 0;
  while (k < s.size()) {
    auto [r, n] = DecodeRune(s.substr(k));
    // Size 1 marks a byte that is not valid UTF-8. A real U+FFFD in the text decodes to the same
    // rune with size 3 and is copied as it is.
    if (r == kRuneError && n == 1) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[k]));
      out += buf;
      k += 1;
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (r < 0x20 || r == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(r));
          out += buf;
        } else if (r >= 0x80 && r < 0xa0) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r));
          out += buf;
        } else {
          out.append(s.substr(k, static_cast<size_t>(n)));
        }
    }
    k += static_cast<size_t>(n);
  }
  out.push_back('"');
  return out;
}

// Arguments are used strictly in order, one for each verb. "%-8.3f" sets minus, width 8 and
// precision 3 and then takes one argument, while "%%" takes none.
std::string FormatArgs(std::string_view f, const FormatArg* args, size_t n) {
  std::string out;
  out.reserve(f.size() + 16);
  size_t next = 0;
  size_t k = 0;
  while (k < f.size()) {
    char c = f[k];
    if (c != '%') {
      out.push_back(c);
      k++;
      continue;
    }
    k++;
    if (k >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    if (f[k] == '%') {
      out.push_back('%');
      k++;
      continue;
    }
    Spec sp;
    // Flags may repeat and come in any order. A leading 0 is taken here, so "%08d" means zero fill
    // with width 8.
    for (; k < f.size(); k++) {
      char fl = f[k];
      if (fl == '-') sp.minus = true;
      else if (fl == '+') sp.plus = true;
      else if (fl == '0') sp.zero = true;
      else if (fl == ' ') sp.space = true;
      else break;
    }
    while (k < f.size() && f[k] >= '0' && f[k] <= '9') {
      sp.width = (sp.width < 0 ? 0 : sp.width) * 10 + (f[k] - '0');
      // The cap is applied after each digit, so the int cannot overflow however long the number
      // is; the precision below is held to 300 in the same way.
      if (sp.width > 10000) sp.width = 10000;
      k++;
    }
    if (k < f.size() && f[k] == '.') {
      k++;
      // A point without digits means precision 0.
      sp.prec = 0;
      while (k < f.size() && f[k] >= '0' && f[k] <= '9') {
        sp.prec = sp.prec * 10 + (f[k] - '0');
        if (sp.prec > 300) sp.prec = 300;
        k++;
      }
    }
    // The pattern ended before its verb, as in "%5"; no argument is consumed.
    if (k >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = f[k++];
    if (next >= n) {
      out += Bad(verb, "MISSING");
      // The remaining text is still copied, and each further verb gets a marker of its own.
      continue;
    }
    FormatOne(&out, verb, sp, args[next++]);
  }
  // One marker stands for the leftover arguments, however many there are.
  if (next < n) out += "%!(EXTRA)";
  return out;
}

}  // namespace base
