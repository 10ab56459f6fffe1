// The audio thread must never allocate or lock. This binary replaces the global
// allocation functions and pthread_mutex_lock to count calls made by a thread
// while it is inside processBlock.

#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };

void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    const auto alignment = std::max (static_cast<std::size_t> (align), sizeof (void*));
    const auto rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc (alignment, rounded == 0 ? alignment : rounded))
        return p;
    throw std::bad_alloc();
}

struct CountingScope
{
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Under ThreadSanitizer the locks stay with its own interceptors, which must
// see every lock to judge the races; only allocations are counted then.
#if defined(__SANITIZE_THREAD__)
 #define OVIK_COUNTS_LOCKS 0
#else
 #define OVIK_COUNTS_LOCKS 1
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Fn = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++locks;
    return real (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    using Fn = int (*) (pthread_mutex_t*);
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
    if (counting)
        ++locks;
    return real (mutex);
}
#endif

namespace
{
void setParameter (tesk::plugin::ZavodEruzezadadAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

template <typename Sample>
void runBlocks (tesk::plugin::ZavodEruzezadadAudioProcessor& p, int blockSize, int numBlocks)
{
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < numBlocks; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (Sample) (0.5 * std::sin (0.05 * (block * blockSize + i) + ch)));

        const CountingScope scope;
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    allocations = locks = 0;
    {
        const CountingScope scope;
        auto* p = new int (3);
        delete p;
        std::mutex m;
        m.lock();
        m.unlock();
    }
    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (locks.load(), OVIK_COUNTS_LOCKS);
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int oversampling = 0; oversampling <= 4; ++oversampling)
        for (int phase = 0; phase <= 1; ++phase)
        {
            tesk::plugin::ZavodEruzezadadAudioProcessor p;
            setParameter (p, "qual.oversampling", (float) oversampling);
            setParameter (p, "qual.phaseMode", (float) phase);
            p.prepareToPlay (48000.0, 4096);

            allocations = locks = 0;
            for (const int blockSize : { 1, 7, 256, 1000, 4096 })
            {
                runBlocks<float> (p, blockSize, blockSize < 256 ? 300 : 12);
                runBlocks<double> (p, blockSize, blockSize < 256 ? 300 : 12);
            }

            // Every feature on, and changes between blocks: multiband, M/S,
            // width, delta, bypass ramps, a voice fade, an oversampling switch.
            for (const auto& [id, value] : { std::pair { "mband.enabled", 1.0f }, { "stereo.mode", 3.0f },
                                             { "stereo.harmonicWidthPct", 160.0f }, { "out.deltaListen", 1.0f },
                                             { "out.bypass", 1.0f }, { "global.circuitVoice", 5.0f },
                                             { "tone.tiltDb", 6.0f }, { "tone.lowCutHz", 60.0f },
                                             { "out.bypass", 0.0f }, { "out.deltaListen", 0.0f },
                                             { "mband.enabled", 0.0f } })
            {
                setParameter (p, id, value);
                runBlocks<float> (p, 512, 4);
                runBlocks<double> (p, 333, 4);
            }
            setParameter (p, "qual.oversampling", (float) ((oversampling + 1) % 5));
            runBlocks<float> (p, 512, 20);
            p.commitHostLatency();
            runBlocks<float> (p, 512, 20);

            EXPECT_EQ (allocations.load(), 0) << "oversampling " << oversampling << ", phase " << phase;
            EXPECT_EQ (locks.load(), 0) << "oversampling " << oversampling << ", phase " << phase;
        }
}

// A host with the editor open: the 30 Hz refresh reads telemetry, the window
// repaints and the user clicks, while the audio thread keeps processing.
TEST (AudioThread, OpenEditorAddsNoAllocationOrLockToTheAudioThread)
{
    tesk::plugin::ZavodEruzezadadAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    allocations = locks = 0;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        while (! stop)
        {
            runBlocks<float> (p, 512, 1);
            ++blocks;
        }
    });

    const char* clicks[] { "voice2", "oversampling3", "advanced", "mband.enabled", "voice5", "ab", "undo", "advanced" };
    for (int round = 0; round < 24 || blocks < 200; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40); // the editor's timer ticks
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        if (auto* button = dynamic_cast<juce::Button*> (editor->findChildWithID (clicks[round % 8])))
            button->triggerClick();
        p.commitHostLatency();
    }
    stop = true;
    audio.join();

    EXPECT_GT (blocks.load(), 200);
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (locks.load(), 0);
}
