# Loaded after CMake's Windows-GNU platform rules (CMAKE_USER_MAKE_RULES_OVERRIDE), which list
# DLL import libraries first. The Windows programs link everything statically: find_library
# takes the archive, so libz.a wins over libz.dll.a beside it.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
