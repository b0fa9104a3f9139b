// velmarin-check: opens one plug-in file the way Velmarin's loading does, creates the plug-in
// and reports what the loading needs to decide, so that a file that crashes, hangs or ends its
// process while it is opened does so here rather than in the host.
//
//     velmarin-check <plug-in file>        (the report goes to descriptor 3)
//
// The report is lines of key=value, ended by a line "end"; without a plug-in in the file it is
// that line alone:
//     description=<the PluginDescription as one line of XML>
//     name=, format=, instrument=0|1, midiOutput=0|1, inputs=<channels>, outputs=<channels>
//     error=<the format's own text when it described the plug-in but could not create it>

#include "chain/PluginCheckProcess.h"
#include "chain/PluginCheckRules.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unistd.h>

#include <cstdlib>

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

    void writeReport (const juce::String& report)
    {
        const auto text = report.toStdString();
        const char* data = text.data();
        auto remaining = text.size();

        while (remaining > 0)
        {
            const auto written = write (velmarin::PluginCheckProcess::reportDescriptor, data, remaining);

            if (written <= 0)
                std::_Exit (1);

            data += written;
            remaining -= (size_t) written;
        }
    }

    int channelsOf (const juce::AudioProcessor::Bus* bus)
    {
        return bus != nullptr && bus->isEnabled() ? bus->getNumberOfChannels() : 0;
    }

    juce::String check (const juce::String& path)
    {
        juce::KnownPluginList knownPlugins;
        std::vector<std::unique_ptr<juce::AudioPluginFormat>> formats;
        formats.push_back (std::make_unique<juce::VSTPluginFormat>());
        formats.push_back (std::make_unique<juce::VST3PluginFormat>());
        juce::OwnedArray<juce::PluginDescription> found;

        for (auto& format : formats)
            knownPlugins.scanAndAddFile (path, true, found, *format);

        if (found.isEmpty())
            return velmarin::PluginCheckRules::endLine;

        const auto description = *found.getFirst();
        juce::String report;
        report << "description=" << description.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n"
               << "name=" << oneLine (description.name) << "\n"
               << "format=" << description.pluginFormatName << "\n"
               << "instrument=" << (description.isInstrument ? 1 : 0) << "\n";

        for (auto& format : formats)
        {
            if (format->getName() != description.pluginFormatName || ! format->fileMightContainThisPluginType (description.fileOrIdentifier))
                continue;

            juce::String error;
            auto instance = format->createInstanceFromDescription (description, 44100.0, 512, error);

            if (instance == nullptr)
                return report << "error=" << oneLine (error) << "\n" << velmarin::PluginCheckRules::endLine;

            report << "midiOutput=" << (instance->producesMidi() ? 1 : 0) << "\n"
                   << "inputs=" << channelsOf (instance->getBus (true, 0)) << "\n"
                   << "outputs=" << channelsOf (instance->getBus (false, 0)) << "\n";

            // Deleting it is part of what the host will do with it.
            instance.reset();
            break;
        }

        return report << velmarin::PluginCheckRules::endLine;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;

    // Hosting needs the framework and its message manager; neither is shut down (see below).
    const juce::ScopedJuceInitialiser_GUI juce;
    writeReport (check (juce::String::fromUTF8 (argv[1])));

    // The report is out; what a plug-in's library or the framework would do at exit is not
    // part of the check.
    std::_Exit (0);
}
