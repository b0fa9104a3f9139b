#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>
#include <vector>

namespace velmarin::host
{

/** A loaded plug-in module: the shared library of a .vst3 bundle (or a plain .so) and its factory.

    Loading follows the Linux module contract: dlopen, ModuleEntry (handle), GetPluginFactory.
    Destruction releases the factory, calls ModuleExit and dlcloses, so every object created
    from the factory must be gone by then (Vst3Plugin keeps its module alive for that reason).
*/
class Vst3Module final
{
public:
    struct FactoryInfo
    {
        std::string vendor;
        std::string url;
        std::string email;
        Steinberg::int32 flags = 0;
    };

    /** Class information merged from the richest factory interface available: fields that
        only IPluginFactory2/3 provide stay empty or zero for older factories.
    */
    struct ClassInfo
    {
        Steinberg::FUID classId;
        std::string category;
        std::string name;
        std::string subCategories;
        std::string vendor;
        std::string version;
        std::string sdkVersion;
        Steinberg::int32 cardinality = 0;
        Steinberg::uint32 classFlags = 0;
    };

    /** Accepts a bundle directory (X.vst3/Contents/<arch>-linux/X.so inside) or a shared
        library file. Returns nullptr and sets errorMessage on failure.
    */
    static std::unique_ptr<Vst3Module> load (const std::string& path, std::string& errorMessage);

    /** The library a bundle directory resolves to on this architecture, or an empty string and
        an error message if there is none.
    */
    static std::string findLibraryInBundle (const std::string& bundlePath, std::string& errorMessage);

    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    const std::string& getPath() const noexcept                  { return path; }
    const std::string& getLibraryPath() const noexcept           { return libraryPath; }
    Steinberg::IPluginFactory* getFactory() const noexcept       { return factory.get(); }
    /** 1, 2 or 3: the newest IPluginFactory interface the factory implements. */
    int getFactoryVersion() const noexcept                       { return factoryVersion; }
    const FactoryInfo& getFactoryInfo() const noexcept           { return factoryInfo; }
    const std::vector<ClassInfo>& getClassInfos() const noexcept { return classInfos; }

    /** Index of the first class of the given category, or -1. */
    int findFirstClassIndex (const std::string& category) const noexcept;

    /** Passes a host context to IPluginFactory3::setHostContext; false for older factories.
        A context that is still set when the module is destroyed is cleared first, so that the
        factory drops its reference to it.
    */
    bool setHostContext (Steinberg::FUnknown* context);

    /** 32 hex digits, the usual textual form of a class ID. */
    static std::string toString (const Steinberg::FUID& classId);

private:
    using ModuleExitFunction = bool (*)();

    Vst3Module (std::string modulePath, std::string resolvedLibraryPath, void* handle);

    bool readFactoryInfo (std::string& errorMessage);

    std::string path;
    std::string libraryPath;
    void* libraryHandle = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> factory;
    int factoryVersion = 0;
    bool hostContextSet = false;
    FactoryInfo factoryInfo;
    std::vector<ClassInfo> classInfos;
};

} // namespace velmarin::host
