# vantrel_json: the JSON library the tool's records use (Debian's
# nlohmann-json3-dev, header only). A Windows cross build may not take
# headers from the build machine's /usr/include, which holds its C
# library's headers too, so the library's own folder is copied into the
# build and only that copy is on the include path. Built without
# exceptions: a parse failure is a value to test, not a throw.
set(VANTREL_JSON_INCLUDE "" CACHE PATH
    "Folder holding nlohmann/json.hpp (found by default in the usual places)")
if(NOT VANTREL_JSON_INCLUDE)
  find_path(VANTREL_JSON_FOUND_INCLUDE nlohmann/json.hpp
            PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VANTREL_JSON_FOUND_INCLUDE)
    message(FATAL_ERROR "nlohmann/json.hpp not found (Debian: apt-get install nlohmann-json3-dev), or set VANTREL_JSON_INCLUDE")
  endif()
  set(VANTREL_JSON_INCLUDE "${VANTREL_JSON_FOUND_INCLUDE}")
endif()
set(VANTREL_JSON_COPY "${CMAKE_BINARY_DIR}/json-include")
file(COPY "${VANTREL_JSON_INCLUDE}/nlohmann" DESTINATION "${VANTREL_JSON_COPY}")

add_library(vantrel_json INTERFACE)
target_include_directories(vantrel_json SYSTEM INTERFACE "${VANTREL_JSON_COPY}")
target_compile_definitions(vantrel_json INTERFACE JSON_NOEXCEPTION)
