# The layers of the build. Every folder of code is a library of one kind,
# and names in USES the folders its files include; at the end of the
# configure every #include "<folder>/..." of every file is checked:
#
#   kind        may include folders of kind
#   platform    platform                          (platform/*: the stand-in OS)
#   contract    platform contract                 (what the framework and the
#                                                  extension both must know)
#   component   platform contract                 (brownfield, ActivityController,
#                                                  services/*)
#   framework   platform contract component       (TessalyRN)
#   extension   platform contract                 (Tickerlet)
#   runner      platform contract component framework   (sim)
#
# An include that runs against this table stops the configure with the file
# and the rule it breaks; one the table allows but USES does not name stops
# it with the USES line to fix. A new folder is one tessaly_layer_folder()
# call (tessaly_add_component, tessaly_add_contract and
# tessaly_platform_folder make it for theirs) and, where another folder
# includes it, a word in that folder's USES.

set(TESSALY_LAYER_ALLOWS_platform platform)
set(TESSALY_LAYER_ALLOWS_contract platform contract)
set(TESSALY_LAYER_ALLOWS_component platform contract)
set(TESSALY_LAYER_ALLOWS_framework platform contract component)
set(TESSALY_LAYER_ALLOWS_extension platform contract)
set(TESSALY_LAYER_ALLOWS_runner platform contract component framework)

# The rule an include from a <from> folder into a <to> folder breaks.
function(tessaly_layer_rule from to out)
  if(from STREQUAL "platform")
    set(rule "the platform is below the system: a platform folder includes only platform folders")
  elseif(from STREQUAL "extension" AND to MATCHES "^(component|framework)$")
    set(rule "the extension is a program of its own and never includes the framework or its components; "
             "what both must know belongs in a contract folder")
  elseif(from STREQUAL "component" AND to STREQUAL "component")
    set(rule "a component of the framework includes no other component (a service no other service): "
             "they meet only in TessalyRN")
  elseif(from STREQUAL "component" AND to STREQUAL "framework")
    set(rule "a component is below the framework that links it")
  elseif(from STREQUAL "contract")
    set(rule "a contract folder is below both the framework and the extension")
  else()
    list(JOIN TESSALY_LAYER_ALLOWS_${from} ", " allowed)
    set(rule "a ${from} folder includes only folders of kind ${allowed}")
  endif()
  string(JOIN "" rule ${rule})
  set(${out} "${rule}" PARENT_SCOPE)
endfunction()

# tessaly_layer_folder(<folder> <kind> [TARGET <target>] [USES <folders...>]
#                      [HEADERS <folders...>])
# Declares <folder> (relative to the project root: "platform/foundation",
# "services/NativeOrientation", "Tickerlet") as a library of <kind> whose
# files include the folders in USES, each declared above it, and in HEADERS
# the folders it takes templates or constants from without linking them. Sets
# <folder>_LINKS (underscores for slashes) in the caller to the targets of
# the used folders that have one.
function(tessaly_layer_folder folder kind)
  cmake_parse_arguments(ARG "" "TARGET" "USES;HEADERS" ${ARGN})
  if(NOT DEFINED TESSALY_LAYER_ALLOWS_${kind})
    message(FATAL_ERROR "${folder}: no layer kind ${kind} (cmake/TessalyLayering.cmake)")
  endif()
  set(links "")
  foreach(used IN LISTS ARG_USES ARG_HEADERS)
    get_property(used_kind GLOBAL PROPERTY tessaly_layer_kind_${used})
    if(NOT used_kind)
      message(FATAL_ERROR "${folder} USES ${used}, which is no library folder declared above it")
    endif()
    if(NOT used_kind IN_LIST TESSALY_LAYER_ALLOWS_${kind})
      tessaly_layer_rule(${kind} ${used_kind} rule)
      message(FATAL_ERROR "${folder} USES ${used}: ${rule}")
    endif()
    get_property(used_target GLOBAL PROPERTY tessaly_layer_target_${used})
    if(used_target AND used IN_LIST ARG_USES)
      list(APPEND links ${used_target})
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY tessaly_layer_kind_${folder} ${kind})
  set_property(GLOBAL PROPERTY tessaly_layer_uses_${folder} ${ARG_USES} ${ARG_HEADERS})
  set_property(GLOBAL PROPERTY tessaly_layer_target_${folder} ${ARG_TARGET})
  set_property(GLOBAL APPEND PROPERTY tessaly_layer_folders ${folder})
  string(REPLACE "/" "_" var ${folder})
  set(${var}_LINKS ${links} PARENT_SCOPE)
endfunction()

# The folder an include names: "platform/x" and "services/x" are two levels,
# every other folder of the project one; empty for a header of no folder of
# the project (<gtest/...>, <nlohmann/...>).
function(tessaly_layer_folder_of path out)
  set(folder "")
  if(path MATCHES "^(platform|services)/([A-Za-z0-9_]+)/")
    set(folder "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
  elseif(path MATCHES "^([A-Za-z0-9_]+)/")
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
      set(folder "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# Checks every include of every declared folder (run at the end of the
# configure, when all folders are declared).
function(tessaly_layer_check)
  get_property(folders GLOBAL PROPERTY tessaly_layer_folders)
  foreach(folder IN LISTS folders)
    get_property(kind GLOBAL PROPERTY tessaly_layer_kind_${folder})
    get_property(uses GLOBAL PROPERTY tessaly_layer_uses_${folder})
    file(GLOB_RECURSE files ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.hpp
      ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.inc)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][A-Za-z0-9_]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*).*" "\\1" path "${line}")
        tessaly_layer_folder_of(${path} used)
        if(NOT used OR used STREQUAL folder)
          continue()
        endif()
        file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${file})
        get_property(used_kind GLOBAL PROPERTY tessaly_layer_kind_${used})
        if(NOT used_kind)
          message(FATAL_ERROR "${shown} includes ${path}: ${used} is no library folder of the system, "
                              "and the system includes none other")
        endif()
        if(NOT used_kind IN_LIST TESSALY_LAYER_ALLOWS_${kind})
          tessaly_layer_rule(${kind} ${used_kind} rule)
          message(FATAL_ERROR "${shown} includes ${path}: ${rule}")
        endif()
        if(NOT used IN_LIST uses)
          message(FATAL_ERROR "${shown} includes ${path}: add ${used} to the USES of ${folder}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tessaly_layer_check)
