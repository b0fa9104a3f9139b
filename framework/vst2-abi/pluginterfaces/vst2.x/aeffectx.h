// Velmarin: second-generation additions to the VST 2 binary interface
// (events, transport, pins, speakers, categories and the later opcodes),
// described from its public facts.
//
// Like aeffect.h this may be included inside a namespace, so the only
// include is our own guarded sibling.

#ifndef VELMARIN_VST2_ABI_AEFFECTX_H
#define VELMARIN_VST2_ABI_AEFFECTX_H

#include "aeffect.h"

#pragma pack(push, 8)

// String buffer sizes (including the terminator) that plug-ins assume.
inline constexpr VstInt32 kVstMaxVendorStrLen  = 64;
inline constexpr VstInt32 kVstMaxProductStrLen = 64;
inline constexpr VstInt32 kVstMaxLabelLen      = 64;  // VstPinProperties::label
inline constexpr VstInt32 kVstMaxShortLabelLen = 8;   // VstPinProperties::shortLabel

// The interface generation a plug-in reports from effGetVstVersion (2.4).
// A macro rather than a constant because JUCE's plug-in client names it
// outside the namespace it includes this header in.
#ifndef kVstVersion
 #define kVstVersion 2400
#endif

// Host -> plug-in opcodes added in the second generation; they continue the
// numbering of aeffect.h.
inline constexpr VstInt32 effProcessEvents            = 25;  // ptr is a VstEvents*, valid for the next process call only
inline constexpr VstInt32 effCanBeAutomated           = 26;
inline constexpr VstInt32 effString2Parameter         = 27;  // index = parameter, ptr = text to parse; returns 1 when taken
inline constexpr VstInt32 effGetProgramNameIndexed    = 29;  // index = program, value = category (-1 for all)
inline constexpr VstInt32 effConnectInput             = 31;
inline constexpr VstInt32 effConnectOutput            = 32;
inline constexpr VstInt32 effGetInputProperties       = 33;  // ptr is a VstPinProperties*
inline constexpr VstInt32 effGetOutputProperties      = 34;
inline constexpr VstInt32 effGetPlugCategory          = 35;  // returns a VstPlugCategory
inline constexpr VstInt32 effSetSpeakerArrangement    = 42;  // value = input VstSpeakerArrangement*, ptr = output one
inline constexpr VstInt32 effSetBypass                = 44;
inline constexpr VstInt32 effGetEffectName            = 45;
inline constexpr VstInt32 effGetVendorString          = 47;
inline constexpr VstInt32 effGetProductString         = 48;
inline constexpr VstInt32 effGetVendorVersion         = 49;
inline constexpr VstInt32 effVendorSpecific           = 50;
inline constexpr VstInt32 effCanDo                    = 51;  // ptr is a capability string; 1 = yes, -1 = no, 0 = don't know
inline constexpr VstInt32 effGetTailSize              = 52;
inline constexpr VstInt32 effIdle                     = 53;
inline constexpr VstInt32 effKeysRequired             = 57;
inline constexpr VstInt32 effGetVstVersion            = 58;  // returns kVstVersion
inline constexpr VstInt32 effGetCurrentMidiProgram    = 63;  // -1 when the plug-in has no MIDI programs
inline constexpr VstInt32 effGetSpeakerArrangement    = 69;  // value and ptr are VstSpeakerArrangement** to receive them
inline constexpr VstInt32 effShellGetNextPlugin       = 70;  // ptr receives the name, returns the next sub-plug-in's id or 0
inline constexpr VstInt32 effStartProcess             = 71;
inline constexpr VstInt32 effStopProcess              = 72;
inline constexpr VstInt32 effSetTotalSampleToProcess  = 73;  // offline processing: samples in value
inline constexpr VstInt32 effSetProcessPrecision      = 77;  // value is a kVstProcessPrecision* constant
inline constexpr VstInt32 effGetNumMidiInputChannels  = 78;
inline constexpr VstInt32 effGetNumMidiOutputChannels = 79;

