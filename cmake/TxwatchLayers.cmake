# The layers of the station, enforced by the build.
#
# From the bottom: the core (station/core), the set-points, the network link, the window-less
# station (station/live); the shared event types (station/events, and station/snapshot over
# them); the subsystems that follow the station (TXWATCH_SUBSYSTEMS below); the shell on top,
# whose host joins the subsystems to the station and to each other.
#
# txwatch_layer(<target> <folder>): the headers of <folder> (a path from the project root, such
# as station/core) are reachable as "<folder>/name.h" by <target> and by whoever links it, and by
# nobody else. Each target gets an include folder of its own holding a link to its source
# folder, so an include of a folder that none of a target's links exposes fails to build: a
# lower layer cannot include a higher one.
#
# A target given a folder of a subsystem (station/<subsystem>, or a folder under it) belongs to
# that subsystem. At the end of the configure step every such target is checked: what it links,
# directly or through other targets, holds no target of another subsystem, so that no subsystem's
# headers are reachable from another. One that does stops the configure step with a message
# naming both.
set(TXWATCH_SUBSYSTEMS journal alarms alerts export history forecast snmp)

# The subsystem of a folder ("station/alerts/view" -> "alerts"), empty for any other folder.
function(txwatch_subsystem_of folder out)
  set(name "")
  if(folder MATCHES "^station/([^/]+)(/|$)" AND CMAKE_MATCH_1 IN_LIST TXWATCH_SUBSYSTEMS)
    set(name ${CMAKE_MATCH_1})
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(txwatch_layer target folder)
  txwatch_subsystem_of(${folder} subsystem)
  if(subsystem)
    get_target_property(own ${target} TXWATCH_SUBSYSTEM)
    if(NOT own)
      set_target_properties(${target} PROPERTIES TXWATCH_SUBSYSTEM ${subsystem})
      set_property(GLOBAL APPEND PROPERTY TXWATCH_SUBSYSTEM_TARGETS ${target})
    elseif(NOT own STREQUAL subsystem)
      message(FATAL_ERROR "txwatch layers: ${target} belongs to the subsystem ${own} and may not see "
                          "${folder} of the subsystem ${subsystem}; the shell's host joins subsystems")
    endif()
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set_property(GLOBAL APPEND PROPERTY TXWATCH_LAYER_LINKS ${root}/${folder})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# The targets that `target` links, directly and through the project's own targets (imported
# ones, such as Qt's, are not followed: they expose no folder of the project).
function(txwatch_linked_targets target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending t)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${property})
      if(NOT libs)
        continue()
      endif()
      foreach(lib IN LISTS libs)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(NOT TARGET "${lib}" OR lib IN_LIST seen)
          continue()
        endif()
        get_target_property(imported ${lib} IMPORTED)
        if(imported)
          continue()
        endif()
        get_target_property(aliased ${lib} ALIASED_TARGET)
        if(aliased)
          set(lib ${aliased})
        endif()
        list(APPEND seen ${lib})
        list(APPEND pending ${lib})
      endforeach()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(txwatch_check_subsystems)
  get_property(targets GLOBAL PROPERTY TXWATCH_SUBSYSTEM_TARGETS)
  set(problems "")
  foreach(target IN LISTS targets)
    get_target_property(own ${target} TXWATCH_SUBSYSTEM)
    txwatch_linked_targets(${target} linked)
    foreach(lib IN LISTS linked)
      get_target_property(other ${lib} TXWATCH_SUBSYSTEM)
      if(other AND NOT other STREQUAL own)
        string(APPEND problems "\n  ${target} (${own}) links ${lib} (${other})")
      endif()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "txwatch layers: a subsystem links only the layers below it and the shared "
                        "event types, never another subsystem; the shell's host joins them:${problems}")
  endif()
endfunction()

# A build folder configured before keeps the links of folders that a target no longer gets; they
# would keep those headers reachable. Each link not declared by this configure step goes (the
# link only: file(REMOVE) does not follow it).
function(txwatch_remove_stale_links)
  get_property(declared GLOBAL PROPERTY TXWATCH_LAYER_LINKS)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true ${PROJECT_BINARY_DIR}/layers/*)
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK ${entry} AND NOT entry IN_LIST declared)
      file(REMOVE ${entry})
    endif()
  endforeach()
endfunction()

# Once every target of the project is declared.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL txwatch_remove_stale_links)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL txwatch_check_subsystems)
