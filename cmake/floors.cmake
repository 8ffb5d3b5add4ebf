# The core in floors, one static library a floor, each linking only the floors below it:
#
#   mv5recio   record I/O: error numbers, layouts, transfers, lines, the console    src/recio
#   mv5fs      the file-system rules (renameat2, locks, signals) and file units     src/recio/safe_file*,
#                                                                                    src/recio/units
#   mv5cipher  the keystream and the record cipher                                  src/cipher
#   mv5files   coded and plain records, the inspection, settings and key files      src/files
#   mv5loops   the run: context, start, the one-thread loops, record output          src/run
#   mv5split   the split engine for many threads: workers, blocks, ranges            src/run/split
#   mv5run     the loops' dispatch: the files of src/run that drive the split engine src/run
#
# and above them the library (cmake/library.cmake). The file-system rules and the split engine are
# targets of their own, so that a build for a platform without them leaves them out: the
# WebAssembly build (web/CMakeLists.txt) compiles neither.
#
# Each floor compiles against an include folder of its own, build/floors/<floor>/, which holds
# links to its own headers and to those of the floors below it, and to nothing else: a floor that
# includes a higher one does not compile. The programs, tests, fuzz targets and benchmarks stand
# above every floor and include from src/ (the target mv5core).

set(MV5_FLOOR_ROOT ${CMAKE_BINARY_DIR}/floors)

