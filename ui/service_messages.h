// What the windows say about an exchange with the service: the service's own message of a change
// it accepted or refused, and why nothing came back when it could not be reached.
#pragma once

#include <QString>

#include "api/disk_types.h"
#include "api/service_result.h"

namespace qitong::ui {

// Shown for a request that got no answer at all when the transport could not tell why (the
// connection broke, the answer was cut off), where an empty text would tell the user nothing.
QString NoAnswerText();

// What a message box or a toast says about an exchange that failed: the service's message when
// it refused, or the whole answer when no message can be read from it (a fixed text when there
// is neither); why the service could not be reached when nothing came back (ReasonText:
// "无法连接服务（连接被拒绝）" and the like, NoAnswerText() when the reason is not known); a text
// saying that the answer could not be read when it was not the service's.
QString FailureText(const api::ServiceError& error);

// What a toast says about a change the service accepted: its message ("info"), or the whole
// answer when it gave none.
QString DoneText(const api::Done& done);

}  // namespace qitong::ui
