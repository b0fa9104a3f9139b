/*
 * Lists plug-in files installed on the machine, by format, without opening any of them. foldersOf
 * picks a format's search folders, either from an environment variable or from the usual list.
 * entriesOf scans one folder with a test for that format, and findAll joins the results in VST3,
 * VST 2, LV2 order. A missing or unreadable folder adds nothing and raises no error.
 */
#include "InstalledPlugins.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velmarin::host
{

namespace fs = std::filesystem;

namespace
{
    bool hasExtension (const fs::path& path, const char* extension)
    {
        // Compares only the last extension, case included, so "x.vst3.bak" and "x.VST3" do not
        // pass.
        return path.extension() == extension;
    }

    // A folder's entries that pass, sorted, so that the list reads the same on every run.
    template <typename Predicate>
    std::vector<std::string> entriesOf (const std::string& folder, Predicate&& passes)
    {
        std::vector<std::string> found;
        std::error_code error;

        // A folder that is missing or unreadable sets error as the iterator is made, and a failure
        // while stepping ends the loop; either way the entries gathered so far are kept.
        for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
            if (passes (it->path()))
                found.push_back (it->path().string());

        std::sort (found.begin(), found.end());
        return found;
    }
}

std::vector<std::string> InstalledPlugins::foldersOf (const char* variable, const std::vector<std::string>& usualFolders)
{
    const auto* value = std::getenv (variable);

    // An unset variable keeps the usual folders, and so does one set to nothing.
    if (value == nullptr || *value == '\0')
        return usualFolders;

    std::vector<std::string> folders;
    std::string text (value);

    // Splits the text on colons and skips empty pieces. The colon position is clamped to size() so
    // that the last piece is taken and npos never reaches start. Example: ":/a::/b" gives "/a" and
    // "/b", and the loop ends with start at 8.
    for (std::size_t start = 0; start <= text.size();)
    {
        const auto colon = std::min (text.find (':', start), text.size());

        if (colon > start)
            folders.push_back (text.substr (start, colon - start));

        start = colon + 1;
    }

    return folders;
}

std::vector<std::string> InstalledPlugins::findAll (const std::string& homeFolder)
{
    std::vector<std::string> found;
    const auto add = [&found] (const std::vector<std::string>& more) { found.insert (found.end(), more.begin(), more.end()); };
    std::error_code error;

    // The shared error only turns a failed directory or file check into false for that entry;
    // nothing reads it afterwards.
    for (const auto& folder : foldersOf ("VST3_PATH", { homeFolder + "/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" }))
        add (entriesOf (folder, [&error] (const fs::path& p) { return hasExtension (p, ".vst3") && fs::is_directory (p, error); }));

    for (const auto& folder : foldersOf ("VST_PATH", { homeFolder + "/.vst", "/usr/lib/vst", "/usr/local/lib/vst" }))
        add (entriesOf (folder, [&error] (const fs::path& p) { return hasExtension (p, ".so") && fs::is_regular_file (p, error); }));

    // An LV2 bundle is a folder with a manifest.
    for (const auto& folder : foldersOf ("LV2_PATH", { homeFolder + "/.lv2", "/usr/local/lib/lv2", "/usr/lib/lv2" }))
        add (entriesOf (folder, [&error] (const fs::path& p) { return fs::is_regular_file (p / "manifest.ttl", error); }));

    return found;
}

} // namespace velmarin::host
