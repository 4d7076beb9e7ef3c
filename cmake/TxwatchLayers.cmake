# The layers of the station, enforced by the build.
#
# txwatch_layer(<target> <folder>): the headers of <folder> (a path from the project root, such
# as station/core) are reachable as "<folder>/name.h" by <target> and by whoever links it, and by
# nobody else. Each target gets an include folder of its own holding a link to its source
# folder, so an include of a folder that none of a target's links exposes fails to build: a
# lower layer cannot include a higher one.
function(txwatch_layer target folder)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
