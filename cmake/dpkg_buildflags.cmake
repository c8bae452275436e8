# TARNIS_DPKG_BUILDFLAGS: the compiler and linker flags Debian builds its packages with, as
# dpkg-buildflags gives them with every hardening feature on: _FORTIFY_SOURCE, the stack
# protector, format strings checked, full RELRO (relro and bindnow) and PIE. The release
# builds of tools/run.sh and tools/package.sh and the plain test build use them. A
# distribution's own build leaves the option off and passes its flags as usual (CFLAGS,
# CXXFLAGS, LDFLAGS).

if (NOT TARNIS_SANITIZE STREQUAL "" OR TARNIS_FUZZ)
    message(FATAL_ERROR "TARNIS_DPKG_BUILDFLAGS is for builds without a sanitizer or fuzzer")
endif()
find_program(TARNIS_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)

# Asked in the source folder, so that the debug information names files relative to it
# (-ffile-prefix-map), whichever folder the build is in.
function(tarnis_dpkg_flags name result)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TARNIS_DPKG_BUILDFLAGS_PROGRAM} --get ${name}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${result} "${flags}" PARENT_SCOPE)
endfunction()

tarnis_dpkg_flags(CPPFLAGS preprocessorFlags)
tarnis_dpkg_flags(CFLAGS cFlags)
tarnis_dpkg_flags(CXXFLAGS cxxFlags)
tarnis_dpkg_flags(LDFLAGS linkerFlags)
message(STATUS "dpkg-buildflags: ${preprocessorFlags} ${cxxFlags} ${linkerFlags}")

# Placed before the build type's flags, so that a Release build keeps its -O3.
string(PREPEND CMAKE_C_FLAGS "${preprocessorFlags} ${cFlags} ")
string(PREPEND CMAKE_CXX_FLAGS "${preprocessorFlags} ${cxxFlags} ")
foreach(kind EXE SHARED MODULE)
    string(PREPEND CMAKE_${kind}_LINKER_FLAGS "${linkerFlags} ")
endforeach()
