#pragma once

#include "AudioFileWriter.h"

#include <optional>
#include <string>
#include <vector>

namespace velmarin::host
{

/** The tool's options, read from its arguments. Values are checked here, so that a wrong
    number or a missing value is reported before any plug-in is loaded.
*/
class CommandLine final
{
public:
    enum class Mode
    {
        help,
        info,
        listPlugins,
        chain
    };

    struct Options
    {
        Mode mode = Mode::chain;
        std::string velmarinPlugin;
        std::string midiPlugin;
        std::string synthPlugin;

        /** Which plug-in of the file, for a file that holds several; empty for the first that fits. */
        std::string midiPluginName;
        std::string synthPluginName;

        /** The file --info describes. */
        std::string infoPlugin;
        bool pluginsGiven = false;
        std::string outputFile;
        std::string midiFile;
        std::string saveStateFile;
        std::string loadStateFile;
        bool listParameters = false;
        std::optional<double> seconds;
        double sampleRate = 48000.0;
        int blockSize = 512;
        AudioFileWriter::SampleFormat sampleFormat = AudioFileWriter::SampleFormat::float32;
    };

    /** Fills options from the arguments (without the program name); plug-in paths not given
        default to the bundles in homeFolder/.vst3. False with a one-line errorMessage for
        anything it cannot take.
    */
    static bool parse (const std::vector<std::string>& arguments, const std::string& homeFolder,
                       Options& options, std::string& errorMessage);

    /** The text of --help. */
    static std::string getUsage();
};

} // namespace velmarin::host
