# The warnings our own code compiles free of. They are fatal with
# VANTREL_WERROR, which CI and scripts/test turn on; off by default, so that
# a newer compiler's new warning does not stop someone building a release.
option(VANTREL_WERROR "Make compiler warnings errors (CI and scripts/test turn this on)" OFF)

add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(VANTREL_WERROR)
  target_compile_options(vantrel_warnings INTERFACE -Werror)
endif()
