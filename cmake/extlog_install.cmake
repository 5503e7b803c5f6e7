# The install rules (EXTLOG_INSTALL), in two components:
#   runtime      the shared library
#   development  the public headers, the shared library's link name, the
#                static library, the CMake package, extlog.pc and
#                extlog-static.pc, the manual pages __log__D(3),
#                __log__D_batch(3) and their links extlog_log(3) and
#                extlog_log_batch(3)
# cmake --install installs both. The Debian packages (debian/) put the
# first in libextlog2 and the second in libextlog-dev.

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

# The routines' manual pages (docs/man; the commands' go with them, in
# tools/CMakeLists.txt).
install(FILES docs/man/__log__D.3 docs/man/__log__D_batch.3 docs/man/extlog_log.3 docs/man/extlog_log_batch.3
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# The licence.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT runtime)
