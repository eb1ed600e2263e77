# Warnings for the project's own targets only; third-party headers are
# included as SYSTEM so their warnings stay out of our builds.
function(zelnora_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()
