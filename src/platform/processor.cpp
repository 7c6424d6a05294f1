#include "platform/processor.h"

#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
// Its inline functions are C: clang takes no _Bool in C++. Before glibc
// 2.34 it named the macro otherwise (CPU_FEATURE_USABLE): the processor is
// asked there instead.
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#if defined(CPU_FEATURE_ACTIVE)
#define VOLTALLY_GLIBC_CPU_FEATURES 1
#endif
#endif
#elif defined(__arm__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace voltally::platform {

// Where the C library keeps what it found of the processor at its start, that
// is asked; otherwise the processor itself, with the four questions that
// matter: the compiler's own feature probe asks a dozen, and in a virtual
// machine every one of them is a trip to the hypervisor that a short run can
// feel.
bool processorHasAvx2() {
#if defined(VOLTALLY_GLIBC_CPU_FEATURES)
  // The C library has asked already, at its start, and keeps the answer,
  // the system's saving of the AVX state included.
  return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  unsigned int a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0) return false;
  unsigned int saved_low = 0, saved_high = 0;
  __asm__("xgetbv" : "=a"(saved_low), "=d"(saved_high) : "c"(0));
  if ((saved_low & 0x6) != 0x6) return false;  // the system saves SSE and AVX state
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0;
#elif defined(_MSC_VER) && defined(_M_X64)
  int registers[4];
  __cpuid(registers, 1);
  const bool saved_by_system = (registers[2] & (1 << 27)) != 0 &&  // OSXSAVE
                               (_xgetbv(0) & 0x6) == 0x6;          // SSE and AVX state
  __cpuidex(registers, 7, 0);
  return saved_by_system && (registers[1] & (1 << 5)) != 0;  // AVX2
#else
  return false;
#endif
}

// A 64-bit ARM processor always has NEON; a 32-bit one says so to the
// system, which tells its programs in their auxiliary vector.
bool processorHasNeon() {
#if defined(__aarch64__) || defined(_M_ARM64)
  return true;
#elif defined(__arm__) && defined(__linux__)
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#else
  return false;
#endif
}

}  // namespace voltally::platform
