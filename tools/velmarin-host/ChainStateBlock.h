#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmarin::host
{

/** Velmarin's saved state as a host stores it: "VC2!", the length of the text (32 bits, little
    endian), a one-element XML document naming the chain, and a zero byte.
*/
class ChainStateBlock final
{
public:
    /** Attribute names of the document. */
    static constexpr const char* midiFile = "MidiFile";
    static constexpr const char* synthFile = "SynthFile";
    static constexpr const char* midiData = "MidiData";
    static constexpr const char* synthData = "SynthData";
    static constexpr const char* midiCapacity = "midi_plugin_max_params";
    static constexpr const char* synthCapacity = "SynthCapacity";
    static constexpr const char* midiPlugin = "MidiPlugin";
    static constexpr const char* synthPlugin = "SynthPlugin";

    /** The state of a project that names the two plug-ins and nothing else: Velmarin loads them
        and publishes only its headers until the first save fixes the blocks' sizes. A name picks
        one plug-in of a file that holds several.
    */
    static ChainStateBlock forPlugins (const std::string& midiPluginPath, const std::string& synthPluginPath,
                                       const std::string& midiPluginName = {}, const std::string& synthPluginName = {});

    /** Any text framed as Velmarin frames its document (tests hand Velmarin malformed ones). */
    static ChainStateBlock frame (const std::string& documentText);

    explicit ChainStateBlock (std::vector<std::uint8_t> bytes);

    const std::vector<std::uint8_t>& getBytes() const noexcept     { return bytes; }

    /** Empty when the bytes are framed as Velmarin frames its state, else what is wrong. */
    std::string findFramingProblem() const;

    /** An attribute of the document's ChainState element, unescaped; nothing when the element or
        the attribute is missing.
    */
    std::optional<std::string> getAttribute (const std::string& name) const;

    /** A capacity attribute as a number; 0 when missing or not a plain decimal number. */
    int getCapacity (const std::string& name) const;

    /** The framed text, cut to what the block holds; empty when the block is not framed. */
    std::string getDocument() const;

private:

    std::vector<std::uint8_t> bytes;
};

} // namespace velmarin::host
