# For a cross build: CLI11 and nlohmann-json are header-only, so the build
# machine's packages serve (cmake/mingw-w64.cmake points at their CMake
# files). Their targets name the build machine's whole include folder, whose
# C library headers must not reach the cross compiler: the targets get a
# folder of their own instead that holds only their headers.
find_package(CLI11 CONFIG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

set(header_only_dir ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${header_only_dir})
foreach(target_and_folder "CLI11::CLI11;CLI" "nlohmann_json::nlohmann_json;nlohmann")
  list(GET target_and_folder 0 target)
  list(GET target_and_folder 1 folder)
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(found "")
  foreach(include ${includes})
    if(NOT found AND IS_DIRECTORY ${include}/${folder})
      set(found ${include}/${folder})
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${target}: no ${folder}/ under ${includes}")
  endif()
  file(CREATE_LINK ${found} ${header_only_dir}/${folder} SYMBOLIC)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${header_only_dir})
endforeach()
