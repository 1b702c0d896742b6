# The test of a need that this machine lacks: it fails and says what to install.
#   cmake -DNEEDS="what is missing" -P missing_need.cmake
message(FATAL_ERROR "${NEEDS} is not installed: ./dev.sh test installs it (then configure again)")
