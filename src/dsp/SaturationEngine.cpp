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
    setInstructionSet (bestInstructionSet());
    for (auto& ring : scopeRings)
        for (auto& v : ring)
            v.store (0.0f, std::memory_order_relaxed);
}

SaturationEngine::~SaturationEngine() = default;

void SaturationEngine::setInstructionSet (InstructionSet set) noexcept
{
    instructionSet = canRun (set) ? set : InstructionSet::reference;
    setExactMaths (exactMaths);
}

void SaturationEngine::setExactMaths (bool exact) noexcept
{
    exactMaths = exact;
    // The exact mode shares no vector code with the path it measures.
    const auto set = exact ? InstructionSet::reference : instructionSet;
    curveKernelInUse = exact ? nullptr : curveKernel (set);
    taylorKernelInUse = exact ? nullptr : taylorKernel (set);
    harmonicKernelInUse = harmonicKernel (set);
    splitter.setExactControls (exact);
    splitter.setKernels (splitterKernel (set), mathKernel (set));
    waveshapers.setShaperKernels (shaperKernels (set));
    waveshapers.setMathKernel (mathKernel (set));
    waveshapers.setExactControls (exact);
}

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
        for (auto* buffer : { &wetBuffer, &dryLaneBuffer, &alignedDryBuffer, &alignedInputBuffer })
            if (buffer->getNumChannels() != maxChannels || buffer->getNumSamples() != maxSubBlock)
                buffer->setSize (maxChannels, maxSubBlock);

        for (int k = 1; k < numOversamplingIndices; ++k)
        {
            const Oversampler::FilterType types[] { Oversampler::filterHalfBandPolyphaseIIR,
                                                    Oversampler::filterHalfBandFIREquiripple };
            for (int slot = 0; slot < 2; ++slot)
            {
                for (auto* set : { &oversamplers, &dryLaneOversamplers })
                {
                    auto os = std::make_unique<Oversampler> ((size_t) maxChannels, (size_t) k, types[slot], true, false);
                    os->initProcessing ((size_t) maxSubBlock);
                    (*set)[(size_t) k][(size_t) slot] = std::move (os);
                }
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
    laneRiseStep = 1.0 / std::max (0.003 * sampleRate, 1.0);
    laneFallStep = 1.0 / std::max (0.010 * sampleRate, 1.0);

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
    waveshapers.prepare (osRate);
    synthesizer.prepare (osRate);
    splitter.prepare (osRate);
    conditioner.prepare (osRate);
    updateConditioner (false);
}

void SaturationEngine::updateConditioner (bool fromTargets) noexcept
{
    const auto& t = targets;
    if (fromTargets)
        conditioner.updateParameters (t.deharshPct, t.subAnchorHz, t.lowCutHz, t.highCutHz, t.tiltDb, t.lowMidHz, t.midHighHz);
    else
        conditioner.updateParameters (smoothed.deharshPct, smoothed.subAnchorHz, smoothed.lowCutHz, smoothed.highCutHz,
                                      smoothed.tiltDb, t.lowMidHz, t.midHighHz);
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
    c.multibandAmount = multibandEngaged ? 1.0 : 0.0;
    c.lowDriveOffsetDb = t.lowDriveOffsetDb;
    c.midDriveOffsetDb = t.midDriveOffsetDb;
    c.highDriveOffsetDb = t.highDriveOffsetDb;
    c.sideDriveOffsetDb = t.sideDriveOffsetDb;
    c.widthAmount = std::clamp (t.harmonicWidthPct * 0.01, 0.0, 2.0);
    return c;
}

void SaturationEngine::snapSmoothersToTarget() noexcept
{
    multibandEngaged = dryLaneRunning = targets.multibandEnabled;
    multibandDryWeight = multibandEngaged ? 1.0 : 0.0;
    laneHoldSamples = laneWarmupSamples = 0;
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
    previousAllpass.fill (0.0);
    for (auto& bands : previousBandInput)
        bands.fill (0.0);
}

void SaturationEngine::restartDryLane() noexcept
{
    if (auto& os = dryLaneOversamplers[(size_t) activeOversamplingIndex][(size_t) activePhaseMode]; os != nullptr)
        os->reset();
    for (std::size_t lane = maxChannels; lane < (std::size_t) numLanes; ++lane)
        alignmentRings[lane].fill (0.0);
}

void SaturationEngine::advanceDryLane (bool laneRan, bool splitFading) noexcept
{
    // The dry lane blends the plain and the split dry exactly as the wet
    // blends single and multiband, so they switch in order. Turning on: the
    // lane starts, its resampling filters fill with signal, the mixed dry moves
    // over to it (then still the plain dry through those filters) in 3 ms, and
    // the split fades in. Turning off: the split fades out, and once that has
    // left the resampling filters the mixed dry moves back in 10 ms and the
    // lane stops, costing nothing.
    const int settleSamples = 2 * currentLatency + 16;
    if (targets.multibandEnabled)
    {
        if (! dryLaneRunning)
        {
            dryLaneRunning = true; // from the next sub-block on
            laneWarmupSamples = settleSamples;
            restartDryLane();
        }
        else if (laneRan && laneWarmupSamples > 0)
            --laneWarmupSamples;
        else if (laneRan)
            multibandDryWeight = std::min (1.0, multibandDryWeight + laneRiseStep);
        multibandEngaged = multibandEngaged || multibandDryWeight >= 1.0;
        laneHoldSamples = settleSamples;
        return;
    }

    multibandEngaged = false;
    if (splitFading)
        laneHoldSamples = settleSamples;
    else if (laneHoldSamples > 0)
        --laneHoldSamples;
    else
        multibandDryWeight = std::max (0.0, multibandDryWeight - laneFallStep);
    dryLaneRunning = dryLaneRunning && (multibandDryWeight > 0.0 || laneHoldSamples > 0);
}

void SaturationEngine::resetDspState() noexcept
{
    for (auto* set : { &oversamplers, &dryLaneOversamplers })
        for (auto& row : *set)
            for (auto& os : row)
                if (os != nullptr)
                    os->reset();
    waveshapers.reset();
    synthesizer.reset();
    splitter.reset();
    conditioner.reset();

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

    // Before the first sample nothing has been heard: a new quality starts at
    // once, as if prepared with it, and its latency is published for the host
    // to take (a restored session in a host that prepares before it restores).
    const bool changed = requestedOversamplingIndex != activeOversamplingIndex || requestedPhaseMode != activePhaseMode;
    if (changed && ! processingStarted)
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
        updateConditioner (true);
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
    restartDryLane();
    resetAlignmentState();
    const int previousLatency = currentLatency;
    currentLatency = computeLatencySamples();
    publishLatency();
    // The aligned input now reads from another delay: the scope's streams jump here.
    if (currentLatency != previousLatency)
        scopeJumpCount.store (scopePublishedCount.load (std::memory_order_relaxed) + 1, std::memory_order_release);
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
    callTransientSum = callAddedEnergy = callInputEnergy = 0.0;
    callChannelSamples = 0;

    for (int offset = 0; offset < numSamples; offset += maxSubBlock)
    {
        const int n = std::min (maxSubBlock, numSamples - offset);
        const auto flags = decideOversamplingSwitch (ack);
        runInputStage (channels, channelCount, offset, n);

        juce::dsp::AudioBlock<double> hostBlock (wetBuffer.getArrayOfWritePointers(), maxChannels, 0, (size_t) n);
        juce::dsp::AudioBlock<double> laneBlock (dryLaneBuffer.getArrayOfWritePointers(), maxChannels, 0, (size_t) n);
        const bool lane = dryLaneRunning;
        if (activeOversamplingIndex > 0)
        {
            auto& os = *oversamplers[(size_t) activeOversamplingIndex][(size_t) activePhaseMode];
            auto upsampled = os.processSamplesUp (juce::dsp::AudioBlock<const double> (hostBlock));
            // The dry lane is made at the high rate and only comes down, through
            // resampling filters of its own. An up pass of one sample hands over
            // their high-rate buffer, which the down pass reads; JUCE offers no
            // other way to it, and the up filters' state is never heard.
            auto& laneOs = *dryLaneOversamplers[(size_t) activeOversamplingIndex][(size_t) activePhaseMode];
            juce::dsp::AudioBlock<double> laneUp;
            std::array<double*, maxChannels> laneUpChannels {};
            if (lane)
            {
                const auto first = laneOs.processSamplesUp (juce::dsp::AudioBlock<const double> (hostBlock).getSubBlock (0, 1));
                for (std::size_t ch = 0; ch < (std::size_t) maxChannels; ++ch)
                    laneUpChannels[ch] = first.getChannelPointer (ch);
                laneUp = juce::dsp::AudioBlock<double> (laneUpChannels.data(), (size_t) maxChannels, upsampled.getNumSamples());
            }
            runShapingChain (upsampled, lane ? &laneUp : nullptr, channelCount);
            os.processSamplesDown (hostBlock);
            if (lane)
                laneOs.processSamplesDown (laneBlock);
        }
        else
        {
            runShapingChain (hostBlock, lane ? &laneBlock : nullptr, channelCount);
        }

        runOutputStage (channels, channelCount, offset, n, flags);
    }

    updateTelemetry();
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

void SaturationEngine::advanceSmoothing (const SmoothedControls& target) noexcept
{
    static constexpr double SmoothedControls::* fields[] {
        &SmoothedControls::driveDb,          &SmoothedControls::evenHarmonics,    &SmoothedControls::oddHarmonics,
        &SmoothedControls::biasAsymmetry,    &SmoothedControls::transientDriveDb, &SmoothedControls::sustainDriveDb,
        &SmoothedControls::dynamicsBiasPct,  &SmoothedControls::crestTargetDb,    &SmoothedControls::deharshPct,
        &SmoothedControls::tiltDb,           &SmoothedControls::lowCutHz,         &SmoothedControls::highCutHz,
        &SmoothedControls::subAnchorHz,      &SmoothedControls::subCleanAmount,   &SmoothedControls::multibandAmount,
        &SmoothedControls::lowDriveOffsetDb, &SmoothedControls::midDriveOffsetDb, &SmoothedControls::highDriveOffsetDb,
        &SmoothedControls::sideDriveOffsetDb, &SmoothedControls::widthAmount,
    };
    static_assert (sizeof (fields) / sizeof (fields[0]) == sizeof (SmoothedControls) / sizeof (double),
                   "every control is smoothed");

    const double c = paramSmoothingCoeff;
    for (const auto field : fields)
        smoothed.*field += (target.*field - smoothed.*field) * c;

    // Filter re-design is the expensive part: every 16th step is smooth enough.
    // The counter wraps itself, so hours of audio at 16x never overflow it.
    if (++updateCounter == 16)
    {
        updateCounter = 0;
        updateConditioner (false);
    }
}

void SaturationEngine::prepareBand (int k, int channel, int band, double v, double bandOffsetDb, double sideOffsetDb) noexcept
{
    auto& sample = stretch[(size_t) k];
    const auto slot = channelBandSlot (channel, band);
    sample.v[slot] = v;
    splitStretch.baseDriveDb[(size_t) k][slot] = std::max (0.0, bandOffsetDb + smoothed.driveDb + sideOffsetDb);
    splitStretch.active[(size_t) k] = (std::uint8_t) (splitStretch.active[(size_t) k] | (1u << slot));
}

void SaturationEngine::beginShaping (int k) noexcept
{
    const auto& sample = stretch[(size_t) k];
    for (const auto slot : SlotBits { splitStretch.active[(size_t) k] })
    {
        auto& b = pendingBands[(size_t) k][slot];
        // A stretch has room for every request (16 samples x 8 slots x 4).
        b.firstRequest = adaaBatch.size();
        waveshapers.beginSample (k, (int) slot / 4, (int) slot % 4, targets.circuitVoice, splitStretch.x[(size_t) k][slot],
                                 sample.driveDb, targets.soundModel, sample.bias, adaaBatch.reserve(), b.shaper);
        adaaBatch.commit (b.shaper.numRequests);
    }
}

void SaturationEngine::finishShaping (int k) noexcept
{
    auto& sample = stretch[(size_t) k];
    const auto active = splitStretch.active[(size_t) k];
    if (uniformStretch)
        for (const auto slot : SlotBits { active })
            sample.wet[slot] = waveshapers.stretchOutput()[(size_t) k][slot];
    else
        for (const auto slot : SlotBits { active })
        {
            const auto& b = pendingBands[(size_t) k][slot];
            sample.wet[slot] = waveshapers.finishSample (b.shaper, adaaBatch.resultsFrom (b.firstRequest));
        }

    std::array<double, 8> harmonics {};
    synthesizer.processSlots (splitStretch.x[(size_t) k], sample.evenAmount * 0.00075, sample.oddAmount * 0.00075, active,
                              harmonics, harmonicKernelInUse);
    std::array<double, 8> crested {};
    for (const auto slot : SlotBits { active })
    {
        sample.wet[slot] += harmonics[slot];
        crested[slot] = sample.wet[slot] * splitStretch.crestGain[(size_t) k][slot];
    }
    conditioner.processPostDeharsh (crested, active, sample.post);
}

SaturationEngine::BandResult SaturationEngine::finishBand (int k, int channel, int band) noexcept
{
    const auto slot = channelBandSlot (channel, band);
    const auto& sample = stretch[(size_t) k];
    const double post = sample.post[slot];

    // The step is one sample late, so what it added is measured against the
    // input of one sample before.
    auto& previous = previousBandInput[channel > 0 ? 1u : 0u][(size_t) std::clamp (band, 0, 3)];
    const double added = post - previous;
    previous = sample.v[slot];
    return { post, added, splitStretch.transientWeight[(size_t) k][slot] };
}

void SaturationEngine::runShapingChain (juce::dsp::AudioBlock<double>& block, juce::dsp::AudioBlock<double>* laneBlock,
                                         int hostChannels) noexcept
{
    const std::array<double*, numLanes> lanes { block.getChannelPointer (0), block.getChannelPointer (1),
                                                laneBlock != nullptr ? laneBlock->getChannelPointer (0) : nullptr,
                                                laneBlock != nullptr ? laneBlock->getChannelPointer (1) : nullptr };
    const auto target = controlTargets();
    const int total = (int) block.getNumSamples();

    // A stretch ends before the sample whose smoothing step re-designs the
    // filters, so every filter of a stretch runs with one design.
    for (int start = 0; start < total;)
    {
        const int untilRedesign = updateCounter == 15 ? maxStretch : 15 - updateCounter;
        start += runStretch (lanes, start, std::min (untilRedesign, total - start), hostChannels, target);
    }
}

int SaturationEngine::runStretch (const std::array<double*, numLanes>& lanes, int start, int length, int hostChannels,
                                  const SmoothedControls& target) noexcept
{
    double* left = lanes[0];
    double* right = lanes[1];
    const int nCh = std::min (hostChannels, maxChannels);
    const int mode = targets.stereoMode;
    const bool midSide = mode != 0 && hostChannels >= 2;

    adaaBatch.clear();

    // Both channels' sub and band split, the whole stretch first: the two
    // channels as one two-lane vector, consecutive samples overlapping. A
    // channel that rests keeps its filters warm on its own input; the split
    // runs for the stretch whenever MULTIBAND is on at any of its samples
    // (the smoothed amount moves monotonically towards its target).
    auto& inputs = channelStretch.inputs;
    for (int k = 0; k < length; ++k)
    {
        const auto j = (size_t) (start + k);
        const double u0 = sanitiseSample (left[j]);
        const double u1 = sanitiseSample (right[j]);
        inputs[(size_t) k] = { midSide ? (u0 + u1) * 0.5 : u0, midSide ? (u0 - u1) * 0.5 : u1 };
    }
    conditioner.extractSubFundamental (inputs.data(), channelStretch.subs.data(), length);
    if (smoothed.multibandAmount > 0.001 || target.multibandAmount > 0.001)
        conditioner.splitThreeBand (inputs.data(), channelStretch.low.data(), channelStretch.mid.data(),
                                    channelStretch.high.data(), length);

    for (int k = 0; k < length; ++k)
    {
        advanceSmoothing (target);
        const auto& in = inputs[(size_t) k];
        const double side = midSide ? in[1] : (in[0] - in[1]) * 0.5;

        // Each channel's result starts as its input of one sample before: a
        // channel left unprocessed passes aligned with the processed ones.
        auto& sample = stretch[(size_t) k];
        sample.previous = previousInput;
        sample.previousSide = previousSide;
        sample.evenAmount = smoothed.evenHarmonics;
        sample.oddAmount = smoothed.oddHarmonics;
        sample.width = smoothed.widthAmount;
        sample.driveDb = smoothed.driveDb;
        sample.bias = std::clamp (smoothed.biasAsymmetry * 0.01, -1.0, 1.0);
        splitStretch.active[(size_t) k] = 0;
        splitStretch.controls[(size_t) k] = { smoothed.transientDriveDb, smoothed.sustainDriveDb, smoothed.dynamicsBiasPct,
                                              smoothed.crestTargetDb };
        previousInput = in;
        previousSide = side;

        const bool split = smoothed.multibandAmount > 0.001;
        const auto& subs = channelStretch.subs[(size_t) k];
        const auto& low = channelStretch.low[(size_t) k];
        const auto& mid = channelStretch.mid[(size_t) k];
        const auto& high = channelStretch.high[(size_t) k];

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            const auto c = (size_t) ch;
            auto& step = sample.steps[c];
            step.active = false;
            if (ch >= nCh)
                continue;
            if ((mode == 2 && ch == 0) || (mode == 1 && ch == 1))
            {
                previousSub[c] = 0.0;
                continue;
            }

            step.active = true;
            step.x = in[c];
            const double x = step.x;
            const double sideOffset = mode == 3 && ch == 1 ? smoothed.sideDriveOffsetDb : 0.0;
            const double sub = subs[c] * smoothed.subCleanAmount;
            step.previousSub = previousSub[c];
            previousSub[c] = sub;

            step.amount = smoothed.multibandAmount;
            if (step.amount < 0.999)
                prepareBand (k, ch, 0, x - sub, 0.0, sideOffset);
            step.previousAllpass = previousAllpass[c];
            if (split)
            {
                previousAllpass[c] = low[c] + mid[c] + high[c];
                prepareBand (k, ch, 1, low[c] - sub, smoothed.lowDriveOffsetDb, sideOffset);
                prepareBand (k, ch, 2, mid[c], smoothed.midDriveOffsetDb, sideOffset);
                prepareBand (k, ch, 3, high[c], smoothed.highDriveOffsetDb, sideOffset);
            }
        }
        // Every band of the sample through the de-harsh cut at once.
        conditioner.processPreDeharsh (sample.v, splitStretch.active[(size_t) k], splitStretch.x[(size_t) k]);
    }

    splitStretch.length = length;
    splitter.step (splitStretch);
    waveshapers.smoothDrives (splitStretch.driveGain, splitStretch.active, length);

    // Usually every slot plays one voice and model without a crossfade: the
    // shaper then steps all of them through the stretch a vector at a time.
    std::array<double, maxStretch> driveDbs {}, biases {};
    for (int k = 0; k < length; ++k)
    {
        driveDbs[(size_t) k] = stretch[(size_t) k].driveDb;
        biases[(size_t) k] = stretch[(size_t) k].bias;
    }
    const int firstRequest = adaaBatch.size();
    auto* room = adaaBatch.reserve (2 * 8 * maxStretch);
    const int uniform = room == nullptr ? -1
                                        : waveshapers.beginStretch (splitStretch.x, splitStretch.active, length, driveDbs.data(),
                                                                    biases.data(), targets.circuitVoice, targets.soundModel, room);
    uniformStretch = uniform >= 0;
    if (uniformStretch)
        adaaBatch.commit (uniform);
    else
        for (int k = 0; k < length; ++k)
            beginShaping (k);
    adaaBatch.evaluate (curveKernelInUse, taylorKernelInUse);
    if (uniformStretch)
        waveshapers.finishStretch (adaaBatch.resultsFrom (firstRequest));

    for (int k = 0; k < length; ++k)
    {
        finishShaping (k);
        const auto& sample = stretch[(size_t) k];
        // The dry as the split's bands sum it, one sample late like the wet:
        // the split is an allpass, so with every band untouched wet and dry
        // lanes are equal, and MIX and DELTA stay free of its phase.
        auto& dryLane = channelStretch.dryLane[(size_t) k];
        dryLane = sample.previous;
        // A channel that rests passes through the wet tone's filters too, so
        // they are warm when it runs again; its result stays the plain input.
        auto& toneInput = channelStretch.toneInput[(size_t) k];
        toneInput = sample.previous;

        for (int ch = 0; ch < nCh; ++ch)
        {
            const auto c = (size_t) ch;
            const auto& step = sample.steps[c];
            if (! step.active)
                continue;

            const double amount = step.amount;
            double wet1 = 0.0, added = 0.0, transient = 0.0;
            if (amount < 0.999)
            {
                const auto single = finishBand (k, ch, 0);
                wet1 = step.previousSub + single.post;
                added = single.added;
                transient = single.transientWeight;
            }

            double value = wet1;
            if (amount > 0.001)
            {
                const auto b1 = finishBand (k, ch, 1);
                const auto b2 = finishBand (k, ch, 2);
                const auto b3 = finishBand (k, ch, 3);
                const double wet3 = step.previousSub + b1.post + b2.post + b3.post;

                dryLane[c] = amount >= 0.999 ? step.previousAllpass : (1.0 - amount) * sample.previous[c] + amount * step.previousAllpass;
                if (amount >= 0.999)
                {
                    value = wet3;
                    added = b1.added + b2.added + b3.added;
                    transient = (b2.transientWeight + b3.transientWeight) * 0.5;
                }
                else
                {
                    value = (1.0 - amount) * wet1 + amount * wet3;
                }
            }

            toneInput[c] = value;

            ++callChannelSamples;
            callAddedPeak = std::max (callAddedPeak, std::abs (added));
            callTransientSum += transient;
            callAddedEnergy += added * added;
            callInputEnergy += step.x * step.x;
        }

    }

    // The wet tone of the whole stretch, both channels at once.
    conditioner.processWetTone (channelStretch.toneInput.data(), channelStretch.toned.data(), length);

    for (int k = 0; k < length; ++k)
    {
        const auto j = (size_t) (start + k);
        const auto& sample = stretch[(size_t) k];
        const auto& dryLane = channelStretch.dryLane[(size_t) k];
        std::array<double, 2> result = sample.previous;
        for (int ch = 0; ch < nCh; ++ch)
            if (sample.steps[(size_t) ch].active)
                result[(size_t) ch] = channelStretch.toned[(size_t) k][(size_t) ch];

        // Harmonic width scales only what the chain added to the side signal.
        double outL = result[0], outR = result[1];
        double dryL = dryLane[0], dryR = dryLane[1];
        if (midSide)
        {
            dryL = dryLane[0] + dryLane[1];
            dryR = dryLane[0] - dryLane[1];
            const double s = sample.previous[1] + sample.width * (result[1] - sample.previous[1]);
            outL = result[0] + s;
            outR = result[0] - s;
        }
        else if (hostChannels >= 2 && std::abs (sample.width - 1.0) > 0.001)
        {
            const double m = (result[0] + result[1]) * 0.5;
            const double s = sample.previousSide + sample.width * ((result[0] - result[1]) * 0.5 - sample.previousSide);
            outL = m + s;
            outR = m - s;
        }

        // Delay by the pad that rounds the wet path up to whole host samples.
        const std::array<double, numLanes> values { outL, outR, dryL, dryR };
        const auto read = (size_t) ((alignmentIndex + alignmentRingSize - alignmentPad) % alignmentRingSize);
        for (std::size_t lane = 0; lane < (std::size_t) numLanes; ++lane)
        {
            alignmentRings[lane][(size_t) alignmentIndex] = values[lane];
            if (lanes[lane] != nullptr)
                lanes[lane][j] = alignmentRings[lane][read];
        }
        alignmentIndex = (alignmentIndex + 1) % alignmentRingSize;
    }
    return length;
}

template <typename Sample>
void SaturationEngine::runOutputStage (Sample* const* channels, int channelCount, int offset, int n, SwitchFlags flags) noexcept
{
    const auto base = scopePublishedCount.load (std::memory_order_relaxed);
    // The ring values below are release stores: a reader that sees one also
    // sees this count, and so knows the region is being overwritten.
    scopeWriteCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);

    const int meanOver = std::min (channelCount, maxChannels);
    const double channelScale = 1.0 / meanOver;
    const auto* wet = wetBuffer.getArrayOfReadPointers();
    const auto* multibandDry = dryLaneBuffer.getArrayOfReadPointers();
    const bool laneRan = dryLaneRunning;
    const auto* alignedDry = alignedDryBuffer.getArrayOfReadPointers();
    const auto* alignedInput = alignedInputBuffer.getArrayOfReadPointers();
    const bool splitFading = smoothed.multibandAmount > 0.001;

    for (int i = 0; i < n; ++i)
    {
        const double m = mixRamp.getNextValue();
        const double b = bypassRamp.getNextValue();
        const double outputGain = outputGainRamp.getNextValue();
        const double d = deltaRamp.getNextValue();
        const double ceiling = ceilingRamp.getNextValue();

        switchFade = flags.fadeOut ? std::max (0.0, switchFade - fadeStep) : std::min (1.0, switchFade + fadeStep);
        latencyFade = flags.hold ? std::max (0.0, latencyFade - fadeStep) : std::min (1.0, latencyFade + fadeStep);

        // With MULTIBAND on, MIX, DELTA, the ADDED trace and the auto-trim take
        // the dry through the split's allpass; BYPASS and the IN trace keep the
        // plain input. While an oversampling switch fades, the dry lane (whose
        // filters restart with the switch) gives way to the plain dry.
        advanceDryLane (laneRan, splitFading);
        const double laneWeight = laneRan ? multibandDryWeight * switchFade : 0.0;
        std::array<double, maxChannels> mixDry {};
        for (int ch = 0; ch < meanOver; ++ch)
            mixDry[(size_t) ch] = laneWeight == 0.0 ? alignedDry[ch][i]
                                                    : alignedDry[ch][i] + laneWeight * (multibandDry[ch][i] - alignedDry[ch][i]);

        // Auto-trim: follow the loudness of dry and wet only while there is
        // signal and no switch fade, so it never chases noise or the fades.
        double dryMS = 0.0, wetMS = 0.0;
        for (int ch = 0; ch < meanOver; ++ch)
        {
            dryMS += mixDry[(size_t) ch] * mixDry[(size_t) ch];
            wetMS += wet[ch][i] * wet[ch][i];
        }
        dryMS *= channelScale;
        wetMS *= channelScale;
        gateEnvelope += gateCoeff * (dryMS - gateEnvelope);
        if (gateEnvelope > 1e-6 && switchFade >= 1.0 && latencyFade >= 1.0)
        {
            if (! trimInitialised)
            {
                dryMeanSquare = std::max (dryMS, 1e-5);
                wetMeanSquare = std::max (wetMS, 1e-5);
                trimInitialised = true;
            }
            else
            {
                dryMeanSquare += trimAverageCoeff * (dryMS - dryMeanSquare);
                wetMeanSquare += trimAverageCoeff * (wetMS - wetMeanSquare);
            }
            if (wetMeanSquare > 1e-8)
            {
                const double ratio = std::clamp (std::sqrt (dryMeanSquare / wetMeanSquare), 0.2, 4.0);
                trimTarget += trimGainCoeff * (ratio - trimTarget);
            }
        }
        trimGain += trimGainCoeff * ((targets.autoTrim ? trimTarget : 1.0) - trimGain);

        // Soft-knee safety clip: untouched below 92 % of the ceiling, never above it.
        const double c = std::max (ceiling, 0.0001);
        const double kneeStart = 0.92 * c;
        const double kneeWidth = std::max (c - kneeStart, 1e-6);

        double drySum = 0.0, outSum = 0.0, addedSum = 0.0;
        for (int ch = 0; ch < meanOver; ++ch)
        {
            if (channels[ch] == nullptr)
                continue;

            const double dry = mixDry[(size_t) ch];
            const double raw = alignedInput[ch][i];
            double w = wet[ch][i] * trimGain * outputGain;
            if (targets.safetyClipOn && std::abs (w) > kneeStart)
                w = std::copysign (kneeStart + kneeWidth * std::tanh ((std::abs (w) - kneeStart) / kneeWidth), w);

            const double faded = dry + switchFade * (w - dry);
            const double added = faded - dry;
            const double out = sanitiseSample (((((1.0 - m) * dry + m * faded) * (1.0 - d) + d * added) * (1.0 - b) + b * raw)
                                               * latencyFade);

            callOutputPeak = std::max (callOutputPeak, std::abs (out));
            channels[ch][offset + i] = static_cast<Sample> (out);
            drySum += alignedDry[ch][i];
            outSum += out;
            addedSum += added;
        }

        const auto pos = (size_t) ((base + (std::uint64_t) i) % scopeRingSize);
        scopeRings[0][pos].store ((float) (drySum * channelScale), std::memory_order_release);
        scopeRings[1][pos].store ((float) (outSum * channelScale), std::memory_order_release);
        scopeRings[2][pos].store ((float) (addedSum * channelScale), std::memory_order_release);
    }

    scopeWriteCount.store (base + (std::uint64_t) n, std::memory_order_relaxed);
    scopePublishedCount.store (base + (std::uint64_t) n, std::memory_order_release);
}

