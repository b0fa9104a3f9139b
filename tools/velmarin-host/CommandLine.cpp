/*
 * Turns the tool's argument list into an Options value and produces the help text. parse first
 * resets the options and fills in the plug-in paths under the given home folder. It then reads the
 * arguments left to right, storing each value and checking numbers against their ranges. Only
 * after the loop does it check that the options fit the chosen mode. Any failure leaves one
 * sentence in errorMessage and returns false. getUsage splices the plug-in check's time limit into
 * the middle of the help text.
 */
#include "CommandLine.h"

#include "chain/PluginCheckRules.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace velmarin::host
{

namespace
{
    constexpr const char* usage =
        "Usage: velmarin-host [--out FILE.wav] [--list-parameters] [--save-state FILE] [options]\n"
        "       velmarin-host --info [PLUGIN.vst3]\n"
        "       velmarin-host --list-plugins\n"
        "\n"
        "Loads Velmarin the way a DAW does, fills its chain with a MIDI plug-in and a synth, saves\n"
        "and reopens the chain as a project would, and plays a MIDI phrase through it.\n"
        "\n"
        "What to do (any combination, at least one):\n"
        "  --out FILE.wav        render the phrase through the chain into a stereo WAV file,\n"
        "                        or a FLAC file when the name ends in .flac\n"
        "  --list-parameters     print the parameters the host sees, one a line: the edit\n"
        "                        controller's index, the parameter ID and the title, tab-separated\n"
        "  --save-state FILE     write the chain's state as a DAW stores it in a project\n"
        "\n"
        "The chain:\n"
        "  --plugin PATH         Velmarin itself (default: ~/.vst3/Velmarin.vst3)\n"
        "  --midi PATH           the MIDI plug-in (default: ~/.vst3/ExampleArpeggiator.vst3)\n"
        "  --synth PATH          the synth plug-in (default: ~/.vst3/ExampleSynth.vst3)\n"
        "  --midi-name NAME      which plug-in of the --midi file, when it holds several\n"
        "  --synth-name NAME     which plug-in of the --synth file, when it holds several\n"
        "                        (default: the file's first plug-in that fits the slot;\n"
        "                        --info FILE lists them)\n"
        "                        Both take VST 2 plug-ins (.so), VST3 bundles (.vst3), LV2\n"
        "                        bundles (folders) and LV2 plug-ins by URI.\n"
        "  --load-state FILE     restore a chain saved with --save-state instead; a plug-in of\n"
        "                        it that does not load is named in a warning, and the chain\n"
        "                        plays without it and keeps it, as a DAW does\n"
        "\n"
        "The render:\n"
        "  --midi-file FILE.mid  play a standard MIDI file (format 0 or 1) instead of the\n"
        "                        built-in phrase, two held chords of two seconds each\n"
        "  --seconds S           length of the render (default: the phrase and one second more)\n"
        "  --rate HZ             sample rate, 8000 to 384000 (default: 48000)\n"
        "  --block N             samples per process call, 1 to 8192 (default: 512)\n"
        "  --bits 32|16          32-bit float (default) or 16-bit PCM samples; FLAC holds\n"
        "                        24 bits for 32\n"
        "\n"
        "  --info [PLUGIN.vst3]  print a plug-in's identity, buses and parameter count\n"
        "                        (default: the --plugin path); for any other plug-in file,\n"
        "                        also each plug-in it holds and the slots that plug-in fits\n"
        "  --list-plugins        list the installed plug-ins that fit each slot, with what to\n"
        "                        give --midi or --synth for each; the folders are those of\n"
        "                        VST3_PATH, VST_PATH and LV2_PATH when set, else ~/.vst3,\n"
        "                        /usr/lib/vst3, /usr/local/lib/vst3, ~/.vst, /usr/lib/vst,\n"
        "                        /usr/local/lib/vst, ~/.lv2, /usr/local/lib/lv2, /usr/lib/lv2\n"
        "  --help                show this text\n"
        "\n"
        "Exit status:\n"
        "  0  done (also when a plug-in of a --load-state chain did not load; see above)\n"
        "  1  failed, and one line on standard error says why (a plug-in given with --midi\n"
        "     or --synth or Velmarin itself did not load, a file could not be read or written)\n"
        "  2  the command line is wrong\n"
        "  3  no plug-in of the --load-state chain loaded, so nothing was played or listed;\n"
        "     --save-state still writes the chain\n"
        "\n"
        "Each plug-in file is opened first by Velmarin's plug-in check, in a process of its own:\n"
        "a file that crashes, hangs for ";

    // The check's time limit goes between the two parts.
    constexpr const char* usageAfterTimeLimit =
        " seconds or ends the process while it is opened is\n"
        "named in one line (status 1, or a warning in a --load-state chain) instead of taking\n"
        "the tool down.\n";

    // Accepts text only when strtod consumes all of it without a range error and the result is
    // finite, so "12abc", "1e999", "inf" and "nan" are all rejected.
    bool parseNumber (const std::string& text, double& value)
    {
        if (text.empty())
            return false;

        char* end = nullptr;
        // errno is cleared first because strtod only sets it on failure, and a value left by an
        // earlier call would otherwise reject a good number.
        errno = 0;
        value = std::strtod (text.c_str(), &end);
        return end == text.c_str() + text.size() && errno == 0 && std::isfinite (value);
    }

    bool parseWholeNumber (const std::string& text, double minimum, double maximum, double& value)
    {
        // A whole number means no fractional part after parsing, so "48000.0" and "4.8e4" both
        // pass as 48000, while "44100.5" fails.
        return parseNumber (text, value) && value == std::floor (value) && value >= minimum && value <= maximum;
    }
}

bool CommandLine::parse (const std::vector<std::string>& arguments, const std::string& homeFolder,
                         Options& options, std::string& errorMessage)
{
    // Starting from a fresh Options means no value from an earlier parse survives; the three
    // default paths are then placed under homeFolder.
    options = {};
    options.velmarinPlugin = homeFolder + "/.vst3/Velmarin.vst3";
    options.midiPlugin = homeFolder + "/.vst3/ExampleArpeggiator.vst3";
    options.synthPlugin = homeFolder + "/.vst3/ExampleSynth.vst3";

    std::optional<std::string> infoPath;
    // Set by --list-parameters and by every value option other than --plugin. After the loop, it
    // causes such options to be rejected alongside --info or --list-plugins.
    bool anyChainOption = false;

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        // Returns at once, so arguments after --help are not looked at, even unknown ones; an
        // error in an earlier argument has already ended the parse.
        if (option == "--help")
        {
            options.mode = Mode::help;
            return true;
        }

        if (option == "--info")
        {
            options.mode = Mode::info;

            // The path is optional: the next argument is taken only when it does not start with
            // "--". So "--info --plugin X" leaves infoPath unset, and it later falls back to the
            // --plugin path.
            if (i + 1 < arguments.size() && arguments[i + 1].rfind ("--", 0) != 0)
                infoPath = arguments[++i];

            continue;
        }

        if (option == "--list-plugins")
        {
            // When --info and --list-plugins both appear, the later one sets the mode; with
            // --list-plugins last, a path given to --info makes the check after the loop fail.
            options.mode = Mode::listPlugins;
            continue;
        }

        if (option == "--list-parameters")
        {
            options.listParameters = true;
            anyChainOption = true;
            continue;
        }

        const auto takesValue = option == "--plugin" || option == "--midi" || option == "--synth" || option == "--out"
                             || option == "--midi-name" || option == "--synth-name"
                             || option == "--midi-file" || option == "--save-state" || option == "--load-state"
                             || option == "--seconds" || option == "--rate" || option == "--block" || option == "--bits";

        if (! takesValue)
        {
            errorMessage = "unknown option " + option + " (velmarin-host --help lists them)";
            return false;
        }

        if (i + 1 >= arguments.size())
        {
            errorMessage = option + " needs a value (velmarin-host --help explains it)";
            return false;
        }

        // The value is taken as it stands, so that "--rate -5" reports a bad rate, not an option.
        const auto& value = arguments[++i];
        // --plugin alone is allowed beside --info and --list-plugins; for --info it is the default
        // plug-in to describe.
        anyChainOption = anyChainOption || option != "--plugin";

        if (value.empty())
        {
            errorMessage = option + " needs a value, not an empty text";
            return false;
        }

        double number = 0.0;

        if (option == "--plugin")
            options.velmarinPlugin = value;
        else if (option == "--midi")
            options.midiPlugin = value;
        else if (option == "--synth")
            options.synthPlugin = value;
        else if (option == "--midi-name")
            options.midiPluginName = value;
        else if (option == "--synth-name")
            options.synthPluginName = value;
        else if (option == "--out")
            options.outputFile = value;
        else if (option == "--midi-file")
            options.midiFile = value;
        else if (option == "--save-state")
            options.saveStateFile = value;
        else if (option == "--load-state")
            options.loadStateFile = value;
        else if (option == "--seconds")
        {
            // Unlike --rate and --block, a fractional length is accepted: "2.5" gives two and a
            // half seconds.
            if (! parseNumber (value, number) || number < 0.001 || number > 3600.0)
            {
                errorMessage = "--seconds takes a length from 0.001 to 3600 seconds, not \"" + value + "\"";
                return false;
            }

            options.seconds = number;
        }
        else if (option == "--rate")
        {
            if (! parseWholeNumber (value, 8000.0, 384000.0, number))
            {
                errorMessage = "--rate takes a whole number of hertz from 8000 to 384000, not \"" + value + "\"";
                return false;
            }

            options.sampleRate = number;
        }
        else if (option == "--block")
        {
            if (! parseWholeNumber (value, 1.0, 8192.0, number))
            {
                errorMessage = "--block takes a whole number of samples from 1 to 8192, not \"" + value + "\"";
                return false;
            }

            options.blockSize = (int) number;
        }
        else if (value == "32" || value == "16")
        {
            options.sampleFormat = value == "32" ? AudioFileWriter::SampleFormat::float32 : AudioFileWriter::SampleFormat::pcm16;
        }
        else
        {
            errorMessage = "--bits takes 32 (float) or 16 (PCM), not \"" + value + "\"";
            return false;
        }

        // Any of the four options counts, even --midi-name alone, so that --load-state can reject
        // them after the loop.
        options.pluginsGiven = options.pluginsGiven || option == "--midi" || option == "--synth"
                            || option == "--midi-name" || option == "--synth-name";
    }

    // The mode checks run before the nothing-to-do check, so --info and --list-plugins need no
    // --out, --list-parameters or --save-state.
    if (options.mode == Mode::listPlugins)
    {
        if (anyChainOption || infoPath.has_value())
        {
            errorMessage = "--list-plugins takes no other options than --plugin";
            return false;
        }

        return true;
    }

    if (options.mode == Mode::info)
    {
        if (anyChainOption)
        {
            errorMessage = "--info takes no other options than --plugin";
            return false;
        }

        // Without a path of its own, --info describes the Velmarin plug-in, whether the default
        // one or the one given with --plugin.
        options.infoPlugin = infoPath.value_or (options.velmarinPlugin);

        return true;
    }

    // In the remaining mode at least one of the three outputs must be asked for; --list-parameters
    // counts even without --out.
    if (options.outputFile.empty() && ! options.listParameters && options.saveStateFile.empty())
    {
        errorMessage = "nothing to do: give --out FILE.wav, --list-parameters or --save-state FILE (velmarin-host --help explains them)";
        return false;
    }

    // The saved state supplies the plug-ins, so giving --midi, --synth or their names together
    // with --load-state is an error.
    if (! options.loadStateFile.empty() && options.pluginsGiven)
    {
        errorMessage = "--load-state takes the plug-ins from the saved state; leave out --midi, --synth and their names";
        return false;
    }

    return true;
}

std::string CommandLine::getUsage()
{
    // PluginCheckRules::timeLimitSeconds is turned into decimal text and placed between the two
    // literals, so the help text quotes that same constant.
    return usage + std::to_string (PluginCheckRules::timeLimitSeconds) + usageAfterTimeLimit;
}

} // namespace velmarin::host
