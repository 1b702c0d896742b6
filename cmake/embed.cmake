# Writes the bytes of a file into a C++ source as a named array, so that a program carries them
# (its window icon, say) without a file to find at run time.
#
#   cmake -DINPUT=file.png -DOUTPUT=file.cpp -DNAMESPACE=ns -DNAME=bytes -P embed.cmake
#
# OUTPUT then defines `extern const std::span<const unsigned char> ns::NAME`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 16 bytes (CMake's regular expressions have no counted repeats).
string(REPEAT "0x..," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
string(REGEX REPLACE "\n    $" "" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Made by the build from ${INPUT} (cmake/embed.cmake): do not edit.
#include <span>

namespace ${NAMESPACE} {

namespace {
const unsigned char data[${size}] = {
    ${bytes}
};
}  // namespace

extern const std::span<const unsigned char> ${NAME}(data, ${size});

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