void SaturationEngine::updateTelemetry() noexcept
{
    const float inputPeak = levelDb (callInputPeak);
    const float outputPeak = levelDb (callOutputPeak);
    raisePeak (telemetryInputPeakDb, inputPeak);
    raisePeak (telemetryOutputPeakDb, outputPeak);
    raisePeak (telemetryAddedPeakDb, levelDb (callAddedPeak));
    telemetryAutoTrimDb.store (levelDb (trimGain));

    if (callChannelSamples > 0)
    {
        const double t = callTransientSum / (double) callChannelSamples;
        telemetryTransientShare.store ((float) std::clamp (t, 0.0, 1.0));
        telemetrySustainShare.store ((float) std::clamp (1.0 - t, 0.0, 1.0));
        telemetryHarmonicPercent.store (callInputEnergy > 1e-9
                                            ? (float) std::min (100.0 * std::sqrt (callAddedEnergy / callInputEnergy), 99.9)
                                            : 0.0f);
    }

    const auto rmsDb = [] (double meanSquare) { return levelDb (std::sqrt (std::max (meanSquare, 1e-12))); };
    const double crest = (outputPeak - rmsDb (wetMeanSquare)) - (inputPeak - rmsDb (dryMeanSquare));
    telemetryCrestChangeDb.store ((float) std::clamp (crest, -18.0, 18.0));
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
                frames[r][i] = scopeRings[r][(size_t) pos].load (std::memory_order_acquire);
            }

        if (scopeWriteCount.load (std::memory_order_relaxed) - published <= (std::uint64_t) scopeFrameSize)
        {
            // A frame across a latency change would show the jump as a flash.
            const auto jump = scopeJumpCount.load (std::memory_order_acquire);
            return jump == 0 || jump - 1 + (std::uint64_t) scopeFrameSize <= published || jump - 1 >= published;
        }
    }
    return false;
}

} // namespace tesk::dsp
