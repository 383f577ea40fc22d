// The method index table of the request routines.
#include "net/http_method.h"

#include <array>

namespace qitong::net {

std::string MethodVerb(int method) {
  static constexpr std::array<const char*, 8> kVerbs = {"GET",     "POST",   "HEAD",  "PUT",
                                                        "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  if (method < 0 || method >= static_cast<int>(kVerbs.size())) return kVerbs[0];
  return kVerbs[static_cast<std::size_t>(method)];
}

}  // namespace qitong::net
