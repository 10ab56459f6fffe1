/*
 * Feeds fixed numbers to the percent, frequency, decibel and cut-off formatters and compares the
 * exact text, mostly around rounding, sign and unit changes.
 */
#include "ui/NumberFormats.h"

#include <gtest/gtest.h>

using namespace tesk::ui;

TEST (NumberFormats, ReadAsTheLabelsShowThem)
{
    struct Case { juce::String text, expected; };
    // Halves round away from zero (37.5 to 38, -37.5 to -38) and a result of zero has no sign. The
    // kHz decimals follow the unrounded value, so 9999 gives 10.00 and 10000 gives 10.0.
    const Case cases[] {
        { fmtPct (14.2, false), "14%" },    { fmtPct (37.5, true), "+38%" },   { fmtPct (-0.4, true), "0%" },
        { fmtPct (-37.5, true), "-38%" },   { fmtPct (37.5, false), "38%" },   { fmtPct (0.0, true), "0%" },
        { fmtHz (80.0), "80 Hz" },          { fmtHz (999.4), "999 Hz" },       { fmtHz (2800.0), "2.80 kHz" },
        { fmtHz (12000.0), "12.0 kHz" },    { fmtHz (9999.0), "10.00 kHz" },   { fmtHz (10000.0), "10.0 kHz" },
        { fmtDb (0.5, " dB"), "+0.5 dB" },  { fmtDb (-0.04, " dB"), "0.0 dB" }, { fmtDb (-0.1, " dBFS"), "-0.1 dBFS" },
        { fmtDb (0.05, " dB"), "+0.1 dB" }, { fmtDb (-0.05, " dB"), "-0.1 dB" }, { fmtDb (-18.0, " dB"), "-18.0 dB" },
        { fmtLowCut (20.5), "OFF" },        { fmtLowCut (21.0), "21 Hz" },     { fmtHighCut (19999.0), "OFF" },
        { fmtHighCut (19998.0), "20.0 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}
