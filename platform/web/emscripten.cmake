# Settings of the web build, included by the top-level CMakeLists.txt when emscripten builds:
# no window, tools, tests or benchmarks; exceptions on, since the game ends by unwinding; and
# the header-only libraries (nlohmann-json, CLI11, stb) taken from the host through a folder
# of links to just them, so that the build sees none of the host's C library headers. libpng
# is not at hand: shots are written by stb's PNG writer instead (platform/web).
set(VELMORA_WINDOW OFF CACHE BOOL "No window in the web build" FORCE)
set(VELMORA_TESTS OFF CACHE BOOL "No tests in the web build" FORCE)
set(VELMORA_BENCH OFF CACHE BOOL "No benchmarks in the web build" FORCE)
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

set(VELMORA_HOST_INCLUDE ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${VELMORA_HOST_INCLUDE})
foreach(dir nlohmann CLI stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: its Debian package is not installed")
  endif()
  if(NOT IS_SYMLINK ${VELMORA_HOST_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${VELMORA_HOST_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
foreach(library nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${library} INTERFACE IMPORTED)
  set_target_properties(${library} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_HOST_INCLUDE}
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${VELMORA_HOST_INCLUDE})
endforeach()
