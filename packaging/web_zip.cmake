# Run by CPack after the package is written: zips the built web page, when there is one, as
# velmora-web-VERSION.zip beside the package. The page's files sit at the top of the zip, with
# the title screenshot the store metadata links to, so the zip unpacks straight onto a host.
if(NOT IS_DIRECTORY "${CPACK_VELMORA_WEB_DIR}")
  message(STATUS "No web page in ${CPACK_VELMORA_WEB_DIR}: no web release file")
  return()
endif()
set(zip ${CPACK_PACKAGE_DIRECTORY}/velmora-web-${CPACK_PACKAGE_VERSION}.zip)

set(stage ${CPACK_TOPLEVEL_DIRECTORY}/web)
file(REMOVE_RECURSE ${stage})
file(COPY ${CPACK_VELMORA_WEB_DIR}/ DESTINATION ${stage})
if(NOT EXISTS ${stage}/title.png)
  file(COPY_FILE ${CPACK_VELMORA_SCREENSHOT} ${stage}/title.png)
endif()
file(REMOVE ${zip})
# Every entry carries the time SOURCE_DATE_EPOCH gives (tools/package.sh sets it to the last
# commit's) and nothing else of this build (cmake's own zips keep access and change times), so
# two builds of one commit make the same zip.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP epoch "%s" UTC)
endif()
find_program(PYTHON3 python3 REQUIRED)
execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/zip_page.py ${zip} ${stage} ${epoch}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not write ${zip}")
endif()
message(STATUS "Web release file ${zip} generated.")
