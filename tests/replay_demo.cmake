# Replays one demo script headless with the real game in a fresh folder holding a copy of gfx/,
# and compares its final dump, final.json, byte for byte with the demo's NAME.json beside the
# script, and what the game printed with NAME.out (nothing printed when there is no NAME.out).
# With -DWINDOW=ON it plays the script in the window instead, on SDL's invisible dummy driver
# at 1000 passes a second, which must end the same way. With -DUPDATE=ON it writes the expected
# files from a headless replay.
#
#   cmake -DVELMORA=path/to/velmora -DDEMO=demos/NAME.txt -DGFX=gfx -DWORK=scratch/folder
#         [-DWINDOW=ON | -DUPDATE=ON] -P replay_demo.cmake
foreach(variable VELMORA DEMO GFX WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "replay_demo.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(name ${DEMO} NAME_WE)
get_filename_component(folder ${DEMO} DIRECTORY)
set(expected_dump ${folder}/${name}.json)
set(expected_out ${folder}/${name}.out)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${GFX} DESTINATION ${WORK})
# The game plays on the copy of gfx/ only, never on a copy installed on the machine.
set(play ${CMAKE_COMMAND} -E env VELMORA_DATA_FALLBACK=0)
if(WINDOW AND NOT UPDATE)
  list(APPEND play SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
       ${VELMORA} --script ${DEMO} --speed 1000)
else()
  list(APPEND play ${VELMORA} --headless --script ${DEMO})
endif()
execute_process(
  COMMAND ${play}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE printed
  ERROR_VARIABLE errors
  TIMEOUT 120)
if(NOT status STREQUAL "0" OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${name}: the game ended with status ${status}:\n${errors}")
endif()
if(NOT EXISTS ${WORK}/final.json)
  message(FATAL_ERROR "${name}: the script wrote no final.json")
endif()

if(UPDATE)
  file(COPY_FILE ${WORK}/final.json ${expected_dump})
  if(printed STREQUAL "")
    file(REMOVE ${expected_out})
  else()
    file(WRITE ${expected_out} "${printed}")
  endif()
  message(STATUS "${name}: wrote ${expected_dump}")
  return()
endif()

set(failed OFF)
if(NOT EXISTS ${expected_dump})
  message(SEND_ERROR "${name}: ${expected_dump} is missing; make it with the update-demos target")
  set(failed ON)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/final.json ${expected_dump}
                  RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${name}: the final dump differs from ${expected_dump}:")
    execute_process(COMMAND diff -u ${expected_dump} ${WORK}/final.json)
    set(failed ON)
  endif()
endif()
set(want "")
if(EXISTS ${expected_out})
  file(READ ${expected_out} want)
endif()
if(NOT printed STREQUAL want)
  message(SEND_ERROR "${name}: the game printed\n${printed}\nbut ${expected_out} holds\n${want}")
  set(failed ON)
endif()
if(NOT failed)
  file(REMOVE_RECURSE ${WORK})
endif()
