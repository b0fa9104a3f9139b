/*
 * Loads a plug-in shared library, given directly or found inside a .vst3 bundle directory, runs
 * its ModuleEntry, takes its plug-in factory and caches the factory and per-class descriptions.
 * load resolves the path and dlopens the library, then wraps the handle in a Vst3Module at once.
 * From then on every failure unwinds through the destructor, which clears any host context,
 * releases the factory, calls ModuleExit and dlcloses, in that order. readFactoryInfo asks each
 * class for its description through the newest factory interface that answers. It fails the whole
 * load if no interface describes a class.
 */
#include "Vst3Module.h"

#include "StringConversion.h"

#include <dlfcn.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

namespace velmarin::host
{

using namespace Steinberg;
namespace fs = std::filesystem;

namespace
{
// Chosen at compile time from the target macros. It names the Contents subfolder holding this
// architecture's library, and an unlisted target fails the build.
constexpr const char* getArchitectureFolder() noexcept
{
   #if defined (__x86_64__)
    return "x86_64-linux";
   #elif defined (__aarch64__)
    return "aarch64-linux";
   #elif defined (__i386__)
    return "i386-linux";
   #elif defined (__arm__)
    return "armv7l-linux";
   #else
    #error "No .vst3 bundle architecture folder is known for this target"
   #endif
}

// dlerror returns the last error and clears it. A null result means nothing was recorded, hence
// the fallback text.
std::string takeDynamicLoaderError()
{
    const char* message = dlerror();
    return message != nullptr ? message : "unknown dynamic loader error";
}

template <typename Function>
Function findFunction (void* handle, const char* name) noexcept
{
    // dlsym yields null for a symbol the library does not export; load checks every entry point
    // for that.
    return reinterpret_cast<Function> (dlsym (handle, name));
}

// "X.vst3/", "dir/../X.vst3" and "X.vst3/Contents/.." all name the bundle X.vst3.
fs::path withoutTrailingSeparators (fs::path path)
{
    // lexically_normal resolves "." and ".." without touching the disk but keeps a trailing
    // separator as an empty filename, which the loop strips. has_relative_path stops the loop at a
    // bare root such as "/".
    path = path.lexically_normal();

    while (path.has_relative_path() && ! path.has_filename())
        path = path.parent_path();

    return path;
}

std::string listSharedLibraries (const fs::path& folder)
{
    std::string names;
    std::error_code error;

    // The error_code overload leaves an unreadable folder's iterator at its end instead of
    // throwing, so the result is "none".
    for (const auto& entry : fs::directory_iterator (folder, error))
    {
        if (entry.path().extension() == ".so")
            names += (names.empty() ? "" : ", ") + entry.path().filename().string();
    }

    return names.empty() ? "none" : names;
}
} // namespace

// Private, so only load constructs a module, and it does so right after dlopen succeeds; the
// object owns the handle from then on.
Vst3Module::Vst3Module (std::string modulePath, std::string resolvedLibraryPath, void* handle)
    : path (std::move (modulePath)),
      libraryPath (std::move (resolvedLibraryPath)),
      libraryHandle (handle)
{
}

Vst3Module::~Vst3Module()
{
    // Some factories keep the context referenced until told otherwise, even past their own release.
    if (hostContextSet)
        setHostContext (nullptr);

    // The factory belongs to the library, so it must be released before the module is told to exit.
    factory = nullptr;

    // Non-null only when ModuleEntry returned true.
    if (moduleExit != nullptr)
        moduleExit();

    if (libraryHandle != nullptr)
        dlclose (libraryHandle);
}

std::string Vst3Module::findLibraryInBundle (const std::string& bundlePath, std::string& errorMessage)
{
    // Example: "plugins/Synth.vst3/" on x86_64 expects
    // plugins/Synth.vst3/Contents/x86_64-linux/Synth.so, named after the bundle's stem.
    const auto bundle = withoutTrailingSeparators (bundlePath);
    const auto architectureFolder = bundle / "Contents" / getArchitectureFolder();
    const auto expected = architectureFolder / (bundle.stem().string() + ".so");

    std::error_code error;

    // The error_code overloads turn filesystem errors into false instead of exceptions.
    if (fs::is_regular_file (expected, error))
        return expected.string();

    // The message tells a missing architecture folder apart from a folder that holds differently
    // named libraries, and it lists those libraries.
    if (! fs::is_directory (architectureFolder, error))
        errorMessage = "Bundle " + bundle.string() + " has no Contents/" + getArchitectureFolder() + " folder";
    else
        errorMessage = "Bundle " + bundle.string() + " lacks " + expected.string()
                         + " (shared libraries present: " + listSharedLibraries (architectureFolder) + ")";

    return {};
}

std::unique_ptr<Vst3Module> Vst3Module::load (const std::string& path, std::string& errorMessage)
{
    // Every failure path below sets a message and success sets none, so the message is empty
    // exactly when a module is returned.
    errorMessage.clear();

    try
    {
        std::error_code error;
        std::string libraryPath;

        // A directory is treated as a bundle and a regular file as the library itself. Anything
        // else, including a path that cannot be checked, is an error.
        if (fs::is_directory (path, error))
            libraryPath = findLibraryInBundle (path, errorMessage);
        else if (fs::is_regular_file (path, error))
            libraryPath = path;
        else
            errorMessage = "No plug-in bundle or library at " + path;

        // Both a bundle lookup failure and a missing path reach here with errorMessage already
        // set.
        if (libraryPath.empty())
            return nullptr;

        // dlopen searches the library path for names without a slash, so always pass an absolute path.
        libraryPath = fs::absolute (libraryPath).lexically_normal().string();

        // Clears any stale loader error so that a failure message describes this dlopen.
        dlerror();
        // RTLD_LAZY binds functions on first call. RTLD_LOCAL keeps this library's symbols from
        // resolving symbols in libraries loaded later.
        void* handle = dlopen (libraryPath.c_str(), RTLD_LAZY | RTLD_LOCAL);

        if (handle == nullptr)
        {
            errorMessage = "Could not load " + libraryPath + ": " + takeDynamicLoaderError();
            return nullptr;
        }

        // Wrapped before any plug-in code runs, so every return below closes the handle through
        // the destructor.
        std::unique_ptr<Vst3Module> module (new Vst3Module (path, libraryPath, handle));

        using ModuleEntryFunction = bool (*) (void*);
        // The Linux entry point receives the dlopen handle and reports success as a bool.
        const auto moduleEntry = findFunction<ModuleEntryFunction> (handle, "ModuleEntry");
        const auto moduleExit = findFunction<ModuleExitFunction> (handle, "ModuleExit");
        const auto getPluginFactory = findFunction<GetFactoryProc> (handle, "GetPluginFactory");

        const char* missingFunction = moduleEntry == nullptr      ? "ModuleEntry"
                                    : moduleExit == nullptr       ? "ModuleExit"
                                    : getPluginFactory == nullptr ? "GetPluginFactory"
                                                                  : nullptr;

        // Checked before ModuleEntry runs, so a successful entry can always be paired with an exit.
        if (missingFunction != nullptr)
        {
            errorMessage = libraryPath + " does not export " + missingFunction;
            return nullptr;
        }

        // A failed entry returns before moduleExit is recorded, so ModuleExit is not called for
        // it; the library is still closed.
        if (! moduleEntry (handle))
        {
            errorMessage = "ModuleEntry of " + libraryPath + " reported failure";
            return nullptr;
        }

        module->moduleExit = moduleExit;

        // Called only after ModuleEntry has succeeded.
        auto* rawFactory = getPluginFactory();

        if (rawFactory == nullptr)
        {
            errorMessage = "GetPluginFactory of " + libraryPath + " returned no factory";
            return nullptr;
        }

        // GetPluginFactory hands out a reference that the caller owns.
        module->factory = owned (rawFactory);

        // A class that yields no description rejects the whole module.
        if (! module->readFactoryInfo (errorMessage))
            return nullptr;

        return module;
    }
    catch (const std::exception& e)
    {
        // Catches filesystem errors such as those fs::absolute can throw, and allocation failures.
        // A module already built is destroyed during unwinding.
        errorMessage = "Loading " + path + " failed: " + e.what();
        return nullptr;
    }
}

bool Vst3Module::readFactoryInfo (std::string& errorMessage)
{
    PFactoryInfo info;

    // If getFactoryInfo fails, factoryInfo keeps empty strings and zero flags, and loading
    // continues.
    if (factory->getFactoryInfo (&info) == kResultOk)
    {
        factoryInfo.vendor = fromFixedString (info.vendor, PFactoryInfo::kNameSize);
        factoryInfo.url = fromFixedString (info.url, PFactoryInfo::kURLSize);
        factoryInfo.email = fromFixedString (info.email, PFactoryInfo::kEmailSize);
        factoryInfo.flags = info.flags;
    }

    // Each FUnknownPtr queries the interface and holds its own reference until the function
    // returns.
    const FUnknownPtr<IPluginFactory2> factory2 (factory);
    const FUnknownPtr<IPluginFactory3> factory3 (factory);
    // For example, a factory that answers IPluginFactory2 but not IPluginFactory3 reports 2.
    factoryVersion = factory3 ? 3 : (factory2 ? 2 : 1);

    // A zero or negative count skips the loop and leaves classInfos empty.
    const auto numClasses = factory->countClasses();

    for (int32 index = 0; index < numClasses; ++index)
    {
        ClassInfo classInfo;
        PClassInfoW unicodeInfo;
        PClassInfo2 info2;
        PClassInfo basicInfo;

        // Falls back class by class: a failed Unicode query still lets the IPluginFactory2 query
        // and then the basic query describe that class.
        if (factory3 && factory3->getClassInfoUnicode (index, &unicodeInfo) == kResultOk)
        {
            classInfo.classId = FUID::fromTUID (unicodeInfo.cid);
            classInfo.cardinality = unicodeInfo.cardinality;
            // PClassInfoW keeps category and subcategories as 8-bit text but stores name, vendor
            // and versions as UTF-16, hence the two converters.
            classInfo.category = fromFixedString (unicodeInfo.category, PClassInfo::kCategorySize);
            classInfo.name = toUtf8 (unicodeInfo.name, PClassInfo::kNameSize);
            classInfo.classFlags = unicodeInfo.classFlags;
            classInfo.subCategories = fromFixedString (unicodeInfo.subCategories, PClassInfoW::kSubCategoriesSize);
            classInfo.vendor = toUtf8 (unicodeInfo.vendor, PClassInfoW::kVendorSize);
            classInfo.version = toUtf8 (unicodeInfo.version, PClassInfoW::kVersionSize);
            classInfo.sdkVersion = toUtf8 (unicodeInfo.sdkVersion, PClassInfoW::kVersionSize);
        }
        else if (factory2 && factory2->getClassInfo2 (index, &info2) == kResultOk)
        {
            classInfo.classId = FUID::fromTUID (info2.cid);
            classInfo.cardinality = info2.cardinality;
            classInfo.category = fromFixedString (info2.category, PClassInfo::kCategorySize);
            classInfo.name = fromFixedString (info2.name, PClassInfo::kNameSize);
            classInfo.classFlags = info2.classFlags;
            classInfo.subCategories = fromFixedString (info2.subCategories, PClassInfo2::kSubCategoriesSize);
            classInfo.vendor = fromFixedString (info2.vendor, PClassInfo2::kVendorSize);
            classInfo.version = fromFixedString (info2.version, PClassInfo2::kVersionSize);
            classInfo.sdkVersion = fromFixedString (info2.sdkVersion, PClassInfo2::kVersionSize);
        }
        else if (factory->getClassInfo (index, &basicInfo) == kResultOk)
        {
            // The basic interface leaves subCategories, vendor and both versions empty and
            // classFlags zero.
            classInfo.classId = FUID::fromTUID (basicInfo.cid);
            classInfo.cardinality = basicInfo.cardinality;
            classInfo.category = fromFixedString (basicInfo.category, PClassInfo::kCategorySize);
            classInfo.name = fromFixedString (basicInfo.name, PClassInfo::kNameSize);
        }
        else
        {
            // load then discards the module, including any classes gathered so far.
            errorMessage = "The factory of " + libraryPath + " has no information for class " + std::to_string (index);
            return false;
        }

        classInfos.push_back (std::move (classInfo));
    }

    return true;
}

int Vst3Module::findFirstClassIndex (const std::string& category) const noexcept
{
    // Exact, case-sensitive comparison; the earliest match wins.
    const auto found = std::find_if (classInfos.begin(), classInfos.end(),
                                     [&] (const ClassInfo& info) { return info.category == category; });

    return found != classInfos.end() ? static_cast<int> (found - classInfos.begin()) : -1;
}

bool Vst3Module::setHostContext (FUnknown* context)
{
    // Queried on each call. Older factories return false and leave hostContextSet unchanged.
    const FUnknownPtr<IPluginFactory3> factory3 (factory);

    if (! factory3 || factory3->setHostContext (context) != kResultOk)
        return false;

    // Updated only on success. A successful call with nullptr clears the flag, so the destructor
    // does not clear the context again.
    hostContextSet = context != nullptr;
    return true;
}

std::string Vst3Module::toString (const FUID& classId)
{
    // A zero-filled buffer that toString fills; the returned string ends at its terminator.
    FUID::String text {};
    classId.toString (text);
    return text;
}

} // namespace velmarin::host
