/*
 * Keeps check results as Check entries under a PluginChecks root in one XML file. Each entry is
 * keyed by the plug-in's path, the summed size and latest modification time of its files, the
 * checker's size and time, and the choice. find and store both reread the whole file under one
 * process-wide lock. find returns the first matching entry as a process result. store drops
 * earlier entries for the same path and choice, appends the new one and swaps the file in whole.
 * Text that readTrusted refuses, or that does not parse, counts as an empty list.
 */
#include "chain/PluginCheckCache.h"

#include "resources/ScrambledText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmarin
{

namespace
{
    // The sizes are summed, so a bundle's key changes when any one of its counted files grows or
    // shrinks.
    juce::int64 sizeOf (const juce::Array<juce::File>& files)
    {
        juce::int64 size = 0;

        for (const auto& file : files)
            size += file.getSize();

        return size;
    }

    // Takes the latest time in milliseconds, or 0 when the list is empty.
    juce::int64 lastModificationOf (const juce::Array<juce::File>& files)
    {
        juce::int64 modified = 0;

        for (const auto& file : files)
            modified = juce::jmax (modified, file.getLastModificationTime().toMilliseconds());

        return modified;
    }

    // A bundle's folder keeps its time when a file inside is replaced; its files do not.
    juce::Array<juce::File> filesOf (const juce::File& plugin)
    {
        juce::Array<juce::File> files;

        if (! plugin.isDirectory())
        {
            files.add (plugin);
            return files;
        }

        // The name is looked up at the bundle's top; subfolders other than the architecture
        // folders are not searched.
        const auto contents = plugin.getChildFile (VELMARIN_TEXT ("Contents").toString());

        // An LV2 bundle keeps its module and data files at its top.
        if (! contents.isDirectory())
        {
            files.addArray (plugin.findChildFiles (juce::File::findFiles, false));
            return files;
        }

        // Only the files directly inside the Contents folders matching *-linux count; files
        // elsewhere in such a bundle leave the key unchanged.
        for (const auto& architecture : contents.findChildFiles (juce::File::findDirectories, false, VELMARIN_TEXT ("*-linux")))
            files.addArray (architecture.findChildFiles (juce::File::findFiles, false));

        return files;
    }

    bool matches (const juce::XmlElement& entry, const PluginCheckCache::Key& key, bool anyChoice)
    {
        // Numbers are compared after parsing the stored strings. anyChoice skips only the choice,
        // so findListed can use an entry made for another choice of the same file.
        return entry.getStringAttribute (VELMARIN_TEXT ("path")) == key.path
            && entry.getStringAttribute (VELMARIN_TEXT ("size")).getLargeIntValue() == key.size
            && entry.getStringAttribute (VELMARIN_TEXT ("modified")).getLargeIntValue() == key.modified
            && entry.getStringAttribute (VELMARIN_TEXT ("checkerSize")).getLargeIntValue() == key.checkerSize
            && entry.getStringAttribute (VELMARIN_TEXT ("checkerModified")).getLargeIntValue() == key.checkerModified
            && (anyChoice || entry.getStringAttribute (VELMARIN_TEXT ("choice")) == key.choice);
    }

    // Instances on several threads check at once; each read and rewrite of the file takes turns.
    juce::CriticalSection& fileLock()
    {
        // A function-local static, so every cache object in the process shares this one lock,
        // whatever file it names.
        static juce::CriticalSection lock;
        return lock;
    }

    // What the cache says decides which file enters the host's process, so only a file that the
    // user alone could have written is read; it is opened once and judged by what was opened.
    juce::String readTrusted (const juce::File& file)
    {
        // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, and the
        // cache then reads as empty.
        const auto descriptor = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

        if (descriptor < 0)
            return {};

        juce::MemoryOutputStream text;
        struct stat status {};

        // The checks run on the opened descriptor, not on the path. The file must be regular,
        // owned by the effective user, and have no group or other write bit; otherwise the text
        // stays empty.
        if (fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_uid == geteuid()
            && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        {
            char buffer[4096];

            // Reads until end of file. An interrupted read is retried; any other error stops with
            // what was read so far.
            for (auto numRead = read (descriptor, buffer, sizeof (buffer)); numRead != 0; numRead = read (descriptor, buffer, sizeof (buffer)))
            {
                if (numRead > 0)
                    text.write (buffer, (size_t) numRead);
                else if (errno != EINTR)
                    break;
            }
        }

        close (descriptor);
        return text.toUTF8();
    }

    std::unique_ptr<juce::XmlElement> readEntries (const juce::File& file)
    {
        // A missing, refused, unparsable or differently rooted file yields a fresh empty root.
        // find then finds nothing, and store starts a new file.
        auto entries = juce::parseXMLIfTagMatches (readTrusted (file), VELMARIN_TEXT ("PluginChecks").toString());
        return entries != nullptr ? std::move (entries) : std::make_unique<juce::XmlElement> (VELMARIN_TEXT ("PluginChecks").toString());
    }
}

bool PluginCheckCache::Key::operator== (const Key& other) const
{
    return path == other.path && size == other.size && modified == other.modified
        && checkerSize == other.checkerSize && checkerModified == other.checkerModified && choice == other.choice;
}

PluginCheckCache::Key PluginCheckCache::keyOf (const juce::File& plugin, const juce::File& checker, const juce::String& choice)
{
    const auto files = filesOf (plugin);
    return { plugin.getFullPathName(), sizeOf (files), lastModificationOf (files), checker.getSize(),
             checker.getLastModificationTime().toMilliseconds(), choice };
}

PluginCheckCache::PluginCheckCache (juce::File cacheFile)
    : file (std::move (cacheFile))
{
}

juce::File PluginCheckCache::getDefaultFile()
{
    // XDG_CACHE_HOME when it is set, as the freedesktop rules say, else ~/.cache.
    const auto cacheHome = juce::SystemStats::getEnvironmentVariable (VELMARIN_TEXT ("XDG_CACHE_HOME"), {});
    // A relative or empty XDG_CACHE_HOME is ignored and the home folder's .cache is used.
    const auto folder = juce::File::isAbsolutePath (cacheHome)
                            ? juce::File (cacheHome)
                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (VELMARIN_TEXT (".cache").toString());

    return folder.getChildFile (VELMARIN_TEXT ("Corvanta").toString()).getChildFile (VELMARIN_TEXT ("Velmarin.checks").toString());
}

std::optional<PluginCheckProcess::Result> PluginCheckCache::find (const Key& key, bool anyChoice) const
{
    const juce::ScopedLock sl (fileLock());
    // The file is read anew on every call, so entries written by other processes are seen.
    const auto entries = readEntries (file);

    for (const auto* entry : entries->getChildIterator())
    {
        if (! matches (*entry, key, anyChoice))
            continue;

        PluginCheckProcess::Result result;
        // The stored ending is clamped to the range from finished to crashed, so a damaged value
        // still yields a declared Ending.
        result.ending = (PluginCheckProcess::Ending) juce::jlimit ((int) PluginCheckProcess::Ending::finished,
                                                                   (int) PluginCheckProcess::Ending::crashed,
                                                                   entry->getIntAttribute (VELMARIN_TEXT ("ending")));
        result.status = entry->getIntAttribute (VELMARIN_TEXT ("status"));
        result.report = entry->getAllSubText().toStdString();
        return result;
    }

    return std::nullopt;
}

void PluginCheckCache::store (const Key& key, const PluginCheckProcess::Result& result) const
{
    const juce::ScopedLock sl (fileLock());
    auto entries = readEntries (file);

    // next is taken first because removing the element deletes it.
    for (auto* entry = entries->getFirstChildElement(); entry != nullptr;)
    {
        auto* next = entry->getNextElement();

        // Only path and choice are matched, so an entry for an older size, time or checker is
        // replaced as well, leaving at most one entry per file and choice.
        if (entry->getStringAttribute (VELMARIN_TEXT ("path")) == key.path
            && entry->getStringAttribute (VELMARIN_TEXT ("choice")) == key.choice)
            entries->removeChildElement (entry, true);

        entry = next;
    }

    auto* entry = entries->createNewChildElement (VELMARIN_TEXT ("Check").toString());
    entry->setAttribute (VELMARIN_TEXT ("path"), key.path);
    entry->setAttribute (VELMARIN_TEXT ("size"), juce::String (key.size));
    entry->setAttribute (VELMARIN_TEXT ("modified"), juce::String (key.modified));
    entry->setAttribute (VELMARIN_TEXT ("checkerSize"), juce::String (key.checkerSize));
    entry->setAttribute (VELMARIN_TEXT ("checkerModified"), juce::String (key.checkerModified));
    entry->setAttribute (VELMARIN_TEXT ("choice"), key.choice);
    entry->setAttribute (VELMARIN_TEXT ("ending"), (int) result.ending);
    entry->setAttribute (VELMARIN_TEXT ("status"), result.status);
    entry->addTextElement (juce::String::fromUTF8 (result.report.data(), (int) result.report.size()));

    // Written beside the old file, readable and writable by the user alone whatever the umask,
    // and renamed over it, so that a reader never sees half a file.
    file.getParentDirectory().createDirectory();
    // A temporary sibling of the cache file. JUCE deletes it on destruction when it was not moved
    // over the target, so a failed write leaves the old cache in place.
    const juce::TemporaryFile written (file);

    // Mode 0600 is set after writing, so the umask cannot widen it and readTrusted accepts the
    // file on the next read.
    if (entries->writeTo (written.getFile()) && chmod (written.getFile().getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR) == 0)
        written.overwriteTargetFileWithTemporary();
}

} // namespace velmarin
