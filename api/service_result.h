// The outcome of one exchange with the service: its value, or one error that says what kind of
// failure it was and carries the service's own text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qitong::api {

enum class ServiceErrorKind {
  kRefused,        // the service answered and said no (its message in Message, may be empty)
  kNoAnswer,       // nothing came back: no connection, a cut-off answer, or an empty body
  kNotUnderstood,  // an answer came, but not one of the service's (an error page, cut-off JSON)
};

// Why an exchange failed. Texts are code page 936.
struct ServiceError {
  ServiceErrorKind Kind = ServiceErrorKind::kNoAnswer;
  // kRefused: the service's message (its "info" text), or the fixed text the exchange gives for
  // this outcome ("文件不存在!", a login result); may be empty. Empty for the other kinds unless
  // the exchange names a text for them.
  std::string Message;
  // The answer as a message quotes it whole (see DiskAnswer::Text); empty when nothing came.
  std::string Answer;
  // HTTP status of the answer; 0 when the service could not be reached or the answer was cut
  // off.
  int HttpStatus = 0;

  bool Refused() const { return Kind == ServiceErrorKind::kRefused; }
};

// A value of type T, or the ServiceError that stands in its place. A plain copyable value that
// may cross threads.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}             // NOLINT: implicit by design
  Result(ServiceError error) : state_(std::move(error)) {}  // NOLINT: implicit by design

  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // The value; only when Ok().
  const T& Value() const& { return std::get<0>(state_); }
  T& Value() & { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return Value(); }
  const T* operator->() const { return &Value(); }

  // The error; only when !Ok().
  const ServiceError& Error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ServiceError> state_;
};

}  // namespace qitong::api
