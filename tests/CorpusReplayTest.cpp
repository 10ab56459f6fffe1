// Replays the fuzzing corpus (seeds and anything the fuzzers kept) through
// both decoders with the fuzzers' own checks: nothing crashes, and the seeds
// named "valid-" are accepted.

#include "fuzz/FuzzChecks.h"

#include <gtest/gtest.h>

namespace
{
juce::File corpus (const char* kind)
{
    return juce::File (OVIK_FUZZ_CORPUS_DIR).getChildFile (kind);
}

void replay (const char* kind, const std::function<tesk::state::DecodeResult (const juce::MemoryBlock&)>& decode)
{
    const auto files = corpus (kind).findChildFiles (juce::File::findFiles, false, "*");
    ASSERT_GE (files.size(), 5) << corpus (kind).getFullPathName();
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto result = decode (bytes);
        tesk::fuzz::checkResult (result);
        const auto name = file.getFileName();
        const bool accepted = result.status == tesk::state::DecodeStatus::Ok;
        EXPECT_TRUE (accepted || ! name.startsWith ("valid-")) << name;
        EXPECT_TRUE (! accepted || ! name.startsWith ("broken-")) << name;
    }
}
} // namespace

TEST (FuzzCorpus, BinaryBlocksReplay)
{
    replay ("binary", [] (const juce::MemoryBlock& b) { return tesk::state::StateCodec::decodeBinary (b.getData(), (int) b.getSize()); });
}

TEST (FuzzCorpus, PresetTextsReplay)
{
    replay ("xml", [] (const juce::MemoryBlock& b)
    {
        return tesk::state::StateCodec::decodeXmlText (tesk::state::StateCodec::textFromBytes (b.getData(), b.getSize()));
    });
}
