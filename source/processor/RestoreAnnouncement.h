#pragma once

namespace morvanta
{

// Held by the VST3 entry around a host's state restore. JUCE's VST3 wrapper ignores what the
// parameters announce while it restores a state, but what they announced before on a thread other
// than its message thread waits in a queue that it hands the host with the next processed block.
// Values queued so, such as those of a program the host selected just before (Ardour does when it
// reopens a project), would reach the host after the restore and, passed back, replace the restored
// values. At the end of the scope the processor this thread restored announces every parameter
// anew, so the queue holds what the state restored. Nothing is announced on the message thread:
// the wrapper queues nothing there, and would report every value to the host as an edit.
class RestoreAnnouncement
{
public:
    RestoreAnnouncement();
    ~RestoreAnnouncement();

    RestoreAnnouncement (const RestoreAnnouncement&) = delete;
    RestoreAnnouncement& operator= (const RestoreAnnouncement&) = delete;
};

} // namespace morvanta
