// The method index of the request routines: an integer that selects the request verb.
#pragma once

#include <string>

namespace qitong::net {

// Verb of a method index: 0 "GET", 1 "POST", 2 "HEAD", 3 "PUT", 4 "OPTIONS", 5 "DELETE",
// 6 "TRACE", 7 "CONNECT"; any other value gives "GET". Thread-safe.
std::string MethodVerb(int method);

}  // namespace qitong::net
