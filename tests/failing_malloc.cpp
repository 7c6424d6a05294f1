// A malloc for LD_PRELOAD that fails from its Nth call on, N from the
// environment's VOLTALLY_TEST_MALLOC_FAILS_AT (counted from 1), as when
// memory runs out for good, or, with VOLTALLY_TEST_MALLOC_FAILS_ONCE set,
// only its Nth call; and that refuses every block larger than
// VOLTALLY_TEST_MALLOC_LARGEST bytes, as a host with little memory left does;
// without them, malloc as usual. Built only for the tests of memory running
// out, natively and without the sanitizers, whose allocators stand in the
// way.
#include <dlfcn.h>

#include <cstddef>
#include <cstdlib>

namespace {

using Malloc = void* (*)(std::size_t);

long g_left = -2;  // -2: not yet read; -1: never fail
bool g_once = false;
std::size_t g_largest = 0;

}  // namespace

extern "C" void* malloc(std::size_t size) {
  static const Malloc real = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
  if (g_left == -2) {
    const char* at = std::getenv("VOLTALLY_TEST_MALLOC_FAILS_AT");
    g_left = at != nullptr ? std::atol(at) - 1 : -1;
    g_once = std::getenv("VOLTALLY_TEST_MALLOC_FAILS_ONCE") != nullptr;
    const char* largest = std::getenv("VOLTALLY_TEST_MALLOC_LARGEST");
    g_largest = largest != nullptr ? std::strtoull(largest, nullptr, 10) : 0;
  }
  if (g_largest != 0 && size > g_largest) return nullptr;
  if (g_left == 0) {
    if (g_once) g_left = -1;
    return nullptr;
  }
  if (g_left > 0) --g_left;
  return real(size);
}