// Plug-in -> host opcodes added in the second generation.
inline constexpr VstInt32 audioMasterWantMidi                    = 6;
inline constexpr VstInt32 audioMasterGetTime                     = 7;   // value = wanted kVst*Valid bits; returns a VstTimeInfo*
inline constexpr VstInt32 audioMasterProcessEvents               = 8;   // ptr is a VstEvents* coming from the plug-in
inline constexpr VstInt32 audioMasterSetTime                     = 9;
inline constexpr VstInt32 audioMasterTempoAt                     = 10;
inline constexpr VstInt32 audioMasterGetNumAutomatableParameters = 11;
inline constexpr VstInt32 audioMasterGetParameterQuantization    = 12;
inline constexpr VstInt32 audioMasterIOChanged                   = 13;  // channel counts or latency changed
inline constexpr VstInt32 audioMasterNeedIdle                    = 14;
inline constexpr VstInt32 audioMasterSizeWindow                  = 15;  // index = width, value = height
inline constexpr VstInt32 audioMasterGetSampleRate               = 16;
inline constexpr VstInt32 audioMasterGetBlockSize                = 17;
inline constexpr VstInt32 audioMasterGetInputLatency             = 18;
inline constexpr VstInt32 audioMasterGetOutputLatency            = 19;
inline constexpr VstInt32 audioMasterGetPreviousPlug             = 20;
inline constexpr VstInt32 audioMasterGetNextPlug                 = 21;
inline constexpr VstInt32 audioMasterWillReplaceOrAccumulate     = 22;
inline constexpr VstInt32 audioMasterGetCurrentProcessLevel      = 23;
inline constexpr VstInt32 audioMasterGetAutomationState          = 24;
inline constexpr VstInt32 audioMasterOfflineStart                = 25;
inline constexpr VstInt32 audioMasterOfflineRead                 = 26;
inline constexpr VstInt32 audioMasterOfflineWrite                = 27;
inline constexpr VstInt32 audioMasterOfflineGetCurrentPass       = 28;
inline constexpr VstInt32 audioMasterOfflineGetCurrentMetaPass   = 29;
inline constexpr VstInt32 audioMasterSetOutputSampleRate         = 30;
inline constexpr VstInt32 audioMasterGetOutputSpeakerArrangement = 31;
inline constexpr VstInt32 audioMasterGetVendorString             = 32;
inline constexpr VstInt32 audioMasterGetProductString            = 33;
inline constexpr VstInt32 audioMasterGetVendorVersion            = 34;
inline constexpr VstInt32 audioMasterVendorSpecific              = 35;
inline constexpr VstInt32 audioMasterSetIcon                     = 36;
inline constexpr VstInt32 audioMasterCanDo                       = 37;
inline constexpr VstInt32 audioMasterGetLanguage                 = 38;
inline constexpr VstInt32 audioMasterOpenWindow                  = 39;
inline constexpr VstInt32 audioMasterCloseWindow                 = 40;
inline constexpr VstInt32 audioMasterGetDirectory                = 41;
inline constexpr VstInt32 audioMasterUpdateDisplay               = 42;
inline constexpr VstInt32 audioMasterBeginEdit                   = 43;
inline constexpr VstInt32 audioMasterEndEdit                     = 44;

// The type under which plug-ins keep one of the plug-in -> host opcodes
// above; a plain integer on the wire.
using AudioMasterOpcodesX = VstInt32;

// VstEvent::type values.
inline constexpr VstInt32 kVstMidiType  = 1;
inline constexpr VstInt32 kVstSysExType = 6;

// Common header of every event; the concrete event is chosen by type and
// all of them share this prefix so a list can hold any mix.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;       // sample offset inside the current block
    VstInt32 flags;
    char data[16];
};

