#pragma once

#include "tests/support/LoadingFixture.h"

#include <cstdlib>
#include <optional>

namespace velmarin::test
{

/** Points the standard plug-in folders at a fresh tree: VST_PATH names one VST folder, HOME
    gives ~/.vst3. JUCE's fixed VST3 folders (/usr/lib/vst3, /usr/local/lib/vst3) stay in the
    list and may add plug-ins of their own, which sort after the tree's.
*/
class PluginFolders
{
public:
    PluginFolders()
    {
        root.createDirectory();
        vstFolder.createDirectory();
        vst3Folder.createDirectory();
        setVariable ("HOME", home.getFullPathName());
        setVariable ("VST_PATH", vstFolder.getFullPathName());
    }

    ~PluginFolders()
    {
        for (const auto& [name, value] : savedVariables)
        {
            if (value.has_value())
                ::setenv (name.toRawUTF8(), value->toRawUTF8(), 1);
            else
                ::unsetenv (name.toRawUTF8());
        }

        root.deleteRecursively();
    }

    /** An empty file standing for a VST plug-in. */
    juce::String addVst (const juce::String& fileName)
    {
        const auto file = vstFolder.getChildFile (fileName);
        file.create();
        return file.getFullPathName();
    }

    /** A VST plug-in file under another name that is the example plug-in's. */
    juce::String addVstAlias (const juce::String& fileName, const juce::String& exampleName)
    {
        const auto file = vstFolder.getChildFile (fileName);
        juce::File (LoadingFixture::vst2 (exampleName)).createSymbolicLink (file, true);
        return file.getFullPathName();
    }

    /** An empty bundle standing for a VST3 plug-in. */
    juce::String addVst3 (const juce::String& bundleName)
    {
        const auto bundle = vst3Folder.getChildFile (bundleName);
        bundle.createDirectory();
        return bundle.getFullPathName();
    }

    /** A bundle under another name whose module is the fixture plug-in's. */
    juce::String addVst3Alias (const juce::String& bundleName, const juce::String& fixtureName)
    {
        const juce::File fixture (LoadingFixture::vst3 (fixtureName));
        const auto fixtureModule = fixture.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so").getFirst();
        const auto bundle = vst3Folder.getChildFile (bundleName + ".vst3");
        const auto moduleFolder = bundle.getChildFile ("Contents").getChildFile (fixtureModule.getParentDirectory().getFileName());
        moduleFolder.createDirectory();
        fixtureModule.createSymbolicLink (moduleFolder.getChildFile (bundleName + ".so"), true);
        return bundle.getFullPathName();
    }

    const juce::File& getVstFolder() const noexcept     { return vstFolder; }
    const juce::File& getVst3Folder() const noexcept    { return vst3Folder; }

private:
    void setVariable (const juce::String& name, const juce::String& value)
    {
        const auto* previous = std::getenv (name.toRawUTF8());
        savedVariables.push_back ({ name, previous != nullptr ? std::optional<juce::String> (previous) : std::nullopt });
        ::setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velmarin-plugin-folders", {}, false);
    const juce::File vstFolder = root.getChildFile ("vst");
    const juce::File home = root.getChildFile ("home");
    const juce::File vst3Folder = home.getChildFile (".vst3");
    std::vector<std::pair<juce::String, std::optional<juce::String>>> savedVariables;
};

} // namespace velmarin::test
