// The audio thread must never allocate or lock. This binary interposes the C
// allocator (malloc and its relatives, which operator new and JUCE's buffers
// end in) and every pthread and semaphore wait, and counts the calls a thread
// makes while it is inside processBlock.

#include "TemporaryPresetFolder.h"
#include "TestEnvironment.h"
#include "plugin/PluginProcessor.h"
#include "state/FactoryPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <shared_mutex>
#include <thread>

namespace
{
thread_local bool counting = false;
std::atomic<long> allocations { 0 };
std::atomic<long> locks { 0 };
std::atomic<long> contendedLocks { 0 }; // a lock another thread held at that moment

struct CountingScope
{
    CountingScope() { counting = true; }
    ~CountingScope() { counting = false; }
};

void countAllocation() noexcept
{
    if (counting)
        ++allocations;
}

void countLock() noexcept
{
    if (counting)
        ++locks;
}

// The real functions behind the interposed ones, looked up before any test
// runs so the lookup's own allocations are never counted.
template <typename Fn>
Fn real (const char* name, const char* version = nullptr)
{
    void* symbol = version != nullptr ? dlvsym (RTLD_NEXT, name, version) : nullptr;
    if (symbol == nullptr)
        symbol = dlsym (RTLD_NEXT, name);
    if (symbol == nullptr)
        std::abort();
    return reinterpret_cast<Fn> (symbol);
}
} // namespace

// Under ThreadSanitizer the allocator and the locks stay with its own
// interceptors, which must see them all to judge the races; only operator
// new is counted then.
#if defined(__SANITIZE_THREAD__)
 #define OVIK_COUNTS_EVERYTHING 0

namespace
{
void* countedAlloc (std::size_t size)
{
    countAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#else
 #define OVIK_COUNTS_EVERYTHING 1

extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);

// Every allocation and release; operator new and delete end here.
void* malloc (std::size_t size) { countAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t n, std::size_t size) { countAllocation(); return __libc_calloc (n, size); }
void* realloc (void* p, std::size_t size) { countAllocation(); return __libc_realloc (p, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
void* memalign (std::size_t alignment, std::size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    countAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    *result = __libc_memalign (alignment, size);
    return *result != nullptr || size == 0 ? 0 : ENOMEM;
}
void free (void* p)
{
    if (p != nullptr)
        countAllocation();
    __libc_free (p);
}
}

namespace
{
using MutexFn = int (*) (pthread_mutex_t*);
using RwFn = int (*) (pthread_rwlock_t*);
using RwTimedFn = int (*) (pthread_rwlock_t*, const timespec*);
using SemFn = int (*) (sem_t*);
using SemTimedFn = int (*) (sem_t*, const timespec*);
using CondFn = int (*) (pthread_cond_t*, pthread_mutex_t*);
using CondTimedFn = int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*);
using SpinFn = int (*) (pthread_spinlock_t*);

struct RealLocks
{
    MutexFn mutexLock = real<MutexFn> ("pthread_mutex_lock");
    MutexFn mutexTryLock = real<MutexFn> ("pthread_mutex_trylock");
    RwFn rdlock = real<RwFn> ("pthread_rwlock_rdlock");
    RwFn wrlock = real<RwFn> ("pthread_rwlock_wrlock");
    RwFn tryrdlock = real<RwFn> ("pthread_rwlock_tryrdlock");
    RwFn trywrlock = real<RwFn> ("pthread_rwlock_trywrlock");
    RwTimedFn timedrdlock = real<RwTimedFn> ("pthread_rwlock_timedrdlock");
    RwTimedFn timedwrlock = real<RwTimedFn> ("pthread_rwlock_timedwrlock");
    SemFn semWait = real<SemFn> ("sem_wait");
    SemFn semTryWait = real<SemFn> ("sem_trywait");
    SemTimedFn semTimedWait = real<SemTimedFn> ("sem_timedwait");
    CondFn condWait = real<CondFn> ("pthread_cond_wait", "GLIBC_2.3.2");
    CondTimedFn condTimedWait = real<CondTimedFn> ("pthread_cond_timedwait", "GLIBC_2.3.2");
    SpinFn spinLock = real<SpinFn> ("pthread_spin_lock");
    SpinFn spinTryLock = real<SpinFn> ("pthread_spin_trylock");
};

const RealLocks& realLocks()
{
    static const RealLocks functions;
    return functions;
}

const bool realLocksResolved = (realLocks(), true);
} // namespace

extern "C"
{
int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (counting)
    {
        ++locks;
        // A lock that cannot be taken at once is held by another thread.
        if (realLocks().mutexTryLock (m) == 0)
            return 0;
        ++contendedLocks;
    }
    return realLocks().mutexLock (m);
}
int pthread_mutex_trylock (pthread_mutex_t* m) { countLock(); return realLocks().mutexTryLock (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l) { countLock(); return realLocks().rdlock (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l) { countLock(); return realLocks().wrlock (l); }
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { countLock(); return realLocks().tryrdlock (l); }
int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { countLock(); return realLocks().trywrlock (l); }
int pthread_rwlock_timedrdlock (pthread_rwlock_t* l, const timespec* t) { countLock(); return realLocks().timedrdlock (l, t); }
int pthread_rwlock_timedwrlock (pthread_rwlock_t* l, const timespec* t) { countLock(); return realLocks().timedwrlock (l, t); }
int sem_wait (sem_t* s) { countLock(); return realLocks().semWait (s); }
int sem_trywait (sem_t* s) { countLock(); return realLocks().semTryWait (s); }
int sem_timedwait (sem_t* s, const timespec* t) { countLock(); return realLocks().semTimedWait (s, t); }
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m) { countLock(); return realLocks().condWait (c, m); }
int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) { countLock(); return realLocks().condTimedWait (c, m, t); }
int pthread_spin_lock (pthread_spinlock_t* s) { countLock(); return realLocks().spinLock (s); }
int pthread_spin_trylock (pthread_spinlock_t* s) { countLock(); return realLocks().spinTryLock (s); }
}
#endif

