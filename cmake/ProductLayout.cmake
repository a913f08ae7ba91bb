# The build puts the programs in one product folder laid out like the installed product.
set(MYKESTRIX_PRODUCT_DIR "${CMAKE_BINARY_DIR}/product")
file(MAKE_DIRECTORY "${MYKESTRIX_PRODUCT_DIR}")

# mykestrix_product_file(target relative/path/in/product): link the built file of target
# into the product folder under the name the installed product uses.
# Windows programs cannot count on links: there the file is copied.
function(mykestrix_product_file target relpath)
  get_filename_component(subdir "${relpath}" DIRECTORY)
  if(WIN32)
    set(place copy_if_different)
  else()
    set(place create_symlink)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${MYKESTRIX_PRODUCT_DIR}/${subdir}"
    COMMAND ${CMAKE_COMMAND} -E ${place} "$<TARGET_FILE:${target}>" "${MYKESTRIX_PRODUCT_DIR}/${relpath}"
    VERBATIM)
endfunction()
