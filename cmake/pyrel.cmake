# Shared helpers of the build. Source files are found by glob, so adding a file needs no CMake edit.

# pyrel_glob_sources(<out-var> <dir>): every .cpp/.c below <dir>.
function(pyrel_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
