function(orvtype_warnings target)
  target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wnon-virtual-dtor
      -Wimplicit-fallthrough -Wundef)
  if(ORVTYPE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
