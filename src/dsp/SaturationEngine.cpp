#include "dsp/SaturationEngine.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{
namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kMaxRate = 768000.0;

float levelDb (double x) noexcept
{
    return x > 1e-6 ? static_cast<float> (20.0 * std::log10 (x)) : -96.0f;
}

void raisePeak (std::atomic<float>& peak, float level) noexcept
{
    auto current = peak.load();
    while (level > current && ! peak.compare_exchange_weak (current, level)) {}
}

// A target that is approximately the current one starts no new ramp.
void retarget (juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>& ramp, double target, bool jump) noexcept
{
    if (jump)
        ramp.setCurrentAndTargetValue (target);
    else if (! juce::approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}
} // namespace

SaturationEngine::SaturationEngine()
{
    for (auto& ring : scopeRings)
        for (auto& v : ring)
            v.store (0.0f, std::memory_order_relaxed);
}

SaturationEngine::~SaturationEngine() = default;

double SaturationEngine::gainFromDb (double db) noexcept
{
    if (! (db >= -96.0))
        return 1.5848931924611107e-05;
    return std::pow (10.0, std::min (db, 48.0) / 20.0);
}

std::uint32_t SaturationEngine::nextRequestSerial (std::uint32_t serial) noexcept
{
    const auto next = serial + 1u;
    return next == 0u ? 1u : next;
}

