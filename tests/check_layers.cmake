# Compiles small probe files with exactly the flags a layer's own sources get (read from the
# build's compile_commands.json), to show what the layer can and cannot include.
#
#   cmake -DCOMMANDS=compile_commands.json -DSOURCE=<a source of the layer> -DPROBES=<folder>
#         -DMODE=forbidden -DHEADER=<a header above the layer> -P check_layers.cmake
#     The probe includes one header the layer may use, then HEADER: it must fail to compile,
#     and because HEADER cannot be found.
#   cmake ... -DMODE=standard-only -DSOURCES=<sources;...> -DPROJECT_ROOTS=<folders;...>
#         -DLAYER_ROOTS=<folders;...> -P check_layers.cmake
#     Every file of the layer that SOURCES pull in includes only the layer's own headers, other
#     project headers and the C++ standard library: no operating-system or C library header.

cmake_minimum_required(VERSION 3.25)

file(READ ${COMMANDS} commands_json)
string(JSON entries LENGTH "${commands_json}")
math(EXPR last "${entries} - 1")

# The compiler and flags used for `source`, as a list, without the input, the output and the
# sanitizers (clang's -H would list their ignore lists as if they were included).
function(flags_for source out_var out_dir)
  foreach(i RANGE ${last})
    string(JSON file GET "${commands_json}" ${i} file)
    if(file STREQUAL source)
      string(JSON command GET "${commands_json}" ${i} command)
      string(JSON directory GET "${commands_json}" ${i} directory)
      separate_arguments(arguments UNIX_COMMAND "${command}")
      set(kept)
      set(skip FALSE)
      foreach(argument ${arguments})
        if(skip)
          set(skip FALSE)
        elseif(argument MATCHES "^-(o|c|MF|MT|MQ)$")
          set(skip TRUE)
        elseif(NOT argument MATCHES "^-(MD|MMD|fsanitize.*)$")
          list(APPEND kept "${argument}")
        endif()
      endforeach()
      set(${out_var} "${kept}" PARENT_SCOPE)
      set(${out_dir} "${directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${source} is not in ${COMMANDS}")
endfunction()

# Compiles `file` with `flags` for syntax only, with -H when `tree` is set.
function(compile flags directory file tree out_result out_output)
  set(extra -fsyntax-only)
  if(tree)
    list(APPEND extra -H)
  endif()
  execute_process(COMMAND ${flags} ${extra} -x c++ ${file}
                  WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "forbidden")
  flags_for(${SOURCE} flags directory)
  string(MAKE_C_IDENTIFIER "${SOURCE}_${HEADER}" name)
  set(probe ${PROBES}/${name}.cpp)
  file(WRITE ${probe} "#include \"core/screen.h\"\n#include \"${HEADER}\"\n")
  compile("${flags}" ${directory} ${probe} FALSE result output)
  string(REGEX REPLACE "([.+])" "\\\\\\1" header_pattern "${HEADER}")
  if(result EQUAL 0)
    message(FATAL_ERROR "the layer of ${SOURCE} can include ${HEADER}")
  elseif(NOT output MATCHES "${header_pattern}'?:? (No such file|file not found)")
    message(FATAL_ERROR "the probe failed for another reason than ${HEADER}:\n${output}")
  endif()
  message(STATUS "the layer of ${SOURCE} cannot include ${HEADER}")

elseif(MODE STREQUAL "standard-only")
  # Whether `path` lies in one of `roots`.
  function(under path roots out_var)
    set(${out_var} FALSE PARENT_SCOPE)
    foreach(root ${roots})
      string(FIND "${path}" "${root}/" at)
      if(at EQUAL 0)
        set(${out_var} TRUE PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endfunction()

  # The headers that files of the layer include and that are neither project headers nor the
  # C++ library's, as "includer -> header" lines. -H prints one line per include, its depth in
  # dots; the includer of a line at depth d is the last line at depth d - 1.
  function(outside_includes flags directory file out_var)
    compile("${flags}" ${directory} ${file} TRUE result output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${file} does not compile:\n${output}")
    endif()
    set(found)
    set(stack "${file}")
    string(REPLACE "\n" ";" lines "${output}")
    foreach(line ${lines})
      if(NOT line MATCHES "^(\\.+) (.*)$")
        continue()
      endif()
      string(LENGTH "${CMAKE_MATCH_1}" depth)
      set(header "${CMAKE_MATCH_2}")
      math(EXPR parent "${depth} - 1")
      list(GET stack ${parent} includer)
      list(SUBLIST stack 0 ${depth} stack)
      list(APPEND stack "${header}")
      set(in_layer FALSE)
      if(parent EQUAL 0)
        set(in_layer TRUE)
      else()
        under("${includer}" "${LAYER_ROOTS}" in_layer)
      endif()
      under("${header}" "${PROJECT_ROOTS}" in_project)
      if(in_layer AND NOT in_project AND NOT header MATCHES "/c\\+\\+/")
        list(APPEND found "${includer} -> ${header}")
      endif()
    endforeach()
    set(${out_var} "${found}" PARENT_SCOPE)
  endfunction()

  list(GET SOURCES 0 first)
  flags_for(${first} flags directory)
  # The check itself must see an operating-system header where there is one.
  set(probe ${PROBES}/includes_unistd.cpp)
  file(WRITE ${probe} "#include <string>\n#include <unistd.h>\n")
  outside_includes("${flags}" ${directory} ${probe} found)
  if(NOT found MATCHES "unistd\\.h")
    message(FATAL_ERROR "the check missed <unistd.h> in ${probe}: ${found}")
  endif()

  set(failures)
  foreach(source ${SOURCES})
    flags_for(${source} flags directory)
    outside_includes("${flags}" ${directory} ${source} found)
    list(APPEND failures ${found})
  endforeach()
  if(failures)
    list(REMOVE_DUPLICATES failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "headers from outside the C++ library:\n  ${text}")
  endif()
  message(STATUS "the layer includes only its own headers and the C++ library")
else()
  message(FATAL_ERROR "MODE must be forbidden or standard-only")
endif()
