// The head of an answer as the transfer reports it, and the names of the failure kinds.
#include "net/curl_transfer.h"
#include "net/wire_format.h"

namespace qitong::net {
namespace {

// Drops spaces and tabs from both ends and keeps those inside, so " \ttext/html " gives
// "text/html". Blank text has to return early, since substr with npos as its start would throw.
std::string TrimmedAscii(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

// The first line with a matching name wins and later duplicates are ignored. The split is at the
// first ":", so a value with further colons stays whole. A header present with no value gives an
// empty string, and only a missing header gives nullopt.
std::optional<std::string> ResponseHead::Header(std::string_view name) const {
  for (const auto& line : headerLines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (SameHeaderName(TrimmedAscii(std::string_view(line).substr(0, colon)), name)) {
      return TrimmedAscii(std::string_view(line).substr(colon + 1));
    }
  }
  return std::nullopt;
}

std::string ResponseHead::HeaderBlock(bool withStatusLine) const {
  // Without a status or status line the block is empty, not a lone CR LF that would read as a head
  // with no lines.
  if (status == 0 && statusLine.empty()) return {};
  std::string block;
  if (withStatusLine) block += statusLine + "\r\n";
  for (const auto& line : headerLines) block += line + "\r\n";
  block += "\r\n";
  return block;
}

const char* TransferErrorName(TransferError error) {
  switch (error) {
    case TransferError::kNone:
      return "ok";
    case TransferError::kBadUrl:
      return "bad url";
    case TransferError::kResolve:
      return "host not found";
    case TransferError::kConnect:
      return "connection failed";
    case TransferError::kCertificate:
      return "certificate";
    case TransferError::kTls:
      return "tls";
    case TransferError::kTimeout:
      return "timeout";
    case TransferError::kTooManyRedirects:
      return "too many redirects";
    case TransferError::kTooLarge:
      return "answer too large";
    case TransferError::kAborted:
      return "aborted";
    case TransferError::kStopped:
      return "stopped";
    case TransferError::kProtocol:
      return "protocol";
    case TransferError::kNetwork:
      return "network";
    case TransferError::kUnsafeRedirect:
      return "unsafe redirect";
    case TransferError::kOther:
      return "other";
  }
  return "other";
}

}  // namespace qitong::net
