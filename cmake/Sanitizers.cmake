# Instruments our own code and the shared JUCE library when VELMARIN_SANITIZERS is set.
include_guard(GLOBAL)

if(VELMARIN_SANITIZERS)
    # vptr and function checks misfire across modules that each carry their own JUCE type info.
    set(_flags -fsanitize=${VELMARIN_SANITIZERS} -fno-sanitize=vptr,function -fno-omit-frame-pointer
               -fno-sanitize-recover=undefined)
    add_compile_options(${_flags})
    add_link_options(-fsanitize=${VELMARIN_SANITIZERS})
    # Modules leave the sanitizer runtime to the executable that loads them.
    set(VELMARIN_MODULE_LINK_OPTIONS -Wl,-z,undefs)
endif()

function(velmarin_allow_sanitizer_undefs target)
    if(VELMARIN_MODULE_LINK_OPTIONS)
        target_link_options(${target} PRIVATE ${VELMARIN_MODULE_LINK_OPTIONS})
    endif()
endfunction()
