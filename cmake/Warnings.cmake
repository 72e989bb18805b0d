# The warnings every target of the project is built with. Whether they stop
# the build is CMAKE_COMPILE_WARNING_AS_ERROR's to say (the presets set it).
function(orvtype_warnings target)
  target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor
      -Wimplicit-fallthrough -Wundef)
endfunction()
