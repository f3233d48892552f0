# Installation and the Debian package: the programs, the trace library in a private folder
# the player finds relative to itself, the desktop entry, icon, file type, AppStream data and
# compressed man pages. `cmake --install build --prefix DIR`; `cpack -G DEB` in the build folder.
include(GNUInstallDirs)

install(TARGETS RIVaze5 folvane-pack folvane-image folvane-cmd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS folvane-trace LIBRARY DESTINATION lib/rivaze)

set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/org.rivaze.RIVaze5.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/org.rivaze.RIVaze5.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_pkg}/org.rivaze.RIVaze5.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME org.rivaze.RIVaze5.xml)
install(FILES ${_pkg}/org.rivaze.RIVaze5.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages, compressed reproducibly (no name or time stamp in the gzip header).
set(_man_gz)
foreach(_page RIVaze5 folvane-pack folvane-image)
  set(_gz ${CMAKE_BINARY_DIR}/man/${_page}.1.gz)
  add_custom_command(OUTPUT ${_gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -9nc ${_pkg}/man/${_page}.1 > ${_gz}
                     DEPENDS ${_pkg}/man/${_page}.1 VERBATIM)
  list(APPEND _man_gz ${_gz})
endforeach()
add_custom_target(manpages ALL DEPENDS ${_man_gz})
install(FILES ${_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME rivaze)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "RIVaze developers <rivaze@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for Folvane 5 publications")
set(CPACK_PACKAGE_DESCRIPTION "RIVaze plays Folvane 5 publications (pages, pictures, action scripts,\nfiles and the registry) carried in packages or appended to programs.")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its platform plugins at run time: no library dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Sound, video and MIDI: the GStreamer plug-ins Qt Multimedia plays through, and the sound font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, timgm6mb-soundfont")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
