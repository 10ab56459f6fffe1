// libFuzzer target: any bytes as the text of a user preset file, read the way
// the preset store reads a file.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tesk::fuzz::useDesktopLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = tesk::state::StateCodec::textFromBytes (data, std::min<std::size_t> (size, 1 << 24));
    tesk::fuzz::checkResult (tesk::state::StateCodec::decodeXmlText (text));
    return 0;
}
