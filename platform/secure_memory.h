// Clearing memory that held a secret, in a way the compiler cannot leave out.
#pragma once

#include <cstddef>

namespace qitong::platform {

// Sets `size` bytes at `data` to zero even when they are never read again.
void SecureZero(void* data, std::size_t size);

}  // namespace qitong::platform
