/*
 * Decides whether a plug-in file, bundle or LV2 URI can fill Velmarin's MIDI or synth slot, and
 * lists which slots each plug-in of a file fits. Each entry point first hands the path to the
 * external checker program through runChecker, so a crash or hang happens in a child process. Only
 * when the checker reports normally is the file judged further. The extension then picks a format:
 * a VST 2 .so or a VST3 bundle is opened in this process, while an LV2 bundle or URI is judged
 * only from the checker's key=value report. Every answer is either nothing, when the plug-in fits,
 * or a Problem marked unavailable (kept for later) or refused (dropped).
 */
#include "SlotPluginCheck.h"

#include "Vst2Plugin.h"
#include "Vst3Plugin.h"
#include "chain/PluginCheckProcess.h"
#include "chain/PluginCheckRules.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace velmarin::host
{

namespace
{
    using Problem = SlotPluginCheck::Problem;
    using Slot = SlotPluginCheck::Slot;

    bool sameLetter (char a, char b)
    {
        // Both chars go through unsigned char because std::tolower is undefined for negative
        // values other than EOF, and bytes above 127 are negative in a signed char.
        return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b);
    }

    bool containsIgnoringCase (const std::string& text, const std::string& part)
    {
        // With an empty part, std::search matches at the start, so this is true for any non-empty
        // text.
        return std::search (text.begin(), text.end(), part.begin(), part.end(), sameLetter) != text.end();
    }

    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        // Sizes are compared first because three-iterator std::equal reads as many chars of b as a
        // has.
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), sameLetter);
    }

    bool sendsMidi (const Vst3Plugin& plugin)
    {
        const auto buses = plugin.getBusInfos();
        // True when any bus is an event bus in the output direction; audio buses and event inputs
        // do not count.
        return std::any_of (buses.begin(), buses.end(), [] (const Vst3Plugin::BusInfo& bus)
        {
            return bus.mediaType == Steinberg::Vst::kEvent && bus.direction == Steinberg::Vst::kOutput;
        });
    }

    // Unavailable marks what may work later (not found, unreadable, failing to start); refused
    // marks what the plug-in is (Velmarin itself, not an instrument, no MIDI output).
    Problem unavailable (const std::string& reason)     { return { reason, false }; }
    Problem refused (const std::string& reason)         { return { reason, true }; }

    Problem reservedName()      { return refused ("it is Velmarin itself, which cannot host a copy of itself"); }
    Problem noMidiOutput()      { return refused ("it sends no MIDI, so it cannot drive the synth (try it as the synth)"); }

    Problem notAnInstrument (const std::string& what)
    {
        return refused ("not an instrument (" + what + "); both slots take instruments only");
    }

    // Velmarin names a VST 2 plug-in after its file, so a copy of itself is found by that name.
    std::optional<Problem> checkVst2 (const std::string& path, Slot slot)
    {
        std::string error;
        const auto plugin = Vst2Plugin::open (path, error);

        if (plugin == nullptr)
            return unavailable ("no VST 2 plug-in Velmarin can read (" + error + ")");

        // The file's stem decides, compared without case, so /plugins/VELMARIN.so is refused while
        // VelmarinLite.so is not; the library is opened before this, so an unreadable file reports
        // that instead.
        if (equalsIgnoringCase (std::filesystem::path (path).stem().string(), "Velmarin"))
            return reservedName();

        if (! plugin->isSynth())
            return notAnInstrument ("a VST 2 effect");

        // Only the MIDI slot asks for MIDI output; the synth slot takes any instrument.
        if (slot == Slot::midi && ! plugin->sendsMidi())
            return noMidiOutput();

        return std::nullopt;
    }

    std::string nameOfSignal (int signal)
    {
        // sigabbrev_np gives the name without its SIG prefix, such as SEGV for SIGSEGV, and null
        // for a number it does not know, which then reads as, say, signal 99.
        const char* abbreviation = sigabbrev_np (signal);
        return abbreviation != nullptr ? "SIG" + std::string (abbreviation) : "signal " + std::to_string (signal);
    }

    // The tool's words for each way Velmarin's check keeps a plug-in out.
    struct CheckerWords
    {
        std::string crashed (int signal) const      { return "it crashed while loading (" + nameOfSignal (signal) + ")"; }
        // Uses the same limit runChecker gives the check, so the message states the time actually
        // allowed.
        std::string timedOut() const                { return "it did not answer within " + std::to_string (PluginCheckRules::timeLimitSeconds) + " seconds"; }
        std::string quit (int status) const         { return "it quit while loading (exit status " + std::to_string (status) + ")"; }
        std::string stopped() const                 { return "it stopped while loading (how is not known: this process ignores SIGCHLD, so the check's status was not kept)"; }

        std::string notRun (const PluginCheckRules::StartFailure& failure) const
        {
            // Every wording starts with the checker's path, so the user sees which program could
            // not run.
            const auto check = "Velmarin's plug-in check " + failure.checker;

            switch (failure.problem)
            {
                case PluginCheckRules::StartProblem::missing:
                    return check + " is missing; reinstall Velmarin";
                case PluginCheckRules::StartProblem::notExecutable:
                    return check + " lacks its permission to run; restore it (chmod +x) or reinstall Velmarin";
                case PluginCheckRules::StartProblem::onNoexecDrive:
                    return check + " is on a drive mounted noexec, where programs cannot run; install Velmarin on another drive";
                case PluginCheckRules::StartProblem::outOfResources:
                    return check + " could not be started: the limit of open files or processes is reached (" + std::strerror (failure.error) + "); try again";
                // Any other start failure leaves the switch and gets the generic message with the
                // system's error text below.
                case PluginCheckRules::StartProblem::other:
                    break;
            }

            return check + " could not be run (" + std::strerror (failure.error) + ")";
        }
    };

    // Only what would take the host down stops here; everything else the checks below say as
    // Velmarin's own loading does.
    std::optional<Problem> runChecker (const std::string& path, const std::string& checker, Slot slot, const std::string& pluginName,
                                       std::string* report = nullptr)
    {
        // A URI goes to the checker untouched; a path is made absolute and normalized, so when run
        // from /home/u, plugins/../synth.so becomes /home/u/synth.so.
        const auto absolute = SlotPluginCheck::isPluginUri (path) ? path : std::filesystem::absolute (path).lexically_normal().string();
        // The checker's arguments after the path: the slot's word, midi or synth, then the
        // plug-in's name when one is asked for.
        std::vector<std::string> choice { slot == Slot::midi ? "midi" : "synth" };

        if (! pluginName.empty())
            choice.push_back (pluginName);

        // The limit is in seconds and the process call takes milliseconds: N seconds become N *
        // 1000.
        const auto result = PluginCheckProcess::run (checker, absolute, PluginCheckRules::timeLimitSeconds * 1000, choice);
        const auto verdict = PluginCheckRules::judge (result);

        // The report is handed back before the verdict is acted on, so callers get what the
        // checker printed even when it failed.
        if (report != nullptr)
            *report = result.report;

        // Only the reported verdict lets the caller go on; any other verdict becomes an
        // unavailable problem worded through CheckerWords.
        if (verdict == PluginCheckRules::Verdict::reported)
            return std::nullopt;

        return unavailable (PluginCheckRules::explain (verdict, result.status, checker, CheckerWords()));
    }

    // The value of the report's first line key=..., or nothing.
    std::optional<std::string> reportValue (const std::string& report, const std::string& key)
    {
        // A newline is put in front so the first line matches like the others. For the report
        // name=Foo\ninstrument=1 and key instrument, the text is \nname=Foo\ninstrument=1, start
        // is 9 and valueStart is 9 + 10 + 2 = 21, the 1.
        const auto text = "\n" + report;
        const auto start = text.find ("\n" + key + "=");

        if (start == std::string::npos)
            return std::nullopt;

        const auto valueStart = start + key.size() + 2;
        // Only the first line with the key counts; when the value ends the report without a
        // newline, find gives npos and the substring runs to the end.
        return text.substr (valueStart, text.find ('\n', valueStart) - valueStart);
    }

    // An LV2 plug-in is never opened in this process: what the checker reported decides, as it
    // does for Velmarin.
    std::optional<Problem> checkLv2 (const std::string& report, Slot slot, const std::string& pluginName)
    {
        // A report without a description means no plug-in was read; if a name was asked for and
        // the report still has plugin= lines, the bundle has plug-ins but not that one.
        if (! reportValue (report, "description").has_value())
        {
            if (! pluginName.empty() && reportValue (report, "plugin").has_value())
                return unavailable ("the bundle holds no plug-in " + pluginName);

            return unavailable ("no LV2 plug-in Velmarin can read");
        }

        // A missing name reads as empty and so never matches Velmarin.
        if (equalsIgnoringCase (reportValue (report, "name").value_or (""), "Velmarin"))
            return reservedName();

        // Comparing the optional with "1" is false when the key is absent, so a missing flag
        // counts as 0.
        const auto isInstrument = reportValue (report, "instrument") == "1";
        const auto isMidiPlugin = reportValue (report, "midiPlugin") == "1";

        // An instrument fits either slot; a MIDI plug-in that is not an instrument fits only the
        // MIDI slot, and is named as such when offered to the synth slot.
        if (! isInstrument && ! (slot == Slot::midi && isMidiPlugin))
            return notAnInstrument (isMidiPlugin ? "an LV2 MIDI plug-in, which only the MIDI slot takes" : "an LV2 plug-in of another class");

        // The start error is looked at only after the class tests, so a plug-in of the wrong kind
        // is refused even if it also failed to start.
        if (const auto error = reportValue (report, "error"))
            return unavailable ("it could not be started (" + *error + ")");

        if (slot == Slot::midi && reportValue (report, "midiOutput") != "1")
            return noMidiOutput();

        return std::nullopt;
    }

    bool isInstrument (const Vst3Module::ClassInfo& info)
    {
        // Matched anywhere in the subcategory string and without case, so Instrument|Synth and
        // Fx|instrument both count.
        return containsIgnoringCase (info.subCategories, "Instrument");
    }

    std::vector<int> audioClassesOf (const Vst3Module& module)
    {
        // Indices into the module's full class list, in the factory's order, kept only for audio
        // effect classes.
        std::vector<int> indices;
        const auto& infos = module.getClassInfos();

        for (std::size_t i = 0; i < infos.size(); ++i)
            if (infos[i].category == kVstAudioEffectClass)
                indices.push_back ((int) i);

        return indices;
    }

    // What Velmarin's loading says of one class of the module in the slot.
    std::optional<Problem> checkClass (const std::shared_ptr<Vst3Module>& module, int classIndex, Slot slot)
    {
        // classIndex must be valid for the class list; the callers here take it from
        // audioClassesOf.
        const auto& info = module->getClassInfos()[(std::size_t) classIndex];

        // Velmarin refuses a copy of itself by name, whatever the folder is called.
        if (equalsIgnoringCase (info.name, "Velmarin"))
            return reservedName();

        if (! isInstrument (info))
            return notAnInstrument (info.subCategories);

        std::string error;
        // The instance is created only to inspect its buses for the MIDI slot; the name and
        // subcategory tests come first, so nothing is created for a class refused anyway.
        auto plugin = Vst3Plugin::create (module, classIndex, error);

        if (plugin == nullptr)
            return unavailable ("it could not be started (" + error + ")");

        if (slot == Slot::midi && ! sendsMidi (*plugin))
            return noMidiOutput();

        return std::nullopt;
    }

    std::optional<Problem> checkVst3 (const std::string& path, Slot slot, const std::string& pluginName)
    {
        std::string error;
        std::shared_ptr<Vst3Module> module = Vst3Module::load (path, error);

        if (module == nullptr)
            return unavailable ("no VST3 plug-in Velmarin can read (" + error + ")");

        const auto classes = audioClassesOf (*module);

        if (classes.empty())
            return unavailable ("no VST3 plug-in Velmarin can read (its module holds no audio plug-in)");

        if (! pluginName.empty())
        {
            // The name must match exactly, with case, and the first audio class of that name is
            // the one judged, even if it is not an instrument.
            for (const auto index : classes)
                if (module->getClassInfos()[(std::size_t) index].name == pluginName)
                    return checkClass (module, index, slot);

            return unavailable ("the file holds no plug-in named \"" + pluginName + "\"");
        }

        // Velmarin takes the synth slot's first instrument, and for the MIDI slot the first
        // instrument that produces MIDI; when none does, the first instrument, or else the first
        // plug-in, says why.
        std::optional<Problem> firstProblem;

        for (const auto index : classes)
        {
            if (! isInstrument (module->getClassInfos()[(std::size_t) index]))
                continue;

            // For the MIDI slot with classes [effect A, instrument B without MIDI out, instrument
            // C with it], A is skipped, B's noMidiOutput becomes firstProblem and C returns
            // nothing.
            auto problem = checkClass (module, index, slot);

            // The synth slot returns the first instrument's verdict, good or bad; the MIDI slot
            // goes on to the next instrument.
            if (! problem.has_value() || slot == Slot::synth)
                return problem;

            if (! firstProblem.has_value())
                firstProblem = std::move (problem);
        }

        // With no instrument at all, checking the first audio class yields its refusal: reserved
        // name or not an instrument.
        return firstProblem.has_value() ? firstProblem : checkClass (module, classes.front(), slot);
    }
}

