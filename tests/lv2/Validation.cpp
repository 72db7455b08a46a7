#include "Validation.h"

#include "AllocCounter.h"
#include "LockCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace morvanta::lv2test
{

float expectedLatency (double sampleRate)
{
    return (float) std::max (1L, std::lround (sampleRate * 0.0015));
}

//==================================================================================================
void SignalCheck::add (const Instance& instance, uint32_t frames)
{
    std::vector<const float*> channels;

    for (size_t ch = 0; ch < instance.numOutputs(); ++ch)
        channels.push_back (instance.output (ch));

    add (channels.data(), channels.size(), frames);
}

void SignalCheck::add (const float* const* channels, size_t numChannels, uint32_t frames)
{
    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        const float* out = channels[ch];

        for (uint32_t i = 0; i < frames; ++i)
        {
            const float v = out[i];
            const bool bad = ! std::isfinite (v) || std::fpclassify (v) == FP_SUBNORMAL || std::abs (v) > outputCeiling;

            if (! std::isfinite (v))
                ++nonFinite;
            else if (std::fpclassify (v) == FP_SUBNORMAL)
                ++denormal;
            else if (std::abs (v) > outputCeiling)
                ++overCeiling;
            else
                peak = std::max (peak, std::abs (v));

            if (bad && firstFault.empty())
            {
                std::ostringstream where;
                where.precision (9);
                where << "block " << blocks << ", channel " << ch << ", frame " << i << ": " << v;
                firstFault = where.str();
            }
        }
    }

    samples += frames;
    ++blocks;
}

std::string SignalCheck::describe() const
{
    std::ostringstream s;
    s << samples << " frames: " << nonFinite << " not finite, " << denormal << " denormal, " << overCeiling
      << " above " << outputCeiling << ", peak " << peak;

    if (! firstFault.empty())
        s << "; first at " << firstFault;

    return s.str();
}

//==================================================================================================
namespace
{

void beginRun()
{
    lockcounter::start();
    alloccounter::start();
}

void endRun()
{
    alloccounter::stop();
    lockcounter::stop();
}

} // namespace

void RunAudit::watch (Instance& instance)
{
    previousFrames = instance.maxBlockLength(); // the wrapper sizes its buffer to it when instantiated
    instance.setRunHooks (&beginRun, &endRun);
}

void RunAudit::offence (const std::string& what)
{
    if (++offencesListed <= 12)
        offences += "\n  run " + std::to_string (runs) + ": " + what;
}

void RunAudit::afterRun (uint32_t frames)
{
    const auto heap = alloccounter::last();
    const bool grew = frames > previousFrames;
    previousFrames = frames;

    if (grew && heap.allocations <= 1 && heap.frees <= 1)
    {
        wrapperReallocations += heap.allocations;
    }
    else if (heap.allocations != 0 || heap.frees != 0)
    {
        allocations += heap.allocations;
        frees += heap.frees;
        offence (std::to_string (heap.allocations) + " allocations, " + std::to_string (heap.frees) + " frees in a block of "
                 + std::to_string (frames));
    }

    const auto trace = lockcounter::last();
    const auto* events = trace.events;
    using lockcounter::Kind;

    // The callback lock is the last mutex the wrapper releases; processBlock runs between its
    // first acquisition and that release.
    size_t release = trace.count, acquire = trace.count;

    for (size_t i = trace.count; i-- > 0;)
    {
        if (events[i].kind == Kind::mutexUnlock)
        {
            release = i;
            break;
        }
    }

    for (size_t i = 0; release < trace.count && i < release; ++i)
    {
        if (events[i].kind == Kind::mutexLock && events[i].object == events[release].object)
        {
            acquire = i;
            break;
        }
    }

    for (size_t i = 0; i < trace.count; ++i)
    {
        const auto kind = events[i].kind;

        if (kind == Kind::mutexUnlock)
            continue;

        if (kind == Kind::mutexLock && acquire < release && (i <= acquire || i > release))
        {
            ++wrapperLocks;
            continue;
        }

        ++waits;
        std::ostringstream what;
        what << lockcounter::name (kind) << " (" << events[i].object << ") in a block of " << frames
             << (acquire < release && i > acquire && i < release ? ", inside processBlock" : "");
        offence (what.str());
    }

    if (trace.overflowed)
    {
        ++waits;
        offence ("more waits than the trace holds");
    }

    ++runs;
}

std::string RunAudit::describe() const
{
    std::ostringstream s;
    s << runs << " runs: " << allocations << " allocations, " << frees << " frees";

    if (lockcounter::available())
        s << ", " << waits << " waits";
    else
        s << " (waits not counted: a sanitizer intercepts the lock calls)";

    s << "; let through from the wrapper: " << wrapperReallocations << " buffer reallocations, " << wrapperLocks
      << " locks" << offences;

    if (offencesListed > 12)
        s << "\n  ... " << offencesListed - 12 << " more";

    return s.str();
}

//==================================================================================================
Rig::Rig (double sampleRate, uint32_t maxBlockLength) : instance (newInstance (sampleRate, maxBlockLength))
{
    audit.watch (*instance);
}

void Rig::run (uint32_t frames)
{
    instance->run (frames);
    audit.afterRun (frames);
    signal.add (*instance, frames);
}

void expectClean (const SignalCheck& signal, const RunAudit& audit)
{
    EXPECT_TRUE (signal.clean()) << signal.describe();
    EXPECT_TRUE (audit.clean()) << audit.describe();
}

void expectClean (const Rig& rig)
{
    expectClean (rig.signal, rig.audit);
}

void appendOutput (const Instance& instance, uint32_t frames, std::vector<float>& into)
{
    for (uint32_t i = 0; i < frames; ++i)
        for (size_t ch = 0; ch < instance.numOutputs(); ++ch)
            into.push_back (instance.output (ch)[i]);
}

} // namespace morvanta::lv2test
