// Velmarin: core of the VST 2 binary interface (plug-in object, calling
// convention, base opcodes and flags), described from its public facts.
//
// This header may be included inside a namespace (JUCE wraps it in Vst2::),
// so it must not include anything and must only declare types and constants.

#ifndef VELMARIN_VST2_ABI_AEFFECT_H
#define VELMARIN_VST2_ABI_AEFFECT_H

// Plug-ins are built with the platform's default C calling convention; only
// 32-bit Windows has a competing default, hence the explicit __cdecl there.
#ifndef VSTCALLBACK
 #if defined (_WIN32)
  #define VSTCALLBACK __cdecl
 #else
  #define VSTCALLBACK
 #endif
#endif

// Every struct below is laid out with natural alignment; pinning the packing
// stops an enclosing #pragma pack in the including file from changing it.
#pragma pack(push, 8)

using VstInt16 = short;
using VstInt32 = int;

// Opcode values and results travel in a pointer-sized integer because
// plug-ins and hosts smuggle pointers through them.
#if defined (__LP64__) || defined (_WIN64)
using VstIntPtr = long long;
#else
using VstIntPtr = int;
#endif

static_assert (sizeof (VstInt16) == 2, "VstInt16 must be 16 bits");
static_assert (sizeof (VstInt32) == 4, "VstInt32 must be 32 bits");
static_assert (sizeof (VstIntPtr) == sizeof (void*), "VstIntPtr must be pointer-sized");

struct AEffect;

// The five plug-in entry points stored in AEffect carry these type names;
// a plug-in casts its own functions to them when it fills in the object.
using audioMasterCallback      = VstIntPtr (VSTCALLBACK*) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                            VstIntPtr value, void* ptr, float opt);
using AEffectDispatcherProc    = VstIntPtr (VSTCALLBACK*) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                            VstIntPtr value, void* ptr, float opt);
using AEffectProcessProc       = void  (VSTCALLBACK*) (AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void  (VSTCALLBACK*) (AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
using AEffectSetParameterProc  = void  (VSTCALLBACK*) (AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc  = float (VSTCALLBACK*) (AEffect* effect, VstInt32 index);

// The object a plug-in's entry point hands back. The host only reads it,
// except resvd2, which by convention belongs to the host.
struct AEffect
{
    VstInt32 magic;                     // 'VstP'; anything else is not a plug-in
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;         // accumulating; only used when processReplacing is absent
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;

    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                     // effFlags* bits

    VstIntPtr resvd1;
    VstIntPtr resvd2;                   // free for the host to point back at its own wrapper

    VstInt32 initialDelay;              // latency in samples
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;

    void* object;                       // the plug-in's own instance
    void* user;

    VstInt32 uniqueID;
    VstInt32 version;

    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;

    char future[56];                    // keeps the struct size stable for later additions
};

// effFlags*: capability bits in AEffect::flags.
inline constexpr VstInt32 effFlagsHasEditor          = 1 << 0;
inline constexpr VstInt32 effFlagsCanReplacing       = 1 << 4;
inline constexpr VstInt32 effFlagsProgramChunks      = 1 << 5;
inline constexpr VstInt32 effFlagsIsSynth            = 1 << 8;
inline constexpr VstInt32 effFlagsNoSoundInStop      = 1 << 9;
inline constexpr VstInt32 effFlagsCanDoubleReplacing = 1 << 12;

// Host -> plug-in opcodes for AEffect::dispatcher, first generation.
// Values are fixed by the binary interface; gaps are opcodes that neither
// JUCE's hosting code nor its plug-in client uses.
inline constexpr VstInt32 effOpen               = 0;
inline constexpr VstInt32 effClose              = 1;
inline constexpr VstInt32 effSetProgram         = 2;
inline constexpr VstInt32 effGetProgram         = 3;
inline constexpr VstInt32 effSetProgramName     = 4;
inline constexpr VstInt32 effGetProgramName     = 5;
inline constexpr VstInt32 effGetParamLabel      = 6;
inline constexpr VstInt32 effGetParamDisplay    = 7;
inline constexpr VstInt32 effGetParamName       = 8;
inline constexpr VstInt32 effSetSampleRate      = 10;  // sample rate in opt
inline constexpr VstInt32 effSetBlockSize       = 11;  // block size in value
inline constexpr VstInt32 effMainsChanged       = 12;  // value 1 = resume, 0 = suspend
inline constexpr VstInt32 effEditGetRect        = 13;  // ptr is an ERect** to receive the editor bounds
inline constexpr VstInt32 effEditOpen           = 14;  // ptr is the native parent window
inline constexpr VstInt32 effEditClose          = 15;
inline constexpr VstInt32 effEditIdle           = 19;
inline constexpr VstInt32 effEditTop            = 20;
inline constexpr VstInt32 effIdentify           = 22;
inline constexpr VstInt32 effGetChunk           = 23;  // ptr is a void** to receive the plug-in's buffer; returns its size
inline constexpr VstInt32 effSetChunk           = 24;

// Plug-in -> host opcodes for audioMasterCallback, first generation.
inline constexpr VstInt32 audioMasterAutomate     = 0;  // parameter index in index, new value in opt
inline constexpr VstInt32 audioMasterVersion      = 1;
inline constexpr VstInt32 audioMasterCurrentId    = 2;
inline constexpr VstInt32 audioMasterIdle         = 3;
inline constexpr VstInt32 audioMasterPinConnected = 4;  // answers 0 when the pin IS connected

#if defined (__LP64__) || defined (_WIN64)
static_assert (sizeof (AEffect) == 192, "AEffect layout differs from the 64-bit binary interface");

 #if defined (__GNUC__)
static_assert (__builtin_offsetof (AEffect, dispatcher)             == 8,   "AEffect::dispatcher offset");
static_assert (__builtin_offsetof (AEffect, getParameter)           == 32,  "AEffect::getParameter offset");
static_assert (__builtin_offsetof (AEffect, numPrograms)            == 40,  "AEffect::numPrograms offset");
static_assert (__builtin_offsetof (AEffect, flags)                  == 56,  "AEffect::flags offset");
static_assert (__builtin_offsetof (AEffect, resvd1)                 == 64,  "AEffect::resvd1 offset");
static_assert (__builtin_offsetof (AEffect, initialDelay)           == 80,  "AEffect::initialDelay offset");
static_assert (__builtin_offsetof (AEffect, object)                 == 96,  "AEffect::object offset");
static_assert (__builtin_offsetof (AEffect, uniqueID)               == 112, "AEffect::uniqueID offset");
static_assert (__builtin_offsetof (AEffect, processReplacing)       == 120, "AEffect::processReplacing offset");
static_assert (__builtin_offsetof (AEffect, processDoubleReplacing) == 128, "AEffect::processDoubleReplacing offset");
static_assert (__builtin_offsetof (AEffect, future)                 == 136, "AEffect::future offset");
 #endif
#endif

#pragma pack(pop)

#endif
