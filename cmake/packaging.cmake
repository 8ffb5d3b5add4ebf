# Debian packages, made by CPack from the install() rules:
#
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
#   cmake --build build-package && (cd build-package && cpack -G DEB)
#
# .ci/package does this with Debian's hardening flags, checks the package with lintian and tries
# it installed. Each install() component is one package; the rules without a COMPONENT (the
# programs and their man pages) fall into CMake's default component, which is the package
# marvesk5. A new package (a library, its -dev package) is a new component: give its install()
# rules COMPONENT NAME, then call mv5_deb_package() for it below.
#
# lintian (-I -E --pedantic) finds nothing but the tags overridden in
# packaging/NAME.lintian-overrides (shipped as /usr/share/lintian/overrides/NAME), each with
# its reason there.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

include(GNUInstallDirs)

set(MV5_PACKAGE_MAINTAINER "The MARVESK5 developers <marvesk5@example.org>"
  CACHE STRING "The Maintainer field of the Debian packages")
# Counts the Debian builds of one upstream version; packaging/changelog must have its entry.
set(MV5_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the packages")

if(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME)
  set(MV5_MAIN_COMPONENT "${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME}")
else()
  set(MV5_MAIN_COMPONENT Unspecified)
endif()

set(CPACK_PACKAGE_NAME marvesk5)
set(CPACK_PACKAGE_VENDOR "The MARVESK5 developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian policy: directories 0755 whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A component's DEPENDS of cpack_add_component() becomes a Depends between its packages.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${MV5_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MV5_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's first description line comes from its own mv5_deb_package() call; CPack
# would put this summary before every package's description unless it is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

# The staged files made ready as Debian wants them: the programs stripped of what CPack's strip
# leaves, the man pages and the Debian changelog compressed (a source install keeps them plain);
# and no package for a version without an entry in packaging/changelog.
set(CPACK_MV5_STRIP "${CMAKE_STRIP}")
set(CPACK_MV5_CHANGELOG "${PROJECT_SOURCE_DIR}/packaging/changelog")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/stage.cmake")

set(MV5_DEB_COMPONENTS)

# mv5_deb_package(COMPONENT NAME SECTION SUMMARY DESCRIPTION [DEPENDS ...])
# Makes install() component COMPONENT the Debian package NAME, with its Section, its one-line
# SUMMARY and its long DESCRIPTION (paragraphs separated by an empty line), the Debian files every
# package carries (/usr/share/doc/NAME/copyright, changelog.Debian.gz) and, when
# packaging/NAME.lintian-overrides exists, its lintian overrides. DEPENDS names packages it
# needs besides the shared libraries that dpkg-shlibdeps finds.
function(mv5_deb_package)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "COMPONENT;NAME;SECTION;SUMMARY;DESCRIPTION" "DEPENDS")
  string(TOUPPER "${arg_COMPONENT}" comp)
  set(CPACK_DEBIAN_${comp}_PACKAGE_NAME "${arg_NAME}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${comp}_PACKAGE_SECTION "${arg_SECTION}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${comp}_DESCRIPTION "${arg_SUMMARY}\n${arg_DESCRIPTION}" PARENT_SCOPE)
  if(arg_DEPENDS)
    list(JOIN arg_DEPENDS ", " depends)
    set(CPACK_DEBIAN_${comp}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  endif()
  # Packaging files only: a source install (cmake --install) leaves them out.
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright"
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${arg_NAME}
    COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/changelog"
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${arg_NAME} RENAME changelog.Debian
    COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
  set(overrides "${PROJECT_SOURCE_DIR}/packaging/${arg_NAME}.lintian-overrides")
  if(EXISTS "${overrides}")
    install(FILES "${overrides}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
      RENAME ${arg_NAME} COMPONENT ${arg_COMPONENT} EXCLUDE_FROM_ALL)
  endif()
  set(MV5_DEB_COMPONENTS ${MV5_DEB_COMPONENTS} ${arg_COMPONENT} PARENT_SCOPE)
endfunction()

mv5_deb_package(
  COMPONENT ${MV5_MAIN_COMPONENT}
  NAME marvesk5
  SECTION utils
  SUMMARY "encode text files into MARVESK5 coded files and back"
  DESCRIPTION [=[MARVESK5 encodes a plain text file into a coded text file and decodes it back,
under an ordered list of numeric keys and the settings of a configuration
file. It reads and writes the MARVESK5 V6.2 coded-file format and keeps the
classic console dialogue, beside a batch command line for scripts and pipes.

This package holds the program marvesk5 and the setup tool mvsetup5, which
writes and checks the configuration file and makes key files.

MARVESK5 is a keyed substitution and transposition of a legacy format, not a
modern cipher: it does not protect secrets from a capable attacker.]=])

# The library (cmake/library.cmake): the shared library alone in the package of its soname, as
# Debian names them, with a shlibs file so that the programs built on it depend on it; the
# header, the archive, the link-time symbolic link and the CMake and pkg-config files in -dev.
if(TARGET marvesk5_shared)
  # The shlibs file, and the ldconfig trigger that Debian wants; CPack adds its own postinst and
  # postrm calling ldconfig besides (see packaging/libmarvesk5-6.lintian-overrides).
  set(lib_control "${CMAKE_BINARY_DIR}/package-control/library")
  file(WRITE "${lib_control}/shlibs"
    "libmarvesk5 ${MV5_SOVERSION} libmarvesk5-${MV5_SOVERSION} (>= ${PROJECT_VERSION})\n")
  file(WRITE "${lib_control}/triggers" "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA "${lib_control}/shlibs;${lib_control}/triggers")
  mv5_deb_package(
    COMPONENT library
    NAME libmarvesk5-${MV5_SOVERSION}
    SECTION libs
    SUMMARY "MARVESK5 coded files library"
    DESCRIPTION [=[The library of MARVESK5: it encodes a plain text into the MARVESK5 V6.2
coded-file format and decodes it back, under an ordered list of numeric keys
and the settings of a configuration file, from a file, a descriptor or memory.

This package holds the shared library.

MARVESK5 is a keyed substitution and transposition of a legacy format, not a
modern cipher: it does not protect secrets from a capable attacker.]=])
  mv5_deb_package(
    COMPONENT development
    NAME marvesk5-dev
    SECTION libdevel
    SUMMARY "MARVESK5 coded files library - development files"
    DESCRIPTION [=[The library of MARVESK5: it encodes a plain text into the MARVESK5 V6.2
coded-file format and decodes it back, under an ordered list of numeric keys
and the settings of a configuration file, from a file, a descriptor or memory.

This package holds the header marvesk5/marvesk5.h, the static library, and the
CMake package and pkg-config file to build programs with the library.]=]
    DEPENDS "libmarvesk5-${MV5_SOVERSION} (= ${PROJECT_VERSION}-${MV5_PACKAGE_RELEASE})")
endif()
if(TARGET mv5python)
  mv5_deb_package(
    COMPONENT python
    NAME python3-marvesk5
    SECTION python
    SUMMARY "MARVESK5 coded files library - Python 3 module"
    DESCRIPTION [=[The library of MARVESK5: it encodes a plain text into the MARVESK5 V6.2
coded-file format and decodes it back, under an ordered list of numeric keys
and the settings of a configuration file.

This package holds the Python 3 module marvesk5: encode_file, decode_file,
encode and decode of bytes or str, read_header, Settings, Keys, and an
exception class for each kind of failure.]=]
    DEPENDS ${MV5_PYTHON_DEPENDS})
endif()

# Only the components named above become packages, so that a component of another kind (a
# test fixture, say) never ships by accident.
set(CPACK_COMPONENTS_ALL ${MV5_DEB_COMPONENTS})

include(CPack)
