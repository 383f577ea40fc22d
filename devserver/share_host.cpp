// The share host: file and folder share pages, the frame page, the script and listing requests.
#include "devserver/service.h"

namespace qitong::devserver {

HttpResponse HandleShareHost(Service&, const RecordedRequest&) { return ErrorPage(404); }

}  // namespace qitong::devserver
