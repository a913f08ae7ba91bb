# mykestrix_add_subdirectories(): add every direct subfolder of the current source folder
# that has a CMakeLists.txt and is built for this system (cmake/Platform.cmake), in name
# order, so modules can be added without editing a list.
function(mykestrix_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    mykestrix_in_build("${CMAKE_CURRENT_SOURCE_DIR}/${child}" built)
    if(built AND IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}"
       AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
