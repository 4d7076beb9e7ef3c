# Helpers for what the programs install beside themselves.

find_program(SCDOC_EXECUTABLE scdoc REQUIRED)

# txwatch_man_page(<source.scd>): builds the man page from its scdoc source and installs it in
# the section its name ends with (txsim.1.scd -> man1/txsim.1).
function(txwatch_man_page source)
  get_filename_component(abs "${source}" ABSOLUTE)
  get_filename_component(page "${abs}" NAME_WLE)
  string(REGEX MATCH "[0-9]$" section "${page}")
  if(NOT section)
    message(FATAL_ERROR "txwatch_man_page: ${source} does not end in a section number")
  endif()
  set(out "${PROJECT_BINARY_DIR}/man/${page}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND ${SCDOC_EXECUTABLE} < "${abs}" > "${out}"
    DEPENDS "${abs}"
    COMMENT "Man page ${page}"
    VERBATIM)
  add_custom_target(man-${page} ALL DEPENDS "${out}")
  install(FILES "${out}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
endfunction()

# txwatch_private_module(<target> SOURCES <files>... LIBS <libraries>...): a library the program
# loads once it needs it (lib/lib<target>.so beside bin/ in the build tree, the private folder
# once installed), which finds its own neighbours beside itself.
function(txwatch_private_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBS})
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${TXWATCH_INSTALL_PRIVLIBDIR})
endfunction()
