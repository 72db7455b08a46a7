#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace morvanta
{

// Parks the message thread between two messages until this object is destroyed. A timer callback
// already running on the message thread is not waited for by stopTimer() on another thread; once
// the thread is parked, none is running and none starts.
//
// Hosts call state and program functions on threads of their own while the framework's message
// thread (its own thread inside an LV2 host) flushes parameter values into the parameter tree on a
// timer. A tree's listener list and properties are not guarded: two threads inside the same tree
// corrupt it. Host-thread code that touches the tree holds a Scoped park for the duration.
//
// park() from any thread but the message thread (there it does nothing, nothing can run anyway),
// nor a thread holding a MessageManagerLock (the message thread waits between two messages for it
// already: JUCE's VST3 wrapper destroys the processor under one, where a park would only time out).
// It waits at most a second for the message thread to come round: a message thread that does not
// dispatch (a test's main thread in a join, say) cannot run a timer callback either. A thread that
// already holds a park does nothing either, so nested calls never wait for a thread they parked.
class MessageThreadPark
{
public:
    MessageThreadPark() = default;
    MessageThreadPark (const MessageThreadPark&) = delete;
    MessageThreadPark& operator= (const MessageThreadPark&) = delete;

    ~MessageThreadPark()
    {
        if (release != nullptr)
        {
            release->signal();
            parkedByThisThread() = false;
        }
    }

    void park()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();

        if (manager == nullptr || manager->currentThreadHasLockedMessageManager() || release != nullptr
            || parkedByThisThread())
            return;

        release = std::make_shared<juce::WaitableEvent> (true);
        auto parked = std::make_shared<juce::WaitableEvent> (true);

        juce::MessageManager::callAsync ([parked, r = release]
        {
            parked->signal();
            r->wait();
        });

        parked->wait (1000);
        parkedByThisThread() = true;
    }

    // Parks for the lifetime of a scope.
    class Scoped;

private:
    static bool& parkedByThisThread() noexcept
    {
        thread_local bool parked = false;
        return parked;
    }

    std::shared_ptr<juce::WaitableEvent> release;
};

class MessageThreadPark::Scoped
{
public:
    Scoped() { park.park(); }

private:
    MessageThreadPark park;
};

} // namespace morvanta
