// Secret memory cleared with explicit_bzero.
#include "platform/secure_memory.h"

#include <string.h>

namespace qitong::platform {

void SecureZero(void* data, std::size_t size) { explicit_bzero(data, size); }

}  // namespace qitong::platform
