/*
 * Entry point of the command-line host. After parsing the arguments it does one of four things:
 * prints usage, describes one plug-in file, lists installed plug-ins by the slot they fit, or
 * builds a Velmarin chain, then saves its state and renders audio when asked. Each path that
 * touches another plug-in file first loads the Velmarin bundle and asks it for its checker, so
 * that the checker opens that file before this process does. Errors go through fail, whose return
 * value main passes on as the exit status.
 */
#include "ChainStateBlock.h"
#include "CommandLine.h"
#include "DesktopErrorHandler.h"
#include "InstalledPlugins.h"
#include "PhraseRenderer.h"
#include "PluginReport.h"
#include "SlotPluginCheck.h"
#include "StandardMidiFile.h"
#include "VelmarinChain.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>

namespace
{
    using namespace velmarin::host;

    // The statuses --help documents.
    constexpr int exitFailure = 1;
    // Returned when the arguments cannot be parsed.
    constexpr int exitUsage = 2;
    // Returned when a chain opened but neither slot loaded, so there is nothing to render.
    constexpr int exitNothingPlayable = 3;

    // Returns status so that callers can write "return fail (...)".
    int fail (const std::string& message, int status = exitFailure)
    {
        // The dynamic loader holds on to its last error message until it is asked once more;
        // asking releases it, so that a failed plug-in load leaves nothing allocated behind.
        dlerror();

        std::cerr << "velmarin-host: " << message << '\n';
        return status;
    }

    // Velmarin keeps the paths of its plug-ins in the project exactly as given, and a project
    // is opened from anywhere, so only absolute paths go into the chain.
    std::string absolutePath (const std::string& path)
    {
        // An LV2 plug-in's URI names it wherever it is installed.
        if (SlotPluginCheck::isPluginUri (path))
            return path;

        // absolute resolves the path against the current folder, and lexically_normal drops "."
        // and ".." without touching the filesystem, so a path that does not exist still resolves.
        auto result = std::filesystem::absolute (path).lexically_normal();

        // A trailing slash, as in "/a/x.vst3/", leaves an empty filename; its parent_path is
        // "/a/x.vst3", so both spellings come out the same. The root "/" has no relative path and
        // is kept.
        if (! result.has_filename() && result.has_relative_path())
            result = result.parent_path();

        return result.string();
    }

    bool readFile (const std::string& path, std::vector<std::uint8_t>& bytes, std::string& errorMessage)
    {
        std::ifstream file (path, std::ios::binary);

        if (! file)
        {
            errorMessage = "cannot read the state file " + path;
            return false;
        }

        // Reads the whole file as raw bytes; an empty file gives an empty vector and success.
        bytes.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
        return true;
    }

