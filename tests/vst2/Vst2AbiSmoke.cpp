// Loads a real VST 2 plug-in through nothing but our own ABI header and drives
// it the way the hosting code does. A wrong opcode number, flag bit or struct
// offset in the header shows up here as a failed check instead of as a plug-in
// that silently misbehaves inside the instrument.
//
// Usage: Vst2AbiSmoke <plugin.so> synth|effect

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// 'VstP' as the integer the entry point stores in AEffect::magic.
constexpr VstInt32 effectMagic = 0x56737450;

// One rate feeds the transport info, the audioMasterGetSampleRate reply (converted to the integer
// 48000) and effSetSampleRate, so the plug-in sees the same value by every route.
constexpr double sampleRate = 48000.0;
constexpr double twoPi = 6.283185307179586;
// The same block size sizes the audio buffers, is the frame count passed to processReplacing, and
// is reported through audioMasterGetBlockSize and effSetBlockSize, so all four agree.
constexpr VstInt32 blockSize = 256;
// Used only as the upper bound in the channel-count plausibility check.
constexpr int maxChannels = 8;

using EntryPoint = AEffect* (VSTCALLBACK*) (audioMasterCallback);

// State the host side shares with the plug-in. hostCallback fills it during the run, the audio
// loop advances timeInfo, and runSmokeTest prints the counts at the end.
struct HostState
{
    // The plug-in gets a pointer to this object from audioMasterGetTime. Because host is a global,
    // the pointer stays valid for the whole run.
    VstTimeInfo timeInfo {};
    // Keyed by opcode, so each opcode the plug-in uses is listed once, in ascending order, in the
    // final report.
    std::map<VstInt32, int> callbackCounts;
    VstIntPtr lastTimeRequestMask = 0;
};

// A single global instance, so one process tests one plug-in.
HostState host;

// Only labels the callback report. Any opcode not listed here prints as "unhandled", whether or
// not hostCallback answers it.
const char* hostOpcodeName (VstInt32 opcode)
{
    switch (opcode)
    {
        case audioMasterAutomate:                return "audioMasterAutomate";
        case audioMasterVersion:                 return "audioMasterVersion";
        case audioMasterCurrentId:               return "audioMasterCurrentId";
        case audioMasterIdle:                    return "audioMasterIdle";
        case audioMasterWantMidi:                return "audioMasterWantMidi";
        case audioMasterGetTime:                 return "audioMasterGetTime";
        case audioMasterProcessEvents:           return "audioMasterProcessEvents";
        case audioMasterIOChanged:               return "audioMasterIOChanged";
        case audioMasterSizeWindow:              return "audioMasterSizeWindow";
        case audioMasterGetSampleRate:           return "audioMasterGetSampleRate";
        case audioMasterGetBlockSize:            return "audioMasterGetBlockSize";
        case audioMasterGetCurrentProcessLevel:  return "audioMasterGetCurrentProcessLevel";
        case audioMasterGetAutomationState:      return "audioMasterGetAutomationState";
        case audioMasterGetVendorString:         return "audioMasterGetVendorString";
        case audioMasterGetProductString:        return "audioMasterGetProductString";
        case audioMasterGetVendorVersion:        return "audioMasterGetVendorVersion";
        case audioMasterCanDo:                   return "audioMasterCanDo";
        case audioMasterUpdateDisplay:           return "audioMasterUpdateDisplay";
        case audioMasterBeginEdit:               return "audioMasterBeginEdit";
        case audioMasterEndEdit:                 return "audioMasterEndEdit";
        default:                                 return "unhandled";
    }
}

// Copies a host identity string into a buffer the plug-in supplies. It writes at most
// kVstMaxVendorStrLen bytes including the terminator, and the last byte is always zeroed, so a
// text that is too long is cut and still terminated. A null buffer returns 0, meaning not
// supported.
VstIntPtr copyHostString (void* ptr, const char* text)
{
    if (ptr == nullptr)
        return 0;

    std::strncpy (static_cast<char*> (ptr), text, kVstMaxVendorStrLen - 1);
    static_cast<char*> (ptr)[kVstMaxVendorStrLen - 1] = 0;
    return 1;
}

