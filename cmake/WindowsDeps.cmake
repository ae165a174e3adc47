# Dependencies of the Windows cross-build. The header-only libraries come from the host's Debian
# packages: their headers are made visible through a folder of links, so that the rest of
# /usr/include (glibc, Linux headers) never enters a Windows compilation. GoogleTest is built from
# Debian's source package.
set(VEXLOR_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${VEXLOR_HOST_HEADERS})
foreach(entry asio asio.hpp CLI nlohmann spdlog fmt)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "Windows build: /usr/include/${entry} is missing (see scripts/setup.sh)")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${VEXLOR_HOST_HEADERS}/${entry} SYMBOLIC)
endforeach()

add_library(vexlor_host_headers INTERFACE)
target_include_directories(vexlor_host_headers SYSTEM INTERFACE ${VEXLOR_HOST_HEADERS})

# spdlog and fmt header-only, so no Linux library is linked.
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_HEADER_ONLY SPDLOG_FMT_EXTERNAL
                                                    FMT_HEADER_ONLY)
target_link_libraries(spdlog::spdlog INTERFACE vexlor_host_headers)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_link_libraries(nlohmann_json::nlohmann_json INTERFACE vexlor_host_headers)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_link_libraries(CLI11::CLI11 INTERFACE vexlor_host_headers)

if(VEXLOR_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endif()
