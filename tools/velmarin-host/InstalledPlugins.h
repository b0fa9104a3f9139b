#pragma once

#include <string>
#include <vector>

namespace velmarin::host
{

/** The plug-in files installed where Linux hosts look for them, without opening any: VST3
    bundles, VST 2 libraries and LV2 bundles, each format's folders in their order. VST3_PATH,
    VST_PATH and LV2_PATH (folders separated by colons) replace a format's usual folders, as
    they do for other hosts.
*/
class InstalledPlugins final
{
public:
    /** Every installed file, VST3 first, then VST 2, then LV2; each folder's sorted by name. */
    static std::vector<std::string> findAll (const std::string& homeFolder);

    /** The folders of one format: the variable's when it is set, else the usual ones. */
    static std::vector<std::string> foldersOf (const char* variable, const std::vector<std::string>& usualFolders);
};

} // namespace velmarin::host
