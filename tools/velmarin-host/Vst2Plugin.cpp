/*
 * Loads a VST 2 shared library, finds its entry point and checks that the result is a plug-in. It
 * then brings the plug-in up at a fixed 48000 Hz and 512-frame block, and hands the library and
 * effect to a Vst2Plugin that owns both. answerPlugin, the host callback passed to the entry
 * point, reports the same rate and block size that open() later sets through the dispatcher.
 */
#include "Vst2Plugin.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

namespace velmarin::host
{

namespace
{
    // 'VstP' as the entry point stores it in AEffect::magic.
    constexpr VstInt32 effectMagic = 0x56737450;

    constexpr double sampleRate = 48000.0;
    constexpr VstInt32 blockSize = 512;

    using EntryPoint = AEffect* (VSTCALLBACK*) (audioMasterCallback);

    // Plug-ins ask the host a few things while they start; the rest may safely stay unanswered.
    VstIntPtr VSTCALLBACK answerPlugin (AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
    {
        // Any opcode not listed gets 0, which the plug-in reads as no answer.
        switch (opcode)
        {
            case audioMasterVersion:        return kVstVersion;
            case audioMasterGetSampleRate:  return (VstIntPtr) sampleRate;
            case audioMasterGetBlockSize:   return blockSize;
            default:                        return 0;
        }
    }

    // dlerror hands out the latest loader message once and then clears it, so this is called
    // straight after the call that failed.
    std::string lastLoaderError()
    {
        const auto* text = dlerror();
        return text != nullptr ? text : "the dynamic loader gave no reason";
    }
}

Vst2Plugin::Vst2Plugin (void* libraryToUse, AEffect* effectToUse)
    : library (libraryToUse), effect (effectToUse)
{
}

Vst2Plugin::~Vst2Plugin()
{
    // effClose runs code inside the library, so it has to come before dlclose.
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose (library);
}

std::unique_ptr<Vst2Plugin> Vst2Plugin::open (const std::string& path, std::string& errorMessage)
{
    auto* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        errorMessage = lastLoaderError();
        return nullptr;
    }

    // VSTPluginMain is tried first, and main only when it is absent.
    auto* entry = dlsym (library, "VSTPluginMain");

    if (entry == nullptr)
        entry = dlsym (library, "main");

    // The failed look-ups leave their messages with the loader; asking releases them.
    dlerror();

    if (entry == nullptr)
    {
        dlclose (library);
        errorMessage = "it exports neither VSTPluginMain nor main";
        return nullptr;
    }

    auto* effect = reinterpret_cast<EntryPoint> (entry) (answerPlugin);

    // A result without the VST 2 magic or without a dispatcher is rejected and its library
    // unloaded, so no Vst2Plugin ever dispatches into it.
    if (effect == nullptr || effect->magic != effectMagic || effect->dispatcher == nullptr)
    {
        dlclose (library);
        errorMessage = "its entry point returned no plug-in";
        return nullptr;
    }

    // The rate and block size are set before effOpen, with the same values answerPlugin reports.
    effect->dispatcher (effect, effIdentify, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    effect->dispatcher (effect, effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    return std::unique_ptr<Vst2Plugin> (new Vst2Plugin (library, effect));
}

bool Vst2Plugin::isSynth() const noexcept
{
    return (effect->flags & effFlagsIsSynth) != 0;
}

bool Vst2Plugin::sendsMidi() const noexcept
{
    char question[] = "sendVstMidiEvent";
    return effect->dispatcher (effect, effCanDo, 0, 0, question, 0.0f) > 0;
}

} // namespace velmarin::host
