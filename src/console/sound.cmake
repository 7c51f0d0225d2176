# Sound: the speaker that chooses a tone device at the first tone, the PC
# speaker of a virtual console, and ALSA's default PCM device when ALSA's
# headers are found (without them the program builds with the other two).
#
# The program does not link ALSA: the ALSA device loads libasound.so.2 when it
# is first opened, so only ALSA's headers are used here, for its types and
# constants, and the program starts without the library.

# GLOBAL, so that the tests see PkgConfig::ALSA and test the ALSA device too.
pkg_check_modules(ALSA IMPORTED_TARGET GLOBAL alsa)

add_library(quaymark_sound
  ${CMAKE_CURRENT_LIST_DIR}/sound_speaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vt_tone_device.cpp
)
target_link_libraries(quaymark_sound PUBLIC quaymark_console)
if(ALSA_FOUND)
  target_sources(quaymark_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/alsa_tone_device.cpp)
  target_include_directories(quaymark_sound PRIVATE $<TARGET_PROPERTY:PkgConfig::ALSA,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(quaymark_sound PRIVATE $<TARGET_PROPERTY:PkgConfig::ALSA,INTERFACE_COMPILE_OPTIONS>)
  target_link_libraries(quaymark_sound PRIVATE ${CMAKE_DL_LIBS})
else()
  target_sources(quaymark_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_alsa_tone_device.cpp)
endif()
