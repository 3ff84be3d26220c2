# Third-party code. Header-only libraries come from Debian's -dev packages
# (staged as symlinks, so /usr/include itself never reaches the mingw include
# path); compiled libraries are built from Debian source packages fetched
# into a cache outside the repository by tools/debian-source.sh.

set(ORVINDALE_DEPS_CACHE "$ENV{HOME}/.cache/orvindale-debian-src" CACHE PATH
    "Where Debian source packages are fetched and unpacked")

# debian_source(<package> <out-var>): the unpacked source folder.
function(debian_source package out_var)
    execute_process(
        COMMAND "${PROJECT_SOURCE_DIR}/tools/debian-source.sh" "${package}" "${ORVINDALE_DEPS_CACHE}"
        OUTPUT_VARIABLE dir OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY "${dir}")
        message(FATAL_ERROR "Could not fetch the Debian source package ${package}")
    endif()
    set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()

# Header-only libraries: one staged include folder for all of them.
set(ORVINDALE_STAGED_INCLUDE "${CMAKE_BINARY_DIR}/staged-include")
file(MAKE_DIRECTORY "${ORVINDALE_STAGED_INCLUDE}")
foreach(header_dir nlohmann toml++ stb)
    if(NOT IS_DIRECTORY "/usr/include/${header_dir}")
        message(FATAL_ERROR "/usr/include/${header_dir} is missing: run tools/test.sh, which installs it")
    endif()
    file(CREATE_LINK "/usr/include/${header_dir}" "${ORVINDALE_STAGED_INCLUDE}/${header_dir}" SYMBOLIC)
endforeach()
add_library(third_party_headers INTERFACE)
target_include_directories(third_party_headers SYSTEM INTERFACE "${ORVINDALE_STAGED_INCLUDE}")

# libdeflate: DEFLATE for the PNG writer and optimiser.
debian_source(libdeflate LIBDEFLATE_DIR)
add_library(libdeflate STATIC
    "${LIBDEFLATE_DIR}/lib/adler32.c"
    "${LIBDEFLATE_DIR}/lib/crc32.c"
    "${LIBDEFLATE_DIR}/lib/deflate_compress.c"
    "${LIBDEFLATE_DIR}/lib/deflate_decompress.c"
    "${LIBDEFLATE_DIR}/lib/gzip_compress.c"
    "${LIBDEFLATE_DIR}/lib/gzip_decompress.c"
    "${LIBDEFLATE_DIR}/lib/utils.c"
    "${LIBDEFLATE_DIR}/lib/zlib_compress.c"
    "${LIBDEFLATE_DIR}/lib/zlib_decompress.c"
    "${LIBDEFLATE_DIR}/lib/x86/cpu_features.c"
    "${LIBDEFLATE_DIR}/lib/arm/cpu_features.c")
target_include_directories(libdeflate SYSTEM PUBLIC "${LIBDEFLATE_DIR}")
set_target_properties(libdeflate PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
target_compile_options(libdeflate PRIVATE -w)

# libimagequant: the colour quantiser of the palette PNG. The C version
# (2.17); OpenMP stays off: under Wine it made quantisation many times slower,
# and the output is the same without it.
debian_source(libimagequant LIBIMAGEQUANT_DIR)
add_library(libimagequant STATIC
    "${LIBIMAGEQUANT_DIR}/libimagequant.c"
    "${LIBIMAGEQUANT_DIR}/blur.c"
    "${LIBIMAGEQUANT_DIR}/kmeans.c"
    "${LIBIMAGEQUANT_DIR}/mediancut.c"
    "${LIBIMAGEQUANT_DIR}/mempool.c"
    "${LIBIMAGEQUANT_DIR}/nearest.c"
    "${LIBIMAGEQUANT_DIR}/pam.c")
target_include_directories(libimagequant SYSTEM PUBLIC "${LIBIMAGEQUANT_DIR}")
target_compile_definitions(libimagequant PRIVATE USE_SSE=1 NDEBUG)
set_target_properties(libimagequant PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
target_compile_options(libimagequant PRIVATE -w -O3 -msse2)
if(NOT WIN32)
    target_link_libraries(libimagequant PRIVATE m)
endif()

# GoogleTest, from Debian's source package installed at /usr/src/googletest.
if(ORVINDALE_BUILD_GTEST)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
