# Run by CPack on the staged files of each package, before it packs them (CPACK_PRE_BUILD_SCRIPTS).
# Takes out of the programs the sections that CPack's strip leaves and Debian's leaves out (the
# compiler's .comment and .note), compresses the man pages and the Debian changelog with gzip -9n, as Debian policy wants (-n:
# no name or time stamp, so that the same sources give the same package), and refuses to pack a
# version that packaging/changelog has no entry for.
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(STRINGS "${CPACK_MV5_CHANGELOG}" top LIMIT_COUNT 1)
if(NOT top MATCHES "^${CPACK_PACKAGE_NAME} \\(([^)]+)\\)")
  message(FATAL_ERROR "${CPACK_MV5_CHANGELOG}: the first line is not a changelog entry's")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "${CPACK_MV5_CHANGELOG}: its latest entry is ${CMAKE_MATCH_1}, the package "
    "is ${version}: add an entry for ${version} on top")
endif()

find_program(GZIP gzip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f IN LISTS staged)
  if((f MATCHES "/share/man/" OR f MATCHES "/share/doc/[^/]+/changelog[^/]*$")
     AND NOT f MATCHES "\\.gz$")
    execute_process(COMMAND "${GZIP}" -9nf "${f}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${f} failed")
    endif()
  endif()
endforeach()

# The programs and libraries: ELF files under bin/ or lib/.
foreach(f IN LISTS staged)
  # Matched below the staging folder: the folders above it may be named lib too.
  file(RELATIVE_PATH rel "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" "${f}")
  if(rel MATCHES "(^|/)usr/(s?bin|lib[^/]*)/" AND NOT IS_SYMLINK "${f}")
    file(READ "${f}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND "${CPACK_MV5_STRIP}" --remove-section=.comment --remove-section=.note
        "${f}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip ${f} failed")
      endif()
    endif()
  endif()
endforeach()
