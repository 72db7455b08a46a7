#include "LockCounter.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVANTA_LOCKS_INTERCEPTED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define MORVANTA_LOCKS_INTERCEPTED 1
 #endif
#endif

namespace lockcounter
{

const char* name (Kind kind)
{
    switch (kind)
    {
        case Kind::mutexLock:     return "pthread_mutex_lock";
        case Kind::mutexUnlock:   return "pthread_mutex_unlock";
        case Kind::rwLock:        return "pthread_rwlock lock";
        case Kind::spinLock:      return "pthread_spin_lock";
        case Kind::conditionWait: return "pthread_cond wait";
        case Kind::semaphoreWait: return "sem wait";
        case Kind::sleep:         return "sleep";
        case Kind::yield:         return "sched_yield";
        case Kind::staticInit:    return "function-local static initialised";
    }

    return "?";
}

namespace
{

constexpr std::size_t capacity = 4096;

// Plain thread-locals: no constructor, so touching them never allocates or locks.
thread_local bool recording = false;
thread_local Event events[capacity];
thread_local std::size_t numEvents = 0;
thread_local bool overflowed = false;

[[maybe_unused]] inline void record (Kind kind, const void* object) noexcept
{
    if (! recording)
        return;

    if (numEvents < capacity)
        events[numEvents++] = { kind, object };
    else
        overflowed = true;
}

} // namespace

#if MORVANTA_LOCKS_INTERCEPTED

bool available() { return false; }

#else

bool available() { return true; }

#endif

void start()
{
    numEvents = 0;
    overflowed = false;
    recording = true;
}

void stop()
{
    recording = false;
}

Trace last()
{
    return { events, numEvents, overflowed };
}

} // namespace lockcounter

#if ! MORVANTA_LOCKS_INTERCEPTED

// The C library's headers are left out on purpose: they declare these functions noexcept, with
// types this file has no need of. With C linkage only the names matter.
#include <dlfcn.h>

using lockcounter::Kind;

namespace
{

// The C library's definition, looked up once past this executable's own.
template <typename Fn>
Fn next (std::atomic<Fn>& cached, const char* symbol) noexcept
{
    Fn fn = cached.load (std::memory_order_relaxed);

    if (fn == nullptr)
    {
        fn = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, symbol));
        cached.store (fn, std::memory_order_relaxed);
    }

    return fn;
}

} // namespace

// Each `real` is a constant-initialised atomic: no guard, so no recursion into the
// __cxa_guard_acquire defined here.
#define MORVANTA_FORWARD(symbol, params, args, kind, object)                                 \
    int symbol params                                                                        \
    {                                                                                        \
        static std::atomic<int (*) params> real { nullptr };                                 \
        lockcounter::record (kind, object);                                                  \
        return next (real, #symbol) args;                                                    \
    }

extern "C"
{

MORVANTA_FORWARD (pthread_mutex_lock, (void* m), (m), Kind::mutexLock, m)
MORVANTA_FORWARD (pthread_mutex_unlock, (void* m), (m), Kind::mutexUnlock, m)
MORVANTA_FORWARD (pthread_mutex_timedlock, (void* m, const void* t), (m, t), Kind::mutexLock, m)
MORVANTA_FORWARD (pthread_rwlock_rdlock, (void* l), (l), Kind::rwLock, l)
MORVANTA_FORWARD (pthread_rwlock_wrlock, (void* l), (l), Kind::rwLock, l)
MORVANTA_FORWARD (pthread_spin_lock, (void* l), (l), Kind::spinLock, l)
MORVANTA_FORWARD (pthread_cond_wait, (void* c, void* m), (c, m), Kind::conditionWait, c)
MORVANTA_FORWARD (pthread_cond_timedwait, (void* c, void* m, const void* t), (c, m, t), Kind::conditionWait, c)
MORVANTA_FORWARD (sem_wait, (void* s), (s), Kind::semaphoreWait, s)
MORVANTA_FORWARD (sem_timedwait, (void* s, const void* t), (s, t), Kind::semaphoreWait, s)
MORVANTA_FORWARD (nanosleep, (const void* t, void* r), (t, r), Kind::sleep, nullptr)
MORVANTA_FORWARD (clock_nanosleep, (int c, int f, const void* t, void* r), (c, f, t, r), Kind::sleep, nullptr)
MORVANTA_FORWARD (usleep, (unsigned u), (u), Kind::sleep, nullptr)
MORVANTA_FORWARD (sched_yield, (void), (), Kind::yield, nullptr)

// Called only while a static's guard is still unset: its first use, which may wait for another
// thread initialising the same static.
MORVANTA_FORWARD (__cxa_guard_acquire, (void* g), (g), Kind::staticInit, g)

} // extern "C"

#endif