// A short MIDI message; same size as VstEvent so events can be stored in place.
struct VstMidiEvent
{
    VstInt32 type;              // kVstMidiType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];           // status and up to two data bytes, last byte unused
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A system-exclusive message; the payload stays owned by the sender.
struct VstMidiSysexEvent
{
    VstInt32 type;              // kVstSysExType
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// A block's worth of events. The array really holds numEvents entries;
// senders allocate it larger than declared.
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

// VstTimeInfo::flags: which fields are valid, plus transport state.
inline constexpr VstInt32 kVstTransportChanged     = 1 << 0;
inline constexpr VstInt32 kVstTransportPlaying     = 1 << 1;
inline constexpr VstInt32 kVstTransportCycleActive = 1 << 2;
inline constexpr VstInt32 kVstTransportRecording   = 1 << 3;
inline constexpr VstInt32 kVstAutomationWriting    = 1 << 6;
inline constexpr VstInt32 kVstAutomationReading    = 1 << 7;
inline constexpr VstInt32 kVstNanosValid           = 1 << 8;
inline constexpr VstInt32 kVstPpqPosValid          = 1 << 9;
inline constexpr VstInt32 kVstTempoValid           = 1 << 10;
inline constexpr VstInt32 kVstBarsValid            = 1 << 11;
inline constexpr VstInt32 kVstCyclePosValid        = 1 << 12;
inline constexpr VstInt32 kVstTimeSigValid         = 1 << 13;
inline constexpr VstInt32 kVstSmpteValid           = 1 << 14;
inline constexpr VstInt32 kVstClockValid           = 1 << 15;  // samplesToNextClock is meaningful

// VstTimeInfo::smpteFrameRate. A real enum because the hosting code
// value-initialises it as a type.
enum VstSmpteFrameRate : VstInt32
{
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

// Transport state the host returns from audioMasterGetTime. Positions are
// in quarter notes (ppq) unless named otherwise.
struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;               // beats per minute
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;       // in 80ths of a frame
    VstInt32 smpteFrameRate;    // a VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags;             // kVst*Valid and kVstTransport* bits
};

// Editor bounds in pixels, as 16-bit values.
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// VstPinProperties::flags.
inline constexpr VstInt32 kVstPinIsActive   = 1 << 0;  // the pin carries a channel the plug-in uses
inline constexpr VstInt32 kVstPinIsStereo   = 1 << 1;  // this pin and the next form a stereo pair
inline constexpr VstInt32 kVstPinUseSpeaker = 1 << 2;  // arrangementType is meaningful

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;   // a kSpeakerArr* value
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// Plug-in categories returned by effGetPlugCategory. A real enum because
// the hosting code switches over it exhaustively.
enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown        = 0,
    kPlugCategEffect         = 1,
    kPlugCategSynth          = 2,
    kPlugCategAnalysis       = 3,
    kPlugCategMastering      = 4,
    kPlugCategSpacializer    = 5,
    kPlugCategRoomFx         = 6,
    kPlugSurroundFx          = 7,
    kPlugCategRestoration    = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell          = 10,
    kPlugCategGenerator      = 11,
    kPlugCategMaxCount       = 12
};

// Values for effSetProcessPrecision.
inline constexpr VstInt32 kVstProcessPrecision32 = 0;
inline constexpr VstInt32 kVstProcessPrecision64 = 1;

// VstSpeakerProperties::type: one loudspeaker position.
inline constexpr VstInt32 kSpeakerL    = 1;
inline constexpr VstInt32 kSpeakerR    = 2;
inline constexpr VstInt32 kSpeakerC    = 3;
inline constexpr VstInt32 kSpeakerLfe  = 4;
inline constexpr VstInt32 kSpeakerLs   = 5;
inline constexpr VstInt32 kSpeakerRs   = 6;
inline constexpr VstInt32 kSpeakerLc   = 7;
inline constexpr VstInt32 kSpeakerRc   = 8;
inline constexpr VstInt32 kSpeakerS    = 9;
inline constexpr VstInt32 kSpeakerSl   = 10;
inline constexpr VstInt32 kSpeakerSr   = 11;
inline constexpr VstInt32 kSpeakerTm   = 12;
inline constexpr VstInt32 kSpeakerTfl  = 13;
inline constexpr VstInt32 kSpeakerTfc  = 14;
inline constexpr VstInt32 kSpeakerTfr  = 15;
inline constexpr VstInt32 kSpeakerTrl  = 16;
inline constexpr VstInt32 kSpeakerTrc  = 17;
inline constexpr VstInt32 kSpeakerTrr  = 18;
inline constexpr VstInt32 kSpeakerLfe2 = 19;

// VstSpeakerArrangement::type: a whole channel layout. Negative values are
// the two layouts that have no fixed speaker list.
inline constexpr VstInt32 kSpeakerArrUserDefined    = -2;
inline constexpr VstInt32 kSpeakerArrEmpty          = -1;
inline constexpr VstInt32 kSpeakerArrMono           = 0;
inline constexpr VstInt32 kSpeakerArrStereo         = 1;
inline constexpr VstInt32 kSpeakerArrStereoSurround = 2;
inline constexpr VstInt32 kSpeakerArrStereoCenter   = 3;
inline constexpr VstInt32 kSpeakerArrStereoSide     = 4;
inline constexpr VstInt32 kSpeakerArrStereoCLfe     = 5;
inline constexpr VstInt32 kSpeakerArr30Cine         = 6;
inline constexpr VstInt32 kSpeakerArr30Music        = 7;
inline constexpr VstInt32 kSpeakerArr31Cine         = 8;
inline constexpr VstInt32 kSpeakerArr31Music        = 9;
inline constexpr VstInt32 kSpeakerArr40Cine         = 10;
inline constexpr VstInt32 kSpeakerArr40Music        = 11;
inline constexpr VstInt32 kSpeakerArr41Cine         = 12;
inline constexpr VstInt32 kSpeakerArr41Music        = 13;
inline constexpr VstInt32 kSpeakerArr50             = 14;
inline constexpr VstInt32 kSpeakerArr51             = 15;
inline constexpr VstInt32 kSpeakerArr60Cine         = 16;
inline constexpr VstInt32 kSpeakerArr60Music        = 17;
inline constexpr VstInt32 kSpeakerArr61Cine         = 18;
inline constexpr VstInt32 kSpeakerArr61Music        = 19;
inline constexpr VstInt32 kSpeakerArr70Cine         = 20;
inline constexpr VstInt32 kSpeakerArr70Music        = 21;
inline constexpr VstInt32 kSpeakerArr71Cine         = 22;
inline constexpr VstInt32 kSpeakerArr71Music        = 23;
inline constexpr VstInt32 kSpeakerArr80Cine         = 24;
inline constexpr VstInt32 kSpeakerArr80Music        = 25;
inline constexpr VstInt32 kSpeakerArr81Cine         = 26;
inline constexpr VstInt32 kSpeakerArr81Music        = 27;
inline constexpr VstInt32 kSpeakerArr102            = 28;

struct VstSpeakerProperties
{
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[64];
    VstInt32 type;              // a kSpeaker* value
    char future[28];
};

// Declared with eight speakers; larger layouts are allocated with extra
// trailing VstSpeakerProperties.
struct VstSpeakerArrangement
{
    VstInt32 type;              // a kSpeakerArr* value
    VstInt32 numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (sizeof (VstEvent) == 32,                "VstEvent layout");
static_assert (sizeof (VstMidiEvent) == sizeof (VstEvent), "VstMidiEvent must fit an event slot");
static_assert (sizeof (VstTimeInfo) == 88,             "VstTimeInfo layout");
static_assert (sizeof (ERect) == 8,                    "ERect layout");
static_assert (sizeof (VstPinProperties) == 128,       "VstPinProperties layout");
static_assert (sizeof (VstSpeakerProperties) == 112,   "VstSpeakerProperties layout");
static_assert (sizeof (VstSpeakerArrangement) == 904,  "VstSpeakerArrangement layout");

#if defined (__LP64__) || defined (_WIN64)
static_assert (sizeof (VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout differs from the 64-bit binary interface");
static_assert (sizeof (VstEvents) == 32,         "VstEvents layout differs from the 64-bit binary interface");

 #if defined (__GNUC__)
static_assert (__builtin_offsetof (VstMidiEvent, midiData)        == 24, "VstMidiEvent::midiData offset");
static_assert (__builtin_offsetof (VstMidiEvent, noteOffVelocity) == 29, "VstMidiEvent::noteOffVelocity offset");
static_assert (__builtin_offsetof (VstMidiSysexEvent, resvd1)     == 24, "VstMidiSysexEvent::resvd1 offset");
static_assert (__builtin_offsetof (VstMidiSysexEvent, sysexDump)  == 32, "VstMidiSysexEvent::sysexDump offset");
static_assert (__builtin_offsetof (VstEvents, events)             == 16, "VstEvents::events offset");
static_assert (__builtin_offsetof (VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo::timeSigNumerator offset");
static_assert (__builtin_offsetof (VstTimeInfo, flags)            == 84, "VstTimeInfo::flags offset");
static_assert (__builtin_offsetof (VstPinProperties, flags)       == 64, "VstPinProperties::flags offset");
static_assert (__builtin_offsetof (VstPinProperties, shortLabel)  == 72, "VstPinProperties::shortLabel offset");
static_assert (__builtin_offsetof (VstSpeakerProperties, type)    == 80, "VstSpeakerProperties::type offset");
static_assert (__builtin_offsetof (VstSpeakerArrangement, speakers) == 8, "VstSpeakerArrangement::speakers offset");
 #endif
#endif

#pragma pack(pop)

#endif
