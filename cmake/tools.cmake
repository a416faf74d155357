# Test tools: the single-step vector reader, and (linking the emulator core) the
# program runner m68k-run and the vector runner sst-run.
add_library(jovsst STATIC tools/sst_file.cpp)