// Every call is counted before it is answered, including opcodes that fall through to the default
// reply of 0.
VstIntPtr VSTCALLBACK hostCallback (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float)
{
    ++host.callbackCounts[opcode];

    switch (opcode)
    {
        case audioMasterVersion:          return 2400;
        case audioMasterGetSampleRate:    return static_cast<VstIntPtr> (sampleRate);
        case audioMasterGetBlockSize:     return blockSize;
        case audioMasterGetVendorString:  return copyHostString (ptr, "Velmarin");
        case audioMasterGetProductString: return copyHostString (ptr, "Velmarin ABI smoke test");
        case audioMasterGetVendorVersion: return 1;

        // The full transport struct is returned whatever flags the plug-in asked for. The mask in
        // value is kept only so it can be reported.
        case audioMasterGetTime:
            host.lastTimeRequestMask = value;
            return reinterpret_cast<VstIntPtr> (&host.timeInfo);

        // A null capability pointer becomes an empty string, which matches nothing and answers 0.
        // Only the five exact strings below answer 1.
        case audioMasterCanDo:
        {
            const std::string capability = ptr != nullptr ? static_cast<const char*> (ptr) : "";
            return (capability == "sendVstEvents" || capability == "sendVstMidiEvent"
                    || capability == "receiveVstEvents" || capability == "receiveVstMidiEvent"
                    || capability == "sendVstTimeInfo") ? 1 : 0;
        }

        default:
            return 0;
    }
}

// Records each check as an "ok" or "FAIL" line on stdout and counts the failures, which decide the
// exit code.
class Checker
{
public:
    void expect (bool condition, const std::string& what)
    {
        std::printf ("%s %s\n", condition ? "ok  " : "FAIL", what.c_str());

        if (! condition)
            ++failures;
    }

    int failureCount() const { return failures; }

private:
    int failures = 0;
};

// An empty string is not a name. Each character is cast to unsigned char because passing a
// negative char to isprint is undefined. In the default C locale, any byte at or above 0x80 makes
// the name fail.
bool isPrintableName (const char* text)
{
    if (text[0] == 0)
        return false;

    for (auto* c = text; *c != 0; ++c)
        if (! std::isprint (static_cast<unsigned char> (*c)))
            return false;

    return true;
}

std::string quoted (const char* text)
{
    return "\"" + std::string (text) + "\"";
}

// A thin wrapper that fills in default arguments for the dispatcher and reads strings into a local
// buffer. It does not own the AEffect.
struct Plugin
{
    explicit Plugin (AEffect* e) : effect (e) {}

    // Unused arguments default to zero or null, so a call can name just the opcode.
    VstIntPtr dispatch (VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) const
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string getString (VstInt32 opcode, VstInt32 index = 0) const
    {
        // Oversized and zeroed: plug-ins differ in how far past the nominal
        // limits they write and whether they terminate.
        char buffer[256] = {};
        dispatch (opcode, index, 0, buffer);
        // Forcing the last byte to zero bounds the returned string at 255 characters, even if the
        // plug-in fills the whole buffer without a terminator.
        buffer[sizeof (buffer) - 1] = 0;
        return buffer;
    }

    AEffect* effect;
};

struct SignalStats
{
    float peak = 0.0f;
    bool finite = true;
};

// Looks only at the first numChannels buffers, so padding buffers are ignored; with a count of 0
// the peak stays 0. A NaN or infinite sample clears finite and is left out of the peak, so the
// peak describes only the usable samples.
SignalStats measure (const std::vector<std::vector<float>>& channels, int numChannels)
{
    SignalStats stats;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (auto sample : channels[(size_t) ch])
        {
            if (! std::isfinite (sample))
                stats.finite = false;
            else
                stats.peak = std::max (stats.peak, std::fabs (sample));
        }
    }

    return stats;
}

