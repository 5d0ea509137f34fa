# Run by CPack after the files are staged: every file that the package installs
# under /etc is a configuration file, which dpkg keeps when the user has changed it.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE etc_files LIST_DIRECTORIES false RELATIVE "${staged}" "${staged}/etc/*")
if(etc_files)
    list(SORT etc_files)
    list(TRANSFORM etc_files PREPEND "/")
    list(JOIN etc_files "\n" lines)
    file(WRITE "${CPACK_MLW_CONFFILES}" "${lines}\n")
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CPACK_MLW_CONFFILES}")
endif()
