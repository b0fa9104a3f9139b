#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmarin::test
{

/** Plug-in files that take down the process that opens them, for the tables that show that
    Velmarin's host survives them. Free of JUCE, for every kind of test process.
*/
struct BadPluginFile
{
    enum class Fate { crashes, hangs, exits };

    const char* name;
    std::string (*makePath) (const std::filesystem::path& folder);
    Fate fate;
};

/** What an interrupted copy or a full disk leaves of a real Debian VST 2 synth: its first 64 KiB,
    under the synth's own name.
*/
inline std::string makeTruncatedDebianSynth (const std::filesystem::path& folder)
{
    const std::filesystem::path original ("/usr/lib/vst/Nekobi-vst.so");
    std::ifstream in (original, std::ios::binary);
    std::vector<char> bytes (64 * 1024);
    in.read (bytes.data(), (std::streamsize) bytes.size());
    bytes.resize ((size_t) in.gcount());

    const auto copy = folder / original.filename();
    std::ofstream (copy, std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
    return copy.string();
}

inline std::vector<BadPluginFile> badPluginFiles()
{
    using Fate = BadPluginFile::Fate;
    return {
        { "truncatedDebianVst2Synth", makeTruncatedDebianSynth, Fate::crashes },
        { "vst3CrashingInEntryPoint", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/vst3/CrashesInEntry.vst3"); }, Fate::crashes },
        { "vst2CrashingInEntryPoint", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/vst/CrashesInEntry.so"); }, Fate::crashes },
        { "crashingWhenCreated", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/vst3/CrashesWhenCreated.vst3"); }, Fate::crashes },
        { "hangingWhenCreated", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/vst3/HangsWhenCreated.vst3"); }, Fate::hangs },
        { "exitingWhenCreated", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/vst3/ExitsWhenCreated.vst3"); }, Fate::exits },
        { "lv2CrashingWhenCreated", [] (const std::filesystem::path&) { return std::string (VELMARIN_PLUGINS_DIR "/lv2/CrashesWhenCreatedLv2.lv2"); }, Fate::crashes },
    };
}

} // namespace velmarin::test