namespace
{
using Processor = tesk::plugin::ZavodEruzezadadAudioProcessor;

void setParameter (Processor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Counts
{
    long allocations, locks, contended;
};

Counts resetCounts()
{
    allocations = locks = contendedLocks = 0;
    return {};
}

Counts counts() { return { allocations.load(), locks.load(), contendedLocks.load() }; }

template <typename Sample>
void runBlocks (Processor& p, int blockSize, int numBlocks);

// The blocks on a thread of their own, as a host's audio thread: listeners
// that behave differently off the message thread (the editor's attachments)
// do so here too.
template <typename Sample>
void runBlocksOnAudioThread (Processor& p, int blockSize, int numBlocks)
{
    std::thread ([&] { runBlocks<Sample> (p, blockSize, numBlocks); }).join();
}

template <typename Sample>
void runBlocks (Processor& p, int blockSize, int numBlocks)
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

// Each kind of call the audio thread must never make is seen.
TEST (AudioThread, CountersSeeEveryAllocationAndLockKind)
{
    const struct
    {
        const char* what;
        std::function<void()> call;
        long allocations, locks;
    } cases[] {
        { "operator new and delete", [] { int* volatile p = new int (3); delete p; }, 2, 0 },
        { "malloc and free", [] { std::free (std::malloc (16)); }, 2, 0 },
        { "calloc, realloc and free", [] { std::free (std::realloc (std::calloc (2, 8), 64)); }, 3, 0 },
        { "aligned_alloc and free", [] { std::free (std::aligned_alloc (64, 64)); }, 2, 0 },
        { "a JUCE buffer", [] { juce::AudioBuffer<float> b (2, 64); }, 2, 0 },
        { "std::mutex", [] { std::mutex m; m.lock(); m.unlock(); }, 0, 1 },
        { "std::shared_mutex, shared", [] { std::shared_mutex m; m.lock_shared(); m.unlock_shared(); }, 0, 1 },
        { "std::shared_mutex, exclusive", [] { std::shared_mutex m; m.lock(); m.unlock(); }, 0, 1 },
        { "a semaphore", [] { sem_t s; sem_init (&s, 0, 1); sem_wait (&s); sem_destroy (&s); }, 0, 1 },
        { "a spin lock", [] { pthread_spinlock_t s; pthread_spin_init (&s, 0); pthread_spin_lock (&s); pthread_spin_unlock (&s); pthread_spin_destroy (&s); }, 0, 1 },
        { "a condition variable", [] {
              pthread_mutex_t m;
              pthread_cond_t c;
              pthread_mutex_init (&m, nullptr);
              pthread_cond_init (&c, nullptr);
              timespec t {};
              clock_gettime (CLOCK_REALTIME, &t);
              pthread_mutex_lock (&m);
              pthread_cond_timedwait (&c, &m, &t); // already past: returns at once
              pthread_mutex_unlock (&m);
              pthread_cond_destroy (&c);
              pthread_mutex_destroy (&m);
          }, 0, 2 },
        { "a JUCE CriticalSection", [] { juce::CriticalSection cs; const juce::ScopedLock l (cs); }, 0, 1 },
    };
    for (const auto& c : cases)
    {
        resetCounts();
        {
            const CountingScope scope;
            c.call();
        }
        if (OVIK_COUNTS_EVERYTHING)
        {
            EXPECT_EQ (allocations.load(), c.allocations) << c.what;
            EXPECT_EQ (locks.load(), c.locks) << c.what;
        }
        else
        {
            EXPECT_EQ (allocations.load() > 0, std::string (c.what) == "operator new and delete") << c.what;
        }
    }
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int oversampling = 0; oversampling <= 4; ++oversampling)
        for (int phase = 0; phase <= 1; ++phase)
        {
            Processor p;
            setParameter (p, "qual.oversampling", (float) oversampling);
            setParameter (p, "qual.phaseMode", (float) phase);
            p.prepareToPlay (48000.0, 4096);

            resetCounts();
            for (const int blockSize : { 1, 7, 256, 1000, 4096 })
            {
                runBlocks<float> (p, blockSize, blockSize < 256 ? 300 : 12);
                runBlocks<double> (p, blockSize, blockSize < 256 ? 300 : 12);
            }

            // Every feature on, and changes between blocks: multiband, M/S,
            // width, delta, bypass ramps, a voice fade, the trim matching loudness,
            // TRUE PEAK and an oversampling switch.
            for (const auto& [id, value] : { std::pair { "mband.enabled", 1.0f }, { "stereo.mode", 3.0f },
                                             { "stereo.harmonicWidthPct", 160.0f }, { "out.deltaListen", 1.0f },
                                             { "out.bypass", 1.0f }, { "global.circuitVoice", 5.0f },
                                             { "tone.tiltDb", 6.0f }, { "tone.lowCutHz", 60.0f },
                                             { "out.autoTrimMatch", 1.0f }, { "out.truePeak", 1.0f },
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

            const auto seen = counts();
            EXPECT_EQ (seen.allocations, 0) << "oversampling " << oversampling << ", phase " << phase;
            EXPECT_EQ (seen.locks, 0) << "oversampling " << oversampling << ", phase " << phase;
        }
}

// A host that bounces: it says it renders offline between two blocks, and
// back again after the bounce. The render setting takes over at the next
// block, with the latency already reported, and nothing on the audio thread
// allocates or locks for it.
TEST (AudioThread, TheHostsOfflineModeSwitchesTheRenderSettingWithoutAllocatingOrLocking)
{
    struct Pair { int live, render, phase; };
    for (const auto& [live, render, phase] : { Pair { 1, 4, 1 }, Pair { 0, 4, 0 }, Pair { 4, 1, 1 }, Pair { 2, 3, 0 } })
    {
        Processor p;
        setParameter (p, "qual.oversampling", (float) live);
        setParameter (p, "qual.renderQuality", (float) render);
        setParameter (p, "qual.phaseMode", (float) phase);
        p.prepareToPlay (48000.0, 512);
        const int latency = p.getLatencySamples();

        resetCounts();
        runBlocksOnAudioThread<float> (p, 512, 8);
        for (const bool offline : { true, false, true, false })
        {
            p.setNonRealtime (offline);
            runBlocksOnAudioThread<float> (p, 512, 12);
            runBlocksOnAudioThread<double> (p, 333, 6);
            EXPECT_EQ (p.getLatencySamples(), latency) << "live " << live << ", render " << render << ", offline " << offline;
        }
        // The render setting changed while playing goes through the switch's handshake.
        setParameter (p, "qual.renderQuality", 0.0f);
        runBlocksOnAudioThread<float> (p, 512, 20);
        p.commitHostLatency();
        runBlocksOnAudioThread<float> (p, 512, 20);

        const auto seen = counts();
        EXPECT_EQ (seen.allocations, 0) << "live " << live << ", render " << render;
        EXPECT_EQ (seen.locks, 0) << "live " << live << ", render " << render;
    }
}

// What a host does between blocks: a program change from the host's own
// thread, a session restore, a user preset load, a program change from the
// message thread, with the blocks on an audio thread of their own. None of it
// makes a block allocate or lock, but one: the block after a restore that
// followed such a program change announces all 37 values again
// (setValueNotifyingHost), because JUCE 7's VST3 wrapper would otherwise send
// the program's stale values to the host, and it takes what is announced only
// off its message thread and outside the restore. There JUCE takes each
// parameter's listener lock (a CriticalSection the message thread takes only
// while adding or removing a listener): 37 locks. With the editor open, each
// of its 31 attachments (every parameter but the six set by choice buttons)
// also asks whether it runs on the message thread (the message manager's
// thread-ID mutex) and posts an update (the message queue's lock, taken again
// after writing to its socket): 31 + 62 more, and the queue may grow its
// storage.
class HostActions : public ::testing::TestWithParam<bool>
{
};

TEST_P (HostActions, OnlyTheReannounceTouchesJucesListeners)
{
    const bool editorOpen = GetParam();
    tesk::test::TemporaryPresetFolder folder;
    Processor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (p.saveUserPreset ("Between Blocks"));
    const auto preset = tesk::state::FactoryPresets::userPresetFile ("Between Blocks");
    juce::MemoryBlock session;
    p.getStateInformation (session);

    juce::AudioProcessorEditor* editor = editorOpen ? p.createEditorIfNeeded() : nullptr;
    ASSERT_EQ (p.getActiveEditor(), editor);

    const auto hostProgramChange = [&] (int program) { std::thread ([&] { p.setCurrentProgram (program); }).join(); };
    const auto deliverMessages = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); };
    const auto restoreAfterHostProgramChange = [&] (int program)
    {
        hostProgramChange (program);
        deliverMessages();
        p.setStateInformation (session.getData(), (int) session.getSize());
    };

    // Once before counting: JUCE's parameter tree notifies its own listeners
    // the first time each value is announced, and never again for that value.
    restoreAfterHostProgramChange (20);
    runBlocksOnAudioThread<float> (p, 512, 1);
    deliverMessages();

    constexpr int rounds = 3;
    Counts elsewhere {}, reannounce {};
    const auto add = [] (Counts& total, const Counts& c)
    {
        total.allocations += c.allocations;
        total.locks += c.locks;
        total.contended += c.contended;
    };
    for (int round = 0; round < rounds; ++round)
    {
        resetCounts();
        hostProgramChange (5 + round);
        runBlocksOnAudioThread<float> (p, 512, 3);
        deliverMessages();
        add (elsewhere, counts());

        restoreAfterHostProgramChange (9 + round);
        resetCounts();
        runBlocksOnAudioThread<float> (p, 512, 1);
        add (reannounce, counts());
        deliverMessages();

        resetCounts();
        runBlocksOnAudioThread<float> (p, 512, 2);
        ASSERT_TRUE (p.loadUserPreset (preset));
        runBlocksOnAudioThread<double> (p, 333, 3);
        p.setCurrentProgram (round);
        runBlocksOnAudioThread<float> (p, 512, 3);
        deliverMessages();
        p.commitHostLatency();
        add (elsewhere, counts());
    }

    EXPECT_EQ (elsewhere.allocations, 0);
    EXPECT_EQ (elsewhere.locks, 0);
    if (OVIK_COUNTS_EVERYTHING)
    {
        EXPECT_EQ (reannounce.locks, rounds * (37 + (editorOpen ? 31 + 2 * 31 : 0)));
        // The listener locks are never contended. The message queue's lock is
        // also taken by JUCE's timer thread when it posts a timer callback
        // (the editor's refresh), so there a post may wait a few instructions.
        if (! editorOpen)
        {
            EXPECT_EQ (reannounce.contended, 0);
        }
    }
    if (editorOpen)
        EXPECT_LE (reannounce.allocations, rounds * 2) << "the message queue growing to take the attachments' updates";
    else
        EXPECT_EQ (reannounce.allocations, 0);

    if (editor != nullptr)
        p.editorBeingDeleted (editor); // as a host's wrapper does before deleting it
    delete editor;
}

INSTANTIATE_TEST_SUITE_P (Editor, HostActions, ::testing::Bool(),
                          [] (const auto& param) { return param.param ? std::string ("open") : std::string ("closed"); });

// A host with the editor open: the 30 Hz refresh reads telemetry, the window
// repaints and the user clicks, while the audio thread keeps processing.
TEST (AudioThread, OpenEditorAddsNoAllocationOrLockToTheAudioThread)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    auto* editor = p.createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (p.getActiveEditor(), editor);
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    std::vector<juce::Button*> buttons;
    for (const char* id : { "voice2", "oversampling3", "advanced", "mband.enabled", "voice5", "ab", "undo", "advanced" })
    {
        buttons.push_back (dynamic_cast<juce::Button*> (editor->findChildWithID (id)));
        ASSERT_NE (buttons.back(), nullptr) << id;
    }

