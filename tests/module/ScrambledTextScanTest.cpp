/*
 * Scans the product source folders for texts passed to VELMARIN_TEXT and checks that none of them
 * appears as plain bytes in the built module. It skips short texts, the client's identity strings
 * and anything the JUCE library already contains. A second test lists the module's defined dynamic
 * symbols with nm and requires exactly the three VST3 entry points. The helpers only read files:
 * textsOfOurSources collects the unescaped literals, load reads a whole binary and contains does a
 * byte search.
 */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <regex>
#include <set>

namespace velmarin::test
{
namespace
{
    // Only these folders under VELMARIN_SOURCE_DIR are scanned, recursively, for .cpp and .h
    // files.
    const char* const productFolders[] = { "processor", "chain", "editor", "panels", "resources" };

    // What the plug-in client itself reports to hosts stays plain by design.
    const std::set<juce::String> clientIdentity { "Velmarin", "Corvanta", "Instrument|Synth" };

    std::set<juce::String> textsOfOurSources()
    {
        std::set<juce::String> texts;
        // Captures the body of a VELMARIN_TEXT call whose argument is a single string literal,
        // with optional whitespace around it and escaped characters such as \" allowed inside.
        const std::regex literal (R"re(VELMARIN_TEXT\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
        const juce::File sourceRoot (VELMARIN_SOURCE_DIR);

        for (auto* folder : productFolders)
        {
            for (const auto& file : sourceRoot.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
            {
                const auto source = file.loadFileAsString().toStdString();

                // Only \" and \n are turned back into a quote and a newline before insertion; the
                // set keeps one copy of a text used in several places.
                for (std::sregex_iterator it (source.begin(), source.end(), literal), end; it != end; ++it)
                    texts.insert (juce::String ((*it)[1].str()).replace ("\\\"", "\"").replace ("\\n", "\n"));
            }
        }

        return texts;
    }

    // Searches for the text's UTF-8 bytes; texts under four characters never get here, so the
    // needle is never empty.
    bool contains (const juce::MemoryBlock& haystack, const juce::String& text)
    {
        const auto needle = text.toStdString();
        const auto* begin = static_cast<const char*> (haystack.getData());
        const auto* end = begin + haystack.getSize();
        return std::search (begin, end, needle.begin(), needle.end()) != end;
    }

    // A file that can't be read fails the current test but still returns an empty block, which is
    // why the module's size is asserted by the caller.
    juce::MemoryBlock load (const char* path)
    {
        juce::MemoryBlock block;
        EXPECT_TRUE (juce::File (path).loadFileAsData (block)) << path;
        return block;
    }
}

// Our literal texts live scrambled in the module. A text that JUCE itself contains ("MIDI",
// "Input") is found in the module anyway and says nothing about us, so those are left out.
TEST (ScrambledTexts, NoTextOfOursAppearsPlainInTheModule)
{
    const auto texts = textsOfOurSources();
    // Together with the known text columnMode, this shows the regex and folder list still find
    // real sources, so the check below can't pass on an empty set.
    ASSERT_GT (texts.size(), 3u) << "the source scan found no texts: has VELMARIN_TEXT been renamed?";
    ASSERT_EQ (texts.count ("columnMode"), 1u);

    const auto module = load (VELMARIN_MODULE_FILE);
    const auto juceLibrary = load (VELMARIN_JUCE_LIBRARY);
    ASSERT_GT (module.getSize(), 0u);

    // Counts texts actually compared, so the test fails if the filters leave too few to mean
    // anything.
    int checked = 0;

    for (const auto& text : texts)
    {
        // Skips texts under four characters, the identity strings reported to hosts, and any text
        // the JUCE library itself contains.
        if (text.length() < 4 || clientIdentity.count (text) > 0 || contains (juceLibrary, text))
            continue;

        ++checked;
        EXPECT_FALSE (contains (module, text)) << "plain in the module: \"" << text << "\"";
    }

    EXPECT_GT (checked, 3);
}

TEST (ScrambledTexts, ModuleExportsOnlyTheVst3EntryPoints)
{
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", VELMARIN_MODULE_FILE }));
    // Each nm line ends with the symbol name after its last space, so only that part is kept; sort
    // (false) is case-sensitive before the exact comparison.
    auto symbols = juce::StringArray::fromLines (nm.readAllProcessOutput().trim());

    for (auto& line : symbols)
        line = line.fromLastOccurrenceOf (" ", false, false);

    symbols.sort (false);
    EXPECT_EQ (symbols, (juce::StringArray { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));
}

} // namespace velmarin::test