# The headers of a floor's own, as globs under src/, less those of MV5_NOT_<floor>.
set(MV5_HEADERS_recio recio/*.h)
set(MV5_HEADERS_fs recio/safe_file*.h recio/units.h)
set(MV5_NOT_recio ${MV5_HEADERS_fs})
set(MV5_HEADERS_cipher cipher/*.h)
set(MV5_HEADERS_files files/*.h)
set(MV5_HEADERS_loops run/*.h)
set(MV5_HEADERS_split run/split/*.h)
set(MV5_HEADERS_run)

# A link at `link` to `target`, made only where it is not there already: a configure run again
# (tests/run.sh after CI's first one) must not take a header away from a compile or a static
# check that reads the folder meanwhile.
function(mv5_floor_link target link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} now)
    if(now STREQUAL target)
      return()
    endif()
  endif()
  get_filename_component(dir ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()

# The include folder of floor: format.h and the headers of floor and of the floors it stands on.
# Links to headers no longer in it are removed.
function(mv5_floor_includes floor)
  set(root ${MV5_FLOOR_ROOT}/${floor})
  file(MAKE_DIRECTORY ${root})
  set(wanted ${root}/format.h)
  mv5_floor_link(${PROJECT_SOURCE_DIR}/src/format.h ${root}/format.h)
  foreach(part IN LISTS ARGN)
    set(globs)
    foreach(g IN LISTS MV5_HEADERS_${part})
      list(APPEND globs ${PROJECT_SOURCE_DIR}/src/${g})
    endforeach()
    if(NOT globs)
      continue()
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${globs})
    set(not_globs)
    foreach(g IN LISTS MV5_NOT_${part})
      list(APPEND not_globs ${PROJECT_SOURCE_DIR}/src/${g})
    endforeach()
    if(not_globs)
      file(GLOB not_headers CONFIGURE_DEPENDS ${not_globs})
      list(REMOVE_ITEM headers ${not_headers})
    endif()
    foreach(h IN LISTS headers)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${h})
      mv5_floor_link(${h} ${root}/${rel})
      list(APPEND wanted ${root}/${rel})
    endforeach()
  endforeach()
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${root}/*)
  foreach(p IN LISTS present)
    if(NOT p IN_LIST wanted)
      file(REMOVE ${p})
    endif()
  endforeach()
endfunction()

# A floor: its sources, the floors it links, and the parts its include folder holds.
function(mv5_floor floor)
  cmake_parse_arguments(F "" "" "SOURCES;LINKS;SEES" ${ARGN})
  add_library(mv5${floor} STATIC ${F_SOURCES})
  mv5_floor_includes(${floor} ${F_SEES})
  target_include_directories(mv5${floor} PRIVATE ${MV5_FLOOR_ROOT}/${floor})
  target_link_libraries(mv5${floor} PUBLIC ${F_LINKS})
  # The floors go into the shared library too; only what the public header marks is exported.
  set_target_properties(mv5${floor} PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

set(src ${PROJECT_SOURCE_DIR}/src)
file(GLOB MV5_RECIO_ALL CONFIGURE_DEPENDS ${src}/recio/*.cpp)
file(GLOB MV5_FS_SOURCES CONFIGURE_DEPENDS ${src}/recio/safe_file*.cpp ${src}/recio/units.cpp)
set(MV5_RECIO_SOURCES ${MV5_RECIO_ALL})
list(REMOVE_ITEM MV5_RECIO_SOURCES ${MV5_FS_SOURCES})
file(GLOB MV5_CIPHER_SOURCES CONFIGURE_DEPENDS ${src}/cipher/*.cpp)
file(GLOB MV5_FILES_SOURCES CONFIGURE_DEPENDS ${src}/files/*.cpp)
file(GLOB MV5_SPLIT_SOURCES CONFIGURE_DEPENDS ${src}/run/split/*.cpp)
# The run's files that include the split engine are its dispatch; the others stand below it.
file(GLOB MV5_RUN_ALL CONFIGURE_DEPENDS ${src}/run/*.cpp)
set(MV5_LOOPS_SOURCES)
set(MV5_RUN_SOURCES)
foreach(f IN LISTS MV5_RUN_ALL)
  file(STRINGS ${f} split_includes REGEX "^#include \"run/split/")
  if(split_includes)
    list(APPEND MV5_RUN_SOURCES ${f})
  else()
    list(APPEND MV5_LOOPS_SOURCES ${f})
  endif()
endforeach()
unset(src)

mv5_floor(recio SOURCES ${MV5_RECIO_SOURCES} SEES recio)
mv5_floor(fs SOURCES ${MV5_FS_SOURCES} LINKS mv5recio SEES recio fs)
mv5_floor(cipher SOURCES ${MV5_CIPHER_SOURCES} SEES cipher)
mv5_floor(files SOURCES ${MV5_FILES_SOURCES} LINKS mv5recio mv5cipher SEES recio cipher files)
mv5_floor(loops SOURCES ${MV5_LOOPS_SOURCES} LINKS mv5files SEES recio cipher files loops)
mv5_floor(split SOURCES ${MV5_SPLIT_SOURCES} LINKS mv5loops Threads::Threads
  SEES recio cipher files loops split)
# The WebAssembly build has no threads: its dispatch is made without the split engine, and runs
# every loop in one thread (run/records.cpp).
if(EMSCRIPTEN)
  mv5_floor(run SOURCES ${MV5_RUN_SOURCES} LINKS mv5loops SEES recio cipher files loops)
  target_compile_definitions(mv5run PRIVATE MV5_NO_SPLIT_ENGINE=1)
else()
  mv5_floor(run SOURCES ${MV5_RUN_SOURCES} LINKS mv5split mv5loops
    SEES recio cipher files loops split)
endif()
target_link_libraries(mv5fs PUBLIC Threads::Threads)

# The floors in the order of the library's archive, and every source of them (the fuzz build
# compiles its own instrumented copy).
set(MV5_FLOORS mv5recio mv5fs mv5cipher mv5files mv5loops mv5split mv5run)
set(MV5_CORE_SOURCES ${MV5_RECIO_SOURCES} ${MV5_FS_SOURCES} ${MV5_CIPHER_SOURCES}
  ${MV5_FILES_SOURCES} ${MV5_LOOPS_SOURCES} ${MV5_SPLIT_SOURCES} ${MV5_RUN_SOURCES})

# Everything above the floors: all of them, included from src/.
add_library(mv5core INTERFACE)
target_include_directories(mv5core INTERFACE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(mv5core INTERFACE mv5run mv5fs Threads::Threads)
