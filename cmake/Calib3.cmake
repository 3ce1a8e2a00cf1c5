# Build helpers shared by every folder.
#
# Each folder is one static library made of its *.cpp files; *_test.cpp files beside
# them form the folder's GoogleTest executable. Libraries are always linked whole
# (class records register themselves from static initialisers).

set(CALIB3_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set_property(GLOBAL PROPERTY CALIB3_LIBRARIES "")

function(calib3_defaults target)
  # The fuzz build's clang warns of other things than the g++ every other build uses.
  if(CALIB3_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
  endif()
  # g++ 12 reports false -Wrestrict overlaps inside std::string at -O3 (Release).
  target_compile_options(${target} PRIVATE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
  # ... and false -Wstringop-overflow and -Warray-bounds ones in std::vector's resize at -O3.
  target_compile_options(${target} PRIVATE
    "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-stringop-overflow;-Wno-array-bounds>")
  target_include_directories(${target} PUBLIC ${CALIB3_ROOT})
endfunction()

if(CALIB3_SANITIZE)
  # GCC 12 reports false maybe-uninitialized warnings inside the standard library under ASan.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CALIB3_FUZZ)
  # Every library carries the fuzzer's coverage hooks; only the targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# calib3_library(NAME [DEPS lib...] [LINK target...])
#   DEPS: other calib3 libraries (linked whole); LINK: outside targets.
function(calib3_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;LINK" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "_fuzz\\.cpp$")
  add_library(${name} STATIC ${srcs} ${ARG_UNPARSED_ARGUMENTS})
  calib3_defaults(${name})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
  if(ARG_LINK)
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
  endif()
  # Whole-archive links do not pass on the outside targets' usage requirements (include
  # directories), so the library's tests link them directly.
  set_property(TARGET ${name} PROPERTY CALIB3_OUTSIDE_LINKS "${ARG_LINK}")
  set_property(GLOBAL APPEND PROPERTY CALIB3_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY CALIB3_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# Links calib3 libraries into an executable, whole.
function(calib3_link_whole target)
  foreach(dep IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
  endforeach()
endfunction()

# One test executable per library that has *_test.cpp files.
function(calib3_add_library_tests)
  get_property(libs GLOBAL PROPERTY CALIB3_LIBRARIES)
  foreach(lib IN LISTS libs)
    get_property(dir TARGET ${lib} PROPERTY CALIB3_SOURCE_DIR)
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    if(tests)
      add_executable(${lib}_tests ${tests})
      calib3_defaults(${lib}_tests)
      # The test support library already links every calib3 library whole; linking
      # ${lib} whole a second time would define each of its symbols twice.
      add_dependencies(${lib}_tests ${lib})
      get_property(bindir TARGET ${lib} PROPERTY BINARY_DIR)
      set_target_properties(${lib}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${bindir})
      target_link_libraries(${lib}_tests PRIVATE calib3_test_support GTest::gtest GTest::gmock)
      get_property(outside TARGET ${lib} PROPERTY CALIB3_OUTSIDE_LINKS)
      if(outside)
        target_link_libraries(${lib}_tests PRIVATE ${outside})
      endif()
      gtest_discover_tests(${lib}_tests
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;CALIB3_SOURCE_DIR=${CALIB3_ROOT}")
    endif()
  endforeach()
endfunction()
