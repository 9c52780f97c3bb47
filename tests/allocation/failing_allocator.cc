// The counting allocator of failing_allocator.h. On POSIX the count is
// kept in malloc, calloc and realloc, which every allocation of the
// process reaches (operator new here, the C library's own, ICU's through
// u_setMemoryFunctions and through malloc); they hand on to the C
// library's allocator, or to AddressSanitizer's in a sanitized build. On
// Windows the C runtime's malloc cannot be replaced, so the count is kept
// in operator new, which is every allocation of our code.

#include "tests/allocation/failing_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#ifndef _WIN32
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uclean.h>
#include <unicode/utypes.h>
#endif

namespace kestrova::test_support {
namespace {

// Plain words reached through the compiler's atomic builtins, and a
// function the sanitizers leave alone: the first mallocs come while
// AddressSanitizer is still setting itself up, before its shadow memory
// exists.
bool counting = false;
uint64_t count = 0;
uint64_t refuse_number = 0;
bool refused = false;

#if defined(__GNUC__)
#define KESTROVA_NOT_SANITIZED \
  __attribute__((no_sanitize("address", "undefined")))
#else
#define KESTROVA_NOT_SANITIZED
#endif

// Numbers one allocation; whether it is the one to refuse.
KESTROVA_NOT_SANITIZED bool Refuse() {
  if (!__atomic_load_n(&counting, __ATOMIC_RELAXED)) return false;
  const uint64_t number = __atomic_add_fetch(&count, 1, __ATOMIC_RELAXED);
  if (number != __atomic_load_n(&refuse_number, __ATOMIC_RELAXED)) return false;
  __atomic_store_n(&refused, true, __ATOMIC_RELAXED);
  return true;
}

}  // namespace
}  // namespace kestrova::test_support

using kestrova::test_support::Refuse;

#ifndef _WIN32

extern "C" {
#if defined(__SANITIZE_ADDRESS__)
void* __interceptor_malloc(size_t size);
void* __interceptor_calloc(size_t count, size_t size);
void* __interceptor_realloc(void* p, size_t size);
int __interceptor_posix_memalign(void** p, size_t alignment, size_t size);
void* __interceptor_aligned_alloc(size_t alignment, size_t size);
void* __interceptor_memalign(size_t alignment, size_t size);
#define KESTROVA_REAL(name) __interceptor_##name
#else
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
#define KESTROVA_REAL(name) __libc_##name
#endif

KESTROVA_NOT_SANITIZED void* malloc(size_t size) {
  if (Refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return KESTROVA_REAL(malloc)(size);
}

KESTROVA_NOT_SANITIZED void* calloc(size_t count, size_t size) {
  if (Refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return KESTROVA_REAL(calloc)(count, size);
}

KESTROVA_NOT_SANITIZED void* realloc(void* p, size_t size) {
  if (size != 0 && Refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return KESTROVA_REAL(realloc)(p, size);
}

#if defined(__SANITIZE_ADDRESS__)
KESTROVA_NOT_SANITIZED int posix_memalign(void** p, size_t alignment,
                                          size_t size) {
  if (Refuse()) return ENOMEM;
  return __interceptor_posix_memalign(p, alignment, size);
}

KESTROVA_NOT_SANITIZED void* aligned_alloc(size_t alignment, size_t size) {
  if (Refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_aligned_alloc(alignment, size);
}
#else
KESTROVA_NOT_SANITIZED int posix_memalign(void** p, size_t alignment,
                                          size_t size) {
  if (Refuse()) return ENOMEM;
  void* q = __libc_memalign(alignment, size);
  if (q == nullptr) return ENOMEM;
  *p = q;
  return 0;
}

KESTROVA_NOT_SANITIZED void* aligned_alloc(size_t alignment, size_t size) {
  if (Refuse()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_memalign(alignment, size);
}
#endif
}  // extern "C"

namespace {

void* CountedAllocation(size_t size) { return std::malloc(size); }
void* CountedAlignedAllocation(size_t size, size_t alignment) {
  void* p = nullptr;
  return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}
void ReleaseAligned(void* p) { std::free(p); }

// ICU's allocations, counted as the process's are.
const void* IcuAlloc(const void*, size_t size) { return std::malloc(size); }
void* IcuRealloc(const void*, void* p, size_t size) {
  return std::realloc(p, size);
}
void IcuFree(const void*, void* p) { std::free(p); }

void RouteIcuAllocations() {
  UErrorCode status = U_ZERO_ERROR;
  u_setMemoryFunctions(nullptr, reinterpret_cast<UMemAllocFn*>(IcuAlloc),
                       IcuRealloc, IcuFree, &status);
  if (U_FAILURE(status)) std::abort();
}

// Before ICU is first used: nothing in this binary uses it while static
// objects are made.
[[maybe_unused]] const bool icu_routed = (RouteIcuAllocations(), true);

}  // namespace

namespace kestrova::test_support {

void ResetLibraryCaches(bool load_collators) {
  u_cleanup();
  RouteIcuAllocations();
  if (!load_collators) return;
  // ICU 72's collator loading does not survive a refused allocation: it
  // crashes (a null Locale cache, a half-made UnifiedCache), hangs (a
  // lock taken twice while the default locale is set), or keeps the
  // failure where u_cleanup() cannot reset it. The collators of both sort
  // orders are therefore loaded here, with nothing refused, as a process
  // that has sorted once has them; the rest of what ICU loads (the
  // normalizers among it) is loaded afresh in each run.
  for (const char* locale : {"ja", "root"}) {
    UErrorCode status = U_ZERO_ERROR;
    delete icu::Collator::createInstance(icu::Locale(locale), status);
    if (U_FAILURE(status)) std::abort();
  }
}

}  // namespace kestrova::test_support

#else  // _WIN32

#include <malloc.h>

namespace {

void* CountedAllocation(size_t size) {
  return Refuse() ? nullptr : std::malloc(size);
}
void* CountedAlignedAllocation(size_t size, size_t alignment) {
  return Refuse() ? nullptr : _aligned_malloc(size, alignment);
}
void ReleaseAligned(void* p) { _aligned_free(p); }

}  // namespace

namespace kestrova::test_support {

void ResetLibraryCaches(bool) {}

}  // namespace kestrova::test_support

#endif  // _WIN32

namespace kestrova::test_support {

void StartCountingAllocations(uint64_t refuse_at) {
  __atomic_store_n(&count, 0, __ATOMIC_SEQ_CST);
  __atomic_store_n(&refused, false, __ATOMIC_SEQ_CST);
  __atomic_store_n(&refuse_number, refuse_at, __ATOMIC_SEQ_CST);
  __atomic_store_n(&counting, true, __ATOMIC_SEQ_CST);
}

AllocationCount StopCountingAllocations() {
  __atomic_store_n(&counting, false, __ATOMIC_SEQ_CST);
  return AllocationCount{__atomic_load_n(&count, __ATOMIC_SEQ_CST),
                         __atomic_load_n(&refused, __ATOMIC_SEQ_CST)};
}

}  // namespace kestrova::test_support

void* operator new(std::size_t size) {
  void* p = CountedAllocation(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return CountedAllocation(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  void* p = CountedAlignedAllocation(size == 0 ? 1 : size,
                                     static_cast<size_t>(alignment));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size == 0 ? 1 : size,
                                  static_cast<size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size == 0 ? 1 : size,
                                  static_cast<size_t>(alignment));
}
void operator delete(void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept {
  ReleaseAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  ReleaseAligned(p);
}
