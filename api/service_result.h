// The outcome of one exchange with the service: its value, or one error that says what kind of
// failure it was and carries the service's own text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace qitong::api {

enum class ServiceErrorKind {
  kRefused,        // the service answered and said no (its message in Message, may be empty)
  kNoAnswer,       // nothing came back: no connection, a cut-off answer, or an empty body
  kNotUnderstood,  // an answer came, but not one of the service's (an error page, cut-off JSON)
};

// Why the service could not be reached (ServiceErrorKind::kNoAnswer with HttpStatus 0), as the
// transport saw it.
enum class NoAnswerReason {
  kUnknown,               // the connection broke, the answer was cut off, or anything else
  kUntrustedCertificate,  // the server's certificate is not trusted, or not for this host
  kUnknownHost,           // the host name does not resolve
  kConnectionRefused,     // nothing accepted the connection
  kTimeout,               // the connection or the answer did not come in time
  kUnsafeRedirect,        // the answer redirected to plain http, or a form to another host
};

// The text that says why the service could not be reached (code page 936):
// "无法连接服务（证书不受信任）", "无法连接服务（找不到主机 " + host + "）",
// "无法连接服务（连接被拒绝）", "无法连接服务（连接超时）", "无法连接服务（不安全的重定向）", or
// "无法连接服务（无应答）" for kUnknown. `host` is the host name asked, without its port. Pure.
std::string NoAnswerText(NoAnswerReason reason, std::string_view host);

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
  // When the service could not be reached (kNoAnswer, HttpStatus 0): why, and NoAnswerText of
  // the reason and the host asked. kUnknown and empty otherwise, and where the exchange does not
  // know (a failure put together above the api).
  NoAnswerReason Reason = NoAnswerReason::kUnknown;
  std::string ReasonText{};

  bool Refused() const { return Kind == ServiceErrorKind::kRefused; }
  // True when nothing came back at all: the service could not be reached.
  bool Unreachable() const { return Kind == ServiceErrorKind::kNoAnswer && HttpStatus == 0; }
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
