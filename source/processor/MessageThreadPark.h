#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace morvanta
{

// Parks the message thread between two messages until this object is destroyed. A timer callback
// already running on the message thread is not waited for by stopTimer() on another thread; once
// the thread is parked, none is running and none starts.
//
// park() from any thread but the message thread (there it does nothing, nothing can run anyway).
// It waits at most a second for the message thread to come round: a message thread that does not
// dispatch (a test's main thread in a join, say) cannot run a timer callback either.
class MessageThreadPark
{
public:
    MessageThreadPark() = default;
    MessageThreadPark (const MessageThreadPark&) = delete;
    MessageThreadPark& operator= (const MessageThreadPark&) = delete;

    ~MessageThreadPark()
    {
        if (release != nullptr)
            release->signal();
    }

    void park()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();

        if (manager == nullptr || manager->isThisTheMessageThread() || release != nullptr)
            return;

        release = std::make_shared<juce::WaitableEvent> (true);
        auto parked = std::make_shared<juce::WaitableEvent> (true);

        juce::MessageManager::callAsync ([parked, r = release]
        {
            parked->signal();
            r->wait();
        });

        parked->wait (1000);
    }

private:
    std::shared_ptr<juce::WaitableEvent> release;
};

} // namespace morvanta
