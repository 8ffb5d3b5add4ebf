// Buffers whose bytes are written before they are read, so they are not set to zero first.
#pragma once

#include <cstddef>
#include <memory>

namespace mv5::run {

// std::make_unique_for_overwrite where the C++ library has it (WebAssembly's does not).
template <typename T>
std::unique_ptr<T[]> uninitialized_array(std::size_t n) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<T[]>(n);
#else
  return std::unique_ptr<T[]>(new T[n]);  // NOLINT(cppcoreguidelines-owning-memory)
#endif
}

}  // namespace mv5::run
