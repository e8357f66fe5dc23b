# CPack's Debian generator, less the ldconfig calls it writes into postinst and postrm
# for any library below /usr/lib. The package's only library lives in its private
# folder and is found through RUNPATH, so the package needs no maintainer scripts.
include(${CMAKE_ROOT}/Modules/Internal/CPack/CPackDeb.cmake)
set(GEN_CPACK_DEBIAN_GENERATE_POSTINST 0)
set(GEN_CPACK_DEBIAN_GENERATE_POSTRM 0)
