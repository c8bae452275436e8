# The Debian package: `cpack -G DEB` in a build folder writes tarnis_<version>_<arch>.deb
# (tools/package.sh does it from a clean release build). Its Depends come from the shared
# libraries the program really links (dpkg-shlibdeps), plus the Qt plugins it loads at run
# time, which no linker sees.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnis)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TARNIS_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch downloader for a list of web addresses")
# The long description; CPack puts the summary line above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarnis keeps a list of web addresses and a target folder in its settings
window and downloads every address, one after another, into that folder,
showing the progress, the kilobytes received and the speed as it goes.
A failed address does not stop the batch and an existing file is never
overwritten. The program speaks Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARNIS_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# A stripped program (the package's, or `cmake --install --strip`) also loses the compiler's
# name tag in .comment, as the programs of Debian's own packages do (dh_strip).
install(CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tarnis\"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()")

# The packages that hold the X11 platform plugin and the GIF reader, when they are not the
# one that holds Qt's GUI library (which dpkg-shlibdeps names already).
function(tarnis_owning_package file result)
    execute_process(COMMAND dpkg-query -S ${file}
        OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE failed)
    string(REGEX REPLACE "[:,].*" "" owner "${owner}")
    if (failed)
        set(owner "")
    endif()
    set(${result} "${owner}" PARENT_SCOPE)
endfunction()

get_target_property(qtGui Qt6::Gui LOCATION)
tarnis_owning_package(${qtGui} guiPackage)
set(pluginPackages)
set(plugins ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
foreach(plugin ${plugins}/platforms/libqxcb.so ${plugins}/imageformats/libqgif.so)
    tarnis_owning_package(${plugin} owner)
    if (NOT owner)
        message(WARNING "No package holds ${plugin}; the package will not depend on it")
    elseif (NOT owner STREQUAL guiPackage)
        list(APPEND pluginPackages ${owner})
    endif()
endforeach()
list(REMOVE_DUPLICATES pluginPackages)
list(JOIN pluginPackages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)

# A Chinese font and the Chinese texts of Qt's standard buttons. (On Wayland the program
# runs through XWayland, so Qt's Wayland plugin with all it pulls in is not asked for.)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")

include(CPack)
