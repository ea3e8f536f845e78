# Writes the page's service worker from its template with the page's files and their hashes,
# and the build's version: the hash of that list, so that every new build gets a cache of its
# own and the same sources always give the same worker.
#   cmake -DPAGE=build/web -DIN=service_worker.js.in -DOUT=build/web/service-worker.js
#         -P make_offline.cmake
set(names index.html page.js frame_clock.js settings.js room.js peer.js online.js page.css
  manifest.webmanifest icon-32.png icon-128.png icon-256.png velmora.js velmora.wasm velmora.data
  mqtt.min.js libsodium-sumo.js libsodium-wrappers.js)
set(list "")
set(FILES "")
foreach(name IN LISTS names)
  if(NOT EXISTS ${PAGE}/${name})
    message(FATAL_ERROR "${PAGE}/${name} is missing")
  endif()
  file(SHA256 ${PAGE}/${name} hash)
  string(APPEND list "${name} ${hash}\n")
  string(APPEND FILES "  '${name}': '${hash}',\n")
endforeach()
string(REGEX REPLACE ",\n$" "," FILES "${FILES}")
string(SHA256 digest "${list}")
string(SUBSTRING ${digest} 0 16 VERSION)
configure_file(${IN} ${OUT} @ONLY)