std::string SlotPluginCheck::describe (Slot slot)
{
    return slot == Slot::midi ? "MIDI plug-in" : "synth plug-in";
}

std::optional<SlotPluginCheck::Problem> SlotPluginCheck::findProblem (const std::string& path, Slot slot, const std::string& checker,
                                                                      const std::string& pluginName)
{
    // The error_code overloads keep exists and is_directory from throwing; a filesystem error
    // reads as not found or as not a folder.
    std::error_code error;

    // A URI names no file, so it skips the existence test and goes straight to the checker.
    if (! isPluginUri (path) && ! std::filesystem::exists (path, error))
        return unavailable ("not found");

    std::string report;

    // Nothing is opened in this process until the checker has reported; its report is kept for the
    // LV2 case.
    if (auto problem = runChecker (path, checker, slot, pluginName, &report))
        return problem;

    // Velmarin tries its VST 2 hosting first, then its VST3 hosting; each takes only the files
    // whose names end as its format's do. A URI, or a folder that is no VST3 bundle, is LV2.
    const auto extension = std::filesystem::path (path).extension().string();

    // Tested before the extensions, so a URI ending in .so and a folder named x.so are LV2, while
    // a folder named x.vst3 falls through to the VST3 branch.
    if (isPluginUri (path) || (std::filesystem::is_directory (path, error) && ! equalsIgnoringCase (extension, ".vst3")))
        return checkLv2 (report, slot, pluginName);

    if (equalsIgnoringCase (extension, ".so"))
        return checkVst2 (path, slot);

    if (equalsIgnoringCase (extension, ".vst3"))
        return checkVst3 (path, slot, pluginName);

    return unavailable ("neither a VST 2 plug-in (.so), a VST3 bundle (.vst3) nor an LV2 bundle or URI, the formats Velmarin reads");
}

