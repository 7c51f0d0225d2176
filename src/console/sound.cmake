# Sound: the speaker that chooses a tone device at the first tone, the PC
# speaker of a virtual console, and ALSA's default PCM device when the ALSA
# library is found (without it the program builds with the other two).

# GLOBAL, so that the tests see PkgConfig::ALSA and test the ALSA device too.
pkg_check_modules(ALSA IMPORTED_TARGET GLOBAL alsa)

add_library(quaymark_sound
  ${CMAKE_CURRENT_LIST_DIR}/sound_speaker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vt_tone_device.cpp
)
target_link_libraries(quaymark_sound PUBLIC quaymark_console)
if(ALSA_FOUND)
  target_sources(quaymark_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/alsa_tone_device.cpp)
  target_link_libraries(quaymark_sound PRIVATE PkgConfig::ALSA)
else()
  target_sources(quaymark_sound PRIVATE ${CMAKE_CURRENT_LIST_DIR}/no_alsa_tone_device.cpp)
endif()