// Owns the input and output buffers for processReplacing and keeps a running sample count. That
// count gives a continuous test tone and transport position across successive run calls, as with a
// synth's before, playing and released phases.
class AudioRunner
{
public:
    // At least one buffer exists on each side, even for zero declared inputs, such as a synth. The
    // pointer arrays are filled once, which works because the inner vectors are never resized
    // afterwards.
    AudioRunner (AEffect* e, int numIns, int numOuts)
        : effect (e), numOutputs (numOuts),
          inputs ((size_t) std::max (1, numIns), std::vector<float> ((size_t) blockSize)),
          outputs ((size_t) std::max (1, numOuts), std::vector<float> ((size_t) blockSize))
    {
        for (auto& channel : inputs)   inputPointers.push_back (channel.data());
        for (auto& channel : outputs)  outputPointers.push_back (channel.data());
    }

    // Runs blocks of a 440 Hz sine (or silence) and returns the output level
    // over all of them; the transport advances as a host's would.
    SignalStats run (int numBlocks, float inputLevel)
    {
        SignalStats total;

        for (int block = 0; block < numBlocks; ++block)
        {
            // The phase comes from the absolute sample index, so the tone has no discontinuity
            // between blocks or between calls. An inputLevel of 0 produces silence.
            for (auto& channel : inputs)
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = inputLevel * (float) std::sin (twoPi * 440.0 * (double) (samplesDone + (long) i) / sampleRate);

            // Outputs are cleared before each block, so a plug-in that writes nothing shows up as
            // silence rather than as the previous block's audio.
            for (auto& channel : outputs)
                std::fill (channel.begin(), channel.end(), 0.0f);

            host.timeInfo.samplePos = (double) samplesDone;
            // Converts seconds to quarter notes at the current tempo. For example, at sample 48000
            // and 120 bpm, 48000 / 48000 × 120 / 60 gives a ppqPos of 2.
            host.timeInfo.ppqPos = host.timeInfo.samplePos / sampleRate * host.timeInfo.tempo / 60.0;

            effect->processReplacing (effect, inputPointers.data(), outputPointers.data(), blockSize);
            samplesDone += blockSize;

            // Each block is measured before the next one overwrites the buffers. total keeps the
            // highest peak seen, and it is finite only if every block was.
            const auto stats = measure (outputs, numOutputs);
            total.peak = std::max (total.peak, stats.peak);
            total.finite = total.finite && stats.finite;
        }

        return total;
    }

private:
    AEffect* effect;
    int numOutputs;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    long samplesDone = 0;
};

// Sets up a playing 4/4 transport at 120 bpm and marks the position, tempo and signature as valid,
// so a plug-in that reads the time finds the fields it needs.
void initialiseTimeInfo()
{
    host.timeInfo = {};
    host.timeInfo.sampleRate = sampleRate;
    host.timeInfo.tempo = 120.0;
    host.timeInfo.timeSigNumerator = 4;
    host.timeInfo.timeSigDenominator = 4;
    host.timeInfo.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
}

VstMidiEvent makeMidiEvent (unsigned char status, unsigned char data1, unsigned char data2)
{
    // Zero-initialising leaves deltaFrames at 0, so the event lands at the start of the next
    // processed block. byteSize is set explicitly because the plug-in can use it to step through
    // the event.
    VstMidiEvent event {};
    event.type = kVstMidiType;
    event.byteSize = sizeof (VstMidiEvent);
    event.midiData[0] = (char) status;
    event.midiData[1] = (char) data1;
    event.midiData[2] = (char) data2;
    return event;
}

