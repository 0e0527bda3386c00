// The unit that compiles the libraries' common headers (CMakeLists.txt).
