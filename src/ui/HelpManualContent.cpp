/*
 * Supplies the plug-in's help in two forms: a table of short topics that can be searched, and one
 * long HTML guide that is written to disk. A query goes through searchResultsText, which asks
 * search for the positions of matching topics and hands them to renderTopics to be turned into
 * plain text. The guide takes a separate path: manualHtml fills its placeholders and
 * ensureManualFileOnDisk saves the result. Both forms draw their platform wording from the same
 * three macros, but the explanations themselves are written out twice, so a changed range or
 * behaviour has to be edited in the table and in the guide.
 */
#include "ui/HelpManualContent.h"

#include "state/FactoryPresets.h"

namespace tesk::ui
{
namespace
{
#if JUCE_MAC
 // These are macros rather than constants because the topic table joins them to the neighbouring
 // text as adjacent string literals, which the compiler can't do with a variable. Each one
 // therefore has to stay a plain quoted literal. The closing slash is part of what the reader
 // sees; the PRESETS & SAVING topic puts its full stop straight after it.
 #define OVIK_PRESET_FOLDER "~/Library/Audio/Presets/Ovik Audio/Zavod Eruzezadad/"
 // Holds the key's name without a plus sign, since the text around it supplies that. In the UNDO &
 // REDO topic the pieces join up here as "Cmd+Z / Cmd+Shift+Z".
 #define OVIK_COMMAND_KEY "Cmd"
 // The topic table does not use this one. It reaches the guide through fileManagerName, in a
 // sentence that ends up as "in your Finder", so the value has to read well after "your".
 #define OVIK_FILE_MANAGER "Finder"
#else
 // Any build where JUCE_MAC is not set takes this branch. That macro comes from JUCE's own
 // headers, and an undefined name counts as 0 in an #if, so the includes have to stay above this
 // block or a Mac build would quietly get this wording. The path is text for the reader and is not
 // opened here: ensureManualFileOnDisk asks FactoryPresets for the real directory, so a move of
 // the preset folder has to be repeated in these literals by hand.
 #define OVIK_PRESET_FOLDER "~/.local/share/Ovik Audio/Zavod Eruzezadad/"
 // Both branches must define the same three names, because the table and the accessors below are
 // compiled from them on every platform. Here the undo shortcuts read "Ctrl+Z / Ctrl+Shift+Z".
 #define OVIK_COMMAND_KEY "Ctrl"
 // A general term, as this branch is not tied to one desktop. The guide's sentence becomes "show
 // the preset folder in your File Manager".
 #define OVIK_FILE_MANAGER "File Manager"
#endif

// An entry is a title followed by its body, and its position from 0 is the index that search
// returns and renderTopics accepts: PRESETS & SAVING is 0, DELTA is 3. Moving an entry therefore
// changes the order in which results are shown. Adjacent literals are joined with nothing between
// them, so a piece that breaks off in mid-sentence needs its trailing space. The text is also what
// search looks through, so a control can be found only by words that stand in a title or body.
// Keep to plain ASCII, as in "+/-1 dB", because these literals are turned into juce::String
// without a stated encoding.
constexpr HelpTopic kTopicTable[] {
    { "PRESETS & SAVING",
      "Click the preset name to open the browser: your saved User Presets, then 48 Factory Presets in six categories "
      "(Mastering Glue, Drum & Transient Punch, Vocal Warmth & Air, Bass & 808 Weight, Upward Density, Creative Fold). "
      "Presets 37 to 48 are the Wide Range Round 1 bank, from Transparent Warm Master to Heavy Digital Edge. Presets marked * "
      "(PENDING LISTENING APPROVAL) are new and still awaiting Orwen's listening approval. < and > step through every factory "
      "and user preset. SAVE: type a name and press Enter (or OK); user presets are .tesk files in " OVIK_PRESET_FOLDER ". "
      "Loading any preset turns DELTA and BYPASS off. Factory presets keep your oversampling and phase settings; user presets "
      "restore them." },
    { "A/B COMPARE & COPY",
      "A/B switches between two independent sets of settings (Slot A and Slot B). A>B (or B>A while on B) copies the settings "
      "you are hearing into the other slot, so you can try a variation and compare. Each slot keeps its own undo history. A/B "
      "and copy never change DELTA or BYPASS." },
    { "UNDO & REDO",
      "UNDO steps back through your edits on the active slot: knob turns, button changes, graph-node drags and preset loads "
      "(up to 100 steps). REDO steps forward again; any new edit clears REDO. " OVIK_COMMAND_KEY "+Z / " OVIK_COMMAND_KEY
      "+Shift+Z also work when the plugin window has keyboard focus. DELTA and BYPASS are monitoring switches, not settings, "
      "so they are never undone or redone." },
    { "DELTA (LISTEN TO THE ADDED SIGNAL)",
      "Plays only Wet - Dry: the harmonics, tone shaping and dynamics the plugin adds, at the level they are added. The "
      "crimson ADDED analyzer trace always shows this same signal, whatever MIX, BYPASS or DELTA are set to. While "
      "oversampling is switching, DELTA fades to silence rather than to the dry signal." },
    { "AUTO-TRIM (LOUDNESS MATCH)",
      "Continuously matches the RMS loudness of the processed signal to the dry input (above -60 dBFS), so more DRIVE does "
      "not simply sound louder. All factory presets are measured to stay within +/-1 dB of the input loudness with AUTO-TRIM "
      "on. AUTO-TRIM: RMS / LOUDNESS (top of the GAIN, CEILING & PHASE section on the ADVANCED page) chooses what it "
      "matches: RMS compares plain levels; LOUDNESS compares both sides through the K-weighting of a BS.1770 loudness "
      "meter, so added upper harmonics count as a loudness meter and your ear count them, and the processed side stays "
      "within 0.5 LU of the input's integrated loudness." },
    { "BYPASS",
      "Click-free, latency-compensated bypass: you hear the untouched input, delayed by exactly the reported latency, so A/B "
      "against bypass is level- and time-aligned." },
    { "CIRCUIT VOICES",
      "SILK TRIODE: warm 2nd-harmonic tube bloom (mastering, vocals, strings). PENTODE: firm 3rd/5th push-pull punch (drums, "
      "guitars). OXIDE TAPE: arctan tape compression with a 5.2 kHz conditioning blend (smooths highs). IRON XFMR: "
      "transformer flux below 140 Hz (weight for kick, 808, bass). GERMANIUM: crisp, asymmetric diode knee. WAVEFOLD: tanh "
      "core blended with a sine wavefolder for creative overtones. Switching voice crossfades over 12 ms." },
    { "DRIVE",
      "0 to +36 dB of drive into the anti-aliased circuit waveshaper (second-order ADAA, see ANTI-ALIASING), with internal "
      "analog-style makeup gain. The ring marks WARM (0-6 dB), SATURATE (6-18 dB), CRUNCH (18-28 dB), and EXTREME (28-36 dB)." },
    { "ENGINE MODEL",
      "ENGINE: WIDE RANGE opens the full Drive range, from smooth mastering warmth through saturation, crunch, fuzz, and "
      "wavefold extremes. ENGINE: LEGACY preserves the original response for older sessions. Saved sessions, user presets, "
      "A/B slots, undo, and redo retain the selected engine. The two engines are sample-identical from 0 through 6 dB Drive." },
    { "EVEN / ODD HARMONICS",
      "EVEN (2nd/4th, 0-100%) adds octave-related warmth; its DC is removed. ODD (3rd/5th, 0-100%) adds density and presence; "
      "the extra fundamental an odd generator would add is cancelled continuously, so ODD adds overtones without changing the "
      "level of the fundamental." },
    { "ASYMMETRY BIAS",
      "-100% to +100%: shifts the operating point of the transfer curve for asymmetric (Class-A style) clipping and more even "
      "harmonics. The added signal passes a 2-stage 5 Hz DC blocker." },
    { "SUB ANCHOR & SUB CLEAN",
      "SUB ANCHOR (20-160 Hz) sets the Linkwitz-Riley sub-bass anchor; SUB CLEAN (ADVANCED page, 0-100%) sets how much of the "
      "signal below it bypasses the saturation, phase-coherently, in single-band and Multiband mode alike." },
    { "TRANSIENT / SUSTAIN DRIVE",
      "TRANSIENT DRIVE (-18 to +18 dB) offsets the drive on fast attacks: negative keeps attacks clean, positive excites them. "
      "SUSTAIN DRIVE (-18 to +18 dB) offsets the drive on note bodies and tails for density and room ambience." },
    { "DYNAMICS",
      "-100% to +100% around -18 dBFS programme level. Negative = upward harmonic density (more warmth on quiet passages, loud "
      "peaks stay cleaner). Positive = downward peak saturation (loud peaks saturate harder)." },
    { "CREST SCULPT",
      "-12 to +6 dB after the shaper: negative shaves the peak-to-RMS crest factor (before a limiter), positive restores "
      "transient snap after heavy saturation." },
    { "ANALYZER (IN / OUT / ADDED)",
      "True dBFS scale, 0 at the top to -90 at the bottom, 20 Hz-20 kHz. IN (grey) is the input time-aligned with the output; "
      "OUT (gold fill) is the final output; ADDED (crimson) is Wet - Dry, exactly what DELTA plays, shown even at MIX 0%, in "
      "BYPASS or with DELTA off." },
    { "FILTER CURVES & DRAGGABLE NODES",
      "Copper TONE curve (Low Cut, High Cut, Tilt) and red DE-HARSH curve on their own +/-12 dB scale, computed from the real "
      "filters. Drag SUB (Sub Anchor), LO/MID and MID/HI (Multiband crossovers), DE-HARSH (up/down) and LOW CUT / HIGH CUT "
      "(drag to the edge for OFF). Double-click a node to reset it." },
    { "TRANSFER CURVE",
      "The real steady-state response of the selected voice to a full-scale 1 kHz sine at the current Drive + Sustain Drive "
      "and Bias, computed by the same model the tests check against the audio engine. For OXIDE TAPE and IRON XFMR the "
      "conditioning filters make the response depend on frequency, so a dashed second curve shows 8 kHz (Tape) or 60 Hz "
      "(Iron), and a loop means a phase shift between input and output. The orange dots show where your input peaks land." },
    { "METERS",
      "IN and OUT peak meters (0 to -48 dBFS) and HARM, the peak of the added signal on a deeper 0 to -72 dB scale, each with "
      "a numeric readout." },
    { "OVERSAMPLING & LATENCY",
      "OFF / 2x / 4x / 8x / 16x internal oversampling (4x for mixing, 8x-16x for mastering renders). The reported latency is "
      "the oversampling filters plus one internal sample for the anti-aliasing kernel, rounded up to a whole host sample (OFF "
      "reports 1 sample); the dry path is delayed to match exactly. Switching while playing fades the processed signal out, "
      "tells the host the new latency, then switches and fades back in, so it never clicks and the host is told before the "
      "audio changes. RENDER QUALITY (SAME / 2x / 4x / 8x / 16x) is the setting for offline renders: when the host bounces "
      "(renders offline) the plug-in runs at it, and at the live setting again once the host plays, so you can mix at 2x "
      "and bounce at 16x. While it is set, the reported latency is the larger of the two settings' (the shorter path is "
      "padded), so playback and bounce stay aligned. SAME follows the live setting; the choice that equals the live "
      "setting is dimmed because it changes nothing. Hosts that do not report offline rendering get the live setting." },
    { "DE-HARSH",
      "0-100%: reciprocal 3.8 kHz cut before the saturation and exact restore after it, so sibilance and cymbals create less "
      "intermodulation fizz while the clean frequency response is unchanged." },
    { "SAFETY CLIP & CEILING",
      "Soft-knee ceiling on the wet signal (CEILING on the ADVANCED page, default -0.1 dBFS), transparent below 92% of the "
      "ceiling. It runs at the host rate after the oversampled stage. TRUE PEAK (under SAFETY CLIP) makes the ceiling "
      "hold between the samples too, as a BS.1770 true-peak meter (dBTP) reads it: a look-ahead limiter after the clip "
      "lowers the gain smoothly before an inter-sample over. It adds a short delay (1.5 ms plus 27 samples), reported "
      "with the latency, and does nothing while SAFETY CLIP is off." },
    { "MIX", "0-100% latency-compensated parallel dry/wet blend." },
    { "ADVANCED: TONE",
      "TILT (-12 to +12 dB around 650 Hz), LOW CUT (20-400 Hz, 20 Hz = OFF), HIGH CUT (2-22 kHz, 20 kHz and above = OFF) on "
      "the wet path, and SUB CLEAN. Double-click any knob to reset it." },
    { "ADVANCED: MULTIBAND",
      "MULTIBAND ON/OFF splits into three phase-compensated bands at LO/MID (40-500 Hz) and MID/HI (800 Hz-8 kHz); LOW / MID "
      "/ HIGH DRV (-18 to +18 dB) offset the drive per band. The bands add up to the full signal with its phase turned "
      "around the crossovers, so MIX, DELTA and the ADDED trace use a dry signal turned the same way: DELTA plays only "
      "what the bands add, and MIX 0% with MULTIBAND on is the input with that phase turn. BYPASS is always the untouched "
      "input." },
    { "ADVANCED: STEREO & WIDTH",
      "STEREO saturates left and right; MID or SIDE saturates only that part; M/S saturates both, with SIDE DRV (-12 to +12 "
      "dB) offsetting the side. WIDTH (0-200%) scales only the added stereo harmonics." },
    { "ADVANCED: GAIN & PHASE",
      "INPUT and OUTPUT (-24 to +24 dB), CEILING (-6 to 0 dBFS), and MIN PHASE (IIR, lower latency) or LIN PHASE (FIR, no "
      "phase shift) oversampling filters (no effect when oversampling is OFF)." },
    { "ANTI-ALIASING (ADAA2)",
      "The circuit voices and the EVEN/ODD generators use second-order antiderivative anti-aliasing: each output sample is the "
      "exact average of the curve over the last three input samples, evaluated with the current drive and bias, so automation "
      "and fast knob moves stay crackle-free. Combined with oversampling, folded aliases of a driven 7.5 kHz sine at 48 kHz / "
      "4x measure below -85 dBFS." },
    { "TYPED VALUES, KEYS & TOOLTIPS",
      "Click a knob's value (DRIVE: the read-out in its cap; DE-HARSH: its caption; MIX: its label), or press Return on a "
      "focused knob, and type: 2.5, +2.5 dB, -3, 85 %, 1.5k, 1500 Hz, 1.5 kHz, OFF for the wet cuts; the unit is optional. "
      "Return sets the value as one undo step, Escape cancels, a value beyond the range is set to its nearest end, and text "
      "that is no value turns the field red. Tab and Shift+Tab move through the controls in reading order, marked by a "
      "copper ring. On a focused knob the arrow keys step by the smallest change its value shows (0.1 dB, 1%, 1 Hz / 10 Hz "
      "/ 100 Hz), Page Up / Page Down by ten steps, Home / End go to the ends of its range, Delete / Backspace resets it. "
      "Space or Return presses a focused button (the preset button opens its menu). Escape clears the help search, then "
      "closes the help. " OVIK_COMMAND_KEY "+Z / " OVIK_COMMAND_KEY "+Shift+Z work wherever the focus is, except inside a "
      "text field, which keeps its own. Hover over a control for half a second to see its value, range and default; "
      "right-click the header to turn tooltips off or on (kept for your user account with the window size)." },
    { "SESSIONS & MONITORING SAFETY",
      "Saved sessions restore every setting. DELTA is always turned off when a session loads; BYPASS is restored as saved. "
      "Damaged, truncated or newer-version session data is ignored and the current settings are kept; missing or "
      "out-of-range values are repaired to defaults or the nearest valid value." },
};
} // namespace

// Returns a string literal, which lives as long as the program, so the caller neither frees nor
// copies it to keep it. manualHtml puts this text into the page without escaping it; a folder name
// containing an ampersand or an angle bracket would have to be written there as an HTML entity.
const char* HelpManualContent::presetFolderText() { return OVIK_PRESET_FOLDER; }
// The same literal that the topics have built in, offered at run time so that manualHtml can fill
// its {COMMAND} placeholders. Taking both from one macro keeps the shortcuts in the topics and in
// the guide alike.
const char* HelpManualContent::commandKeyName() { return OVIK_COMMAND_KEY; }
// Feeds the {FILE_MANAGER} placeholder in the guide's paragraph on the preset browser. Like the
// two accessors above, it is settled when the program is compiled and does not ask the running
// system.
const char* HelpManualContent::fileManagerName() { return OVIK_FILE_MANAGER; }

// Gives the table as a vector, which is the form search and renderTopics work on. Both go through
// this one list, and that is what makes an index from the first mean the same topic in the second.
// The reference stays valid until the program's static objects are destroyed.
const std::vector<HelpTopic>& HelpManualContent::topics()
{
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even if two threads arrive together. Taking both ends from the array itself means that
    // a topic added to the table is picked up without a count to update here.
    static const std::vector<HelpTopic> kTopics (std::begin (kTopicTable), std::end (kTopicTable));
    // Returned by const reference, so a caller can read the shared list without copying it and
    // can't reorder it under the indices that others may hold.
    return kTopics;
}

// A topic matches when every word of the query occurs somewhere in its title or body, in any order
// and in either case. For "delta mix", topic 3 qualifies because its title holds "delta" and its
// body names MIX. Words are matched as substrings, so "mix" also finds "mixing" in the
// OVERSAMPLING & LATENCY topic. A blank query has no word that could fail and returns every topic.
std::vector<int> HelpManualContent::search (const juce::String& query)
{
    // Holds the words of the query, prepared once before the loop, so that each topic is tested
    // against the same list and the query is not split again for every entry.
    juce::StringArray tokens;
    // The query is lowered here and the topic text is lowered below, because contains
    // distinguishes upper and lower case; lowering just one side would make "DELTA" miss. Tabs and
    // line ends separate words as spaces do, so pasted text is split in the same way as typed
    // text: "DELTA mix" becomes "delta" and "mix".
    tokens.addTokens (query.toLowerCase(), " \t\r\n", "");
    // Two spaces in a row, or one at either end, leave empty tokens behind, and these are not
    // words to look for. After this step a query of nothing but spaces has no tokens at all and
    // behaves exactly like an empty one.
    tokens.removeEmptyStrings();

    // Collects positions instead of copies of the text, which leaves the layout to renderTopics
    // and lets a caller work with the matching entries themselves.
    std::vector<int> matches;
    // Bound as a reference on purpose: plain auto would copy the whole list of topics on every
    // search.
    const auto& all = topics();
    // The counter is an int because the result is a vector of int; it is cast to size_t only where
    // it indexes the list. Walking upwards makes the results come out in table order, not ranked
    // by how well they match.
    for (int i = 0; i < (int) all.size(); ++i)
    {
        // Title and body are searched as one text, so one word may be found in the title and
        // another in the body. The space between them keeps the last word of the title from
        // running into the first of the body: without it the MIX topic would contain "mix0-100%",
        // and a search for "mix0" would match words that never stand together.
        const auto haystack = (juce::String (all[(size_t) i].title) + " " + all[(size_t) i].body).toLowerCase();
        // Starts as true and can only be lowered by a missing word. With no words to test it stays
        // true, which is how a blank query comes to match every topic.
        bool matchesAll = true;
        // Once a word is missing the flag stays false: the && then skips the remaining text
        // searches, though the loop still visits the other tokens. For "delta zzz" on the DELTA
        // topic it is true after the first word and false after the second.
        for (const auto& token : tokens)
            matchesAll = matchesAll && haystack.contains (token);
        // Each topic is visited once, so an index appears at most once in the result and the list
        // is in ascending order.
        if (matchesAll)
            matches.push_back (i);
    }
    // Empty only when the query has at least one word and no topic contains all of its words.
    // searchResultsText relies on this to tell a failed search from a blank one.
    return matches;
}

// Lays the chosen topics out as plain text, in the order of the given indices, so the caller
// decides the sequence. An index given twice is printed twice, and one outside the table is passed
// over without affecting the others.
juce::String HelpManualContent::renderTopics (const std::vector<int>& indices)
{
    // Besides collecting the output, this string shows whether a topic has been written yet: the
    // separator below depends on it still being empty for the first one.
    juce::String text;
    // The same list that search numbered its matches from, so its indices can be used here without
    // any conversion.
    const auto& all = topics();
    // The order of the argument is kept and nothing is sorted: {3, 0} prints DELTA before PRESETS
    // & SAVING. With the result of search, which ascends, the text follows the table.
    for (const int i : indices)
    {
        // Both ends are checked while the index is still signed. Cast to size_t first, -1 would
        // turn into a huge number, and indexing the vector with it would be undefined behaviour.
        // The size itself is out of range too, since the last valid index is one less.
        if (i < 0 || i >= (int) all.size())
            continue;
        // The blank line goes in front of a topic, and only when another has already been written,
        // so the text neither starts nor ends with one. Testing the text and not the loop position
        // matters when the first index is skipped: {-1, 2} still begins directly with the UNDO &
        // REDO title.
        if (text.isNotEmpty())
            text << "\n\n";
        // The title gets a line of its own and the body starts on the next, indented by two
        // spaces. The bodies in the table contain no line breaks, so each is a single long line
        // here, and wrapping it to a width is left to whatever displays the text.
        text << all[(size_t) i].title << "\n  " << all[(size_t) i].body;
    }
    // Empty when the list is empty or when none of its indices is in range. searchResultsText
    // deals with a search that found nothing before it gets here, so its reader sees a message and
    // not a blank panel.
    return text;
}

// Joins the two steps, search and renderTopics, and adds the one case they leave open, a query
// without matches. A blank query matches every topic and so yields the complete help text, not the
// message.
juce::String HelpManualContent::searchResultsText (const juce::String& query)
{
    // The query is passed on untrimmed, since search discards surrounding spaces when it splits
    // the words.
    const auto matches = search (query);
    // Trimming is just for the message, so that the quotes close tightly around what was typed: "
    // zzz " is reported as "zzz". The suggested words DRIVE, DELTA and UNDO each occur in the
    // topics, so following the advice does give results; keep that true if topics are renamed.
    if (matches.empty())
        return "No help topics match \"" + query.trim() + "\". Try a control name such as DRIVE, DELTA or UNDO.";
    // At least one index is left at this point and all of them come from the same table, so the
    // returned text is never empty.
    return renderTopics (matches);
}

// Builds the complete page from the fixed text below and the platform's wording. The string is put
// together anew on each call and returned by value; nothing is cached, so a caller that needs it
// repeatedly should keep its own copy.
juce::String HelpManualContent::manualHtml()
{
    // A raw string literal, in which quotes, backslashes and line breaks stand as they are; it
    // ends at the closing parenthesis followed by html and a quote, so that sequence must not
    // occur in the page. The doctype follows the opening parenthesis directly so that no blank
    // line comes before it. Ampersands and angle brackets in the prose have to be written as
    // entities, because the text goes to the browser as it stands. Figures such as the four DRIVE
    // zones are repeated from the topic table and have to be changed in both.
    static const char* const kManual = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Ovik's Saturation &mdash; Mastering Studio Reference &amp; Control Guide</title>
<style>
body { background: #0e1014; color: #e8ded2; font-family: -apple-system, "Segoe UI", "Helvetica Neue", "DejaVu Sans", Arial, sans-serif; line-height: 1.6; margin: 0; }
main { max-width: 960px; margin: 0 auto; padding: 36px 28px 64px; }
h1 { color: #ffb84d; font-size: 28px; border-bottom: 2px solid #6b472e; padding-bottom: 8px; margin-bottom: 4px; }
.subtitle { color: #b8a492; font-size: 15px; margin-top: 0; }
h2 { color: #f2c14e; font-size: 20px; border-left: 4px solid #ff7b29; padding-left: 10px; margin-top: 36px; }
.card { background: #171a21; border: 1px solid #2e3440; border-radius: 8px; padding: 14px 20px; }
.card p { margin: 10px 0; }
.ctrl-name { color: #ff9b3d; font-weight: bold; font-size: 16px; }
.ctrl-range { color: #8c96a4; font-size: 13px; margin-left: 6px; }
table { width: 100%; background: #15181f; border-collapse: collapse; margin: 8px 0; }
th { background: #241913; color: #f5cb5c; font-size: 13px; text-transform: uppercase; text-align: left; padding: 8px 10px; }
td { border-top: 1px solid #2e3440; padding: 8px 10px; vertical-align: top; }
code { background: #232832; color: #ffd470; padding: 1px 5px; border-radius: 4px; }
</style>
</head>
<body>
<main>
<h1>Ovik's SATURATION &mdash; Studio Reference &amp; Control Guide</h1>
<p class="subtitle">Dynamic Harmonic &amp; Crest-Factor Sculptor &bull; Tamberlit Edition</p>

<p>Ovik's Saturation drives your audio into one of six anti-aliased analog circuit voices and lets you decide exactly what the saturation adds: which harmonics, on which part of the envelope, in which band and which part of the stereo image, and how loud. This guide walks through the window from top to bottom. The same help, searchable, sits behind the <code>? HELP</code> button inside the plug-in: type a few words and only the topics that contain every word you typed remain (try <code>delta mix</code>).</p>

<h2>1. Top Header Bar &amp; User Presets</h2>
<div class="card">
<p><span class="ctrl-name">Preset Browser Pill (&lt; / Preset Name / &gt;)</span> Click the preset name to open the browser. At the top are the preset actions (save, overwrite, delete, show the preset folder in your {FILE_MANAGER}, open this guide), then your saved user presets, then the 48 factory presets in six categories: Mastering Glue, Drum &amp; Transient Punch, Vocal Warmth &amp; Air, Bass &amp; 808 Weight, Upward Density and Creative Fold. Presets 37 to 48 form the Wide Range Round 1 bank, from Transparent Warm Master to Heavy Digital Edge. A preset marked * is new and still awaiting Orwen's listening approval. The <code>&lt;</code> and <code>&gt;</code> arrows step through every factory and user preset in turn, wrapping at either end. Loading any preset switches DELTA and BYPASS off, so you never land in a monitoring mode by accident. Factory presets leave your oversampling and phase settings as they are; user presets bring back the ones they were saved with.</p>
<p><span class="ctrl-name">UNDO / REDO</span> UNDO steps back through your edits on the active A/B slot: knob turns, button changes, graph-node drags and preset loads, up to 100 steps. REDO steps forward again; any new edit clears the REDO history. With the plug-in window focused, <code>{COMMAND}+Z</code> undoes and <code>{COMMAND}+Shift+Z</code> redoes. DELTA and BYPASS are monitoring switches, not settings, and are never undone or redone.</p>
<p><span class="ctrl-name">SAVE Button</span> Turns the preset name into a text field proposing a name (a factory preset proposes its name followed by &quot;User&quot;; a user preset proposes its own name). Type a name and press Enter or OK; Escape or X closes the field without saving. User presets are <code>.tesk</code> files in <code>{PRESET_FOLDER}</code>; saving under an existing name replaces that preset. The files are plain text and can be copied between machines.</p>
<p><span class="ctrl-name">A/B Comparison</span> A/B holds two independent sets of settings, Slot A and Slot B. Switch between them to compare, and use A&gt;B (B&gt;A while you are on B) to copy what you are hearing into the other slot before trying a variation. Each slot keeps its own undo history. A/B and the copy never touch DELTA or BYPASS.</p>
<p><span class="ctrl-name">DELTA (Harmonic Difference Listen)</span> Plays only Wet minus Dry: the harmonics, tone shaping and dynamics the plug-in adds, at the level they are added. The crimson ADDED trace of the analyzer always shows this same signal, whatever MIX, BYPASS or DELTA are set to. While oversampling is switching, DELTA fades to silence rather than to the dry signal.</p>
<p><span class="ctrl-name">AUTO-TRIM (Loudness Servo)</span> Continuously matches the RMS loudness of the processed signal to the dry input (above -60 dBFS), so that more DRIVE does not simply sound louder and you judge colour, not level. All factory presets are measured to stay within &plusmn;1 dB of the input loudness with AUTO-TRIM on. The <span class="ctrl-name">AUTO-TRIM: RMS / LOUDNESS</span> button at the top of the ADVANCED page's GAIN, CEILING &amp; PHASE section chooses what is matched: RMS compares the plain levels (as before); LOUDNESS compares both sides through the K-weighting of an ITU-R BS.1770 loudness meter, the same slow servo following, so the upper harmonics that saturation adds count as much as they do on a loudness meter. With LOUDNESS, every factory preset that uses AUTO-TRIM changes the integrated loudness by at most 0.5 LU, and a bypass comparison is a fair one.</p>
<p><span class="ctrl-name">BYPASS</span> A click-free, latency-compensated bypass: you hear the untouched input delayed by exactly the reported latency, so comparing against bypass is level- and time-aligned.</p>
<p><span class="ctrl-name">? HELP</span> Opens the help overlay with its search field and writes this guide next to your presets, then opens it in your browser. Press it again, or CLOSE HELP, to return to the controls.</p>
<p><span class="ctrl-name">Sessions</span> Your host saves every setting with the project. When a session loads, DELTA is always off and BYPASS is restored as saved. Damaged, truncated or newer-version session data is ignored and the current settings are kept; missing or out-of-range values are repaired to their defaults or to the nearest valid value.</p>
</div>

<h2>2. Interactive Upper Display (Analyzer, Filter Curves, Nodes, Transfer Curve &amp; Meters)</h2>
<div class="card">
<p><span class="ctrl-name">Live Spectrum Analyzer</span> A true dBFS scale from 0 at the top to -90 at the bottom, 20 Hz to 20 kHz. IN (grey) is the input, time-aligned with the output; OUT (gold fill) is the final output; ADDED (crimson) is Wet minus Dry, exactly what DELTA plays, shown even at MIX 0%, in BYPASS or with DELTA off. The traces rise at once and fall at 60 dB per second.</p>
<p><span class="ctrl-name">Filter Curves</span><span class="ctrl-range">own &plusmn;12 dB scale, 0 dB = thin copper line</span> The copper TONE curve shows the wet-path Low Cut, High Cut and Tilt; the red DE-HARSH curve shows the cut applied before the saturation. Both are computed from the real filters at the rate they run at.</p>
<p><span class="ctrl-name">Draggable Nodes</span> Drag SUB (the sub anchor), LO/MID and MID/HI (the multiband crossovers) sideways, DE-HARSH up and down (down cuts deeper, down to -9 dB at 100%), and LOW CUT and HIGH CUT sideways; drag a cut to the edge of the plot to switch it off. Double-click a node to reset it. Every drag is one undo step. The crossover nodes stay draggable while MULTIBAND is off; they are only drawn faint.</p>
<p><span class="ctrl-name">Transfer Curve</span> The real steady-state response of the selected voice to a full-scale 1 kHz sine at the current Drive plus Sustain Drive and Bias, computed by the same model the tests check against the audio engine. For OXIDE TAPE and IRON XFMR the conditioning filters make the response depend on frequency, so a dashed second curve shows 8 kHz (Tape) or 60 Hz (Iron); a loop means a phase shift between input and output. The orange dots show where your input peaks land on the curve.</p>
<p><span class="ctrl-name">IN / HARM / OUT LED Meters</span> IN and OUT are peak meters from 0 to -48 dBFS; HARM is the peak of the added signal on a deeper 0 to -72 dB scale. The top three segments light red. Each meter has a numeric readout under it, and the peaks fall back at 45 dB per second.</p>
</div>

<h2>3. Six Circuit Voice Selector Buttons</h2>
<div class="card">
<p>Each voice is a closed-form transfer curve with second-order anti-aliasing. Switching voice crossfades over 12 ms, so it never clicks.</p>
<table>
<thead><tr><th>Circuit Voice</th><th>Analog Topology</th><th>Sonic Character &amp; Best Use Cases</th></tr></thead>
<tbody>
<tr><td>SILK TRIODE</td><td>Class-A Dual Triode Valve</td><td>Warm 2nd-harmonic tube bloom. The mastering default: glue for the mix bus, body for vocals and strings.</td></tr>
<tr><td>PENTODE</td><td>Push-Pull Pentode Tube Stage</td><td>Firm 3rd/5th harmonic punch for drums, guitars and anything that needs to cut through.</td></tr>
<tr><td>OXIDE TAPE</td><td>15/30 IPS Magnetic Tape</td><td>Arctan tape compression with a 5.2 kHz conditioning blend that smooths the highs; rounds transients on buses.</td></tr>
<tr><td>IRON XFMR</td><td>Nickel/Iron Output Transformer</td><td>Transformer flux below 140 Hz: weight and density for kick, 808 and bass while the top stays clean.</td></tr>
<tr><td>GERMANIUM</td><td>Vintage Germanium Diode Clipper</td><td>A crisp, asymmetric diode knee with even harmonics; bite for snares, synths and parallel chains.</td></tr>
<tr><td>WAVEFOLD</td><td>West-Coast Sine Wavefolder</td><td>A tanh core blended with a sine wavefolder for creative, metallic overtones at high drive.</td></tr>
</tbody>
</table>
</div>

<h2>4. Center Hero Dial &amp; Left Wing (Harmonic Voicing)</h2>
<div class="card">
<p><span class="ctrl-name">DRIVE (Center Hero Dial)</span><span class="ctrl-range">0.0 dB to +36.0 dB</span> The drive into the anti-aliased circuit waveshaper, with internal analog-style makeup gain. The ring marks four zones: WARM (0 to 6 dB), SATURATE (6 to 18 dB), CRUNCH (18 to 28 dB) and EXTREME (28 to 36 dB).</p>
<p><span class="ctrl-name">EVEN (2nd / 4th)</span><span class="ctrl-range">0% to 100%</span> Adds octave-related warmth from a dedicated harmonic generator; its DC is removed.</p>
<p><span class="ctrl-name">ODD (3rd / 5th)</span><span class="ctrl-range">0% to 100%</span> Adds density and presence. The extra fundamental an odd generator would add is cancelled continuously, so ODD adds overtones without changing the level of the fundamental.</p>
<p><span class="ctrl-name">ASYMMETRY BIAS</span><span class="ctrl-range">-100% to +100%</span> Shifts the operating point of the transfer curve for asymmetric, Class-A style clipping and more even harmonics. The added signal passes a two-stage 5 Hz DC blocker.</p>
<p><span class="ctrl-name">SUB ANCHOR</span><span class="ctrl-range">20 Hz to 160 Hz</span> Sets the Linkwitz-Riley sub-bass anchor. SUB CLEAN on the ADVANCED page sets how much of the signal below it bypasses the saturation, phase-coherently, in single-band and multiband mode alike.</p>
</div>

<h2>5. Right Wing (Dynamic Envelope &amp; Crest-Factor Sculpting)</h2>
<div class="card">
<p><span class="ctrl-name">TRANSIENT DRIVE</span><span class="ctrl-range">-18.0 dB to +18.0 dB</span> Offsets the drive on fast attacks: negative keeps attacks clean, positive excites them.</p>
<p><span class="ctrl-name">SUSTAIN DRIVE</span><span class="ctrl-range">-18.0 dB to +18.0 dB</span> Offsets the drive on note bodies and tails, for density and room ambience.</p>
<p><span class="ctrl-name">DYNAMICS (Upward / Downward Bias)</span><span class="ctrl-range">-100% to +100%</span> Works around a -18 dBFS programme level. Negative values give upward harmonic density: more warmth on quiet passages while loud peaks stay cleaner. Positive values give downward peak saturation: loud peaks saturate harder.</p>
<p><span class="ctrl-name">CREST SCULPT</span><span class="ctrl-range">-12.0 dB to +6.0 dB</span> Acts after the shaper: negative shaves the peak-to-RMS crest factor ahead of a limiter, positive restores transient snap after heavy saturation.</p>
</div>

<h2>6. Bottom Footer Bar (Oversampling, Advanced, De-Harsh, Safety Clip &amp; Mix)</h2>
<div class="card">
<p><span class="ctrl-name">OVERSAMPLING SELECTOR (OFF / 2x / 4x / 8x / 16x)</span> Internal oversampling: 4x for mixing, 8x to 16x for mastering renders. The reported latency is the oversampling filters plus one internal sample for the anti-aliasing kernel, rounded up to a whole host sample (OFF reports 1 sample), and the dry path is delayed to match exactly. Switching while playing fades the processed signal out, tells the host the new latency, then switches and fades back in: it never clicks, and the host is told before the audio changes. Combined with the anti-aliasing of the voices, folded aliases of a driven 7.5 kHz sine at 48 kHz and 4x measure below -85 dBFS.</p>
<p><span class="ctrl-name">RENDER QUALITY (SAME / 2x / 4x / 8x / 16x)</span> The oversampling used when the host renders offline (a DAW's bounce or export, and <code>ovik_host render</code>): mix at 2x or 4x and bounce at 16x without touching the selector. When the host switches to offline processing the plug-in runs at the render setting from the next block, and at the live setting again once the host plays in real time; it never switches in the middle of a render. While a render setting is chosen, the reported latency is the larger of the live and the render setting's and the shorter one is padded to it, so a host that compensated the latency once, while playing, keeps the bounce aligned sample for sample. SAME (the default, also in every factory preset) runs the live setting everywhere; the choice under the live setting is dimmed because it would change nothing. A host that never reports offline processing renders at the live setting.</p>
<p><span class="ctrl-name">ADVANCED</span> Switches the knob area between the main page and the ADVANCED page (section 7). The header, the display, the voices and this bar stay on both pages.</p>
<p><span class="ctrl-name">DE-HARSH</span><span class="ctrl-range">0% to 100%</span> A reciprocal 3.8 kHz cut before the saturation and its exact restore after it, so sibilance and cymbals create less intermodulation fizz while the clean frequency response is unchanged.</p>
<p><span class="ctrl-name">SAFETY CLIP</span><span class="ctrl-range">On / Off (ceiling set on the ADVANCED page, default -0.1 dBFS)</span> A soft-knee ceiling on the wet signal, transparent below 92% of the ceiling. It runs at the host rate after the oversampled stage.</p>
<p><span class="ctrl-name">TRUE PEAK</span><span class="ctrl-range">On / Off (default Off)</span> Makes the ceiling hold for the true peak, between the samples, as delivery specifications and a BS.1770 meter (dBTP) measure it. The clip alone holds the sample peaks exactly, but a waveform's peak between two samples can be up to 3 dB higher. With TRUE PEAK on, a limiter after the clip reads each interval between two samples at 16 points and, looking 1.5 ms ahead, lowers the gain smoothly before an over and lets it back up with a 60 ms release, both channels together. It adds a fixed delay of 1.5 ms plus 27 samples, included in the reported latency (switching it fades out, tells the host the new latency and fades back in). It acts only while SAFETY CLIP is on.</p>
<p><span class="ctrl-name">MIX</span><span class="ctrl-range">0% to 100%</span> A latency-compensated parallel blend of dry and wet.</p>
</div>

<h2>7. ADVANCED Page</h2>
<div class="card">
<p>Every knob on both pages resets to its default on double-click.</p>
<p><span class="ctrl-name">Typed values</span> Click a knob's value (for DRIVE the read-out in its cap, for DE-HARSH its caption, for MIX its label), or press Return on a focused knob, and type the value: <code>2.5</code>, <code>+2.5 dB</code>, <code>-3</code>, <code>85 %</code>, <code>1.5k</code>, <code>1500 Hz</code>, <code>1.5 kHz</code>, or <code>OFF</code> for LOW CUT and HIGH CUT. The unit is optional. Return sets it as one undo step, Escape cancels, a value beyond the knob's range is set to its nearest end (the label shows where it landed), and text that is no value leaves the knob alone and turns the field red until you correct it.</p>
<p><span class="ctrl-name">Keyboard</span> Tab and Shift+Tab move through the controls in reading order (header, voices, the page's knobs, the bottom bar), marked by a copper ring. On a focused knob the arrow keys step by the smallest change its value shows (0.1 dB, 1%, 1 Hz below 1 kHz, 10 Hz below 10 kHz, 100 Hz above), Page Up and Page Down by ten steps, Home and End go to the ends of its range and Delete or Backspace resets it; each key press is one undo step. Space or Return presses a focused button or opens the preset menu. Escape clears the help search, then closes the help. {COMMAND}+Z and {COMMAND}+Shift+Z work wherever the focus is, except inside a text field, which keeps its own keys.</p>
<p><span class="ctrl-name">Tooltips</span> Hover over any control for half a second to see its name, value, range and default (for the voices and the oversampling rows also what they do). Right-click the header to turn tooltips off or on; the choice is kept for your user account, with the window size.</p>
<p><span class="ctrl-name">ENGINE: WIDE RANGE / ENGINE: LEGACY</span> WIDE RANGE opens the full Drive range, from smooth mastering warmth through saturation, crunch, fuzz and wavefold extremes. LEGACY preserves the original response for older sessions. Saved sessions, user presets, A/B slots, undo and redo keep the selected engine, and the two engines are sample-identical from 0 through 6 dB of Drive.</p>
<p><span class="ctrl-name">TONE (wet path)</span> TILT (-12 to +12 dB around 650 Hz), LOW CUT (20 to 400 Hz; 20 Hz is OFF) and HIGH CUT (2 to 22 kHz; 20 kHz and above is OFF) shape only the wet path; SUB CLEAN (0% to 100%) sets how much of the signal below the sub anchor stays clean.</p>
<p><span class="ctrl-name">MULTIBAND</span> MULTIBAND ON/OFF splits the signal into three phase-compensated bands at LO/MID (40 to 500 Hz) and MID/HI (800 Hz to 8 kHz); LOW, MID and HIGH DRV (-18 to +18 dB) offset the drive per band. Switching it fades between the two paths. Summed, the three bands give back every frequency at its level, but with its phase turned around the two crossovers. So that MIX and DELTA hear only the processing and not this turn, the dry signal they blend with (and the crimson ADDED trace and AUTO-TRIM compare against) goes through the same split while MULTIBAND is on: DELTA stays silent when the bands add nothing, and MIX 0% plays the input with the crossovers' phase turn, level unchanged. BYPASS always plays the untouched input.</p>
<p><span class="ctrl-name">STEREO</span> STEREO saturates left and right; MID or SIDE saturates only that part of the image; M/S saturates both, with SIDE DRV (-12 to +12 dB) offsetting the side. WIDTH (0% to 200%) scales only the added stereo harmonics, never the dry image.</p>
<p><span class="ctrl-name">GAIN, CEILING &amp; PHASE</span> INPUT and OUTPUT (-24 to +24 dB), CEILING (-6 to 0 dBFS) for the safety clip, and the oversampling filters: MIN PHASE (IIR, lower latency) or LIN PHASE (FIR, no phase shift). The phase choice has no effect while oversampling is OFF.</p>
</div>
</main>
</body>
</html>
)html";

    // The encoding is stated because a plain char pointer given to juce::String is taken as ASCII,
    // while this page declares itself UTF-8. Each replace changes every occurrence, so {COMMAND}
    // is filled in both the UNDO / REDO and the Keyboard paragraphs. The style sheet's braces are
    // left alone, since a placeholder must match as a whole, name and capitals included. None of
    // the inserted texts contains a placeholder, so the order of the three calls does not matter.
    // A new placeholder needs a line here, or its name would appear in the page.
    return juce::String (juce::CharPointer_UTF8 (kManual))
        .replace ("{PRESET_FOLDER}", presetFolderText())
        .replace ("{COMMAND}", commandKeyName())
        .replace ("{FILE_MANAGER}", fileManagerName());
}

// Writes the guide on every call, not just when the file is missing. That way a copy left by
// another build is replaced by the present text, and changes a user made to the file are lost. The
// File returned is the path to open. It is returned whether or not the write succeeded, so it does
// not prove that the guide is there.
juce::File HelpManualContent::ensureManualFileOnDisk()
{
    // The guide is kept in the user preset directory under a fixed name, so repeated calls replace
    // one file instead of adding more. The directory comes from FactoryPresets and not from
    // presetFolderText, whose "~" is meant for reading. In the write that follows, the two false
    // arguments select UTF-8 without a byte order mark, which agrees with the charset the page
    // declares, and the last argument gives all lines the same ending.
    const auto file = state::FactoryPresets::userPresetsDirectory().getChildFile (manualFileName);
    // replaceWithText writes a temporary file and moves it into place: a
    // browser that is reading the manual never sees half of it.
    file.replaceWithText (manualHtml(), false, false, "\r\n");
    // Describes a location and holds no open handle: the write is finished by now, so a browser
    // can be pointed at the file at once.
    return file;
}

} // namespace tesk::ui
