#pragma once

namespace tesk::tools
{
/** Without a window manager the X server answers some of JUCE's requests with
    errors (atoms a desktop would have made) that only a JUCEApplication would
    silence; a host, or a test showing a window, must not die of them. libX11
    is loaded at run time, as JUCE does. */
void installLenientXErrorHandler();
} // namespace tesk::tools
