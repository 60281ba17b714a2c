# Helpers shared by the folders' CMakeLists.txt.

# One GoogleTest program per tests/*_test.cpp of the calling folder, named PREFIX_<file>,
# linked with LIBS and registered with CTest (Qt runs headless).
function(lumivar_add_test_programs prefix)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${prefix}_${name} ${src})
    target_link_libraries(${prefix}_${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${prefix}_${name} DISCOVERY_TIMEOUT 30
      PROPERTIES TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endforeach()
endfunction()

# One program per *.cpp matching GLOB in the calling folder; each file names the libraries it
# links in a line "// links: zov raziri".
function(lumivar_add_programs_linking_by_comment glob)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${glob})
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${ARGN})
    file(STRINGS ${src} links REGEX "^// links:")
    if(links)
      string(REPLACE "// links:" "" links "${links}")
      separate_arguments(links)
      target_link_libraries(${name} PRIVATE ${links})
    endif()
  endforeach()
endfunction()
