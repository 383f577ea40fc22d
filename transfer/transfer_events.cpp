// The do-nothing defaults of the transfer services' events.
#include "transfer/transfer_events.h"

namespace qitong::transfer {

// Gives the event methods of both classes empty bodies, so that an implementation overrides just
// the events it wants to show and the rest pass without effect. The parameters are unnamed because
// nothing here reads them.
void DownloadEvents::RunStateChanged(RunState) {}
void DownloadEvents::ItemStarted(const DownloadItem&) {}
void DownloadEvents::Progress(const ProgressSnapshot&) {}
void DownloadEvents::ItemFinished(const DownloadItem&) {}
void DownloadEvents::ItemFailed(const DownloadItem&) {}
void DownloadEvents::LinkDead(const DownloadItem&, const std::string&) {}

void UploadEvents::RunStateChanged(RunState) {}
void UploadEvents::ItemStarted(int, const UploadItem&) {}
void UploadEvents::ItemProgress(const UploadProgress&) {}
void UploadEvents::ItemAnswered(const UploadItem&, const api::Result<api::Done>&) {}

}  // namespace qitong::transfer