// A sysex goes in front of every note so a wrong VstEvents or sysex layout
// would make the plug-in misread the note behind it.
void sendEvents (const Plugin& plugin, VstMidiEvent note)
{
    // The sysex bytes, both events and the list all live on this function's stack, so they are
    // valid only for the duration of the effProcessEvents call below.
    char identityRequest[] = { (char) 0xf0, 0x7e, 0x7f, 0x06, 0x01, (char) 0xf7 };

    VstMidiSysexEvent sysex {};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof (VstMidiSysexEvent);
    sysex.dumpBytes = sizeof (identityRequest);
    sysex.sysexDump = identityRequest;

    VstEvents events {};
    // The sysex comes first and the note second, which is the order the check relies on.
    events.numEvents = 2;
    events.events[0] = reinterpret_cast<VstEvent*> (&sysex);
    events.events[1] = reinterpret_cast<VstEvent*> (&note);

    plugin.dispatch (effProcessEvents, 0, 0, &events);
}

// The three identity strings must be non-empty and printable. The vendor version and tail size are
// only reported.
void checkIdentity (Checker& check, const Plugin& plugin)
{
    const auto name    = plugin.getString (effGetEffectName);
    const auto vendor  = plugin.getString (effGetVendorString);
    const auto product = plugin.getString (effGetProductString);

    check.expect (isPrintableName (name.c_str()),    "effGetEffectName    -> " + quoted (name.c_str()));
    check.expect (isPrintableName (vendor.c_str()),  "effGetVendorString  -> " + quoted (vendor.c_str()));
    check.expect (isPrintableName (product.c_str()), "effGetProductString -> " + quoted (product.c_str()));

    std::printf ("info effGetVendorVersion -> %lld, effGetTailSize -> %lld\n",
                 (long long) plugin.dispatch (effGetVendorVersion),
                 (long long) plugin.dispatch (effGetTailSize));
}

// Walks every parameter, printing its name, label, display text, value and whether it can be
// automated. The collected results become three checks, which are skipped for a plug-in with no
// parameters.
void checkParameters (Checker& check, const Plugin& plugin)
{
    auto* effect = plugin.effect;
    bool allNamed = true, allInRange = true, anyWritable = false;

    for (VstInt32 i = 0; i < effect->numParams; ++i)
    {
        const auto paramName = plugin.getString (effGetParamName, i);
        const auto label     = plugin.getString (effGetParamLabel, i);
        const auto display   = plugin.getString (effGetParamDisplay, i);
        const auto value     = effect->getParameter (effect, i);
        const auto automatable = plugin.dispatch (effCanBeAutomated, i);

        std::printf ("info param %2d %-22s = %.4f  display \"%s\" \"%s\"  automatable %lld\n",
                     i, quoted (paramName.c_str()).c_str(), (double) value, display.c_str(), label.c_str(),
                     (long long) automatable);

        allNamed = allNamed && isPrintableName (paramName.c_str());
        // Any value outside 0..1 on any parameter fails the range check for the whole plug-in.
        allInRange = allInRange && value >= 0.0f && value <= 1.0f;

        // Output-only parameters ignore writes, so it is enough that some
        // parameter follows setParameter in both directions.
        effect->setParameter (effect, i, 0.0f);
        // Reading back after writing both extremes detects a setter and getter that disagree. The
        // original value is written back afterwards so the later audio test runs with the
        // plug-in's own settings.
        const auto low = effect->getParameter (effect, i);
        effect->setParameter (effect, i, 1.0f);
        const auto high = effect->getParameter (effect, i);
        effect->setParameter (effect, i, value);

        // The 0.5 margin lets quantised parameters pass. For example, a two-step switch that reads
        // back 0 and 1 has a difference of 1.
        if (high - low > 0.5f)
            anyWritable = true;
    }

    if (effect->numParams > 0)
    {
        check.expect (allNamed,    "effGetParamName gives a printable name for every parameter");
        check.expect (allInRange,  "getParameter stays within 0..1 for every parameter");
        check.expect (anyWritable, "setParameter(0 then 1) is reflected by getParameter");
    }
}

