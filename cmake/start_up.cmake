# The door is started afresh for every call, and a fade's dozens of passes
# cost little next to what the dynamic loader does first: with the C++ runtime
# as a shared library it maps three more libraries and binds some two
# thousand symbols (`-z now`, see package.cmake), about half a millisecond of
# CPU a start on the development machine. Linked in, only what the program
# uses comes along, bound by the static linker. The sanitizer and fuzzing
# builds keep the shared runtime their own libraries are made against.
# The package tests read which it is (PLOVENDARQUISTREL_DOOR_RUNTIME_LINKED_IN).
set(PLOVENDARQUISTREL_DOOR_RUNTIME_LINKED_IN 0)
if(NOT PLOVENDARQUISTREL_SANITIZE AND NOT PLOVENDARQUISTREL_FUZZ)
  target_link_options(plovendarquistrel PRIVATE -static-libstdc++ -static-libgcc)
  set(PLOVENDARQUISTREL_DOOR_RUNTIME_LINKED_IN 1)
endif()
