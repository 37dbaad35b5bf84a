# SPDX-License-Identifier: GPL-3.0-or-later
# The program's version number lives in project() only; code reads it from
# the generated header nimbusversion.h (target kelversion).
configure_file(${CMAKE_CURRENT_LIST_DIR}/nimbusversion.h.in ${PROJECT_BINARY_DIR}/generated/nimbusversion.h @ONLY)
add_library(kelversion INTERFACE)
target_include_directories(kelversion INTERFACE ${PROJECT_BINARY_DIR}/generated)
