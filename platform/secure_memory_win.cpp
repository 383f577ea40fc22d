// Secret memory cleared with SecureZeroMemory.
#include "platform/secure_memory.h"

#include <windows.h>

namespace qitong::platform {

void SecureZero(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace qitong::platform