    bool writeFile (const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& errorMessage)
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);
        file.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
        file.close();

        // Checked after close so that a failure while flushing the last bytes is caught too, as is
        // a file that never opened.
        if (file.fail())
        {
            errorMessage = "cannot write the state file " + path;
            return false;
        }

        return true;
    }

    std::string describePeak (float peak)
    {
        // Silence has no finite decibel value, so it is named instead. For example, a peak of 0.5
        // prints as -6.0 dBFS and a peak of 1.0 as 0.0 dBFS.
        if (peak <= 0.0f)
            return "silent";

        std::ostringstream text;
        text << "peak " << std::fixed << std::setprecision (1) << 20.0 * std::log10 ((double) peak) << " dBFS";
        return text.str();
    }

    // Another plug-in file than Velmarin: each plug-in it holds and the slots it fits, after
    // Velmarin's checker has opened the file safely.
    int listPlugins (const std::string& path, const std::string& velmarinBundle)
    {
        std::string error;
        // Velmarin is loaded first because its checker, not this process, opens the file being
        // listed.
        const auto velmarin = VelmarinChain::loadVelmarin (absolutePath (velmarinBundle), error);

        if (velmarin == nullptr)
            return fail (error);

        std::vector<SlotPluginCheck::Listed> listed;

        // A problem means the checker could not open or list the file; nothing then goes to
        // standard output.
        if (const auto problem = SlotPluginCheck::listPlugins (absolutePath (path), VelmarinChain::findPluginCheck (*velmarin), listed))
            return fail (path + " did not load: " + problem->reason);

        std::cout << "Plug-in file: " << absolutePath (path) << '\n';

        for (const auto& plugin : listed)
        {
            // An LV2 plug-in's choice is its URI, shown in angle brackets after its name.
            std::cout << "Plug-in:      " << plugin.name << (SlotPluginCheck::isPluginUri (plugin.choice) ? " <" + plugin.choice + ">" : std::string()) << ": ";

            if (plugin.fitsMidiSlot && plugin.fitsSynthSlot)
                std::cout << "fits the MIDI slot and the synth slot\n";
            else if (plugin.fitsMidiSlot)
                std::cout << "fits the MIDI slot\n";
            else if (plugin.fitsSynthSlot)
                std::cout << "fits the synth slot\n";
            else
                std::cout << "fits neither slot (" << plugin.whyNeither << ")\n";
        }

        return 0;
    }

    int showInfo (const std::string& bundle, const std::string& velmarinBundle)
    {
        // Any file other than Velmarin, told apart by absolute path and by stem, is listed through
        // the checker; only Velmarin itself is opened in this process.
        if (absolutePath (bundle) != absolutePath (velmarinBundle) && std::filesystem::path (bundle).stem() != "Velmarin")
            return listPlugins (bundle, velmarinBundle);

        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (bundle, error);

        if (module == nullptr)
            return fail (error);

        // Velmarin is made from its first audio-module class, and that instance supplies the bus
        // and parameter report.
        auto plugin = Vst3Plugin::create (module, Vst3Plugin::firstAudioModuleClass, error);

        if (plugin == nullptr)
            return fail (error);

        PluginReport::writeIdentity (std::cout, *module);
        PluginReport::writeBuses (std::cout, *plugin);
        PluginReport::writeParameterCount (std::cout, *plugin);
        return 0;
    }

    // What to give --midi or --synth for one plug-in: an LV2 plug-in's URI, else its file, with
    // the plug-in's name when the file holds several.
    std::string argumentsFor (const std::string& path, const SlotPluginCheck::Listed& plugin, const char* nameOption)
    {
        if (SlotPluginCheck::isPluginUri (plugin.choice))
            return plugin.choice;

        // Example: file "/p/multi.so" with choice "Arp" and "--midi-name" gives /p/multi.so
        // --midi-name "Arp". An empty choice gives the path alone.
        return plugin.choice.empty() ? path : path + " " + nameOption + " \"" + plugin.choice + "\"";
    }

    // Each installed plug-in file goes through Velmarin's checker, as --info does, so that one
    // that crashes or hangs is named instead of taking this tool down.
    int listInstalledPlugins (const std::string& velmarinBundle, const std::string& homeFolder)
    {
        std::string error;
        const auto velmarin = VelmarinChain::loadVelmarin (absolutePath (velmarinBundle), error);

        if (velmarin == nullptr)
            return fail (error);

        // Looked up once and reused for every installed file.
        const auto checker = VelmarinChain::findPluginCheck (*velmarin);
        std::vector<std::string> forMidi, forSynth, leftOut;

        for (const auto& path : InstalledPlugins::findAll (homeFolder))
        {
            std::error_code sameError;

            // Skips Velmarin's own bundle by stem or by equivalent. equivalent returns false and
            // sets sameError when a path does not exist, so the comparison then skips nothing.
            if (std::filesystem::path (path).stem() == "Velmarin" || std::filesystem::equivalent (path, absolutePath (velmarinBundle), sameError))
                continue;

            std::vector<SlotPluginCheck::Listed> listed;

            // A file the checker cannot list goes under "Left out" with its reason, and the scan
            // goes on.
            if (const auto problem = SlotPluginCheck::listPlugins (path, checker, listed))
            {
                leftOut.push_back ("  " + path + ": " + problem->reason);
                continue;
            }

            for (const auto& plugin : listed)
            {
                // As in Velmarin's menus: an LV2 instrument may send MIDI, but only its class
                // says so before it is made, and the MIDI-plug-in class is the one listed.
                const auto isLv2Instrument = SlotPluginCheck::isPluginUri (plugin.choice) && plugin.fitsSynthSlot;

                if (plugin.fitsMidiSlot && ! isLv2Instrument)
                    forMidi.push_back ("  " + plugin.name + "\t" + argumentsFor (path, plugin, "--midi-name"));

                // A plug-in that fits both slots goes in both lists, except an LV2 instrument,
                // which goes in the synth list only.
                if (plugin.fitsSynthSlot)
                    forSynth.push_back ("  " + plugin.name + "\t" + argumentsFor (path, plugin, "--synth-name"));
            }
        }

        // A heading is printed even when its list is empty, followed by "(none)", so both slot
        // sections always appear.
        const auto print = [] (const char* heading, const std::vector<std::string>& lines)
        {
            std::cout << heading << '\n';

            for (const auto& line : lines)
                std::cout << line << '\n';

            if (lines.empty())
                std::cout << "  (none)\n";
        };

        print ("For the MIDI slot (--midi):", forMidi);
        print ("For the synth slot (--synth):", forSynth);

        // The left-out section appears only when something was left out.
        if (! leftOut.empty())
            print ("Left out, as Velmarin's checker found them:", leftOut);

        return 0;
    }

    int render (VelmarinChain& chain, const MidiPhrase& phrase, const CommandLine::Options& options, std::ostream& summary)
    {
        // Without a given length, the render lasts until the phrase's last event plus one second.
        // The demo chords end at 4 s, so they render for 5 s.
        const auto seconds = options.seconds.value_or (phrase.getLengthInSeconds() + 1.0);
        // At least one frame, so that a zero or negative length still asks for a file of one
        // frame. Example: 5 s at 48000 Hz gives 240000 frames.
        const auto numFrames = (std::uint64_t) std::max (1LL, std::llround (seconds * options.sampleRate));
        const auto& path = options.outputFile;
        std::string error;

        AudioFileWriter writer (options.sampleFormat, 2);

        // The writer is told the frame count before any audio is written.
        if (! writer.open (path, (std::uint32_t) options.sampleRate, numFrames, error))
            return fail (error);

        // Progress is drawn only when standard error is a terminal, so logs sent to a file get no
        // carriage-return lines.
        const auto showProgress = isatty (STDERR_FILENO) != 0;
        // No real percentage is 101, so the first call always prints.
        std::uint64_t shownPercent = 101;

        const auto progress = [&] (std::uint64_t done, std::uint64_t total)
        {
            // Integer division; the line is redrawn only when the whole percentage changes.
            const auto percent = done * 100 / total;

            if (showProgress && percent != shownPercent)
            {
                shownPercent = percent;
                std::cerr << "\rRendering " << path << ": " << percent << " %" << std::flush;
            }
        };

        float peak = 0.0f;
        // close runs only after a successful render, and its result counts too.
        const auto rendered = PhraseRenderer::render (chain.getPlugin(), phrase, numFrames, writer, progress, peak, error)
                           && writer.close (error);

        if (showProgress)
            std::cerr << "\r\033[K" << std::flush;

        if (! rendered)
        {
            // A failed render deletes the partly written file.
            std::remove (path.c_str());
            return fail (error);
        }

        // The duration comes from the frame count, so it shows the rounding done above.
        summary << "Audio:         " << path << ", " << std::fixed << std::setprecision (2) << (double) numFrames / options.sampleRate
                << " s at " << (int) options.sampleRate << " Hz, stereo "
                << AudioFileWriter::describe (options.sampleFormat, path)
                << ", " << describePeak (peak) << '\n';
        return 0;
    }

    int runChain (const CommandLine::Options& options)
    {
        std::string error;
        // The demo chords are used unless a MIDI file is given and read into phrase.
        auto phrase = MidiPhrase::createDemoChords();

        if (! options.midiFile.empty() && ! StandardMidiFile::read (options.midiFile, phrase, error))
            return fail (error);

        // When a state file is given, it replaces this block whole, so the plug-in options of the
        // command line then have no effect.
        auto state = ChainStateBlock::forPlugins (absolutePath (options.midiPlugin), absolutePath (options.synthPlugin),
                                                  options.midiPluginName, options.synthPluginName);
        const auto fromProject = ! options.loadStateFile.empty();

        if (fromProject)
        {
            std::vector<std::uint8_t> bytes;

            if (! readFile (options.loadStateFile, bytes, error))
                return fail (error);

            state = ChainStateBlock (std::move (bytes));

            // The framing is checked before any plug-in is loaded.
            if (const auto problem = state.findFramingProblem(); ! problem.empty())
                return fail ("the state file " + options.loadStateFile + " is not a saved Velmarin chain: " + problem);
        }

        // Each slot's state attributes for its file and its plug-in name. Both slots are read back
        // from the state, whether it came from a file or from the command line.
        const std::tuple<SlotPluginCheck::Slot, const char*, const char*> slots[] {
            { SlotPluginCheck::Slot::midi, ChainStateBlock::midiFile, ChainStateBlock::midiPlugin },
            { SlotPluginCheck::Slot::synth, ChainStateBlock::synthFile, ChainStateBlock::synthPlugin },
        };

        // Velmarin comes first: its checker opens the plug-ins before this process does.
        const auto bundle = absolutePath (options.velmarinPlugin);
        std::string checker;

        if (const auto velmarin = VelmarinChain::loadVelmarin (bundle, error))
            checker = VelmarinChain::findPluginCheck (*velmarin);
        else
            return fail (error);

        std::vector<SlotPluginCheck::Slot> slotsToFill;
        std::vector<std::string> warnings;
        std::string notLoaded;

        for (const auto& [slot, attribute, nameAttribute] : slots)
        {
            const auto path = state.getAttribute (attribute);
            const auto pluginName = state.getAttribute (nameAttribute).value_or ("");
            const auto what = SlotPluginCheck::describe (slot);

            // A slot without a plug-in path stops the run, whichever way the state was made.
            if (! path.has_value() || path->empty())
                return fail ("the state file " + options.loadStateFile + " names no " + what);

            // The checker probes the plug-in before the chain loads it.
            const auto problem = SlotPluginCheck::findProblem (*path, slot, checker, pluginName);

            if (! problem.has_value())
            {
                slotsToFill.push_back (slot);
                continue;
            }

            const auto failure = "the " + what + " " + *path + (pluginName.empty() ? "" : " (" + pluginName + ")")
                               + " did not load: " + problem->reason;

            // A plug-in the user names is wanted now; one a project names may come back later,
            // and a DAW opens the project without it.
            if (! fromProject)
                return fail (failure);

            // The failures are joined with "; " for the message used when nothing loads. The
            // warning's wording depends on whether the checker refused the plug-in.
            notLoaded += (notLoaded.empty() ? "" : "; ") + failure;
            warnings.push_back ("warning: " + failure
                                + (problem->refused ? "; the chain plays without it, and Velmarin drops it at the next save"
                                                    : "; the chain plays without it and keeps it for when it is back"));
        }

        // Only the slots in slotsToFill are loaded; the others stay named in the state.
        auto chain = VelmarinChain::open (bundle, state, slotsToFill, options.sampleRate, options.blockSize, error);

        if (chain == nullptr)
            return fail (error);

        std::vector<std::uint8_t> saved;

        // The state is saved before checking whether anything loaded, so a project whose plug-ins
        // are all missing can still be saved again.
        if (! options.saveStateFile.empty() && (! chain->save (saved, error) || ! writeFile (options.saveStateFile, saved, error)))
            return fail (error);

        // Both slots failed, which can only happen with a state file, since a failure from the
        // command line has already returned.
        if (slotsToFill.empty())
        {
            return fail ("nothing could be played: " + notLoaded
                         + (options.saveStateFile.empty() ? "" : "; the chain is saved in " + options.saveStateFile),
                         exitNothingPlayable);
        }

        const auto describeSlot = [&] (const char* attribute, SlotPluginCheck::Slot slot)
        {
            const auto loaded = std::find (slotsToFill.begin(), slotsToFill.end(), slot) != slotsToFill.end();
            const auto nameAttribute = slot == SlotPluginCheck::Slot::midi ? ChainStateBlock::midiPlugin : ChainStateBlock::synthPlugin;
            const auto name = state.getAttribute (nameAttribute);
            // Example: a synth at "/p/s.so" named "Pad" that did not load reads /p/s.so (Pad) (did
            // not load).
            return state.getAttribute (attribute).value_or ("") + (name.has_value() ? " (" + *name + ")" : "")
                 + (loaded ? "" : " (did not load)");
        };

        std::ostringstream summary;
        summary << "Velmarin:      " << bundle << '\n'
                << "MIDI plug-in:  " << describeSlot (ChainStateBlock::midiFile, SlotPluginCheck::Slot::midi) << '\n'
                << "Synth plug-in: " << describeSlot (ChainStateBlock::synthFile, SlotPluginCheck::Slot::synth) << '\n'
                << "Parameters:    " << chain->getPlugin().getParameterCount() << " published to the host\n";

        if (! options.saveStateFile.empty())
            summary << "State:         " << options.saveStateFile << " (" << saved.size() << " bytes)\n";

        // The parameter list goes to standard output, apart from the summary.
        if (options.listParameters)
            PluginReport::writeParameterList (std::cout, chain->getPlugin());

        // render adds its audio line to the summary, or returns its failure status.
        if (! options.outputFile.empty())
            if (const auto result = render (*chain, phrase, options, summary); result != 0)
                return result;

        // Standard output is flushed before the warnings and the summary go to standard error, so
        // the parameter list comes first when both streams share a terminal.
        std::cout << std::flush;

        for (const auto& warning : warnings)
            std::cerr << "velmarin-host: " << warning << '\n';

        std::cerr << summary.str();
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Plug-ins may open windows on a display; like a DAW, keep their X errors from ending us.
    DesktopErrorHandler::install();

    // Nor a plug-in's write to a socket whose other end has closed (SIGPIPE).
    std::signal (SIGPIPE, SIG_IGN);

    try
    {
        // Without HOME, the current folder stands in for the home folder in default plug-in paths
        // and in the installed-plug-in search.
        const auto* home = std::getenv ("HOME");
        CommandLine::Options options;
        std::string error;

        // The program name is left out of the arguments.
        if (! CommandLine::parse ({ argv + 1, argv + argc }, home != nullptr ? home : ".", options, error))
        {
            std::cerr << "velmarin-host: " << error << '\n';
            return exitUsage;
        }

        switch (options.mode)
        {
            case CommandLine::Mode::help:
                std::cout << CommandLine::getUsage();
                return 0;

            case CommandLine::Mode::info:
                return showInfo (options.infoPlugin, options.velmarinPlugin);

            case CommandLine::Mode::listPlugins:
                return listInstalledPlugins (options.velmarinPlugin, home != nullptr ? home : ".");

            case CommandLine::Mode::chain:
                return runChain (options);
        }
    }
    catch (const std::exception& e)
    {
        // A standard exception from any mode becomes a one-line message with status 1.
        return fail (e.what());
    }

    // Reached only if the mode holds none of the four values.
    return exitFailure;
}
