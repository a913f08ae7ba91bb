# Warning flags for the project's own targets: call mykestrix_target_warnings(target).
add_library(mykestrix_warnings INTERFACE)
target_compile_options(mykestrix_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wno-missing-field-initializers
  $<$<BOOL:${MYKESTRIX_STRICT}>:-Werror>
  # GCC 12 reports std::variant and std::optional members as maybe-uninitialized in
  # optimised builds where they are not (a known false positive of its value tracking).
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>
  # GCC 12 at -O3 (Release) reports std::string's own copies inside <char_traits.h> as
  # overlapping (-Wrestrict, a known false positive of that release's inlining).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
target_compile_definitions(mykestrix_warnings INTERFACE $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>)

if(MYKESTRIX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

find_program(MYKESTRIX_CCACHE ccache)
if(MYKESTRIX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${MYKESTRIX_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${MYKESTRIX_CCACHE}")
endif()

function(mykestrix_target_warnings target)
  target_link_libraries(${target} PRIVATE mykestrix_warnings)
endfunction()