bool SaturationEngine::prepare (double newSampleRate, int channels, int /*maximumBlockSize*/)
{
    if (channels <= 0 || ! std::isfinite (newSampleRate) || newSampleRate < kMinRate || newSampleRate > kMaxRate)
        return false;

    sampleRate = newSampleRate;
    numChannels = std::min (channels, maxChannels);

    try
    {
        for (auto* buffer : { &wetBuffer, &alignedDryBuffer, &alignedInputBuffer })
            if (buffer->getNumChannels() != maxChannels || buffer->getNumSamples() != maxSubBlock)
                buffer->setSize (maxChannels, maxSubBlock);

        for (int k = 1; k < numOversamplingIndices; ++k)
        {
            const Oversampler::FilterType types[] { Oversampler::filterHalfBandPolyphaseIIR,
                                                    Oversampler::filterHalfBandFIREquiripple };
            for (int slot = 0; slot < 2; ++slot)
            {
                auto os = std::make_unique<Oversampler> ((size_t) maxChannels, (size_t) k, types[slot], true, false);
                os->initProcessing ((size_t) maxSubBlock);
                oversamplers[(size_t) k][(size_t) slot] = std::move (os);
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    for (int k = 0; k < numOversamplingIndices; ++k)
    {
        const int f = 1 << k;
        for (int slot = 0; slot < 2; ++slot)
        {
            const auto& os = oversamplers[(size_t) k][(size_t) slot];
            const double oversampledLatency = os != nullptr ? os->getLatencyInSamples() * f : 0.0;
            const auto l = (int) std::lround (oversampledLatency);
            // One more oversampled sample for the shaping stage's own delay,
            // then rounded up to whole host samples; the pad makes up the rest.
            const int h = (l + f) / f;
            latencyTable[(size_t) k][(size_t) slot] = std::clamp (h, 0, maxLatency);
            alignmentPadTable[(size_t) k][(size_t) slot] = std::clamp (f * h - l - 1, 0, alignmentRingSize - 1);
        }
    }

    fadeStep = 1.0 / std::max (0.012 * sampleRate, 32.0);
    prepareDspForActiveRate();

    gateCoeff = onePoleCoeff (0.004, sampleRate);
    trimAverageCoeff = onePoleCoeff (0.2, sampleRate);
    trimGainCoeff = onePoleCoeff (0.025, sampleRate);

    mixRamp.reset (sampleRate, 0.010);
    bypassRamp.reset (sampleRate, 0.010);
    for (auto* ramp : { &inputGainRamp, &outputGainRamp, &deltaRamp, &ceilingRamp })
        ramp->reset (sampleRate, 0.008);
    retargetRamps (true);

    clearDryDelay();
    resetDspState();
    return true;
}

void SaturationEngine::reset() noexcept
{
    clearDryDelay();
    resetDspState();
}

void SaturationEngine::clearDryDelay() noexcept
{
    for (auto& line : dryDelay)
        line.fill (0.0);
    dryWriteIndex = 0;
}

int SaturationEngine::computeLatencySamples() const noexcept
{
    return latencyTable[(size_t) activeOversamplingIndex][(size_t) activePhaseMode];
}

int SaturationEngine::latencySamplesFor (int oversamplingIndex, int phaseMode) const noexcept
{
    return latencyTable[(size_t) std::clamp (oversamplingIndex, 0, numOversamplingIndices - 1)][phaseMode > 0 ? 1u : 0u];
}

void SaturationEngine::prepareDspForActiveRate() noexcept
{
    const auto osRate = sampleRate * oversamplingFactor();
    alignmentPad = alignmentPadTable[(size_t) activeOversamplingIndex][(size_t) activePhaseMode];
    paramSmoothingCoeff = onePoleCoeff (0.008, osRate);
}

SaturationEngine::SmoothedControls SaturationEngine::controlTargets() const noexcept
{
    const auto& t = targets;
    SmoothedControls c;
    c.driveDb = t.driveDb;
    c.evenHarmonics = t.evenHarmonics;
    c.oddHarmonics = t.oddHarmonics;
    c.biasAsymmetry = t.biasAsymmetry;
    c.transientDriveDb = t.transientDriveDb;
    c.sustainDriveDb = t.sustainDriveDb;
    c.dynamicsBiasPct = t.dynamicsBiasPct;
    c.crestTargetDb = t.crestTargetDb;
    c.deharshPct = t.deharshPct;
    c.tiltDb = t.tiltDb;
    c.lowCutHz = t.lowCutHz;
    c.highCutHz = t.highCutHz;
    c.subAnchorHz = t.subAnchorHz;
    c.subCleanAmount = std::clamp (t.subCleanPct * 0.01, 0.0, 1.0);
    c.multibandAmount = t.multibandEnabled ? 1.0 : 0.0;
    c.lowDriveOffsetDb = t.lowDriveOffsetDb;
    c.midDriveOffsetDb = t.midDriveOffsetDb;
    c.highDriveOffsetDb = t.highDriveOffsetDb;
    c.sideDriveOffsetDb = t.sideDriveOffsetDb;
    c.widthAmount = std::clamp (t.harmonicWidthPct * 0.01, 0.0, 2.0);
    return c;
}

void SaturationEngine::snapSmoothersToTarget() noexcept
{
    smoothed = controlTargets();
}

void SaturationEngine::retargetRamps (bool jump) noexcept
{
    retarget (mixRamp, std::clamp (targets.mixPct * 0.01, 0.0, 1.0), jump);
    retarget (bypassRamp, targets.bypass ? 1.0 : 0.0, jump);
    retarget (inputGainRamp, gainFromDb (targets.inputGainDb), jump);
    retarget (outputGainRamp, gainFromDb (targets.outputGainDb), jump);
    retarget (deltaRamp, targets.deltaListen ? 1.0 : 0.0, jump);
    retarget (ceilingRamp, gainFromDb (targets.ceilingDb), jump);
}

void SaturationEngine::resetAlignmentState() noexcept
{
    for (auto& ring : alignmentRings)
        ring.fill (0.0);
    alignmentIndex = 0;
    previousInput.fill (0.0);
    previousSide = 0.0;
    previousSub.fill (0.0);
    for (auto& bands : previousBandInput)
        bands.fill (0.0);
}

void SaturationEngine::resetDspState() noexcept
{
    for (auto& row : oversamplers)
        for (auto& os : row)
            if (os != nullptr)
                os->reset();

    resetAlignmentState();

    gateEnvelope = 0.0;
    dryMeanSquare = wetMeanSquare = 0.0001;
    trimTarget = trimGain = 1.0;
    trimInitialised = false;

    processingStarted = false;
    updateCounter = 0;
    switchFade = latencyFade = 1.0;

    snapSmoothersToTarget();
    retargetRamps (true);

    currentLatency = computeLatencySamples();
    clearLatencyRequest();
    publishLatency();
}

void SaturationEngine::publishLatency() noexcept
{
    publishedLatency.store (currentLatency);
    telemetryLatency.store (currentLatency);
}

void SaturationEngine::publishLatencyRequest (int latency) noexcept
{
    requestSerial = nextRequestSerial (requestSerial);
    requestedLatency = latency;
    latencyRequestWord.store ((static_cast<std::uint64_t> (requestSerial) << 32) | static_cast<std::uint32_t> (latency));
}

void SaturationEngine::clearLatencyRequest() noexcept
{
    requestedLatency = -1;
    latencyRequestWord.store (0);
}

std::uint64_t SaturationEngine::pendingLatencyRequest() const noexcept
{
    const auto word = latencyRequestWord.load();
    return (word << 32) | (word >> 32);
}

void SaturationEngine::setParameters (const state::ParameterSnapshot& snapshot) noexcept
{
    targets = snapshot;
    requestedOversamplingIndex = std::clamp (snapshot.oversamplingIndex, 0, numOversamplingIndices - 1);
    requestedPhaseMode = snapshot.phaseMode > 0 ? 1 : 0;

    const bool changed = requestedOversamplingIndex != activeOversamplingIndex || requestedPhaseMode != activePhaseMode;
    if (changed && ! processingStarted
        && (! handshakeEnabled || latencySamplesFor (requestedOversamplingIndex, requestedPhaseMode) == currentLatency))
    {
        activeOversamplingIndex = requestedOversamplingIndex;
        activePhaseMode = requestedPhaseMode;
        prepareDspForActiveRate();
        clearDryDelay();
        resetDspState();
    }

    if (processingStarted)
    {
        retargetRamps (false);
    }
    else
    {
        snapSmoothersToTarget();
        retargetRamps (true);
    }
}

SaturationEngine::SwitchFlags SaturationEngine::decideOversamplingSwitch (std::uint32_t ack) noexcept
{
    SwitchFlags flags;
    const bool changed = requestedOversamplingIndex != activeOversamplingIndex || requestedPhaseMode != activePhaseMode;
    const int newLatency = latencySamplesFor (requestedOversamplingIndex, requestedPhaseMode);

    const auto settleOutstandingRequest = [&]
    {
        if (handshakeEnabled && requestedLatency >= 0 && latencyFade <= 0.0)
        {
            if (requestedLatency != currentLatency)
                publishLatencyRequest (currentLatency);
            else if (ack == requestSerial)
                clearLatencyRequest();
        }
        flags.hold = requestedLatency >= 0;
    };

    if (! changed)
    {
        settleOutstandingRequest();
        return flags;
    }

    if (newLatency == currentLatency)
    {
        flags.fadeOut = switchFade > 0.0;
        if (! flags.fadeOut)
            applyOversamplingSwitch();
        settleOutstandingRequest();
        return flags;
    }

    flags.fadeOut = flags.hold = true;

    if (! handshakeEnabled)
    {
        if (switchFade <= 0.0 && latencyFade <= 0.0)
        {
            applyOversamplingSwitch();
            flags = {};
        }
        return flags;
    }

    if (switchFade > 0.0 || latencyFade > 0.0)
        return flags;

    if (requestedLatency != newLatency)
    {
        publishLatencyRequest (newLatency);
    }
    else if (ack == requestSerial)
    {
        clearLatencyRequest();
        applyOversamplingSwitch();
        flags = {};
    }
    return flags;
}

void SaturationEngine::applyOversamplingSwitch() noexcept
{
    activeOversamplingIndex = requestedOversamplingIndex;
    activePhaseMode = requestedPhaseMode;
    prepareDspForActiveRate();
    for (auto& row : oversamplers)
        for (auto& os : row)
            if (os != nullptr)
                os->reset();
    resetAlignmentState();
    currentLatency = computeLatencySamples();
    publishLatency();
}

void SaturationEngine::process (float* const* channels, int channelCount, int numSamples) noexcept
{
    processInternal (channels, channelCount, numSamples);
}

void SaturationEngine::process (double* const* channels, int channelCount, int numSamples) noexcept
{
    processInternal (channels, channelCount, numSamples);
}

template <typename Sample>
void SaturationEngine::processInternal (Sample* const* channels, int channelCount, int numSamples) noexcept
{
    if (channels == nullptr || channelCount <= 0 || numSamples <= 0)
        return;

    processingStarted = true;
    const auto ack = acknowledgedSerial.load();
    callInputPeak = callOutputPeak = callAddedPeak = 0.0;

    for (int offset = 0; offset < numSamples; offset += maxSubBlock)
    {
        const int n = std::min (maxSubBlock, numSamples - offset);
        const auto flags = decideOversamplingSwitch (ack);
        runInputStage (channels, channelCount, offset, n);
        runOutputStage (channels, channelCount, offset, n, flags);
    }

    raisePeak (telemetryInputPeakDb, levelDb (callInputPeak));
    raisePeak (telemetryOutputPeakDb, levelDb (callOutputPeak));
    raisePeak (telemetryAddedPeakDb, levelDb (callAddedPeak));
    telemetryAutoTrimDb.store (levelDb (trimGain));
}

template <typename Sample>
void SaturationEngine::runInputStage (Sample* const* channels, int channelCount, int offset, int n) noexcept
{
    auto* wet = wetBuffer.getArrayOfWritePointers();
    auto* alignedDry = alignedDryBuffer.getArrayOfWritePointers();
    auto* alignedInput = alignedInputBuffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        const auto g = inputGainRamp.getNextValue();
        const auto r = (size_t) ((dryWriteIndex - currentLatency + dryDelaySize) % dryDelaySize);
        const auto w = (size_t) dryWriteIndex;

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            const Sample* host = ch < channelCount ? channels[ch] : nullptr;
            const auto x = host != nullptr ? sanitiseSample (static_cast<double> (host[offset + i])) : 0.0;
            auto& gained = dryDelay[(size_t) ch];
            auto& raw = dryDelay[(size_t) ch + 2];

            wet[ch][i] = g * x;
            gained[w] = g * x;
            raw[w] = x;
            alignedDry[ch][i] = gained[r];
            alignedInput[ch][i] = raw[r];
            callInputPeak = std::max (callInputPeak, std::abs (x));
        }

        dryWriteIndex = (dryWriteIndex + 1) % dryDelaySize;
    }
}

template <typename Sample>
void SaturationEngine::runOutputStage (Sample* const* channels, int channelCount, int offset, int n, SwitchFlags flags) noexcept
{
    const auto base = scopePublishedCount.load (std::memory_order_relaxed);
    scopeWriteCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    const int written = std::min (channelCount, maxChannels);
    const float scopeScale = 1.0f / (float) written;
    const auto* alignedDry = alignedDryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < n; ++i)
    {
        switchFade = flags.fadeOut ? std::max (0.0, switchFade - fadeStep) : std::min (1.0, switchFade + fadeStep);
        latencyFade = flags.hold ? std::max (0.0, latencyFade - fadeStep) : std::min (1.0, latencyFade + fadeStep);

        double drySum = 0.0, outSum = 0.0;
        for (int ch = 0; ch < written; ++ch)
        {
            if (channels[ch] == nullptr)
                continue;
            const auto dry = alignedDry[ch][i];
            const auto out = sanitiseSample (dry * latencyFade);
            callOutputPeak = std::max (callOutputPeak, std::abs (out));
            channels[ch][offset + i] = static_cast<Sample> (out);
            drySum += dry;
            outSum += out;
        }

        const auto pos = (size_t) ((base + (std::uint64_t) i) % scopeRingSize);
        scopeRings[0][pos].store ((float) drySum * scopeScale, std::memory_order_relaxed);
        scopeRings[1][pos].store ((float) outSum * scopeScale, std::memory_order_relaxed);
        scopeRings[2][pos].store (0.0f, std::memory_order_relaxed);
    }

    scopeWriteCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);
    scopePublishedCount.store (base + (std::uint64_t) n, std::memory_order_release);
}