    resetCounts();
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

    for (int round = 0; round < 24 || blocks < 200; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40); // the editor's timer ticks
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
        buttons[(std::size_t) round % buttons.size()]->triggerClick();
        p.commitHostLatency();
    }
    stop = true;
    audio.join();

    const auto seen = counts();
    EXPECT_GT (blocks.load(), 200);
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.locks, 0);
    p.editorBeingDeleted (editor);
    delete editor;
}

//==============================================================================
// The LV2 bundle as an LV2 host runs it: JUCE's LV2 wrapper around the
// processor, loaded from the built bundle, its ports connected to buffers of
// this test and its run() called as a host's audio thread calls it.

namespace
{
// The URID map a host passes: every URI gets a number, once.
struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) (i + 1);
        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    } };

    LV2_URID operator() (const char* uri) { return feature.map (this, uri); }
};

class Lv2Instance
{
public:
    static constexpr int maxBlock = 1024;
    static constexpr double rate = 48000.0;

    // Port indices as the bundle's dsp.ttl declares them.
    enum Port : uint32_t { audioIn1, audioIn2, audioOut1, audioOut2, control, notify, latency, freeWheeling, enabled };

    Lv2Instance()
    {
        const juce::File bundle (tesk::test::lv2BundlePath);
        library = dlopen (bundle.getChildFile ("libOvik's Saturation.so").getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        if (auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor")))
            descriptor = entry (0);
        if (descriptor == nullptr)
            return;

        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlockValue };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        const LV2_Feature mapFeature { LV2_URID__map, &map.feature }, optionsFeature { LV2_OPTIONS__options, options },
            bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &bounded, nullptr };
        const auto path = bundle.getFullPathName() + "/";
        handle = descriptor->instantiate (descriptor, rate, path.toRawUTF8(), features);
        if (handle == nullptr)
            return;

        lv2_atom_forge_init (&forge, &map.feature);
        patchSet = map (LV2_PATCH__Set);
        patchProperty = map (LV2_PATCH__property);
        patchValue = map (LV2_PATCH__value);
        for (std::size_t i = 0; i < 2; ++i)
        {
            input[i].assign (maxBlock, 0.0f);
            output[i].assign (maxBlock, 0.0f);
        }
        descriptor->connect_port (handle, audioIn1, input[0].data());
        descriptor->connect_port (handle, audioIn2, input[1].data());
        descriptor->connect_port (handle, audioOut1, output[0].data());
        descriptor->connect_port (handle, audioOut2, output[1].data());
        descriptor->connect_port (handle, control, controlBuffer.data());
        descriptor->connect_port (handle, notify, notifyBuffer.data());
        descriptor->connect_port (handle, latency, &latencyValue);
        descriptor->connect_port (handle, freeWheeling, &freeWheelingValue);
        descriptor->connect_port (handle, enabled, &enabledValue);
        descriptor->activate (handle);
    }

