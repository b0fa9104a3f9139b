// velmarin-check: opens one plug-in file the way Velmarin's loading does, creates the plug-in
// and reports what the loading needs to decide, so that a file that crashes, hangs or ends its
// process while it is opened does so here rather than in the host.
//
//     velmarin-check <plug-in file> [synth|midi [<plug-in name>]]   (the report goes to descriptor 3)
//
// The file is a VST 2 plug-in, a VST3 bundle or an LV2 bundle's folder; an LV2 plug-in's URI
// stands for the bundle that holds it. An LV2 plug-in is named by its URI.
//
// A file may hold several plug-ins. The check is about one of them: the one named, else the first
// that fits the slot (the synth slot takes an instrument, the MIDI slot an instrument or an LV2
// MIDI plug-in that produces MIDI), else the first that may fill the slot, else the file's first
// plug-in, so that the loading's refusal can say why none fits.
//
// The report is lines of key=value, ended by a line "end"; without a plug-in in the file it is
// the step line and that line alone. Each step begins with a line of its own, as it begins, so
// that the time limit applies to each (PluginCheckProcess):
//     step=open                   the file is opened and its plug-ins described
//     plugin=<synth slot 0|1><MIDI slot 0|1>\t<how a project names it>\t<name>, one line for each
//                 plug-in in the file, in the file's order: whether it may fill each slot as far
//                 as its description tells, and what names it (an LV2 plug-in's URI, else its name)
//     description=<the chosen plug-in's PluginDescription as one line of XML>; none when the file
//                 holds no plug-in of the name asked for
//     name=, format=, instrument=0|1, midiPlugin=0|1 (an LV2 plug-in of the MIDI-plug-in class)
//     step=create                 a plug-in is created (for the MIDI slot, each instrument tried)
//     midiOutput=0|1, inputs=<channels>, outputs=<channels>
//     error=<the format's own text when it described the plug-in but could not create it>

#include "chain/Lv2Bundles.h"
#include "chain/PluginCheckProcess.h"
#include "chain/PluginCheckRules.h"
#include "chain/PluginFit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

// A plug-in's crash must end the checker as it would end the host, with the signal, and not be
// turned into an exit status by a sanitizer's report; what the check leaves allocated ends with it.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0:detect_leaks=0"; }
 #endif
 #if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options() { return "handle_segv=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:handle_abort=0"; }
 #endif
#endif

namespace
{
    juce::String oneLine (const juce::String& text)
    {
        return text.replaceCharacters ("\r\n", "  ");
    }

    void write (const juce::String& lines)
    {
        const auto text = lines.toStdString();
        const char* data = text.data();
        auto remaining = text.size();

        while (remaining > 0)
        {
            const auto written = ::write (velmarin::PluginCheckProcess::reportDescriptor, data, remaining);

            if (written <= 0)
                std::_Exit (1);

            data += written;
            remaining -= (size_t) written;
        }
    }

    void beginStep (const char* name)
    {
        write (juce::String (velmarin::PluginCheckProcess::stepPrefix) + name + "\n");
    }

    // The report is out. Deleting the plug-in, or what its library or the framework would do at
    // exit, is not part of the check: the process ends here, whatever still lives.
    [[noreturn]] void finish (const juce::String& lastLines)
    {
        write (lastLines + velmarin::PluginCheckRules::endLine);
        std::_Exit (0);
    }

    int channelsOf (const juce::AudioProcessor::Bus* bus)
    {
        return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    }