EngineTelemetry SaturationEngine::readTelemetry() const noexcept
{
    EngineTelemetry t;
    t.inputPeakDb = telemetryInputPeakDb.exchange (-96.0f);
    t.outputPeakDb = telemetryOutputPeakDb.exchange (-96.0f);
    t.addedPeakDb = telemetryAddedPeakDb.exchange (-96.0f);
    t.crestChangeDb = telemetryCrestChangeDb.load();
    t.harmonicPercent = telemetryHarmonicPercent.load();
    t.transientShare = telemetryTransientShare.load();
    t.sustainShare = telemetrySustainShare.load();
    t.autoTrimDb = telemetryAutoTrimDb.load();
    t.latencySamples = telemetryLatency.load();
    return t;
}

bool SaturationEngine::copyScopeFrames (ScopeFrames& frames) const noexcept
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto published = scopePublishedCount.load (std::memory_order_acquire);
        for (size_t r = 0; r < frames.size(); ++r)
            for (size_t i = 0; i < (size_t) scopeFrameSize; ++i)
            {
                const auto pos = (published - (std::uint64_t) scopeFrameSize + i) % (std::uint64_t) scopeRingSize;
                frames[r][i] = scopeRings[r][(size_t) pos].load (std::memory_order_relaxed);
            }

        std::atomic_thread_fence (std::memory_order_acquire);
        if (scopeWriteCount.load (std::memory_order_relaxed) - published <= (std::uint64_t) scopeFrameSize)
            return true;
    }
    return false;
}

} // namespace tesk::dsp
