// Declared hidden before any header declares it (see the definition at the end): pthread_t alone.
#include <sys/types.h>

extern "C" __attribute__ ((visibility ("hidden"))) int pthread_detach (pthread_t) noexcept;

#include "formats/LibraryLife.h"

#include <juce_events/juce_events.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// Users in and out, and the framework holds of users it does not count itself. Held across the
// join, so that no new user starts threads while the old ones are joined.
std::mutex lifeLock;
int users = 0;
std::vector<std::unique_ptr<juce::ScopedJuceInitialiser_GUI>> holds;

// Threads the library started and would have detached: kept joinable instead.
std::mutex threadsLock;
std::vector<pthread_t> started;

// Joins the threads that ended, and with `wait` also those still ending, until a deadline: a thread
// the framework has stopped ends at once, one that does not end is still in use and stays listed.
void joinStarted (bool wait)
{
    std::vector<pthread_t> threads;

    {
        const std::lock_guard<std::mutex> lock (threadsLock);
        threads.swap (started);
    }

    timespec deadline {};
    clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 5;

    std::vector<pthread_t> running;

    for (const pthread_t thread : threads)
    {
        const int joined = pthread_equal (thread, pthread_self()) ? EDEADLK
                         : wait ? pthread_timedjoin_np (thread, nullptr, &deadline)
                                : pthread_tryjoin_np (thread, nullptr);

        if (joined != 0)
            running.push_back (thread);
    }

    const std::lock_guard<std::mutex> lock (threadsLock);
    started.insert (started.end(), running.begin(), running.end());
}

// Caller holds lifeLock.
void settleLocked()
{
    // Something of the framework still lives (a VST3 view, say): its threads are still its own.
    if (users == 0 && juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        joinStarted (true);
}

} // namespace

namespace morvanta::LibraryLife
{

void enter (Framework framework)
{
    const std::lock_guard<std::mutex> lock (lifeLock);
    ++users;

    if (framework == Framework::holdForIt)
        holds.push_back (std::make_unique<juce::ScopedJuceInitialiser_GUI>());
}

void leave (Framework framework)
{
    const std::lock_guard<std::mutex> lock (lifeLock);

    // The last hold shuts the framework down here, stopping its timer and message threads.
    if (framework == Framework::holdForIt && ! holds.empty())
        holds.pop_back();

    users = std::max (0, users - 1);
    settleLocked();
}

void settle()
{
    const std::lock_guard<std::mutex> lock (lifeLock);
    settleLocked();
}

} // namespace morvanta::LibraryLife

// The framework starts every thread detached and has no way to join one: this library's own
// definition takes the place of the C library's for every call from inside the library (and only
// there), keeping the threads joinable until they are joined above. Threads that already ended are
// joined on the way, so a message thread restarted again and again leaves nothing behind.
extern "C" int pthread_detach (pthread_t thread) noexcept
{
    joinStarted (false);

    const std::lock_guard<std::mutex> lock (threadsLock);
    started.push_back (thread);
    return 0;
}
