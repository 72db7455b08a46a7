// Hosts without JUCE that free the last instance and unload the library, round after round, with
// two copies of each bundle taking turns: lilv for LV2, and the VST3 module interface driven by
// hand. The first library a process loads stays mapped (the C++ runtime's unique symbols in it pin
// it), the other copy really goes; each round checks that no thread of the library is left once the last
// instance is freed, instantiates and frees on threads other than the one that runs the audio,
// and expects the next round to start the library afresh.

#include "LibraryTrace.h"

#include "Instance.h"
#include "Lv2Host.h"

#define INIT_CLASS_IID
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wshadow"
#include <pluginterfaces/base/funknown.cpp>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using namespace morvanta::unload;

constexpr const char* kUri = "https://trundelvik.audio/plugins/morvanta";
constexpr int kRounds = 6;
constexpr int kBlock = 256;

// Whether the library has threads of its own running: its timer thread starts only once its
// message thread has come round, so this waits for up to a second.
bool libraryThreadsAppear (const std::set<int>& before)
{
    for (int i = 0; i < 100; ++i)
    {
        if (! newThreads (before, threadIds()).empty())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return false;
}

// A thread the library left running wakes within its timer's period (at most 100 ms) and would
// then run in unmapped code: give it the chance before declaring the round clean.
void letStragglersWake()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
}

template <typename Fn>
void onThreadOfItsOwn (Fn&& fn)
{
    std::thread (std::forward<Fn> (fn)).join();
}

TEST (UnloadLilv, NoThreadOutlivesTheLastInstanceAndTheLibraryStartsAgain)
{
    TempDir first, second;
    const fs::path bundles[] = { first.copy (MORVANTA_TEST_LV2_BUNDLE), second.copy (MORVANTA_TEST_LV2_BUNDLE) };
    const auto before = threadIds();
    int unloaded = 0;

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto& bundle = bundles[round % 2];
        auto world = morvanta::lv2host::World::forBundle (bundle.string() + "/");
        std::unique_ptr<morvanta::lv2host::Instance> instance;

        onThreadOfItsOwn ([&] { instance = std::make_unique<morvanta::lv2host::Instance> (*world, world->findPlugin (kUri), 48000.0, kBlock); });
        instance->activate();

        for (int block = 0; block < 8; ++block)
        {
            if (block == 0)
                instance->noteOn (0, 60, 100);

            instance->run (kBlock);
        }

        EXPECT_TRUE (libraryThreadsAppear (before)) << "the library started no thread: nothing here would be checked";

        // A second instance freed first must leave the library's threads running for the other.
        std::unique_ptr<morvanta::lv2host::Instance> other;
        onThreadOfItsOwn ([&] { other = std::make_unique<morvanta::lv2host::Instance> (*world, world->findPlugin (kUri), 48000.0, kBlock); });
        other.reset();
        instance->run (kBlock);
        EXPECT_FALSE (newThreads (before, threadIds()).empty());

        onThreadOfItsOwn ([&] { instance.reset(); });
        EXPECT_EQ (threadsLeft (before), "") << "threads left once the last instance was freed";

        world.reset();
        letStragglersWake();
        unloaded += isMapped (bundle / "libMORVANTA.so") ? 0 : 1;
    }

    // At most the copy loaded first stays: every round of the other one really unloads it.
    EXPECT_GE (unloaded, kRounds / 2);
}

//==================================================================================================
using namespace Steinberg;

struct Module
{
    explicit Module (const fs::path& bundle)
    {
        const auto binary = bundle / "Contents" / "x86_64-linux" / "MORVANTA.so";
        handle = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            throw std::runtime_error (dlerror());

        const auto entry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        const auto getFactory = reinterpret_cast<IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || exit == nullptr || getFactory == nullptr || ! entry (handle))
            throw std::runtime_error ("not a VST3 module: " + binary.string());

        factory = getFactory();
    }

    ~Module()
    {
        factory->release();
        exit();
        dlclose (handle);
    }

    template <typename Interface>
    Interface* create (const char* category)
    {
        PClassInfo info {};

        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            {
                Interface* made = nullptr;

                if (factory->createInstance (info.cid, Interface::iid, (void**) &made) == kResultOk && made != nullptr
                    && made->initialize (nullptr) == kResultOk)
                    return made;
            }
        }

        throw std::runtime_error (std::string ("the factory makes no ") + category);
    }

    void* handle = nullptr;
    bool (*exit)() = nullptr;
    IPluginFactory* factory = nullptr;
};

void play (Vst::IComponent& component)
{
    Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (component.queryInterface (Vst::IAudioProcessor::iid, (void**) &processor), kResultOk);

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, kBlock, 48000.0 };
    EXPECT_EQ (processor->setupProcessing (setup), kResultOk);
    EXPECT_EQ (component.setActive (true), kResultOk);
    processor->setProcessing (true);

    std::vector<float> left (kBlock), right (kBlock);
    float* channels[] = { left.data(), right.data() };
    Vst::AudioBusBuffers out {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;

    for (int block = 0; block < 8; ++block)
    {
        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = kBlock;
        data.numOutputs = 1;
        data.outputs = &out;
        EXPECT_EQ (processor->process (data), kResultOk);
    }

    processor->setProcessing (false);
    component.setActive (false);
    processor->release();
}

TEST (UnloadVst3Module, NoThreadOutlivesTheLastObjectAndTheLibraryStartsAgain)
{
    TempDir first, second;
    const fs::path bundles[] = { first.copy (MORVANTA_TEST_VST3_BUNDLE), second.copy (MORVANTA_TEST_VST3_BUNDLE) };
    const auto before = threadIds();
    int unloaded = 0;

    for (int round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        const auto& bundle = bundles[round % 2];

        {
            Module module (bundle);
            Vst::IComponent* component = nullptr;
            Vst::IEditController* controller = nullptr;

            onThreadOfItsOwn ([&]
            {
                component = module.create<Vst::IComponent> (kVstAudioEffectClass);
                controller = module.create<Vst::IEditController> (kVstComponentControllerClass);
            });

            play (*component);
            EXPECT_TRUE (libraryThreadsAppear (before)) << "the library started no thread: nothing here would be checked";

            // Hosts release the two in either order, from any thread.
            onThreadOfItsOwn ([&]
            {
                FUnknown* order[] = { component, controller };

                if (round % 4 >= 2)
                    std::swap (order[0], order[1]);

                component->terminate();
                controller->terminate();

                for (auto* object : order)
                    object->release();
            });

            EXPECT_EQ (threadsLeft (before), "") << "threads left once the last object was released";
        }

        letStragglersWake();
        unloaded += isMapped (bundle / "Contents" / "x86_64-linux" / "MORVANTA.so") ? 0 : 1;
    }

    EXPECT_GE (unloaded, kRounds / 2);
}

} // namespace
