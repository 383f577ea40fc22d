// The download server: the redirect probe, direct addresses and plain addresses of files.
#include "devserver/service.h"

namespace qitong::devserver {

HttpResponse HandleDownloadHost(Service&, const RecordedRequest&, bool) { return ErrorPage(404); }

}  // namespace qitong::devserver
