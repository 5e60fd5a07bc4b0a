# libqvapi's interface: the headers of the library's folders but the
# internal ones, and the driver records they name. In the build tree they
# are gathered as links under <build>/include/qvapi, the library's public
# include directory, so a caller that includes an internal header fails to
# build; an install puts the same files under <prefix>/include/qvapi with
# a pkg-config file and a CMake package.
#
# White-box tests link qvapi_internal, which adds the library's own folders
# and the simulated board.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Headers that only the library's own modules may include.
set(QVAPI_INTERNAL_HEADERS
  graphics/MNG/mng_index8.h
  si/arib_desc_parse.h
  si/arib_descriptor_parse.h
  si/arib_parse.h
  si/atsc_psip_parse.h
  si/getter_semaphore.h
  si/sync_getter.h
  ulib/QVRegionRuns.h
  ulib/QVRegionScratch.h
  ulib/audio_stream_internal.h
  ulib/graphics_errstats.h
  ulib/node_gateway.h
  ulib/video_request.h
  ulib/video_user_tasks.h)

# The records the library and the drivers share (argument blocks, event and
# information records), named by the interface headers.
set(QVAPI_RECORD_HEADERS
  audio.h captions.h epcs.h gfx_blocks.h gfx_errstats.h transport_blocks.h transport_fifo.h types.h
  video_headers.h video_records.h)

file(GLOB_RECURSE qvapi_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/ulib/*.h ${PROJECT_SOURCE_DIR}/common/*.h
     ${PROJECT_SOURCE_DIR}/graphics/*.h ${PROJECT_SOURCE_DIR}/si/*.h
     ${PROJECT_SOURCE_DIR}/utils/*.h ${PROJECT_SOURCE_DIR}/devices/*.h)
list(REMOVE_ITEM qvapi_headers ${QVAPI_INTERNAL_HEADERS})

set(qvapi_include ${CMAKE_BINARY_DIR}/include/qvapi)
file(REMOVE_RECURSE ${qvapi_include})
file(MAKE_DIRECTORY ${qvapi_include}/halyard/board)
set(qvapi_header_files)
foreach(h ${qvapi_headers})
  get_filename_component(name ${h} NAME)
  if(EXISTS ${qvapi_include}/${name})
    message(FATAL_ERROR "libqvapi: two interface headers are named ${name}")
  endif()
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${h} ${qvapi_include}/${name} SYMBOLIC)
  list(APPEND qvapi_header_files ${PROJECT_SOURCE_DIR}/${h})
endforeach()
set(qvapi_record_files)
foreach(name ${QVAPI_RECORD_HEADERS})
  set(src ${PROJECT_SOURCE_DIR}/platform/board/halyard/board/${name})
  file(CREATE_LINK ${src} ${qvapi_include}/halyard/board/${name} SYMBOLIC)
  list(APPEND qvapi_record_files ${src})
endforeach()

target_include_directories(qvapi PUBLIC
  $<BUILD_INTERFACE:${qvapi_include}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/qvapi>)

add_library(qvapi_internal INTERFACE)
target_include_directories(qvapi_internal INTERFACE $<TARGET_PROPERTY:qvapi,INCLUDE_DIRECTORIES>)
target_link_libraries(qvapi_internal INTERFACE qvapi halyard_board halyard_host)

# --- Install -------------------------------------------------------------
# The installed library finds the board's library beside it.
set_target_properties(qvapi PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS qvapi EXPORT qvapiTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvapi)
# The board's library is exported too: CMake callers then link with it in
# reach (the library needs it; they do not).
install(TARGETS halyard_board EXPORT qvapiTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${qvapi_header_files} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvapi)
install(FILES ${qvapi_record_files} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvapi/halyard/board)

set(qvapi_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/qvapi)
install(EXPORT qvapiTargets NAMESPACE qvapi:: DESTINATION ${qvapi_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvapiConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/qvapiConfig.cmake INSTALL_DESTINATION ${qvapi_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/qvapiConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/qvapiConfig.cmake ${CMAKE_BINARY_DIR}/cmake/qvapiConfigVersion.cmake
        DESTINATION ${qvapi_cmake_dir})

# pkg-config: the prefix is taken from where the file lies, so an install
# with `cmake --install --prefix DIR` needs no edit of it.
# A sanitized library needs its callers built with the same runtime.
set(qvapi_pc_flags "")
if(HALYARD_SANITIZE)
  set(qvapi_pc_flags " -fsanitize=address,undefined")
  target_compile_options(qvapi INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
  target_link_options(qvapi INTERFACE $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
endif()
file(RELATIVE_PATH qvapi_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" qvapi_pc_up "${qvapi_pc_up}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvapi.pc.in ${CMAKE_BINARY_DIR}/cmake/qvapi.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/qvapi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
