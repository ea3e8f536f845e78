# The page's data package carries an id that the loader checks a cached copy against. emcc makes
# a random one at every link, so two builds of the same game would differ; the id written here
# is the data's own hash instead, which changes exactly when the data does, and no folder of
# the build is left in it.
#   cmake -DJS=velmora.js -DDATA=velmora.data -P package_id.cmake
file(SHA256 ${DATA} hash)
file(READ ${JS} js)
string(REGEX REPLACE "\"package_uuid\":\"[^\"]*\"" "\"package_uuid\":\"sha256-${hash}\"" js "${js}")
# The package's name is the data file's path as the build saw it; the page fetches the file by
# its plain name, which is all the name needs to say.
string(REGEX REPLACE "var PACKAGE_NAME=\"[^\"]*\"" "var PACKAGE_NAME=\"velmora.data\"" js "${js}")
string(REGEX REPLACE "\"datafile_[^\"]*velmora.data\"" "\"datafile_velmora.data\"" js "${js}")
file(WRITE ${JS} "${js}")
