/*
 * Turns command-line words into typed values through a table of flags, and prints that table as
 * usage text. ParseFlags first runs every default through set, then walks the arguments and runs
 * each given value through the same function, so defaults and user input obey the same syntax and
 * limits. The target's variant type decides how a value is read and whether a flag may stand
 * without one. The first error ends the parse, and targets set before it keep their new values.
 */
#include "app/flags.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/format.h"

namespace app {
namespace {

// Accepts these exact spellings only, so "yes" or "tRUE" fails. On failure out is left as it was.
bool parseBool(std::string_view s, bool& out) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (auto t : kTrue) {
    // The comma operator stores the value first and then returns true for success.
    if (s == t) return out = true, true;
  }
  for (auto f : kFalse) {
    if (s == f) return out = false, true;
  }
  return false;
}

// A decimal integer with an optional sign; "" when it is fine, else why not.
std::string parseInt(std::string_view s, int64_t& out) {
  std::string_view digits = s;
  bool neg = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    neg = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Catches a lone sign and a doubled one: "--3" loses its first minus above and still starts with
  // one here.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return "parse error";
  // The magnitude is read unsigned because the lowest int64_t has no positive counterpart of that
  // type.
  uint64_t mag = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
  if (ec == std::errc::result_out_of_range) return "value out of range";
  // from_chars stops at the first character that is no digit, so "1.5" parses as 1 with end short
  // of the text and is refused here.
  if (ec != std::errc() || end != digits.data() + digits.size()) return "parse error";
  constexpr uint64_t kMaxMag = uint64_t{1} << 63;
  // The negative side reaches one further: 9223372036854775808 is accepted with a minus and
  // refused without.
  if (mag > (neg ? kMaxMag : kMaxMag - 1)) return "value out of range";
  // Unsigned subtraction wraps, so a magnitude of 2^63 becomes the lowest int64_t without signed
  // overflow.
  out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return "";
}

bool isBool(const Flag& f) { return std::holds_alternative<bool*>(f.target); }

// Writes the target only once the value has passed every check. A string flag takes any text, the
// empty one included.
base::Status set(const Flag& f, std::string_view value) {
  auto invalid = [&](std::string_view why) {
    return base::Errorf("invalid value %q for flag -%s: %s", value, f.name, why);
  };
  if (auto* s = std::get_if<std::string*>(&f.target)) {
    **s = std::string(value);
  } else if (auto* b = std::get_if<bool*>(&f.target)) {
    if (!parseBool(value, **b)) {
      return base::Errorf("invalid boolean value %q for -%s: parse error", value, f.name);
    }
  } else {
    int64_t v = 0;
    std::string why = parseInt(value, v);
    // Null for an int64_t target, which needs no narrower range check. For an int, 2147483648 must
    // be refused before the cast below would change it.
    auto* i = std::get_if<int*>(&f.target);
    if (why.empty() && i && (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())) {
      why = "value out of range";
    }
    if (why.empty() && v < f.min) why = base::Sprintf("must be at least %d", f.min);
    if (!why.empty()) return invalid(why);
    if (i) {
      **i = static_cast<int>(v);
    } else {
      *std::get<int64_t*>(f.target) = v;
    }
  }
  return base::Ok();
}

// The leading space belongs to the result, so a boolean's usage line ends right after its name.
const char* typeName(const Flag& f) {
  if (std::holds_alternative<std::string*>(f.target)) return " string";
  if (isBool(f)) return "";
  return " int";
}

}  // namespace

base::Result<ParseOutcome> ParseFlags(std::span<const Flag> flags, std::span<const std::string> args) {
  // Every target and given pointer is reset before any argument is read, so parsing again into the
  // same Options keeps nothing from the parse before.
  for (const Flag& f : flags) {
    base::Status s = set(f, f.def);
    if (!s) return base::Error::Wrap("default of -" + f.name, s.error());
    if (f.given) *f.given = false;
  }
  for (size_t k = 0; k < args.size(); k++) {
    const std::string& arg = args[k];
    if (arg == "--") {
      if (k + 1 < args.size()) return base::Errorf("unexpected argument %q", args[k + 1]);
      break;
    }
    // Stray words would otherwise be dropped silently ("-stats false" leaving the overlay on).
    if (arg.size() < 2 || arg[0] != '-') return base::Errorf("unexpected argument %q", arg);
    std::string_view body(arg);
    // One or two dashes are dropped; "---x" keeps a third and is refused below.
    body.remove_prefix(arg[1] == '-' ? 2 : 1);
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return base::Errorf("bad flag syntax: %s", arg);
    }
    std::string_view name = body, value;
    bool hasValue = false;
    // Splits at the first '=', so -map=a=b gives the value "a=b". hasValue keeps "-name=", an
    // empty value, apart from "-name", which takes the next word.
    if (size_t eq = body.find('='); eq != std::string_view::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    auto it = std::find_if(flags.begin(), flags.end(), [&](const Flag& f) { return f.name == name; });
    if (it == flags.end()) {
      // Reached only when the table has no flag of that name, so a table may define its own h or
      // help. Arguments after it are not looked at.
      if (name == "h" || name == "help") return ParseOutcome::Help;
      return base::Errorf("flag provided but not defined: -%s", name);
    }
    if (isBool(*it)) {
      // A bare boolean is true; it never takes the next word as its value.
      if (!hasValue) value = "true";
    } else if (!hasValue) {
      if (k + 1 >= args.size()) return base::Errorf("flag needs an argument: -%s", name);
      // Moves k past the value so the loop does not read it again as a flag. A word starting with
      // a dash is taken too, which lets "-seed -5" work.
      value = args[++k];
    }
    base::Status s = set(*it, value);
    if (!s) return s.error();
    if (it->given) *it->given = true;
  }
  return ParseOutcome::Run;
}

std::string Usage(const std::string& program, std::span<const Flag> flags) {
  // Sorting pointers leaves the caller's table in its own order.
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string out = base::Sprintf("Usage of %s:\n", program);
  for (const Flag* f : sorted) {
    // Quotes make an empty string default visible as "".
    std::string def = std::holds_alternative<std::string*>(f->target) ? base::Quote(f->def) : f->def;
    out += base::Sprintf("  -%s%s\n    \t%s (default %s)\n", f->name, typeName(*f), f->help, def);
  }
  return out;
}

}  // namespace app