// Only reports, with no checks. It covers the current program and the names of at most the first
// four programs, fetched by index without switching program.
void checkPrograms (const Plugin& plugin)
{
    auto* effect = plugin.effect;

    if (effect->numPrograms <= 0)
        return;

    std::printf ("info effGetProgram -> %lld, current name \"%s\"\n",
                 (long long) plugin.dispatch (effGetProgram), plugin.getString (effGetProgramName).c_str());

    for (VstInt32 i = 0; i < std::min (effect->numPrograms, 4); ++i)
    {
        char programName[256] = {};
        const auto result = plugin.dispatch (effGetProgramNameIndexed, i, -1, programName);
        std::printf ("info effGetProgramNameIndexed %d -> %lld \"%s\"\n", i, (long long) result, programName);
    }
}

void checkPins (Checker& check, const Plugin& plugin, VstInt32 opcode, int numPins, const char* what)
{
    for (int i = 0; i < numPins; ++i)
    {
        VstPinProperties pin {};
        const auto result = plugin.dispatch (opcode, i, 0, &pin);

        std::printf ("info %s pin %d -> %lld label \"%.64s\" short \"%.8s\" flags 0x%x arrangement %d\n",
                     what, i, (long long) result, pin.label, pin.shortLabel, (unsigned) pin.flags, pin.arrangementType);

        if (result != 0)
        {
            check.expect (isPrintableName (pin.label), std::string (what) + " pin label is printable");
            // Any bit above the lowest three fails the check.
            check.expect ((pin.flags & ~0x7) == 0, std::string (what) + " pin flags only use known bits");
        }
    }
}

void checkSpeakerArrangement (Checker& check, const Plugin& plugin)
{
    auto* effect = plugin.effect;
    VstSpeakerArrangement* in = nullptr;
    VstSpeakerArrangement* out = nullptr;
    // The value argument carries the address of the in pointer and ptr the address of the out
    // pointer. The plug-in fills both with arrangements it owns.
    const auto result = plugin.dispatch (effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr> (&in), &out);

    std::printf ("info effGetSpeakerArrangement -> %lld\n", (long long) result);

    // Compared only when the plug-in both answers and sets both pointers, so a plug-in without
    // speaker arrangements is only reported.
    if (result != 0 && in != nullptr && out != nullptr)
    {
        std::printf ("info   input type %d channels %d, output type %d channels %d\n",
                     in->type, in->numChannels, out->type, out->numChannels);
        check.expect (in->numChannels == effect->numInputs && out->numChannels == effect->numOutputs,
                      "effGetSpeakerArrangement channel counts match numInputs/numOutputs");
    }
}

// Runs only for plug-ins that set effFlagsProgramChunks. It reads the state chunk and loads it
// straight back, as a host restoring a session would.
void checkChunks (Checker& check, const Plugin& plugin)
{
    if ((plugin.effect->flags & effFlagsProgramChunks) == 0)
        return;

    void* data = nullptr;
    const auto size = plugin.dispatch (effGetChunk, 0, 0, &data);
    std::printf ("info effGetChunk -> %lld bytes\n", (long long) size);
    // A size of 0 passes whatever data points to. A positive size must come with a buffer.
    check.expect (size == 0 || data != nullptr, "effGetChunk returns a buffer for its size");

    if (size > 0)
    {
        // The plug-in owns the buffer it returned, so a copy owned by the host is what gets passed
        // back to effSetChunk.
        std::vector<char> copy (static_cast<const char*> (data), static_cast<const char*> (data) + size);
        plugin.dispatch (effSetChunk, 0, size, copy.data());
    }
}

