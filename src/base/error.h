// Errors as values. An error's text reads "context: cause" once wrapped; the cause stays reachable
// so callers can ask whether a particular error is behind a failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)) {}

  // The whole text, contexts first: "load map: open data/maps/x.txt: no such file".
  const std::string& Text() const { return text_; }
  // The error this one wraps, or null.
  const Error* Cause() const { return cause_.get(); }

  // "context: cause", keeping cause reachable.
  static Error Wrap(std::string_view context, const Error& cause);
  // An error with the given full text that wraps cause (used by Errorf's %w).
  static Error WithCause(std::string text, const Error& cause);

  // True when this error or any error it wraps has target's text.
  bool Is(const Error& target) const;

 private:
  std::string text_;
  std::shared_ptr<const Error> cause_;
};

}  // namespace base