    ~Lv2Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        if (library != nullptr)
            dlclose (library);
    }

    bool loaded() const { return handle != nullptr; }

    // The session state a host saves: the plug-in's state string.
    std::string store()
    {
        std::string saved;
        const auto storeFn = [] (LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t, uint32_t)
        {
            static_cast<std::string*> (h)->assign (static_cast<const char*> (value), size);
            return LV2_STATE_SUCCESS;
        };
        if (const auto* state = stateInterface())
            state->save (handle, storeFn, &saved, 0, nullptr);
        return saved;
    }

    // A host's restore of `text` as that state string (as lilv hands a
    // preset's or a session's literal to the plug-in).
    LV2_State_Status restore (const std::string& text)
    {
        struct Retrieval { std::string text; LV2_URID key, string; } retrieval { text, map (stateKey), map (LV2_ATOM__String) };
        const auto retrieveFn = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
        {
            const auto& r = *static_cast<Retrieval*> (h);
            if (key != r.key)
                return nullptr;
            *size = r.text.size() + 1;
            *type = r.string;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return r.text.c_str();
        };
        const auto* state = stateInterface();
        return state != nullptr ? state->restore (handle, retrieveFn, &retrieval, 0, nullptr) : LV2_STATE_ERR_NO_FEATURE;
    }

    static constexpr const char* stateKey = "https://harvenlo.github.io/lv2/oviks-saturation:StateString";

    // The parameter's URID as the wrapper names it ('.' written as '_').
    LV2_URID parameter (const char* id)
    {
        return map ((juce::String ("https://harvenlo.github.io/lv2/oviks-saturation:") + juce::String (id).replaceCharacter ('.', '_')).toRawUTF8());
    }

    // The host's side of a block: the input, any parameter changes as
    // patch:Set messages, an empty output sequence. Only run() is counted.
    void run (int numSamples, std::initializer_list<std::pair<LV2_URID, float>> changes = {})
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                input[(std::size_t) ch][(std::size_t) i] = (float) (0.5 * std::sin (0.031 * (double) (position + i) * (ch + 1)));

        lv2_atom_forge_set_buffer (&forge, controlBuffer.data(), controlBuffer.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& [property, value] : changes)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);

        auto* out = reinterpret_cast<LV2_Atom*> (notifyBuffer.data());
        out->size = (uint32_t) (notifyBuffer.size() - sizeof (LV2_Atom));
        out->type = 0;

        {
            const CountingScope scope;
            descriptor->run (handle, (uint32_t) numSamples);
        }
        position += numSamples;
    }

    float enabledValue = 1.0f, latencyValue = -1.0f, freeWheelingValue = 0.0f;
    std::array<std::vector<float>, 2> input, output;
    std::int64_t position = 0;

