#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// A sanitizer brings its own allocator and interceptors, and malloc cannot be replaced beside
// them; its allocator calls hooks instead, on the allocating thread, for every heap call
// (operator new included) of the whole process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVANTA_COUNT_THROUGH_HOOKS 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define MORVANTA_COUNT_THROUGH_HOOKS 1
 #endif
#endif

#if MORVANTA_COUNT_THROUGH_HOOKS
 #include <sanitizer/allocator_interface.h>
#else
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);
}
#endif

namespace
{

// Plain thread-locals: initialised without allocating, so safe inside malloc itself.
thread_local int depth = 0;
thread_local long allocations = 0;
thread_local long frees = 0;
thread_local long startAllocations = 0;
thread_local long startFrees = 0;

inline void countAllocation() noexcept { if (depth > 0) ++allocations; }
inline void countFree (void* p) noexcept { if (depth > 0 && p != nullptr) ++frees; }

} // namespace

#if MORVANTA_COUNT_THROUGH_HOOKS

namespace
{

// A reallocation reaches these as an allocation and a free, where the replacement below counts
// one allocation; zero stays zero either way.
void onAllocation (const volatile void*, size_t) { countAllocation(); }
void onFree (const volatile void* p) { countFree (const_cast<void*> (p)); }

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onFree);

} // namespace

#else

extern "C"
{

void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    countAllocation();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    countFree (p);
    __libc_free (p);
}

void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* valloc (size_t size)
{
    countAllocation();
    return __libc_valloc (size);
}

void* pvalloc (size_t size)
{
    countAllocation();
    return __libc_pvalloc (size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    countAllocation();

    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

} // extern "C"

#endif

namespace alloccount
{

void startCounting() noexcept
{
    startAllocations = allocations;
    startFrees = frees;
    ++depth;
}

Counts stopCounting() noexcept
{
    --depth;
    return { allocations - startAllocations, frees - startFrees };
}

ScopedAllocationCount::ScopedAllocationCount()
{
    before = { allocations, frees };
    ++depth;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    --depth;
}

Counts ScopedAllocationCount::counts() const
{
    return { allocations - before.allocations, frees - before.frees };
}

} // namespace alloccount
