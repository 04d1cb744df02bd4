# The installed tree and the Debian package; the tree's folders are set in the top CMakeLists.txt,
# where the programs' start-up reads them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CHESS_MAINTAINER "Chess developers <chess@example.org>")

# The icon's tool writes PNG files; it is built with the other tools.
target_link_libraries(make_icons PRIVATE PNG::PNG)

# The programs in the build folder find the same files in share/games/chess beside them, links
# to the sources, so that they play from the build as they do installed.
set(CHESS_BUILT_DATA_DIR ${CMAKE_BINARY_DIR}/${CHESS_DATA_DIR})
add_custom_target(chess_data ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CHESS_BUILT_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_SOURCE_DIR}/assets/m_fig
          ${CHESS_BUILT_DATA_DIR}/m_fig
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_SOURCE_DIR}/assets/v_fig
          ${CHESS_BUILT_DATA_DIR}/v_fig
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${CMAKE_SOURCE_DIR}/assets/config.txt
          ${CHESS_BUILT_DATA_DIR}/config.txt
  VERBATIM)
add_dependencies(chess-headless chess_data)
install(TARGETS chess-headless RUNTIME DESTINATION ${CHESS_BIN_DIR})
install(DIRECTORY assets/m_fig assets/v_fig DESTINATION ${CHESS_DATA_DIR})
install(FILES assets/config.txt DESTINATION ${CHESS_DATA_DIR})

# The manual page of both programs and the package's change log, compressed as Debian wants.
set(CHESS_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/chess.6.in ${CHESS_PACKAGING_DIR}/chess.6 @ONLY)
configure_file(packaging/changelog.in ${CHESS_PACKAGING_DIR}/changelog @ONLY)
file(WRITE ${CHESS_PACKAGING_DIR}/chess-headless.6 ".so man6/chess.6\n")
set(CHESS_COMPRESSED_DOCS)
foreach(doc chess.6 chess-headless.6 changelog)
  add_custom_command(OUTPUT ${CHESS_PACKAGING_DIR}/${doc}.gz
    COMMAND gzip -9nkf ${CHESS_PACKAGING_DIR}/${doc}
    DEPENDS ${CHESS_PACKAGING_DIR}/${doc}
    VERBATIM)
  list(APPEND CHESS_COMPRESSED_DOCS ${CHESS_PACKAGING_DIR}/${doc}.gz)
endforeach()
add_custom_target(chess_docs ALL DEPENDS ${CHESS_COMPRESSED_DOCS})
install(FILES ${CHESS_PACKAGING_DIR}/chess.6.gz ${CHESS_PACKAGING_DIR}/chess-headless.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES packaging/copyright ${CHESS_PACKAGING_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/chess)

if(CHESS_WINDOW)
  add_dependencies(chess chess_data)
  install(TARGETS chess RUNTIME DESTINATION ${CHESS_BIN_DIR})
  install(FILES packaging/chess.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The menu's icon: the white king of the large set, at the sizes desktops look for.
  set(CHESS_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(CHESS_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
  set(CHESS_ICONS)
  foreach(size ${CHESS_ICON_SIZES})
    list(APPEND CHESS_ICONS ${CHESS_ICON_DIR}/${size}x${size}/apps/chess.png)
  endforeach()
  add_custom_command(OUTPUT ${CHESS_ICONS}
    COMMAND make_icons ${CMAKE_SOURCE_DIR}/assets/pieces/king-50.txt ${CHESS_ICON_DIR}
            ${CHESS_ICON_SIZES}
    DEPENDS make_icons ${CMAKE_SOURCE_DIR}/assets/pieces/king-50.txt
    VERBATIM)
  add_custom_target(chess_icons ALL DEPENDS ${CHESS_ICONS})
  install(DIRECTORY ${CHESS_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The Debian package: tools/package.sh builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chess)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${CHESS_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "board game against the computer or for two players")
set(CPACK_PACKAGE_DESCRIPTION
    "A port of an old DOS chess game: one player against the computer, or two\n"
    "players at one keyboard, in a 640 x 480 window of 16 colours. The computer\n"
    "searches every move to a fixed depth, with a little chance in it. The texts\n"
    "of the game are in Czech without diacritics. Each user plays in a game\n"
    "folder of their own, which keeps their settings.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries (SDL2, libpng and the C++ library) follow from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
