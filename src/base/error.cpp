/*
 * Builds chains of errors and searches them by text.
 */
#include "base/error.h"

namespace base {

Error Error::Wrap(std::string_view context, const Error& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.Text().size());
  text.append(context).append(": ").append(cause.Text());
  return WithCause(std::move(text), cause);
}

Error Error::WithCause(std::string text, const Error& cause) {
  Error e(std::move(text));
  // The cause is copied to the heap, so the chain outlives the caller's error; copies of the new
  // error share it.
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

bool Error::Is(const Error& target) const {
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (e->text_ == target.text_) return true;
  }
  return false;
}

}  // namespace base