    struct Creation
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };

    // Each creation is a step of its own. What is created is never deleted: see finish.
    Creation create (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
    {
        beginStep ("create");
        Creation creation;
        creation.instance = format.createInstanceFromDescription (description, 44100.0, 512, creation.error);
        return creation;
    }

    juce::String describeCreation (const Creation& creation)
    {
        if (creation.instance == nullptr)
            return juce::String ("error=") + oneLine (creation.error) + "\n";

        const auto& instance = *creation.instance;
        return juce::String ("midiOutput=") + (instance.producesMidi() ? "1" : "0") + "\n"
             + "inputs=" + juce::String (channelsOf (instance.getBus (true, 0))) + "\n"
             + "outputs=" + juce::String (channelsOf (instance.getBus (false, 0))) + "\n";
    }

    // VST 2 and VST3 files as always; a folder that is no VST3 bundle, and a URI, are LV2. The
    // LV2 hosting reads every installed bundle's data files when it starts, so it is made only
    // for those.
    std::vector<std::unique_ptr<juce::AudioPluginFormat>> formatsFor (const juce::String& path)
    {
        std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
        const auto isUri = velmarin::Lv2Bundles::isPluginUri (path);
        const juce::File file (isUri ? juce::String() : path);

        if (! isUri)
        {
            formats.push_back (std::make_unique<juce::VSTPluginFormat>());
            formats.push_back (std::make_unique<juce::VST3PluginFormat>());
        }

        if (isUri || (file.isDirectory() && ! file.hasFileExtension ("vst3")))
        {
            auto lv2 = std::make_unique<juce::LV2PluginFormat>();

            // A URI is found where LV2 hosts look, LV2_PATH first: looking loads the bundles.
            if (isUri)
                velmarin::Lv2Bundles::findBundleOf (*lv2, path);

            formats.push_back (std::move (lv2));
        }

        return formats;
    }

    [[noreturn]] void check (const juce::String& path, bool forMidiSlot, const juce::String& nameAsked)
    {
        beginStep ("open");

        juce::KnownPluginList knownPlugins;
        const auto formats = formatsFor (path);
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto& format : formats)
        {
            if (format->getName() == juce::LV2PluginFormat::getFormatName() && juce::File::isAbsolutePath (path))
                velmarin::Lv2Bundles::findPluginsIn (*format, juce::File (path), found);
            else
                knownPlugins.scanAndAddFile (path, true, found, *format);
        }

        if (found.isEmpty())
            finish ({});

        juce::String listed;

        // Each plug-in: whether it may fill the synth slot, the MIDI slot, how a project names it, its name.
        for (const auto* plugin : found)
            listed << "plugin=" << (velmarin::PluginFit::mayFill (*plugin, false) ? 1 : 0) << (velmarin::PluginFit::mayFill (*plugin, true) ? 1 : 0)
                   << "\t" << oneLine (velmarin::PluginFit::choiceOf (*plugin)) << "\t" << oneLine (plugin->name) << "\n";

        write (listed);

        const juce::PluginDescription* chosen = nullptr;

        if (nameAsked.isNotEmpty())
        {
            for (const auto* plugin : found)
                if (velmarin::PluginFit::choiceOf (*plugin) == nameAsked)
                    chosen = plugin;

            if (chosen == nullptr)
                finish ({});
        }

        auto formatOf = [&formats] (const juce::PluginDescription& description) -> juce::AudioPluginFormat*
        {
            for (auto& format : formats)
                if (format->getName() == description.pluginFormatName && format->fileMightContainThisPluginType (description.fileOrIdentifier))
                    return format.get();

            return nullptr;
        };

        std::vector<Creation> tried;
        std::optional<size_t> chosenCreation;

        if (chosen == nullptr)
        {
            for (const auto* plugin : found)
            {
                if (! velmarin::PluginFit::mayFill (*plugin, forMidiSlot))
                    continue;

                if (chosen == nullptr)
                    chosen = plugin;

                if (! forMidiSlot)
                    break;

                // Whether a plug-in produces MIDI shows only once it exists.
                auto* format = formatOf (*plugin);

                if (format == nullptr)
                    continue;

                tried.push_back (create (*format, *plugin));

                if (plugin == chosen)
                    chosenCreation = tried.size() - 1;

                if (tried.back().instance != nullptr && tried.back().instance->producesMidi())
                {
                    chosen = plugin;
                    chosenCreation = tried.size() - 1;
                    break;
                }
            }

            if (chosen == nullptr)
                chosen = found.getFirst();
        }

        const auto& description = *chosen;
        juce::String described;
        described << "description=" << description.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n"
                  << "name=" << oneLine (description.name) << "\n"
                  << "format=" << description.pluginFormatName << "\n"
                  << "instrument=" << (description.isInstrument ? 1 : 0) << "\n"
                  << "midiPlugin=" << (velmarin::PluginFit::isMidiPlugin (description) ? 1 : 0) << "\n";
        write (described);

        if (chosenCreation)
            finish (describeCreation (tried[*chosenCreation]));

        if (auto* format = formatOf (description))
        {
            const auto creation = create (*format, description);
            finish (describeCreation (creation));
        }

        finish ({});
    }
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 4 || (argc >= 3 && std::strcmp (argv[2], "synth") != 0 && std::strcmp (argv[2], "midi") != 0))
        return 2;

    // Hosting needs the framework and its message manager; neither is shut down (see finish).
    const juce::ScopedJuceInitialiser_GUI juce;
    check (juce::String::fromUTF8 (argv[1]), argc >= 3 && std::strcmp (argv[2], "midi") == 0,
           argc == 4 ? juce::String::fromUTF8 (argv[3]) : juce::String());
}
