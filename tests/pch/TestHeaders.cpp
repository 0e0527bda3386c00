// The unit that compiles the test programs' common headers (CMakeLists.txt).
