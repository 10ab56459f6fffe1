/*
 * Gives each painted element a named 32-bit colour constant that drawing code wraps in
 * juce::Colour, as the help overlay does. The top two hex digits are opacity and the rest red,
 * green and blue, so 0xff252b33 is opaque with 37, 43 and 51. All entries are opaque except
 * focusGlow, tooltipFill and helpBackdrop. A new entry needs its opacity digits too: a bare
 * 0x252b33 would have opacity zero and paint nothing.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The product's colours by what they paint, as ARGB. One place, so a shade
    is changed once and a picture of the window is the same everywhere. */
namespace tesk::ui::palette
{

// The window
inline constexpr juce::uint32 backgroundTop = 0xff252b33;
// Wherever this table has a Top and Bottom pair, the Top is the lighter one: here red falls from
// 37 to 17. Keep that order when changing a shade, or the surface's shading turns upside down.
inline constexpr juce::uint32 backgroundBottom = 0xff111419;

// Header
inline constexpr juce::uint32 headerTop = 0xff2d343d;
inline constexpr juce::uint32 headerBottom = 0xff1c2128;
inline constexpr juce::uint32 headerRule = 0xff0d1014;
inline constexpr juce::uint32 titleShadow = 0xff090706;
inline constexpr juce::uint32 titleText = 0xffdfbf9f;
inline constexpr juce::uint32 presetFrameFill = 0xff14181e;
inline constexpr juce::uint32 frameOutline = 0xff3c444f;
// Has the same red, green and blue as focusGlow, which differs only in opacity; change both to
// keep them matched.
inline constexpr juce::uint32 editingOutline = 0xffff8a33;

// Voice bar, knob page, bottom bar
inline constexpr juce::uint32 voiceBarTop = 0xff232931;
inline constexpr juce::uint32 voiceBarBottom = 0xff171b21;
inline constexpr juce::uint32 ink = 0xff0b0d10;
inline constexpr juce::uint32 knobAreaTop = 0xff14161a;
inline constexpr juce::uint32 knobAreaBottom = 0xff0b0c0f;
inline constexpr juce::uint32 zoneMild = 0xffcaa178;
// Brighter than zoneMild in red and green but lower in blue, so it reads as more saturated as well
// as lighter.
inline constexpr juce::uint32 zoneHot = 0xffffc46b;
inline constexpr juce::uint32 engravedText = 0xffdfcbb8;
inline constexpr juce::uint32 bottomBarTop = 0xff21262e;
inline constexpr juce::uint32 bottomBarBottom = 0xff14181d;
inline constexpr juce::uint32 barCaption = 0xffd0c4b8;

// Copper plates and advanced sections
inline constexpr juce::uint32 plateGlow = 0xffff7b29;
inline constexpr juce::uint32 plateTop = 0xff523728;
inline constexpr juce::uint32 plateMiddle = 0xff382419;
// The three plate shades darken in steps, with red at 82, 56 and 34; a new middle value should
// stay between its neighbours.
inline constexpr juce::uint32 plateBottom = 0xff22150e;
inline constexpr juce::uint32 plateEdge = 0xffa67658;
inline constexpr juce::uint32 plateOutline = 0xff090605;
inline constexpr juce::uint32 sectionTop = 0xff1b1f26;
inline constexpr juce::uint32 sectionBottom = 0xff111418;
inline constexpr juce::uint32 sectionEdge = 0xff6b4a35;
inline constexpr juce::uint32 gold = 0xfff2c14e;

// The display
inline constexpr juce::uint32 displayFill = 0xff050608;
inline constexpr juce::uint32 displayOutline = 0xff2c333d;
// Slightly darker than displayFill, 2, 3, 4 against 5, 6, 8, so the two areas differ only faintly.
inline constexpr juce::uint32 plotFill = 0xff020304;
inline constexpr juce::uint32 gridLine = 0xff181d24;
inline constexpr juce::uint32 axisText = 0xff9aa3ad;
inline constexpr juce::uint32 levelAxisText = 0xff8c96a0;
inline constexpr juce::uint32 subNode = 0xfff5cb5c;
inline constexpr juce::uint32 splitNode = 0xffd9a066;
inline constexpr juce::uint32 inputTrace = 0xff8a939d;
// A strong red against the nearly neutral grey of inputTrace, which keeps the two apart by hue as
// well as by brightness.
inline constexpr juce::uint32 addedTrace = 0xffe84848;
inline constexpr juce::uint32 toneCurve = 0xffffa65c;
inline constexpr juce::uint32 deharshCurve = 0xffef6b6b;
inline constexpr juce::uint32 nodeLabel = 0xffe8eef2;
inline constexpr juce::uint32 transferGrid = 0xff1c222b;
inline constexpr juce::uint32 transferSecondCurve = 0xff7fc8ff;
inline constexpr juce::uint32 transferGlow = 0xffffb840;
inline constexpr juce::uint32 transferCurve = 0xffffd46b;
inline constexpr juce::uint32 ember = 0xffff6b24;
// The same hue family as ember with more green and blue, 133 and 56 against 107 and 36, which
// makes it lighter.
inline constexpr juce::uint32 emberBright = 0xffff8538;
inline constexpr juce::uint32 meterText = 0xffb8c2cc;
inline constexpr juce::uint32 harmonicMeter = 0xffff5e2b;
inline constexpr juce::uint32 meterUnlit = 0xff1d2024;
// Close to harmonicMeter: both have full red, and the main difference is green, 56 here against 94
// there. Moving either one towards the other makes them hard to tell apart.
inline constexpr juce::uint32 meterOver = 0xffff382e;

// Labels, text fields and the help overlay
inline constexpr juce::uint32 mixText = 0xffd8c8b8;
inline constexpr juce::uint32 knobValueText = 0xfff5e6d6;
inline constexpr juce::uint32 fieldFill = 0xff0d1015;
inline constexpr juce::uint32 fieldText = 0xffffdfb8;
inline constexpr juce::uint32 fieldFocus = 0xffffae52;
// Much dimmer than fieldText, so the prompt in an empty search field does not look like typed
// text.
inline constexpr juce::uint32 fieldHint = 0xff808892;
inline constexpr juce::uint32 fieldUnreadable = 0xffff5a4a;
inline constexpr juce::uint32 focusMark = 0xffffc27a;
// Opacity 0x40 is 64 of 255, about a quarter, so whatever lies beneath shows through strongly.
inline constexpr juce::uint32 focusGlow = 0x40ff8a33;
// Opacity 0xf0 is 240 of 255, about 94 %, so a trace of what is behind remains visible.
inline constexpr juce::uint32 tooltipFill = 0xf0121418;
inline constexpr juce::uint32 tooltipOutline = 0xffc88a55;
inline constexpr juce::uint32 tooltipText = 0xfff5e6d6;
// Outlines both the search field and the results in the help overlay, so a change here affects the
// two together.
inline constexpr juce::uint32 helpOutline = 0xff9c6944;
inline constexpr juce::uint32 helpTextFill = 0xff0d1117;
inline constexpr juce::uint32 helpText = 0xffe6edf3;
// Opacity 0xf2 is 242 of 255, about 95 %: the window stays faintly visible behind the help panel.
// The results and search field have opaque fills of their own.
inline constexpr juce::uint32 helpBackdrop = 0xf206080b;
// Equal to tooltipOutline but a separate constant, so changing one leaves the other as it is.
inline constexpr juce::uint32 helpBorder = 0xffc88a55;
inline constexpr juce::uint32 helpTitle = 0xffffcf8b;

// Knobs and buttons
inline constexpr juce::uint32 scaleTick = 0xff8c6d58;
inline constexpr juce::uint32 knobWell = 0xff18110d;
inline constexpr juce::uint32 knobBodyTop = 0xff383330;
inline constexpr juce::uint32 knobBodyBottom = 0xff100d0c;
inline constexpr juce::uint32 knobBodyEdge = 0xff7d5841;
inline constexpr juce::uint32 knobRimLight = 0xff5c5550;
inline constexpr juce::uint32 knobRimDark = 0xff1e1b19;
inline constexpr juce::uint32 knobRimEdge = 0xff9c8574;
inline constexpr juce::uint32 heroTick = 0xffff944d;
inline constexpr juce::uint32 arcUnlit = 0xff594235;
inline constexpr juce::uint32 knobGroove = 0xff1a100c;
inline constexpr juce::uint32 knobSkirt = 0xff141110;
inline constexpr juce::uint32 knobSkirtEdge = 0xff5e4332;
inline constexpr juce::uint32 capLight = 0xffd8a47f;
inline constexpr juce::uint32 capMiddle = 0xff8c5d41;
// The cap shades run from light to dark with red at 216, 140 and 71; capHighlight lies above that
// range and capShadow below it.
inline constexpr juce::uint32 capDark = 0xff472b1c;
inline constexpr juce::uint32 capHighlight = 0xffeecbb0;
inline constexpr juce::uint32 capShadow = 0xff24120a;
inline constexpr juce::uint32 pointerShadow = 0xff0b0807;
inline constexpr juce::uint32 pointer = 0xffffeedd;
inline constexpr juce::uint32 windowBackground = 0xff101318;
inline constexpr juce::uint32 labelText = 0xffe8d8c8;
inline constexpr juce::uint32 editorFill = 0xff0a0807;
inline constexpr juce::uint32 editorText = 0xfff0decb;
inline constexpr juce::uint32 editorOutline = 0xff4a3325;
inline constexpr juce::uint32 toggleGlow = 0xffff501e;
inline constexpr juce::uint32 toggleTop = 0xff7a2814;
inline constexpr juce::uint32 toggleBottom = 0xff381108;
inline constexpr juce::uint32 togglePressedTop = 0xff5c1d0e;
// Both pressed shades are darker than their unpressed partners, with red at about three quarters:
// 92 against 122 at the top, 41 against 56 at the bottom. Adjust all four together to keep the
// pressed state distinct.
inline constexpr juce::uint32 togglePressedBottom = 0xff290b05;
inline constexpr juce::uint32 toggleEdge = 0xffff7638;
inline constexpr juce::uint32 toggleHighlight = 0xffffb58a;
inline constexpr juce::uint32 buttonTop = 0xff292f36;
inline constexpr juce::uint32 buttonBottom = 0xff161a1f;
inline constexpr juce::uint32 buttonTextOn = 0xfffff4ea;
// A cooler, dimmer grey than the warm near-white of buttonTextOn, so the two states differ in
// brightness and tint.
inline constexpr juce::uint32 buttonTextOff = 0xffd0d6dc;
inline constexpr juce::uint32 sliderHover = 0xffc8743a;
} // namespace tesk::ui::palette
