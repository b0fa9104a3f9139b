# Builds on Debian's JUCE 7.0.5 with the project's framework patches.
#
# The installed modules are copied into the build tree and the patches of framework/patches are
# applied to that copy, in the order of framework/patches/series. Only the copy's modules are registered: the package's own JUCEConfig.cmake would
# register the unpatched modules under the same target names, so it is never loaded; its helper
# scripts (module support, juce_add_plugin, juceaide) are included directly instead.

include_guard(GLOBAL)

set(VELMARIN_JUCE_VERSION 7.0.5)
set(VELMARIN_JUCE_SOURCE_DIR "/usr/share/juce/modules" CACHE PATH "Installed JUCE modules")
set(VELMARIN_JUCE_CMAKE_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${VELMARIN_JUCE_VERSION}"
    CACHE PATH "Installed JUCE CMake support files")
set(VELMARIN_JUCE_PATCHES_DIR "${PROJECT_SOURCE_DIR}/framework/patches")
set(VELMARIN_JUCE_SERIES "${VELMARIN_JUCE_PATCHES_DIR}/series")

set(_versionFile "${VELMARIN_JUCE_CMAKE_DIR}/JUCEConfigVersion.cmake")
if(NOT EXISTS "${_versionFile}" OR NOT EXISTS "${VELMARIN_JUCE_SOURCE_DIR}/juce_core/juce_core.h")
    message(FATAL_ERROR "JUCE ${VELMARIN_JUCE_VERSION} was not found. Install Debian's juce-modules-source "
                        "package (scripts/install-deps.sh does it).")
endif()

set(PACKAGE_FIND_VERSION ${VELMARIN_JUCE_VERSION})
include("${_versionFile}")
file(STRINGS "${VELMARIN_JUCE_SOURCE_DIR}/juce_core/juce_core.h" _coreVersionLine REGEX "^[ \t]*version:")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _coreVersion "${_coreVersionLine}")
if(NOT PACKAGE_VERSION STREQUAL VELMARIN_JUCE_VERSION OR NOT _coreVersion STREQUAL VELMARIN_JUCE_VERSION)
    message(FATAL_ERROR "Velmarin needs JUCE ${VELMARIN_JUCE_VERSION} exactly, but the installed JUCE is "
                        "${PACKAGE_VERSION} (modules ${_coreVersion}). The framework patch only fits that version.")
endif()

# The series: one patch file per line, in order; blank lines and # comments are skipped.
file(STRINGS "${VELMARIN_JUCE_SERIES}" _seriesLines)
set(_patches "")
foreach(_line IN LISTS _seriesLines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
        continue()
    endif()
    if(NOT EXISTS "${VELMARIN_JUCE_PATCHES_DIR}/${_line}")
        message(FATAL_ERROR "framework/patches/series names ${_line}, which is not in framework/patches.")
    endif()
    list(APPEND _patches "${VELMARIN_JUCE_PATCHES_DIR}/${_line}")
endforeach()

# Copy and patch again whenever a patch, the series or the installed modules change.
set(VELMARIN_JUCE_MODULES_DIR "${CMAKE_BINARY_DIR}/juce/modules")
file(SHA256 "${VELMARIN_JUCE_SERIES}" _stamp)
foreach(_patch IN LISTS _patches)
    file(SHA256 "${_patch}" _patchHash)
    string(APPEND _stamp " ${_patchHash}")
endforeach()
file(SHA256 "${VELMARIN_JUCE_SOURCE_DIR}/juce_core/juce_core.h" _coreHash)
string(APPEND _stamp " ${_coreHash}")
set(_stampFile "${CMAKE_BINARY_DIR}/juce/patched.stamp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMARIN_JUCE_SERIES}" ${_patches})

set(_existingStamp "")
if(EXISTS "${_stampFile}")
    file(READ "${_stampFile}" _existingStamp)
endif()

if(NOT _existingStamp STREQUAL _stamp)
    find_program(PATCH_EXECUTABLE patch)
    if(NOT PATCH_EXECUTABLE)
        message(FATAL_ERROR "The 'patch' program is needed to apply the framework patch.")
    endif()

    file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce")
    file(COPY "${VELMARIN_JUCE_SOURCE_DIR}/" DESTINATION "${VELMARIN_JUCE_MODULES_DIR}")
    foreach(_patch IN LISTS _patches)
        # A patch just added to the series may hold only its header so far.
        file(STRINGS "${_patch}" _files REGEX "^\\+\\+\\+ ")
        if(NOT _files)
            continue()
        endif()
        execute_process(COMMAND "${PATCH_EXECUTABLE}" -p1 --batch --forward --no-backup-if-mismatch
                                -i "${_patch}"
                        WORKING_DIRECTORY "${VELMARIN_JUCE_MODULES_DIR}"
                        RESULT_VARIABLE _patchResult
                        OUTPUT_VARIABLE _patchOutput
                        ERROR_VARIABLE _patchOutput)
        if(NOT _patchResult EQUAL 0)
            file(REMOVE_RECURSE "${CMAKE_BINARY_DIR}/juce")
            message(FATAL_ERROR "The framework patch ${_patch} does not apply to the installed JUCE "
                                "${VELMARIN_JUCE_VERSION} after the patches before it in the series:\n${_patchOutput}")
        endif()
    endforeach()
    file(WRITE "${_stampFile}" "${_stamp}")
endif()

file(STRINGS "${VELMARIN_JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.h" _marker
     REGEX "define VELMARIN_FRAMEWORK_ADDITIONS")
if(NOT _marker)
    message(FATAL_ERROR "The patched JUCE copy in ${VELMARIN_JUCE_MODULES_DIR} lacks the framework additions.")
endif()

# The package's helper scripts, without its module registration.
set(JUCE_MODULES_DIR "${VELMARIN_JUCE_MODULES_DIR}" CACHE INTERNAL "The path to JUCE modules")
include("${VELMARIN_JUCE_CMAKE_DIR}/LV2_HELPER.cmake")
if(NOT TARGET juce::juceaide)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES
        IMPORTED_LOCATION "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/juce/juceaide")
endif()
include("${VELMARIN_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${VELMARIN_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

foreach(_module IN ITEMS juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                         juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_plugin_client)
    juce_add_module("${VELMARIN_JUCE_MODULES_DIR}/${_module}" ALIAS_NAMESPACE juce)
endforeach()

# One compiled JUCE per build configuration, shared by the plug-in, the tests, the benchmarks,
# the tools and the example plug-ins. The settings are public so that every translation unit
# that includes a JUCE header sees the same configuration.
add_library(velmarin_juce STATIC)
target_link_libraries(velmarin_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_extra)

set(_juceInterfaceModules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
                          juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors)
foreach(_module IN LISTS _juceInterfaceModules)
    target_include_directories(velmarin_juce SYSTEM PUBLIC
        "$<TARGET_PROPERTY:${_module},INTERFACE_INCLUDE_DIRECTORIES>")
    target_compile_definitions(velmarin_juce PUBLIC JUCE_MODULE_AVAILABLE_${_module}=1)
endforeach()
target_include_directories(velmarin_juce SYSTEM PUBLIC
    "${VELMARIN_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK"
    "${PROJECT_SOURCE_DIR}/framework/vst2-abi")

target_compile_definitions(velmarin_juce PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    LINUX=1
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_link_libraries(velmarin_juce PUBLIC
    juce::pkgconfig_juce_graphics_LINUX_DEPS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    juce::juce_atomic_wrapper
    ${CMAKE_DL_LIBS} pthread rt z)
set_target_properties(velmarin_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
