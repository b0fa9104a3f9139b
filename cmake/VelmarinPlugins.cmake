# The example and fixture plug-ins: small JUCE plug-ins that stand in for third-party ones.
#
# Each is built on the shared velmarin_juce (JUCE is not compiled again; only the plug-in
# client's wrapper is compiled per plug-in) and its modules are written straight into the shared
# plug-in folder:
#
#     ${VELMARIN_PLUGINS_DIR}/vst3/<ProductName>.vst3/Contents/<arch>-linux/<ProductName>.so
#     ${VELMARIN_PLUGINS_DIR}/vst/<ProductName>.so

include_guard(GLOBAL)

# JUCE's VST 2 client compiles against our own description of the binary interface.
juce_set_vst2_sdk_path("${PROJECT_SOURCE_DIR}/framework/vst2-abi")

# Builds every example and fixture plug-in of this configuration; the tests depend on it.
add_custom_target(velmarin_plugins)

# velmarin_place_vst3_module (<module target> <product name>)
# Writes a VST3 module target into its bundle in the shared folder, exporting only the VST3
# entry points and, in a release build, without symbol names.
function(velmarin_place_vst3_module target productName)
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        SUFFIX .so
        OUTPUT_NAME "${productName}"
        LIBRARY_OUTPUT_DIRECTORY
            "${VELMARIN_PLUGINS_DIR}/vst3/${productName}.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux")
    _velmarin_limit_exports(${target} "${PROJECT_SOURCE_DIR}/cmake/Vst3PluginExports.map")
    add_dependencies(velmarin_plugins ${target})
endfunction()

function(_velmarin_limit_exports target map)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${map}" $<$<CONFIG:Release>:-s>)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    velmarin_allow_sanitizer_undefs(${target})
endfunction()

# velmarin_add_plugin (<target>
#                      PRODUCT_NAME <file name, no spaces>
#                      PLUGIN_NAME <the name hosts show>
#                      PLUGIN_CODE <four characters>
#                      FORMATS <VST3 and/or VST>
#                      SOURCES <files...>
#                      [IS_SYNTH <bool>] [NEEDS_MIDI_INPUT <bool>] [NEEDS_MIDI_OUTPUT <bool>]
#                      [VST3_CATEGORIES <categories...>]
#                      [DEFINITIONS <compile definitions...>])
# The booleans default to FALSE and mean what they mean for juce_add_plugin.
function(velmarin_add_plugin target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG ""
        "PRODUCT_NAME;PLUGIN_NAME;PLUGIN_CODE;IS_SYNTH;NEEDS_MIDI_INPUT;NEEDS_MIDI_OUTPUT"
        "FORMATS;SOURCES;VST3_CATEGORIES;DEFINITIONS")

    if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_PRODUCT_NAME OR NOT ARG_PLUGIN_NAME OR NOT ARG_PLUGIN_CODE
       OR NOT ARG_FORMATS OR NOT ARG_SOURCES)
        message(FATAL_ERROR "velmarin_add_plugin(${target}) needs PRODUCT_NAME, PLUGIN_NAME, PLUGIN_CODE, "
                            "FORMATS and SOURCES, and knows no other options than those it documents "
                            "(unknown: ${ARG_UNPARSED_ARGUMENTS})")
    endif()

    foreach(flag IN ITEMS IS_SYNTH NEEDS_MIDI_INPUT NEEDS_MIDI_OUTPUT)
        if(NOT DEFINED ARG_${flag})
            set(ARG_${flag} FALSE)
        endif()
    endforeach()

    set(categories)
    if(ARG_VST3_CATEGORIES)
        set(categories VST3_CATEGORIES ${ARG_VST3_CATEGORIES})
    endif()

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        PLUGIN_NAME "${ARG_PLUGIN_NAME}"
        COMPANY_NAME "Example Audio"
        COMPANY_WEBSITE ""
        COMPANY_EMAIL ""
        VERSION 1.0.0
        FORMATS ${ARG_FORMATS}
        IS_SYNTH ${ARG_IS_SYNTH}
        NEEDS_MIDI_INPUT ${ARG_NEEDS_MIDI_INPUT}
        NEEDS_MIDI_OUTPUT ${ARG_NEEDS_MIDI_OUTPUT}
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS FALSE
        PLUGIN_MANUFACTURER_CODE Exau
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        ${categories}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC velmarin_juce)

    foreach(format IN LISTS ARG_FORMATS)
        if(format STREQUAL "VST3")
            velmarin_place_vst3_module(${target}_VST3 "${ARG_PRODUCT_NAME}")
        elseif(format STREQUAL "VST")
            set_target_properties(${target}_VST PROPERTIES
                PREFIX ""
                SUFFIX .so
                OUTPUT_NAME "${ARG_PRODUCT_NAME}"
                LIBRARY_OUTPUT_DIRECTORY "${VELMARIN_PLUGINS_DIR}/vst")
            _velmarin_limit_exports(${target}_VST "${PROJECT_SOURCE_DIR}/cmake/Vst2PluginExports.map")
            add_dependencies(velmarin_plugins ${target}_VST)
        else()
            message(FATAL_ERROR "velmarin_add_plugin(${target}): only VST3 and VST are built here, not ${format}")
        endif()
    endforeach()
endfunction()
