# Writes the man page, which the game makes from its own option list, so that the page and
# --help never disagree.
#   cmake -DVELMORA=path/to/velmora -DOUT=velmora.6 -P manpage.cmake
execute_process(COMMAND ${VELMORA} --man-page OUTPUT_VARIABLE page RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "velmora --man-page failed: ${result}")
endif()
file(WRITE ${OUT} "${page}")
