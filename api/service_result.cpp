// The texts that say why the service could not be reached.
#include "api/service_result.h"

#include "core/text.h"

namespace qitong::api {

using core::literals::operator""_gbk;

std::string NoAnswerText(NoAnswerReason reason, std::string_view host) {
  switch (reason) {
    case NoAnswerReason::kUntrustedCertificate:
      return "无法连接服务（证书不受信任）"_gbk;
    case NoAnswerReason::kUnknownHost:
      return "无法连接服务（找不到主机 "_gbk + std::string(host) + "）"_gbk;
    case NoAnswerReason::kConnectionRefused:
      return "无法连接服务（连接被拒绝）"_gbk;
    case NoAnswerReason::kTimeout:
      return "无法连接服务（连接超时）"_gbk;
    case NoAnswerReason::kUnsafeRedirect:
      return "无法连接服务（不安全的重定向）"_gbk;
    case NoAnswerReason::kUnknown:
      break;
  }
  return "无法连接服务（无应答）"_gbk;
}

}  // namespace qitong::api
