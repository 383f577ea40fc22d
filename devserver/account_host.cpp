// The account host: disk page, login and logout, folder page, browser pages.
#include "devserver/service.h"

namespace qitong::devserver {

HttpResponse HandleAccountHost(Service&, const RecordedRequest&) { return ErrorPage(404); }

}  // namespace qitong::devserver
