#include "dsp/engine/ShapingChain.h"

#include "dsp/DspMath.h"
#include "dsp/engine/TelemetryMeter.h"

#include <algorithm>
#include <cmath>

namespace tesk::dsp
{

ShapingChain::ShapingChain() = default;

void ShapingChain::setKernels (InstructionSet set, bool exact) noexcept
{
    curveKernelInUse = exact ? nullptr : curveKernel (set);
    taylorKernelInUse = exact ? nullptr : taylorKernel (set);
    shapeKernelInUse = exact ? nullptr : shapeKernel (set);
    harmonicKernelInUse = harmonicKernel (set);
    conditioner.setSlotKernel (svfKernel (set));
    splitter.setExactControls (exact);
    splitter.setKernels (splitterKernel (set), mathKernel (set));
    waveshapers.setShaperKernels (shaperKernels (set));
    waveshapers.setMathKernel (mathKernel (set));
    waveshapers.setExactControls (exact);
}

void ShapingChain::prepare (double oversampledRate, int pad, const state::ParameterSnapshot& targets) noexcept
{
    alignmentPad = pad;
    controls.prepare (0.008, oversampledRate);
    waveshapers.prepare (oversampledRate);
    synthesizer.prepare (oversampledRate);
    splitter.prepare (oversampledRate);
    conditioner.prepare (oversampledRate);
    updateConditioner (targets, 0);
}

void ShapingChain::reset() noexcept
{
    waveshapers.reset();
    synthesizer.reset();
    splitter.reset();
    conditioner.reset();
    resetAlignment();
    updateCounter = 0;
}

void ShapingChain::resetAlignment() noexcept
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

void ShapingChain::restartDryLane() noexcept
{
    for (std::size_t lane = maxChannels; lane < (std::size_t) numLanes; ++lane)
        alignmentRings[lane].fill (0.0);
}

void ShapingChain::snapToTargets (const state::ParameterSnapshot& targets, bool multibandEngaged) noexcept
{
    controls.snapTo (controlTargets (targets, multibandEngaged));
}

void ShapingChain::designFromTargets (const state::ParameterSnapshot& t) noexcept
{
    conditioner.updateParameters (t.deharshPct, t.subAnchorHz, t.lowCutHz, t.highCutHz, t.tiltDb, t.lowMidHz, t.midHighHz);
}

void ShapingChain::updateConditioner (const state::ParameterSnapshot& t, int k) noexcept
{
    using C = ControlRamp;
    conditioner.updateParameters (controls.at (C::deharshPct, k), controls.at (C::subAnchorHz, k), controls.at (C::lowCutHz, k),
                                  controls.at (C::highCutHz, k), controls.at (C::tiltDb, k), t.lowMidHz, t.midHighHz);
}

ControlRamp::Values ShapingChain::controlTargets (const state::ParameterSnapshot& t, bool multibandEngaged) const noexcept
{
    using C = ControlRamp;
    ControlRamp::Values c {};
    c[C::driveDb] = t.driveDb;
    c[C::evenHarmonics] = t.evenHarmonics;
    c[C::oddHarmonics] = t.oddHarmonics;
    c[C::biasAsymmetry] = t.biasAsymmetry;
    c[C::transientDriveDb] = t.transientDriveDb;
    c[C::sustainDriveDb] = t.sustainDriveDb;
    c[C::dynamicsBiasPct] = t.dynamicsBiasPct;
    c[C::crestTargetDb] = t.crestTargetDb;
    c[C::deharshPct] = t.deharshPct;
    c[C::tiltDb] = t.tiltDb;
    c[C::lowCutHz] = t.lowCutHz;
    c[C::highCutHz] = t.highCutHz;
    c[C::subAnchorHz] = t.subAnchorHz;
    c[C::subCleanAmount] = std::clamp (t.subCleanPct * 0.01, 0.0, 1.0);
    c[C::multibandAmount] = multibandEngaged ? 1.0 : 0.0;
    c[C::lowDriveOffsetDb] = t.lowDriveOffsetDb;
    c[C::midDriveOffsetDb] = t.midDriveOffsetDb;
    c[C::highDriveOffsetDb] = t.highDriveOffsetDb;
    c[C::sideDriveOffsetDb] = t.sideDriveOffsetDb;
    c[C::widthAmount] = std::clamp (t.harmonicWidthPct * 0.01, 0.0, 2.0);
    return c;
}

void ShapingChain::countRedesign (const state::ParameterSnapshot& targets, int k) noexcept
{
    // Filter re-design is the expensive part: every 16th sample is smooth enough.
    // The counter wraps itself, so hours of audio at 16x never overflow it.
    if (++updateCounter == 16)
    {
        updateCounter = 0;
        updateConditioner (targets, k);
    }
}

void ShapingChain::process (const Lanes& lanes, int length, int hostChannels, const state::ParameterSnapshot& targets,
                            bool multibandEngaged, TelemetryMeter& meter) noexcept
{
    const auto target = controlTargets (targets, multibandEngaged);

    // A stretch ends before the sample whose smoothing step re-designs the
    // filters, so every filter of a stretch runs with one design.
    for (int start = 0; start < length;)
    {
        const int untilRedesign = updateCounter == 15 ? maxStretch : 15 - updateCounter;
        start += runStretch (lanes, start, std::min (untilRedesign, length - start), hostChannels, targets, target, meter);
    }
}

// Every band of the stretch is split and cut (de-harsh), the splitter steps
// all bands of the stretch together, the shaper begins every band up to its
// ADAA2 requests, the averages of the whole stretch are evaluated together,
// then the steps end in sample order, the harmonics of all bands of a sample
// in one step. `k` is a sample's place in the stretch.
int ShapingChain::runStretch (const Lanes& lanes, int start, int length, int hostChannels,
                              const state::ParameterSnapshot& targets, const ControlRamp::Values& target,
                              TelemetryMeter& meter) noexcept
{
    const bool midSide = targets.stereoMode != 0 && hostChannels >= 2;
    adaaBatch.clear();
    splitChannels (lanes, start, length, midSide, target);
    prepareSamples (length, hostChannels, midSide, targets, target);
    shapeStretch (length, targets);
    finishSamples (length, hostChannels, meter);
    toneAndAlign (lanes, start, length, hostChannels, midSide);
    return length;
}

void ShapingChain::splitChannels (const Lanes& lanes, int start, int length, bool midSide,
                                  const ControlRamp::Values& target) noexcept
{
    // Both channels' sub and band split, the whole stretch first: the two
    // channels as one two-lane vector, consecutive samples overlapping. A
    // channel that rests keeps its filters warm on its own input; the split
    // runs for the stretch whenever MULTIBAND is on at any of its samples
    // (the smoothed amount moves monotonically towards its target).
    auto& inputs = channelStretch.inputs;
    for (int k = 0; k < length; ++k)
    {
        const auto j = (std::size_t) (start + k);
        const double u0 = sanitiseSample (lanes[0][j]);
        const double u1 = sanitiseSample (lanes[1][j]);
        inputs[(std::size_t) k] = { midSide ? (u0 + u1) * 0.5 : u0, midSide ? (u0 - u1) * 0.5 : u1 };
    }
    conditioner.extractSubFundamental (inputs.data(), channelStretch.subs.data(), length);
    if (controls.current (ControlRamp::multibandAmount) > 0.001 || target[ControlRamp::multibandAmount] > 0.001)
        conditioner.splitThreeBand (inputs.data(), channelStretch.low.data(), channelStretch.mid.data(),
                                    channelStretch.high.data(), length);
}

void ShapingChain::prepareSamples (int length, int hostChannels, bool midSide, const state::ParameterSnapshot& targets,
                                   const ControlRamp::Values& target) noexcept
{
    using C = ControlRamp;
    controls.advance (target, length);
    const int nCh = std::min (hostChannels, maxChannels);
    const int mode = targets.stereoMode;
    for (int k = 0; k < length; ++k)
    {
        const auto kk = (std::size_t) k;
        countRedesign (targets, k);
        const auto& in = channelStretch.inputs[kk];
        const double side = midSide ? in[1] : (in[0] - in[1]) * 0.5;

        // Each channel's result starts as its input of one sample before: a
        // channel left unprocessed passes aligned with the processed ones.
        auto& sample = stretch[kk];
        sample.previous = previousInput;
        sample.previousSide = previousSide;
        sample.evenAmount = controls.at (C::evenHarmonics, k);
        sample.oddAmount = controls.at (C::oddHarmonics, k);
        sample.width = controls.at (C::widthAmount, k);
        sample.driveDb = controls.at (C::driveDb, k);
        sample.bias = std::clamp (controls.at (C::biasAsymmetry, k) * 0.01, -1.0, 1.0);
        splitStretch.active[kk] = 0;
        splitStretch.controls[kk] = { controls.at (C::transientDriveDb, k), controls.at (C::sustainDriveDb, k),
                                      controls.at (C::dynamicsBiasPct, k), controls.at (C::crestTargetDb, k) };
        previousInput = in;
        previousSide = side;

        const bool split = controls.at (C::multibandAmount, k) > 0.001;
        const auto& subs = channelStretch.subs[kk];
        const auto& low = channelStretch.low[kk];
        const auto& mid = channelStretch.mid[kk];
        const auto& high = channelStretch.high[kk];

        for (int ch = 0; ch < maxChannels; ++ch)
        {
            const auto c = (std::size_t) ch;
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
            const double sideOffset = mode == 3 && ch == 1 ? controls.at (C::sideDriveOffsetDb, k) : 0.0;
            const double sub = subs[c] * controls.at (C::subCleanAmount, k);
            step.previousSub = previousSub[c];
            previousSub[c] = sub;

            step.amount = controls.at (C::multibandAmount, k);
            if (step.amount < 0.999)
                prepareBand (k, ch, 0, x - sub, 0.0, sideOffset);
            step.previousAllpass = previousAllpass[c];
            if (split)
            {
                previousAllpass[c] = low[c] + mid[c] + high[c];
                prepareBand (k, ch, 1, low[c] - sub, controls.at (C::lowDriveOffsetDb, k), sideOffset);
                prepareBand (k, ch, 2, mid[c], controls.at (C::midDriveOffsetDb, k), sideOffset);
                prepareBand (k, ch, 3, high[c], controls.at (C::highDriveOffsetDb, k), sideOffset);
            }
        }
    }
    // Every band of the stretch through the de-harsh cut at once.
    conditioner.processPreDeharsh (bandInputs.data(), splitStretch.active.data(), length, splitStretch.x.data());
}

void ShapingChain::prepareBand (int k, int channel, int band, double v, double bandOffsetDb, double sideOffsetDb) noexcept
{
    using C = ControlRamp;
    const auto slot = channelBandSlot (channel, band);
    bandInputs[(std::size_t) k][slot] = v;
    splitStretch.baseDriveDb[(std::size_t) k][slot] = std::max (0.0, bandOffsetDb + controls.at (C::driveDb, k) + sideOffsetDb);
    splitStretch.active[(std::size_t) k] = (std::uint8_t) (splitStretch.active[(std::size_t) k] | (1u << slot));
}

void ShapingChain::shapeStretch (int length, const state::ParameterSnapshot& targets) noexcept
{
    splitStretch.length = length;
    splitter.step (splitStretch);
    waveshapers.smoothDrives (splitStretch.driveGain, splitStretch.active, length);

    // Usually every slot plays one voice and model without a crossfade: the
    // shaper then steps all of them through the stretch a vector at a time.
    std::array<double, maxStretch> driveDbs {}, biases {};
    for (int k = 0; k < length; ++k)
    {
        driveDbs[(std::size_t) k] = stretch[(std::size_t) k].driveDb;
        biases[(std::size_t) k] = stretch[(std::size_t) k].bias;
    }
    const int firstRequest = adaaBatch.size();
    const auto room = adaaBatch.reserveColumns (2 * numSlots * maxStretch);
    const int uniform = room.x0 == nullptr ? -1
                                           : waveshapers.beginStretch (splitStretch.x, splitStretch.active, length, driveDbs.data(),
                                                                       biases.data(), targets.circuitVoice, targets.soundModel, room);
    uniformStretch = uniform >= 0;
    if (uniformStretch)
        adaaBatch.commitColumns (uniform);
    else
        for (int k = 0; k < length; ++k)
            beginShaping (k, targets);
    adaaBatch.evaluate (curveKernelInUse, taylorKernelInUse, shapeKernelInUse);
    if (uniformStretch)
        waveshapers.finishStretch (adaaBatch.resultsFrom (firstRequest));
}

void ShapingChain::beginShaping (int k, const state::ParameterSnapshot& targets) noexcept
{
    const auto& sample = stretch[(std::size_t) k];
    for (const auto slot : SlotBits { splitStretch.active[(std::size_t) k] })
    {
        auto& b = pendingBands[(std::size_t) k][slot];
        // A stretch has room for every request (16 samples x 8 slots x 4).
        b.firstRequest = adaaBatch.size();
        waveshapers.beginSample (k, (int) slot / 4, (int) slot % 4, targets.circuitVoice, splitStretch.x[(std::size_t) k][slot],
                                 sample.driveDb, targets.soundModel, sample.bias, adaaBatch.reserve(), b.shaper);
        adaaBatch.commit (b.shaper.numRequests);
    }
}

void ShapingChain::finishShaping (int k) noexcept
{
    const auto kk = (std::size_t) k;
    auto& sample = stretch[kk];
    const auto active = splitStretch.active[kk];
    if (uniformStretch)
        for (const auto slot : SlotBits { active })
            sample.wet[slot] = waveshapers.stretchOutput()[kk][slot];
    else
        for (const auto slot : SlotBits { active })
        {
            const auto& b = pendingBands[kk][slot];
            sample.wet[slot] = waveshapers.finishSample (b.shaper, adaaBatch.resultsFrom (b.firstRequest));
        }

    for (const auto slot : SlotBits { active })
    {
        sample.wet[slot] += harmonicsOut[kk][slot];
        crested[kk][slot] = sample.wet[slot] * splitStretch.crestGain[kk][slot];
    }
}

ShapingChain::BandResult ShapingChain::finishBand (int k, int channel, int band) noexcept
{
    const auto slot = channelBandSlot (channel, band);
    const double post = postOut[(std::size_t) k][slot];

    // The step is one sample late, so what it added is measured against the
    // input of one sample before.
    auto& previous = previousBandInput[channel > 0 ? 1u : 0u][(std::size_t) std::clamp (band, 0, 3)];
    const double added = post - previous;
    previous = bandInputs[(std::size_t) k][slot];
    return { post, added, splitStretch.transientWeight[(std::size_t) k][slot] };
}

void ShapingChain::finishSamples (int length, int hostChannels, TelemetryMeter& meter) noexcept
{
    const int nCh = std::min (hostChannels, maxChannels);
    // The harmonics of the stretch's shaper inputs, every slot and sample at once.
    std::array<double, maxStretch> evenAmounts {}, oddAmounts {};
    for (int k = 0; k < length; ++k)
    {
        evenAmounts[(std::size_t) k] = stretch[(std::size_t) k].evenAmount * 0.00075;
        oddAmounts[(std::size_t) k] = stretch[(std::size_t) k].oddAmount * 0.00075;
    }
    synthesizer.processStretch (splitStretch.x.data(), evenAmounts.data(), oddAmounts.data(), splitStretch.active.data(),
                                length, harmonicsOut.data(), harmonicKernelInUse);

    // Every band's wet and crest, then the de-harsh boost of the whole stretch.
    for (int k = 0; k < length; ++k)
        finishShaping (k);
    conditioner.processPostDeharsh (crested.data(), splitStretch.active.data(), length, postOut.data());

    for (int k = 0; k < length; ++k)
    {
        const auto& sample = stretch[(std::size_t) k];
        // The dry as the split's bands sum it, one sample late like the wet:
        // the split is an allpass, so with every band untouched wet and dry
        // lanes are equal, and MIX and DELTA stay free of its phase.
        auto& dryLane = channelStretch.dryLane[(std::size_t) k];
        dryLane = sample.previous;
        // A channel that rests passes through the wet tone's filters too, so
        // they are warm when it runs again; its result stays the plain input.
        auto& toneInput = channelStretch.toneInput[(std::size_t) k];
        toneInput = sample.previous;

        for (int ch = 0; ch < nCh; ++ch)
        {
            const auto c = (std::size_t) ch;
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
            meter.noteShaped (added, transient, step.x);
        }
    }
}

void ShapingChain::toneAndAlign (const Lanes& lanes, int start, int length, int hostChannels, bool midSide) noexcept
{
    const int nCh = std::min (hostChannels, maxChannels);
    // The wet tone of the whole stretch, both channels at once.
    conditioner.processWetTone (channelStretch.toneInput.data(), channelStretch.toned.data(), length);

    for (int k = 0; k < length; ++k)
    {
        const auto j = (std::size_t) (start + k);
        const auto& sample = stretch[(std::size_t) k];
        const auto& dryLane = channelStretch.dryLane[(std::size_t) k];
        std::array<double, 2> result = sample.previous;
        for (int ch = 0; ch < nCh; ++ch)
            if (sample.steps[(std::size_t) ch].active)
                result[(std::size_t) ch] = channelStretch.toned[(std::size_t) k][(std::size_t) ch];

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
        const auto read = (std::size_t) ((alignmentIndex + alignmentRingSize - alignmentPad) % alignmentRingSize);
        for (std::size_t lane = 0; lane < (std::size_t) numLanes; ++lane)
        {
            alignmentRings[lane][(std::size_t) alignmentIndex] = values[lane];
            if (lanes[lane] != nullptr)
                lanes[lane][j] = alignmentRings[lane][read];
        }
        alignmentIndex = (alignmentIndex + 1) % alignmentRingSize;
    }
}

} // namespace tesk::dsp
