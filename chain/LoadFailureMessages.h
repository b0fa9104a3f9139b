#pragma once

#include "chain/PluginCheckRules.h"
#include "resources/ScrambledText.h"

#include <cstring>

namespace velmarin
{

/** What the user reads when a plug-in cannot be loaded into a slot. */
class LoadFailureMessages final
{
public:
    static juce::String title()                 { return VELMARIN_TEXT ("Fail to Load"); }
    static juce::String noDescription()         { return VELMARIN_TEXT ("Unable to initiate plug-in"); }
    static juce::String noCompatibleFormat()    { return VELMARIN_TEXT ("No compatible plug-in format exists for this plug-in"); }

    static juce::String reservedName()
    {
        return VELMARIN_TEXT ("Velmarin cannot host a copy of itself. Please choose another plug-in.");
    }

    static juce::String notAnInstrument()
    {
        return VELMARIN_TEXT ("This plug-in is not an instrument. Both slots take instrument plug-ins only.");
    }

    static juce::String noMidiOutput()
    {
        return VELMARIN_TEXT ("This plug-in sends no MIDI, so it cannot drive the synth. Try it in the synth slot instead.");
    }

    /** For a format that fails without saying why. */
    static juce::String creationFailed (const juce::String& pluginName)
    {
        return pluginName + VELMARIN_TEXT (" could not be started, and its format gave no reason. Check that it is installed completely and works in another host.").toString();
    }

    /** Why the plug-in check kept a file out of the host's process, after noDescription(). */
    static juce::String keptOut (PluginCheckRules::Verdict verdict, int status, const juce::String& checker)
    {
        return PluginCheckRules::explain (verdict, status, checker.toStdString(), KeptOutWords());
    }

    static juce::String crashedWhileLoading()   { return VELMARIN_TEXT ("It crashed while loading."); }

    static juce::String didNotAnswer()
    {
        return VELMARIN_TEXT ("It did not answer within ").toString() + juce::String (PluginCheckRules::timeLimitSeconds)
             + VELMARIN_TEXT (" seconds.").toString();
    }

    static juce::String quitWhileLoading (int status)
    {
        return VELMARIN_TEXT ("It quit while loading (exit status ").toString() + juce::String (status) + ").";
    }

    /** The checker ended early, and the host took its exit status before Velmarin could read it. */
    static juce::String stoppedWhileLoading()   { return VELMARIN_TEXT ("It stopped while loading."); }

    /** The file was replaced while it was checked: what the check found is not about it. */
    static juce::String changedWhileChecked()
    {
        return VELMARIN_TEXT ("The file changed while Velmarin checked it. Please load it again once it is installed completely.");
    }

    /** Why the checker itself could not run, with what helps. */
    static juce::String checkerNotRun (const PluginCheckRules::StartFailure& failure)
    {
        const auto checker = juce::String (failure.checker);

        switch (failure.problem)
        {
            case PluginCheckRules::StartProblem::missing:
                return VELMARIN_TEXT ("Velmarin's plug-in check is missing from its installation (").toString() + checker
                     + VELMARIN_TEXT ("). Please reinstall Velmarin.").toString();
            case PluginCheckRules::StartProblem::notExecutable:
                return VELMARIN_TEXT ("Velmarin's plug-in check ").toString() + checker
                     + VELMARIN_TEXT (" is not allowed to run: the file has lost its permission to run. Restore it (chmod +x), or reinstall Velmarin.").toString();
            case PluginCheckRules::StartProblem::onNoexecDrive:
                return VELMARIN_TEXT ("Velmarin's plug-in check ").toString() + checker
                     + VELMARIN_TEXT (" cannot run: its drive does not allow programs to run (mounted noexec). Install Velmarin on a drive that does.").toString();
            case PluginCheckRules::StartProblem::outOfResources:
                return VELMARIN_TEXT ("Velmarin could not start its plug-in check: the system is at its limit of open files or processes. Close some programs or projects and try again.");
            case PluginCheckRules::StartProblem::other:
                break;
        }

        return VELMARIN_TEXT ("Velmarin could not start its plug-in check ").toString() + checker + " ("
             + juce::String (std::strerror (failure.error)) + VELMARIN_TEXT ("). Please try again.").toString();
    }

    /** The project or the user chose a plug-in that the file does not hold (any more). */
    static juce::String notInFile (const juce::String& pluginName)
    {
        return VELMARIN_TEXT ("The plug-in file holds no plug-in named ").toString() + pluginName
             + VELMARIN_TEXT (". It may have been removed or renamed by an update; the project keeps it until it is back.").toString();
    }

    /** A slot keeps its plug-in for the life of the instance. */
    static juce::String slotTaken (const juce::String& pluginName)
    {
        return VELMARIN_TEXT ("This slot already holds ").toString() + pluginName
             + VELMARIN_TEXT (", and a slot keeps its plug-in. To use another one, add a new Velmarin to your track.").toString();
    }

    /** No plug-in of this name is ever hosted: it would be Velmarin inside itself. */
    static juce::String reservedPluginName()    { return VELMARIN_TEXT ("Velmarin"); }

private:
    // The plug-in's words for each way a check keeps a file out; a crash's signal means
    // nothing to the user.
    struct KeptOutWords
    {
        juce::String crashed (int) const            { return crashedWhileLoading(); }
        juce::String timedOut() const               { return didNotAnswer(); }
        juce::String quit (int status) const        { return quitWhileLoading (status); }
        juce::String stopped() const                { return stoppedWhileLoading(); }
        juce::String notRun (const PluginCheckRules::StartFailure& failure) const  { return checkerNotRun (failure); }
    };
};

} // namespace velmarin
