#include "recordstream/type.h"

#include "base/format.h"

namespace recordstream::detail {

Type MakeScalar(Kind kind, uint8_t width, std::string_view name, size_t size) {
  Type t;
  t.kind = kind;
  t.width = width;
  t.size = size;
  t.name = std::string(name);
  return t;
}

// Spelled the way peers spell them: a plain 64-bit integer is "int".
std::string IntName(bool is_signed, size_t width) {
  if (is_signed) return width == 8 ? "int" : base::Sprintf("int%d", width * 8);
  return base::Sprintf("uint%d", width * 8);
}

Type MakeRecord(std::string_view qualified_name, std::initializer_list<Field> fields,
                const void* owner, size_t size) {
  Type t;
  t.kind = Kind::Record;
  t.size = size;
  t.name = std::string(qualified_name);
  size_t dot = qualified_name.rfind('.');
  t.short_name =
      std::string(dot == std::string_view::npos ? qualified_name : qualified_name.substr(dot + 1));
  t.fields.assign(fields.begin(), fields.end());
  // Only public fields travel and peers match them by name, so a table that breaks either rule
  // is refused when it is first used rather than producing streams nobody can read.
  for (size_t i = 0; i < t.fields.size() && t.problem.empty(); i++) {
    const Field& f = t.fields[i];
    if (f.owner != owner) {
      t.problem = base::Sprintf("field %q is not a member of %s", f.name, qualified_name);
    } else if (f.name.empty() || f.name[0] < 'A' || f.name[0] > 'Z') {
      t.problem = base::Sprintf("field %q of %s is not public", f.name, qualified_name);
    } else {
      for (size_t j = 0; j < i; j++) {
        if (t.fields[j].name == f.name) {
          t.problem = base::Sprintf("field %q of %s is listed twice", f.name, qualified_name);
        }
      }
    }
  }
  return t;
}

namespace {
bool SameLayout(const Type& a, const Type& b) {
  if (&a == &b) return true;
  if (a.kind != b.kind || a.width != b.width || a.seq != b.seq || a.map != b.map ||
      a.ptr != b.ptr || a.fields.size() != b.fields.size()) {
    return false;
  }
  for (size_t i = 0; i < a.fields.size(); i++) {
    if (a.fields[i].offset != b.fields[i].offset || a.fields[i].type != b.fields[i].type) return false;
  }
  return true;
}
}  // namespace

std::string FieldProblem(const Type& r, const Field& f) {
  if (f.type == f.natural || SameLayout(f.type(), f.natural())) return "";
  return base::Sprintf("field %q of %s is given the type %s, which does not describe its member",
                       f.name, r.name, f.type().name);
}

}  // namespace recordstream::detail
