#include "AllocCounter.h"

#include <cerrno>
#include <cstdint>

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);
}

namespace
{

// Trivial thread-locals in the executable live in static TLS: touching them never allocates,
// which matters inside malloc.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t frees = 0;

inline void allocated() noexcept
{
    if (counting)
        ++allocations;
}

inline void freed (void* p) noexcept
{
    if (counting && p != nullptr)
        ++frees;
}

bool validAlignment (std::size_t alignment)
{
    return alignment >= sizeof (void*) && (alignment & (alignment - 1)) == 0;
}

} // namespace

extern "C"
{

void* malloc (std::size_t size)
{
    allocated();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size)
{
    allocated();
    return __libc_calloc (n, size);
}

void* realloc (void* p, std::size_t size)
{
    allocated();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    freed (p);
    __libc_free (p);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    allocated();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    allocated();
    return __libc_memalign (alignment, size);
}

void* valloc (std::size_t size)
{
    allocated();
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    allocated();
    return __libc_pvalloc (size);
}

int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    allocated();

    if (! validAlignment (alignment))
        return EINVAL;

    void* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *out = p;
    return 0;
}

} // extern "C"

namespace alloccounter
{

void start()
{
    allocations = 0;
    frees = 0;
    counting = true;
}

void stop()
{
    counting = false;
}

Counts last()
{
    return { allocations, frees };
}

} // namespace alloccounter
