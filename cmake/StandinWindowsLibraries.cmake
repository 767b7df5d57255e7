# The stand-in's libraries when it is cross-built for Windows (mingw-w64).
# Debian ships mingw builds of zlib only; the other libraries the stand-in
# uses are headers alone (nlohmann-json, CLI11, RapidJSON, stb), installed for
# the build machine under /usr/include. That folder must not be searched
# whole (its C library headers are not Windows's), so a folder of links
# shows the compiler those four and nothing else.
set(ORPHANEX_HEADER_ROOT /usr/include CACHE PATH "Where the header-only libraries are installed")
set(_headers ${CMAKE_BINARY_DIR}/header-libraries)
file(MAKE_DIRECTORY ${_headers})
foreach(entry "nlohmann:nlohmann-json3-dev" "CLI:libcli11-dev" "rapidjson:rapidjson-dev" "stb:libstb-dev")
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 package)
  if(NOT IS_DIRECTORY ${ORPHANEX_HEADER_ROOT}/${folder})
    message(FATAL_ERROR "${ORPHANEX_HEADER_ROOT}/${folder} is missing: install the Debian package ${package}")
  endif()
  file(CREATE_LINK ${ORPHANEX_HEADER_ROOT}/${folder} ${_headers}/${folder} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_headers})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_headers})
set(RAPIDJSON_INCLUDE_DIRS ${_headers})
set(STB_INCLUDE_DIR ${_headers})

# zlib (libz-mingw-w64-dev), linked in: standin.exe needs no DLL of its own.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
