// The texts of the windows for the service's answers and for a service that cannot be reached.
#include "ui/service_messages.h"

#include "ui/text_codec.h"

namespace qitong::ui {

QString NoAnswerText() { return QStringLiteral("服务器没有响应，请检查网络后重试。"); }

QString FailureText(const api::ServiceError& error) {
  switch (error.Kind) {
    case api::ServiceErrorKind::kRefused:
      if (!error.Message.empty()) return ToQString(error.Message);
      if (!error.Answer.empty()) return ToQString(error.Answer);
      return QStringLiteral("服务拒绝了请求。");
    case api::ServiceErrorKind::kNoAnswer:
      if (error.Reason != api::NoAnswerReason::kUnknown && !error.ReasonText.empty()) {
        return ToQString(error.ReasonText);
      }
      return NoAnswerText();
    case api::ServiceErrorKind::kNotUnderstood:
      break;
  }
  return QStringLiteral("服务器返回的内容无法识别，请稍后重试。");
}

QString DoneText(const api::Done& done) {
  return ToQString(done.Message.empty() ? done.Answer : done.Message);
}

}  // namespace qitong::ui
