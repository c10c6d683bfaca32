# Every target of this project links vantrel_build_flags privately: warnings and
# sanitizers are target properties, never global flags.
add_library(vantrel_build_flags INTERFACE)
target_compile_options(vantrel_build_flags INTERFACE -Wall -Wextra)

if(ENABLE_SANITIZERS)
  set(_vantrel_san "")
  foreach(_s IN LISTS ENABLE_SANITIZERS)
    if(NOT _s MATCHES "^(address|undefined|thread|leak)$")
      message(FATAL_ERROR "ENABLE_SANITIZERS: unknown sanitizer '${_s}'")
    endif()
    list(APPEND _vantrel_san "-fsanitize=${_s}")
  endforeach()
  target_compile_options(vantrel_build_flags INTERFACE
                         ${_vantrel_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(vantrel_build_flags INTERFACE ${_vantrel_san})
endif()
