# The browser build (emcmake, Debian's emscripten). It provides the same
# imported targets as the native find_package calls, from sources that
# scripts/web fetched into GF_WEB_DEPS: Bullet's all-in-one files, SQLite's
# amalgamation, and a folder of links to the header-only libraries. The
# engine and the game build from exactly the native sources; only the
# platform layer differs (src/app/WebRunner.cpp instead of the SDL window).
set(GF_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-src" CACHE PATH "Fetched sources for the web build")
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
set(GF_BENCH OFF CACHE BOOL "" FORCE)
set(GF_FUZZ OFF CACHE BOOL "" FORCE)
set(GF_ASSETS_DIR "/gazeflight/assets" CACHE PATH "Asset folder" FORCE)
set(GF_FONT_FILE "/gazeflight/DejaVuSans.ttf" CACHE FILEPATH "UI font" FORCE)
set(GF_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "The font file packed into the web build")
# Exceptions are caught only where the code catches them (the command
# line, whose parser answers by throwing): a translation unit built to
# catch pays for it on every call that may unwind, through JavaScript, so
# the frame's code is built without. The scene loader and the records
# store catch only what is never meant to happen (a reader that throws; a
# writer thread that cannot start, which this build never starts): here
# such a throw stops the program as any other does, and their calls stay
# in WebAssembly (a level's load, the level hashes after it and the
# records' commits each made thousands of those trips).
set(gf_web_uncaught "${CMAKE_SOURCE_DIR}/src/engine/scene/SceneLoader.cpp" "${CMAKE_SOURCE_DIR}/src/engine/prefs/Prefs.cpp")
file(GLOB_RECURSE gf_web_all_src CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.cpp")
foreach(f ${gf_web_all_src})
  file(STRINGS "${f}" catches REGEX "catch *\\(")
  if(catches AND NOT f IN_LIST gf_web_uncaught)
    set_source_files_properties("${f}" PROPERTIES COMPILE_OPTIONS -fexceptions)
  endif()
endforeach()

# The toolchain's C++ library lacks a few C++20 pieces; web/include fills them.
add_compile_options(-include "${CMAKE_SOURCE_DIR}/web/include/gf_compat.h")
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include" "${GF_WEB_DEPS}/include")
# No threads in the browser build: the records writer and the sound
# synthesis take their single-threaded paths.
add_compile_definitions(GF_SINGLE_THREAD=1 FMT_HEADER_ONLY=1)
add_compile_options(-Wno-deprecated-experimental-coroutine)

file(GLOB GF_BULLET_SRC "${GF_WEB_DEPS}/bullet/src/btBulletCollisionAll.cpp"
     "${GF_WEB_DEPS}/bullet/src/btBulletDynamicsAll.cpp" "${GF_WEB_DEPS}/bullet/src/btLinearMathAll.cpp")
add_library(gf_bullet STATIC ${GF_BULLET_SRC})
target_include_directories(gf_bullet SYSTEM PUBLIC "${GF_WEB_DEPS}/bullet/src")
target_compile_options(gf_bullet PRIVATE -w -O2)
set(BULLET_INCLUDE_DIRS "${GF_WEB_DEPS}/bullet/src")
set(BULLET_LIBRARIES gf_bullet)

add_library(gf_sqlite STATIC "${GF_WEB_DEPS}/sqlite/sqlite3.c")
target_include_directories(gf_sqlite SYSTEM PUBLIC "${GF_WEB_DEPS}/sqlite")
target_compile_definitions(gf_sqlite PRIVATE SQLITE_THREADSAFE=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
target_compile_options(gf_sqlite PRIVATE -w -O2)
add_library(SQLite::SQLite3 ALIAS gf_sqlite)

add_library(gf_stb STATIC web/stb.c)
add_library(PkgConfig::STB ALIAS gf_stb)

foreach(t glm::glm nlohmann_json::nlohmann_json fmt::fmt CLI11::CLI11 OpenAL::OpenAL SDL2::SDL2 PkgConfig::EPOXY
          Threads::Threads)
  string(REPLACE "::" "_" local "${t}")
  add_library(gf_web_${local} INTERFACE)
  add_library(${t} ALIAS gf_web_${local})
endforeach()
target_link_libraries(gf_web_OpenAL_OpenAL INTERFACE -lopenal)
