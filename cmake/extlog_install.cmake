# The install rules (EXTLOG_INSTALL), in two components:
#   runtime      the shared library
#   development  the public headers, the shared library's link name, the
#                static library, the CMake package, extlog.pc and
#                extlog-static.pc
# cmake --install installs both. With EXTLOG_DEBIAN_PACKAGES (the deb
# preset), cpack makes a Debian package of each, libextlog2 and
# libextlog-dev, with what Debian's policy asks of every package.

include(CMakePackageConfigHelpers)
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/extlog)
# Each kind of library with its own CMake targets file,
# extlog-static-targets.cmake or extlog-shared-targets.cmake; both define
# extlog::extlog, and extlogConfig.cmake includes one.
set(installed_libraries extlog)
set(installed_kinds ${extlog_kind})
if(EXTLOG_STATIC_AND_SHARED)
    list(APPEND installed_libraries ${extlog_other_target})
    list(APPEND installed_kinds ${extlog_other_kind})
endif()
foreach(library kind IN ZIP_LISTS installed_libraries installed_kinds)
    install(TARGETS ${library} EXPORT extlog-${kind}-targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/extlog COMPONENT development)
    install(EXPORT extlog-${kind}-targets NAMESPACE extlog:: DESTINATION ${config_dir} COMPONENT development)
endforeach()
configure_package_config_file(cmake/extlogConfig.cmake.in
    ${PROJECT_BINARY_DIR}/extlogConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/extlogConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/extlogConfig.cmake ${PROJECT_BINARY_DIR}/extlogConfigVersion.cmake
    DESTINATION ${config_dir} COMPONENT development)

# extlog.pc links with -lextlog, which takes the shared library where both
# are installed; extlog-static.pc, beside an installed static library, names
# the archive itself. Under /usr they hold the system's own paths, which
# pkg-config leaves out of the flags (no -L/usr/lib/...). Under any other
# prefix they find it from their own place, ${pcfiledir}, so that they hold
# wherever the tree is put: cmake --install --prefix, DESTDIR, a tree moved
# elsewhere. An absolute libdir stays as given.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(pc_prefix ${CMAKE_INSTALL_PREFIX})
else()
    file(RELATIVE_PATH pc_up_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)  # ../.., with a slash after
    string(REGEX REPLACE "/$" "" pc_up_to_prefix ${pc_up_to_prefix})
    set(pc_prefix "\${pcfiledir}/${pc_up_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(pc_${dir} ${CMAKE_INSTALL_${dir}})
    else()
        set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
set(pc_names extlog)
if(static IN_LIST installed_kinds)
    list(APPEND pc_names extlog-static)
endif()
foreach(pc_name IN LISTS pc_names)
    if(pc_name STREQUAL extlog)
        set(pc_libs "-L\${libdir} -lextlog")
        set(pc_kind "")
    else()
        set(pc_libs "\${libdir}/${CMAKE_STATIC_LIBRARY_PREFIX}extlog${CMAKE_STATIC_LIBRARY_SUFFIX}")
        if(extlog_math_library)
            string(APPEND pc_libs " -l${extlog_math_library}")
        endif()
        set(pc_kind " (static library)")
    endif()
    configure_file(cmake/extlog.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
endforeach()

if(NOT EXTLOG_DEBIAN_PACKAGES)
    # The licence.
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT runtime)
    return()
endif()

# The Debian packages: cpack in a build of the deb preset writes
# libextlog2_<version>-<revision>_<arch>.deb and libextlog-dev_..., the
# library under /usr/lib/<multiarch>/ (GNUInstallDirs' libdir for the prefix
# /usr on Debian). The commands (component tools) are left out: they are
# tools for measuring the unit, need MPFR, and the preset does not build them.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "EXTLOG_DEBIAN_PACKAGES lays the files out for the prefix /usr, not ${CMAKE_INSTALL_PREFIX}")
endif()
set(debian_maintainer "Seed 29f64d98 maintainers <maintainers@users.noreply.c-seed-29f64d98.example>")
set(debian_runtime_package libextlog${PROJECT_VERSION_MAJOR})
set(debian_development_package libextlog-dev)

# The Debian revision comes from the first entry of the Debian changelog,
# which must be for this version.
set(debian_changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
file(STRINGS ${debian_changelog} debian_changelog_top LIMIT_COUNT 1)
if(NOT debian_changelog_top MATCHES "^extlog \\(${PROJECT_VERSION}-([0-9]+)\\) ")
    message(FATAL_ERROR "cmake/debian/changelog: the first entry is '${debian_changelog_top}', "
        "not one for version ${PROJECT_VERSION}: add one, 'extlog (${PROJECT_VERSION}-1) unstable; ...'")
endif()
set(debian_revision ${CMAKE_MATCH_1})

# The copyright file in Debian's machine-readable form, from LICENSE: its
# copyright line, and its text as the licence (Expat is Debian's name for
# the MIT licence of this wording).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE: not 'MIT License', a blank line, 'Copyright (c) ...', a blank line and the text")
endif()
set(copyright_holders ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" licence_text "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " licence_text " ${licence_text}")
configure_file(cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)

# The Debian changelog, compressed as policy asks (gzip -9n: no name, no
# time stamp).
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${debian_changelog} ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/debian/changelog.Debian
    DEPENDS ${debian_changelog} VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)

# Each package's copyright, changelog and lintian overrides.
foreach(component runtime development)
    set(package ${debian_${component}_package})
    install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
    configure_file(cmake/debian/${component}.lintian-overrides.in ${PROJECT_BINARY_DIR}/debian/overrides/${package} @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/debian/overrides/${package}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
endforeach()

set(debian_about [[
__log__D(x) returns ln x as the unevaluated sum of two binary64 numbers,
a high part cut to 26 significant bits and a low part, with an error bound
proven with Gappa for |ln x| < 256; __log__D_batch does arrays with SIMD
kernels (SSE2, AVX2, AVX-512, Advanced SIMD), bit for bit the same. Every
compiler, flag set and architecture returns the same bits. It is meant for
math libraries: powers, gamma functions and compensated sums that need more
of ln x than one binary64 number holds. Callable from C and C++.
]])
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "extended-precision natural logarithm (shared library)
${debian_about}
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "extended-precision natural logarithm (development files)
${debian_about}
This package holds the header, the static library, the CMake package
(find_package(extlog)) and the pkg-config files extlog.pc and
extlog-static.pc.")
# (Empty, so that CPack puts no common synopsis before each package's own.)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")

set(CPACK_PACKAGE_NAME extlog)
set(CPACK_PACKAGE_CONTACT ${debian_maintainer})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_PACKAGE_SOURCE extlog)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${debian_runtime_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${debian_development_package})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# libextlog-dev depends on libextlog2 of the same version.
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# The library's shlibs file, so that dpkg-shlibdeps gives a program linked
# against it a dependency on libextlog2 of at least this version; and
# ldconfig run through libc-bin's trigger rather than a maintainer script,
# so that the package also installs under another root (dpkg --root).
# (CPack's own shlibs file, CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS, and
# dpkg-shlibdeps on the library, CPACK_DEBIAN_PACKAGE_SHLIBDEPS, would each
# add maintainer scripts that call ldconfig. The library needs no other
# library, not even libc, which tests/package/check_package.sh checks, so
# the package has no dependency.)
configure_file(cmake/debian/shlibs.in ${PROJECT_BINARY_DIR}/debian/shlibs @ONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/shlibs ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
include(CPack)
