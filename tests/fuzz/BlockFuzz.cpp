// libFuzzer target: bytes decoded into what a host does to a fresh instance, block after block:
// notes, controllers, parameter changes, transport jumps, new texts and audio input, each block
// of any length up to the prepared one. Every block must render finite audio within the
// limiter's ceiling without touching the heap.
//
// Input layout (missing bytes read as zero): preset, setup (bits 0-1 sample rate, bits 2-3
// maximum block size), then operations, each an opcode byte (low three bits) and its operands:
//   0, 1  block        length (2 bytes, modulo maximum + 1), input signal (1 byte)
//   2     note on      key, velocity, position (modulo the next block's length)
//   3     note off     key, position
//   4     parameter    index (modulo the parameter count), normalised value (2 bytes)
//   5     other MIDI   kind, channel, two data bytes
//   6     transport    flags (bit 0 playing, 1 no tempo, 2 no position, 3 tempo as raw float bits),
//                      tempo (1 or 4 bytes), beat (2 bytes)
//   7     text         length (modulo 48), that many bytes, taken as UTF-8 as they are
#include "FuzzSupport.h"

#include "../support/AllocationCounter.h"
#include "../support/ProcessorHarness.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace morvanta;

namespace
{

constexpr int kMaxBlocksPerInput = 256;

struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool more() const { return pos < size; }
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int word() { const int lo = byte(); return lo | byte() << 8; }
};

struct PendingEvent
{
    juce::MidiMessage message;
    int position;
};

juce::MidiMessage otherMessage (Reader& in)
{
    const int kind = in.byte() % 7;
    const int channel = 1 + in.byte() % 16;
    const int a = in.byte() & 0x7f, b = in.byte() & 0x7f;

    switch (kind)
    {
        case 0:  return juce::MidiMessage::controllerEvent (channel, a, b);
        case 1:  return juce::MidiMessage::allSoundOff (channel);               // 120
        case 2:  return juce::MidiMessage::allNotesOff (channel);               // 123
        case 3:  return juce::MidiMessage::pitchWheel (channel, a | b << 7);
        case 4:  return juce::MidiMessage::channelPressureChange (channel, a);
        case 5:  return juce::MidiMessage::aftertouchChange (channel, a, b);
        default: return juce::MidiMessage::programChange (channel, a);
    }
}

juce::AudioPlayHead::PositionInfo transportFrom (Reader& in)
{
    const int flags = in.byte();
    double bpm = 20.0 + in.byte() * 1.5;

    if ((flags & 8) != 0)
    {
        const std::uint32_t bits = (std::uint32_t) in.word() | (std::uint32_t) in.word() << 16;
        float raw;
        std::memcpy (&raw, &bits, sizeof raw);
        bpm = raw;
    }

    const double beat = in.word() / 64.0 - 64.0;

    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying ((flags & 1) != 0);

    if ((flags & 2) == 0)
        info.setBpm (bpm);

    if ((flags & 4) == 0)
        info.setPpqPosition (beat);

    return info;
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const double rates[] { 48000.0, 44100.0, 96000.0, 22050.0 };
    static const int maxBlocks[] { 512, 64, 1024, 16 };

    Reader in { data, size };
    const int preset = in.byte();
    const int setup = in.byte();
    const double rate = rates[setup & 3];
    const int maxBlock = maxBlocks[(setup >> 2) & 3];

    auto processor = std::make_unique<MorvantaProcessor>();
    ScriptedPlayHead head;
    processor->setPlayHead (&head);

    if (preset % processor->getNumPrograms() != 0)
        processor->setCurrentProgram (preset % processor->getNumPrograms());

    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> storage (2, maxBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    std::vector<PendingEvent> pending;
    double inputPhase = 0.0;

    for (int blocks = 0; in.more() && blocks < kMaxBlocksPerInput;)
    {
        switch (in.byte() & 7)
        {
            case 0:
            case 1:
            {
                const int n = in.word() % (maxBlock + 1);
                const int signal = in.byte();
                juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, n);

                // The input bus shares the buffer: silence, a tone, or a full-scale square.
                for (int i = 0; i < n; ++i)
                {
                    inputPhase += signal * 10.0 / rate;
                    inputPhase -= (int) inputPhase;
                    const float v = signal == 0   ? 0.0f
                                  : signal == 255 ? (inputPhase < 0.5 ? 1.0f : -1.0f)
                                                  : 0.5f * (float) std::sin (inputPhase * juce::MathConstants<double>::twoPi);
                    block.setSample (0, i, v);
                    block.setSample (1, i, -v);
                }

                for (const auto& e : pending)
                    midi.addEvent (e.message, n == 0 ? 0 : e.position % n);

                pending.clear();
                alloccount::Counts counts;

                {
                    const alloccount::ScopedAllocationCount scope;
                    processor->processBlock (block, midi);
                    counts = scope.counts();
                }

                midi.clear();

                if (counts.allocations != 0 || counts.frees != 0)
                    fuzz::fail ("a block touched the heap");

                fuzz::checkBlock (block, n, "a block");
                ++blocks;
                break;
            }

            case 2:
            {
                const int key = in.byte() & 0x7f;
                const int velocity = 1 + in.byte() % 127;
                pending.push_back ({ juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), in.byte() });
                break;
            }

            case 3:
            {
                const int key = in.byte() & 0x7f;
                pending.push_back ({ juce::MidiMessage::noteOff (1, key), in.byte() });
                break;
            }

            case 4:
            {
                auto* param = processor->apvts.getParameter (paramDefs()[in.byte() % kNumParams].id);
                param->setValueNotifyingHost ((float) in.word() / 65535.0f);
                break;
            }

            case 5:
            {
                auto message = otherMessage (in);
                pending.push_back ({ message, in.byte() });
                break;
            }

            case 6:
                head.reportOnce (transportFrom (in));
                break;

            default:
            {
                const auto length = (std::size_t) (in.byte() % 48);
                const auto available = std::min (length, in.size - in.pos);
                processor->setText (fuzz::textFrom (in.data + in.pos, available), false);
                in.pos += available;
                break;
            }
        }
    }

    processor->setPlayHead (nullptr);
    return 0;
}