bool SlotPluginCheck::isPluginUri (const std::string& text)
{
    // A scheme, then a colon ("http://...", "urn:..."); paths start with a slash or a dot.
    const auto colon = text.find (':');

    return colon != std::string::npos && colon > 0 && std::isalpha ((unsigned char) text[0])
        && std::all_of (text.begin(), text.begin() + (std::ptrdiff_t) colon,
                        [] (char c) { return std::isalnum ((unsigned char) c) || c == '+' || c == '-' || c == '.'; });
}

std::optional<SlotPluginCheck::Problem> SlotPluginCheck::listPlugins (const std::string& path, const std::string& checker,
                                                                      std::vector<Listed>& listed)
{
    // listed is emptied first, so on any problem the caller gets an empty list.
    listed.clear();
    std::error_code error;

    // Unlike findProblem, nothing here exempts a URI: the path must exist.
    if (! std::filesystem::exists (path, error))
        return unavailable ("not found");

    std::string report;

    // Run for the synth slot with no name, so the checker judges the file as a whole.
    if (auto problem = runChecker (path, checker, Slot::synth, {}, &report))
        return problem;

    const auto extension = std::filesystem::path (path).extension().string();

    // An LV2 bundle: the checker's list, with the slots each may fill as its description tells.
    if (std::filesystem::is_directory (path, error) && ! equalsIgnoringCase (extension, ".vst3"))
    {
        std::istringstream lines (report);

        for (std::string line; std::getline (lines, line);)
        {
            // Lines look like plugin=<flag><flag>\t<uri>\t<name>; plugin=10\turn:a\tLead yields
            // name Lead and choice urn:a, and it fits the synth slot but not the MIDI slot.
            if (line.rfind ("plugin=", 0) != 0)
                continue;

            const auto fields = line.substr (7);
            const auto firstTab = fields.find ('\t');
            const auto secondTab = fields.find ('\t', firstTab + 1);

            // A first tab at 2 proves both flag chars exist before fields[0] and fields[1] are
            // read; with no tab, firstTab + 1 wraps to 0 and the test fails here. Malformed lines
            // are skipped silently.
            if (firstTab != 2 || secondTab == std::string::npos)
                continue;

            listed.push_back ({ fields.substr (secondTab + 1), fields.substr (firstTab + 1, secondTab - firstTab - 1),
                                fields[0] == '1', fields[1] == '1',
                                fields[0] == '1' || fields[1] == '1' ? std::string() : "not an instrument or a MIDI plug-in" });
        }

        return std::nullopt;
    }

    if (equalsIgnoringCase (extension, ".so"))
    {
        // Both slots are judged; a synth problem that is only unavailable stops the listing, while
        // a refused one still lists the file with its reason.
        const auto synthProblem = checkVst2 (path, Slot::synth);
        const auto midiProblem = checkVst2 (path, Slot::midi);

        if (synthProblem.has_value() && ! synthProblem->refused)
            return synthProblem;

        // The file's stem is the name and the choice stays empty. Every test the synth slot makes
        // comes before the MIDI slot's extra one, so when the synth slot fails the MIDI slot fails
        // too, and the synth reason covers both.
        listed.push_back ({ std::filesystem::path (path).stem().string(), {}, ! synthProblem.has_value(), ! midiProblem.has_value(),
                            synthProblem.has_value() ? synthProblem->reason : std::string() });
        return std::nullopt;
    }

    if (! equalsIgnoringCase (extension, ".vst3"))
        return unavailable ("neither a VST 2 plug-in (.so), a VST3 bundle (.vst3) nor an LV2 bundle or URI, the formats Velmarin reads");

    std::string loadError;
    std::shared_ptr<Vst3Module> module = Vst3Module::load (path, loadError);

    if (module == nullptr)
        return unavailable ("no VST3 plug-in Velmarin can read (" + loadError + ")");

    const auto audioClasses = audioClassesOf (*module);

    for (const auto index : audioClasses)
    {
        const auto synthProblem = checkClass (module, index, Slot::synth);
        // The MIDI slot's tests include all of the synth slot's, so a synth failure is reused;
        // only a class that fits the synth slot is started again to test its MIDI output.
        const auto midiProblem = synthProblem.has_value() ? synthProblem : checkClass (module, index, Slot::midi);
        const auto& name = module->getClassInfos()[(std::size_t) index].name;
        // The name becomes the choice only when the module has several audio classes. Every audio
        // class is listed, instrument or not, and a module with none yields an empty list and no
        // problem.
        listed.push_back ({ name, audioClasses.size() > 1 ? name : std::string(), ! synthProblem.has_value(), ! midiProblem.has_value(),
                            synthProblem.has_value() ? synthProblem->reason : std::string() });
    }

    return std::nullopt;
}

} // namespace velmarin::host
