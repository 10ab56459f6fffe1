// libFuzzer target: any bytes as a host session block.

#include "FuzzChecks.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    tesk::fuzz::useDesktopLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    tesk::fuzz::checkResult (tesk::state::StateCodec::decodeBinary (data, (int) std::min<std::size_t> (size, 1 << 24)));
    return 0;
}
