// Printf-style formatting with the system's quoted verbs, independent of the C locale:
//   %d decimal integer   %s string   %q double-quoted, escaped string   %v default form
//   %t bool   %c character   %x/%X hex   %f/%.Nf/%N.Mf fixed   %e   %g   %w error (Errorf only)   %%
// Flags '-', '+', '0', ' ' and a width apply as in printf. %v of a float is its shortest
// round-trip form, switching to an exponent below 1e-4 and from 1e+06 on ("1e+06", "0.1",
// "20.480000000000004").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace base {

struct FormatArg {
  enum class Kind { Bool, Int, Uint, Float32, Float64, Str, Err };
  Kind kind;
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  };
  std::string_view s;
  const Error* err = nullptr;

  FormatArg(bool v) : kind(Kind::Bool), b(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  FormatArg(T v) : kind(Kind::Int), i(v) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> &&
                                          !std::is_same_v<T, bool>,
                                      int> = 0>
  FormatArg(T v) : kind(Kind::Uint), u(v) {}
  FormatArg(float v) : kind(Kind::Float32), f(v) {}
  FormatArg(double v) : kind(Kind::Float64), f(v) {}
  FormatArg(const char* v) : kind(Kind::Str), i(0), s(v) {}
  FormatArg(std::string_view v) : kind(Kind::Str), i(0), s(v) {}
  FormatArg(const std::string& v) : kind(Kind::Str), i(0), s(v) {}
  FormatArg(const Error& e) : kind(Kind::Err), i(0), s(e.Text()), err(&e) {}
};

std::string FormatArgs(std::string_view format, const FormatArg* args, size_t n);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(false)};
  return FormatArgs(format, list, sizeof...(Args));
}

// An error whose text is the formatted string; the first Error argument (normally the one
// formatted by %w) becomes its cause.
template <class... Args>
Error Errorf(std::string_view format, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(false)};
  std::string text = FormatArgs(format, list, sizeof...(Args));
  for (size_t k = 0; k < sizeof...(Args); k++) {
    if (list[k].kind == FormatArg::Kind::Err) return Error::WithCause(std::move(text), *list[k].err);
  }
  return Error(std::move(text));
}

// The shortest text that reads back as the same double ("%v" of a float).
std::string FormatFloat(double v);
// Fixed notation with the given number of decimals ("%.Nf").
std::string FormatFixed(double v, int decimals);
// A double-quoted string with Go-style escapes ("%q").
std::string Quote(std::string_view s);

}  // namespace base