private:
    const LV2_State_Interface* stateInterface() const
    {
        return descriptor->extension_data != nullptr
                   ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                   : nullptr;
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    UridMap map;
    const int32_t maxBlockValue = maxBlock;
    LV2_Options_Option options[2] {};
    LV2_Atom_Forge forge {};
    LV2_URID patchSet = 0, patchProperty = 0, patchValue = 0;
    alignas (8) std::array<std::uint8_t, 8192> controlBuffer {};
    alignas (8) std::array<std::uint8_t, 65536> notifyBuffer {};
};
} // namespace

#if OVIK_COUNTS_EVERYTHING
TEST (AudioThread, Lv2WrapperRunTakesOnlyItsOwnUncontendedLock)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    resetCounts();
    Lv2Instance lv2;
    ASSERT_TRUE (lv2.loaded()) << dlerror();

    // The first blocks report every value to the host (the listeners' locks).
    for (int i = 0; i < 4; ++i)
        lv2.run (512);
    EXPECT_GT (counts().locks, 34) << "the first block's report, and proof the counters reach into the bundle";

    // Plain blocks of every size: the wrapper's callback lock, and nothing
    // else. JUCE 7.0.5's wrapper resizes its buffer to each block and its
    // AudioBuffer reallocates when a block is longer than the one before (it
    // compares with the last length, not the memory it holds), so the first
    // block of each size is left out: a host that changes its block size
    // pays that once in JUCE's wrapper, never in the plug-in.
    for (const int size : { 1, 7, 256, 1000, 1024, 64 })
    {
        lv2.run (size);
        resetCounts();
        const int runs = size < 256 ? 200 : 20;
        for (int i = 0; i < runs; ++i)
            lv2.run (size);
        const auto now = counts();
        EXPECT_EQ (now.allocations, 0) << "blocks of " << size;
        EXPECT_EQ (now.locks, runs) << "blocks of " << size << ": one per run, JUCE's wrapper holds the processor's callback lock around the block";
        EXPECT_EQ (now.contended, 0) << "blocks of " << size;
    }

    // Automation and the host's bypass: every feature on, quality switches,
    // BYPASS and the host's enabled port toggled. A parameter set by the host
    // passes JUCE's listener locks (uncontended); nothing allocates.
    lv2.run (512);
    resetCounts();
    for (const auto& [id, value] : { std::pair { "mband.enabled", 1.0f }, { "stereo.mode", 3.0f }, { "qual.oversampling", 4.0f },
                                     { "stereo.harmonicWidthPct", 160.0f }, { "out.deltaListen", 1.0f }, { "out.bypass", 1.0f },
                                     { "global.circuitVoice", 5.0f }, { "out.bypass", 0.0f }, { "out.deltaListen", 0.0f },
                                     { "qual.oversampling", 1.0f }, { "qual.phaseMode", 0.0f } })
    {
        lv2.run (512, { { lv2.parameter (id), value } });
        for (int i = 0; i < 8; ++i)
            lv2.run (512);
        lv2.enabledValue = lv2.enabledValue > 0.5f ? 0.0f : 1.0f;
        juce::Thread::sleep (25); // the latency handshake's timer runs meanwhile
    }
    const auto seen = counts();
    EXPECT_EQ (seen.allocations, 0);
    EXPECT_EQ (seen.contended, 0);
}
#endif

