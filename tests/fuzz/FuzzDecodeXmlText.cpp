// libFuzzer target: any bytes as the text of a user preset file.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) std::min<std::size_t> (size, 1 << 24));
    tesk::fuzz::checkResult (tesk::state::StateCodec::decodeXmlText (text));
    return 0;
}
