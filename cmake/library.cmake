# The library: the public header include/marvesk5/marvesk5.h over the core, built as
#
#   mv5api            the interface's own objects over mv5core, for the programs and tests here
#   libmarvesk5.a     the interface and the core in one archive (installed)
#   libmarvesk5.so.6  the same as a shared library exporting marvesk5:: alone (installed)
#
# installed with a CMake package (find_package(marvesk5) gives marvesk5::marvesk5, the shared
# library, and marvesk5::marvesk5_static) and a pkg-config file, marvesk5.pc. With MV5_PYTHON,
# python/ builds the module marvesk5 too. The components: library (the shared library's
# run-time files), development (the rest), python.
include(GNUInstallDirs)

option(MV5_PYTHON "Build the Python module marvesk5 (needs pybind11)" OFF)

# The soname's number: a new one whenever a release breaks the interface of a built program.
set(MV5_SOVERSION 6)

file(GLOB MV5_LIB_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/lib/*.cpp)
add_library(mv5lib_objects OBJECT ${MV5_LIB_SOURCES})
set_target_properties(mv5lib_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_include_directories(mv5lib_objects PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
# The library floor: its own headers and every floor's below it (see cmake/floors.cmake).
set(MV5_HEADERS_lib lib/*.h)
mv5_floor_includes(lib recio fs cipher files loops split lib)
target_include_directories(mv5lib_objects PRIVATE ${MV5_FLOOR_ROOT}/lib
  ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(mv5lib_objects PRIVATE mv5run mv5fs)
# A benchmark build can run without the watch beside the records (bench/README.md); no other
# build reads that variable.
if(MV5_BENCH)
  target_compile_definitions(mv5lib_objects PRIVATE MV5_BENCH_SWITCHES=1)
endif()

add_library(mv5api STATIC $<TARGET_OBJECTS:mv5lib_objects>)
target_include_directories(mv5api PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
# Its users see the public header alone; the floors are linked, not included.
target_link_libraries(mv5api PRIVATE mv5run mv5fs)

# The batch command line does its work through the public interface.
target_link_libraries(marvesk5 PRIVATE mv5api)
if(TARGET mvsetup5)
  target_link_libraries(mvsetup5 PRIVATE mv5api)
endif()

foreach(kind IN ITEMS static shared)
  string(TOUPPER ${kind} KIND)
  set(target marvesk5_${kind})
  set(objects $<TARGET_OBJECTS:mv5lib_objects>)
  foreach(floor IN LISTS MV5_FLOORS)
    list(APPEND objects $<TARGET_OBJECTS:${floor}>)
  endforeach()
  add_library(${target} ${KIND} ${objects})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME marvesk5
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
endforeach()
target_link_libraries(marvesk5_static INTERFACE $<LINK_ONLY:Threads::Threads>)
target_link_libraries(marvesk5_shared PRIVATE Threads::Threads)
set_target_properties(marvesk5_shared PROPERTIES EXPORT_NAME marvesk5
  VERSION ${PROJECT_VERSION} SOVERSION ${MV5_SOVERSION})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # No undefined symbol left for the program that loads it to supply.
  target_link_options(marvesk5_shared PRIVATE -Wl,--no-undefined -Wl,--as-needed)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/include/marvesk5/marvesk5.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/marvesk5 COMPONENT development)
install(TARGETS marvesk5_shared EXPORT marvesk5Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS marvesk5_static EXPORT marvesk5Targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

set(MV5_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/marvesk5)
install(EXPORT marvesk5Targets NAMESPACE marvesk5:: DESTINATION ${MV5_CMAKE_DIR}
  COMPONENT development)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lib/marvesk5Config.cmake @ONLY CONTENT [=[
# marvesk5::marvesk5 (the shared library) and marvesk5::marvesk5_static.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/marvesk5Targets.cmake")
]=])
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/lib/marvesk5ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/lib/marvesk5Config.cmake
  ${CMAKE_BINARY_DIR}/lib/marvesk5ConfigVersion.cmake
  DESTINATION ${MV5_CMAKE_DIR} COMPONENT development)

# Written when it is installed, for the prefix it is installed under (cmake --install --prefix
# DIR, or CPack's /usr), so that its folders are plain absolute paths: pkg-config leaves out
# -I/usr/include and -L/usr/lib/... as the system's folders only when they are written so.
set(MV5_AT "@")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lib/marvesk5.pc.in @ONLY CONTENT [=[
prefix=@MV5_AT@MV5_PREFIX@MV5_AT@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: marvesk5
Description: Encode text files into MARVESK5 coded files and back
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lmarvesk5
Libs.private: -pthread
Cflags: -I${includedir}
]=])
install(CODE "
  get_filename_component(MV5_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${CMAKE_BINARY_DIR}/lib/marvesk5.pc.in\"
    \"\$ENV{DESTDIR}\${MV5_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/marvesk5.pc\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${MV5_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/marvesk5.pc\")
" COMPONENT development)

if(BUILD_TESTING)
  file(GLOB MV5_LIBRARY_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/library/*.cpp)
  if(MV5_LIBRARY_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_executable(mv5_library_tests ${MV5_LIBRARY_TESTS})
    mv5_test_program(mv5_library_tests)
    # The shared library, as another program links it: the interface alone.
    target_link_libraries(mv5_library_tests PRIVATE marvesk5_shared GTest::gtest GTest::gtest_main)
    target_include_directories(mv5_library_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(mv5_library_tests PRIVATE
      MV5_BINARY="$<TARGET_FILE:marvesk5>"
      MV5_SETUP_BINARY="${CMAKE_BINARY_DIR}/mvsetup5"
      MV5_PACKAGE_VERSION="${PROJECT_VERSION}"
      MV5_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    add_dependencies(mv5_library_tests marvesk5)
    if(TARGET mvsetup5)
      add_dependencies(mv5_library_tests mvsetup5)
    endif()
    gtest_discover_tests(mv5_library_tests DISCOVERY_TIMEOUT 60)
  endif()
endif()

if(MV5_PYTHON)
  add_subdirectory(${PROJECT_SOURCE_DIR}/python ${CMAKE_BINARY_DIR}/python)
endif()