// The host's bypass (the enabled port) takes the plug-in's own bypass path:
// the input comes back delayed by the reported latency, so a host that
// compensates it hears the track in time.
TEST (AudioThread, Lv2HostBypassIsLatencyMatched)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    Lv2Instance lv2;
    ASSERT_TRUE (lv2.loaded()) << dlerror();
    lv2.run (512);
    ASSERT_GT (lv2.latencyValue, 0.0f) << "the default quality has latency";
    const auto delay = (int) lv2.latencyValue;

    lv2.enabledValue = 0.0f;
    for (int i = 0; i < 100; ++i) // well past the bypass fade
        lv2.run (512);
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            const auto t = (double) (lv2.position - 512 + i - delay);
            worst = std::max (worst, std::abs (lv2.output[(std::size_t) ch][(std::size_t) i] - (float) (0.5 * std::sin (0.031 * t * (ch + 1)))));
        }
    EXPECT_LT (worst, 1e-6f);
}

// JUCE's wrapper turns the restored string "SIZE.BASE64" into a block of SIZE
// bytes before the plug-in sees it: "-1.AAAA" asked for 2^64 bytes and
// std::bad_alloc left the host's C callback (the host aborted), and a 50 MB
// string held the restore for seconds. Such strings are refused at once and
// the plug-in keeps its settings; a real state still restores.
TEST (Lv2State, HostileStateStringsAreRefusedAndARealOneRestores)
{
    ASSERT_TRUE (juce::File (tesk::test::lv2BundlePath).isDirectory()) << "run through ctest: needs --lv2-bundle=";
    Lv2Instance source;
    ASSERT_TRUE (source.loaded()) << dlerror();
    source.run (64, { { source.parameter ("global.driveDb"), 17.5f } });
    const auto saved = source.store();
    ASSERT_GT (saved.size(), 100u);
    ASSERT_NE (saved.find ('.'), std::string::npos);

    Lv2Instance target;
    ASSERT_TRUE (target.loaded());
    const std::string fiftyMegabytes = "37500000." + std::string (50000000, 'A');
    for (const auto& hostile : { std::string ("-1.AAAA"), std::string ("-1."), std::string ("18446744073709551615.AAAA"),
                                 std::string ("4294967296.AAAA"), std::string ("99999999.AAAA"), std::string (".AAAA"),
                                 std::string ("12AAAA"), std::string ("+5.AAAA"), std::string(), fiftyMegabytes })
        EXPECT_NE (target.restore (hostile), LV2_STATE_SUCCESS) << hostile.substr (0, 30);

    // Still the plug-in's own settings, then the real state.
    EXPECT_NE (target.store(), saved);
    EXPECT_EQ (target.restore (saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (target.store(), saved) << "the restored state is the saved one";
}