// Returns 2 when the library or its entry point cannot be found, 1 when a check fails, and 0 when
// all pass. The call order afterwards mirrors a host: open, queries, setup, resume, process, then
// stop, suspend and close.
int runSmokeTest (const char* path, bool expectSynth)
{
    Checker check;

    auto* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::printf ("FAIL dlopen: %s\n", dlerror());
        return 2;
    }

    auto* entrySymbol = dlsym (library, "VSTPluginMain");
    const char* entryName = "VSTPluginMain";

    // Falls back to the symbol "main" when VSTPluginMain is missing.
    if (entrySymbol == nullptr)
    {
        entrySymbol = dlsym (library, "main");
        entryName = "main";
    }

    if (entrySymbol == nullptr)
    {
        std::printf ("FAIL neither VSTPluginMain nor main is exported\n");
        return 2;
    }

    std::printf ("info entry point: %s\n", entryName);
    // The transport is set up before the entry point runs, so a time request made while the
    // plug-in is being constructed already sees valid data.
    initialiseTimeInfo();

    auto* effect = reinterpret_cast<EntryPoint> (entrySymbol) (hostCallback);
    check.expect (effect != nullptr, "entry point returns an AEffect");

    if (effect == nullptr)
        return 1;

    check.expect (effect->magic == effectMagic, "AEffect::magic is 'VstP'");

    // A wrong magic means the rest of the AEffect cannot be trusted to have the expected layout,
    // so nothing further is read.
    if (effect->magic != effectMagic)
        return 1;

    Plugin plugin (effect);

    std::printf ("info numPrograms %d numParams %d numInputs %d numOutputs %d flags 0x%x\n",
                 effect->numPrograms, effect->numParams, effect->numInputs, effect->numOutputs, (unsigned) effect->flags);
    std::printf ("info initialDelay %d uniqueID 0x%08x version %d ioRatio %g\n",
                 effect->initialDelay, (unsigned) effect->uniqueID, effect->version, (double) effect->ioRatio);

    check.expect (effect->dispatcher != nullptr && effect->setParameter != nullptr && effect->getParameter != nullptr,
                  "dispatcher/setParameter/getParameter are set");
    // Some plug-ins keep their instance elsewhere and leave object null, so
    // this is reported rather than required.
    std::printf ("info AEffect::object %p user %p\n", effect->object, effect->user);
    check.expect (effect->resvd2 == 0, "AEffect::resvd2 is left to the host");
    check.expect (effect->numInputs >= 0 && effect->numInputs <= maxChannels
                  && effect->numOutputs > 0 && effect->numOutputs <= maxChannels,
                  "channel counts are plausible");
    check.expect (effect->numParams >= 0 && effect->numParams < 1000, "numParams is plausible");
    check.expect ((effect->flags & effFlagsCanReplacing) != 0 && effect->processReplacing != nullptr,
                  "effFlagsCanReplacing is set and processReplacing is present");
    check.expect (((effect->flags & effFlagsIsSynth) != 0) == expectSynth,
                  expectSynth ? "effFlagsIsSynth is set" : "effFlagsIsSynth is clear");
    check.expect ((effect->flags & effFlagsCanDoubleReplacing) == 0 || effect->processDoubleReplacing != nullptr,
                  "effFlagsCanDoubleReplacing agrees with processDoubleReplacing");

    // Every byte of the trailing reserved area must be zero.
    bool futureIsZero = true;

    for (auto byte : effect->future)
        futureIsZero = futureIsZero && byte == 0;

    check.expect (futureIsZero, "AEffect::future is untouched, so nothing is written past processDoubleReplacing");

    // effOpen is sent before any query, since the checks below assume an opened plug-in.
    plugin.dispatch (effOpen);

    checkIdentity (check, plugin);

    const auto category = plugin.dispatch (effGetPlugCategory);
    check.expect (category == (expectSynth ? kPlugCategSynth : kPlugCategEffect),
                  "effGetPlugCategory -> " + std::to_string (category));

    const auto canReceiveMidi   = plugin.dispatch (effCanDo, 0, 0, const_cast<char*> ("receiveVstMidiEvent"));
    const auto canReceiveEvents = plugin.dispatch (effCanDo, 0, 0, const_cast<char*> ("receiveVstEvents"));
    // A made-up capability name checks that effCanDo does not answer yes to every string.
    const auto canNonsense      = plugin.dispatch (effCanDo, 0, 0, const_cast<char*> ("velmarinNoSuchCapability"));

    std::printf ("info effCanDo receiveVstMidiEvent %lld, receiveVstEvents %lld, velmarinNoSuchCapability %lld\n",
                 (long long) canReceiveMidi, (long long) canReceiveEvents, (long long) canNonsense);

    if (expectSynth)
        check.expect (canReceiveMidi == 1 && canReceiveEvents == 1, "effCanDo says a synth receives MIDI events");

    check.expect (canNonsense != 1, "effCanDo rejects an unknown capability");

    checkParameters (check, plugin);
    checkPrograms (plugin);
    checkPins (check, plugin, effGetInputProperties, effect->numInputs, "input");
    checkPins (check, plugin, effGetOutputProperties, effect->numOutputs, "output");
    checkSpeakerArrangement (check, plugin);
    checkChunks (check, plugin);

    // Rate, block size and precision are set before effMainsChanged turns processing on, which is
    // the order a host uses before resuming.
    plugin.dispatch (effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    plugin.dispatch (effSetBlockSize, 0, blockSize);
    std::printf ("info effSetProcessPrecision 32-bit -> %lld\n",
                 (long long) plugin.dispatch (effSetProcessPrecision, 0, kVstProcessPrecision32));
    plugin.dispatch (effMainsChanged, 0, 1);
    plugin.dispatch (effStartProcess);

    AudioRunner runner (effect, effect->numInputs, effect->numOutputs);

    if (expectSynth)
    {
        // Four blocks of silent input must stay below 1e-4 before any note is sent.
        const auto before = runner.run (4, 0.0f);
        check.expect (before.finite && before.peak < 1.0e-4f,
                      "synth is silent before any note (peak " + std::to_string (before.peak) + ")");

        // Note 60 at velocity 100 is sent, then 16 blocks (4096 samples, about 85 ms at 48 kHz)
        // must exceed 1e-3.
        sendEvents (plugin, makeMidiEvent (0x90, 60, 100));
        const auto playing = runner.run (16, 0.0f);
        check.expect (playing.finite && playing.peak > 1.0e-3f,
                      "note-on through effProcessEvents makes sound (peak " + std::to_string (playing.peak) + ")");

        // After the note-off, only finiteness is checked, because a release tail may keep
        // sounding.
        sendEvents (plugin, makeMidiEvent (0x80, 60, 0));
        const auto released = runner.run (4, 0.0f);
        check.expect (released.finite, "output stays finite after note-off");
    }
    else
    {
        // An effect gets a 440 Hz sine at amplitude 0.5 for 16 blocks, and its output must exceed
        // 1e-3.
        const auto processed = runner.run (16, 0.5f);
        check.expect (processed.finite && processed.peak > 1.0e-3f,
                      "processReplacing passes a sine through (peak " + std::to_string (processed.peak) + ")");
    }

    // The shutdown reverses the startup order: stop processing, suspend, then close.
    plugin.dispatch (effStopProcess);
    plugin.dispatch (effMainsChanged, 0, 0);
    plugin.dispatch (effClose);

    for (const auto& [opcode, count] : host.callbackCounts)
        std::printf ("info host callback %2d %-34s x%d\n", opcode, hostOpcodeName (opcode), count);

    // The mask is printed only if the plug-in ever asked for the time.
    if (host.callbackCounts.count (audioMasterGetTime) != 0)
        std::printf ("info last audioMasterGetTime request mask 0x%llx\n", (unsigned long long) host.lastTimeRequestMask);

    dlclose (library);

    if (check.failureCount() != 0)
    {
        std::printf ("FAILED: %d check(s) failed for %s\n", check.failureCount(), path);
        return 1;
    }

    std::printf ("PASSED: %s\n", path);
    return 0;
}
}

// Exactly two arguments are required, and the second must be "synth" or "effect". Anything else
// prints the usage line to stderr and exits with 2.
int main (int argc, char** argv)
{
    if (argc != 3 || (std::strcmp (argv[2], "synth") != 0 && std::strcmp (argv[2], "effect") != 0))
    {
        std::fprintf (stderr, "usage: %s <plugin.so> synth|effect\n", argv[0]);
        return 2;
    }

    return runSmokeTest (argv[1], std::strcmp (argv[2], "synth") == 0);
}
