# JUCE's audio modules, compiled once from Debian's juce-modules-source into a static library.
# Headless: no web browser, no curl, no plug-in hosting; GUI modules are built only because
# juce_audio_processors depends on them (X11 is loaded at run time only if a window is made).
set(ZERLIN_JUCE_MODULES_DIR /usr/share/juce/modules CACHE PATH "JUCE modules folder")
set(ZERLIN_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils juce_dsp)

set(_juce_sources)
set(_juce_defs
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=0
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_AU=0
  JUCE_PLUGINHOST_ARA=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_ALSA=1
  JUCE_JACK=0
  JUCE_BELA=0
  JUCE_USE_XRANDR=0
  JUCE_USE_XINERAMA=0
  JUCE_USE_XSHM=0
  JUCE_USE_XRENDER=0
  JUCE_USE_XCURSOR=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
foreach(mod IN LISTS ZERLIN_JUCE_MODULES)
  list(APPEND _juce_sources ${ZERLIN_JUCE_MODULES_DIR}/${mod}/${mod}.cpp)
  list(APPEND _juce_defs JUCE_MODULE_AVAILABLE_${mod}=1)
endforeach()

# Debian's JUCE is patched to use the system's image and compression libraries instead of its
# bundled copies; juce_graphics needs them as soon as a graph (juce_audio_processors) is linked.
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

add_library(zerlin_juce STATIC ${_juce_sources})
target_include_directories(zerlin_juce SYSTEM PUBLIC ${ZERLIN_JUCE_MODULES_DIR})
target_compile_definitions(zerlin_juce PUBLIC ${_juce_defs} $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1> $<$<NOT:$<CONFIG:Debug>>:NDEBUG=1>)
# Third-party code: no warnings, and no sanitizer instrumentation (it only slows the test build),
# except under ThreadSanitizer, which must see JUCE's own locks and threads or reports every
# hand-over made through them.
target_compile_options(zerlin_juce PRIVATE -w)
if(NOT ZERLIN_TSAN)
  target_compile_options(zerlin_juce PRIVATE -fno-sanitize=all)
endif()
target_link_libraries(zerlin_juce PUBLIC
  PkgConfig::ALSA PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::JUCE_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)
