# libimagequant asks the processor whether it has SSE unless it is compiled for x86-64, which
# always has; a WebAssembly build with 128-bit SIMD has what its SSE code needs (through
# emscripten's SSE headers) and no processor to ask. Run in libimagequant's source folder.
set(file libimagequant.c)
file(READ ${file} text)
set(x86_64 "#if (defined(__x86_64__) || defined(__amd64) || defined(_WIN64))")
string(FIND "${text}" "${x86_64}" at)
if(at LESS 0)
  message(FATAL_ERROR "${file} has no test for x86-64 in is_sse_available()")
endif()
string(REPLACE "${x86_64}" "#if (defined(__x86_64__) || defined(__amd64) || defined(_WIN64) || defined(__wasm_simd128__))"
       text "${text}")
file(WRITE ${file} "${text}")
