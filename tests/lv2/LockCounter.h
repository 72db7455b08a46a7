#pragma once

// Records the calls that can make the calling thread wait, between start() and stop(): blocking
// mutex and rwlock acquisitions, condition and semaphore waits, sleeps, yields and the first-use
// guard of function-local statics, plus mutex releases so nesting can be followed. LockCounter.cpp
// defines these functions in the test executable, which exports them, so the dlopen'ed plugin
// resolves to them exactly as it resolves malloc to the allocation counter. Try-locks never wait
// and are not recorded.

#include <cstddef>

namespace lockcounter
{

enum class Kind
{
    mutexLock,
    mutexUnlock,
    rwLock,
    spinLock,
    conditionWait,
    semaphoreWait,
    sleep,
    yield,
    staticInit,
};

const char* name (Kind kind);

struct Event
{
    Kind kind;
    const void* object; // the mutex, lock, condition or semaphore; null for sleeps and yields
};

struct Trace
{
    const Event* events = nullptr;
    std::size_t count = 0;
    bool overflowed = false; // more events than the trace holds; the first ones are kept
};

// False where the calls cannot be interposed (under a sanitizer, whose runtime intercepts them
// itself); start() and stop() then record nothing.
bool available();

// Plain functions, so they fit Instance::setRunHooks. Not nested on one thread.
void start();
void stop();

// What the calling thread recorded between its last start() and stop(); valid until the next start().
Trace last();

} // namespace lockcounter
