#pragma once

#include "state/ParameterSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace tesk::ui
{

/** The display's maths as plain functions of values: the spectrum's axes, the
    analyzer's band mapping and ballistics, the tone scale, the graph nodes and
    their inverse mapping, the meters. The editor only draws what these say. */
namespace display
{
constexpr int analyzerPoints = 220;
constexpr int fftSize = 2048;
constexpr int numNodes = 6; // SUB, LO/MID, MID/HI, DE-HARSH, LOW CUT, HIGH CUT
constexpr int meterSegments = 22;
constexpr float floorDb = -120.0f;

enum Node { subNode, lowMidNode, midHighNode, deharshNode, lowCutNode, highCutNode };

/** Position of a frequency across the plot, 0 at 20 Hz, 1 at 20 kHz. */
float xOf (double frequencyHz) noexcept;

/** The frequency at a fraction of the plot's width, 20 * 1000^fraction Hz:
    the one log-frequency axis every curve, band and node of the display uses. */
double frequencyAt (double fraction) noexcept;

/** The frequency under a horizontal fraction of the plot (clamped to 0..1). */
float frequencyAtFraction (float fraction) noexcept;

/** The index of the point nearest to a frequency on the plot's axis. */
int analyzerIndexFor (double frequencyHz) noexcept;

/** 0 dBFS at the top of the plot, -90 at the bottom, clamped. */
float spectrumY (float db, juce::Rectangle<float> plot) noexcept;

/** The tone curves' own scale: 0 dB at 30 % of the height, 1.8 % per dB,
    +12 dB at most, below -12 dB pinned at 51.6 %. */
float toneCurveY (double db, juce::Rectangle<float> plot) noexcept;

/** Level of display point `index` from 1024 FFT magnitudes (bins 0..1023) of a
    2048-point transform at `sampleRate`: the loudest bin of the point's band,
    or the interpolated level where the band holds fewer than two bins; in
    dBFS for a Hann-windowed full-scale sine, -120 at the floor. */
float analyzerPointDb (const float* magnitudes, int index, double sampleRate) noexcept;

/** Rises at once, falls by at most 2 dB per update. */
float analyzerBallistics (float shown, float incoming) noexcept;

/** The rate the wet-path filters run at: host rate (48 kHz when not yet
    known) times the oversampling factor. */
double filterCurveSampleRate (double hostRate, int oversamplingIndex) noexcept;

/** The six node positions on the plot, in the plot's coordinates. */
std::array<juce::Point<float>, numNodes> graphNodePositions (const state::ParameterSnapshot&, juce::Rectangle<float> plot,
                                                             double filterSampleRate) noexcept;

/** The nearest node closer than 14 px to `position`; ties to the lower index;
    -1 outside the plot grown by 10 px or when none is close. */
int nearestGraphNode (const std::array<juce::Point<float>, numNodes>& nodes, juce::Point<float> position,
                      juce::Rectangle<float> plot) noexcept;

/** The value a drag of `node` to `position` writes, in the parameter's unit. */
double graphNodeDragValue (int node, juce::Point<float> position, juce::Rectangle<float> plot) noexcept;

/** Where a node's 116 x 14 label goes: centred on the node, kept inside the plot. */
juce::Rectangle<float> graphNodeLabelBox (juce::Point<float> node, bool labelBelow, juce::Rectangle<float> plot) noexcept;

/** Where each node's label goes, `widths` wide and 14 high: in node order,
    each takes the first place beside its own node (its usual side, the other
    side, a line further out, then left or right of the node) that stays in
    the plot below its legend line and covers neither an earlier label nor
    any node's ring; a label
    with no such place keeps its usual one. */
std::array<juce::Rectangle<float>, numNodes> graphNodeLabelBoxes (const std::array<juce::Point<float>, numNodes>& nodes,
                                                                  const std::array<float, numNodes>& widths,
                                                                  juce::Rectangle<float> plot) noexcept;

/** The node's label: "SUB 80 Hz", "DE-HARSH 35%", "LOW CUT OFF"... */
juce::String graphNodeLabel (int node, const state::ParameterSnapshot&);

/** Whether the node's setting does anything now (inactive nodes are drawn faint). */
bool graphNodeActive (int node, const state::ParameterSnapshot&) noexcept;

/** The second transfer curve's frequency: 8 kHz for Oxide Tape, 60 Hz for Iron Xfmr, 0 for none. */
double transferSecondCurveHz (int voice) noexcept;

/** "TRANSFER @ 1 kHz", with the dashed curve's frequency where there is one. */
juce::String transferTitle (int voice);

/** How many of a meter's 22 segments light for `levelDb` on a 0 to -rangeDb scale. */
int litMeterSegments (float levelDb, float rangeDb) noexcept;

/** Segment k (1 = bottom .. 22 = top) with n lit: unlit, the meter's colour, or red at the top three. */
juce::Colour meterSegmentColour (int segment, int litSegments, juce::Colour litColour) noexcept;

/** "-inf" at -90 and below, otherwise the whole decibels. */
juce::String meterReadout (float levelDb);

/** The transfer plot's linear drive: Drive + Sustain Drive, limited to +42 dB, 1 below 0 dB. */
double transferDrive (double driveDb, double sustainDriveDb) noexcept;
} // namespace display

} // namespace tesk::ui
