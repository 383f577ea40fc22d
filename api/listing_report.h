// What a folder listing could and could not read, for front ends that explain a short listing.
#pragma once

#include <string>

#include "api/service_result.h"

namespace qitong::api {

// The listing itself never fails: it lists what it could read. This record says why a listing
// may be short, so that a front end can tell "an empty folder" from "the service did not answer".
struct ListingReport {
  // Folder page: HTTP status (0: the service could not be reached) and whether it held the
  // marker "文件名/夹" that precedes the folder entries (a page without it lists no folders:
  // an expired session shows up here).
  int FolderPageStatus = 0;
  bool FolderMarkerFound = false;
  // FolderPageStatus 0: why the folder page did not come, and NoAnswerText of it
  // (api/service_result.h); kUnknown and empty otherwise.
  NoAnswerReason FolderPageReason = NoAnswerReason::kUnknown;
  std::string FolderPageReasonText;
  // Folder-information requests made, and how many of them gave no "info" object.
  int FolderInfoRequests = 0;
  int FolderInfoFailures = 0;
  // File pages read, up to and including the page that ended the paging (so also the number of
  // that page).
  int FilePageRequests = 0;
  // File pages asked beyond the page that ended the paging: a listing that asks pages ahead
  // (ReadFolder) has sent them before it knew where the paging ends (at most
  // ListingOptions::FilePagesAhead - 1, 5 by default); their answers are dropped.
  int FilePagesBeyondEnd = 0;
  // HTTP status of the page that ended the paging (0: no answer).
  int LastFilePageStatus = 0;
  // True when the paging ended as the service ends it: a JSON answer without entries whose "zt"
  // is not 0. False when the last page did not come, was not JSON, was a refusal ("zt" 0), or
  // repeated the page before it (a service that ignores the page number).
  bool FilesComplete = false;
  // True when the page that ended the paging was the service's refusal ("zt" 0): an expired
  // session or a folder that is gone, rather than a dead or garbled service.
  bool FilesRefused = false;
  // The service's message ("info") of a refused page, or a short reason in code page 936
  // otherwise (no answer, not JSON, a repeated page); empty when FilesComplete.
  std::string FileEndMessage;

  bool FoldersComplete() const {
    return FolderPageStatus != 0 && FolderMarkerFound && FolderInfoFailures == 0;
  }
};

}  // namespace qitong::api
