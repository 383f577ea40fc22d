// The transport test endpoints under "/test/": echo, cookies, redirects, slow, stalled and endless
// answers, large header blocks.
#include <nlohmann/json.hpp>

#include "devserver/service.h"

namespace qitong::devserver {
namespace {

// Answers paths under "/test/" with responses that exercise an HTTP client: echoes, cookies,
// redirect chains, and slow, stalled or endless bodies. HandleTestEndpoint parses the query once
// and fills in the caller's response according to the path. Numbers come through this helper,
// which falls back to the default for anything but 1 to 18 digits, so a negative value cannot get
// in. Long bodies are callbacks run after the handler has returned, which is why they capture what
// they need by value or, for the server control, by pointer.
int64_t IntParam(const FormFields& query, std::string_view name, int64_t def) {
  std::string text = FormValue(query, name);
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return def;
  return std::stoll(text);
}

std::string RawRequest(const RecordedRequest& request) { return request.rawHead + request.body; }

HttpResponse Echo(const RecordedRequest& request) {
  HttpResponse response = TextResponse(200, RawRequest(request));
  // Relies on TextResponse adding Content-Type as the first header. The body is the request's raw
  // bytes, which need not be UTF-8.
  response.headers[0].second = "text/plain; charset=binary";
  return response;
}

HttpResponse EchoJson(const RecordedRequest& request) {
  nlohmann::ordered_json json;
  json["method"] = request.method;
  // The JSON library throws when it dumps a string that is not valid UTF-8, so client text goes
  // through ValidUtf8 first. What that may alter in the body can still be read from "body_hex".
  json["target"] = ValidUtf8(request.target);
  json["tls"] = request.tls;
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  for (const std::string& line : request.headerLines) {
    size_t colon = line.find(':');
    std::string name = colon == std::string::npos ? line : line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : Trim(line.substr(colon + 1));
    // Each header becomes a two-element array rather than an object key, so repeated names and
    // their order survive. A line without a colon is listed with an empty value.
    headers.push_back({ValidUtf8(name), ValidUtf8(value)});
  }
  json["headers"] = headers;
  json["body"] = ValidUtf8(request.body);
  json["body_hex"] = HexOf(request.body);
  HttpResponse response;
  response.Add("Content-Type", "application/json");
  response.body = json.dump();
  return response;
}

}  // namespace

bool HandleTestEndpoint(const RecordedRequest& request, ServerControl& control,
                        HttpResponse& response) {
  const std::string& path = request.path;
  // Only here is the result false, with `response` left untouched. An unknown path under "/test/"
  // counts as handled and gets the 404 at the end.
  if (!StartsWith(path, "/test/")) return false;
  FormFields query = ParseForm(request.query);

  if (path == "/test/echo") {
    response = Echo(request);
  } else if (path == "/test/echo.json") {
    response = EchoJson(request);
  } else if (path == "/test/cookies/set") {
    response = TextResponse(200, "cookies set\n");
    for (const auto& [name, value] : query)
      response.Add("Set-Cookie", name + "=" + value + "; path=/");
  } else if (path == "/test/cookies/delete") {
    response = TextResponse(200, "cookies deleted\n");
    for (const auto& field : query) {
      // The field's value is ignored. Both an expiry in the past and Max-Age=0 are sent, so a
      // client that knows only one of them still drops the cookie.
      response.Add("Set-Cookie", field.first +
                                     "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; "
                                     "path=/");
    }
  } else if (path == "/test/headers") {
    response = HttpResponse();
    response.status = static_cast<int>(IntParam(query, "status", 200));
    for (const auto& [name, value] : query) {
      // "h" may be repeated; each value is one whole header line, passed on through the fault
      // settings instead of response.Add.
      if (name == "h") response.fault.extraHeaderLines.push_back(value);
    }
    response.body = FormValue(query, "body");
  } else if (path == "/test/redirect") {
    int64_t n = IntParam(query, "n", 1);
    int code = static_cast<int>(IntParam(query, "code", 302));
    std::string to = FormValue(query, "to", "/test/echo");
    // The hop with n=0 is itself a redirect, so n=2 makes three: to n=1, to n=0, then to the
    // target. The target is percent-encoded on the way so that an "&" in it does not split the
    // query.
    if (n <= 0) {
      response = RedirectResponse(code, to);
    } else {
      response = RedirectResponse(code, "/test/redirect?n=" + std::to_string(n - 1) + "&code=" +
                                            std::to_string(code) + "&to=" + PercentEncode(to));
    }
  } else if (path == "/test/redirect-loop") {
    response = RedirectResponse(302, "/test/redirect-loop");
  } else if (path == "/test/slow") {
    // When Sleep returns false, the client gets a 503 and the connection is marked to close, in
    // place of the late 200.
    if (!control.Sleep(static_cast<int>(IntParam(query, "ms", 2000)))) {
      response = ErrorPage(503);
      response.closeConnection = true;
    } else {
      response = TextResponse(200, "slow\n");
    }
  } else if (path == "/test/stall") {
    int64_t length = IntParam(query, "length", 1 << 20);
    std::string id = "stall";
    response = HttpResponse();
    response.Add("Content-Type", "application/octet-stream");
    response.sourceLength = length;
    response.source = [id](uint64_t offset, size_t maxBytes, std::string& out) {
      out = GeneratedContent(id, offset, maxBytes);
      return true;
    };
    // The answer declares `length` bytes but is set to stall after the first 1024 by default,
    // leaving the client waiting in mid-body. The minimum keeps the stall point within the body.
    response.fault.stallAfterBodyBytes = std::min<int64_t>(IntParam(query, "bytes", 1024), length);
    response.fault.stallLimitMs = static_cast<int>(IntParam(query, "ms", 30000));
  } else if (path == "/test/endless") {
    response = HttpResponse();
    response.Add("Content-Type", "application/octet-stream");
    // No length is given, so the body ends only when the callback returns false: after 120
    // seconds, or when Sleep does.
    response.sourceLength = -1;
    auto start = std::chrono::steady_clock::now();
    // The callback keeps this pointer, so the control object has to outlive the streaming of the
    // answer.
    ServerControl* ctl = &control;
    response.source = [start, ctl](uint64_t offset, size_t maxBytes, std::string& out) {
      if (std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) return false;
      // Modest pace (about 64 MB/s at most) so an endless answer never starves the machine.
      if (offset > 0 && !ctl->Sleep(1)) return false;
      out = GeneratedContent("endless", offset, maxBytes);
      return true;
    };
  } else if (path == "/test/big-headers") {
    // The defaults give 200 headers with 100-byte values, 20,000 bytes before names and separators
    // are counted.
    int64_t n = IntParam(query, "n", 200), len = IntParam(query, "len", 100);
    response = TextResponse(200, "big headers\n");
    for (int64_t i = 0; i < n; ++i) {
      response.Add("X-Filler-" + std::to_string(i), std::string(static_cast<size_t>(len), 'x'));
    }
    // One more line of exactly the given length, to reach a block size to the byte.
    if (HasField(query, "pad")) {
      response.Add("X-Pad", std::string(static_cast<size_t>(IntParam(query, "pad", 0)), 'p'));
    }
  } else if (path == "/test/bytes") {
    std::string id = FormValue(query, "id", "bytes");
    int64_t n = IntParam(query, "n", 1024);
    response = HttpResponse();
    response.Add("Content-Type", "application/octet-stream");
    response.sourceLength = n;
    // The id is copied into the callback because the parsed query is gone by the time the body is
    // produced.
    response.source = [id](uint64_t offset, size_t maxBytes, std::string& out) {
      out = GeneratedContent(id, offset, maxBytes);
      return true;
    };
  } else if (path == "/test/status") {
    response =
        HtmlResponse(static_cast<int>(IntParam(query, "code", 200)), FormValue(query, "body"));
  } else {
    response = ErrorPage(404);
  }
  return true;
}

}  // namespace qitong::devserver
